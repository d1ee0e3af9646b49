// The ball joint and the hinge: row counts, limit and motor rows, the ball joint's rate limiter.
#include "ph_joint_kinds_fixture.h"

#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"

#include <cfloat>

namespace phys_test {
namespace {

using PhBallJointTest = PhJointKindTest;
using PhHingeJointTest = PhJointKindTest;

// Friction adds three angular rows after the three that hold the anchor, one about each axis of
// body 0.
TEST_F(PhBallJointTest, RowsWithoutLimitsAndWithFriction)
{
    CPhJointRagdollF joint(&manager);
    OwnParams(joint);
    // The turn about Z separates the body's X and Y axes from the world's, so friction rows built
    // about world axes would fail.
    bodies[0].SetTM(Rotation(2, 0.3f));
    joint.Attach(&bodies[0], Translation(Vec3()), &bodies[1], Translation(Vec3()));
    EXPECT_EQ(Build(joint), 3);
    EXPECT_EQ(rows[0].w[CPhJointRow::SOFTNESS], kSoftMix);
    EXPECT_EQ(rows[0].w[CPhJointRow::UPPER], 2e21f);

    joint.SetFriction(1, 0.5f, 7.0f);
    ASSERT_EQ(Build(joint), 6);
    for (int i = 0; i < 3; ++i) {
        const CPhJointRow& row = rows[3 + i];
        ExpectVec(row.Get(CPhJointRow::ANG0), bodies[0].m_tm.GetColumn(i));
        ExpectVec(row.Get(CPhJointRow::LIN0), Vec3());
        EXPECT_EQ(row.w[CPhJointRow::LOWER], -0.5f);
        EXPECT_EQ(row.w[CPhJointRow::UPPER], 0.5f);
    }
    // Bits 4 to 6 stand for the three friction rows; the limit rows use the low bits, as the twist
    // test shows with 4.
    EXPECT_EQ(joint.m_built_rows, 0x70);
    int enabled;
    float torque, extra;
    joint.GetFriction(&enabled, &torque, &extra);
    EXPECT_EQ(enabled, 1);
    // The third friction value is only read back here; the rows are bounded by the torque 0.5.
    EXPECT_EQ(extra, 7.0f);
    joint.SetFriction(0, 0.5f, 1.0f);
    EXPECT_EQ(Build(joint), 3);
}

// The ranges are pairs of lower and upper per axis, and bit i of the mask switches axis i on. Mask
// 5 is 1 + 4, so axes 0 and 2 are on and axis 1 is off.
TEST_F(PhBallJointTest, SetLimitsByMask)
{
    CPhJointRagdollF joint(&manager);
    const float ranges[6] = {-1, 1, -2, 2, -3, 3};
    joint.SetLimits(5, ranges, 0.4f, 0.01f);
    int enabled[3];
    CPhJointLimit limits[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(joint.GetLimit(i, &enabled[i], &limits[i]), 1);
    EXPECT_EQ(enabled[0] + 2 * enabled[1] + 4 * enabled[2], 5);
    EXPECT_EQ(limits[2].lower, -3.0f);
    EXPECT_EQ(limits[2].upper, 3.0f);
    EXPECT_EQ(limits[0].reserved[0], FLT_MAX);
    EXPECT_EQ(limits[0].reserved[1], FLT_MAX);
    EXPECT_EQ(limits[0].errred, 0.4f);
    EXPECT_EQ(joint.GetLimit(3, &enabled[0], &limits[0]), 0);
}

// The anchors are 1 apart, but the joint corrects only a limited error that grows from one build
// to the next.
TEST_F(PhBallJointTest, RateLimiterAndWorldAnchor)
{
    CPhJointRagdollF joint(&manager);
    OwnParams(joint);
    joint.AttachToWorld(&bodies[0], Translation(Vec3()), Translation(Vec3(1, 0, 0)));
    ASSERT_EQ(Build(joint), 3);
    EXPECT_NEAR(joint.m_last_error, 0.11f, 1e-6f);
    // The target uses the limited error: 0.2 * 60 * 0.11 = 1.32, where the full distance would
    // give 12.
    EXPECT_NEAR(rows[0].w[CPhJointRow::TARGET], kErrRed * kRate * 0.11f, 1e-5f);
    // Without body 1 its words stay as they were.
    for (int w = CPhJointRow::LIN1; w < CPhJointRow::MINV_J0; ++w)
        EXPECT_EQ(rows[0].w[w], kRowMark);
    // Preparing the rows changes the joint's state, so a second build of the same pose gives
    // another result: 0.11 * 1.1 = 0.121.
    Build(joint);
    EXPECT_NEAR(joint.m_last_error, 0.121f, 1e-6f);
}

TEST_F(PhBallJointTest, TwistBeyondItsLimitAddsOneRow)
{
    CPhJointRagdollF joint(&manager);
    OwnParams(joint);
    // The swing of 0.3 about X must be taken out before the twist is measured; what remains is
    // 0.5, which is 0.3 past the bound of 0.2.
    bodies[0].SetTM(Rotation(0, 0.3f).Multiply(Rotation(2, 0.5f)));
    joint.AttachToWorld(&bodies[0], Translation(Vec3()), Translation(Vec3()));
    const float ranges[6] = {0, 0, 0, 0, -0.2f, 0.2f};
    // Mask 4 turns on the twist limit alone. The zero ranges of axes 0 and 1 are therefore
    // ignored; switched on, they would leave no room for the swing.
    joint.SetLimits(4, ranges, 0.5f, 0.02f);
    ASSERT_EQ(Build(joint), 4);
    EXPECT_NEAR(joint.m_violations[2], 0.3f, 1e-4f);
    EXPECT_EQ(joint.m_built_rows, 4);
    ExpectVec(rows[3].Get(CPhJointRow::ANG0), Vec3(0, 0, 1), 1e-4f);
    // The limit's own error reduction and softness apply, not those from OwnParams: 0.5 * 60 * 0.3
    // = 9, with softness 0.02 in place of 0.001.
    EXPECT_NEAR(rows[3].w[CPhJointRow::TARGET], 0.5f * kRate * 0.3f, 1e-3f);
    EXPECT_EQ(rows[3].w[CPhJointRow::LOWER], 0.0f);
    EXPECT_EQ(rows[3].w[CPhJointRow::SOFTNESS], 0.02f);
}

// With a limit slop only the violation beyond it is corrected; a joint resting on its limit within
// the slop keeps the limit row (target 0) instead of being pushed clear and falling back.
TEST_F(PhBallJointTest, ALimitSlopLeavesTheRowButCorrectsOnlyWhatIsBeyondIt)
{
    struct Case {
        float slop;
        float target_violation;  // the violation the row corrects
    } cases[] = {{0.1f, 0.2f}, {0.5f, 0.0f}};
    for (const Case& c : cases) {
        // The slop belongs to the manager, not to the joint or its limit, and is set before the
        // rows are prepared. The twist is 0.3 too far: a slop of 0.1 leaves 0.2 to correct, a slop
        // of 0.5 leaves nothing.
        manager.m_limit_slop = c.slop;
        CPhJointRagdollF joint(&manager);
        OwnParams(joint);
        bodies[0].SetTM(Rotation(0, 0.3f).Multiply(Rotation(2, 0.5f)));
        joint.AttachToWorld(&bodies[0], Translation(Vec3()), Translation(Vec3()));
        const float ranges[6] = {0, 0, 0, 0, -0.2f, 0.2f};
        joint.SetLimits(4, ranges, 0.5f, 0.02f);
        ASSERT_EQ(Build(joint), 4) << c.slop;
        EXPECT_NEAR(rows[3].w[CPhJointRow::TARGET], 0.5f * kRate * c.target_violation, 1e-3f) << c.slop;
    }
}

// Five rows hold the hinge. A limit that is exceeded takes the sixth row, and a motor gets a
// seventh only if it drives back into the range; one that pushes further out is dropped. Inside
// the range the motor has the sixth row to itself.
TEST_F(PhHingeJointTest, RowsByLimitAndMotor)
{
    struct Case {
        const char* name;
        float angle;
        bool limit;
        bool motor;
        float velocity;
        int rows;
        uint32_t built;
        float slop = 0;  // the manager's limit slop
    } cases[] = {
        {"free", 0.7f, false, false, 0, 5, 0},
        {"above the limit", 0.7f, true, false, 0, 6, PH_HINGE_LIMIT_ABOVE},
        {"above the limit by more than the slop", 0.7f, true, false, 0, 6, PH_HINGE_LIMIT_ABOVE, 0.15f},
        {"limit and motor pushing back", 0.7f, true, true, -1, 7, PH_HINGE_LIMIT_ABOVE | PH_HINGE_MOTOR_AFTER_LIMIT},
        {"limit and motor pushing on", 0.7f, true, true, 1, 6, PH_HINGE_LIMIT_ABOVE},
        {"motor inside the range", 0.2f, true, true, 1, 6, PH_HINGE_MOTOR_ALONE},
    };
    for (const Case& k : cases) {
        // Set for each case, since the manager outlives the joint and would otherwise carry the
        // slop into the next case.
        manager.m_limit_slop = k.slop;
        CPhJointHinge2F joint(&manager);
        OwnParams(joint);
        // Turning the world frame by the angle about Y is read as a positive hinge angle, so 0.7
        // lies 0.2 above the bound of 0.5.
        joint.AttachToWorld(&bodies[0], Translation(Vec3()), Rotation(1, k.angle));
        joint.SetLimits(k.limit, -0.5f, 0.5f, 0.3f);
        joint.SetMotor(k.motor, k.velocity, 4.0f);
        ASSERT_EQ(Build(joint), k.rows) << k.name;
        EXPECT_EQ(joint.m_built_rows, k.built) << k.name;
        const CPhJointRow& sixth = rows[5];
        if (k.built & PH_HINGE_LIMIT_ABOVE) {
            ExpectVec(sixth.Get(CPhJointRow::ANG0), Vec3(0, -1, 0));
            // Without slop the target is 0.2 * 60 * 0.3 = 3.6; with a slop of 0.15 only 0.05
            // counts, which gives 0.9.
            EXPECT_NEAR(sixth.w[CPhJointRow::TARGET], (0.2f - k.slop) * kRate * 0.3f, 1e-4f) << k.name;
            EXPECT_EQ(sixth.w[CPhJointRow::UPPER], FLT_MAX);
        }
        if (k.built & PH_HINGE_MOTOR_ALONE) {
            ExpectVec(sixth.Get(CPhJointRow::ANG0), Vec3(0, 1, 0));
            EXPECT_EQ(sixth.w[CPhJointRow::LOWER], -4.0f);
            EXPECT_EQ(sixth.w[CPhJointRow::UPPER], 4.0f);
            // The motor's target is its velocity as given, without the rate or an error reduction,
            // and its force of 4 bounds the row both ways.
            EXPECT_EQ(sixth.w[CPhJointRow::TARGET], 1.0f);
        }
    }
}

// The hinge has one limit and one motor, so index 1 is refused for both.
TEST_F(PhHingeJointTest, OnlyIndexZeroAndCloneKeepsRecords)
{
    CPhJointHinge2F joint(&manager);
    CPhJointLimit limit{-1, 1, {0, 0}, 0.2f, 0, 0};
    CPhJointMotor motor{3, 2, 0, 0};
    EXPECT_EQ(joint.SetLimit(1, 1, limit), 0);
    EXPECT_EQ(joint.SetMotor(1, 1, motor), 0);
    EXPECT_EQ(joint.SetLimit(0, 1, limit), 1);
    EXPECT_EQ(joint.SetMotor(0, 1, motor), 1);
    joint.AttachToWorld(&bodies[0], Translation(Vec3(0, 1, 0)), Rotation(1, 0.3f));
    CPhJointF* copy = joint.Clone(&manager);
    ASSERT_NE(copy, nullptr);
    auto* hinge = static_cast<CPhJointHinge2F*>(copy);
    EXPECT_EQ(hinge->GetType(), PH_JOINT_HINGE2);
    // A clone keeps the records and frames but is attached to no body, so it has to be attached
    // before use.
    EXPECT_EQ(hinge->m_body0, nullptr);
    EXPECT_EQ(hinge->m_limit.upper, 1.0f);
    EXPECT_TRUE(MotorOn(hinge->m_motor));
    // Element 7 is the Y translation of the row-major matrix, the 1 given to AttachToWorld.
    EXPECT_EQ(hinge->m_frame0.m[7], 1.0f);
    // The caller owns the clone and may delete it through the base pointer.
    delete copy;
}

} // namespace
} // namespace phys_test
