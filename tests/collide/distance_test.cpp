/*
 * Checks squared-distance functions for points, segments, lines, triangles and turned boxes,
 * together with the nearest points, parameters and region codes they hand back through pointers.
 * Hand-worked cases pin down branch choices, such as ties between equally near pairs, exact
 * thresholds and outputs left untouched on rejection. Random cases compare the segment functions
 * with slower references: a grid of parameter pairs for two segments, and a convex search for a
 * segment against a box. The box tests lay out their points in the box's own frame and carry them
 * into world space before the call.
 */
#include "collide/prim/distance.h"

#include "prim_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A right triangle in the plane z = 0 with legs of 2. Its normal (B - A) x (C - A) is (0, 0, 4),
// so +z is the front side for this vertex order.
const Vec3 kA(0, 0, 0), kB(2, 0, 0), kC(0, 2, 0);

struct t_region_case {
    Vec3 point;
    int region;
    Vec3 closest;
};

TEST(PointTriangleDistSq, EveryRegionFromATable)
{
    const t_region_case cases[] = {
        {Vec3(0.5f, 0.5f, 1), TRI_REGION_FACE, Vec3(0.5f, 0.5f, 0)},
        {Vec3(-1, -1, 0), TRI_REGION_A, kA},
        {Vec3(3, -1, 0), TRI_REGION_B, kB},
        {Vec3(-1, 3, 0), TRI_REGION_C, kC},
        {Vec3(1, -1, 0.5f), TRI_REGION_AB, Vec3(1, 0, 0)},
        {Vec3(2, 2, -1), TRI_REGION_BC, Vec3(1, 1, 0)},
        {Vec3(-1, 1, 0), TRI_REGION_AC, Vec3(0, 1, 0)},
        {Vec3(0, 3, 0), TRI_REGION_C, kC},  // beyond C along e1
    };
    for (const t_region_case& c : cases) {
        int region = -1;
        Vec3 closest, normal;
        // The 0 after the corners turns culling off, which the BC case needs: its point lies
        // behind the triangle at z = -1, with squared distance 1 + 1 + 1 = 3.
        const float dist_sq = PointTriangleDistSq(c.point, kA, kB, kC, 0, &region, &closest, &normal);
        SCOPED_TRACE(testing::Message() << "region " << c.region);
        EXPECT_EQ(region, c.region);
        EXPECT_NEAR(closest.x, c.closest.x, 1e-6f);
        EXPECT_NEAR(closest.y, c.closest.y, 1e-6f);
        EXPECT_NEAR(closest.z, c.closest.z, 1e-6f);
        EXPECT_FLOAT_EQ(dist_sq, Vec3LengthSq(Vec3Sub(c.point, c.closest)));
        EXPECT_EQ(normal.z, 4.0f);
    }
}

TEST(PointTriangleDistSq, AboveTheCentroidIsTheFaceWithTheSquaredHeight)
{
    const Vec3 centroid(2.0f / 3.0f, 2.0f / 3.0f, 0);
    int region = -1;
    Vec3 closest;
    EXPECT_NEAR(PointTriangleDistSq(Vec3(centroid.x, centroid.y, 1.5f), kA, kB, kC, 1, &region, &closest, nullptr),
                2.25f, 1e-6f);
    EXPECT_EQ(region, TRI_REGION_FACE);
    EXPECT_NEAR(closest.x, centroid.x, 1e-6f);
    EXPECT_NEAR(closest.y, centroid.y, 1e-6f);
}

TEST(PointTriangleDistSq, CullRejectsOnlyPointsBehindTheVertexOrder)
{
    const Vec3 above(0.5f, 0.5f, 1);
    EXPECT_EQ(PointTriangleDistSq(above, kA, kB, kC, 1, nullptr, nullptr, nullptr), 1.0f);
    // Swapping A and B turns the normal to (0, 0, -4). With the point one unit above the plane, n
    // . d = -4, and a negative value is rejected when culling is on.
    EXPECT_EQ(PointTriangleDistSq(above, kB, kA, kC, 1, nullptr, nullptr, nullptr), kTriangleRejected);
    EXPECT_EQ(PointTriangleDistSq(above, kB, kA, kC, 0, nullptr, nullptr, nullptr), 1.0f);
    // In the plane: n . d = 0 passes the cull.
    EXPECT_EQ(PointTriangleDistSq(Vec3(0.5f, 0.5f, 0), kB, kA, kC, 1, nullptr, nullptr, nullptr), 0.0f);
}

TEST(PointTriangleDistSq, DegenerateTrianglesAreRejectedWithOutputsUntouched)
{
    // Markers that reveal a write on the rejected path. Two equal corners give a zero normal, so
    // the triangle has no usable plane.
    int region = 77;
    Vec3 closest(9, 9, 9), normal(8, 8, 8);
    EXPECT_EQ(PointTriangleDistSq(Vec3(1, 1, 1), kA, kA, kC, 0, &region, &closest, &normal), kTriangleRejected);
    EXPECT_EQ(region, 77);
    EXPECT_EQ(closest.x, 9.0f);
    EXPECT_EQ(normal.x, 8.0f);

    // Legs 1 and b with |n|^2 = 1e-5 exactly in single precision: not degenerate; one step
    // shorter it is.
    const float b = 0.00316227763f;
    // The cross product of the legs is (0, 0, b), so |n|^2 is b * b. The two calls below straddle
    // the limit only if this product rounds to exactly 1e-5.
    ASSERT_EQ(b * b, 0.00001f);
    EXPECT_LT(PointTriangleDistSq(Vec3(0, 0, 1), kA, Vec3(1, 0, 0), Vec3(0, b, 0), 0, nullptr, nullptr, nullptr),
              kTriangleRejected);
    const float shorter = std::nextafter(b, 0.0f);
    EXPECT_EQ(PointTriangleDistSq(Vec3(0, 0, 1), kA, Vec3(1, 0, 0), Vec3(0, shorter, 0), 0, nullptr, nullptr, nullptr),
              kTriangleRejected);
}

TEST(SegmentSegmentDistSq, SpecialPairs)
{
    float s = -1, t = -1;
    // Crossing perpendicular segments.
    EXPECT_EQ(SegmentSegmentDistSq(Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, -1, 0), Vec3(0, 1, 0), &s, &t), 0.0f);
    EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(t, 0.5f);
    // End points closest.
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 1, 0), Vec3(2, 3, 0), &s, &t), 2.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(t, 0.0f);
    // Parallel, same way, B0 > 0: s = 0, t = min(1, -B0 / A01).
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(-0.5f, 1, 0), Vec3(0.5f, 1, 0), &s, &t),
                    1.0f);
    // Many pairs are equally near here, so the exact parameters fix which one is returned. B0 is
    // 0.5 and A01 is -1, giving t = 0.5 and the point (0, 1, 0) above a0.
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(-2, 1, 0), Vec3(-1, 1, 0), &s, &t), 2.0f);
    // Here -B0 / A01 is 2, beyond the end, so t is cut to 1 and b1 = (-1, 1, 0) is the partner of
    // a0.
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(t, 1.0f);
    // Parallel, against each other, B0 >= 0: s = t = 0 and |a0 - b0|^2.
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(-1, 1, 0), Vec3(-2, 1, 0), &s, &t), 2.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(t, 0.0f);
    // A first segment of zero length: s = 1, t = 0 although (0, 1, 0) is nearer.
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(-1, 1, 0), &s, &t), 2.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(t, 0.0f);
    // A second segment of zero length stays finite.
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(1, 1, 0), Vec3(1, 1, 0), &s, &t), 1.0f);
    EXPECT_EQ(s, 0.5f);
}

// Against a dense sampling of both parameters, then a local refinement: the returned pair
// reproduces the returned value, and no sampled pair is nearer.
TEST(SegmentSegmentDistSq, RandomPairsMatchSampledMinimum)
{
    std::mt19937 random(58);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    auto point = [&] { return Vec3(coord(random), coord(random), coord(random)); };
    for (int i = 0; i < 300; ++i) {
        const Vec3 a0 = point(), b0 = point();
        // Every fifth pair nearly parallel.
        const Vec3 a1 = point();
        // A scaled copy of the first segment's direction is parallel up to rounding, a case that
        // independent random points would hardly produce.
        const Vec3 b1 = i % 5 == 0 ? Vec3Add(b0, Vec3Scale(Vec3Sub(a1, a0), 0.7f)) : point();
        float s, t;
        const float value = SegmentSegmentDistSq(a0, a1, b0, b1, &s, &t);
        ASSERT_GE(s, 0.0f);
        ASSERT_LE(s, 1.0f);
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
        auto dist_sq = [&](double ss, double tt) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                const double pa = Vec3Get(a0, k) + ss * (Vec3Get(a1, k) - Vec3Get(a0, k));
                const double pb = Vec3Get(b0, k) + tt * (Vec3Get(b1, k) - Vec3Get(b0, k));
                sum += (pa - pb) * (pa - pb);
            }
            return sum;
        };
        EXPECT_NEAR(value, dist_sq(s, t), 1e-4);
        // The grid of 101 by 101 pairs gives an upper bound on the true minimum, so the result may
        // be lower than best but not higher. A result that is too low is caught by the check
        // against its own s and t.
        double best = 1e30;
        for (int u = 0; u <= 100; ++u) {
            for (int v = 0; v <= 100; ++v)
                best = std::min(best, dist_sq(u / 100.0, v / 100.0));
        }
        EXPECT_LE(value, best + 1e-4) << "pair " << i;
    }
}

// A box turned about every axis, half extents (1, 0.5, 0.75); segments given in its own frame.
struct t_turned_box {
    t_box box = Box(0.3f, -0.5f, 0.7f, 1, 2, 3, 1, 0.5f, 0.75f);
    // Goes from box coordinates to world: the centre plus each local coordinate times its axis.
    // The axes are the first three columns of the row-major 3 by 4 matrix in box[0] to box[11],
    // the centre its last column.
    Vec3 World(const Vec3& local) const
    {
        Vec3 p(box[3], box[7], box[11]);
        for (int i = 0; i < 3; ++i)
            p = Vec3Add(p, Vec3Scale(Vec3(box[i], box[4 + i], box[8 + i]), Vec3Get(local, i)));
        return p;
    }
    // The exact value by a golden-section search in double over the convex distance along p-q.
    double Reference(const Vec3& p, const Vec3& q) const
    {
        // Projects the offset from the centre on axis i and keeps only what sticks out past the
        // half extent in box[12 + i]. The clamp to 0 makes the distance vanish inside the box.
        auto dist_sq = [&](double t) {
            double sum = 0;
            for (int i = 0; i < 3; ++i) {
                double x = 0;
                for (int k = 0; k < 3; ++k) {
                    const double at = Vec3Get(p, k) + t * (Vec3Get(q, k) - Vec3Get(p, k));
                    x += box[4 * k + i] * (at - box[4 * k + 3]);
                }
                const double out = std::max(std::fabs(x) - box[12 + i], 0.0);
                sum += out * out;
            }
            return sum;
        };
        double lo = 0, hi = 1;
        for (int i = 0; i < 200; ++i) {
            // Each pass keeps 0.618 of the interval, so 200 passes narrow it beyond double
            // precision. This relies on convexity: on equal values a minimum lies between m1 and
            // m2, so dropping the part below m1 keeps it.
            const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
            if (dist_sq(m1) < dist_sq(m2))
                hi = m2;
            else
                lo = m1;
        }
        // The search only closes in on the ends of the segment, so both are evaluated directly for
        // a minimum at p or q.
        return std::min({dist_sq(0), dist_sq(1), dist_sq(0.5 * (lo + hi))});
    }
};

TEST(SegmentObbDistSq, SpecialSegments)
{
    const t_turned_box turned;
    const struct {
        const char* name;
        Vec3 p, q;
        float expected;
    } cases[] = {
        {"through the box", Vec3(-2, 0, 0), Vec3(2, 0, 0), 0.0f},
        {"along a face, 0.5 off", Vec3(1.5f, -3, 0), Vec3(1.5f, 3, 0), 0.25f},
        {"along an edge", Vec3(2, 1.5f, -3), Vec3(2, 1.5f, 3), 2.0f},
        {"a point off a corner", Vec3(2, 1.5f, 1.75f), Vec3(2, 1.5f, 1.75f), 3.0f},
        {"nearest to a corner inside its length", Vec3(3, -1, 0.75f), Vec3(-1, 3, 0.75f), 0.125f},
        {"ending short of a face", Vec3(5, 0, 0), Vec3(3, 0.2f, 0), 4.0f},
    };
    // Turning and shifting keep distances, so values worked out in the box's frame hold in world
    // space. In the inside-its-length case the line x + y = 2 passes the corner (1, 0.5) at 0.5 /
    // sqrt(2), squared 0.125.
    for (const auto& c : cases)
        EXPECT_NEAR(SegmentObbDistSq(turned.box.data(), turned.World(c.p), turned.World(c.q)), c.expected, 1e-4f)
            << c.name;
}

TEST(SegmentObbDistSq, RandomSegmentsMatchTheExactMinimum)
{
    const t_turned_box turned;
    std::mt19937 random(59);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    auto point = [&] { return turned.World(Vec3(coord(random), coord(random), coord(random))); };
    for (int i = 0; i < 400; ++i) {
        const Vec3 p = point();
        // Every fourth segment parallel to a box axis.
        const Vec3 q = i % 4 == 0 ? Vec3Add(p, Vec3Scale(Vec3(turned.box[i % 3], turned.box[4 + i % 3],
                                                               turned.box[8 + i % 3]), coord(random)))
                                  : point();
        const double expected = turned.Reference(p, q);
        EXPECT_NEAR(SegmentObbDistSq(turned.box.data(), p, q), expected, 1e-4 * std::max(1.0, expected))
            << "segment " << i;
    }
}

TEST(LineLineClosest, CrossingAndNearlyParallelLines)
{
    const float pi = 3.14159265f;
    for (float degrees : {30.0f, 10.0f}) {
        const Vec3 dir(std::cos(degrees * pi / 180), std::sin(degrees * pi / 180), 0);
        // Steps back three units from (5, 0, 1), so the second line passes over the first at t = 3
        // and s = 5.
        const Vec3 b0 = Vec3Sub(Vec3(5, 0, 1), Vec3Scale(dir, 3));
        float s = 0, t = 0;
        const float value = LineLineClosest(Vec3(0, 0, 0), Vec3(1, 0, 0), b0, Vec3Add(b0, dir), &s, &t);
        if (degrees == 30.0f) {
            // Crossing one unit apart above (5, 0, 0): parameters outside [0, 1].
            EXPECT_NEAR(s, 5.0f, 1e-4f);
            EXPECT_NEAR(t, 3.0f, 1e-4f);
            EXPECT_NEAR(value, 1.0f, 1e-4f);
        } else {
            // The parallel branch: t = 0, s of the first line's point nearest b0.
            EXPECT_EQ(t, 0.0f);
            // At 10 degrees b0 is about (2.046, -0.521, 1), so the result is about 1.271: the
            // squared distance from b0 to the first line, not the 1 of the crossing.
            EXPECT_FLOAT_EQ(s, b0.x);
            EXPECT_FLOAT_EQ(value, b0.y * b0.y + 1.0f);
        }
    }
}

TEST(LineTriangleDistSq, RegionsCullAndParallelLines)
{
    const Vec3 t0(0, 0, 0), t1(2, 0, 0), t2(0, 2, 0);  // front +z
    // tau is the parameter along the infinite line and may be negative: from (-1, -1, 5) along +z,
    // tau = -5 reaches the plane, where the squared distance to t0 is 1 + 1 = 2.
    const struct {
        Vec3 origin, direction;
        int region;
        Vec3 point;
        float dist_sq, tau;
    } cases[] = {
        {Vec3(0.5f, 0.5f, 1), Vec3(0, 0, -1), TRI_REGION_FACE, Vec3(0.5f, 0.5f, 0), 0, 1},
        {Vec3(0.5f, 0.5f, -1), Vec3(0, 0, 1), TRI_REGION_FACE, Vec3(0.5f, 0.5f, 0), 0, 1},  // from behind
        {Vec3(-1, -1, 5), Vec3(0, 0, 1), TRI_REGION_A, t0, 2, -5},
        {Vec3(3, -1, 0), Vec3(0, 0, 1), TRI_REGION_B, t1, 2, 0},
        {Vec3(-1, 3, 0), Vec3(0, 0, 1), TRI_REGION_C, t2, 2, 0},
        {Vec3(1, -1, 0), Vec3(0, 0, 1), TRI_REGION_AB, Vec3(1, 0, 0), 1, 0},
        {Vec3(2, 2, 0), Vec3(0, 0, 1), TRI_REGION_BC, Vec3(1, 1, 0), 2, 0},
        {Vec3(-1, 1, 3), Vec3(0, 0, 1), TRI_REGION_AC, Vec3(0, 1, 0), 1, -3},
    };
    for (const auto& c : cases) {
        int region = -1;
        Vec3 point;
        float tau = 0;
        EXPECT_NEAR(LineTriangleDistSq(t0, t1, t2, c.origin, c.direction, 0, &point, &tau, &region), c.dist_sq, 1e-5f);
        EXPECT_EQ(region, c.region) << c.origin.x << " " << c.origin.y;
        EXPECT_NEAR(point.x, c.point.x, 1e-5f);
        EXPECT_NEAR(point.y, c.point.y, 1e-5f);
        EXPECT_NEAR(point.z, c.point.z, 1e-5f);
        EXPECT_NEAR(tau, c.tau, 1e-5f);
    }
    EXPECT_EQ(LineTriangleDistSq(t0, t1, t2, Vec3(0.5f, 0.5f, -1), Vec3(0, 0, 1), 1, nullptr, nullptr, nullptr),
              kTriangleRejected);

    // Parallel to the plane: the plane distance, the first crossing of the edges, no region.
    int region = -1;
    Vec3 point;
    float tau = 0;
    EXPECT_NEAR(LineTriangleDistSq(t0, t1, t2, Vec3(-1, 0.5f, 1), Vec3(1, 0, 0), 0, &point, &tau, &region), 1, 1e-6f);
    EXPECT_EQ(region, -1);
    EXPECT_NEAR(tau, 1, 1e-6f);
    EXPECT_NEAR(point.x, 0, 1e-6f);
    EXPECT_NEAR(point.y, 0.5f, 1e-6f);
    // The line misses the triangle's outline, so t2 = (0, 2, 0) decides: 3 * 3 + 1 * 1 = 10,
    // reached at x = 0, where tau = 1.
    EXPECT_NEAR(LineTriangleDistSq(t0, t1, t2, Vec3(-1, 5, 1), Vec3(1, 0, 0), 0, nullptr, &tau, nullptr), 10, 1e-5f);
    EXPECT_NEAR(tau, 1, 1e-6f);  // beside the triangle: the vertex t2 nearest the line
}

}  // namespace
