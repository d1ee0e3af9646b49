// The slider, cylindrical, point-on-line and six-axis joints: their rows for the axis states.
#include "ph_joint_kinds_fixture.h"

#include "physics/core/ph_joint_6dof.h"
#include "physics/core/ph_joint_angles.h"
#include "physics/core/ph_joint_cylindrical.h"
#include "physics/core/ph_joint_ponline.h"
#include "physics/core/ph_joint_slider.h"

#include <cfloat>
#include <memory>

namespace phys_test {
namespace {

using PhSliderJointTest = PhJointKindTest;
using PhCylindricalJointTest = PhJointKindTest;
using PhPointOnLineJointTest = PhJointKindTest;
using Ph6DofJointTest = PhJointKindTest;

// A limit record whose error reduction of 0.3 differs from the joint's own 0.2, so a row's target
// shows which of the two was used. Whether the limit is on is not part of this call; SetLimit
// takes that separately.
constexpr CPhJointLimit Limit(float lower, float upper, float errred = 0.3f)
{
    return CPhJointLimit{lower, upper, {FLT_MAX, FLT_MAX}, errred, 0.01f, 0};
}

// Five rows hold the slider, and a single sixth row serves either the motor or the limit.
TEST_F(PhSliderJointTest, RowsFrictionAndLimit)
{
    CPhJointSliderF joint(&manager);
    OwnParams(joint);
    // Body and world frame share the tilt, so there is no error to correct, while the body's Z
    // differs from the world's and the motor row below must follow the body.
    bodies[0].SetTM(Rotation(0, 0.3f));
    joint.AttachToWorld(&bodies[0], Translation(Vec3()), Rotation(0, 0.3f));
    ASSERT_EQ(Build(joint), 5);
    for (int i = 2; i < 5; ++i)
        EXPECT_NEAR(rows[i].w[CPhJointRow::TARGET], 0.0f, 1e-5f) << i;

    // A motor with velocity 0 and force 2.5 acts as friction: its target is 0 and its force is
    // bounded to 2.5 either way.
    joint.SetMotor(1, 0, 2.5f);
    ASSERT_EQ(Build(joint), 6);
    ExpectVec(rows[5].Get(CPhJointRow::LIN0), bodies[0].m_tm.GetAxisZ());
    ExpectVec(rows[5].Get(CPhJointRow::ANG0), Vec3());
    EXPECT_EQ(rows[5].w[CPhJointRow::LOWER], -2.5f);
    EXPECT_EQ(rows[5].w[CPhJointRow::UPPER], 2.5f);
    EXPECT_EQ(rows[5].w[CPhJointRow::TARGET], 0.0f);
    EXPECT_EQ(joint.m_sixth_row, PH_SLIDER_MOTOR_ROW);

    // The body now sits 1.25 along the axis, past the upper bound: 1 - 1.25 = -0.25. The motor was
    // not switched off, yet the count stays 6 because the limit takes over the sixth row. Its
    // target is -0.25 * 60 * 0.3 = -4.5, and the upper bound 0 lets it push back only.
    joint.AttachToWorld(&bodies[0], Translation(Vec3()), Translation(Vec3(0, 0, -1.25f)));
    joint.SetLimit(1, 0.0f, 1.0f, 0.3f);
    ASSERT_EQ(Build(joint), 6);
    EXPECT_NEAR(joint.m_violation, -0.25f, 1e-6f);
    EXPECT_EQ(rows[5].w[CPhJointRow::LOWER], -2e21f);
    EXPECT_EQ(rows[5].w[CPhJointRow::UPPER], 0.0f);
    EXPECT_NEAR(rows[5].w[CPhJointRow::TARGET], -0.25f * kRate * 0.3f, 1e-4f);

    EXPECT_EQ(joint.GetNumMotors(), 3);
    const CPhJointMotor motor{1, 1, 0, 0};
    // The slider's own SetMotor takes a velocity and a force, so the form with an index and a
    // record is called through the base type. It refuses each index although GetNumMotors reports
    // 3.
    CPhJointF& base = joint;
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(base.SetMotor(index, 1, motor), 0);
}

// Index 0 is the motion along the axis, index 1 the turning about it; each can add one row to the
// four that hold the joint.
TEST_F(PhCylindricalJointTest, TurningLimitAndBothMotors)
{
    CPhJointCylindricalF joint(&manager);
    OwnParams(joint);
    // Turning the world frame by -1.3 puts the body at +1.3 relative to it, 0.3 past the upper
    // bound of 1.
    joint.AttachToWorld(&bodies[0], Translation(Vec3()), Rotation(2, -1.3f));
    ASSERT_EQ(Build(joint), 4);
    ASSERT_EQ(joint.SetLimit(1, 1, Limit(-1, 1)), 1);
    ASSERT_EQ(Build(joint), 5);
    EXPECT_NEAR(joint.m_violations[1], -0.3f, 1e-5f);
    ExpectVec(rows[4].Get(CPhJointRow::ANG0), Vec3(0, 0, 1), 1e-5f);
    // The stored violation is -0.3 but the target about +Z is positive, 0.3 * 60 * 0.3 = 5.4: the
    // core's angular velocity is the negated ordinary one, so this turns the body back.
    EXPECT_NEAR(rows[4].w[CPhJointRow::TARGET], 0.3f * kRate * 0.3f, 1e-4f);
    EXPECT_EQ(rows[4].w[CPhJointRow::LOWER], 0.0f);

    // With the turning limit off, only the two motors add rows, the linear one first. The
    // different forces 5 and 7 show that the records are not mixed up.
    joint.SetLimit(1, 0, Limit(-1, 1));
    joint.SetMotor(0, 1, CPhJointMotor{5, 1, 0, 0});
    joint.SetMotor(1, 1, CPhJointMotor{7, 2, 0, 0});
    ASSERT_EQ(Build(joint), 6);
    ExpectVec(rows[4].Get(CPhJointRow::LIN0), Vec3(0, 0, 1));
    EXPECT_EQ(rows[4].w[CPhJointRow::UPPER], 5.0f);
    ExpectVec(rows[5].Get(CPhJointRow::LIN0), Vec3());
    ExpectVec(rows[5].Get(CPhJointRow::ANG0), Vec3(0, 0, 1));
    EXPECT_EQ(rows[5].w[CPhJointRow::UPPER], 7.0f);
    EXPECT_EQ(joint.SetMotor(2, 1, CPhJointMotor{9, 9, 0, 0}), 0);
    int enabled;
    CPhJointMotor motor;
    EXPECT_EQ(joint.GetMotor(2, &enabled, &motor), 0);
}

// The line belongs to body 1 and is the Z axis of its frame; two rows keep body 0's point on it
// and a limit adds a third.
TEST_F(PhPointOnLineJointTest, LineRowsAndLimit)
{
    CPhJointPointOnLineF joint(&manager);
    OwnParams(joint);
    bodies[1].SetTM(Rotation(0, 1.5707964f));  // the line's Z turns to world -Y
    // World -Y is the line's direction, so the body is exactly on the line, 1.5 along it. Both
    // line rows get target 0, and the limit of 1 is exceeded by 0.5.
    bodies[0].SetTM(Translation(Vec3(0, -1.5f, 0)));
    joint.SetBody(0, &bodies[0], Translation(Vec3()));
    joint.SetBody(1, &bodies[1], Translation(Vec3()));
    ASSERT_EQ(Build(joint), 2);
    EXPECT_NEAR(rows[0].w[CPhJointRow::TARGET], 0.0f, 1e-5f);
    EXPECT_NEAR(rows[1].w[CPhJointRow::TARGET], 0.0f, 1e-5f);
    ASSERT_EQ(joint.SetLimit(0, 1, Limit(-1, 1)), 1);
    ASSERT_EQ(Build(joint), 3);
    EXPECT_NEAR(joint.m_violation, -0.5f, 1e-5f);
    ExpectVec(rows[2].Get(CPhJointRow::LIN0), Vec3(0, -1, 0), 1e-5f);
    // The open side is -FLT_MAX here, whereas the slider's limit row uses -2e21; both are compared
    // exactly.
    EXPECT_EQ(rows[2].w[CPhJointRow::LOWER], -FLT_MAX);
    EXPECT_EQ(rows[2].w[CPhJointRow::UPPER], 0.0f);
    int enabled;
    CPhJointLimit limit;
    EXPECT_EQ(joint.GetLimit(1, &enabled, &limit), 0);
}

// Packs one mode of three bits per axis, axis 0 lowest: translations are axes 0 to 2, rotations 3
// to 5. Axes left out are 0. Values are not masked, so each must be below 8.
uint32_t Modes(std::initializer_list<uint32_t> axes)
{
    uint32_t mode = 0, shift = 0;
    for (uint32_t m : axes) {
        mode |= m << shift;
        shift += 3;
    }
    return mode;
}

using Joint6Dof = std::unique_ptr<CPhJoint6DofF>;

TEST_F(Ph6DofJointTest, LockedTranslationsMakeABallJoint)
{
    Joint6Dof joint(CPhJoint6DofF::Create(&manager, Modes({1, 1, 1, 0, 0, 0})));
    ASSERT_TRUE(joint);
    // The mode word also carries counts above the axis bits; this one is the number of locked
    // axes.
    EXPECT_EQ((joint->m_mode >> PH_6DOF_LOCKED_SHIFT) & 0x1f, 3u);
    EXPECT_EQ(joint->GetSize(), int(sizeof(CPhJoint6DofF) + 3 * sizeof(float)));
    OwnParams(*joint);
    bodies[0].SetTM(Translation(Vec3(0.2f, 0, 0)));
    joint->AttachToWorld(&bodies[0], Translation(Vec3()), Rotation(2, 0.5f, Vec3(0, 1, 0)));
    ASSERT_EQ(Build(*joint), 3);
    const Matrix44 f1 = Rotation(2, 0.5f);
    const Vec3 gap(-0.2f, 1, 0);
    for (int i = 0; i < 3; ++i) {
        ExpectVec(rows[i].Get(CPhJointRow::LIN0), f1.GetColumn(i));
        // The rows run along frame 1's axes, not the world's, and correct the whole gap at once,
        // unlike the ball joint with its rate limiter. Row 0: 0.8776 * -0.2 + 0.4794 * 1 = 0.304,
        // times 0.2 * 60 gives about 3.65.
        EXPECT_NEAR(rows[i].w[CPhJointRow::TARGET], kErrRed * kRate * Vec3Dot(f1.GetColumn(i), gap), 1e-4f);
        EXPECT_EQ(rows[i].w[CPhJointRow::UPPER], FLT_MAX);
    }
}

TEST_F(Ph6DofJointTest, ModesAndRecords)
{
    manager.m_params.message_level = 1;
    // Locked (1) cannot be combined with limited (2) or powered (4) alone. Create then returns
    // null and prints the mode word: 3 << 6 is 0xc0, 5 << 6 is 0x140.
    for (uint32_t refused : {3u, 5u}) {
        manager.lines.clear();
        EXPECT_EQ(CPhJoint6DofF::Create(&manager, Modes({0, 0, refused})), nullptr);
        ASSERT_EQ(manager.lines.size(), 1u);
        EXPECT_NE(manager.lines[0].find(refused == 3 ? "0x000000c0" : "0x00000140"), std::string::npos)
            << manager.lines[0];
    }
    Joint6Dof joint(CPhJoint6DofF::Create(&manager, Modes({0, 4, 0, 2, 7, 0})));
    ASSERT_TRUE(joint);
    // Mode 7 is accepted but loses its locked bit and becomes 6, limited and powered. That leaves
    // no locked axis, two limited (3 and 4) and two powered (1 and 4).
    EXPECT_EQ(joint->AxisMode(4), 6);
    EXPECT_EQ((joint->m_mode >> PH_6DOF_LOCKED_SHIFT) & 0x1f, 0u);
    EXPECT_EQ((joint->m_mode >> PH_6DOF_LIMITED_SHIFT) & 7, 2u);
    EXPECT_EQ((joint->m_mode >> PH_6DOF_POWERED_SHIFT) & 7, 2u);
    EXPECT_EQ(joint->SetLimit(3, 1, Limit(-0.25f, 0.25f)), 1);
    EXPECT_EQ(joint->SetLimit(4, 1, Limit(-0.6f, 0.6f)), 1);
    // A record is accepted only for an axis whose mode allows it: axis 0 is free, and axis 3 is
    // limited but not powered.
    EXPECT_EQ(joint->SetLimit(0, 1, Limit(-1, 1)), 0);
    EXPECT_EQ(joint->SetMotor(1, 1, CPhJointMotor{3, 2, 0, 0}), 1);
    EXPECT_EQ(joint->SetMotor(3, 1, CPhJointMotor{3, 2, 0, 0}), 0);

    // Axis 3 (range 0.5) takes the angle test, axis 4 (range 1.2) the plane test.
    OwnParams(*joint);
    // Turning about both X and Y is what makes the angle and plane tests give different values.
    bodies[0].SetTM(Rotation(0, -0.7f).Multiply(Rotation(1, 0.7f)));
    joint->AttachToWorld(&bodies[0], Translation(Vec3()), Translation(Vec3()));
    joint->PrepareRows();
    Vec3 axis;
    float angle_test = 0, plane_test = 0;
    AngularLimitViolation(0, 1, bodies[0].m_tm, -0.25f, 0.25f, &angle_test, &axis);
    AngularLimitViolation(1, 0, bodies[0].m_tm, -0.6f, 0.6f, &plane_test, &axis);
    // Limit records are packed in axis order, not indexed by axis: slot 0 is axis 3 and slot 1 is
    // axis 4.
    EXPECT_NEAR(joint->m_limits[0].violation, angle_test, 1e-5f);
    EXPECT_NEAR(joint->m_limits[1].violation, plane_test, 1e-5f);
    EXPECT_GT(joint->m_limits[0].violation, 0.0f);
    float swapped = 0;
    AngularLimitViolation(0, 0, bodies[0].m_tm, -0.25f, 0.25f, &swapped, &axis);
    EXPECT_GT(std::fabs(swapped - angle_test), 1e-3f);  // the two tests differ here

    // The linear motor on axis 1 acts along y1 (frame 1 turned about Z).
    joint->SetLimit(3, 0, Limit(0, 0));
    joint->SetLimit(4, 0, Limit(0, 0));
    joint->AttachToWorld(&bodies[0], Translation(Vec3()), Rotation(2, 0.5f));
    // Axis 4 is powered too but was never given a motor, so only axis 1 adds a row.
    ASSERT_EQ(Build(*joint), 1);
    ExpectVec(rows[0].Get(CPhJointRow::LIN0), Rotation(2, 0.5f).GetAxisY());
    EXPECT_EQ(rows[0].w[CPhJointRow::UPPER], 3.0f);

    // One limit on and one off lets the clone show that it copies the switch as well as the range.
    // The bodies are not carried over.
    joint->SetLimit(4, 1, Limit(-0.6f, 0.6f));
    std::unique_ptr<CPhJointF> copy(joint->Clone(&manager));
    ASSERT_TRUE(copy);
    auto* clone = static_cast<CPhJoint6DofF*>(copy.get());
    EXPECT_EQ(clone->m_mode, joint->m_mode);
    EXPECT_EQ(clone->m_body0, nullptr);
    EXPECT_EQ(clone->m_limits[1].limit.upper, 0.6f);
    EXPECT_TRUE(LimitOn(clone->m_limits[1].limit));
    EXPECT_FALSE(LimitOn(clone->m_limits[0].limit));
    EXPECT_EQ(clone->m_motors[0].motor.max_force, 3.0f);
    EXPECT_EQ(clone->GetSize(), joint->GetSize());
}

} // namespace
} // namespace phys_test
