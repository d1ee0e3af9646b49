/*
 * Turns a joint description into a physics-core joint and holds it in m_joint until it is released
 * or replaced. Create first drops the old joint and synchronises both bodies, then hands over to
 * CreateRope or CreateFramed, which read the core bodies again and rely on that work being done.
 * The frame kinds turn world frames into body-local ones through AttachFramed before their limits
 * are set. The error and softness values are written last, once a joint exists to take them.
 */
#include "quorv/joints/quorv_joint.h"

#include "physics/core/ph_joint_framed.h"
#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/core/ph_joint_rope.h"
#include "physics/core/ph_joint_slider.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cstring>

namespace {

// The single-precision pi against which limits are compared.
constexpr float kJointPi = 3.14159265f;

// A limit pair that leaves less than the whole turn free.
bool IsJointLimited(float lower, float upper)
{
    // Both bounds count separately: (-pi, pi) is free, while (-1, 4) is limited because its lower
    // bound lies above -pi.
    return lower > -kJointPi || upper < kJointPi;
}

Matrix44 DescFrame(const float* words)
{
    Matrix44 frame;
    // The words are copied as they lie, without transposing, so the description has to use the
    // element order of Matrix44::m.
    std::memcpy(frame.m, words, sizeof(frame.m));
    return frame;
}

// The physics-core body of a given side (synchronised with its rigid body first), null for none.
PHYSICS::CPhBody* SyncedCoreBody(CQuorvRBody* body)
{
    if (!body)
        return nullptr;
    body->SyncPhysObject();
    return body->physBody;
}

// The world frame in the frame of the core body (unchanged without one).
Matrix44 CoreLocalFrame(PHYSICS::CPhBody* body, const Matrix44& world)
{
    // For an unrotated body at x = 2, a world frame at x = 5 becomes a local one at x = 3.
    return body ? PHYSICS::RigidInverse(body->m_tm).Multiply(world) : world;
}

// Both bodies with their local frames, or the one there is with the other frame fixed in the world.
void AttachFramed(PHYSICS::CPhJointFramed<float>& joint, PHYSICS::CPhBody* a, const Matrix44& frame_a,
                  PHYSICS::CPhBody* b, const Matrix44& frame_b)
{
    const Matrix44 local_a = CoreLocalFrame(a, frame_a);
    const Matrix44 local_b = CoreLocalFrame(b, frame_b);
    // At least one body must be given; Create has checked this. With only b present the sides
    // change places: b becomes the attached body and frame_a, left in world space by
    // CoreLocalFrame, becomes the fixed frame.
    if (a && b)
        joint.Attach(a, local_a, b, local_b);
    else if (a)
        joint.AttachToWorld(a, local_a, local_b);
    else
        joint.AttachToWorld(b, local_b, local_a);
}

} // namespace

CPhysObjBase* CQuorvJoint::GetBody(int index)
{
    // The pair outlives Release and a failed Create, since neither clears it.
    return index == 0 ? m_bodyA : index == 1 ? m_bodyB : nullptr;
}

void CQuorvJoint::Release()
{
    m_joint.reset();
    m_kind = 0;
}

void CQuorvJoint::SetSliderMotor(int enable, float velocity, float force)
{
    // Both tests are needed. m_kind is set before anything is built, so it can say slider while
    // m_joint is null, and the cast is valid only for the joint made in the slider branch.
    if (m_joint && m_kind == JointDesc::KIND_SLIDER)
        static_cast<PHYSICS::CPhJointSlider<float>*>(m_joint.get())->SetMotor(enable, velocity, force);
}

int CQuorvJoint::Create(const JointDesc& desc)
{
    // Release resets the kind to 0, so it has to come before the new kind is stored.
    Release();
    m_kind = desc.kind;
    m_bodyA = desc.bodyA;
    m_bodyB = desc.bodyB;
    PHYSICS::CPhBody* a = SyncedCoreBody(desc.bodyA);
    PHYSICS::CPhBody* b = SyncedCoreBody(desc.bodyB);
    if (desc.kind < JointDesc::KIND_ROPE || desc.kind > JointDesc::KIND_HINGE)
        return 1;
    if (!a && !b) {
        m_ctx->CPhysSimCtx::Error("CQuorvJoint: neither side of a joint of kind %d has a physics-core body", desc.kind);
        return 0;
    }
    PHYSICS::CPhManager* manager = m_ctx->GetPhysManager();
    if (!manager)
        return 0;
    if (desc.kind == JointDesc::KIND_ROPE ? !CreateRope(desc, manager) : !CreateFramed(desc, manager))
        return 0;
    PHYSICS::CPhJointParams params;
    // The block is read first so that the parameters not set here go back unchanged; for the same
    // reason the flags are added with OR.
    m_joint->GetParamBlock(params);
    params.errred = desc.errred;
    params.softmix = desc.softmix;
    params.flags |= PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX;
    m_joint->SetParamBlock(params);
    return 1;
}

int CQuorvJoint::CreateRope(const JointDesc& desc, PHYSICS::CPhManager* manager)
{
    auto rope = std::make_unique<PHYSICS::CPhJointRope<float>>(manager);
    PHYSICS::CPhBody* a = desc.bodyA ? desc.bodyA->physBody : nullptr;
    PHYSICS::CPhBody* b = desc.bodyB ? desc.bodyB->physBody : nullptr;
    const Vec3 anchor_a(desc.anchorA[0], desc.anchorA[1], desc.anchorA[2]);
    const Vec3 anchor_b(desc.anchorB[0], desc.anchorB[1], desc.anchorB[2]);
    // With one body, the missing side's anchor serves as the fixed world point and the present
    // side's anchor stays with its body.
    if (a && b)
        rope->Attach(a, b, desc.ropeLength, &anchor_a, &anchor_b);
    else if (a)
        rope->AttachToWorld(a, anchor_b, desc.ropeLength, &anchor_a);
    else
        rope->AttachToWorld(b, anchor_a, desc.ropeLength, &anchor_b);
    m_joint = std::move(rope);
    return 1;
}

int CQuorvJoint::CreateFramed(const JointDesc& desc, PHYSICS::CPhManager* manager)
{
    PHYSICS::CPhBody* a = desc.bodyA ? desc.bodyA->physBody : nullptr;
    PHYSICS::CPhBody* b = desc.bodyB ? desc.bodyB->physBody : nullptr;
    const Matrix44 frame_a = DescFrame(desc.frameA);
    const Matrix44 frame_b = DescFrame(desc.frameB);
    const float* l = desc.limits;
    if (desc.kind == JointDesc::KIND_RAGDOLL) {
        auto joint = std::make_unique<PHYSICS::CPhJointRagdoll<float>>(manager);
        AttachFramed(*joint, a, frame_a, b, frame_b);
        // The description lists three lower bounds and then three upper ones, while SetLimits gets
        // lower and upper pairs per axis. Bit n of the mask switches on axis n: with x and z
        // limited and y spanning the whole turn, the mask is 1 | 4 = 5.
        const float ranges[6] = {l[0], l[3], l[1], l[4], l[2], l[5]};
        int mask = 0;
        for (int axis = 0; axis < 3; ++axis)
            if (IsJointLimited(ranges[2 * axis], ranges[2 * axis + 1]))
                mask |= 1 << axis;
        joint->SetLimits(mask, ranges, l[6], 0.0f);
        if (l[8] != 0.0f)
            joint->SetFriction(1, l[8], 0.0f);
        m_joint = std::move(joint);
    } else if (desc.kind == JointDesc::KIND_SLIDER) {
        auto joint = std::make_unique<PHYSICS::CPhJointSlider<float>>(manager);
        AttachFramed(*joint, a, frame_a, b, frame_b);
        joint->SetLimit(1, l[0], l[1], l[3]);
        // A motor with target velocity 0 resists sliding up to l[4], which gives friction; a force
        // of 0 leaves it off.
        joint->SetMotor(l[4] > 0.0f, 0.0f, l[4]);
        m_joint = std::move(joint);
    } else {
        auto joint = std::make_unique<PHYSICS::CPhJointHinge2<float>>(manager);
        AttachFramed(*joint, a, frame_a, b, frame_b);
        if (IsJointLimited(l[0], l[1]))
            joint->SetLimits(1, l[0], l[1], l[3]);
        else
            joint->SetLimits(0, 0.0f, 0.0f, 0.0f);
        m_joint = std::move(joint);
    }
    return 1;
}
