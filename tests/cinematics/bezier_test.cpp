// The Bezier helpers: curves of more than four points by de Casteljau steps,
// their speed and arc length, and the Hermite ease.
#include "cinematics/curves/bezier.h"

#include <gtest/gtest.h>

namespace {

TEST(BezierTest, CurvesOfAnyDegreeKeepEvenlySpacedPointsLinear)
{
    // Points evenly spaced on a line make the curve x = (n - 1)·u with speed n - 1, whatever n is.
    const float points[6] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    float scratch[8];
    for (int n = 3; n <= 6; ++n) {
        SCOPED_TRACE(n);
        float value = -1.0f, slope = -1.0f;
        BezierEval(0.3f, n, 1, 0, points, scratch, &value);
        BezierEval(0.3f, n, 1, 1, points, scratch, &slope);
        EXPECT_NEAR(value, 0.3f * float(n - 1), 1e-5f);
        EXPECT_NEAR(slope, float(n - 1), 1e-5f);
        EXPECT_NEAR(BezierSpeed(0.7f, n, 1, points, scratch), float(n - 1), 1e-5f);
        EXPECT_NEAR(SplineArcLength(1.0f, n, 1, points, scratch), float(n - 1), 1e-5f);
        EXPECT_NEAR(SplineArcLength(0.5f, n, 1, points, scratch), 0.5f * float(n - 1), 1e-5f);
    }
    // Fewer than three points: nothing is written.
    float untouched = 7.0f;
    BezierEval(0.5f, 2, 1, 0, points, scratch, &untouched);
    EXPECT_EQ(untouched, 7.0f);
}

TEST(BezierTest, CubicDerivativesAndAQuarterCircle)
{
    // A 2-D cubic near a quarter of the unit circle: its length is close to π/2.
    const float k = 0.5522847f;
    const float arc[8] = {1.0f, 0.0f, 1.0f, k, k, 1.0f, 0.0f, 1.0f};
    float scratch[10];
    EXPECT_NEAR(SplineArcLength(1.0f, 4, 2, arc, scratch), 1.5707963f, 1e-3f);
    // The second derivative of x(u) = u³ is 6u; another order gives zeros.
    const float cube[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float out = -1.0f;
    BezierCubic(0.5f, 1, 2, cube, &out);
    EXPECT_FLOAT_EQ(out, 3.0f);
    BezierCubic(0.5f, 1, 3, cube, &out);
    EXPECT_EQ(out, 0.0f);
}

TEST(BezierTest, HermiteEaseFromItsSlopes)
{
    for (float u : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_FLOAT_EQ(HermiteEase(u, 1.0f, 1.0f), u);
        EXPECT_FLOAT_EQ(HermiteEase(u, 0.0f, 0.0f), 3.0f * u * u - 2.0f * u * u * u);
    }
    // A stop at the start only: slower than linear early on, still reaching 1.
    EXPECT_LT(HermiteEase(0.1f, 0.0f, 1.0f), 0.1f);
    EXPECT_FLOAT_EQ(HermiteEase(1.0f, 0.0f, 1.0f), 1.0f);
}

}  // namespace
