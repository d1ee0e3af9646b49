// The wheel joint: its matrix rows for the ranges and motors, no rows in the row form, its saved
// row state, and a wheel hanging on its suspension under the matrix-form solvers.
#include "ph_fixture.h"
#include "physics/core/ph_joint_wheel.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <memory>

namespace phys_test {
namespace {

// Fills every cell before a build, so that a cell the joint did not write can be told from one it
// set to 0.
constexpr float kSentinel = 7.0f;
constexpr float kRate = 60.0f;

class PhJointWheelTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.Reset();
        DefaultParams(manager);
        SetBoxMass(wheel, 1, Vec3(0.3f, 0.3f, 0.3f));
        wheel.m_flags = 0;
        manager.AddObject(&wheel);
        joint = std::make_unique<CPhJointWheelF>(&manager);
        joint->m_steer_range[0] = -0.5f;
        joint->m_steer_range[1] = 0.5f;
        // The travel limits differ in size, so mixing up the two ends would change the violation
        // the tests expect.
        joint->m_travel_range[0] = -0.2f;
        joint->m_travel_range[1] = 0.1f;
        joint->m_limit_errred = 0.5f;
    }
    // The wheel at position p on the world frame (identity): counts, then rows into sentinels.
    void Build(const Vec3& p, uint32_t flags, int& unbounded, int& bounded)
    {
        wheel.SetTM(Translation(p));
        // With identity frames on both sides, the wheel's position p is directly its offset in the
        // joint's axes: z is the travel and y the steering axis.
        joint->AttachToWorld(&wheel, Translation(Vec3()), Translation(Vec3()));
        joint->SetWheelFlags(flags);
        for (auto& row : j)
            row.fill(kSentinel);
        for (int i = 0; i < 6; ++i) {
            pointers[i] = j[size_t(i)].data();
            target[i] = softness[i] = lower[i] = upper[i] = kSentinel;
            tied[i] = -1;
        }
        joint->GetMatrixRowCounts(unbounded, bounded);
        // The wheel's linear part starts at column 2 and its angular part at column 5; the two -1
        // entries mean there is no second body. Rows start at 0, so the joint's row numbers are
        // also the indices into j.
        CPhMatrixRows system{pointers, 0, 2, 5, -1, -1, target, softness, lower, upper, tied, 0.1f, kRate};
        joint->BuildMatrixRows(system);
    }
    // Reads three neighbouring cells of a row: from 2 the linear direction, from 5 the angular
    // one.
    Vec3 Columns(int row, int at) const
    {
        return Vec3(j[size_t(row)][size_t(at)], j[size_t(row)][size_t(at + 1)], j[size_t(row)][size_t(at + 2)]);
    }

    CTestManager manager;
    CPhBody wheel;
    // Being declared after the manager and the wheel, the joint is destroyed before the objects it
    // points to.
    std::unique_ptr<CPhJointWheelF> joint;
    std::array<std::array<float, 16>, 6> j{};
    float* pointers[6];
    float target[6], softness[6], lower[6], upper[6];
    int32_t tied[6];
};

TEST_F(PhJointWheelTest, InsideBothRangesWithMotorsOffWritesRowsZeroToThreeOnly)
{
    int u = 0, b = 0;
    // A travel of 0.05 lies between -0.2 and 0.1 and the steering angle is 0, so neither range
    // asks for a row even though both are switched on.
    Build(Vec3(0, 0, 0.05f), PH_WHEEL_STEER_RANGE | PH_WHEEL_TRAVEL_RANGE, u, b);
    EXPECT_EQ(u, 4);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(Columns(0, 2).x, 1.0f);  // across: x1
    EXPECT_EQ(Columns(1, 2).y, 1.0f);  // along: y1
    EXPECT_EQ(Columns(2, 5).x, 1.0f);  // no turn about x1
    EXPECT_EQ(Columns(3, 5).z, 1.0f);  // nor about z1
    for (int row : {4, 5}) {
        for (float word : j[size_t(row)])
            EXPECT_EQ(word, kSentinel) << row;
        EXPECT_EQ(target[row], kSentinel);
        EXPECT_EQ(lower[row], kSentinel);
    }
    joint->PrepareRows();
    EXPECT_EQ(joint->GetNumRows(), 0);
}

TEST_F(PhJointWheelTest, TravelAboveItsRangeGivesAOneSidedRowDown)
{
    int u = 0, b = 0;
    Build(Vec3(0, 0, 0.15f), PH_WHEEL_TRAVEL_RANGE, u, b);
    // The travel of 0.15 is 0.05 past the upper limit of 0.1.
    EXPECT_FLOAT_EQ(joint->m_travel_violation, 0.05f);
    EXPECT_EQ(u, 4);
    EXPECT_EQ(b, 1);
    const Vec3 dir = Columns(4, 2);
    // The direction is turned to point back into the range, which is why the force bounds can be 0
    // to FLT_MAX and the target positive: 60 * 0.05 * 0.5 = 1.5.
    EXPECT_EQ(dir.z, -1.0f);
    EXPECT_EQ(lower[4], 0.0f);
    EXPECT_EQ(upper[4], FLT_MAX);
    EXPECT_FLOAT_EQ(target[4], kRate * 0.05f * 0.5f);
    EXPECT_EQ(j[5][2], kSentinel);
}

TEST_F(PhJointWheelTest, SteeringMotorInsideItsRangeGivesABoundedRowAboutY1)
{
    joint->m_steer_velocity = 2;
    joint->m_steer_torque = 3;
    int u = 0, b = 0;
    Build(Vec3(), PH_WHEEL_STEER_RANGE | PH_WHEEL_STEER_MOTOR, u, b);
    // The steering row takes index 4, the same one the travel row had in the test above. Optional
    // rows are packed behind the four permanent ones, so an index alone does not tell which axis a
    // row serves.
    EXPECT_EQ(b, 1);
    // The linear part is written as 0 rather than left at the sentinel; a row that skipped these
    // cells would keep stale values from the matrix.
    EXPECT_EQ(Columns(4, 2).x, 0.0f);
    EXPECT_EQ(Columns(4, 5).y, 1.0f);
    // The motor's speed goes in unscaled, and its torque of 3 becomes the bounds on both sides.
    EXPECT_EQ(target[4], 2.0f);
    EXPECT_EQ(lower[4], -3.0f);
    EXPECT_EQ(upper[4], 3.0f);
}

TEST_F(PhJointWheelTest, BindRowStateClampsTheCountToSix)
{
    float buffer[9];
    std::fill(buffer, buffer + 9, kSentinel);
    joint->m_row_state.fill(1.0f);
    // Asks for seven values from offset 2. Only six exist, so cells 2 to 7 are filled and the
    // cells on either side must stay untouched.
    joint->BindRowState(buffer, 2, 7);
    EXPECT_EQ(joint->m_row_state_count, 6);
    EXPECT_EQ(buffer[1], kSentinel);
    EXPECT_EQ(buffer[7], 1.0f);
    EXPECT_EQ(buffer[8], kSentinel);  // a seventh value would have come from past the state
    joint->m_row_state.fill(4.0f);
    // SaveRowState receives only the buffer, so it relies on the offset and the clamped count kept
    // from BindRowState, which must have run first.
    joint->SaveRowState(buffer);
    EXPECT_EQ(buffer[2], 4.0f);
    EXPECT_EQ(buffer[8], kSentinel);
}

TEST_F(PhJointWheelTest, HangsAtTheEndOfItsTravelUnderTheMatrixFormSolvers)
{
    manager.m_params.gravity = Vec3(0, 0, -98);
    for (int method : {0, 1}) {
        manager.m_params.computing_method = float(method);
        wheel.SetTM(Translation(Vec3()));
        // The second method must start from rest at the origin, not from where the first one left
        // the wheel.
        wheel.m_vel = wheel.m_avel = Vec3();
        joint->AttachToWorld(&wheel, Translation(Vec3()), Translation(Vec3()));
        joint->SetWheelFlags(PH_WHEEL_TRAVEL_RANGE);
        for (int step = 0; step < 120; ++step) {
            // The step's joint list is rebuilt each time: it is cleared, the wheel's group is
            // reset to -1, and the joint is added again before Step runs.
            manager.ClearStepJoints();
            wheel.m_group = -1;
            manager.AddStepJoint(joint.get());
            manager.Step(1.0f / 60.0f);
        }
        // Inside its range the travel has no row: gravity may carry it one step's fall past the end.
        EXPECT_LE(wheel.m_tm.m[11], -0.2f + 1e-3f) << method;
        // One step's fall is 98 / 3600 = 0.027, so the wheel may end between about -0.228 and
        // -0.199.
        EXPECT_GE(wheel.m_tm.m[11], -0.2f - 98.0f / 3600.0f - 1e-3f) << method;
        // The permanent rows across and along keep x and y at 0 while the wheel drops along z.
        EXPECT_NEAR(wheel.m_tm.m[3], 0.0f, 1e-4f) << method;
        EXPECT_NEAR(wheel.m_tm.m[7], 0.0f, 1e-4f) << method;
    }
}

} // namespace
} // namespace phys_test
