/*
 * Moves the camera in a straight line toward a point that is fixed when the move starts. Setup
 * stores the request and sets CS_SET_UP; the next UpdateCamera calls Start, which turns the speed
 * profile into phase times and distances, and from then on Travel tells how far along the line the
 * eye is. Travel also advances the state, so the phases move on only through it. After Start the
 * target is no longer consulted: an object that moves or vanishes does not change the flight.
 */
#include "game/camera/cam_close_up.h"

#include "game/base/game_base.h"
#include "game/camera/cam_math.h"
#include "game/camera/camera.h"

#include <algorithm>
#include <cstring>

CRTTI CCloseUpCamCtrl::ms_rtti("CCloseUpCamCtrl", sizeof(CCloseUpCamCtrl), &CCameraController::ms_rtti);

namespace {
constexpr int32_t kMoveDoneCode = 21;
}

CCloseUpCamCtrl::CCloseUpCamCtrl(const char* name, CGameBase* game) : CCameraController(name, game)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"fovx", 0, CV_MEMBER_OFFSET(fovx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovy", 0, CV_MEMBER_OFFSET(fovy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "cam_close_up");
}

int CCloseUpCamCtrl::Setup(const char* object_name, const char* node_name, const Vec3& point,
                           const t_profile& profile, float stop_distance, int look_toward_target, float start_roll,
                           float end_roll)
{
    if (!object_name || !*object_name || !m_target.SetByName(GetGameBase(), object_name, node_name))
        return 0;
    // Written as a negation so that NaN is refused too; Start divides by vc.
    if (!(profile.vc > 0.0f)) {
        GetGameBase()->Error("CCloseUpCamCtrl: cruise speed %g is not above 0", double(profile.vc));
        return 0;
    }
    m_profile = profile;
    m_point = point;
    m_stop = stop_distance;
    m_look_toward = look_toward_target;
    m_start_roll = CamDegToRad(start_roll);
    m_end_roll = CamDegToRad(end_roll);
    m_state = CS_SET_UP;
    return 1;
}

void CCloseUpCamCtrl::Start(float time, CCamera* camera)
{
    m_start = camera->GetPosition();
    m_start_look = Vec3Add(m_start, Vec3Scale(camera->GetDirection(), 10.0f));
    Matrix44 node;
    // Without a usable node the move heads for the point given to Setup, not for the object's
    // origin.
    m_goal = m_target.GetNodeMatrix(&node) ? node.GetTranslation() : m_point;
    const Vec3 to_goal = Vec3Sub(m_goal, m_start);
    const float length = Vec3Length(to_goal);
    m_dir = length < 0.00001f ? Vec3() : Vec3Scale(to_goal, 1.0f / length);
    m_dist = std::max(length - m_stop, 0.0f);

    const t_profile& p = m_profile;
    const float ta = std::max(p.ta, 0.0f);
    // With vs 0, ta 2, vc 10, dd 5 and a distance of 40, m_a is 5, m_da 10, m_dc 25, m_tc 2.5,
    // m_td 1, m_b 10 and m_total 5.5. Over a distance of 10, m_dc is -5 and m_tc -0.5, which
    // shortens the move to 2.5.
    m_a = ta > 0.0f ? (p.vc - p.vs) / ta : 0.0f;
    m_da = ta * (m_a * ta / 2.0f) + ta * p.vs;
    const float dd = std::max(p.dd, 0.0f);
    m_dc = m_dist - m_da - dd;
    m_tc = m_dc / p.vc;
    m_td = 2.0f * dd / p.vc;
    m_b = m_td > 0.0f ? 2.0f * dd / (m_td * m_td) : 0.0f;
    m_total = m_td + m_tc + ta;
    m_start_time = time;
    m_travelled = 0.0f;
    m_state = CS_ACCELERATING;
}

float CCloseUpCamCtrl::Travel(float tau)
{
    const float ta = std::max(m_profile.ta, 0.0f);
    float s = m_travelled;
    // The phases are tested one after another, not as alternatives, so a long frame or a phase of
    // zero length falls through to the right one within the same call.
    if (m_state == CS_ACCELERATING) {
        if (tau < ta)
            s = tau * tau * m_a / 2.0f + tau * m_profile.vs;
        else
            m_state = CS_CRUISING;
    }
    if (m_state == CS_CRUISING) {
        if (tau < m_tc + ta)
            s = (tau - ta) * m_profile.vc + m_da;
        else
            m_state = CS_DECELERATING;
    }
    if (m_state == CS_DECELERATING) {
        if (tau < m_total) {
            const float r = tau - ta - m_tc;
            s = m_dc + m_da + r * m_profile.vc - r * r * m_b / 2.0f;
        } else {
            s = m_dist;
            // UpdateCamera does not call Travel in CS_DONE, so the event goes out once per move.
            m_state = CS_DONE;
            CGameObjectEvent event;
            event.type = GE_CODE;
            std::memcpy(event.payload, &kMoveDoneCode, sizeof(kMoveDoneCode));
            GetGameBase()->BroadcastGameEvent(&event);
        }
    }
    // A profile that does not fit the distance never carries the camera back nor past the point.
    m_travelled = std::clamp(s, m_travelled, m_dist);
    return m_travelled;
}

void CCloseUpCamCtrl::UpdateCamera(float time, CCamera* camera)
{
    if (m_state == CS_SET_UP) {
        if (!m_target.Resolve()) {
            m_state = CS_IDLE;
            return;
        }
        Start(time, camera);
    }
    if (m_state >= CS_ACCELERATING && m_state <= CS_DECELERATING) {
        const float tau = time - m_start_time;
        const float progress = m_total > 0.0f ? tau / m_total : 1.0f;
        const float roll = m_start_roll + progress * (m_end_roll - m_start_roll);
        Vec3 look = m_goal;
        // The factor 1.15 brings the look point onto the goal at about 87% of the move; min holds
        // it there for the rest.
        if (m_look_toward)
            look = Vec3Add(m_start_look, Vec3Scale(Vec3Sub(m_goal, m_start_look), std::min(1.0f, 1.15f * progress)));
        const Vec3 eye = Vec3Add(m_start, Vec3Scale(m_dir, Travel(tau)));
        // A move that ends on the point it looks at has no view direction there.
        if (Vec3LengthSq(Vec3Sub(look, eye)) > 1e-10f)
            camera->SetLookAt(eye, look, roll, nullptr);
    }
    ApplyFov(camera, fovx, fovy);
}
