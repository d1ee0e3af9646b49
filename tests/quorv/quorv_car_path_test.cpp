// The car's path: the smooth interior handles, arc lengths, evaluation clamped at both ends.
#include "quorv/car/quorv_car_path.h"

#include <gtest/gtest.h>

namespace {

// A tolerance of 0 makes this an exact comparison. The tests use it for the end handles, which
// Build has to leave exactly as SetPoint was given them.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(QuorvCarPath, TheInteriorHandlesSolveTheSmoothnessSystem)
{
    const Vec3 points[6] = {{0, 0, 0}, {10, 0, 2}, {20, 1, 0}, {25, 0, 10}, {20, 0, 20}, {10, -1, 25}};
    const Vec3 first(3, 0, 1), last(-4, 0, 2);
    CQuorvCarPath path;
    ASSERT_EQ(path.Allocate(6), 1);
    for (int i = 0; i < 6; ++i)
        path.SetPoint(i, points[i], i == 0 ? &first : i == 5 ? &last : nullptr);
    ASSERT_EQ(path.Build(), 1);
    ExpectNear(path.GetPoint(0).handle, first, 0.0f, "the first handle as given");
    ExpectNear(path.GetPoint(5).handle, last, 0.0f, "the last handle as given");
    // For each interior point the handles obey H(i-1) + 4 H(i) + H(i+1) = P(i+1) - P(i-1), which
    // keeps the second derivative continuous where two pieces meet. At i = 1 the right side is
    // (20, 1, 0) - (0, 0, 0) = (20, 1, 0).
    for (int i = 1; i < 5; ++i) {
        const Vec3 lhs = Vec3Add(Vec3Add(path.GetPoint(i - 1).handle, Vec3Scale(path.GetPoint(i).handle, 4.0f)),
                                 path.GetPoint(i + 1).handle);
        ExpectNear(lhs, Vec3Sub(points[i + 1], points[i - 1]), 1e-4f, std::to_string(i).c_str());
    }
    // Arc lengths grow from 0 and are at least the chords.
    EXPECT_EQ(path.GetPoint(0).length, 0.0f);
    // A curve between two points cannot be shorter than the straight line between them; the 1e-3
    // only leaves room for numeric error in the computed length.
    for (int i = 1; i < 6; ++i)
        EXPECT_GE(path.GetPoint(i).length - path.GetPoint(i - 1).length,
                  Vec3Length(Vec3Sub(points[i], points[i - 1])) - 1e-3f) << i;
    EXPECT_EQ(path.GetLength(), path.GetPoint(5).length);
}

TEST(QuorvCarPath, AStraightPathEvaluatesAlongItsLengthAndClampsBothEnds)
{
    // Three points 10 apart on X with handles of a third of that: a uniformly walked line.
    CQuorvCarPath path;
    ASSERT_EQ(path.Allocate(3), 1);
    const Vec3 handle(10.0f / 3.0f, 0, 0);
    path.SetPoint(0, Vec3(0, 0, 0), &handle);
    path.SetPoint(1, Vec3(10, 0, 0), nullptr);
    path.SetPoint(2, Vec3(20, 0, 0), &handle);
    ASSERT_EQ(path.Build(), 1);
    // The one unknown follows from 10/3 + 4 H + 10/3 = 20, so H = 10/3, the same as the given
    // ends.
    ExpectNear(path.GetPoint(1).handle, handle, 1e-5f, "the middle handle");
    EXPECT_NEAR(path.GetLength(), 20.0f, 1e-3f);
    struct {
        const char* what;
        float a;
        Vec3 position;
    } const cases[] = {
        {"before the start", -5.0f, {0, 0, 0}},
        {"in the first piece", 5.0f, {5, 0, 0}},
        {"on the middle point", 10.0f, {10, 0, 0}},
        {"in the second piece", 15.0f, {15, 0, 0}},
        {"past the end", 25.0f, {20, 0, 0}},
    };
    // Distances outside 0 to 20 give the end points, and the tangent there stays 3 x 10/3 = 10
    // instead of dropping to zero. The third output is zero because the line is walked evenly.
    for (const auto& c : cases) {
        Vec3 p, t, s;
        path.Evaluate(c.a, &p, &t, &s);
        ExpectNear(p, c.position, 0.02f, c.what);
        ExpectNear(t, Vec3(10, 0, 0), 1e-3f, c.what);
        ExpectNear(s, Vec3(0, 0, 0), 1e-3f, c.what);
    }
}

TEST(QuorvCarPath, TwoPointsNeedNoSolveAndFewerAreRefused)
{
    CQuorvCarPath path;
    // One point makes no piece, so Allocate refuses it and Build on the same path fails as well.
    // The later Allocate(2) shows that the object can still be used after the refusal.
    EXPECT_EQ(path.Allocate(1), 0);
    EXPECT_EQ(path.Build(), 0);
    ASSERT_EQ(path.Allocate(2), 1);
    const Vec3 h0(0, 0, 4), h1(4, 0, 0);
    path.SetPoint(0, Vec3(0, 0, 0), &h0);
    path.SetPoint(1, Vec3(10, 0, 10), &h1);
    ASSERT_EQ(path.Build(), 1);
    ExpectNear(path.GetPoint(0).handle, h0, 0.0f, "h0");
    ExpectNear(path.GetPoint(1).handle, h1, 0.0f, "h1");
    Vec3 p, t;
    // The third output may be null. At distance 0 the tangent is three times the first handle, 3 x
    // 4 = 12 on Z.
    path.Evaluate(0.0f, &p, &t, nullptr);
    ExpectNear(t, Vec3(0, 0, 12), 1e-4f, "the start tangent is 3 H0");
}

} // namespace
