// The joints' angle measures on rotations whose answers are known in closed form.
#include "ph_joint_kinds_fixture.h"

#include "physics/core/ph_joint_angles.h"

namespace phys_test {
namespace {

TEST(PhJointAngles, EulerAnglesRegularAndAtThePole)
{
    // The presets of 9 reveal which outputs a call writes; for the identity all three must become
    // 0.
    float a = 9, b = 9, c = 9;
    Matrix44 identity;
    identity.SetIdentity();
    EXPECT_EQ(EulerAnglesFromMatrix(0, identity, &a, &b, &c), 1);
    ExpectVec(Vec3(a, b, c), Vec3());
    // A quarter turn about Y is the pole of order 0, where the first and third angles cannot be
    // told apart. The result is 0, but b still holds the quarter turn and c is 0; a is not
    // checked.
    EXPECT_EQ(EulerAnglesFromMatrix(0, Rotation(1, 1.5707964f), &a, &b, &c), 0);
    EXPECT_FLOAT_EQ(b, 1.5707964f);
    EXPECT_EQ(c, 0.0f);
    // Order 1 reads the rotation about Y first.
    EXPECT_EQ(EulerAnglesFromMatrix(1, Rotation(1, 0.4f).Multiply(Rotation(0, 0.2f)), &a, &b, &c), 1);
    ExpectVec(Vec3(a, b, c), Vec3(0.4f, 0.2f, 0));
    a = b = c = 9;
    // Order 2 is refused with the same result 0 as the pole, but the outputs keep their presets: 9
    // + 9 + 9 = 27.
    EXPECT_EQ(EulerAnglesFromMatrix(2, identity, &a, &b, &c), 0);
    EXPECT_EQ(a + b + c, 27.0f);
}

TEST(PhJointAngles, HingeAngleAgainstItsRange)
{
    struct Case {
        float lower, upper, angle;
        int result;
        float violation;
    } cases[] = {
        {-0.2f, 0.3f, 0.5f, 1, -0.2f},
        {-0.2f, 0.6f, 0.5f, 0, 0.0f},
        {-0.2f, 0.6f, -0.5f, 1, 0.3f},
    };
    for (const Case& k : cases) {
        const float range[2] = {k.lower, k.upper};
        // Starting from 9 proves that an angle inside the range writes 0 and does not leave the
        // output alone.
        float violation = 9;
        EXPECT_EQ(HingeAngleViolation(Rotation(1, k.angle), range, &violation), k.result) << k.angle;
        EXPECT_NEAR(violation, k.violation, 1e-5f) << k.angle;
    }
}

TEST(PhJointAngles, SwingAndTwistViolations)
{
    const Matrix44 kind1_angle = Rotation(1, 0.7f);  // third column (sin 0.7, 0, cos 0.7)
    // Kind 2 is the twist about Z, kinds 0 and 1 are the swings; for a swing, test 1 is the angle
    // test and 0 the plane test. Here the violation stays positive on both sides and the axis
    // flips: a twist of -0.5 against -0.2 gives 0.3 about -Z.
    struct Case {
        const char* name;
        int kind, test;
        Matrix44 r;
        float lower, upper;
        int result;
        float violation;
        Vec3 axis;
    } cases[] = {
        // A pure twist is limited too (no swing to undo): 0.3 beyond the upper bound.
        {"pure twist", 2, 0, Rotation(2, 0.4f), -0.1f, 0.1f, 1, 0.3f, Vec3(0, 0, 1)},
        {"pure twist inside", 2, 0, Rotation(2, 0.05f), -0.1f, 0.1f, 0, 0, Vec3()},
        {"Z turned about", 2, 0, Rotation(0, 3.14159265f), -0.1f, 0.1f, 0, 0, Vec3()},
        {"swing then twist", 2, 0, Rotation(0, 0.3f).Multiply(Rotation(2, 0.5f)), -0.2f, 0.2f, 1, 0.3f,
         Vec3(0, 0, 1)},
        {"twist below", 2, 1, Rotation(0, 0.3f).Multiply(Rotation(2, -0.5f)), -0.2f, 0.2f, 1, 0.3f,
         Vec3(0, 0, -1)},
        {"angle test kind 1", 1, 1, kind1_angle, -0.5f, 0.5f, 1, 0.2f, Vec3(0, 1, 0)},
        {"plane test inside", 0, 0, Rotation(0, -0.2f), -0.5f, 0.5f, 0, 0, Vec3()},
        // c = (0, sin 0.7, cos 0.7): 0.2 beyond the upper plane, corrected about -X.
        {"plane test outside", 0, 0, Rotation(0, -0.7f), -0.5f, 0.5f, 1, 0.2f, Vec3(-1, 0, 0)},
    };
    for (const Case& k : cases) {
        float violation = 0;
        Vec3 axis;
        EXPECT_EQ(AngularLimitViolation(k.kind, k.test, k.r, k.lower, k.upper, &violation, &axis), k.result)
            << k.name;
        // With result 0 the violation and axis are not compared, so these cases promise nothing
        // about them.
        if (k.result) {
            EXPECT_NEAR(violation, k.violation, 1e-4f) << k.name;
            ExpectVec(axis, k.axis, 1e-4f);
        }
    }
}

} // namespace
} // namespace phys_test
