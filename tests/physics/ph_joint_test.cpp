/*
 * Exercises the base joint against a live manager and two bodies. A joint is listed in its manager
 * from construction until it breaks or is destroyed, and in each body's own list while that body
 * is set; the tests follow both kinds of list through setting, unlinking, breaking and cloning.
 * The rest covers the parameters, read from text or copied to a clone, and the helpers that fill
 * one constraint row either as a standalone record or inside a matrix. Every test starts from a
 * reset manager that already holds both bodies.
 */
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
    // Counts by walking the manager's list for the body. The cursor carries the position from one
    // call to the next, so it must start at -1 and be left alone between calls.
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
    // Setting the same body again must not add a second link, or the count below would be 2.
    joint.SetBody0(&bodies[0]);
    EXPECT_EQ(JointsOf(bodies[0]), 1);
    joint.SetBody0(nullptr);
    EXPECT_EQ(JointsOf(bodies[0]), 0);
    EXPECT_EQ(joint.m_body0_link, -1);

    joint.SetBody0(&bodies[0]);
    joint.SetBody1(&bodies[1]);
    // Unlinking only takes the joint out of the bodies' lists. The body pointers stay, unlike
    // SetBody0(nullptr), which clears the link along with the body.
    joint.UnlinkBodies();
    EXPECT_EQ(JointsOf(bodies[0]) + JointsOf(bodies[1]), 0);
    EXPECT_EQ(joint.m_body1, &bodies[1]);
}

TEST_F(PhJointTest, BreakAndItsSavedState)
{
    CPhJointF joint(&manager);
    joint.SetBody0(&bodies[0]);
    // Breaking detaches the joint completely: it leaves the manager's list and both its manager
    // and body pointers become null, while the object itself lives on and can still be saved.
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
        // Loading breaks the joint only for the record {1, 1}. A first word of 2 makes the record
        // ignored although its second word is 1, and a second word of 0 leaves the joint whole.
        bool broken;
    } cases[] = {{{1, 1}, true}, {{2, 1}, false}, {{1, 0}, false}};
    for (const Case& c : cases) {
        CPhJointF fresh(&manager);
        fresh.LoadState(c.record);
        EXPECT_EQ(bool(fresh.m_params.flags & PH_JF_BROKEN), c.broken);
        // A break that comes from a loaded record must also remove the joint from its manager,
        // just as Break does.
        EXPECT_EQ(fresh.m_manager == nullptr, c.broken);
    }
}

TEST_F(PhJointTest, SetParamsText)
{
    // Names match in either case, blanks and commas between entries are skipped, and so is an
    // unknown name such as other(2). An infinite value is stored as plus or minus FLT_MAX. Parsing
    // ends at the first malformed value: that parameter keeps its default and later entries are
    // not read, but earlier ones stay in force.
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
        // The errred and softmix bits are set even by an empty text. The breakforce bit needs a
        // parsed breakforce entry, so inf sets it although the value equals the default.
        EXPECT_EQ(p.flags, PH_JF_NEW | PH_JF_OWN_ERRRED | PH_JF_OWN_SOFTMIX | (c.breakforce_on ? PH_JF_BREAKFORCE : 0u))
            << c.text;
    }
}

TEST_F(PhJointTest, BodiesJoinedIgnoresRopesAndPulleys)
{
    CPhBody lone;
    EXPECT_EQ(manager.BodiesJoined(&lone, &bodies[0]), 0);
    // Both joints are linked to the two bodies, so a result of 0 shows that their type is what
    // excludes them.
    CRowJoint rope(&manager, PH_JOINT_ROPE), pulley(&manager, PH_JOINT_PULLEY);
    for (CRowJoint* j : {&rope, &pulley}) {
        j->SetBody0(&bodies[0]);
        j->SetBody1(&bodies[1]);
    }
    EXPECT_EQ(manager.BodiesJoined(&bodies[0], &bodies[1]), 0);
    CRowJoint hinge(&manager, PH_JOINT_HINGE2);
    // The hinge takes the bodies in the opposite order, and both argument orders are asked,
    // because the answer must not depend on which body is first.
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
    // The clone takes the parameters and flags but no bodies, so the count for bodies[0] stays 1.
    // The caller owns it, and deleting it removes it from the other manager's list.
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

TEST_F(PhJointTest, RowHelpersWriteBodyOneOnlyWhenPresent)
{
    const Vec3 dir(0, 1, 0), r0(1, 0, 0), r1(0, 0, 2);
    for (bool with1 : {false, true}) {
        CPhJointF joint(&manager);
        joint.SetBody0(&bodies[0]);
        joint.SetBody1(with1 ? &bodies[1] : nullptr);
        CPhJointRow row;
        // The 7 marks words that no helper wrote; without a second body its part of the row must
        // still hold it.
        for (float& w : row.w)
            w = 7.0f;
        joint.LinearRowBounded(row, dir, 2.0f, 3.0f, r0, r1);
        EXPECT_EQ(row.Get(CPhJointRow::ANG0).z, -1.0f);  // dir x r0
        EXPECT_EQ(row.w[CPhJointRow::LOWER], -3.0f);
        EXPECT_EQ(row.w[CPhJointRow::LIN1 + 1], with1 ? -1.0f : 7.0f);
        EXPECT_EQ(row.w[CPhJointRow::ANG1], with1 ? -2.0f : 7.0f);  // -(dir x r1)
        joint.AngularRowOneSided(row, dir, 0.5f, 0.25f);
        EXPECT_EQ(row.w[CPhJointRow::LOWER], 0.0f);
        EXPECT_EQ(row.w[CPhJointRow::UPPER], FLT_MAX);
        EXPECT_EQ(row.w[CPhJointRow::SOFTNESS], 0.25f);
        EXPECT_EQ(row.w[CPhJointRow::ANG1 + 1], with1 ? -1.0f : 7.0f);

        float matrix[2][12] = {}, target[2], softness[2], lower[2], upper[2];
        int32_t tied[2];
        float* rows[2] = {matrix[0], matrix[1]};
        // Row 0 of the joint lands in matrix[1], because the first row is 1, while target and the
        // bounds are indexed from 0. Body 0 owns columns 0 to 5 and body 1 columns 6 to 11, with
        // -1 standing for an absent body.
        CPhMatrixRows system{rows, 1, 0, 3, with1 ? 6 : -1, with1 ? 9 : -1, target, softness, lower, upper,
                             tied, 0.1f, 60.0f};
        joint.MatrixLinearOneSided(0, system, dir, 0.5f, 0.2f, r0, r1);
        EXPECT_EQ(matrix[1][1], 1.0f);  // rows[first row + 0]
        // 60 * 0.5 * 0.2 = 6: the factor passed in the call is used, not the 0.1 held in the
        // system.
        EXPECT_FLOAT_EQ(target[0], 6.0f);
        EXPECT_EQ(lower[0], 0.0f);
        EXPECT_EQ(upper[0], FLT_MAX);
        EXPECT_EQ(matrix[1][7], with1 ? -1.0f : 0.0f);
        joint.MatrixAngularBounded(0, system, dir, 1.5f, 4.0f);
        // A bounded row takes its speed as it is, with no scaling by the rate.
        EXPECT_EQ(target[0], 1.5f);
        EXPECT_EQ(lower[0], -4.0f);
        EXPECT_EQ(matrix[1][10], with1 ? -1.0f : 0.0f);
    }
}

} // namespace
} // namespace phys_test
