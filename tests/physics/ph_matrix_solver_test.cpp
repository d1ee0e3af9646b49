// Computing methods 0 (dense) and 1 (iterative) on small groups: system size and couplings, the
// softness on the diagonal, the fall-back to the Gauss-Seidel solver for joints without matrix
// form, the iterative solver's stopping and clamping rules and its reports.
#include "ph_fixture.h"
#include "physics/core/ph_iter_lcp.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/core/ph_joint_slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace phys_test {
namespace {

class PhMatrixSolverTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.Reset();
        DefaultParams(manager);
        manager.m_params.contact_mode = 0;  // normal rows only unless a test sets friction
        for (int i = 0; i < 2; ++i) {
            SetBoxMass(bodies[i], 1, Vec3(0.5f, 0.5f, 0.5f));
            bodies[i].m_flags = 0;  // never asleep
            manager.AddObject(&bodies[i]);
            bodies[i].SetTM(Translation(Vec3(3.0f * float(i), 0.5f, 0)));
        }
    }
    void BeginStep()
    {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        for (CPhBody& body : bodies)
            body.m_group = -1;
    }
    // A ground contact under the box's centre with the given depth.
    CPhContact* Ground(CPhBody& box, float depth)
    {
        const CollisionContact rec{Vec3(box.m_tm.m[3], box.m_tm.m[7] - 0.5f, box.m_tm.m[11]), Vec3(0, 1, 0), depth};
        return manager.CreateContact(rec, &box, &kGround, nullptr, nullptr);
    }
    int CountLines(const std::string& text) const
    {
        return int(std::count_if(manager.lines.begin(), manager.lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    const t_contact_material kGround{1, 0, 0.5f};
    CTestManager manager;
    CPhBody bodies[2];
};

TEST_F(PhMatrixSolverTest, OneContactIsAOneRowSystemWithSoftnessOverDtOnItsDiagonal)
{
    // v = -1, dt = 0.01: b = 198, A = 1 + 1e-5 / 0.01, so the box keeps -0.01 * 198 * 0.001 / 1.001.
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        manager.lines.clear();
        manager.m_params.computing_method = float(method);
        manager.m_params.contact_softmix = 1e-5f;
        manager.m_params.message_level = 3;
        bodies[0].m_vel = Vec3(0, -1, 0);
        BeginStep();
        Ground(bodies[0], 0);
        manager.ActivateContacts();
        manager.Step(0.01f);
        EXPECT_NEAR(bodies[0].m_vel.y, -0.01f * 198.0f * 0.001f / 1.001f, 2e-5f);
        EXPECT_EQ(CountLines(" Sparsity: 0 of 1 numbers - 0.000000"), 1);
    }
}

TEST_F(PhMatrixSolverTest, ZeroRowsGiveExternalForcesOnly)
{
    CPhJointSliderF slider(&manager);
    slider.Attach(&bodies[0], Translation(Vec3()), &bodies[1], Translation(Vec3()));
    manager.m_params.gravity_on = 0;
    for (int method : {0, 1}) {
        bodies[0].m_vel = Vec3();
        bodies[0].m_force = Vec3(4, 0, 0);
        manager.m_params.computing_method = float(method);
        BeginStep();
        manager.AddStepJoint(&slider);
        manager.Step(0.1f);
        EXPECT_FLOAT_EQ(bodies[0].m_vel.x, 0.4f) << method;
        EXPECT_EQ(bodies[1].m_vel.x, 0.0f) << method;
    }
}

TEST_F(PhMatrixSolverTest, ContactsSharingNoBodyAreUncoupledAndSparsityIsReportedAtLevelThree)
{
    // The slider joins the boxes into one group without matrix rows of its own.
    CPhJointSliderF slider(&manager);
    slider.Attach(&bodies[0], Translation(Vec3()), &bodies[1], Translation(Vec3()));
    for (int level : {2, 3}) {
        manager.lines.clear();
        manager.m_params.computing_method = 0;
        manager.m_params.message_level = float(level);
        BeginStep();
        manager.AddStepJoint(&slider);
        Ground(bodies[0], 0.01f);
        Ground(bodies[1], 0.01f);
        manager.ActivateContacts();
        manager.Step(0.01f);
        EXPECT_EQ(CountLines(" Sparsity: 2 of 4 numbers - 0.500000"), level >= 3 ? 1 : 0) << level;
        // Uncoupled rows: each box is pushed out as if alone.
        EXPECT_NEAR(bodies[0].m_vel.y, bodies[1].m_vel.y, 1e-6f);
    }
}

TEST_F(PhMatrixSolverTest, BoxOnFourContactsEndsWithTheSameVelocitiesUnderEveryMethod)
{
    // Sliding at 0.5 with friction 0.5 and tied friction rows; at rest after 60 steps. The dense
    // solver follows the Gauss-Seidel solver while sliding too; the iterative solver's tolerance
    // (0.1 per row of summed force change) leaves it about 1e-3 off there.
    Vec3 sliding[3], rest[3], rest_turn[3];
    for (int method = 0; method < 3; ++method) {
        SetUp();
        manager.m_params.contact_mode = 2;
        manager.m_params.computing_method = float(method);
        bodies[0].SetTM(Translation(Vec3(0, 0.49f, 0)));
        bodies[0].m_vel = Vec3(0.5f, 0, 0);
        for (int step = 0; step < 60; ++step) {
            BeginStep();
            const float depth = 0.5f - bodies[0].m_tm.m[7];
            for (float x : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) {
                    const CollisionContact rec{Vec3(bodies[0].m_tm.m[3] + x, 0, z), Vec3(0, 1, 0), depth};
                    manager.CreateContactEx(rec, rec.normal, depth, &bodies[0], &kGround, nullptr, nullptr, 0);
                }
            manager.ActivateContacts();
            manager.Step(1.0f / 60.0f);
            if (step == 9)
                sliding[method] = bodies[0].m_vel;
        }
        rest[method] = bodies[0].m_vel;
        rest_turn[method] = bodies[0].m_avel;
    }
    EXPECT_GT(sliding[2].x, 0.1f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(sliding[0], sliding[2])), 0.0f, 1e-4f);
    for (int method : {0, 1}) {
        EXPECT_NEAR(Vec3Length(Vec3Sub(rest[method], rest[2])), 0.0f, 1e-4f) << method;
        EXPECT_NEAR(Vec3Length(Vec3Sub(rest_turn[method], rest_turn[2])), 0.0f, 1e-4f) << method;
    }
}

TEST_F(PhMatrixSolverTest, GroupWithABallJointFallsBackToGaussSeidelAndWarnsOnce)
{
    CPhJointRagdollF ball(&manager);
    ball.AttachToWorld(&bodies[0], Translation(Vec3(0, 0.5f, 0)), Translation(Vec3(0, 1, 0)));
    manager.m_params.computing_method = 0;
    manager.m_params.message_level = 2;
    for (int step = 0; step < 60; ++step) {
        BeginStep();
        manager.AddStepJoint(&ball);
        manager.Step(1.0f / 60.0f);
    }
    EXPECT_EQ(CountLines("joint type 17 has no matrix form, group solved with method 2"), 1);
    // Held at its anchor: the top of the box stays at (0, 1, 0).
    EXPECT_NEAR(bodies[0].m_tm.m[7], 0.5f, 0.02f);
}

TEST_F(PhMatrixSolverTest, IterativeReportsOutOfRangeSolutionsAndItsErrorAtLevelThree)
{
    // Approaching at 99000 with dt 1e-7 and no softness: a contact force of about 1e12.
    manager.m_params.computing_method = 1;
    manager.m_params.contact_softmix = 0;
    for (int level : {2, 3}) {
        manager.lines.clear();
        manager.m_params.message_level = float(level);
        bodies[0].m_vel = Vec3(0, -99000, 0);
        BeginStep();
        Ground(bodies[0], 0);
        manager.ActivateContacts();
        manager.Step(1e-7f);
        EXPECT_EQ(CountLines("error counting vector l"), 1) << level;
        const int dumps = level >= 3 ? 1 : 0;
        for (const char* name : {"Matrix: im", "Matrix: J", "Vector: k", "Vector: Softmix", "Vector: Fext",
                                 "Vector: vel", "Vector: rside", "Vector: vout", " lcp error: "})
            EXPECT_EQ(CountLines(name), dumps) << name << " at level " << level;
    }
}

// CIterLcp on hand-made sparse rows.
struct IterCase {
    const char* what;
    float diagonal;
    float b, lower, upper;
    float tolerance;
    float x;      // expected solution
    int sweeps;   // expected sweep count
};

TEST(PhIterLcp, SweepsClampsAndStops)
{
    const IterCase cases[] = {
        {"zero right-hand side", 2, 0, -2e21f, 2e21f, 0.1f, 0, 1},
        {"non-positive diagonal: factor 1", -2, 3, -2e21f, 2e21f, 10, 3, 1},
        {"equality row never clamped", 1, -5, -2e21f, 2e21f, 0.1f, -5, 2},
        {"[0, 2e21] clamped at 0", 1, -5, 0, 2e21f, 0.1f, 0, 1},
        {"-1e21 never clamped, finite upper", 1, 5, -1e21f, 0.5f, 0.1f, 5, 2},
        {"finite lower clamps the upper", 1, 5, -1e20f, 0.5f, 0.1f, 0.5f, 2},
        {"single row: change 0.1 stops", 1, 0.1f, -2e21f, 2e21f, 0.1f, 0.1f, 1},
        {"single row: change 0.2 sweeps again", 1, 0.2f, -2e21f, 2e21f, 0.1f, 0.2f, 2},
        {"never converging: 100000 sweeps", 1, 1, -2e21f, 2e21f, -1, 1, 100000},
    };
    for (const IterCase& c : cases) {
        CIterLcp<float>::t_entry entry{0, c.diagonal};
        CIterLcp<float>::t_row row{1, &entry};
        CIterLcp<float> lcp;
        lcp.m_rows = &row;
        lcp.m_n = 1;
        float x = 99;
        EXPECT_EQ(lcp.Solve(&x, &c.b, &c.lower, &c.upper, c.tolerance), 0) << c.what;
        EXPECT_FLOAT_EQ(x, c.x) << c.what;
        EXPECT_EQ(lcp.m_sweeps, c.sweeps) << c.what;
    }
}

TEST(PhIterLcp, FirstSweepLeavesOutTheEntriesBelowTheDiagonal)
{
    // A = [[2, 1], [1, 2]], b = (2, 2): sweep 1 gives x0 = 1, x1 = 1 (row 1 ignores x0).
    CIterLcp<float>::t_entry entries[2][2] = {{{0, 2}, {1, 1}}, {{0, 1}, {1, 2}}};
    CIterLcp<float>::t_row rows[2] = {{2, entries[0]}, {2, entries[1]}};
    CIterLcp<float> lcp;
    lcp.m_rows = rows;
    lcp.m_n = 2;
    const float b[2] = {2, 2}, lower[2] = {-2e21f, -2e21f}, upper[2] = {2e21f, 2e21f};
    float x[2];
    lcp.SolveGS(x, b, lower, upper, 100);
    EXPECT_EQ(lcp.m_sweeps, 1);
    EXPECT_FLOAT_EQ(x[0], 1);
    EXPECT_FLOAT_EQ(x[1], 1);
    lcp.m_mode = 1;
    EXPECT_EQ(lcp.Solve(x, b, lower, upper, 100), -1);
}

} // namespace
} // namespace phys_test
