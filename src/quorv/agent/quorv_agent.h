// CQuorvInterface_Agent: the mover behind every AI-driven character (physics type 6). The game's
// agent drives it through CPhysAgentAI: follow a path of points, walk a direction for a distance,
// follow another mover, or a clipped move per frame with the velocity the animation supplies. It
// is not a simulated body: it keeps its own transform and velocity and moves itself once per
// sub-step with its own collision logic (walls and ground from its sensor body's cached pairs).
// Two rigid bodies of its context stand for it in the simulation: an upright capsule that others
// collide with, and a sensor box around it whose cached primitive pairs feed the wall and ground
// queries. Its second base is the probe table (CQuorvPointTracker).
//
// Lifecycle: CQuorvSimCtx::CreatePhysObj(PHT_AGENT) makes it disabled; Init (the context's
// CreateAgentMover runs it) enables it: the bodies are made and the two updaters registered with
// the context (before the step: PreStep places the bodies; after it: StepMovement moves the
// agent). EnablePhysics(0) takes bodies and updaters away again. The context destroys it
// (DestroyPhysObj), which releases everything, path nodes included.
//
// Words: m_flags holds bit 0 enabled, bits 1-4 the move mode (0 stopped, 1 path, 2 direction,
// 3 arrived and turning to the final facing, 4 following, 5 clipped move), bits 6-15 the event
// bits (1 finished, 2 blocked head-on). Main thread only; the operations are called between
// sub-steps, the updaters inside them.
#pragma once

#include "physics/iface/phys_agent.h"
#include "quorv/agent/quorv_agent_slide.h"
#include "quorv/agent/quorv_point_tracker.h"
#include "quorv/sim/quorv_step_listener.h"

#include <cmath>
#include <cstdint>

class CQuorvInterface_Agent;
class CQuorvRBody;
class CQuorvSimCtx;

// 1 when every component is within +-999999 (NaN fails): the sane velocities of the movement.
inline bool AgentSaneVelocity(const Vec3& v)
{
    constexpr float kLimit = 999999.0f;
    return std::fabs(v.x) <= kLimit && std::fabs(v.y) <= kLimit && std::fabs(v.z) <= kLimit;
}

// The unit vector of v and the length v had (0 and a zero vector for a zero v).
inline Vec3 AgentUnitVector(const Vec3& v, float* length)
{
    *length = Vec3Length(v);
    return *length > 0.0f ? Vec3Scale(v, 1.0f / *length) : Vec3();
}

class CQuorvInterface_Agent : public CPhysAgentAI, public CQuorvPointTracker {
    CV_DECLARE_RTTI()

public:
    // m_flags
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr int kModeShift = 1;
    static constexpr uint32_t kModeMask = 0xf;
    static constexpr int kEventShift = 6;
    static constexpr uint32_t kEventMask = 0x3ff;
    enum : int { kModeStopped = 0, kModePath = 1, kModeDirection = 2, kModeArrived = 3, kModeFollow = 4, kModeClipped = 5 };
    enum : int { kEventFinished = 1, kEventBlocked = 2 };
    // m_moveFlags (SetFlags ...)
    static constexpr uint32_t kFacingLocked = 0x2;
    static constexpr uint32_t kPlayerWalls = 0x4;   // player movers' bodies count as walls
    static constexpr uint32_t kAgentWalls = 0x8;    // other agents' bodies count as walls
    // The body flags words of the two bodies.
    static constexpr uint32_t kSensorBodyFlags = 0x2341;
    static constexpr uint32_t kCapsuleBodyFlags = 0x21;
    // Walls gathered per step at most.
    static constexpr int kMaxWalls = 50;
    // The unset value of times and positions.
    static constexpr float kUnset = -1e9f;
    // The fall's acceleration (units per second squared).
    static constexpr float kFallAcceleration = 100.0f;

    // Disabled, without bodies; ctx must not be null (asserted).
    explicit CQuorvInterface_Agent(CQuorvSimCtx* ctx);
    // Release, then the probe table.
    ~CQuorvInterface_Agent() override;
    CQuorvInterface_Agent(const CQuorvInterface_Agent&) = delete;
    CQuorvInterface_Agent& operator=(const CQuorvInterface_Agent&) = delete;

    // ---- the physics-object slots ----
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    int GetPhysType() override { return PHT_AGENT; }
    int SetCDShape(CPhysCDShape*) override { return 0; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    int SetShapeOrientedBox(const Vec3*, const Matrix44*) override { return -1; }
    int SetShapeBox(const Vec3*) override { return -1; }
    int SetShapeSphereAt(float, const Matrix44*) override { return -1; }
    int SetShapeSphere(float) override { return -1; }
    int SetShapeCylinder(float, float, float) override { return -1; }
    int SetShapeConvexCylinder(float, float) override { return -1; }
    int SetShapeCone4(float, float, float, float) override { return -1; }
    int SetShapeCone(float, float, float) override { return -1; }
    // Leaves both outputs as they are.
    void GetWorldBounds(Vec3*, Vec3*) override {}
    // The transform taken (logged while a move runs; the mode stays), the fall and the
    // interpolation history restarted → 1.
    int SetTM(const Matrix44* tm) override;
    void GetTM(Matrix44* out) override { *out = m_transform; }
    // The 3x3 rotation taken, the translation kept.
    void SetOrientation(const Matrix44* tm) override;
    float GetMass() override { return 80.0f; }
    // The enabled bit; the bodies and updaters released, then (on) made anew → 1; 0 when a body
    // cannot be made (the agent stays without bodies).
    int EnablePhysics(int on) override;
    int IsPhysicsEnabled() override { return int(m_flags & kEnabled); }
    // The velocity := linear (null ignored); the angular one is ignored.
    void SetVelocity(const Vec3* linear, const Vec3* angular) override;

    // ---- the mover slots ----
    const Matrix44* GetTMRef() override { return &m_transform; }
    Vec3* GetMoveVelocity(Vec3* out) override
    {
        *out = m_velocity;
        return out;
    }
    void SetSpeed(float speed) override { m_maxSpeed = speed; }
    float GetSpeed() override { return m_maxSpeed; }
    float GetMoveFactor() override { return m_slope; }
    void SetRadius(float radius) override { m_radius = radius; }
    void SetHeight(float height) override { m_height = height; }
    float GetRadius() override { return m_radius; }
    float GetHeight() override { return m_height; }
    // Mode 5 with the velocity (a bad one logged and zeroed), the slope reset → 1.
    int SetMoveDirection(const Vec3* velocity) override;
    // The probe table (CQuorvPointTracker); a count above the int range counts as negative.
    int InitProbes(unsigned count) override { return CQuorvPointTracker::AllocUnsigned(count); }
    int FreeProbes() override { return CQuorvPointTracker::Free(); }
    int SetProbePoint(int index, const Vec3* point) override { return CQuorvPointTracker::SetPoint(index, *point); }
    int SetProbeActive(int index, int value) override { return CQuorvPointTracker::SetState(index, value); }
    int GetProbeContact(int index, CSceneObject** owner, float hit_pos[3]) override
    {
        return CQuorvPointTracker::GetHit(index, owner, hit_pos);
    }

    // ---- the AI slots ----
    // The position at a game time from the last two end-of-frame positions (see the move file).
    int GetPositionAtTime(float time, Vec3* out) override;
    int GetMoveMode() override { return int((m_flags >> kModeShift) & kModeMask); }
    // ClearPath, mode 1, the points appended (the first stands for the agent's own position), the
    // final facing taken when given (flag 0x10000), remaining 1e9 → 1; 0 when a point is refused
    // or the pool gives no node (mode 1 with the nodes added so far).
    int SetPath(const Vec3* points, int count, const Vec3* final_direction) override;
    // ClearPath, mode 2 along the normalised direction; a negative distance never ends → 1.
    int MoveInDirection(const Vec3* direction, float distance) override;
    int Stop() override;
    // ClearPath, mode 4 after the target (held by handle: a destroyed one counts as none) → 1.
    int SetMoveTarget(CPhysObjBase* target) override;
    // Modes 1 and 2: the estimated time to arrival, else -1.
    float GetPathDistance() override;
    // Modes 1 and 2: the remaining distance, else 1e9.
    float GetRemainingDistance() override;
    // The corner ahead within lookahead that asks the hardest braking from the current speed to
    // cornerSpeed x its straightness: its distance (1e9 none) and straightness (1 none) → out.
    float EstimatePathDistance(float lookahead, float corner_speed, float* straightness) override;
    // The positional offset: stored when finite and within +-99999 → whether stored.
    int SetLookTarget(const Vec3* offset) override;
    Vec3* GetLookTarget() override { return &m_offset; }
    Vec3* GetLookDelta(Vec3* out) override;
    void CommitLook() override { m_committedOffset = m_offset; }
    // The acceleration and braking rate.
    void SetAgentParam(float value) override { m_acceleration = value; }
    float GetAgentParam() override { return m_acceleration; }
    // The event bits.
    void ClearCounter() override { m_flags &= ~(kEventMask << kEventShift); }
    int GetCounter() override { return int((m_flags >> kEventShift) & kEventMask); }
    int SetFlags(int mask) override { return int(m_moveFlags |= uint32_t(mask)); }
    int ClearFlags(int mask) override { return int(m_moveFlags &= ~uint32_t(mask)); }
    int GetFlags() override { return int(m_moveFlags); }
    void SetAllFlags(int flags) override { m_moveFlags = uint32_t(flags); }
    int TestFlags(int mask) override { return int(m_moveFlags & uint32_t(mask)); }
    int SetTurning(float angle, float rate) override;
    int GetTurning(float* angle, float* rate) override;

    // ---- the agent's own operations ----
    // EnablePhysics(1) after a Release → its result.
    int Init();
    // The path's nodes and sentinel back to the pool, the curve distance 0 → 1.
    int ClearPath();
    // A node at p (the agent's own position for the first node of a path) → 1; 0 for a point not
    // finite or beyond +-99999 (nothing appended) or when the pool gives no node.
    int AddPathPoint(const Vec3& point);
    // The event bits |= bits (low 10 bits).
    void RaiseEvents(int bits) { m_flags |= (uint32_t(bits) & kEventMask) << kEventShift; }
    // this for PHT_AGENT, else null.
    void* CastToType(int type) { return type == PHT_AGENT ? this : nullptr; }
    // The bodies and updaters taken away, the path cleared.
    void Release();

    // ---- the sub-step ----
    // Before collision: the capsule upright at the agent (raised by the radius; moved only when
    // it is 0.001 off), the sensor box sized by the speed and the fall, the step length kept.
    void PreStep(float dt, int last);
    // After the physics step: the move mode's velocity, then FinalMove; the interpolation history
    // on the last sub-step of a frame.
    void StepMovement(float dt, int last);

    // ---- parts of the movement, public for their tests ----
    // The look-ahead straightness c (1 straight, 0 a reversal) within a and its blend w.
    void Lookahead(float a, float b, float* straightness, float* blend);
    // Corner cutting over the path's first window units (nodes dropped or moved round obstacles).
    void PathRelax(float window);
    // 0: Y is not needed (X sees Z); 1: *point is the cut corner; 2: Y stays.
    int CornerCut(const Vec3& x, const Vec3& y, const Vec3& z, Vec3* point);
    // Whether the agent's thick segment from a to b (at 0.3 and 0.6 of its height) meets a
    // blocking (category 2) static body.
    int Blocked(const Vec3& a, const Vec3& b);
    // The first static (category 1) hit of the thin segment → 1 and the point; 0.
    int SegmentHit(const Vec3& a, const Vec3& b, Vec3* point);
    // The step's clipped move with desired velocity over dt: walls, ground, facing, slope.
    int FinalMove(const Vec3& desired, float dt);
    // Walls from the sensor's cached primitive pairs (kind 17 walls, kind 16 posts) → their count.
    int GatherWalls(t_agent_wall* out, int max);
    // The foot height at (x, z) from the sensor's cached ground primitives, else the fall.
    float GroundHeight(float x, float z);

    // ---- state for tests and the step ----
    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    CQuorvRBody* GetCapsuleBody() const { return m_capsuleBody; }
    CQuorvRBody* GetSensorBody() const { return m_sensorBody; }
    IQuorvStepListener* GetPreStepUpdater() const { return m_preStepUpdater; }
    IQuorvStepListener* GetMoveUpdater() const { return m_moveUpdater; }
    // The path's nodes (sentinel excluded) and the position of one (0 the current piece's start).
    int GetPathNodeCount() const;
    Vec3 GetPathNode(int position) const;
    float GetFallSpeed() const { return m_fallSpeed; }
    float GetEffectiveSpeed() const { return m_effectiveSpeed; }
    void SetMode(int mode) { m_flags = (m_flags & ~(kModeMask << kModeShift)) | ((uint32_t(mode) & kModeMask) << kModeShift); }

private:
    // Path nodes: the list's elements from the oldest (N1) on; -1 past the end.
    int32_t PathFirst() const;
    int32_t PathNext(int32_t node) const;
    Vec3 NodePos(int32_t node) const;
    void RemoveNode(int32_t node);
    // The move modes.
    void StepPath(float dt);
    void StepDirection(float dt);
    void StepFollow();
    void StepCommon(float dt, int last);
    // 0: end of the path (target the end); 1: piece done, another follows; 2: on the piece.
    int PathCurveStep(float dt, float speed, Vec3* target);
    void PathStep(float dt, float speed);
    // The facing of FinalMove → whether the wanted one is reached.
    bool TurnToward(float wx, float wz, float dt);
    // A value that must be sane and is not: one Error per agent (the first), with its name.
    void ReportBadValue(const char* what, float x, float y, float z);
    // The velocity checked after a mode (zeroed when not finite or beyond +-999999).
    void CheckVelocity(const char* mode);
    static float AgentGroundAt(void* agent, float x, float z);

    CQuorvSimCtx* m_ctx;
    CQuorvRBody* m_capsuleBody = nullptr;
    CQuorvRBody* m_sensorBody = nullptr;
    IQuorvStepListener* m_preStepUpdater = nullptr;
    IQuorvStepListener* m_moveUpdater = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_moveFlags = 0;
    Matrix44 m_transform;
    Vec3 m_velocity;
    float m_fallSpeed = 0.0f;
    float m_maxSpeed = 20.0f;
    float m_acceleration = 100.0f;
    float m_turnAngle = 1.0471976f;
    float m_turnRate = 9.424778f;
    float m_lastDt = 0.0f;
    float m_prevTime = kUnset;
    float m_lastTime = kUnset;
    Vec3 m_prevPos;
    Vec3 m_lastPos;
    Vec3 m_committedOffset;
    Vec3 m_offset;
    float m_radius = 3.0f;
    float m_height = 18.0f;
    int32_t m_pathHead = -1;
    float m_pathDistance = 0.0f;
    CObjRef m_followTarget;
    float m_effectiveSpeed = kUnset;
    Vec3 m_finalFacing;
    Vec3 m_moveDir;
    float m_moveDistance = 0.0f;
    float m_remaining = 0.0f;
    float m_timeToArrival = 0.0f;
    float m_slope = 0.0f;
    // FinalMove's fall: lowered once per move, at the first probe that finds no ground.
    int32_t m_fallLowered = 0;
    int32_t m_reportedBadValue = 0;
};

// The agent's listener before the step (PreStep) and after it (StepMovement).
using CQuorvAgentPreStepUpdater = TQuorvOwnerStep<CQuorvInterface_Agent, &CQuorvInterface_Agent::PreStep>;
using CQuorvAgentMoveUpdater = TQuorvOwnerStep<CQuorvInterface_Agent, &CQuorvInterface_Agent::StepMovement>;
