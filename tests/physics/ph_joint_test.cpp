#include "ph_row_joint.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace phys_test {
namespace {

class PhJointTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.Reset();
        for (CPhBody& body : bodies) {
            SetBoxMass(body, 1, Vec3(1, 1, 1));
            manager.AddObject(&body);
        }
    }
    int JointsOf(const CPhBody& body)
    {
        int count = 0;
        int32_t cursor = -1;
        for (CPhJointF* j = manager.FirstJointOfBody(&body, cursor); j; j = manager.NextJointOfBody(&body, cursor))
            ++count;
        return count;
    }

    CTestManager manager;
    CPhBody bodies[2];
};

TEST_F(PhJointTest, NewJointAndBodyLinks)
{
    CPhJointF joint(&manager);
    CPhJointParams params;
    joint.GetParamBlock(params);
    EXPECT_EQ(params.flags, 0x1000000u);
    EXPECT_EQ(params.errred + params.softmix + params.maxcorrvelocity + params.breakforce, 0.0f);
    EXPECT_EQ(joint.m_body0, nullptr);
    EXPECT_EQ(joint.m_body0_link, -1);
    EXPECT_EQ(joint.m_manager, &manager);
    EXPECT_EQ(manager.l_joints.count, 1);

    joint.SetBody0(&bodies[0]);
    joint.SetBody0(&bodies[0]);
    EXPECT_EQ(JointsOf(bodies[0]), 1);
    joint.SetBody0(nullptr);
    EXPECT_EQ(JointsOf(bodies[0]), 0);
    EXPECT_EQ(joint.m_body0_link, -1);

    joint.SetBody0(&bodies[0]);
    joint.SetBody1(&bodies[1]);
    joint.UnlinkBodies();
    EXPECT_EQ(JointsOf(bodies[0]) + JointsOf(bodies[1]), 0);
    EXPECT_EQ(joint.m_body1, &bodies[1]);
}

TEST_F(PhJointTest, BreakAndItsSavedState)
{
    CPhJointF joint(&manager);
    joint.SetBody0(&bodies[0]);
    joint.Break();
    int32_t state[2] = {};
    joint.SaveState(state);
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], 1);
    EXPECT_EQ(manager.l_joints.count, 0);
    EXPECT_EQ(joint.m_manager, nullptr);
    EXPECT_EQ(joint.m_body0, nullptr);
    EXPECT_EQ(JointsOf(bodies[0]), 0);

    struct Case {
        int32_t record[2];
        bool broken;
    } cases[] = {{{1, 1}, true}, {{2, 1}, false}, {{1, 0}, false}};
    for (const Case& c : cases) {
        CPhJointF fresh(&manager);
        fresh.LoadState(c.record);
        EXPECT_EQ(bool(fresh.m_params.flags & PH_JF_BROKEN), c.broken);
        EXPECT_EQ(fresh.m_manager == nullptr, c.broken);
    }
}

TEST_F(PhJointTest, SetParamsText)
{
    struct Case {
        const char* text;
        float errred, softmix, maxcorr, breakforce;
        bool breakforce_on;
    } cases[] = {
        {"errred(0.3) breakforce(inf)", 0.3f, 0.0f, FLT_MAX, FLT_MAX, true},
        {"softmix(-INF)", 0.1f, -FLT_MAX, FLT_MAX, FLT_MAX, false},
        {"", 0.1f, 0.0f, FLT_MAX, FLT_MAX, false},
        {"ERRRED( 0.5 ), other(2) maxcorrvelocity(7)", 0.5f, 0.0f, 7.0f, FLT_MAX, false},
        {"errred(0.4) softmix(1,2) breakforce(3)", 0.4f, 0.0f, FLT_MAX, FLT_MAX, false},  // stops at the ','
        {"errred(0.2) softmix(0.7", 0.2f, 0.0f, FLT_MAX, FLT_MAX, false},
    };
    for (const Case& c : cases) {
        CPhJointF joint(&manager);
        joint.SetParams(c.text);
        const CPhJointParams& p = joint.m_params;
        EXPECT_FLOAT_EQ(p.errred, c.errred) << c.text;
        EXPECT_EQ(p.softmix, c.softmix) << c.text;
        EXPECT_EQ(p.maxcorrvelocity, c.maxcorr) << c.text;
        EXPECT_EQ(p.breakforce, c.breakforce) << c.text;
        EXPECT_EQ(p.flags, PH_JF_NEW | PH_JF_OWN_ERRRED | PH_JF_OWN_SOFTMIX | (c.breakforce_on ? PH_JF_BREAKFORCE : 0u))
            << c.text;
    }
}

TEST_F(PhJointTest, BodiesJoinedIgnoresRopesAndPulleys)
{
    CPhBody lone;
    EXPECT_EQ(manager.BodiesJoined(&lone, &bodies[0]), 0);
    CRowJoint rope(&manager, PH_JOINT_ROPE), pulley(&manager, PH_JOINT_PULLEY);
    for (CRowJoint* j : {&rope, &pulley}) {
        j->SetBody0(&bodies[0]);
        j->SetBody1(&bodies[1]);
    }
    EXPECT_EQ(manager.BodiesJoined(&bodies[0], &bodies[1]), 0);
    CRowJoint hinge(&manager, PH_JOINT_HINGE2);
    hinge.SetBody0(&bodies[1]);
    hinge.SetBody1(&bodies[0]);
    EXPECT_EQ(manager.BodiesJoined(&bodies[0], &bodies[1]), 1);
    EXPECT_EQ(manager.BodiesJoined(&bodies[1], &bodies[0]), 1);
}

TEST_F(PhJointTest, CloneIsListedInTheTargetWithoutBodies)
{
    CPhManager other;
    other.Reset();
    CPhJointF joint(&manager);
    joint.SetParams("errred(0.3) breakforce(9)");
    joint.SetBody0(&bodies[0]);
    joint.SetBody1(&bodies[1]);
    CPhJointF* clone = joint.Clone(&other);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetType(), PH_JOINT_BASE);
    EXPECT_EQ(clone->m_manager, &other);
    EXPECT_EQ(other.l_joints.count, 1);
    EXPECT_EQ(clone->m_body0, nullptr);
    EXPECT_EQ(clone->m_body1_link, -1);
    EXPECT_EQ(clone->m_params.breakforce, 9.0f);
    EXPECT_EQ(clone->m_params.flags, joint.m_params.flags);
    EXPECT_EQ(JointsOf(bodies[0]), 1);
    delete clone;
    EXPECT_EQ(other.l_joints.count, 0);
}

} // namespace
} // namespace phys_test
