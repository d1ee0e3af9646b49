/*
 * Places the camera on a sphere around a scene object and lets input turn it. OnInputEvent only
 * records flags and, for the mouse, speeds; Steer, called from UpdateCamera, turns these into
 * changes of yaw, pitch and dist over the elapsed time. UpdateCamera then builds eye and pivot
 * from those values, adds the shake and hands both to the camera. Without a live target it returns
 * before touching the camera.
 */
#include "game/camera/cam_follow.h"

#include "foundation/ntuple/ntuple.h"
#include "foundation/util/noise.h"
#include "game/camera/cam_math.h"
#include "game/camera/camera.h"
#include "game/input/input_records.h"

#include <algorithm>
#include <cmath>

CRTTI CFollowCamCtrl::ms_rtti("CFollowCamCtrl", sizeof(CFollowCamCtrl), &CCameraController::ms_rtti);

namespace {

constexpr float kDegree = 0.017453292f;

// Keypad scan codes and the flag each holds.
struct t_key_binding {
    uint32_t scan;
    int key;
};

}  // namespace

CFollowCamCtrl::CFollowCamCtrl(const char* name, CGameBase* game) : CCameraController(name, game)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"fovx", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CFollowCamCtrl::FovAccessor},
        {"fovy", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CFollowCamCtrl::FovAccessor},
        {"offsx", 0, CV_MEMBER_OFFSET(offsx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offsy", 0, CV_MEMBER_OFFSET(offsy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offsz", 0, CV_MEMBER_OFFSET(offsz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"dist", 0, CV_MEMBER_OFFSET(dist), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"yaw", 0, CV_MEMBER_OFFSET(yaw), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pitch", 0, CV_MEMBER_OFFSET(pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"roll", 0, CV_MEMBER_OFFSET(roll), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"yaw_speed", 0, CV_MEMBER_OFFSET(yaw_speed), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pitch_speed", 0, CV_MEMBER_OFFSET(pitch_speed), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"zoom_speed", 0, CV_MEMBER_OFFSET(zoom_speed), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"smoothing", 0, CV_MEMBER_OFFSET(smoothing), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_amp_x", 0, CV_MEMBER_OFFSET(noise_amp_x), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_amp_y", 0, CV_MEMBER_OFFSET(noise_amp_y), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_amp_z", 0, CV_MEMBER_OFFSET(noise_amp_z), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_freq_x", 0, CV_MEMBER_OFFSET(noise_freq_x), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_freq_y", 0, CV_MEMBER_OFFSET(noise_freq_y), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_freq_z", 0, CV_MEMBER_OFFSET(noise_freq_z), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "cam_follow");
}

// Selector 0 stands for fovx and any other value for fovy; direction 0 reads into value, any other
// writes from it. A value that yields no float leaves the field as it was.
int CFollowCamCtrl::FovAccessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CFollowCamCtrl*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    if (direction == 0)
        return value->SetFloat(0, selector ? self->GetFovY() : self->GetFovX());
    float fov = 0.0f;
    if (!value->GetFloat(0, &fov))
        return 0;
    if (selector)
        self->SetFovY(fov);
    else
        self->SetFovX(fov);
    return 1;
}

void CFollowCamCtrl::Reset() { m_target.Clear(); }

int CFollowCamCtrl::SetTarget(const char* object_name, const char* node_name)
{
    return m_target.SetByName(GetGameBase(), object_name, node_name);
}

int CFollowCamCtrl::OnInputEvent(const t_input_event* event)
{
    if (!IsInputEnabled())
        return 0;
    static constexpr t_key_binding kKeys[] = {{72, K_PITCH_DOWN}, {80, K_PITCH_UP}, {75, K_YAW_UP},
                                              {77, K_YAW_DOWN},   {78, K_ZOOM_IN},  {74, K_ZOOM_OUT}};
    if (event->type == INPUT_EVENT_KEY_DOWN || event->type == INPUT_EVENT_KEY_UP) {
        for (const t_key_binding& binding : kKeys) {
            if (binding.scan == event->w[0])
                m_keys[binding.key] = event->type == INPUT_EVENT_KEY_DOWN;
        }
    } else if (event->type == INPUT_EVENT_MOUSE_MOVE) {
        // Clearing the turn flags first lets each mouse event replace the direction of the one
        // before. The size of the motion goes into the speed: a dx of 4 gives 120 degrees per
        // second, or 2.4 degrees over an update of 0.02 s. That speed stays in yaw_speed or
        // pitch_speed and so applies to later keypad turns as well.
        m_keys[K_PITCH_DOWN] = m_keys[K_PITCH_UP] = m_keys[K_YAW_UP] = m_keys[K_YAW_DOWN] = 0;
        const float dx = event->GetFloat(4), dy = event->GetFloat(5);
        if (dx != 0.0f) {
            m_keys[dx > 0.0f ? K_YAW_DOWN : K_YAW_UP] = 1;
            yaw_speed = std::fabs(dx) * 30.0f;
        }
        if (dy != 0.0f) {
            m_keys[dy > 0.0f ? K_PITCH_DOWN : K_PITCH_UP] = 1;
            pitch_speed = std::fabs(dy) * 30.0f;
        }
    }
    return 0;
}

void CFollowCamCtrl::Steer(float dt)
{
    if (!IsInputEnabled())
        return;
    if (m_keys[K_YAW_UP])
        yaw += yaw_speed * dt;
    else if (m_keys[K_YAW_DOWN])
        yaw -= yaw_speed * dt;
    if (m_keys[K_PITCH_DOWN] || m_keys[K_PITCH_UP]) {
        pitch += m_keys[K_PITCH_DOWN] ? -pitch_speed * dt : pitch_speed * dt;
        // Short of 90 degrees the view line cannot become parallel to the vertical axis that yaw
        // turns about. The limit acts when a pitch flag is set; a value from SetPitch stands until
        // then.
        pitch = std::clamp(pitch, -85.0f, 85.0f);
    }
    // The floor of 0.1 keeps the eye off the pivot, since a look-at needs two distinct points.
    if (m_keys[K_ZOOM_IN])
        dist = std::max(dist - zoom_speed * dt, 0.1f);
    else if (m_keys[K_ZOOM_OUT])
        dist += zoom_speed * dt;
    // Mouse motion has no release event, so a turn flag lasts for one update. The zoom flags are
    // left alone and hold until key-up.
    m_keys[K_PITCH_DOWN] = m_keys[K_PITCH_UP] = m_keys[K_YAW_UP] = m_keys[K_YAW_DOWN] = 0;
}

void CFollowCamCtrl::UpdateCamera(float time, CCamera* camera)
{
    Matrix44 m;
    if (!m_target.GetMatrix(&m))
        return;
    // The negative start value marks the first update, which thus steers over a time of 0.
    if (m_last_time < 0.0f)
        m_last_time = time;
    Steer(time - m_last_time);

    // Only the position of the target matrix is used: offsets and orbit follow the world axes and
    // do not turn with the object.
    Vec3 pivot = Vec3Add(m.GetTranslation(), Vec3(offsx, offsy, offsz));
    Vec3 eye(pivot.x, pivot.y, pivot.z - dist);
    const Vec3 up(0.0f, 1.0f, 0.0f);
    eye = CamRotateAbout(eye, up, yaw * kDegree, pivot, 0.00001f);
    // Pitch has to turn about the camera's own sideways axis, so the x axis gets the same yaw. At
    // yaw 90 the eye lies along x from the pivot, and a turn about the unrotated x axis would not
    // move it.
    const Vec3 side = CamRotateAbout(Vec3(1.0f, 0.0f, 0.0f), up, yaw * kDegree, Vec3(), 0.00001f);
    eye = CamRotateAbout(eye, side, pitch * kDegree, pivot, 0.00001f);

    const Vec3 shake(Noise1D(time * noise_freq_x) * noise_amp_x, Noise1D(time * noise_freq_y) * noise_amp_y,
                     Noise1D(time * noise_freq_z) * noise_amp_z);
    Vec3AddTo(eye, shake);
    // Moving both points by the same amount shifts the view without turning it.
    Vec3AddTo(pivot, shake);

    camera->SetLookAt(eye, pivot, roll, nullptr);
    ApplyFov(camera, GetFovX(), GetFovY());
    m_last_time = time;
}
