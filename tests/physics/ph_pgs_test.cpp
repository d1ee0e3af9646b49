/*
 * Steps the manager with joints whose rows the test writes itself, then checks the rows the solver
 * hands back and the velocities left on the bodies. The fixture's tests share one manager and two
 * bodies, kept in one group by a rowless link that each step adds first, so that a test can see
 * what a row does to its own body and to the other one. The last test needs no fixture: it solves
 * many groups in one manager, then each group in a fresh one, and compares the results exactly.
 */
#include "ph_row_joint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <utility>
#include <vector>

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
        // The joint list and the group numbers are reset before each step, because the groups are
        // formed anew from the joints added here. A joint of the previous call must not stay
        // listed: BreakForce makes a new one for each case.
        manager.ClearStepJoints();
        for (CPhBody& body : bodies)
            body.m_group = -1;
        manager.AddStepJoint(link.get());
        for (CPhJointF* joint : joints)
            manager.AddStepJoint(joint);
        manager.Step(dt);
    }

    // Declared before the link, so that the link, which was given pointers to the manager and both
    // bodies, is destroyed first.
    CTestManager manager;
    CPhBody bodies[2];
    std::unique_ptr<CPhJointF> link;
};

TEST_F(PhPgsTest, GroupWithoutRowsGetsForcesOnly)
{
    // The force goes to one body and the torque to the other, so each effect shows alone: 0.1 * 4
    // / 2 = 0.2 along x for body 0, and for body 1 the last diagonal element of its inverse
    // inertia times 0.1.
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
    // With no sweeps nothing corrects the starting force, so the velocity shows the warm start
    // alone: 0.1 * (0.9 * 10) / 2 = 0.45. The stored force still reads 10, so the factor 0.9
    // reaches the body but not the row.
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
    // Reaching speed 3 in one step takes a force of 2 * 3 / 0.1 = 60, which lies inside the bounds
    // of 100, so the row can meet its target without being clamped.
    joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 0.0f, 3.0f, -100, 100));
    Step({&joint});
    ASSERT_EQ(joint.solved.size(), 1u);
    // LinearRow fills each word with the marker 12345 and does not write these body 1 words, so
    // finding the marker again shows that the solver left them alone too.
    for (int w : {6, 7, 8, 9, 10, 11, 18, 19, 20, 21, 22, 23})
        EXPECT_EQ(joint.solved[0].w[w], 12345.0f) << w;
    EXPECT_NEAR(bodies[0].m_vel.y, 3.0f, 1e-4);  // the row reaches its target
    // Body 1 is in the same group through the link, yet the row names only body 0 and must not
    // move it.
    EXPECT_EQ(Vec3LengthSq(bodies[1].m_vel), 0.0f);
}

TEST_F(PhPgsTest, TiedFrictionFollowsTheNormalForce)
{
    CRowJoint joint(&manager);
    joint.SetBody0(&bodies[0]);
    // Equal bounds pin the normal force, which makes the friction limit exact: 0.5 * 10 = 5.
    joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 10.0f, 0.0f, 10, 10));  // force held at 10
    CPhJointRow friction = CRowJoint::LinearRow(Vec3(1, 0, 0), 0.0f, 1000.0f, -1, 1);
    friction.w[CPhJointRow::FRICTION] = 0.5f;
    // The tie is the index of the normal row within the same joint. The friction row's own bounds
    // of -1 and 1 must give way to -5 and 5.
    friction.SetInt(CPhJointRow::TIED, 0);
    joint.rows.push_back(friction);
    // A speed of 1000 would take a force of 2 * 1000 / 0.1 = 20000, so friction ends on its limit,
    // once on each side. BuildRows copies the rows out, so the second pass again starts from force
    // 0 and the bounds -1 and 1.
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
    // Without sweeps the forces stay exactly at the 3 and 4 written below, so their combined size
    // is exactly 5 and the test can probe the limit itself.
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
        // A broken joint also loses its manager, while one that holds keeps it.
        EXPECT_EQ(joint.m_manager == nullptr, c.broken) << c.params;
    }
}

// Eleven groups of two bodies, each joined by one to three joints of rows of its own (1 to 6 rows
// a joint, one group without any, friction tied to a normal row, bounds that clamp): solved in one
// step, side by side, more than the solver takes at once and batched by joint count out of the
// order they came in, each group ends bit for bit as it does in a manager of its own.
TEST(PhPgsGroups, GroupsSolvedTogetherEndAsEachAlone)
{
    constexpr int kGroups = 11;
    struct t_result {
        Vec3 vel[2], avel[2];
        std::vector<float> forces;
    };
    // Depends on g alone, so a group gets identical rows whether it is solved with the others or
    // by itself. The counts for g = 0, 1, 2 are 1, 6, 5, and group 3 has none.
    auto rows_of = [](int g) {
        std::vector<CPhJointRow> rows;
        const int count = g == 3 ? 0 : 1 + (g * 5) % 6;
        for (int r = 0; r < count; ++r) {
            // The x part is at least 1, so the vector is never zero and the unchecked
            // normalisation is well defined.
            Vec3 dir(1.0f + float(r), float(g) - 2.5f, 0.5f * float(r - g));
            Vec3NormalizeUnchecked(dir);
            // Targets run to 300 (g = 10, r = 0) against an upper bound of 6, so that clamping
            // takes part. From r = 4 on, the starting force 2r already lies above that bound.
            CPhJointRow row = CRowJoint::LinearRow(dir, 2.0f * float(r), 30.0f * float(g - r), -4.0f - float(g), 6.0f);
            row.Set(CPhJointRow::ANG0, Vec3(0.1f * float(r), 0.0f, -0.2f));
            row.Set(CPhJointRow::LIN1, Vec3Negate(dir));
            row.Set(CPhJointRow::ANG1, Vec3(0.0f, 0.3f, 0.1f * float(g)));
            row.w[CPhJointRow::SOFTNESS] = 1e-4f * float(r);
            if (r == 1) {
                row.w[CPhJointRow::FRICTION] = 0.4f;
                row.SetInt(CPhJointRow::TIED, 0);
            }
            rows.push_back(row);
        }
        return rows;
    };
    // Gives 1, 2, 3, 1, 2, 3 and so on, so neighbouring groups differ in joint count and batching
    // by count has to reorder them.
    auto joints_of = [](int g) { return 1 + g % 3; };
    auto solve = [&](const std::vector<int>& groups) {
        CTestManager manager;
        manager.Reset();
        DefaultParams(manager);
        std::vector<std::unique_ptr<CPhBody[]>> bodies;
        std::vector<std::unique_ptr<CRowJoint>> joints;
        for (int g : groups) {
            // Each pair has its own heap array, so the body addresses given to the manager and the
            // joints stay valid while the outer vector grows.
            bodies.emplace_back(new CPhBody[2]);
            for (int i = 0; i < 2; ++i) {
                SetBoxMass(bodies.back()[i], 1.0f + float(g + i), Vec3(0.5f, 0.5f + 0.1f * float(g), 0.5f));
                bodies.back()[i].m_vel = Vec3(float(i), -float(g), 0.5f);
                manager.AddObject(&bodies.back()[i]);
            }
            for (int j = 0; j < joints_of(g); ++j) {
                joints.push_back(std::make_unique<CRowJoint>(&manager));
                joints.back()->SetBody0(&bodies.back()[0]);
                joints.back()->SetBody1(&bodies.back()[1]);
                joints.back()->rows = rows_of(g);
            }
        }
        manager.ClearStepJoints();
        for (auto& joint : joints)
            manager.AddStepJoint(joint.get());
        manager.Step(1.0f / 60);
        std::vector<t_result> results;
        // Runs on across the groups: the joints were created group by group, so each group's
        // joints are the next joints_of(g) in the list.
        size_t joint = 0;
        for (size_t k = 0; k < groups.size(); ++k) {
            t_result result;
            for (int i = 0; i < 2; ++i)
                result.vel[i] = bodies[k][i].m_vel, result.avel[i] = bodies[k][i].m_avel;
            for (int j = 0; j < joints_of(groups[k]); ++j, ++joint) {
                for (const CPhJointRow& row : joints[joint]->solved)
                    result.forces.push_back(row.w[CPhJointRow::FORCE]);
            }
            results.push_back(result);
        }
        return results;
    };
    std::vector<int> all;
    for (int g = 0; g < kGroups; ++g)
        all.push_back(g);
    const std::vector<t_result> together = solve(all);
    ASSERT_EQ(together.size(), size_t(kGroups));
    for (int g = 0; g < kGroups; ++g) {
        const t_result alone = solve({g})[0];
        EXPECT_EQ(together[g].forces, alone.forces) << "group " << g;
        // Keeps the comparison above from passing on two equally empty lists: group 2 must return
        // 5 rows * 3 joints = 15 forces, and group 3 none.
        EXPECT_EQ(together[g].forces.size(), rows_of(g).size() * size_t(joints_of(g))) << "group " << g;
        for (int i = 0; i < 2; ++i) {
            for (const auto& [mixed, own] : {std::pair(together[g].vel[i], alone.vel[i]),
                                             std::pair(together[g].avel[i], alone.avel[i])}) {
                // Compared without a tolerance, since even a different rounding order would mean
                // that the groups influence each other's result.
                EXPECT_EQ(mixed.x, own.x) << "group " << g;
                EXPECT_EQ(mixed.y, own.y) << "group " << g;
                EXPECT_EQ(mixed.z, own.z) << "group " << g;
            }
        }
    }
}

} // namespace
} // namespace phys_test
