// CAgentControlled's behaviour: input actions and mouse turns into the movement
// command, and the movement update of each physics step: the state step
// (ground, jumps, fall, roll, dive), turning, locomotion values for the walker,
// crouch, the landing bob, the turn lean and pushes of touched objects.
#include "gameobjects/agent/agent_controlled.h"

#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/math/matrix_utils.h"
#include "game/camera/cam_3rd_person.h"
#include "game/camera/camera.h"
#include "game/camera/camera_controller.h"
#include "game/camera/free_camera.h"
#include "game/client/client_game.h"
#include "game/input/input_records.h"
#include "physics/iface/phys_agent.h"
#include "quorv/actuators/push_phys_object.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstring>

// Headings grow from left (about 0) through forward (π/2) and right (about π) to backward (3π/2),
// with left and right held 0.001 inside 0 and π. Opposed pairs such as 3 or 12, and triples, have
// no row, so such commands count as having no direction.
const CAgentControlled::t_direction CAgentControlled::kDirections[8] = {
    {1, 1.5707964f, 0.0f, 1.0f},         {2, 4.712389f, 0.0f, -1.0f},
    {4, 0.001f, -1.0f, 0.0f},            {8, 3.1405928f, 1.0f, 0.0f},
    {5, 0.7853982f, -0.707f, 0.707f},    {6, 5.4977875f, -0.707f, -0.707f},
    {9, 2.3561945f, 0.707f, 0.707f},     {10, 3.926991f, 0.707f, -0.707f},
};

namespace {

constexpr float kPi = 3.14159265f;
// The walker's biped flags the controlled agent always sets, and the one of rolls and dives.
constexpr int32_t kCtrlBipedFlags = 0x19;
constexpr int32_t kActionBipedFlag = 0x2;
// Biped actions: the dive and the roll.
constexpr int32_t kDiveAction = 2;
constexpr int32_t kRollAction = 4;
constexpr uint32_t kConsoleWhite = 0xFFFFFFFFu;

}  // namespace

int CAgentControlled::DirectionFromCommand(uint32_t command, float* heading, float* x, float* z)
{
    // Jump and dive bits are masked off first, so 0x45 (jump, forward, left) finds the row for 5.
    const uint32_t bits = command & kCmdDirections;
    for (const t_direction& row : kDirections) {
        if (row.bits == bits) {
            *heading = row.heading;
            *x = row.x;
            *z = row.z;
            return 1;
        }
    }
    return 0;
}

Vec3 CAgentControlled::WorldDirection(float x, float z) const
{
    // Without a mover the direction stays in the agent's frame. With one, only the x and z parts
    // of its transform are used, so a tilted body never adds height to the result.
    if (!m_mover)
        return Vec3(x, 0.0f, z);
    const Matrix44& tm = *m_mover->GetTMRef();
    return Vec3(x * tm.m[0] + z * tm.m[2], 0.0f, x * tm.m[8] + z * tm.m[10]);
}

// ---- input ----

int CAgentControlled::OnEvent(const CGameObjectEvent& event)
{
    // With controls off, the direction bits are cleared on every event that arrives, while the
    // jump and dive bits keep their state.
    if (!m_controls_enabled) {
        m_move_cmd &= ~kCmdDirections;
        m_held_dirs &= ~kCmdDirections;
    } else {
        int32_t action = 0;
        std::memcpy(&action, event.payload, sizeof(action));
        if (m_movement_enabled && event.type == 11)
            OnActionPress(action);
        else if (m_movement_enabled && event.type == 12)
            OnActionRelease(action);
        // Mouse turns do not depend on m_movement_enabled, so the player can still look around
        // while movement alone is disabled.
        if (event.type == 13)
            OnMouseTurn(event);
    }
    return CAgent::OnEvent(event);
}

void CAgentControlled::EnterCrouch()
{
    RequestIdle(m_shoot_stance ? kIdleShootCrouch : kIdleCrouch, 0.3f);
}

void CAgentControlled::OnActionPress(int32_t action)
{
    // Indexed like the actions from kActForward on: the bit that a newly pressed direction
    // suppresses.
    static const uint32_t kOpposite[4] = {kCmdBackward, kCmdForward, kCmdRight, kCmdLeft};
    if (action >= kActForward && action <= kActRight) {
        const int index = action - kActForward;
        // m_held_dirs remembers every held key while the command drops the opposite one, so the
        // latest press wins. With forward held (1), pressing backward gives held 3 and command 2;
        // releasing backward brings back command 1.
        m_held_dirs |= 1u << index;
        m_move_cmd = m_held_dirs & ~kOpposite[index];
        return;
    }
    switch (action) {
    case kActJump:
        if (CanJump())
            m_move_cmd |= kCmdJump;
        break;
    case kActDive:
        if (CanDive())
            m_move_cmd |= kCmdDive;
        break;
    case kActCrouchHold:
        // A repeated press while already crouched changes nothing, so the idle and the crouch
        // blend are not requested again.
        if (!m_crouched) {
            m_crouched = 1;
            m_stance_dirty = 1;
            EnterCrouch();
        }
        break;
    case kActCrouchToggle:
        // The flag only marks the stance as changed; PhysicsUpdate does the crouch blend once the
        // agent is on the ground, so a toggle in the air takes effect after landing.
        m_stance_dirty = 1;
        m_crouched = !m_crouched;
        if (m_crouched)
            EnterCrouch();
        else
            SetStandIdle(kIdleStand, 0.3f);
        break;
    default:
        break;
    }
}

void CAgentControlled::OnActionRelease(int32_t action)
{
    if (action >= kActForward && action <= kActRight) {
        m_held_dirs &= ~(1u << (action - kActForward));
        m_move_cmd = m_held_dirs;
    } else if (action == kActJump) {
        m_move_cmd &= ~kCmdJump;
    } else if (action == kActDive) {
        // Clearing the bit does not stop a dive under way: StepState works from m_saved_move_cmd
        // until the biped action ends.
        m_move_cmd &= ~kCmdDive;
    } else if (action == kActCrouchHold && m_crouched) {
        // Both crouch actions share m_crouched, so releasing the hold key also ends a crouch that
        // the toggle began.
        m_crouched = 0;
        m_stance_dirty = 1;
        SetStandIdle(kIdleStand, 0.3f);
    }
}

void CAgentControlled::OnMouseTurn(const CGameObjectEvent& event)
{
    t_input_event input;
    std::memcpy(&input, event.payload, sizeof(input));
    // In a fixed turn mode the input is dropped here, not stored, so no old turn is applied when
    // the mode returns to 0.
    if (input.type != INPUT_EVENT_MOUSE_MOVE || IsFreeCameraActive() || m_turn_mode != 0)
        return;
    float value = input.GetFloat(4);
    if (auto* client = dynamic_cast<CClientGame*>(GetGameBase()))
        value *= client->GetClientVar(CClientGame::CV_MOUSE_SENSITIVITY_X).AsFloat();
    // Turns add up over the events between two physics steps, and StepTurning consumes the sum.
    // With a sensitivity of 1, a value of 8 adds -0.1.
    m_pending_yaw += -(value / 80.0f);
}

// ---- idles ----

void CAgentControlled::RequestIdle(int32_t row, float blend)
{
    // m_idle_id is the only record of the current row, so idle changes must go through here; a
    // direct SelectIdle would leave it stale and a later request could be skipped.
    if (row == m_idle_id)
        return;
    SelectIdle(row, blend);
    m_idle_id = row;
}

void CAgentControlled::SetStandIdle(int32_t row, float blend)
{
    // The row passed in only tells crouched from standing; m_shoot_stance picks the shooting or
    // plain variant. Callers can therefore pass kIdleStand without knowing the stance.
    const bool crouch = row == kIdleCrouch || row == kIdleShootCrouch;
    if (crouch)
        RequestIdle(m_shoot_stance ? kIdleShootCrouch : kIdleCrouch, blend);
    else
        RequestIdle(m_shoot_stance ? kIdleShootStand : kIdleStand, blend);
}

void CAgentControlled::SetShootStance(int on, float blend)
{
    m_shoot_stance = on;
    // This relies on the stand and crouch rows being consecutive (45 to 48). Jump rows are left to
    // play on, and LandingStep picks the right variant afterwards.
    if (m_idle_id >= kIdleStand && m_idle_id <= kIdleShootCrouch)
        SetStandIdle(m_idle_id, blend);
}

// ---- speed ----

float CAgentControlled::SpeedFactor(int32_t state, uint32_t command, float k)
{
    if (state == kDive)
        return 45.0f;  // a target speed of its own, whatever the maximum
    // Jumps and falls keep the full maximum speed; the directional factors apply on the ground and
    // in a roll.
    if (state != kGround && state != kRoll)
        return 1.0f;
    const float backward = Tunable(kBackwardVelocityScale).AsFloat();
    switch (command & kCmdDirections) {
    case kCmdBackward:
        return backward;
    case kCmdLeft:
    case kCmdRight:
        return k;
    case kCmdForward | kCmdLeft:
    case kCmdForward | kCmdRight:
        // Diagonals take the mean of their two directions: with k = 0.8, forward-left gives 0.9,
        // and with a backward scale of 0.5, backward-left gives 0.65.
        return (k + 1.0f) / 2.0f;
    case kCmdBackward | kCmdLeft:
    case kCmdBackward | kCmdRight:
        return (backward + k) / 2.0f;
    default:
        return 1.0f;
    }
}

// PhysicsUpdate calls this before StepState, which relies on the m_falling set here. The speed
// factor therefore uses the movement state left by the previous update.
void CAgentControlled::SelectGroundSpeed(float time)
{
    const int state = m_mover ? m_mover->GetMoveState() : 0;
    const bool airborne = state == 1 || state == 2;
    // Being airborne counts as falling only after kBeginFallTimeout, so small steps and bumps do
    // not start a fall. With a timeout of 0.2 and ground lost at 10.0, m_falling is set by the
    // first update at or after 10.2. Touching ground clears it at once.
    if (!m_falling) {
        if (!airborne)
            m_air_since = -1.0f;
        else if (m_air_since < 0.0f)
            m_air_since = time;
        else if (time - m_air_since >= Tunable(kBeginFallTimeout).AsFloat())
            m_falling = 1;
    } else if (!airborne) {
        m_falling = 0;
        m_air_since = -1.0f;
    }
    int aim_on = 0;
    CSceneObject* aim_object = nullptr;
    Vec3 aim_point;
    float aim_value = 0.0f;
    GetAimAt(&aim_on, &aim_object, &aim_point, &aim_value);
    // Sideways movement is unscaled only when the agent is not aiming, is fully upright and has
    // its action window closed.
    const float k = (!aim_on && GetCrouch() == 0.0f && IsActionWindowClosed())
                        ? 1.0f
                        : Tunable(kStrafeVelocityScale).AsFloat();
    // The dive's target speed is 45 itself: no division by a maximum that may be 0.
    const float factor = SpeedFactor(m_move_state, m_move_cmd, k);
    m_target_speed = m_move_state == kDive ? factor : m_max_velocity * factor;
    if (!m_mover)
        return;
    m_mover->SetSpeed(m_target_speed);
    const float acceleration = Tunable(kAcceleration).AsFloat();
    // The dive accelerates by its speed factor 45 / maximum, as every other state does by its own;
    // a maximum of 0 gives no ratio, and the dive then accelerates at the plain rate.
    const float dive_scale = m_max_velocity > 0.0f ? 45.0f / m_max_velocity : 1.0f;
    const float scale = m_move_state == kDive ? dive_scale : factor;
    float given;
    if (m_move_cmd & kCmdDirections) {
        const Vec3 walk = WalkVelocity();
        // m_speed_reached latches: once the walk passes 95% of the target (190 of 200), the
        // full-command scale applies until all direction bits are released, even if the speed
        // drops again.
        if (std::sqrt(Vec3LengthSq(walk)) > 0.95f * m_target_speed)
            m_speed_reached = 1;
        given = acceleration * scale * (m_speed_reached ? Tunable(kFullCmdAccelerationScale).AsFloat() : 1.0f);
    } else {
        given = acceleration * scale * Tunable(kNoCmdAccelerationScale).AsFloat();
        m_speed_reached = 0;
    }
    m_mover->SetMaxAcceleration(given);
}

// ---- landing bob ----

void CAgentControlled::StartLandingBob(float speed)
{
    const float now = GetCurrentTime();
    // A bob still in progress is left to finish, so a second landing within 0.3 s neither restarts
    // it nor changes its strength.
    if (m_land_bob_start != kUnset && now >= m_land_bob_start && now <= m_land_bob_end)
        return;
    m_land_bob_start = now;
    m_land_bob_end = now + kLandingBobTime;
    m_land_bob_speed = speed;
}

float CAgentControlled::LandingBobOffset()
{
    if (m_land_bob_start == kUnset)
        return 0.0f;
    const float u = (GetCurrentTime() - m_land_bob_start) / kLandingBobTime;
    if (u < 0.0f || u > 1.0f) {
        m_land_bob_start = m_land_bob_end = kUnset;
        return 0.0f;
    }
    // Squaring w makes the bob quick to start and slow to recover: it is 0 at both ends and peaks
    // where w * w = 0.5, about 0.09 s in. A landing speed of -200 peaks near -9.5; speeds beyond
    // about 419 either way reach the limit of 20.
    const float w = 1.0f - u;
    return Clamp(std::sin(kPi * w * w) * m_land_bob_speed * 0.047746483f, -kLandingBobLimit, kLandingBobLimit);
}

// ---- camera and pushes ----

int CAgentControlled::CacheCameraFrame(Vec3* right, Vec3* up, Vec3* forward, Vec3* position)
{
    // PhysicsUpdate clears valid at its start, so the controller is asked at most once per update
    // and later callers share the same frame. Without a controller the outputs stay untouched.
    if (!m_camera_cache.valid) {
        auto* client = dynamic_cast<CClientGame*>(GetGameBase());
        CCameraController* controller = client ? client->GetCameraController() : nullptr;
        if (!controller)
            return 0;
        CCamera camera;
        controller->UpdateCamera(GetCurrentTime(), &camera);
        camera.GetAxes(m_camera_cache.right, m_camera_cache.up, m_camera_cache.forward);
        m_camera_cache.position = camera.GetPosition();
        m_camera_cache.third_person = dynamic_cast<C3RDPersonCamCtrl*>(controller) != nullptr;
        m_camera_cache.valid = 1;
    }
    if (right)
        *right = m_camera_cache.right;
    if (up)
        *up = m_camera_cache.up;
    if (forward)
        *forward = m_camera_cache.forward;
    if (position)
        *position = m_camera_cache.position;
    return 1;
}

int CAgentControlled::GetAimReferencePoint(Vec3* out)
{
    Vec3 position;
    // The cache call must come first, because it is what fills third_person.
    if (!CacheCameraFrame(nullptr, nullptr, nullptr, &position) || !m_camera_cache.third_person)
        return 0;
    *out = position;
    return 1;
}

void CAgentControlled::PushTouchedObjects()
{
    if (!m_mover)
        return;
    Vec3 forward;
    GetForwardDir(&forward);
    for (int slot = 0; slot < 2; ++slot) {
        CSceneObject* touched = nullptr;
        float at[3] = {};
        if (!m_mover->GetProbeContact(slot, &touched, at) || !touched || touched == GetSceneObj())
            continue;
        // Contact slots and push records share an index: the record gives direction and speed, the
        // contact gives the object and the point.
        const t_push_record& record = m_push_records[slot];
        // Only pushes toward the agent's front count. A record with a zero direction gives a dot
        // product of 0 and is skipped too.
        if (Vec3Dot(record.direction, forward) <= 0.0f)
            continue;
        // Strength grows with speed up to a cap: 50 gives 0.5, and 100 or more gives 1.
        const float strength = std::fmin(1.0f, 0.01f * record.speed);
        PushPhysObject(touched, Vec3(at[0], at[1], at[2]), record.direction, strength, 0);
    }
}

// ---- the movement update ----

void CAgentControlled::EnterFall(float time, int with_row)
{
    // A running jump passes 0 to keep its left or right foot row during the fall; ground and
    // standing jump pass 1.
    if (with_row)
        RequestIdle(kIdleJumpStand, 0.2f);
    SetLean(0.5f);
    SetActionFlag1(0);
    // Only the blend is straightened. m_crouched keeps its value, so LandingStep can bring the
    // crouch back.
    BlendCrouch(0.0f, 0.3f);
    m_state_time = time;
    m_land_speed = 0.0f;
    m_move_state = kFalling;
}

void CAgentControlled::LandingStep()
{
    SetStandIdle(m_crouched ? kIdleCrouch : kIdleStand, 0.3f);
    // PhysicsUpdate tests this flag after StepState, so the crouch blend is restored in the same
    // update as the landing.
    m_stance_dirty = 1;
}

void CAgentControlled::DiveDirectionStep(uint32_t command)
{
    float heading = 0.0f, x = 0.0f, z = 0.0f;
    // Without a direction the previous angle and m_dive_dir stay as they are; StepState calls this
    // only when a direction exists.
    if (!DirectionFromCommand(command, &heading, &x, &z))
        return;
    SetActionDirAngle(heading);
    if (m_mover)
        SetActionDirSpeed(m_mover->GetSpeed());
    // The direction is stored in world space at the start, so later turns of the body do not bend
    // the dive's path.
    const Vec3 world = WorldDirection(x, z);
    m_dive_dir[0] = world.x;
    m_dive_dir[1] = world.z;
}

void CAgentControlled::StartJump(float time, uint32_t)
{
    float gravity = 0.0f;
    if (m_mover) {
        const Vec3* g = m_mover->GetGravity();
        gravity = std::sqrt(Vec3LengthSq(*g));
    }
    // Take-off speed for the wanted height, sqrt(2 * g * h), using the mover's own gravity: g =
    // 1000 and h = 50 give about 316.
    const float s0 = 1.0f / FastInvSqrt(2.0f * gravity * Tunable(kJumpHeight).AsFloat());
    // A moving agent leaves the ground at once, with the row chosen by the foot in contact. A
    // standing one only starts its wind-up here; StepState calls Jump when m_takeoff_time is
    // reached.
    if (std::sqrt(Vec3LengthSq(WalkVelocity())) > 0.1f) {
        if (m_mover)
            m_mover->Jump(s0);
        int32_t left = 0, right = 0;
        GetFootContacts(&left, &right);
        RequestIdle(left ? kIdleJumpLeft : kIdleJumpRight, 0.2f);
        SetActionFlag1(0);
        SetLean(0.2f);
        BlendCrouch(0.0f, 0.2f);
        m_move_state = kRunningJump;
    } else {
        RequestIdle(kIdleJumpStand, 0.2f);
        SetActionFlag1(0);
        BlendCrouch(0.0f, 0.2f);
        m_move_state = kStandingJump;
    }
    m_state_time = time;
    m_takeoff_time = time + 0.2f;
    m_jump_speed = m_land_speed = s0;
}

void CAgentControlled::ApproachJumpLean(float vy, float step)
{
    const float current = GetLean();
    // The goal rises from 0.2 at take-off speed to 0.5 at the top of the jump: half the take-off
    // speed gives 0.35. Taking the maximum with the current lean keeps it from going back.
    const float goal = std::fmax(Clamp(1.0f - vy / m_jump_speed, 0.0f, 1.0f) * 0.3f + 0.2f, current);
    // The lean changes by at most 1 per second, so a step of 0.02 moves it by no more than 0.02.
    const float most = 1.0f * step;
    SetLean(current + Clamp(goal - current, -most, most));
}

// Runs one step of the movement state machine and returns the command for the mover. This differs
// from the player's command only during a roll or dive, and only StepTurning receives it; the
// locomotion and lean steps use the live one.
uint32_t CAgentControlled::StepState(float time, float step, uint32_t command, float yaw)
{
    uint32_t mover_command = command;
    float heading = 0.0f, x = 0.0f, z = 0.0f;
    const int has_direction = DirectionFromCommand(command, &heading, &x, &z);
    const int mover_state = m_mover ? m_mover->GetMoveState() : 0;
    switch (m_move_state) {
    case kGround:
        // A dive needs a direction and takes precedence over a jump. Without one the dive bit is
        // ignored and the jump and fall tests follow.
        if (has_direction && (command & kCmdDive)) {
            RequestBipedAction(kDiveAction);
            m_saved_move_cmd = command;
            m_move_state = kDive;
            DiveDirectionStep(command);
        } else if (!(command & kCmdJump)) {
            if (m_falling)
                EnterFall(time, 1);
        } else if ((command & kCmdForward) || !has_direction) {
            // Jump with forward or with no direction jumps; with only sideways or backward bits it
            // rolls. So 0x45 jumps and 0x48 rolls.
            StartJump(time, command);
        } else {
            RequestBipedAction(kRollAction);
            m_saved_move_cmd = command;
            m_move_state = kRoll;
            DiveDirectionStep(command);
        }
        break;
    case kRunningJump: {
        const float vy = MoverVelocity().y;
        const bool landed = mover_state != 1 && mover_state != 2;
        const bool falls = !landed && vy <= 0.0f;
        if (landed) {
            m_move_state = kGround;
            m_stance_dirty = 1;
        }
        // The lean is approached before EnterFall, which then sets its own starting value of 0.5
        // over it.
        ApproachJumpLean(vy, step);
        // Converts a table heading to an angle from straight ahead: forward gives 0, forward-left
        // π/4 and right about -π/2.
        SetWalkerParamD(has_direction ? kPi / 2.0f - heading : 0.0f);
        if (falls)
            EnterFall(time, 0);
        if (landed)
            LandingStep();
        break;
    }
    case kFalling: {
        const float s = 2.0f * (time - m_state_time);
        const float f = s <= 0.001f ? 1.0f : 1.0f - 1.0f / (s + 1.0f);
        // The lean eases from the jump's 0.5 toward 0.9: half a second into the fall s is 1, f is
        // 0.5 and the lean is 0.7.
        SetLean(f * 0.39999998f + 0.5f);
        if (m_falling) {
            // Sampled while still in the air, so the landing below uses the last falling speed and
            // not the one after contact.
            m_land_speed = MoverVelocity().y;
        } else {
            m_move_state = kGround;
            m_stance_dirty = 1;
            StartLandingBob(m_land_speed);
            OnLanded(m_land_speed);
            LandingStep();
        }
        break;
    }
    case kStandingJump:
        if (m_takeoff_time != kFar) {
            if (time >= m_takeoff_time) {
                // kFar marks the jump as fired, so Jump is called once. Landing is tested only
                // from the next update on.
                m_takeoff_time = kFar;
                if (m_mover)
                    m_mover->Jump(m_jump_speed);
            }
            // During the wind-up the lean equals the elapsed time, reaching about 0.2 at take-off,
            // where ApproachJumpLean continues.
            SetLean(time - m_state_time);
        } else {
            const float vy = MoverVelocity().y;
            const bool airborne = (mover_state & 2) != 0;
            const bool falls = airborne && vy <= 0.0f;
            if (!airborne) {
                m_move_state = kGround;
                m_stance_dirty = 1;
            }
            ApproachJumpLean(vy, step);
            if (falls)
                EnterFall(time, 1);
            if (!airborne)
                LandingStep();
        }
        SetWalkerParamD(0.0f);
        break;
    case kRoll:
    case kDive: {
        // Kept because m_move_state may become kGround below, while the dive part must still run
        // in that last step.
        const int32_t state = m_move_state;
        if (IsBipedActionRunning()) {
            // The command saved at the start drives the mover here, so keys pressed during the
            // action do not redirect it.
            if (!IsAboveTopBand())
                mover_command = m_saved_move_cmd;
        } else {
            m_move_state = kGround;
            SetBulletTimeScale(1.0f);
            LandingStep();
        }
        if (state == kDive) {
            // The action angle is relative to the agent, so it takes the same yaw that StepTurning
            // is about to give the body.
            SetActionDirAngle(GetActionDirAngle() + yaw);
            SetActionDirSpeed(32.0f);
            const float p = GetRunFraction();
            if (p >= 1.0f)
                SetBulletTimeScale(1.0f);
            else if (p > 0.0f)
                SetBulletTimeScale(GetSpeedBlendFactor() * 0.7f + 0.3f);
        }
        break;
    }
    default:
        break;
    }
    return mover_command;
}

void CAgentControlled::StepTurning(uint32_t command, float yaw)
{
    if (!m_mover) {
        // Cleared even without a mover, so turns do not pile up and arrive all at once later.
        m_pending_yaw = 0.0f;
        return;
    }
    // A copy, since the mover's transform is about to be replaced while the old position is still
    // needed. Note the argument order: MatrixToEuler returns the heading first, MatrixFromEuler
    // takes it second.
    const Matrix44 tm = *m_mover->GetTMRef();
    float heading = 0.0f, a = 0.0f, c = 0.0f;
    MatrixToEuler(tm, &heading, &a, &c);
    Matrix44 turned;
    if (m_turn_mode == 0) {
        MatrixFromEuler(turned, a, heading + yaw, c);
        SetRotation(turned);
        if (m_move_state == kDive)
            m_mover->SetAutoMoveDirection(m_dive_dir);
        else
            m_mover->SetAutoMoveIndex(int(command & ~kCmdJump), 0);
        float points[9];
        if (m_move_state == kDive && GetTargetPoints(points))
            m_mover->SetOrientationOverride(points);
        else
            m_mover->SetOrientationOverride(nullptr);
        PushTouchedObjects();
    } else {
        MatrixFromEuler(turned, a, m_fixed_yaw != kFar ? m_fixed_yaw : heading, c);
        // SetPhysTM places the whole transform, so the position must be carried over or the agent
        // would jump to the rotation matrix's own translation.
        turned.SetTranslation(tm.GetTranslation());
        SetPhysTM(turned);
        uint32_t fixed = 0;
        if (m_move_state != kRoll) {
            float h = 0.0f, x = 0.0f, z = 0.0f;
            // With the facing fixed, any direction means walking forward along it: 0x48 becomes
            // 0x1. A roll passes 0.
            fixed = DirectionFromCommand(command, &h, &x, &z)
                        ? (command & ~(kCmdBackward | kCmdLeft | kCmdRight | kCmdJump)) | kCmdForward
                        : command & ~kCmdJump;
        }
        m_mover->SetAutoMoveIndex(int(fixed), 0);
        m_mover->SetOrientationOverride(nullptr);
    }
    m_pending_yaw = 0.0f;
}

void CAgentControlled::StepLocomotion(uint32_t command)
{
    float heading = 0.0f, x = 0.0f, z = 0.0f;
    const int has_direction = DirectionFromCommand(command, &heading, &x, &z);
    Vec3 walk = WalkVelocity();
    walk.y = 0.0f;
    const float walk_speed = std::sqrt(Vec3LengthSq(walk));
    if (m_move_state == kGround) {
        Vec3 move = walk;
        if (has_direction) {
            // Below the threshold the walk direction is too weak to use, so the facing is taken
            // instead. A positive threshold also keeps the division below away from a speed of 0.
            if (walk_speed < Tunable(kIdleVelocityThreshold).AsFloat()) {
                Vec3 forward;
                GetForwardDir(&forward);
                move = Vec3Scale(forward, m_target_speed);
            } else {
                move = Vec3Scale(walk, m_target_speed / walk_speed);
            }
        }
        SetMoveVelocity(move);
        const float acceleration = m_mover ? m_mover->GetMaxAcceleration() : 0.0f;
        // Stopping distance v² / (2a), given only when no direction is held and the maximum speed
        // is at least 20: 200 with an acceleration of 1000 gives 20.
        SetRemainingDistance(has_direction || GetVelocity() < 20.0f
                                 ? kUnset
                                 : Vec3LengthSq(move) / (2.0f * acceleration));
        if (has_direction) {
            SetTurnAngleOverride(heading);
            // When the player asks for the opposite of the current motion, the walker gets zero
            // velocity instead of striding the old way. StepTurning has already run, so the
            // direction uses the new facing.
            if (Vec3Dot(WorldDirection(x, z), move) < 0.0f)
                SetMoveVelocity(Vec3());
        }
        SetYawChangeSpeed(GetVelocity() < 20.0f ? 0.62831855f : 6.2831855f);
    } else if (m_move_state == kRoll || m_move_state == kDive) {
        if (has_direction)
            SetMoveVelocity(Vec3(x * walk_speed, 0.0f, z * walk_speed));
    } else {
        SetMoveVelocity(Vec3());
    }
}

void CAgentControlled::StepLean(float time, uint32_t command, float yaw)
{
    int aim_on = 0, look_on = 0;
    CSceneObject* object = nullptr;
    Vec3 point, weights;
    float value = 0.0f;
    GetAimAt(&aim_on, &object, &point, &value);
    GetLookAt(&look_on, &object, &point, &value, &weights);
    // 0x4f is the four directions plus jump. Any of these conditions ignores the turn and, if the
    // return to 0 is still waiting, starts it now.
    if (aim_on || look_on || !IsActionWindowClosed() || m_move_state != kGround || (command & 0x4f)) {
        if (time < m_lean_from) {
            m_lean_from = time;
            m_lean_to = time + 0.5f;
        }
        yaw = 0.0f;
    }
    float lean;
    if (time >= m_lean_from && time <= m_lean_to && m_lean_to > m_lean_from) {
        // Smooth return from the last held lean: u runs from 1 to 0, and halfway through half of
        // m_lean is left.
        const float u = (m_lean_to - time) / (m_lean_to - m_lean_from);
        lean = m_lean * (3.0f * u * u - 2.0f * u * u * u);
    } else if (time > m_lean_to && m_lean_to != kUnset) {
        // The first update past the window ends the return at 0 (not at the last sample's rest).
        lean = m_lean = 0.0f;
        m_lean_from = m_lean_to = kUnset;
    } else {
        // While no return is running, each turn adds to the lean already shown.
        lean = GetWalkerParamC() + yaw;
        m_lean = lean;
    }
    SetWalkerParamC(Clamp(lean, -kMaxLean, kMaxLean));
    // Each noticeable turn moves the return window ahead, so the lean begins to fade 0.1 s after
    // the last turn and is gone 0.5 s later.
    if (std::fabs(yaw) > 0.001f) {
        m_lean_from = time + 0.1f;
        m_lean_to = time + 0.6f;
    }
}

int CAgentControlled::PhysicsUpdate(float time, float step)
{
    m_camera_cache.valid = 0;
    SelectGroundSpeed(time);
    const uint32_t command = m_move_cmd;
    m_yaw_rate = m_pending_yaw / (step + 0.00001f);
    // Copied because StepTurning clears m_pending_yaw, while StepLean still needs the value.
    const float yaw = m_pending_yaw;
    if (m_idle_id < 0)
        RequestIdle(m_shoot_stance ? kIdleShootStand : kIdleStand, 0.3f);
    const uint32_t mover_command = StepState(time, step, command, yaw);
    StepTurning(mover_command, yaw);
    if (m_move_state == kGround && Tunable(kDbgOutput).IsNonZero() && m_mover) {
        const float speed = std::sqrt(Vec3LengthSq(MoverVelocity()));
        // 100 units per second print as 36 km/h.
        if (speed > 0.0f)
            Print(kConsoleWhite, "Player velocity %.3f km.h-1", double(speed * 3600.0f / 10000.0f));
    }
    // Read before the steps below and written back after them with the added bits, so the final
    // flags build on the value from this point.
    const int32_t biped_flags = GetBipedFlags();
    StepLocomotion(command);
    if (m_stance_dirty && m_move_state == kGround) {
        BlendCrouch(m_crouched ? 1.0f : 0.0f, 0.3f);
        m_stance_dirty = 0;
    }
    SetGaitTarget(2.0f);
    // The bob fades with the crouch and is gone when fully crouched.
    SetWalkerParamB(LandingBobOffset() * (1.0f - GetCrouch()));
    StepLean(time, command, yaw);
    const int32_t action_flag = (m_move_state == kRoll || m_move_state == kDive) ? kActionBipedFlag : 0;
    SetBipedFlags(biped_flags | kCtrlBipedFlags | action_flag);
    SetWalkerParamG(1.0f);
    SetActionFlag1(0);
    m_prev_move_cmd = m_move_cmd;
    return 1;
}
