// The biped's knee solve: reachable targets keep both segment lengths and
// bend in the plane of the knee direction, an unreachable target puts the
// knee halfway, and degenerate inputs never give NaN.
#include "anim/biped.h"
#include "anim/biped_aim.h"
#include "foundation/math/look_at.h"
#include "foundation/math/heading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BipedLeg, TheKneeKeepsTheSegmentLengthsOrSitsHalfwayOutOfReach)
{
    const Vec3 hip(0.0f, 1.0f, 0.0f);
    const Vec3 forward(0.0f, 0.0f, 1.0f);
    const struct {
        Vec3 target;
        bool reachable;
    } kCases[] = {
        {Vec3(0.0f, 0.2f, 0.0f), true},
        {Vec3(0.3f, 0.3f, 0.2f), true},
        {Vec3(0.0f, -0.2f, 0.0f), false},  // 1.2 away, the chain reaches 0.9
        {Vec3(0.0f, 0.9f, 0.0f), true},    // closer than the difference of the lengths
    };
    for (const auto& c : kCases) {
        const Vec3 knee = SolveKneePosition(hip, c.target, forward, 0.5f, 0.4f);
        ASSERT_TRUE(std::isfinite(knee.x) && std::isfinite(knee.y) && std::isfinite(knee.z));
        if (!c.reachable) {
            EXPECT_NEAR(knee.y, 0.4f, 1e-6f);
            continue;
        }
        if (Vec3Length(Vec3Sub(c.target, hip)) >= 0.1f) {
            EXPECT_NEAR(Vec3Length(Vec3Sub(knee, hip)), 0.5f, 1e-5f);
            EXPECT_NEAR(Vec3Length(Vec3Sub(c.target, knee)), 0.4f, 1e-5f);
        }
    }
    // Straight down: the knee leaves the line towards the knee direction.
    const Vec3 knee = SolveKneePosition(hip, Vec3(0.0f, 0.2f, 0.0f), forward, 0.5f, 0.4f);
    EXPECT_NEAR(knee.x, 0.0f, 1e-6f);
    EXPECT_GT(knee.z, 0.1f);
    // The target on the hip, and a knee direction along the leg: no NaN.
    for (const Vec3& k : {forward, Vec3(0.0f, -1.0f, 0.0f)}) {
        for (const Vec3& t : {hip, Vec3(0.0f, 0.3f, 0.0f)}) {
            const Vec3 p = SolveKneePosition(hip, t, k, 0.5f, 0.4f);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    }
}

// A knee direction that gives no plane (zero, or along the hip-target line) still bends the knee off
// the line by the segment lengths, so the foot lands on the target instead of beyond it.
TEST(BipedLeg, AKneeDirectionWithoutAPlaneStillKeepsBothLengths)
{
    const Vec3 hip(0.0f, 1.0f, 0.0f), target(0.0f, 0.3f, 0.0f);  // 0.7 away, bones of 0.42
    for (const Vec3& k : {Vec3(), Vec3(0.0f, -1.0f, 0.0f), Vec3(0.0f, 2.0f, 0.0f)}) {
        const Vec3 knee = SolveKneePosition(hip, target, k, 0.42f, 0.42f);
        EXPECT_NEAR(Vec3Length(Vec3Sub(knee, hip)), 0.42f, 1e-5f) << k.y;
        EXPECT_NEAR(Vec3Length(Vec3Sub(target, knee)), 0.42f, 1e-5f) << k.y;
        EXPECT_NEAR(knee.y, 0.65f, 1e-5f) << k.y;  // halfway down, off the line by 0.224
    }
}

// A matrix aimed along a direction turns its third axis onto it, from any start, and keeps its
// place and its orthonormal axes.
TEST(BipedLeg, AnAimedMatrixPointsItsThirdAxisAlongTheDirection)
{
    const struct {
        Vec3 axis;
        float angle;
        Vec3 direction;
    } kCases[] = {
        {Vec3(0.0f, 1.0f, 0.0f), 0.0f, Vec3(1.0f, 0.0f, 0.0f)},    // a quarter turn to +x
        {Vec3(0.0f, 1.0f, 0.0f), 0.0f, Vec3(0.0f, 1.0f, 1.0f)},    // 45 degrees up
        {Vec3(1.0f, 2.0f, 3.0f), 0.7f, Vec3(-3.0f, -1.0f, 2.0f)},  // a turned start, behind and down
        {Vec3(0.0f, 0.0f, 1.0f), 2.5f, Vec3(0.1f, -0.2f, -1.0f)},
    };
    for (const auto& c : kCases) {
        Matrix44 m;
        AxisAngleMatrix(Vec3GetNormalized(c.axis), c.angle, 0.0f, m);
        m.SetTranslation(Vec3(1.0f, 2.0f, 3.0f));
        AimMatrixAt(m, c.direction);
        EXPECT_NEAR(Vec3Dot(m.GetAxisZ(), Vec3GetNormalized(c.direction)), 1.0f, 1e-5f) << c.angle;
        EXPECT_NEAR(Vec3Length(Vec3Sub(m.GetTranslation(), Vec3(1.0f, 2.0f, 3.0f))), 0.0f, 1e-6f);
        EXPECT_NEAR(Vec3Dot(m.GetAxisX(), m.GetAxisY()), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Length(m.GetAxisX()), 1.0f, 1e-5f);
    }
}

TEST(BipedLeg, SignedAcosHoldsItsArgumentAndTakesTheSign)
{
    EXPECT_FLOAT_EQ(SignedAcos(1.5f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(SignedAcos(-2.0f, -1.0f), -3.1415927f);
    EXPECT_FLOAT_EQ(SignedAcos(0.0f, -0.5f), -1.5707964f);
    const Vec3 v = Vec3DivScalar(Vec3(1.0f, -2.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(v.y, -1.0f);
}

} // namespace
