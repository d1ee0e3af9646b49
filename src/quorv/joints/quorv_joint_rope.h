// CQuorvJointRope: a rope (a maximum-distance constraint of the physics core) between two rigid
// bodies or between a body and the world, the one joint a context makes on request at run time
// (CQuorvSimCtx::CreateJoint type 1). Its ends: end 0 is the core joint's first body, end 1 its
// second or the world. A rope whose first body has no physics-core body is swapped: end 0 is the
// second body and end 1 the world, which the first body stands for.
//
// Lifecycle: made unattached by its context, bound by Attach (again: the core joint replaced),
// deleted through the context's DestroyJoint, which deletes the core joint and so takes it out of
// the manager. A rope without core joint (its creation failed, or neither body has a
// physics-core body) stays without effect and answers 0. Main thread only.
#pragma once

#include "physics/core/ph_joint_rope.h"
#include "quorv/sim/quorv_sim_joint.h"

#include <memory>

class CQuorvRBody;

class CQuorvJointRope : public CQuorvSimJoint {
public:
    static constexpr int kJointType = 1;

    // The context must be given (asserted).
    explicit CQuorvJointRope(CQuorvSimCtx* ctx);
    ~CQuorvJointRope() override;
    CQuorvJointRope(const CQuorvJointRope&) = delete;
    CQuorvJointRope& operator=(const CQuorvJointRope&) = delete;

    int GetJointType() override { return kJointType; }
    // The body at end 0 or 1 (see the swap above).
    CPhysObjBase* GetBody(int index) override;
    // The end's anchor at p in its body's frame (a world point for the world's end without a
    // body) → 1; 0 without core joint.
    virtual int SetAnchor(int index, const Vec3& p);
    // The core rope's length → 1; 0 without core joint.
    virtual int SetLength(float length);
    // A new core joint in the context's manager between a's and b's physics-core bodies (b's
    // missing: the world), or between b's and the world when a has none → 1. 0 when the core
    // joint cannot be made, and with an Error naming both bodies when neither has a physics-core
    // body (no core joint then).
    virtual int Attach(CQuorvRBody* a, CQuorvRBody* b);

    CQuorvRBody* GetBodyA() const { return m_bodyA; }
    CQuorvRBody* GetBodyB() const { return m_bodyB; }
    PHYSICS::CPhJointRopeF* GetCoreJoint() const { return m_core.get(); }
    int IsSwapped() const { return m_swapped; }

private:
    CQuorvRBody* m_bodyA = nullptr;
    CQuorvRBody* m_bodyB = nullptr;
    std::unique_ptr<PHYSICS::CPhJointRopeF> m_core;
    int m_swapped = 0;
};
