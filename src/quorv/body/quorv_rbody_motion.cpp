// The rigid body's exchange with the physics core's body: the push before a step, the write-back
// after it with render interpolation, forces, velocities, the state block and sleeping.
#include "quorv/body/quorv_rbody.h"

#include "quorv/body/quorv_state_words.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using PHYSICS::PH_OBJ_QUIET_MASK;
using PHYSICS::PH_OBJ_SLEEPING;
using PHYSICS::PH_OBJ_WOKEN;

// Carries a body's motion to and from its physics core body. SyncPhysObject pushes the world
// transform, limits and damping in; WriteBack takes the resulting transform out and passes an
// interpolated copy on to ChangeTM. Saving and loading go through a flat struct between the core's
// fields and the byte block, and both sync first. Sleep is kept in two places, the core's flags
// and the body's own moving mark, and the code here has to keep them in step.
constexpr float kQuorvTransformLimit = 99999.0f;

// Every entry a number within +-99999.
bool QuorvTransformInRange(const Matrix44& tm)
{
    // The range test is negated as a whole because every comparison with NaN is false: a NaN entry
    // fails it and is refused along with the large ones.
    for (float entry : tm.m)
        if (!(entry >= -kQuorvTransformLimit && entry <= kQuorvTransformLimit))
            return false;
    return true;
}

// The physics core body's fields in the state block's order.
struct t_quorv_body_state {
    // Twelve vector floats, 16 for the matrix, 4 for the quaternion, then motion and flags: 34
    // words.
    float vel[3], avel[3], force[3], torque[3];
    Matrix44 tm;
    float quat[4];  // x, y, z, w
    float motion;
    uint32_t flags;
};

void QuorvReadBodyState(const PHYSICS::CPhBody& core, t_quorv_body_state& state)
{
    const Vec3* vectors[4] = {&core.m_vel, &core.m_avel, &core.m_force, &core.m_torque};
    float* targets[4] = {state.vel, state.avel, state.force, state.torque};
    for (int i = 0; i < 4; ++i) {
        targets[i][0] = vectors[i]->x;
        targets[i][1] = vectors[i]->y;
        targets[i][2] = vectors[i]->z;
    }
    state.tm = core.m_tm;
    state.quat[0] = core.m_quat.x;
    state.quat[1] = core.m_quat.y;
    state.quat[2] = core.m_quat.z;
    state.quat[3] = core.m_quat.w;
    state.motion = core.m_motion;
    state.flags = core.m_flags;
}

void QuorvWriteBodyState(const t_quorv_body_state& state, PHYSICS::CPhBody& core)
{
    core.m_vel = Vec3(state.vel[0], state.vel[1], state.vel[2]);
    core.m_avel = Vec3(state.avel[0], state.avel[1], state.avel[2]);
    core.m_force = Vec3(state.force[0], state.force[1], state.force[2]);
    core.m_torque = Vec3(state.torque[0], state.torque[1], state.torque[2]);
    core.m_tm = state.tm;
    core.m_quat = Quat(state.quat[0], state.quat[1], state.quat[2], state.quat[3]);
    core.m_motion = state.motion;
    core.m_flags = state.flags;
}

void QuorvEncodeBodyState(const t_quorv_body_state& state, uint8_t* out)
{
    // The order of these calls is the layout of the block. QuorvDecodeBodyState reads in the same
    // order, so a change here needs the same change there.
    QuorvPutFloats(out, state.vel, 3);
    QuorvPutFloats(out, state.avel, 3);
    QuorvPutFloats(out, state.force, 3);
    QuorvPutFloats(out, state.torque, 3);
    QuorvPutFloats(out, state.tm.m, 16);
    QuorvPutFloats(out, state.quat, 4);
    QuorvPutFloats(out, &state.motion, 1);
    QuorvPutWord(out, state.flags);
}

// → false for a block with a non-finite float or a transform entry beyond +-99999.
bool QuorvDecodeBodyState(const uint8_t* in, t_quorv_body_state& state)
{
    bool finite = QuorvGetFloats(in, state.vel, 3);
    // The read stands left of the && so that an earlier failure cannot short-circuit it; the
    // remaining fields are still read.
    finite = QuorvGetFloats(in, state.avel, 3) && finite;
    finite = QuorvGetFloats(in, state.force, 3) && finite;
    finite = QuorvGetFloats(in, state.torque, 3) && finite;
    finite = QuorvGetFloats(in, state.tm.m, 16) && finite;
    finite = QuorvGetFloats(in, state.quat, 4) && finite;
    finite = QuorvGetFloats(in, &state.motion, 1) && finite;
    state.flags = QuorvGetWord(in);
    return finite && QuorvTransformInRange(state.tm);
}

} // namespace

int CQuorvRBody::SyncPhysObject()
{
    if (!physBody)
        return 0;
    // A physics-core body without mass (its first sync) is weighed and woken by the motion given
    // to it before; a weighed one keeps its sleep state and quiet count, which the core's sleep
    // test needs from step to step.
    if (physBody->m_local.mass == 0.0f) {
        // A body that ComputeMass found weightless keeps mass 0 and comes through this branch on
        // each sync. The flag spares it another walk over its primitives, but the moving mark is
        // still set afresh from its velocities.
        if (!(localFlags & QBL_NO_MASS))
            ComputeMass();
        if (Vec3LengthSq(physBody->m_vel) + Vec3LengthSq(physBody->m_avel) > 0.0f) {
            WakeFully();
        } else {
            ClearMoving();
        }
    }
    physBody->SetTM(worldTM);
    physBody->m_group = -1;
    physBody->m_max_vel = GetMaxLinearVelocity();
    physBody->m_max_avel = GetMaxAngularVelocity();
    physBody->m_lin_damping = linearDamping;
    physBody->m_ang_damping = angularDamping;
    return 1;
}

int CQuorvRBody::WriteBack(int withChange)
{
    if (!physBody)
        return 0;
    const bool asleep = (physBody->m_flags & PH_OBJ_SLEEPING) != 0;
    // A body that has just fallen asleep still carries its moving mark, so it is written back one
    // last time; the mark is cleared at the end and later calls stop here.
    if (asleep && !IsMoving())
        return 1;
    Matrix44 t;
    physBody->GetTM(t);
    // worldTM still holds the last accepted transform at this point, so an out-of-range or NaN
    // result is dropped and the core is put back to it.
    if (!QuorvTransformInRange(t)) {
        t = worldTM;
        physBody->SetTM(worldTM);
    }
    SetWorldTM(t);
    if (withChange) {
        // Players and agents pass the simulated position on unblended.
        if (!(categoryFlags & (QBC_PLAYER | QBC_AGENT))) {
            prevPos = curPos;
            prevTime = curTime;
            curPos = t.GetTranslation();
            const float now = Ctx()->GetGameClock();
            curTime = now + Ctx()->GetTimeAhead();
            const float dt = curTime - prevTime;
            if (prevTime != -1e9f && dt > 0.001f) {
                // The blend runs from the previous sample to the newest by the game clock. With
                // prevTime 9.99, now 10.00 and 0.02 ahead, curTime is 10.02, dt 0.03 and u a
                // third. Only the position of the copy is blended; the rotation is the newest, and
                // worldTM keeps the simulated pose.
                const float u = (now - prevTime) / dt;
                t.SetTranslation(Vec3Add(prevPos, Vec3Scale(Vec3Sub(curPos, prevPos), u)));
            }
        }
        // Raised just for the length of ChangeTM, so that code it reaches can tell a write-back
        // from a move made elsewhere.
        localFlags |= QBL_WRITING_BACK;
        ChangeTM(&t);
        localFlags &= ~uint32_t(QBL_WRITING_BACK);
    }
    if (asleep)
        ClearMoving();
    else
        SetMoving();
    return 1;
}

void CQuorvRBody::SaveState(void* buffer)
{
    if (!physBody) {
        // No core body: a block of zeros rather than whatever the buffer held.
        std::memset(buffer, 0, kStateSize);
        return;
    }
    // Pushes worldTM into the core first, so the block holds the body's present pose even if it
    // was moved since the last step.
    SyncPhysObject();
    GetPhysBodyState(buffer);
}

int CQuorvRBody::GetPhysBodyState(void* buffer) const
{
    if (!physBody)
        return 0;
    t_quorv_body_state state;
    QuorvReadBodyState(*physBody, state);
    QuorvEncodeBodyState(state, static_cast<uint8_t*>(buffer));
    return 1;
}

// Decodes into a local struct, so a block can be tested without changing the body.
int CQuorvRBody::CheckState(const void* buffer)
{
    t_quorv_body_state state;
    return QuorvDecodeBodyState(static_cast<const uint8_t*>(buffer), state) ? 1 : 0;
}

int CQuorvRBody::LoadState(const void* buffer)
{
    if (!physBody)
        return 1;
    t_quorv_body_state state;
    // The whole block is decoded before the core is touched: a refused one returns 0 and leaves
    // the body as it was.
    if (!QuorvDecodeBodyState(static_cast<const uint8_t*>(buffer), state))
        return 0;
    // Has to come before the write. The sync sets the core's transform from worldTM and may change
    // the sleep flags of an unweighed body, which would overwrite the loaded values.
    SyncPhysObject();
    QuorvWriteBodyState(state, *physBody);
    Matrix44 frame;
    physBody->GetTM(frame);
    SetWorldTM(frame);
    if (physBody->m_flags & PH_OBJ_SLEEPING)
        ClearMoving();
    else
        SetMoving();
    return 1;
}

int CQuorvRBody::GetPointVelocity(const Vec3& point, Vec3* out) const
{
    if (!physBody) {
        *out = Vec3(0.0f, 0.0f, 0.0f);
        return 0;
    }
    *out = physBody->GetPointVelocity(point);
    return 1;
}

void CQuorvRBody::AddForceAtPoint(const Vec3& point, const Vec3& force, float limit)
{
    if (!physBody)
        return;
    SyncPhysObject();
    physBody->AddForceAtPoint(point, force, limit);
    WakeFully();
}

// Not a pure query: when linear is asked for, the pending force is turned into velocity, stored in
// the core and cleared. With mass 2, force 10 and dt 0.1 the velocity gains 0.5. The angular
// velocity is returned as it stands, without the pending torque.
void CQuorvRBody::PredictVelocity(float dt, Vec3* linear, Vec3* angular)
{
    if (!physBody) {
        if (linear)
            *linear = Vec3(0.0f, 0.0f, 0.0f);
        if (angular)
            *angular = Vec3(0.0f, 0.0f, 0.0f);
        return;
    }
    if (linear) {
        Vec3 v = physBody->m_vel;
        // A massless core body is immovable: its pending force moves nothing.
        if (physBody->m_local.mass != 0.0f)
            Vec3AddTo(v, Vec3Scale(physBody->m_force, dt / physBody->m_local.mass));
        const float limit = GetMaxLinearVelocity();
        const float speed = Vec3Length(v);
        // A limit of 0 or less means no limit. Scaling the whole vector keeps its direction: speed
        // 20 under a limit of 10 is halved.
        if (limit > 0.0f && speed > limit)
            v = Vec3Scale(v, limit / speed);
        physBody->m_vel = v;
        // Cleared because it is now part of m_vel; left in place, a second call would add it
        // again.
        physBody->m_force = Vec3(0.0f, 0.0f, 0.0f);
        *linear = v;
    }
    if (angular)
        *angular = physBody->m_avel;
}

int CQuorvRBody::FreezePhysics(int freeze)
{
    SetKinematic(freeze);
    if (!freeze && physBody)
        WakeFully();
    return 1;
}

// Touches the core's flags only if it sleeps, and leaves the quiet bits alone; WakeFully clears
// those too, so the quiet count starts again from zero.
void CQuorvRBody::WakeUp()
{
    if (physBody && (physBody->m_flags & PH_OBJ_SLEEPING))
        physBody->m_flags = (physBody->m_flags & ~PH_OBJ_SLEEPING) | PH_OBJ_WOKEN;
    SetMoving();
}

void CQuorvRBody::WakeFully()
{
    if (physBody)
        physBody->m_flags &= ~(PH_OBJ_SLEEPING | PH_OBJ_WOKEN | PH_OBJ_QUIET_MASK);
    SetMoving();
}

// Clears velocities and pending forces along with setting the flag. The moving mark is left as it
// is, which lets WriteBack deliver the resting pose once before it clears the mark.
void CQuorvRBody::PutToSleep()
{
    if (!physBody)
        return;
    physBody->m_vel = physBody->m_avel = physBody->m_force = physBody->m_torque = Vec3(0.0f, 0.0f, 0.0f);
    physBody->m_flags = (physBody->m_flags & ~PH_OBJ_WOKEN) | PH_OBJ_SLEEPING;
}

void CQuorvRBody::SetSleepThreshold(float threshold)
{
    if (physBody)
        physBody->m_sleep_threshold = threshold;
}

void CQuorvRBody::FlagPhysBody()
{
    if (physBody)
        physBody->m_flags |= PHYSICS::PH_OBJ_FLAGGED;
}
