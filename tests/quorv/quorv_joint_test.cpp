// CQuorvJoint: joints built from a description on real physics-core bodies.
#include "quorv_model_fixture.h"

#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/core/ph_joint_rope.h"
#include "physics/core/ph_joint_slider.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/joints/quorv_joint.h"

#include <cstring>
#include <memory>

namespace {

using namespace quorv_test;

constexpr float kPi = 3.14159265f;

class QuorvJointTest : public QuorvModelTest {
protected:
    std::unique_ptr<CQuorvJoint> NewJoint() { return std::unique_ptr<CQuorvJoint>(Ctx().CreateJointObject()); }
    // A description of the kind between the two boxes, both frames the identity at x = 1.
    JointDesc Desc(int kind)
    {
        JointDesc desc;
        desc.kind = kind;
        desc.errred = 0.3f;
        desc.softmix = 0.01f;
        desc.bodyA = m_a;
        desc.bodyB = m_b;
        const Matrix44 at = Placement(1, 0, Vec3(1, 0, 0));
        std::memcpy(desc.frameA, at.m, sizeof(desc.frameA));
        std::memcpy(desc.frameB, at.m, sizeof(desc.frameB));
        return desc;
    }
    int32_t ManagedJoints() { return Ctx().GetPhysManager()->l_joints.count; }

    void SetUp() override
    {
        QuorvModelTest::SetUp();
        m_a = DrivenBox(Vec3(0, 0, 0));
        m_b = DrivenBox(Vec3(2, 0, 0));
    }

    CQuorvRBody* m_a = nullptr;
    CQuorvRBody* m_b = nullptr;
};

TEST_F(QuorvJointTest, RopeWithOneBodyHangsFromTheWorldAtTheOtherAnchor)
{
    auto joint = NewJoint();
    JointDesc desc = Desc(JointDesc::KIND_ROPE);
    desc.bodyB = nullptr;
    desc.anchorB[1] = 5.0f;
    desc.ropeLength = 4.0f;
    ASSERT_EQ(joint->Create(desc), 1);
    auto* rope = static_cast<PHYSICS::CPhJointRopeF*>(joint->GetCoreJoint());
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->m_body0, m_a->physBody);
    EXPECT_EQ(rope->m_body1, nullptr);
    EXPECT_FLOAT_EQ(rope->m_anchor1.y, 5.0f);
    EXPECT_FLOAT_EQ(rope->GetLength(), 4.0f);
    EXPECT_EQ(joint->GetJointType(), JointDesc::KIND_ROPE);
    EXPECT_EQ(joint->GetBody(1), nullptr);
}

TEST_F(QuorvJointTest, LimitsAndFrictionFollowTheDescription)
{
    auto joint = NewJoint();

    // A ragdoll joint whose ranges span the whole turn has no limit; no friction torque keeps the
    // joint's friction off.
    JointDesc ragdoll = Desc(JointDesc::KIND_RAGDOLL);
    const float free[6] = {-kPi, -kPi, -kPi, kPi, kPi, kPi};
    std::memcpy(ragdoll.limits, free, sizeof(free));
    ASSERT_EQ(joint->Create(ragdoll), 1);
    auto* ball = static_cast<PHYSICS::CPhJointRagdollF*>(joint->GetCoreJoint());
    for (int axis = 0; axis < 3; ++axis) {
        int enabled = -1;
        PHYSICS::CPhJointLimit limit;
        ASSERT_EQ(ball->GetLimit(axis, &enabled, &limit), 1);
        EXPECT_EQ(enabled, 0) << axis;
    }
    EXPECT_EQ(ball->m_friction, 0.0f);

    // A hinge with an upper angle of 0.5 is limited.
    JointDesc hinge = Desc(JointDesc::KIND_HINGE);
    hinge.limits[0] = -kPi;
    hinge.limits[1] = 0.5f;
    ASSERT_EQ(joint->Create(hinge), 1);
    auto* core_hinge = static_cast<PHYSICS::CPhJointHinge2F*>(joint->GetCoreJoint());
    EXPECT_TRUE(core_hinge->m_limit.flags & PHYSICS::PH_LIMIT_ENABLED);
    EXPECT_FLOAT_EQ(core_hinge->m_limit.upper, 0.5f);

    // A slider without friction force: motor off, limits on; the elevator's motor reaches it.
    JointDesc slider = Desc(JointDesc::KIND_SLIDER);
    slider.limits[0] = -1.0f;
    slider.limits[1] = 2.0f;
    ASSERT_EQ(joint->Create(slider), 1);
    auto* core_slider = static_cast<PHYSICS::CPhJointSliderF*>(joint->GetCoreJoint());
    EXPECT_TRUE(core_slider->m_limit.flags & PHYSICS::PH_LIMIT_ENABLED);
    EXPECT_FALSE(core_slider->m_motor.flags & PHYSICS::PH_MOTOR_ENABLED);
    joint->SetSliderMotor(1, 0.5f, 30.0f);
    EXPECT_TRUE(core_slider->m_motor.flags & PHYSICS::PH_MOTOR_ENABLED);
    EXPECT_FLOAT_EQ(core_slider->m_motor.max_force, 30.0f);

    // Every kind uses its own error reduction and softness.
    PHYSICS::CPhJointParams params;
    core_slider->GetParamBlock(params);
    EXPECT_FLOAT_EQ(params.errred, 0.3f);
    EXPECT_FLOAT_EQ(params.softmix, 0.01f);
    EXPECT_EQ(params.flags & 0x18000000u, 0x18000000u);
}

TEST_F(QuorvJointTest, CreateReplacesTheJointAndBuildsNothingWithoutCoreBodies)
{
    const int32_t before = ManagedJoints();
    auto joint = NewJoint();
    ASSERT_EQ(joint->Create(Desc(JointDesc::KIND_HINGE)), 1);
    ASSERT_EQ(joint->Create(Desc(JointDesc::KIND_RAGDOLL)), 1);
    EXPECT_EQ(ManagedJoints(), before + 1);

    // Neither side driven by the physics core: the old joint is gone and no new one is made.
    JointDesc loose = Desc(JointDesc::KIND_SLIDER);
    loose.bodyA = Body(1);
    loose.bodyB = nullptr;
    EXPECT_EQ(joint->Create(loose), 0);
    EXPECT_EQ(joint->GetCoreJoint(), nullptr);
    EXPECT_EQ(ManagedJoints(), before);
    TakeLines();

    // An unknown kind builds nothing and succeeds.
    EXPECT_EQ(joint->Create(Desc(9)), 1);
    EXPECT_EQ(joint->GetCoreJoint(), nullptr);
    EXPECT_EQ(joint->GetJointType(), 9);
    joint->Release();
    EXPECT_EQ(joint->GetJointType(), 0);
}

} // namespace
