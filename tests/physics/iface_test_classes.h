// Smallest implementations of the physics interfaces for the interface tests: every pure slot
// answers a neutral value, so that a test overrides only the slot it looks at.
#pragma once

#include "physics/iface/phys_agent.h"
#include "physics/iface/phys_ctx.h"
#include "physics/iface/phys_shape.h"

namespace physics_test {

// A rigid shape that counts its deletions.
class CTestShape : public CPhysCDShapeRigid {
public:
    // With a null counter the deletions go uncounted. Otherwise the counter is borrowed and must
    // outlive the shape, because the destructor writes to it.
    explicit CTestShape(int* deleted = nullptr) : m_deleted(deleted) {}
    ~CTestShape() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    int GetPrimitiveDataSize() override { return 0; }
    int TraceSegment(t_trace_query*) override { return 0; }
    int Transform(const Matrix44*) override { return 1; }
    // Stays 0 because the Add methods below store nothing and answer 0 themselves.
    int GetPrimitiveCount() override { return 0; }
    int DebugDraw(CRendDevice*, const int*) override { return 1; }
    int AddBox(const Vec3*) override { return 0; }
    int AddSphere(float) override { return 0; }
    int AddCylinder(float, float) override { return 0; }
    int AddCone(float, float, float) override { return 0; }
    int AddMesh(const Vec3*, int, int, const int32_t*, int, CMesh*, int) override { return 0; }
    int GetPrimitiveKind(int) override { return CDK_OTHER; }
    int GetBoxSize(int, Vec3*) override { return 0; }
    int GetSphereRadius(int, float*) override { return 0; }
    int GetCylinder(int, float*, float*) override { return 0; }
    int GetCone(int, float*, float*, float*) override { return 0; }
    int AddMeshAlt(const Vec3*, int, int, const int32_t*, int, CMesh*, int) override { return 0; }
    int SetPrimitiveTM(int, const Matrix44*) override { return 0; }
    int GetPrimitiveTM(int, Matrix44*) override { return 0; }
    int SetPrimitiveMaterial(int, int) override { return 0; }
    // Answers -1 for every index, whatever SetPrimitiveMaterial was given.
    int16_t GetPrimitiveMaterial(int) override { return -1; }
    void Clear() override {}

private:
    int* m_deleted;
};

// The pure slots of a physical object and of an agent proxy.
template <typename TBase>
class CTestProxy : public TBase {
public:
    // A state of 0 bytes matches SaveState, which writes nothing, and LoadState, which accepts any
    // pointer without reading it.
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    // The AI agent keeps this answer; the player class overrides it with PHT_PLAYER.
    int GetPhysType() override { return PHT_AGENT; }
    int SetCDShape(CPhysCDShape*) override { return 1; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    // Leaves both corners unwritten, as GetTM does with its matrix, so a test that reads them must
    // initialise them first.
    void GetWorldBounds(Vec3*, Vec3*) override {}
    int SetTM(const Matrix44*) override { return 1; }
    void GetTM(Matrix44*) override {}
    int EnablePhysics(int) override { return 1; }
    int IsPhysicsEnabled() override { return 1; }
    // Points at the member itself, so it is valid only while the object lives. SetTM does not
    // store its argument; a test that wants another matrix writes m_tm directly.
    const Matrix44* GetTMRef() override { return &m_tm; }
    // The one slot that reads m_velocity, and so the way a test's velocity reaches base code such
    // as GetCurrentSpeed. It writes through out without a check, so out must not be null.
    Vec3* GetMoveVelocity(Vec3* out) override
    {
        *out = m_velocity;
        return out;
    }
    void SetSpeed(float) override {}
    // Independent of SetSpeed and of m_velocity: it stays 0 even when the agent has a velocity.
    float GetSpeed() override { return 0.0f; }
    float GetMoveFactor() override { return 0.0f; }
    void SetRadius(float) override {}
    void SetHeight(float) override {}
    float GetRadius() override { return 0.0f; }
    float GetHeight() override { return 0.0f; }
    int SetMoveDirection(const Vec3*) override { return 1; }
    int InitProbes(unsigned) override { return 1; }
    int FreeProbes() override { return 1; }
    int SetProbePoint(int, const Vec3*) override { return 1; }
    int SetProbeActive(int, int) override { return 1; }
    // Returns 0 and leaves both output pointers unwritten.
    int GetProbeContact(int, CSceneObject**, float*) override { return 0; }

    // Public, so that tests can set the state directly and skip the setters that ignore their
    // arguments.
    Matrix44 m_tm;
    Vec3 m_velocity;
};

// An AI agent that remembers only its move target and mode; the path, look and flag slots give
// fixed answers.
class CTestAgentAI : public CTestProxy<CPhysAgentAI> {
public:
    int GetPositionAtTime(float, Vec3*) override { return 1; }
    int GetMoveMode() override { return m_mode; }
    int SetPath(const Vec3*, int, const Vec3*) override { return 1; }
    int MoveInDirection(const Vec3*, float) override { return 1; }
    // Reports success but keeps the mode and target, so GetMoveMode still gives 4 after a stop.
    int Stop() override { return 1; }
    // Keeps the pointer without owning it, so the target must outlive its use here. A null target
    // switches the mode to 4 as well.
    int SetMoveTarget(CPhysObjBase* target) override
    {
        m_mode = 4;
        m_target = target;
        return 1;
    }
    float GetPathDistance() override { return -1.0f; }
    float GetRemainingDistance() override { return 1e9f; }
    // Does not write its float pointer; only the return value carries an answer.
    float EstimatePathDistance(float, float, float*) override { return 1e9f; }
    int SetLookTarget(const Vec3*) override { return 1; }
    // Hands out the member's address. SetLookTarget does not change it, but a caller can write
    // through the pointer.
    Vec3* GetLookTarget() override { return &m_look; }
    // Returns the caller's vector untouched, so it holds whatever was there before.
    Vec3* GetLookDelta(Vec3* out) override { return out; }
    void CommitLook() override {}
    void SetAgentParam(float) override {}
    float GetAgentParam() override { return 100.0f; }
    void ClearCounter() override {}
    int GetCounter() override { return 0; }
    // Echoes the mask without storing it, so GetFlags and TestFlags still answer 0 afterwards.
    int SetFlags(int mask) override { return mask; }
    int ClearFlags(int) override { return 0; }
    int GetFlags() override { return 0; }
    void SetAllFlags(int) override {}
    int TestFlags(int) override { return 0; }
    int SetTurning(float, float) override { return 1; }
    int GetTurning(float*, float*) override { return 1; }

    int m_mode = 0;
    CPhysObjBase* m_target = nullptr;
    Vec3 m_look;
};

// A player mover that records the jump speed, gravity and owner it is given, so a test can compare
// them afterwards.
class CTestAgentPlayer : public CTestProxy<CPhysAgentPlayer> {
public:
    int GetPhysType() override { return PHT_PLAYER; }
    int GetMoveState() override { return 0; }
    int Jump(float speed) override
    {
        m_jump = speed;
        return 1;
    }
    void ApplyInput(const t_input*, float) override {}
    void SetAutoMoveIndex(int, int) override {}
    void SetAutoMoveDirection(const float*) override {}
    // Returns out unwritten, and the setter below drops its value, so the two do not form a round
    // trip.
    Vec3* GetExtraVelocity(Vec3* out) override { return out; }
    void SetExtraVelocity(const Vec3*) override {}
    int GetTMAtTime(float, Matrix44*) override { return 1; }
    // Gives direct access to the member, so a write through this pointer has the same effect as
    // SetGravity.
    Vec3* GetGravity() override { return &m_gravity; }
    void SetGravity(const Vec3* gravity) override { m_gravity = *gravity; }
    int ResetSize() override { return 1; }
    int SetSize(const Vec3*) override { return 1; }
    int SetOrientationOverride(const float*) override { return 1; }
    // Stores the pointer in the base's m_owner field without taking ownership.
    int SetOwner(CSceneObject* owner) override
    {
        this->m_owner = owner;
        return 1;
    }

    float m_jump = 0.0f;
    // Pulls along -y until SetGravity replaces it.
    Vec3 m_gravity{0.0f, -200.0f, 0.0f};
};

// A context with only the pure slots answered: everything else is the base's.
class CTestCtx : public CPhysSimCtx {
public:
    // Reports success without advancing anything: GetTime stays at 0 after any number of steps,
    // and the int pointer is not written.
    int Step(float, int*) override { return 1; }
    int StepTo(float, int*) override { return 1; }
    float GetTime() override { return 0.0f; }
    int Hook28(int, int) override { return 0; }
};

} // namespace physics_test
