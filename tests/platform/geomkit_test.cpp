/*
 * Tests the numeric parts of the geometry kit against results worked out by hand: real roots of
 * polynomials up to degree 4, the points where a segment meets an oriented box, and the fitting of
 * a box to a point set. The first three groups call the functions directly, and the last one goes
 * through the interface that GetGeometryKit returns. Boxes are given as a centre, three unit axes
 * and half sizes. Fitted boxes are checked by their properties, such as enclosing the points
 * tightly, because the order and sign of their axes are not fixed.
 */
#include "foundation/geometry_kit.h"
#include "platform/geomkit/box_fit.h"
#include "platform/geomkit/polynomial_roots.h"
#include "platform/geomkit/segment_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Roots come back sorted and a repeated root is reported once: x^2 - 4x + 4 gives a count of 1
// with the root 2. The zero polynomial, which every x solves, gives 0 roots.
TEST(PolynomialRoots, RealRootsInAscendingOrder)
{
    struct {
        std::vector<double> c;  // c[0] + c[1] x + ...
        std::vector<double> roots;
    } const cases[] = {
        {{24, -50, 35, -10, 1}, {1, 2, 3, 4}},         // (x-1)(x-2)(x-3)(x-4)
        {{4, 0, -5, 0, 1}, {-2, -1, 1, 2}},            // biquadratic
        {{1, 0, 1}, {}},                               // x^2 + 1
        {{4, -4, 1}, {2}},                             // double root
        {{-1, 2, 0, -2, 1}, {-1, 1}},                  // (x-1)^3 (x+1)
        {{1, 0, 0, 0, 1}, {}},                         // x^4 + 1
        {{-6, 11, -6, 1, 0}, {1, 2, 3}},               // leading zero lowers the degree
        {{3, 2}, {-1.5}},                              // linear
        {{-8, 0, 0, 1}, {2}},                          // one real root of a cubic
        {{5}, {}},                                     // constant
        {{0, 0, 0}, {}},                               // zero everywhere
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        double roots[4];
        // The second argument is the degree, one less than the number of coefficients. The case
        // with a leading zero therefore passes degree 4 for what is really a cubic.
        const int count = FindPolynomialRoots(c.c.data(), static_cast<int>(c.c.size()) - 1, roots);
        // Has to stop the test on a mismatch, because the loop below indexes the expected roots by
        // the returned count.
        ASSERT_EQ(count, static_cast<int>(c.roots.size())) << "case " << n;
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-6) << "case " << n << " root " << i;
    }
    double roots[4];
    // x^5 + x has the real root 0, so the count of 0 means that the degree is refused, not that no
    // root exists. The output array has room for four.
    const double degree5[6] = {0, 1, 0, 0, 0, 1};
    EXPECT_EQ(FindPolynomialRoots(degree5, 5, roots), 0);
}

TEST(PolynomialRoots, BallisticQuarticFindsBothFlightTimes)
{
    // Flight times of a throw 300 units away and 50 up at speed 250 with gravity -98.1:
    // (g^2 / 4) T^4 - (g dy + s^2) T^2 + |D|^2 = 0.
    const double g = -98.1, dx = 300, dy = 50, s = 250;
    // The odd coefficients are 0, so this is a quadratic in T^2 and its roots come in pairs of
    // opposite sign. With these numbers T is about 1.32 and 4.71, the flat and the high throw.
    const double c[5] = {dx * dx + dy * dy, 0, -(g * dy + s * s), 0, g * g / 4};
    double roots[4];
    ASSERT_EQ(FindPolynomialRoots(c, 4, roots), 4);
    for (double t : roots) {
        // The tolerance is scaled by the constant term, 92500, since the terms that cancel here
        // are of that size or larger.
        EXPECT_NEAR(c[4] * t * t * t * t + c[2] * t * t + c[0], 0.0, 1e-6 * c[0]);
        if (t > 0) {
            // Works back from the flight time to the launch velocity: dy = vy * t + g * t^2 / 2
            // solved for vy. Its length must be the given speed, which checks the equation as well
            // as its roots.
            const double vx = dx / t, vy = dy / t - g * t / 2;
            EXPECT_NEAR(std::sqrt(vx * vx + vy * vy), s, 1e-6 * s);
        }
    }
    EXPECT_NEAR(roots[0], -roots[3], 1e-9 * roots[3]);
}

// The last three arguments are half sizes, so an ex of 1 makes a box 2 wide.
t_kit_box AxisBox(float cx, float cy, float cz, float ex, float ey, float ez)
{
    return {{cx, cy, cz}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {ex, ey, ez}};
}

// The direction is the whole way from start to end and not a unit vector: from x = -5 a direction
// of 10 ends at 5, while 3 ends at -2, short of the face at -1. A start inside the box counts as
// the first point, and a single touch gives one point.
TEST(SegmentBox, PointsAreTheEndsOfTheInsidePart)
{
    const t_kit_box box = AxisBox(0, 0, 0, 1, 2, 3);
    float points[2][3];
    struct {
        float origin[3], direction[3];
        int count;
        float first[3], second[3];
    } const cases[] = {
        {{-5, 0, 0}, {10, 0, 0}, 2, {-1, 0, 0}, {1, 0, 0}},   // straight through
        {{0, 0, 0}, {5, 0, 0}, 2, {0, 0, 0}, {1, 0, 0}},      // starts inside
        {{-5, 0, 0}, {4, 0, 0}, 1, {-1, 0, 0}, {}},           // ends on a face
        {{-5, 0, 0}, {3, 0, 0}, 0, {}, {}},                   // stops short
        {{-5, 2.5f, 0}, {10, 0, 0}, 0, {}, {}},               // parallel, just outside
        {{-5, 2, 0}, {10, 0, 0}, 2, {-1, 2, 0}, {1, 2, 0}},   // slides along a face
    };
    for (const auto& c : cases) {
        const int count = SegmentBoxPoints(c.origin, c.direction, box, points);
        ASSERT_EQ(count, c.count) << c.origin[0] << "," << c.origin[1];
        // The coordinates are compared only as far as the count says points were written; the
        // empty braces in the table stand for points that do not exist.
        for (int k = 0; k < 3 && count > 0; ++k)
            EXPECT_NEAR(points[0][k], c.first[k], 1e-6);
        for (int k = 0; k < 3 && count > 1; ++k)
            EXPECT_NEAR(points[1][k], c.second[k], 1e-6);
    }
    // A rotated box: 45 degrees about z, the segment along x meets it at +-sqrt(2).
    const float r = std::sqrt(0.5f);
    // Turned by 45 degrees, the box has two of its upright edges on the x axis, at half the
    // diagonal of a 2 x 2 square, about 1.414 from the centre.
    const t_kit_box turned = {{0, 0, 0}, {{r, r, 0}, {-r, r, 0}, {0, 0, 1}}, {1, 1, 1}};
    const float origin[3] = {-3, 0, 0}, direction[3] = {6, 0, 0};
    ASSERT_EQ(SegmentBoxPoints(origin, direction, turned, points), 2);
    EXPECT_NEAR(points[0][0], -std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(points[1][0], std::sqrt(2.0f), 1e-5);
}

// Checks that the box encloses every point and touches the set on all six faces.
void ExpectTightEnclosing(const t_kit_box& box, const std::vector<float>& pts)
{
    // Starts inverted so that the first point sets both ends of the range on each axis.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t p = 0; p < pts.size(); p += 3)
        for (int i = 0; i < 3; ++i) {
            // The distance of the point from the centre, measured along axis i of the box. This is
            // a length only if the axis is a unit vector, which is checked below.
            float d = 0;
            for (int k = 0; k < 3; ++k)
                d += box.axes[i][k] * (pts[p + k] - box.centre[k]);
            lo[i] = std::min(lo[i], d);
            hi[i] = std::max(hi[i], d);
        }
    for (int i = 0; i < 3; ++i) {
        // Grows with the box, as float error does: a half size of 2 allows 0.0003.
        const float tol = 1e-4f * (1 + box.extents[i]);
        EXPECT_NEAR(lo[i], -box.extents[i], tol) << "axis " << i;
        EXPECT_NEAR(hi[i], box.extents[i], tol) << "axis " << i;
        float length = 0;
        for (int k = 0; k < 3; ++k)
            length += box.axes[i][k] * box.axes[i][k];
        // This is the squared length, which needs no root since 1 is its own square.
        EXPECT_NEAR(length, 1.0f, 1e-5);
    }
}

TEST(BoxFit, FindsTheBoxOfARotatedCloudDespiteASkewedCluster)
{
    // Points of a 4 x 2 x 1 box turned about two axes, with a cluster near one
    // corner that pulls the principal axes away from the box's own axes.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float c1 = std::cos(0.5f), s1 = std::sin(0.5f), c2 = std::cos(0.3f), s2 = std::sin(0.3f);
    // Turns a point by 0.5 about z, then by 0.3 about x, and moves it by (10, -3, 1). The
    // rotations are about the origin, so that offset is also the centre of the finished box.
    auto place = [&](float x, float y, float z, std::vector<float>& out) {
        const float x1 = c1 * x - s1 * y, y1 = s1 * x + c1 * y;     // about z
        const float y2 = c2 * y1 - s2 * z, z2 = s2 * y1 + c2 * z;    // about x
        out.insert(out.end(), {x1 + 10, y2 - 3, z2 + 1});
    };
    std::vector<float> pts;
    // The three bits of corner choose the signs of x, y and z, so the loop places all eight
    // corners and they alone fix the box.
    for (int corner = 0; corner < 8; ++corner)
        place(corner & 1 ? 2 : -2, corner & 2 ? 1 : -1, corner & 4 ? 0.5f : -0.5f, pts);
    // x stays within 1.6 to 2, y within 0.6 to 1 and z within -0.4 to 0.4. The cluster is thus
    // inside the box and shifts the weight of the set without changing its bounds.
    for (int i = 0; i < 60; ++i)
        place(1.8f + 0.2f * unit(random), 0.8f + 0.2f * unit(random), 0.4f * unit(random), pts);

    t_kit_box box;
    ASSERT_EQ(FitBoxToPoints(pts.data(), static_cast<int>(pts.size() / 3), &box), 1);
    ExpectTightEnclosing(box, pts);
    // The half sizes 2, 1 and 0.5 multiply to 1, and doubling all three sides gives 8. The check
    // allows 1 percent.
    const float volume = 8 * box.extents[0] * box.extents[1] * box.extents[2];
    EXPECT_NEAR(volume, 8.0f, 0.08f);
    EXPECT_NEAR(box.centre[0], 10, 1e-3);
}

TEST(BoxFit, DegenerateSets)
{
    t_kit_box box;
    const float one[3] = {1, 2, 3};
    // One point is a valid set and gives a box of size 0 centred on it, while an empty set is
    // refused with 0.
    ASSERT_EQ(FitBoxToPoints(one, 1, &box), 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(box.centre[k], one[k]);
        EXPECT_FLOAT_EQ(box.extents[k], 0);
    }
    EXPECT_EQ(FitBoxToPoints(one, 0, &box), 0);

    // A flat rotated rectangle: one extent 0, the others its half sides.
    std::vector<float> flat;
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    // Four x values by two y values make the 8 points passed below. Those at x = 0 and x = 1 lie
    // on the long sides and do not enlarge the rectangle.
    for (float x : {-3.0f, 3.0f, 0.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            flat.insert(flat.end(), {c * x - s * y, s * x + c * y, 5});
    ASSERT_EQ(FitBoxToPoints(flat.data(), 8, &box), 1);
    ExpectTightEnclosing(box, flat);
    std::vector<float> extents(box.extents, box.extents + 3);
    std::sort(extents.begin(), extents.end());
    EXPECT_NEAR(extents[0], 0, 1e-5);
    EXPECT_NEAR(extents[1], 1, 1e-4);
    EXPECT_NEAR(extents[2], 3, 1e-4);
}

TEST(GeometryKit, IsInstalledByThePlatformLibrary)
{
    IGeometryKit* kit = GetGeometryKit();
    ASSERT_NE(kit, nullptr);
    const float origin[3] = {-5, 0, 0}, direction[3] = {10, 0, 0};
    float points[2][3];
    // Called through the interface to show that the installed kit works and is not just non-null.
    // The segment enters at x = -1 and leaves at x = 1.
    EXPECT_EQ(kit->IntersectSegmentBox(origin, direction, AxisBox(0, 0, 0, 1, 1, 1), points), 2);
}

}  // namespace
