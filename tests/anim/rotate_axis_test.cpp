/*
 * Drives RotateAxisToward on matrices that start with identity axes and a translation of (1, 2,
 * 0). One test covers turns that change the matrix, the other covers targets that must leave all
 * sixteen elements exactly as they were. Both read the return value, 1 for a turn and 0 for none,
 * and the rotation handed back through the last argument.
 */
#include "anim/rotate_axis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Matrix44 Placed(const Vec3& origin)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(origin);
    return m;
}

void ExpectNear(const Vec3& a, const Vec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

} // namespace

TEST(RotateAxisToward, TurnsTheAxisAboutTheOriginWithGainLimitAndTheAppliedRotation)
{
    struct Case {
        int axis;
        Vec3 target;
        float limit, gain;
        Vec3 expected_axis;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {0, {1, 5, 0}, 100.0f, 1.0f, {0, 1, 0}},       // x onto +y
        {2, {1, 5, 0}, 100.0f, 1.0f, {0, 1, 0}},       // z onto +y (about -x)
        {0, {1, 5, 0}, 100.0f, 0.5f, {h, h, 0}},       // half the angle
        {0, {1, 5, 0}, 0.7853982f, 1.0f, {h, h, 0}},   // held at 45 degrees
        {0, {-1, 2, 0}, 100.0f, 1.0f, {-1, 0, 0}},     // opposite: any perpendicular axis, still reaches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        // Seen from this origin, the target (1, 5, 0) lies at (0, 3, 0), straight along +y, and
        // (-1, 2, 0) lies at (-2, 0, 0), straight back along x.
        Matrix44 m = Placed({1, 2, 0});
        Matrix44 applied;
        ASSERT_EQ(1, RotateAxisToward(m, c.axis, c.target, c.limit, c.gain, &applied));
        ExpectNear(m.GetColumn(c.axis), c.expected_axis);
        ExpectNear(m.GetTranslation(), {1, 2, 0});
        ExpectNear(Mat34RotateVector(applied, Placed({0, 0, 0}).GetColumn(c.axis)), c.expected_axis);
        const Vec3 x = m.GetAxisX(), y = m.GetAxisY(), z = m.GetAxisZ();
        EXPECT_NEAR(Vec3Dot(Vec3Cross(x, y), z), 1.0f, 1e-5f); // still a rotation
    }
}

TEST(RotateAxisToward, ATargetAtTheOriginOrAlreadyAlongTheAxisChangesNothing)
{
    // On the origin, a millionth of a unit from it, and 0.001 aside at a distance of 8, an angle
    // of about 0.000125 radians.
    for (const Vec3& target : {Vec3(1, 2, 0), Vec3(1.000001f, 2, 0), Vec3(9, 2.001f, 0)}) {
        Matrix44 m = Placed({1, 2, 0});
        const Matrix44 before = m;
        Matrix44 applied;
        // Spoils the output first, so the 1 read at the end shows that identity is written even
        // when 0 is returned.
        applied.m[0] = 5.0f;
        EXPECT_EQ(0, RotateAxisToward(m, 0, target, 1.0f, 1.0f, &applied));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(before.m[i], m.m[i]);
        EXPECT_EQ(1.0f, applied.m[0]);
    }
}
