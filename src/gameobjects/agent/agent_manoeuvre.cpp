// The agent's biped manoeuvres (dodges and rolls started by StartManoeuvre,
// mode 5) with their speeds, and manoeuvre mode (3), in which the physics
// context's ragdoll animates the model: its making and release, hits, the
// motion tracker and the saved state's restore.
#include "gameobjects/agent/agent.h"

#include "anim/anim_object.h"
#include "foundation/math/heading.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/rtti.h"
#include "gameobjects/agent/agent_motion_tracker.h"
#include "physics/iface/phys_agent.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/ragdoll/quorv_ragdoll.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kFullTurn = 6.2831855f;
// The biped's manoeuvre ids of the four manoeuvre indices (the biped numbers them 1-4; 0 asks
// for none).
constexpr int32_t kManoeuvreActions[4] = {1, 2, 3, 4};

// Distance over duration of direction i of the record; 0 for a direction without duration.
float ManoeuvreDirSpeed(const CMAnimNodeBiped::t_dodge& record, int i)
{
    // The test also avoids a division by zero.
    return record.duration[i] > 0.0f ? record.dist[i] / record.duration[i] : 0.0f;
}

}  // namespace

// ---- biped manoeuvres ----

int32_t CAgent::ManoeuvreAction(int index) { return index >= 0 && index < 4 ? kManoeuvreActions[index] : 0; }

int CAgent::StartManoeuvre(int index, const float dir[4], int /*unused*/)
{
    t_motion_state& motion = m_motion;
    const int32_t action = ManoeuvreAction(index);
    // A manoeuvre starts from mode 0 or 1, so neither a running one (5) nor the ragdoll (3) can be
    // interrupted. A refused call changes nothing.
    if ((motion.mode != 0 && motion.mode != 1) || !action)
        return 0;
    const Vec3 direction(dir[0], dir[1], dir[2]);
    if (I_Agent) {
        I_Agent->ClearCounter();
        I_Agent->MoveInDirection(&direction, -1.0f);
    }
    motion.mode = 5;
    motion.finished = 0;
    motion.manoeuvre_index = index;
    std::copy(dir, dir + 4, motion.manoeuvre_dir);
    // StepAction gives this speed back when the action ends, since it overwrites the agent's
    // velocity at each step until then.
    motion.saved_velocity = GetVelocity();
    // Drawn once per manoeuvre, so the whole action keeps one pace: a recorded speed of 4 runs at
    // some value between 3.6 and 4.4.
    motion.manoeuvre_speed_scale = RandRange(0.9f, 1.1f);
    RequestBipedAction(action);
    Matrix44 tm;
    GetTM(&tm);
    SetActionDirAngle(SignedYaw(tm, direction));
    return 1;
}

void CAgent::StepAction()
{
    t_motion_state& motion = m_motion;
    if (motion.mode != 5)
        return;
    // The biped decides when the manoeuvre is over. Mode 0 with finished set then lets
    // StartManoeuvre accept the next one.
    if (!IsBipedActionRunning()) {
        if (I_Agent) {
            I_Agent->ClearCounter();
            I_Agent->Stop();
        }
        motion.mode = 0;
        motion.finished = 1;
        SetVelocity(motion.saved_velocity);
        const Vec3 none;
        if (I_Agent)
            I_Agent->SetLookTarget(&none);
        return;
    }
    Matrix44 tm;
    GetTM(&tm);
    // The direction stays as it was given at the start, but its angle is measured against the
    // present matrix at each step, so the speed follows if the agent turns on the way.
    const Vec3 direction(motion.manoeuvre_dir[0], motion.manoeuvre_dir[1], motion.manoeuvre_dir[2]);
    float speed = GetManoeuvreSpeed(ManoeuvreAction(motion.manoeuvre_index), SignedYaw(tm, direction));
    // An action without a record (another weapon style's) does not move the agent.
    speed = speed == kUnset ? 0.0f : speed * motion.manoeuvre_speed_scale;
    if (I_Agent) {
        const Vec3 velocity = Vec3Scale(direction, speed);
        I_Agent->SetVelocity(&velocity, nullptr);
    }
    SetVelocity(speed);
    float points[9] = {kUnset};
    GetTargetPoints(points);
    // The first target point is relative to the agent, so it is rotated into world axes, without
    // the agent's position, before it becomes the look target.
    const Vec3 target = Mat34RotateVector(tm, Vec3(points[0], points[1], points[2]));
    if (I_Agent)
        I_Agent->SetLookTarget(&target);
}

float CAgent::GetManoeuvreSpeed(int32_t action, float angle)
{
    const CMAnimNodeBiped::t_dodge* record = GetBipedActionRecord(action);
    if (!record)
        return kUnset;
    // The signed angle is brought to 0..2 pi so that the quadrant tests below need no negative
    // cases.
    if (angle < 0.0f)
        angle += kFullTurn;
    // The recorded directions lie round the circle in the order 0, 1, 3, 4 and back to 0, a
    // quarter turn apart; direction 2 takes no part. The starting values serve the last quadrant,
    // from 4 to 0. An angle of -pi/4 becomes 7 pi/4, which leaves r = pi/4 and t = 0.5: half the
    // speed of direction 4 and half that of direction 0.
    int first = 4, second = 0;
    float r = angle - 3.0f * kQuarterTurn;
    if (angle < kQuarterTurn)
        first = 0, second = 1, r = angle;
    else if (angle < 2.0f * kQuarterTurn)
        first = 1, second = 3, r = angle - kQuarterTurn;
    else if (angle < 3.0f * kQuarterTurn)
        first = 3, second = 4, r = angle - 2.0f * kQuarterTurn;
    // The remainder as a share of the quadrant: continuous round the circle.
    const float t = r / kQuarterTurn;
    return (1.0f - t) * ManoeuvreDirSpeed(*record, first) + t * ManoeuvreDirSpeed(*record, second);
}

int CAgent::GetManoeuvreStats(int index, ManoeuvreStats* out)
{
    const CMAnimNodeBiped::t_dodge* record = GetBipedActionRecord(ManoeuvreAction(index));
    // Without a record the caller's structure is left untouched.
    if (!record)
        return 0;
    ManoeuvreStats stats;
    stats.min_distance = stats.max_distance = record->dist[0];
    stats.min_speed = ManoeuvreDirSpeed(*record, 0) * 0.9f;
    stats.max_speed = ManoeuvreDirSpeed(*record, 0) * 1.1f;
    for (int i = 1; i < 5; ++i) {
        stats.min_distance = std::min(stats.min_distance, record->dist[i]);
        stats.max_distance = std::max(stats.max_distance, record->dist[i]);
        stats.min_speed = std::min(stats.min_speed, ManoeuvreDirSpeed(*record, i));
        stats.max_speed = std::max(stats.max_speed, ManoeuvreDirSpeed(*record, i));
    }
    stats.min_speed *= 0.9f;
    stats.max_speed *= 1.1f;
    stats.half_min_distance = 0.5f * stats.min_distance;
    *out = stats;
    return 1;
}

// ---- manoeuvre mode ----

int CAgent::StartManoeuvreMotion()
{
    // An existing ragdoll is used again, so repeated calls do not make a second one.
    if (m_motion.mode == 3 || m_manoeuvre_ctrl) {
        m_motion.mode = 3;
        return 1;
    }
    RandomExpression();
    // Steering is switched off before the checks below and stays off even when no ragdoll can be
    // made and the answer is 0.
    EnableSteerObj(0);
    CSceneObject* object = GetSceneObj();
    if (!object || !IsKindOfClass(object->GetRTTI(), "CAnimModel"))
        return 0;
    CPhysSimCtx* context = PhysCtx();
    CPhysObjBase* made = context ? context->CreateRagdoll(object) : nullptr;
    auto* ragdoll = dynamic_cast<CQuorvInterface_Ragdoll*>(made);
    if (!ragdoll) {
        // An object of another kind goes back to the context that made it, since no member keeps
        // it.
        if (made)
            context->DestroyPhysObj(made);
        return 0;
    }
    ragdoll->m_owner = object;
    m_manoeuvre_ctrl = ragdoll;
    // The context is remembered because ReleaseManoeuvre must destroy the ragdoll in the one that
    // created it. The mode changes last, so a failure above leaves it as it was.
    m_manoeuvre_ctx = context;
    m_motion.mode = 3;
    return 1;
}

int CAgent::SetManoeuvreMode()
{
    // Unlike StartManoeuvreMotion, this makes no ragdoll; it needs one and answers 0 otherwise.
    if (!m_manoeuvre_ctrl)
        return 0;
    // Releasing the motion tracker ends its control of the ragdoll before the mode is set.
    if (CQuorvRagdollController* tracker = m_manoeuvre_ctrl->GetModelInterface().m_controller)
        tracker->Release();
    m_motion.mode = 3;
    return 1;
}

void CAgent::ApplyControllerImpact(const Vec3& position, const Vec3& direction, float magnitude, float time)
{
    if (!m_manoeuvre_ctrl)
        return;
    m_manoeuvre_ctrl->ApplyHit(&position, &direction, magnitude, -1.0f, 0, time);
    // From here on SetMotionTarget does nothing, so a tracker cannot take over a ragdoll that has
    // been hit.
    m_manoeuvre_playing = 1;
}

void CAgent::ApplyRagdollHit(const Vec3& point, const Vec3& impulse)
{
    const float length = Vec3Length(impulse);
    // The impulse is split into a unit direction and its length: (0, 3, 4) becomes (0, 0.6, 0.8)
    // with magnitude 5. One that is almost zero has no usable direction and is dropped before the
    // division.
    if (length > 1e-5f)
        ApplyControllerImpact(point, Vec3Scale(impulse, 1.0f / length), length, -1.0f);
}

void CAgent::SetMotionTarget(const Vec3& point, float /*a*/, float /*b*/, float /*c*/)
{
    // A target is accepted just while the ragdoll has no controller and nothing is playing, so a
    // second target does not replace the first.
    if (!m_manoeuvre_ctrl || m_manoeuvre_ctrl->GetModelInterface().m_controller || m_manoeuvre_playing)
        return;
    // The point's heading in the model's frame as a share of the circle.
    const Matrix44& world = GetWorldMatrix();
    const Vec3 away = Vec3Sub(point, world.GetTranslation());
    const float x = Vec3Dot(away, world.GetAxisX()), z = Vec3Dot(away, world.GetAxisZ());
    float fraction = 0.0f;
    // A point within about 0.03 units of the model's vertical axis has no reliable heading and
    // counts as straight ahead, fraction 0.
    if (x * x + z * z > 0.001f) {
        // With x first, the angle is 0 along the model's Z axis and grows towards X: x = 1, z = 0
        // gives a fraction of 0.25, and x = -1, z = 0 gives 0.75 after the full turn is added.
        float yaw = std::atan2(x, z);
        if (yaw < 0.0f)
            yaw += kFullTurn;
        // A tiny negative yaw plus a full turn can round to a whole circle; the limit keeps the
        // fraction below 1.
        fraction = std::min(yaw / kFullTurn, 0.99999f);
    }
    auto* tracker = new CAgentMotionTracker(this, CAgentMotionTracker::kTargetKind, fraction);
    tracker->m_ragdoll = m_manoeuvre_ctrl;
    // No member of the agent keeps the tracker. It is reached through the ragdoll's m_controller,
    // where SetManoeuvreMode and ReleaseManoeuvre release it.
    m_manoeuvre_ctrl->SetController(tracker);
    m_manoeuvre_playing = 1;
    SetActionPhase(0, fraction);
}

void CAgent::ReleaseManoeuvre()
{
    if (!m_manoeuvre_ctrl)
        return;
    // The tracker is reached through the ragdoll and points back to it, so it is released before
    // the ragdoll is destroyed.
    if (CQuorvRagdollController* tracker = m_manoeuvre_ctrl->GetModelInterface().m_controller)
        tracker->Release();
    if (m_manoeuvre_ctx)
        m_manoeuvre_ctx->DestroyPhysObj(m_manoeuvre_ctrl);
    // Cleared pointers make a second release harmless and let StartManoeuvreMotion build a new
    // ragdoll. The motion mode is not changed here.
    m_manoeuvre_ctrl = nullptr;
    m_manoeuvre_ctx = nullptr;
}

void CAgent::RestoreManoeuvre()
{
    if (m_saved_manoeuvre.empty())
        return;
    // The saved state can just be loaded into an existing ragdoll, so one is made first; if that
    // fails, the test below reports it.
    StartManoeuvreMotion();
    const auto size = int32_t(m_saved_manoeuvre.size());
    // LoadState receives no size, so the saved bytes must match the ragdoll's own state size
    // before it may read them.
    if (m_manoeuvre_ctrl && m_manoeuvre_ctrl->GetStateSize() == size && m_manoeuvre_ctrl->LoadState(m_saved_manoeuvre.data()))
        m_manoeuvre_playing = 1;
    else
        Error("Agent \"%s\": saved manoeuvre state of %d bytes not restored", GetName(), size);
    // The saved bytes are dropped on success and failure alike, so a restore is tried once.
    m_saved_manoeuvre.clear();
    m_saved_manoeuvre.shrink_to_fit();
}
