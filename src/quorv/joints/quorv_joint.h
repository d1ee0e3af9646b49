// CQuorvJoint: the plug-in's handle on one joint of the physics core built from a description
// (JointDesc): a rope, a ball joint with three angle limits ("ragdoll"), a slider or a hinge
// between the physics-core bodies of one or two rigid bodies (a missing side is the world).
// Actuators ask their context for one (CQuorvSimCtx::CreateJointObject), fill a description and
// call Create; calling Create again replaces the joint.
//
// Lifecycle: made without a joint (kind 0) by the context, owned by its user, deleted through the
// context's DestroyJoint or directly; destruction releases the core joint. Main thread only.
#pragma once

#include "physics/core/ph_joint.h"
#include "quorv/sim/quorv_sim_joint.h"

#include <cstdint>
#include <memory>

class CQuorvRBody;

// What Create builds. Angles in radians; a limit pair spanning at least (-pi, pi) is no limit.
struct JointDesc {
    enum : int32_t { KIND_ROPE = 1, KIND_RAGDOLL = 2, KIND_SLIDER = 3, KIND_HINGE = 4 };
    int32_t kind = 0;          // another value builds nothing
    float errred = 0.0f;       // the joint's own error reduction
    float softmix = 0.0f;      // the joint's own constraint softness
    CQuorvRBody* bodyA = nullptr;
    CQuorvRBody* bodyB = nullptr;
    float anchorA[3] = {};     // rope: world points of the two ends
    float anchorB[3] = {};
    float ropeLength = 0.0f;
    float frameA[16] = {};     // frame kinds: world frames, row-major
    float frameB[16] = {};
    // ragdoll: x lo, y lo, z lo, x hi, y hi, z hi, limit parameter, -, friction torque;
    // slider: lo, hi, -, third limit parameter, friction force; hinge: lo, hi, -, third parameter.
    float limits[9] = {};
};

class CQuorvJoint : public CQuorvSimJoint {
public:
    explicit CQuorvJoint(CQuorvSimCtx* ctx) : CQuorvSimJoint(ctx) {}
    ~CQuorvJoint() override { Release(); }
    CQuorvJoint(const CQuorvJoint&) = delete;
    CQuorvJoint& operator=(const CQuorvJoint&) = delete;

    // The kind of the last description (0 before any).
    int GetJointType() override { return m_kind; }
    // The rigid body of side 0 or 1 of the last description; null for the world.
    CPhysObjBase* GetBody(int index) override;
    // The joint replaced by one of the description → 1 (also for an unknown kind, which builds
    // nothing); 0, with nothing built, when neither side has a physics-core body or the context
    // has no physics manager.
    int Create(const JointDesc& desc);
    // The slider's motor (enable, target velocity, maximum force); nothing for another kind.
    void SetSliderMotor(int enable, float velocity, float force);
    // The core joint destroyed; kind 0.
    void Release();

    PHYSICS::CPhJointF* GetCoreJoint() const { return m_joint.get(); }

private:
    int CreateRope(const JointDesc& desc, PHYSICS::CPhManager* manager);
    int CreateFramed(const JointDesc& desc, PHYSICS::CPhManager* manager);

    std::unique_ptr<PHYSICS::CPhJointF> m_joint;
    int32_t m_kind = 0;
    CQuorvRBody* m_bodyA = nullptr;
    CQuorvRBody* m_bodyB = nullptr;
};
