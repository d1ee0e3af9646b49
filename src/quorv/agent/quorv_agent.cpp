// The agent mover: its life, its bodies and updaters, the placement before each sub-step, and the
// simple operations of its interfaces.
#include "quorv/agent/quorv_agent.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

// Keeps the two bodies that stand for an agent in line with a transform the agent owns itself.
// EnablePhysics makes the bodies and registers two updaters with the context; through the first of
// them PreStep places the capsule and sizes the sensor box from the stored transform, velocity,
// radius and height. The setters mostly just store values for a later sub-step to read. Release
// undoes the whole set-up and is also the first act of every rebuild, so bodies and updaters are
// not doubled.
CRTTI CQuorvInterface_Agent::ms_rtti("CQuorvInterface_Agent", sizeof(CQuorvInterface_Agent), &CPhysObjBase::ms_rtti,
                                     &CQuorvPointTracker::ms_rtti,
                                     BaseOffsetOf<CQuorvInterface_Agent, CQuorvPointTracker>());

namespace {

constexpr const char* kAgentSource = "plugins/core_physics/quorv/agent/quorv_agent_interface";
// The capsule is placed anew when its transform is this far (sum of the 3x4 differences) off.
constexpr float kCapsuleMoveTolerance = 0.001f;

} // namespace

CQuorvInterface_Agent::CQuorvInterface_Agent(CQuorvSimCtx* ctx) : m_ctx(ctx)
{
    if (!m_ctx)
        AssertFailed(kAgentSource, __LINE__);
}

CQuorvInterface_Agent::~CQuorvInterface_Agent()
{
    Release();
    // Release covers bodies, updaters and path but not the probe table, which is freed separately.
    CQuorvPointTracker::Free();
}

int CQuorvInterface_Agent::Init()
{
    if (!m_ctx) {
        AssertFailed(kAgentSource, __LINE__);
        return 0;
    }
    Release();
    return EnablePhysics(1);
}

int CQuorvInterface_Agent::EnablePhysics(int on)
{
    // Only the lowest bit of on counts, so 2 means off. Mode and event bits survive: flags 0xA
    // (mode 5) become 0xB when enabled.
    m_flags = (m_flags & ~kEnabled) | (uint32_t(on) & kEnabled);
    Release();
    if (!(on & 1) || !m_ctx)
        return 1;
    m_capsuleBody = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 1));
    if (!m_capsuleBody)
        return 0;
    m_sensorBody = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 1));
    if (!m_sensorBody) {
        // Takes back the capsule already made, so the agent has both bodies or none.
        Release();
        return 0;
    }
    m_ctx->SetBodyFlags(m_sensorBody, kSensorBodyFlags);
    m_ctx->SetBodyFlags(m_capsuleBody, kCapsuleBodyFlags);
    m_capsuleBody->SetCollidesWith(0, 0);
    m_capsuleBody->SetNoContacts();
    m_capsuleBody->SetCategoryMask(QBC_AGENT);
    // Made after the bodies they work on. The agent owns both updaters; the context only gets
    // pointers to them.
    m_preStepUpdater = new CQuorvAgentPreStepUpdater(this);
    m_moveUpdater = new CQuorvAgentMoveUpdater(this);
    if (!m_ctx->AddPreStepUpdater(m_preStepUpdater))
        AssertFailed(kAgentSource, __LINE__);
    if (!m_ctx->AddPostStepUpdater(m_moveUpdater))
        AssertFailed(kAgentSource, __LINE__);
    return 1;
}

void CQuorvInterface_Agent::Release()
{
    if (!m_ctx) {
        AssertFailed(kAgentSource, __LINE__);
        return;
    }
    // Since EnablePhysics releases first, enabling an agent again also drops the path it was
    // following.
    ClearPath();
    if (m_capsuleBody)
        m_ctx->DestroyPhysObj(m_capsuleBody);
    m_capsuleBody = nullptr;
    if (m_sensorBody)
        m_ctx->DestroyPhysObj(m_sensorBody);
    m_sensorBody = nullptr;
    if (m_preStepUpdater) {
        // Unregistered before the delete, or the context would be left calling a dead updater.
        if (!m_ctx->RemovePreStepUpdater(m_preStepUpdater))
            AssertFailed(kAgentSource, __LINE__);
        delete m_preStepUpdater;
        m_preStepUpdater = nullptr;
    }
    if (m_moveUpdater) {
        if (!m_ctx->RemovePostStepUpdater(m_moveUpdater))
            AssertFailed(kAgentSource, __LINE__);
        delete m_moveUpdater;
        m_moveUpdater = nullptr;
    }
}

void CQuorvInterface_Agent::PreStep(float dt, int)
{
    if (!m_capsuleBody || !m_sensorBody)
        return;
    // The capsule's own axis (its local z) stands along the agent's up axis, its lower sphere's
    // centre a radius above the feet.
    Matrix44 capsule = m_transform;
    // The new axes are x, -z, y; the minus keeps this a rotation instead of a mirroring. The right
    // sides read m_transform because column 1 of the copy is overwritten here.
    capsule.SetColumn(1, Vec3Negate(m_transform.GetColumn(2)));
    capsule.SetColumn(2, m_transform.GetColumn(1));
    // m[7] is the height in the 3x4 row layout (row 1, column 3).
    capsule.m[7] += m_radius;
    float off = 0.0f;
    // The comparison is with where the body really stands, not with the last step, so slow creep
    // adds up until it passes the tolerance.
    for (int i = 0; i < 12; ++i)
        off += std::fabs(m_capsuleBody->worldTM.m[i] - capsule.m[i]);
    const bool moved = off > kCapsuleMoveTolerance;
    if (moved)
        m_capsuleBody->SetWorldTM(capsule);
    // The length runs between the sphere centres: height 18 and radius 3 give 12, and the two caps
    // bring it back to 18. The height must therefore be at least twice the radius.
    m_capsuleBody->SetPrimitiveCapsule(m_radius, m_height - 2.0f * m_radius);
    m_capsuleBody->RefreshShape(CQuorvRBody::kRefreshMass);
    m_capsuleBody->composite = this;
    // The sensor box reaches as far as the agent can move and fall in the step.
    const float across = Vec3Length(m_velocity) * dt + m_radius;
    // Half extents, measured from the agent's middle. Speed 20, dt 0.05, radius 3, height 18 and
    // no fall yet give across 4 and up 9 + 4 + 0.25 = 13.25.
    const float up = m_height * 0.5f + across + dt * (std::fabs(m_fallSpeed) + kFallAcceleration * dt);
    m_sensorBody->SetPrimitiveAABB(Vec3(across, up, across));
    if (moved) {
        Matrix44 sensor = m_transform;
        sensor.m[7] += m_height * 0.5f;
        m_sensorBody->SetWorldTM(sensor);
    }
    m_lastDt = dt;
}

int CQuorvInterface_Agent::SetTM(const Matrix44* tm)
{
    if (GetMoveMode() != kModeStopped)
        CPhysAgentAI::Log("CQuorvInterface_Agent::ChangeTM during move");
    m_transform = *tm;
    m_fallSpeed = 0.0f;
    // Forgets the old positions, so that interpolation does not sweep the agent from its former
    // place to the new one.
    m_prevTime = m_lastTime = kUnset;
    return 1;
}

void CQuorvInterface_Agent::SetOrientation(const Matrix44* tm)
{
    // Rows are four apart, so elements 3, 7 and 11, the translation, are left out.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m_transform.m[4 * row + col] = tm->m[4 * row + col];
    }
}

void CQuorvInterface_Agent::SetVelocity(const Vec3* linear, const Vec3*)
{
    if (linear)
        m_velocity = *linear;
}

int CQuorvInterface_Agent::SetMoveDirection(const Vec3* velocity)
{
    SetMode(kModeClipped);
    // The argument is a velocity, not a unit direction: its length is the speed.
    m_velocity = CheckedMoveDirection(*velocity);
    m_slope = 0.0f;
    return 1;
}

int CQuorvInterface_Agent::SetLookTarget(const Vec3* offset)
{
    // A refused offset leaves the previous one in force.
    if (!IsSaneVector(*offset))
        return 0;
    m_offset = *offset;
    return 1;
}

// What has changed since the last CommitLook: offset (0,2,0) against a committed (0,1.5,0) gives
// (0,0.5,0).
Vec3* CQuorvInterface_Agent::GetLookDelta(Vec3* out)
{
    *out = Vec3Sub(m_offset, m_committedOffset);
    return out;
}

int CQuorvInterface_Agent::SetTurning(float angle, float rate)
{
    m_turnAngle = angle;
    m_turnRate = rate;
    return 1;
}

int CQuorvInterface_Agent::GetTurning(float* angle, float* rate)
{
    *angle = m_turnAngle;
    *rate = m_turnRate;
    return 1;
}

void CQuorvInterface_Agent::ReportBadValue(const char* what, float x, float y, float z)
{
    // One latch serves every kind of value, so after the first report a different bad value stays
    // silent too.
    if (m_reportedBadValue)
        return;
    m_reportedBadValue = 1;
    CPhysAgentAI::Error("CQuorvInterface_Agent: bad %s (%f,%f,%f)", what, double(x), double(y), double(z));
}
