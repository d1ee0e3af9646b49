/*
 * Places a camera behind an agent, or flies a free one, depending on m_mode. Input events only
 * change angles, held keys and the free speed; the camera moves in UpdateCamera, which turns
 * absolute time into a step for UpdateFollow or UpdateFree. Following goes from the agent's
 * placement through aim, anchor point, blending and distance fitting to the final look-at.
 * Smoothed values live in members between frames, and Reset drops them when the next frame should
 * not continue the last. Both modes share m_last_pos, so the free camera starts where the follow
 * camera stood.
 */
#include "game/camera/cam_3rd_person.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/smooth_cd.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "game/camera/cam_3rd_person_fit.h"
#include "game/camera/cam_math.h"
#include "game/camera/camera.h"
#include "game/camera/free_camera.h"
#include "game/client/client_game.h"
#include "game/input/input_records.h"

#include <algorithm>
#include <cmath>

CRTTI C3RDPersonCamCtrl::ms_rtti("C3RDPersonCamCtrl", sizeof(C3RDPersonCamCtrl), &CCameraController::ms_rtti);

namespace {

constexpr const char* kCam3rdPersonSource = "cam_3rd_person";
// Marks a value without history. m_prev[0] and m_ratio are compared with it exactly, while
// m_last_time and m_height are only tested for being negative, which this value also satisfies.
constexpr float kUnset = -1000000000.0f;
constexpr float kRunaway = 99999.0f;
constexpr float kQuarterPi = 0.7853982f;
const Vec3 kUp(0.0f, 1.0f, 0.0f);

enum EScanCode { SC_UP = 200, SC_DOWN = 208, SC_LEFT = 203, SC_RIGHT = 205 };

// Dropping the height before normalizing keeps the axis horizontal and of unit length even when
// the target leans.
Vec3 Flattened(float x, float z) { return Vec3GetNormalized(Vec3(x, 0.0f, z)); }

// For example 1.236 becomes 124.1, is cut to 124 and returns as 1.24.
float RoundHundredths(float value) { return std::trunc(value * 100.0f + 0.5f) * 0.01f; }

Vec3 RoundHundredths(const Vec3& v) { return Vec3(RoundHundredths(v.x), RoundHundredths(v.y), RoundHundredths(v.z)); }

bool Runaway(const Vec3& v)
{
    // Written so that a NaN counts as runaway as well.
    return !(v.x >= -kRunaway && v.x <= kRunaway && v.y >= -kRunaway && v.y <= kRunaway && v.z >= -kRunaway &&
             v.z <= kRunaway);
}

// The point in the frame of M taken as a rotation with uniform scale (identity when degenerate).
Vec3 ToLocal(const Matrix44& m, const Vec3& point)
{
    const float scale_sq = m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2];
    if (scale_sq < 0.0005f)
        return point;
    const Vec3 d = Vec3Sub(point, m.GetTranslation());
    // Dotting with the columns undoes the rotation but multiplies by the scale once more, hence
    // the division by its square. With scale 2, a point 6 units along the first axis gives 12, and
    // 12 / 4 = 3 local units.
    return Vec3Scale(Vec3(Vec3Dot(m.GetColumn(0), d), Vec3Dot(m.GetColumn(1), d), Vec3Dot(m.GetColumn(2), d)),
                     1.0f / scale_sq);
}

// Yaw, pitch and roll of a world matrix.
void AnglesOfMatrix(const Matrix44& matrix, float* yaw, float* pitch, float* roll)
{
    const float* m = matrix.m;
    const float y = -m[6];
    // The cosine of the pitch, derived from its sine. The max() keeps rounding from sending a
    // negative number into the square root.
    const float x = Sqrtf(std::max(0.0f, 1.0f - y * y));
    // Near vertical the cosine approaches 0, and yaw and roll turn about the same axis. Yaw is
    // then fixed at 0 and roll takes the whole turn, which also avoids dividing by almost nothing.
    if (std::fabs(x) > 0.0001f) {
        const float b = 1.0f / x;
        *yaw = -std::atan2(m[2] * b, m[10] * b);
        *roll = -std::atan2(m[4] * b, m[5] * b);
    } else {
        *yaw = -std::atan2(0.0f, 1.0f);
        *roll = -std::atan2(-m[1], m[0]);
    }
    *pitch = -std::atan2(y, x);
}

CGameSceneObjectIface* SceneObjectOf(CGameSimObjectIface* object)
{
    return object ? QueryCoreIface<CGameSceneObjectIface>(object->GetSceneObject()) : nullptr;
}

}  // namespace

C3RDPersonCamCtrl::C3RDPersonCamCtrl(const char* name, CGameBase* game) : CCameraController(name, game)
{
    m_globals[G_MAX_PITCH].BindFloat("max_pitch", this, 1.5358897f);
    m_globals[G_MIN_PITCH].BindFloat("min_pitch", this, -1.5358897f);
    m_globals[G_MIN_PITCH_DIST].BindFloat("min_pitch_dist", this, 30.0f);
    m_globals[G_MAX_PITCH_DIST].BindFloat("max_pitch_dist", this, 30.0f);
    m_globals[G_HEIGHT_DAMP].BindFloat("height_offs_damp_velocity", this, 0.1f);
    m_globals[G_TARGET_Y_DAMP].BindFloat("target_y_damp_velocity", this, 0.1f);
    m_globals[G_TARGET_DAMPING].BindInt("target_damping_enabled", this, 1);

    static bool attached = false;
    // The dist_x, dist_y and dist_z entries hold a selector of 0 to 2 where plain members have
    // their offset; DistanceAccessor uses it as the index into m_dist.
    static CRTTI::t_member_dscr members[] = {
        {"paused", 0, CV_MEMBER_OFFSET(paused), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"yaw", 0, CV_MEMBER_OFFSET(yaw), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"yaw_offset", 0, CV_MEMBER_OFFSET(yaw_offset), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"yaw_offset_base", 0, CV_MEMBER_OFFSET(yaw_offset_base), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pitch", 0, CV_MEMBER_OFFSET(pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"roll", 0, CV_MEMBER_OFFSET(roll), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovx", 0, CV_MEMBER_OFFSET(fovx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovy", 0, CV_MEMBER_OFFSET(fovy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"shoulder", 0, CV_MEMBER_OFFSET(shoulder), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"interpolate_flag", 0, CV_MEMBER_OFFSET(interpolate_flag), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"interpolate_time", 0, CV_MEMBER_OFFSET(interpolate_time), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offset_yaw", 0, CV_MEMBER_OFFSET(offset_yaw), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offset_pitch", 0, CV_MEMBER_OFFSET(offset_pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offset_roll", 0, CV_MEMBER_OFFSET(offset_roll), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"dist_x", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &C3RDPersonCamCtrl::DistanceAccessor},
        {"dist_y", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &C3RDPersonCamCtrl::DistanceAccessor},
        {"dist_z", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &C3RDPersonCamCtrl::DistanceAccessor},
        {"mode", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &C3RDPersonCamCtrl::ModeAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kCam3rdPersonSource);
    // Comes after the globals are bound and the member table is attached, so both are in place
    // when the script is set.
    SetScript(kConfigScript);
}

int C3RDPersonCamCtrl::ModeAccessor(void* object, int32_t, CNTuple* value, int direction)
{
    // The static_cast cannot check anything, so the pointer must have been a CBaseObject*. The
    // dynamic_cast then turns away objects of other classes.
    auto* self = dynamic_cast<C3RDPersonCamCtrl*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    // Direction 0 reads the member into the value; any other direction writes it.
    if (direction == 0)
        return value->SetInt(0, self->m_mode);
    int32_t mode = 0;
    if (!value->GetInt(0, &mode))
        return 0;
    // Writing goes through SetMode so that the range and the free camera state stay in line with
    // m_mode.
    self->SetMode(mode);
    return 1;
}

int C3RDPersonCamCtrl::DistanceAccessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<C3RDPersonCamCtrl*>(static_cast<CBaseObject*>(object));
    if (!self || selector < 0 || selector > 2)
        return 0;
    if (direction == 0)
        return value->SetFloat(0, self->m_dist[selector]);
    float distance = 0.0f;
    if (!value->GetFloat(0, &distance))
        return 0;
    // Writing through SetDistance, rather than into m_dist, makes the change start a blend.
    self->SetDistance(selector, distance);
    return 1;
}

void C3RDPersonCamCtrl::SetMode(int mode)
{
    // Out-of-range modes go to the nearest valid one: 7 becomes 1 and -3 becomes 0.
    m_mode = std::clamp(mode, 0, 1);
    SetFreeCameraActive(m_mode == 1);
}

// The axis is not checked here, so callers must pass 0 to 2. Raising interpolate_flag lets Blend
// ease to the new distance instead of jumping.
void C3RDPersonCamCtrl::SetDistance(int axis, float value)
{
    m_dist[axis] = value;
    interpolate_flag = 1;
}

float C3RDPersonCamCtrl::GetMinPitch() { return CamDegToRad(m_globals[G_MIN_PITCH].AsFloat()); }

float C3RDPersonCamCtrl::GetMaxPitch() { return CamDegToRad(m_globals[G_MAX_PITCH].AsFloat()); }

void C3RDPersonCamCtrl::SetPitch(float value) { pitch = std::clamp(value, GetMinPitch(), GetMaxPitch()); }

// Leaves target, angles and distances alone and forgets only the history. The next frame then has
// a time step of 0, takes the agent's height as it is and uses the fitted distance without
// smoothing. m_damped_y needs no reset, because clearing m_damping_started makes UpdateFollow seed
// it again.
void C3RDPersonCamCtrl::Reset()
{
    m_last_time = m_prev[0] = m_ratio = m_height = kUnset;
    m_damping_started = 0;
    m_height_vel = 0.0f;
}

void C3RDPersonCamCtrl::SetCamera(CCamera*)
{
    GetGameBase()->ColoredPrintf(0xFFFFFFFF, "C3RDPersonCamCtrl::SetCamera() - ignored");
}

// Null clears the target and counts as success. An object without an agent is refused and the
// former target stays.
int C3RDPersonCamCtrl::SetTarget(CGameSimObjectIface* object)
{
    if (!object) {
        m_target = CObjRef();
        return 1;
    }
    if (!object->GetAgent()) {
        GetGameBase()->Error("C3RDPersonCamCtrl::SetTarget() - object \"%s\" is not an agent",
                             object->GetFactoryName() ? object->GetFactoryName() : "?");
        return 0;
    }
    m_target = object->GetHandle();
    // Takes the angles over from the object, replacing what the mouse had set before.
    if (CGameSceneObjectIface* scene_object = SceneObjectOf(object))
        AnglesOfMatrix(scene_object->GetWorldMatrix(), &yaw, &pitch, &roll);
    return 1;
}

CGameSimObjectIface* C3RDPersonCamCtrl::ResolveTarget() const
{
    // The cast is unchecked and relies on SetTarget storing handles of CGameSimObjectIface objects
    // only.
    return static_cast<CGameSimObjectIface*>(m_target.Get());
}

// Seconds since the last call, never negative. The first call after Reset gives 0; 10.0 followed
// by 10.5 gives 0.5. If time jumps back to 9.0, the step is 0 and counting goes on from 9.0. A
// time of 0 or less, or NaN, gives 0 and leaves m_last_time alone.
float C3RDPersonCamCtrl::StepTime(float time)
{
    if (!(time > 0.0f))
        return 0.0f;
    if (m_last_time < 0.0f)
        m_last_time = time;
    const float dt = time - m_last_time;
    m_last_time = time;
    return dt < 0.0f ? 0.0f : dt;
}

void C3RDPersonCamCtrl::UpdateCamera(float time, CCamera* camera)
{
    static CPerfMonitor counter("C3RDPersonCamCtrl_UpdateCamera");
    CPerfSample sample(counter);
    const float dt = StepTime(time);
    if (m_mode == 0)
        UpdateFollow(time, dt, camera);
    else if (m_mode == 1)
        UpdateFree(dt, camera);
}

// Eases the six outputs from the last frame's values to the new ones along the curve 3u² - 2u³.
// Each frame covers a share of what remains, so a goal that moves meanwhile is still met at u = 1.
// At u = 0.5 the curve gives 0.5 and the share is 0.5; at u = 0.75 it gives 0.84375, and the share
// is 0.34375 / 0.5 = 0.6875.
void C3RDPersonCamCtrl::Blend(float agent_time, float out[6])
{
    const bool have_previous = m_prev[0] != kUnset;
    if (interpolate_flag) {
        // The request is used up even without a previous frame, in which case the new values apply
        // at once.
        interpolate_flag = 0;
        if (have_previous) {
            m_blending = 1;
            m_blend_start = agent_time;
            m_blend_progress = 0.0f;
        }
    }
    if (m_blending) {
        const float h = 1.0f - m_blend_progress;
        // With interpolate_time 0 the first frame computes 0 / 0; the NaN fails the u <= 1 test
        // and the blend ends immediately.
        const float u = (agent_time - m_blend_start) / interpolate_time;
        // The test on h stops the blend before the division by the remaining share reaches zero.
        if (u <= 1.0f && h > 0.0001f && have_previous) {
            const float v = 3.0f * u * u - 2.0f * u * u * u;
            const float s = (v - m_blend_progress) / h;
            for (int i = 0; i < 6; ++i)
                out[i] = m_prev[i] + (out[i] - m_prev[i]) * s;
            m_blend_progress = v;
        } else {
            m_blending = 0;
        }
    }
    // Stores the blended values, not the goal, so the next frame continues from what was shown.
    for (int i = 0; i < 6; ++i)
        m_prev[i] = out[i];
}

// Called when the computed eye or direction has run away. Unlike Reset, it keeps m_last_time, and
// it also cancels a running or requested blend. A height of -1 is enough to have it seeded again.
void C3RDPersonCamCtrl::RestartSmoothing()
{
    m_height = -1.0f;
    m_damping_started = 0;
    m_blending = 0;
    m_prev[0] = kUnset;
    interpolate_flag = 0;
    m_ratio = kUnset;
}

void C3RDPersonCamCtrl::UpdateFollow(float time, float dt, CCamera* camera)
{
    if (paused)
        return;
    CGameSimObjectIface* target = ResolveTarget();
    CGameAgentIface* agent = target ? target->GetAgent() : nullptr;
    CGameSceneObjectIface* scene_object = SceneObjectOf(target);
    // The camera keeps its last placement while the target is gone or lacks an agent or scene
    // object.
    if (!agent || !scene_object)
        return;

    const float maxp = GetMaxPitch(), minp = GetMinPitch();
    const float p = pitch + offset_pitch;
    // Has to precede GetWorldMatrix(), or the camera of a controlled agent would be built on its
    // placement from before this update.
    if (agent->IsControlled())
        agent->UpdatePlacement(time);
    const Matrix44 m = scene_object->GetWorldMatrix();
    const Vec3 position = m.GetTranslation();

    float dist;
    if (p < 0.0f) {
        const float near = m_globals[G_MIN_PITCH_DIST].AsFloat();
        // Runs linearly from m_dist[2] at level pitch to the global's value at the pitch limit.
        // With m_dist[2] = 10, near = 30 and p halfway to minp, it gives 30 - 20 * 0.5 = 20. The
        // branch below does the same upwards.
        dist = near + (m_dist[2] - near) * std::fabs((minp - p) / minp);
    } else {
        const float far = m_globals[G_MAX_PITCH_DIST].AsFloat();
        dist = far + (m_dist[2] - far) * std::fabs(maxp - p) / maxp;
    }
    dist = std::clamp(dist, 1.5f, 10000.0f);

    const float agent_height = agent->GetHeight();
    // Seeds the smoothing with the real height, so it does not start from the negative marker.
    if (m_height < 0.0f)
        m_height = agent_height;
    m_height = SmoothCD(m_height, agent_height, m_height_vel, m_globals[G_HEIGHT_DAMP].AsFloat(), dt);

    const Vec3 x_axis = Flattened(m.m[0], m.m[8]);
    const Vec3 z_axis = Flattened(m.m[2], m.m[10]);
    // Pitch comes first, about the horizontal side axis. The yaw about the vertical afterwards
    // leaves that elevation unchanged.
    Vec3 f = CamRotateAbout(z_axis, x_axis, p, Vec3(), 0.0001f);
    f = CamRotateAbout(f, kUp, offset_yaw + yaw_offset_base, Vec3(), 0.0001f);

    if (agent->IsControlled()) {
        const Vec3 head(position.x, position.y + m_height, position.z);
        // The aim point lies 1000 units from the smoothed head height along the view direction,
        // and it is set before UpdateAim() runs.
        agent->SetAimPoint(Vec3Add(head, Vec3Scale(f, 1000.0f)));
        agent->UpdateAim(time);
    }

    CGameSceneIface* scene = GetGameBase()->GetCurrentScene();
    CPhysSimCtx* ctx = scene ? scene->GetPhysSimCtx() : nullptr;
    Vec3 pivot(position.x, position.y + m_height - 3.0f, position.z);
    const float pivot_y = pivot.y;
    RaiseWithClearance(ctx, &pivot, kUp, 5.0f, 2.0f);
    // The part of the 5 units that the pivot could not rise. A rise of 3.5 leaves 1.5, and the
    // anchor of the non-shoulder view is lowered by that much.
    const float blocked = 5.0f - (pivot.y - pivot_y);

    Vec3 anchor = position;
    if (shoulder) {
        Matrix44 reference;
        // Without the reference point the anchor stays at the agent's position. The shoulder view
        // uses neither the damped height nor the blocked amount.
        if (agent->GetRefPointMatrix(1, &reference))
            anchor = reference.GetTranslation();
        Vec3AddTo(anchor, Vec3Scale(x_axis, m_dist[0]));
        anchor.y += m_dist[1];
    } else {
        // Only the height is damped; x and z follow the agent directly. The first damped frame
        // starts at the current height, so nothing drifts in from an old value.
        if (m_globals[G_TARGET_DAMPING].AsInt() != 0) {
            if (!m_damping_started) {
                m_damping_started = 1;
                m_damped_y = anchor.y;
                m_damped_y_vel = 0.0f;
            }
            m_damped_y = SmoothCD(m_damped_y, anchor.y, m_damped_y_vel, m_globals[G_TARGET_Y_DAMP].AsFloat(), dt);
            anchor.y = m_damped_y;
        }
        Vec3AddTo(anchor, Vec3Scale(x_axis, m_dist[0]));
        anchor.y += m_height + m_dist[1] - blocked;
    }
    // Above 45 degrees the anchor shifts sideways and the camera comes closer. At 67.5 degrees
    // (1.178) q is 0.5, which gives 1 unit of shift and 1.5 units less distance.
    if (p > kQuarterPi) {
        const float q = (p - kQuarterPi) / kQuarterPi;
        Vec3AddTo(anchor, Vec3Scale(x_axis, 2.0f * q));
        dist -= 3.0f * q;
    }

    // Blending happens in the target's own frame, so its movement and turning are not delayed;
    // only changes of the offset are eased. The result is brought back to world space right after.
    const Vec3 local = ToLocal(m, anchor);
    float out[6] = {local.x, local.y, local.z, fovx, fovy, dist};
    Blend(agent->GetAgentTime(), out);
    anchor = m.TransformPoint(Vec3(out[0], out[1], out[2]));
    const float fov_x = out[3], fov_y = out[4];
    dist = out[5];

    float fraction = 1.0f;
    const float free = FitCameraDistance(ctx, RoundHundredths(anchor), RoundHundredths(pivot), Vec3Negate(f), dist,
                                         0.14f, 1.0f, &fraction);
    const float r = free / dist;
    float distance;
    // Without history the fitted distance applies at once, so the view does not glide in from an
    // unrelated place.
    if (m_ratio == kUnset) {
        distance = free;
        m_ratio = r;
    } else {
        // Smooths the ratio rather than the distance: at 0.4 and a wanted distance of 10 the
        // camera stands 4 away. The smoothing time is 0.02 when the ratio must shrink and 0.5 when
        // it may grow, so the camera closes in quickly and backs off slowly.
        m_ratio = std::clamp(SmoothCD(m_ratio, r, m_ratio_vel, m_ratio > r ? 0.02f : 0.5f, dt), 0.0f, 1.0f);
        distance = m_ratio * dist;
    }

    // The anchor slides towards the pivot as the camera is pushed in: ratio 1 leaves it in place,
    // 0.5 puts it halfway.
    const Vec3 slid = Vec3Add(pivot, Vec3Scale(Vec3Sub(anchor, pivot), m_ratio));
    const Vec3 eye = Vec3Sub(slid, Vec3Scale(f, distance));
    // A runaway result is not given to the camera, which keeps its last view while the smoothing
    // starts over.
    if (Runaway(eye) || Runaway(f)) {
        RestartSmoothing();
    } else {
        camera->SetLookAt(eye, Vec3Add(eye, Vec3Scale(f, 10.0f)), 0.0f, nullptr);
        ApplyFov(camera, fov_x, fov_y);
    }
    m_last_pos = eye;
}

void C3RDPersonCamCtrl::UpdateFree(float dt, CCamera* camera)
{
    Vec3 direction;
    // One direction counts at a time: up wins over down, both win over left and right, and left
    // wins over right.
    if (m_keys[0] || m_keys[1]) {
        direction = Vec3GetNormalized(camera->GetDirection());
        if (!m_keys[0])
            direction = Vec3Negate(direction);
    } else if (m_keys[2] || m_keys[3]) {
        Vec3 right, up, forward;
        camera->GetAxes(right, up, forward);
        direction = m_keys[2] ? Vec3Negate(right) : right;
    }
    // At speed 100 a step of 0.02 seconds moves the camera 2 units; a step of 0 does not move it.
    Vec3AddTo(m_last_pos, Vec3Scale(direction, m_free_speed * dt));
    camera->SetFromAngles(m_last_pos, yaw, pitch, roll);
    ApplyFov(camera, fovx, fovy);
}

// While paused, events are passed on with 0; with input disabled they are answered with 1 and have
// no effect. Mouse moves return 1, but keys and the wheel return 0 even when they change the free
// camera.
int C3RDPersonCamCtrl::OnInputEvent(const t_input_event* event)
{
    if (paused)
        return 0;
    if (!IsInputEnabled())
        return 1;
    switch (event->type) {
    case INPUT_EVENT_MOUSE_MOVE: {
        auto* client = dynamic_cast<CClientGame*>(GetGameBase());
        if (!client) {
            AssertFailed(kCam3rdPersonSource, 1348);
            return 1;
        }
        const float sx = client->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_X).AsFloat();
        const float sy = client->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_Y).AsFloat();
        const float dx = event->GetFloat(4), dy = event->GetFloat(5);
        // The free camera turns yaw itself, ignores the inversion setting and tilts half as fast:
        // with sensitivity 1, a dy of 40 gives 0.25 radians here and 0.5 when following.
        if (m_mode == 1) {
            yaw -= sx * dx / 80.0f;
            pitch -= sy * dy / 160.0f;
        } else {
            const float sign = client->GetClientVar(CClientGame::CV_MOUSE_INVERTED).AsInt() > 0 ? -1.0f : 1.0f;
            pitch -= sy * dy * sign / 80.0f;
            yaw_offset -= sx * dx / 160.0f;
        }
        // Both modes share the pitch, so the limits are applied after either branch.
        pitch = std::clamp(pitch, GetMinPitch(), GetMaxPitch());
        return 1;
    }
    case INPUT_EVENT_KEY_UP:
    case INPUT_EVENT_KEY_DOWN:
        // Keys are recorded as held or released, and UpdateFree does the moving, so speed does not
        // depend on how often key events arrive.
        if (m_mode == 1) {
            const int down = event->type == INPUT_EVENT_KEY_DOWN;
            switch (event->w[0]) {
            case SC_UP:
                m_keys[0] = down;
                break;
            case SC_DOWN:
                m_keys[1] = down;
                break;
            case SC_LEFT:
                m_keys[2] = down;
                break;
            case SC_RIGHT:
                m_keys[3] = down;
                break;
            default:
                break;
            }
        }
        return 0;
    case INPUT_EVENT_WHEEL:
        // The wheel word is read as signed, so turning back slows the camera: -1 at speed 100
        // gives 95. The speed stays within 0 to 200.
        if (m_mode == 1)
            m_free_speed = std::clamp(m_free_speed + 5.0f * float(int32_t(event->w[7])), 0.0f, 200.0f);
        return 0;
    default:
        return 0;
    }
}
