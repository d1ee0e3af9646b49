// The agent's move modes: the orders, the direction move, following another mover, and the
// bookkeeping every mode shares (offset, arrival, interpolation history).
#include "quorv/agent/quorv_agent.h"

#include "collide/fast_math.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

namespace {

// Stands for a distance that is not known or does not apply.
constexpr float kFarDistance = 1e9f;

} // namespace

// ---- orders ----

int CQuorvInterface_Agent::SetPath(const Vec3* points, int count, const Vec3* final_direction)
{
    // Clearing first makes AddPathPoint start a new list, whose first node is the agent's own
    // position in place of points[0].
    ClearPath();
    // StepPath then starts its smoothed speed limit from the maximum speed.
    m_effectiveSpeed = kUnset;
    SetMode(kModePath);
    for (int i = 0; i < count; ++i) {
        // A refused point ends the order with 0; nodes added before it stay in the list and the
        // mode is already kModePath.
        if (!AddPathPoint(points[i]))
            return 0;
    }
    if (final_direction) {
        SetFlags(kFlagFinalDirection);
        m_finalFacing = *final_direction;
    } else {
        ClearFlags(kFlagFinalDirection);
    }
    // Large enough that StepPath accelerates at first; the first path step replaces it with a
    // measured distance.
    m_remaining = kFarDistance;
    m_slope = 0.0f;
    return 1;
}

int CQuorvInterface_Agent::MoveInDirection(const Vec3* direction, float distance)
{
    ClearPath();
    m_remaining = distance;
    m_slope = 0.0f;
    SetMode(kModeDirection);
    float length = 0.0f;
    m_moveDir = AgentUnitVector(*direction, &length);
    // A negative distance means no end: StepDirection then never brakes and StepCommon never
    // finishes the move.
    m_moveDistance = distance;
    return 1;
}

int CQuorvInterface_Agent::Stop()
{
    SetMode(kModeStopped);
    return 1;
}

int CQuorvInterface_Agent::SetMoveTarget(CPhysObjBase* target)
{
    ClearPath();
    m_slope = 0.0f;
    SetMode(kModeFollow);
    // Held as a reference by handle, so StepFollow can find the target gone. A null target gives
    // an empty reference, on which StepFollow leaves the velocity alone.
    m_followTarget = target ? CObjRef(target->m_handle) : CObjRef();
    return 1;
}

float CQuorvInterface_Agent::GetPathDistance()
{
    const int mode = GetMoveMode();
    // Despite the method's name this is the estimated time to arrival, or -1 in modes that have
    // none.
    return mode == kModePath || mode == kModeDirection ? m_timeToArrival : -1.0f;
}

float CQuorvInterface_Agent::GetRemainingDistance()
{
    const int mode = GetMoveMode();
    return mode == kModePath || mode == kModeDirection ? m_remaining : kFarDistance;
}

// ---- the step ----

void CQuorvInterface_Agent::StepMovement(float dt, int last)
{
    // StepCommon and StepDirection divide by dt; the negated test turns away NaN as well as zero
    // and negative steps.
    if (!(dt > 0.0f))
        return;
    switch (GetMoveMode()) {
    case kModeStopped:
        // Returns before StepCommon, so a stopped agent is not moved, turned or added to the
        // position history.
        m_velocity = Vec3();
        return;
    case kModePath:
        if (m_pathHead < 0)
            return;
        StepPath(dt);
        break;
    case kModeDirection:
        StepDirection(dt);
        break;
    case kModeArrived:
        // Still goes on to StepCommon, since FinalMove makes the final turn and raises the finish
        // event.
        m_velocity = Vec3();
        break;
    case kModeFollow:
        StepFollow();
        break;
    // kModeClipped lands here: the velocity is used as it stands, and StepCommon ends the mode
    // after the last sub-step.
    default:
        break;
    }
    StepCommon(dt, last);
}

void CQuorvInterface_Agent::CheckVelocity(const char* mode)
{
    if (AgentSaneVelocity(m_velocity))
        return;
    ReportBadValue(mode, m_velocity.x, m_velocity.y, m_velocity.z);
    m_velocity = Vec3();
}

void CQuorvInterface_Agent::StepCommon(float dt, int last)
{
    // A change of offset is turned into velocity so that it passes through the same wall clipping:
    // 2 units over a dt of 0.02 add 100. Committing the offset afterwards keeps it from being
    // applied twice.
    const Vec3 desired = Vec3Add(m_velocity, Vec3Scale(Vec3Sub(m_offset, m_committedOffset), 1.0f / dt));
    FinalMove(desired, dt);
    m_committedOffset = m_offset;
    // Read again because FinalMove may have changed the mode.
    const int mode = GetMoveMode();
    if (mode == kModeDirection && m_moveDistance >= 0.0f && m_remaining < 0.0f) {
        RaiseEvents(kEventFinished);
        SetMode(kModeStopped);
        m_velocity = Vec3();
    }
    if (mode == kModeClipped && last)
        SetMode(kModeStopped);
    if (last) {
        // The older sample must be shifted before the newest is overwritten. Positions are kept
        // without the offset.
        m_prevTime = m_lastTime;
        m_prevPos = m_lastPos;
        m_lastTime = m_ctx->GetGameClock() + m_ctx->GetTimeAhead();
        m_lastPos = Vec3Sub(m_transform.GetTranslation(), m_offset);
    }
}

int CQuorvInterface_Agent::GetPositionAtTime(float time, Vec3* out)
{
    if (m_lastTime == kUnset) {
        *out = m_transform.GetTranslation();
        return 1;
    }
    // With one sample, or two at most a millisecond apart, there is no interval worth dividing by.
    if (m_prevTime == kUnset || m_lastTime - m_prevTime <= 0.001f) {
        *out = m_lastPos;
        return 1;
    }
    // With samples at 1.0 and 1.1, time 1.05 gives 0.5. Later times are held at the last position,
    // while earlier ones run back along the same line: 0.9 gives -1.
    const float u = (time - m_prevTime) / (m_lastTime - m_prevTime);
    *out = u > 1.0f ? m_lastPos : Vec3Add(m_prevPos, Vec3Scale(Vec3Sub(m_lastPos, m_prevPos), u));
    return 1;
}

// ---- direction move and follow ----

void CQuorvInterface_Agent::StepDirection(float dt)
{
    Vec3 wanted = Vec3Scale(m_moveDir, m_maxSpeed);
    if (m_moveDistance >= 0.0f) {
        const float v = 1.0f / FastInvSqrt(Vec3LengthSq(m_velocity));
        // Braking starts at twice the ideal stopping distance: at speed 100 and acceleration 200
        // that is 50 units instead of 25.
        if (m_remaining < v * v / m_acceleration)
            wanted = Vec3Scale(m_moveDir, v - m_acceleration * dt);
    }
    Vec3 change = Vec3Scale(Vec3Sub(wanted, m_velocity), 1.0f / dt);
    // Here change is an acceleration, so starting, braking and turning share one limit.
    Vec3ClampLength(change, m_acceleration);
    m_velocity = Vec3Add(m_velocity, Vec3Scale(change, dt));
    const float across = 1.0f / FastInvSqrt(m_velocity.x * m_velocity.x + m_velocity.z * m_velocity.z);
    // Counts down by horizontal speed, whatever the walls later allow.
    m_remaining -= dt * across;
    CheckVelocity("direction velocity");
}

void CQuorvInterface_Agent::StepFollow()
{
    void* object = m_followTarget.Get();
    if (!object)
        return;  // none, or gone: the velocity stays
    auto* target = static_cast<CPhysObjBase*>(static_cast<CPhysObjPrimary*>(object));
    const int type = target->GetPhysType();
    // The cast below relies on this test; a target of another type leaves the velocity unchanged.
    if (type != PHT_AGENT && type != PHT_PLAYER)
        return;
    auto* mover = static_cast<CPhysAgentProxy*>(target);
    const Vec3 at = mover->GetTMRef()->GetTranslation();
    Vec3 target_velocity;
    mover->GetMoveVelocity(&target_velocity);
    const Vec3 p = m_transform.GetTranslation();
    const float dist = Vec3Length(Vec3Sub(at, p));
    // This close, the direction to the target is unreliable, so the agent halts.
    if (dist < 0.1f) {
        m_velocity = Vec3();
    } else {
        // Leads by a quarter of the travel time: at distance 200 and top speed 100 that is 0.5
        // seconds, so a target moving at 40 is aimed at 20 units ahead.
        const float lead = 0.25f * dist / m_maxSpeed;
        const Vec3 aim(at.x + target_velocity.x * lead, at.y, at.z + target_velocity.z * lead);
        const Vec3 to = Vec3Sub(aim, p);
        m_velocity = Vec3Scale(to, FastInvSqrt2(Vec3LengthSq(to)) * m_maxSpeed);
    }
    CheckVelocity("follow velocity");
}
