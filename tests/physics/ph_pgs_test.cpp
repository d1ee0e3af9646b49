#include "ph_row_joint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

namespace phys_test {
namespace {

// Two bodies of mass 2 joined by a joint without rows (one group), no gravity.
class PhPgsTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.Reset();
        DefaultParams(manager);
        manager.m_params.gravity_on = 0;
        for (CPhBody& body : bodies) {
            SetBoxMass(body, 2, Vec3(1, 1, 1));
            manager.AddObject(&body);
        }
        link = std::make_unique<CPhJointF>(&manager);
        link->SetBody0(&bodies[0]);
        link->SetBody1(&bodies[1]);
    }
    void Step(std::initializer_list<CPhJointF*> joints, float dt = 0.1f)
    {
        manager.ClearStepJoints();
        for (CPhBody& body : bodies)
            body.m_group = -1;
        manager.AddStepJoint(link.get());
        for (CPhJointF* joint : joints)
            manager.AddStepJoint(joint);
        manager.Step(dt);
    }

    CTestManager manager;
    CPhBody bodies[2];
    std::unique_ptr<CPhJointF> link;
};

TEST_F(PhPgsTest, GroupWithoutRowsGetsForcesOnly)
{
    bodies[0].m_force = Vec3(4, 0, 0);
    bodies[1].m_torque = Vec3(0, 0, 1);
    Step({});
    EXPECT_FLOAT_EQ(bodies[0].m_vel.x, 0.2f);  // dt F / m
    EXPECT_FLOAT_EQ(bodies[1].m_avel.z, 0.1f * bodies[1].m_world.inv_inertia[8]);
}

TEST_F(PhPgsTest, NoSweepsKeepsTheWarmStartScaledByPointNine)
{
    CRowJoint joint(&manager);
    joint.SetBody0(&bodies[0]);
    joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 10.0f, 0.0f, -100, 100));
    manager.m_params.computing_precision = 0.5f;  // truncated to 0 sweeps
    Step({&joint});
    ASSERT_EQ(joint.solved.size(), 1u);
    EXPECT_EQ(joint.solved[0].w[CPhJointRow::FORCE], 10.0f);
    EXPECT_FLOAT_EQ(bodies[0].m_vel.y, 0.1f * 0.9f * 10.0f * 0.5f);
}

TEST_F(PhPgsTest, RowsWithoutBodyOneLeaveItsWordsAndTheOtherBody)
{
    CRowJoint joint(&manager);
    joint.SetBody0(&bodies[0]);
    joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 0.0f, 3.0f, -100, 100));
    Step({&joint});
    ASSERT_EQ(joint.solved.size(), 1u);
    for (int w : {6, 7, 8, 9, 10, 11, 18, 19, 20, 21, 22, 23})
        EXPECT_EQ(joint.solved[0].w[w], 12345.0f) << w;
    EXPECT_NEAR(bodies[0].m_vel.y, 3.0f, 1e-4);  // the row reaches its target
    EXPECT_EQ(Vec3LengthSq(bodies[1].m_vel), 0.0f);
}

TEST_F(PhPgsTest, TiedFrictionFollowsTheNormalForce)
{
    CRowJoint joint(&manager);
    joint.SetBody0(&bodies[0]);
    joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 10.0f, 0.0f, 10, 10));  // force held at 10
    CPhJointRow friction = CRowJoint::LinearRow(Vec3(1, 0, 0), 0.0f, 1000.0f, -1, 1);
    friction.w[CPhJointRow::FRICTION] = 0.5f;
    friction.SetInt(CPhJointRow::TIED, 0);
    joint.rows.push_back(friction);
    for (float target : {1000.0f, -1000.0f}) {
        joint.rows[1].w[CPhJointRow::TARGET] = target;
        Step({&joint});
        ASSERT_EQ(joint.solved.size(), 2u);
        EXPECT_EQ(joint.solved[1].w[CPhJointRow::FORCE], target > 0 ? 5.0f : -5.0f);
        EXPECT_EQ(joint.solved[1].w[CPhJointRow::UPPER], 5.0f);
        EXPECT_EQ(joint.solved[1].w[CPhJointRow::LOWER], -5.0f);
    }
}

TEST_F(PhPgsTest, BreakForce)
{
    struct Case {
        const char* params;
        bool broken;
    } cases[] = {
        {"breakforce(5)", false},      // 3^2 + 4^2 == 5^2: not broken
        {"breakforce(4.99)", true},
        {"errred(0.1)", false},        // no break force: never broken
    };
    manager.m_params.computing_precision = 0;
    for (const Case& c : cases) {
        CRowJoint joint(&manager);
        joint.SetBody0(&bodies[0]);
        joint.SetBody1(&bodies[1]);
        joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 3.0f, 0.0f, -FLT_MAX, FLT_MAX));
        joint.rows.push_back(CRowJoint::LinearRow(Vec3(1, 0, 0), 4.0f, 0.0f, -FLT_MAX, FLT_MAX));
        joint.SetParams(c.params);
        Step({&joint});
        EXPECT_EQ(bool(joint.m_params.flags & PH_JF_BROKEN), c.broken) << c.params;
        EXPECT_EQ(joint.m_manager == nullptr, c.broken) << c.params;
    }
}

} // namespace
} // namespace phys_test
