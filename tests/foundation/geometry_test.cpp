/*
 * Checks box, segment, hull, point set and triangle routines against small shapes whose answers
 * can be worked out by hand. AxisBox and TurnedBox build the oriented boxes, and PlaneDistance and
 * ExpectSilhouettePlanes measure the planes the silhouette routines return. Where the exact output
 * order is not fixed, the tests check properties instead: hull turns go left, planes touch the
 * shape without cutting it, and spheres contain their points. Several cases lie on or just beyond
 * a boundary to pin down which side counts as a hit.
 */
#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/box_silhouette.h"
#include "foundation/geometry/hull.h"
#include "foundation/geometry/point_sets.h"
#include "foundation/geometry/ray_triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

ObbRecord AxisBox(const Vec3& centre, const Vec3& extent)
{
    ObbRecord box;
    // The record is three rows of four floats, each an axis followed by one component of the
    // centre, then the half extents in 12 to 14. Only the entries that differ from zero for an
    // unturned box, the centre and the extents are written here.
    box.m[0] = box.m[5] = box.m[10] = 1.0f;
    box.m[3] = centre.x;
    box.m[7] = centre.y;
    box.m[11] = centre.z;
    box.m[12] = extent.x;
    box.m[13] = extent.y;
    box.m[14] = extent.z;
    return box;
}

// The box turned 45 degrees about z.
ObbRecord TurnedBox()
{
    ObbRecord box = AxisBox(Vec3(0, 0, 0), Vec3(1, 1, 1));
    // Each row is one unit axis of the box. The corner at axis 0 minus axis 1 lies at (2r, 0),
    // which is sqrt(2) along x.
    const float r = std::sqrt(0.5f);
    const float rows[3][3] = {{r, r, 0}, {-r, r, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            box.m[4 * i + k] = rows[i][k];
    return box;
}

// Signed distance from the plane, a true length only when the normal has length 1.
float PlaneDistance(const float plane[4], const Vec3& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

TEST(Geometry, SegmentIntersectsObb)
{
    const ObbRecord box = AxisBox(Vec3(0, 0, 0), Vec3(1, 1, 1));
    // The second vector is the whole way from start to end, not the end point: (-3, 0, 0) with (6,
    // 0, 0) ends at (3, 0, 0). Touching a face counts as an overlap.
    struct {
        Vec3 start, d;
        int overlap;
    } const cases[] = {
        {{-3, 0, 0}, {6, 0, 0}, 1},        // straight through
        {{-3, 1, 0}, {6, 0, 0}, 1},        // along a face
        {{2, 0, 0}, {-1, 0, 0}, 1},        // ends on a face
        {{-3, 1.001f, 0}, {6, 0, 0}, 0},   // parallel, just outside
        {{2, 0, 0}, {1, 0, 0}, 0},         // points away
        {{0.2f, 0.2f, 0.2f}, {0.1f, 0, 0}, 1},  // inside
        {{-2, 0.5f, 5}, {4, 0, -10}, 1},
        {{1.5f, 0, 5}, {0, 1.5f, -10}, 0}, // passes the edge diagonally: only a cross axis separates
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentIntersectsObb(c.start, c.d, box), c.overlap)
            << c.start.x << "," << c.start.y << "," << c.start.z;
    // Turned box: the corner reaches out to sqrt(2) along x.
    EXPECT_EQ(SegmentIntersectsObb(Vec3(1.4f, -1, 0), Vec3(0, 2, 0), TurnedBox()), 1);
    // The corner is at about 1.4142, so a line at x = 1.4 still cuts it and one at 1.42 passes by.
    EXPECT_EQ(SegmentIntersectsObb(Vec3(1.42f, -1, 0), Vec3(0, 2, 0), TurnedBox()), 0);
}

TEST(Geometry, SegmentOverlapsAABBGrowsTheBoxByFiveHundredths)
{
    const Vec3 lo(0, 0, 0), hi(1, 1, 1);
    // Here both vectors are end points. The box from 0 to 1 is grown to reach from -0.05 to 1.05,
    // which separates the heights 1.04 and 1.06.
    struct {
        Vec3 p0, p1;
        int overlap;
    } const cases[] = {
        {{-3, 1.04f, 0.5f}, {3, 1.04f, 0.5f}, 1},   // passes 0.04 above the top face
        {{-3, 1.06f, 0.5f}, {3, 1.06f, 0.5f}, 0},   // 0.06 above
        {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, 1},  // wholly inside
        {{2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, 0},      // on the box's line, beyond it
        {{1.2f, -0.5f, 0.5f}, {-0.5f, 1.2f, 0.5f}, 1},  // cuts the corner region
        {{2.5f, 0, 0.5f}, {0, 2.5f, 0.5f}, 0},      // passes the corner: only a cross axis separates
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1},  // a point inside
    };
    // In the corner case the segment runs along x + y = 2.5, while the grown corner reaches only
    // 1.05 + 1.05 = 2.1. The x and y ranges of both still overlap, so testing the box's own axes
    // alone would report a hit.
    for (const auto& c : cases)
        EXPECT_EQ(SegmentOverlapsAABB(lo, hi, c.p0, c.p1), c.overlap) << c.p0.x << "," << c.p0.y << " .. " << c.p1.x;
}

TEST(Geometry, SegmentIntersectsAABBClipsBySlabs)
{
    const Vec3 lo(0, 0, 0), hi(2, 2, 2);
    // The segment is inside for the stretch that all three slabs share. From (-1, 2) to (1, 4) it
    // is within y only at its start but within x only from halfway, so nothing is shared. From
    // (-1, 1) to (1, 3) both meet at the halfway point (0, 2), and that single point counts.
    struct {
        Vec3 p0, p1;
        int answer;
        Vec3 entry;
    } const cases[] = {
        {{-2, 1, 1}, {4, 1, 1}, SEGMENT_ENTERS_BOX, {0, 1, 1}},
        {{1, 5, 1}, {1, -5, 1}, SEGMENT_ENTERS_BOX, {1, 2, 1}},
        {{1, 1, 1}, {9, 9, 9}, SEGMENT_STARTS_INSIDE, {1, 1, 1}},
        {{-2, 1, 1}, {-1, 1, 1}, SEGMENT_MISSES_BOX, {}},    // ends short of it
        {{-2, 3, 1}, {4, 3, 1}, SEGMENT_MISSES_BOX, {}},     // parallel, outside
        {{-1, 2, 1}, {1, 4, 1}, SEGMENT_MISSES_BOX, {}},     // passes above the edge (0, 2)
        {{-1, 1, 1}, {1, 3, 1}, SEGMENT_ENTERS_BOX, {0, 2, 1}},  // touches the edge at (0, 2)
    };
    for (const auto& c : cases) {
        // The entry point is compared only when the box is hit; for a start inside the box it is
        // the start itself.
        Vec3 entry(-7, -7, -7);
        const int answer = SegmentIntersectsAABB(lo, hi, c.p0, c.p1, &entry);
        EXPECT_EQ(answer, c.answer) << c.p0.x << "," << c.p0.y;
        if (answer != SEGMENT_MISSES_BOX) {
            EXPECT_FLOAT_EQ(entry.x, c.entry.x);
            EXPECT_FLOAT_EQ(entry.y, c.entry.y);
            EXPECT_FLOAT_EQ(entry.z, c.entry.z);
        }
    }
    // Comparisons with NaN are false, so a clipping loop could let such a bound pass as a hit. The
    // expected answer is a miss.
    const float nan = std::nanf("");
    Vec3 entry;
    EXPECT_EQ(SegmentIntersectsAABB(Vec3(nan, 0, 0), hi, Vec3(-1, 1, 1), Vec3(3, 1, 1), &entry), SEGMENT_MISSES_BOX);
}

TEST(Geometry, PointObbDistance)
{
    const ObbRecord box = AxisBox(Vec3(5, 0, 0), Vec3(1, 2, 3));
    // The closest point is given in the box's own frame, relative to its centre: the query at the
    // centre (5, 0, 0) yields zeros, not 5.
    Vec3 closest(9, 9, 9);
    EXPECT_EQ(PointObbDistanceSq(Vec3(5, 0, 0), box, &closest), 0.0f);
    EXPECT_EQ(closest.x, 0.0f);
    EXPECT_EQ(closest.y, 0.0f);
    EXPECT_EQ(closest.z, 0.0f);
    // Relative to the centre the point is (3, 1, 0). Clamping x to the extent 1 leaves a gap of 2,
    // squared 4.
    EXPECT_FLOAT_EQ(PointObbDistanceSq(Vec3(8, 1, 0), box, &closest), 4.0f);
    EXPECT_FLOAT_EQ(closest.x, 1.0f);
    EXPECT_FLOAT_EQ(closest.y, 1.0f);
    // Relative to the centre this is (-2, -3, 5), clamped to (-1, -2, 3), so the gaps are 1, 1 and
    // 2.
    EXPECT_FLOAT_EQ(PointObbDistanceSq(Vec3(3, -3, 5), box, &closest), 1 + 1 + 4);
    EXPECT_FLOAT_EQ(closest.z, 3.0f);
}

TEST(Geometry, TransformsOfBoxesAndVolumes)
{
    // 90 degrees about z, then moved by (10, 0, 0).
    Matrix44 m;
    m.SetIdentity();
    // Rows are stored one after another with the translation in the fourth column, so x becomes 10
    // - y and y becomes x.
    m.m[0] = 0;
    m.m[1] = -1;
    m.m[4] = 1;
    m.m[5] = 0;
    m.m[3] = 10;
    Vec3 lo, hi;
    // y from 2 to 4 turns into x from 8 down to 6. The negative entry swaps the ends, so low and
    // high must be sorted again for each axis.
    TransformAabb(Vec3(1, 2, 3), Vec3(2, 4, 6), lo, hi, m);
    EXPECT_FLOAT_EQ(lo.x, 6);
    EXPECT_FLOAT_EQ(hi.x, 8);
    EXPECT_FLOAT_EQ(lo.y, 1);
    EXPECT_FLOAT_EQ(hi.y, 2);
    EXPECT_FLOAT_EQ(lo.z, 3);
    EXPECT_FLOAT_EQ(hi.z, 6);

    Matrix44 scale;
    scale.SetScale(Vec3(2, 2, 2));
    BoundingVolume sphere, out;
    sphere.kind = BOUNDING_SPHERE;
    // The first three values are the centre and the fourth is the radius.
    sphere.data[0] = 1;
    sphere.data[3] = 5;
    EXPECT_EQ(TransformBoundingVolume(sphere, out, scale), 1);
    EXPECT_FLOAT_EQ(out.data[0], 2);
    EXPECT_FLOAT_EQ(out.data[3], 5);  // the radius is not scaled

    BoundingVolume obb;
    obb.kind = BOUNDING_OBB;
    const ObbRecord box = AxisBox(Vec3(1, 0, 0), Vec3(1, 2, 3));
    std::copy(box.m, box.m + 16, obb.data);
    obb.data[15] = 1;
    TransformBoundingVolume(obb, out, m);
    EXPECT_FLOAT_EQ(out.data[1], 1);   // axis 0 turned to (0, 1, 0)
    EXPECT_FLOAT_EQ(out.data[4], -1);  // axis 1 turned to (-1, 0, 0)
    // The centre (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). The half extents stay
    // as they were, since the axes carry the rotation.
    EXPECT_FLOAT_EQ(out.data[3], 10);
    EXPECT_FLOAT_EQ(out.data[7], 1);
    EXPECT_FLOAT_EQ(out.data[13], 2);
    EXPECT_FLOAT_EQ(out.data[15], 1);

    BoundingVolume other, untouched;
    // A volume that is neither sphere nor oriented box still returns 1, but the output is not
    // written.
    other.kind = 2;
    other.data[0] = 7;
    untouched.data[0] = 3;
    EXPECT_EQ(TransformBoundingVolume(other, untouched, m), 1);
    EXPECT_EQ(untouched.data[0], 3);
    EXPECT_EQ(Max3(1, 3, 2), 3);
}

TEST(Geometry, ProjectedBoxArea)
{
    // Parallel projection onto the screen: x and y in [-1, 1], w = 1.
    Matrix44 m;
    m.SetIdentity();
    const Vec3 lo(-0.5f, -0.5f, -0.5f), hi(0.5f, 0.5f, 0.5f);
    float rect_min[2] = {7, 7}, rect_max[2] = {7, 7};
    // An eye inside the box or on a face plane sees no outline. The result is the huge value 1e9
    // and the rectangle keeps its old contents.
    EXPECT_EQ(ProjectedBoxArea(Vec3(0, 0, 0), m, lo, hi, rect_min, rect_max), 1e9f);
    EXPECT_EQ(rect_min[0], 7);  // untouched
    EXPECT_EQ(ProjectedBoxArea(Vec3(0.5f, 0, 0), m, lo, hi, rect_min, rect_max), 1e9f);  // on a face plane

    // The code has one bit for each side of the box the eye can be beyond. Beyond one side a
    // single face shows, with 4 outline corners; beyond three sides the outline has 6.
    EXPECT_EQ(GetSilhouetteRow(32).count, 4);
    // The sign depends on which way round the outline runs, so only the size is compared. The
    // screen is scaled from [-1, 1] to [0, 1]: -0.5 becomes 0.25 and 0.5 becomes 0.75, giving an
    // area of 0.5 * 0.5.
    EXPECT_FLOAT_EQ(std::fabs(ProjectedBoxArea(Vec3(0, 0, 9), m, lo, hi, rect_min, rect_max)), 0.25f);
    EXPECT_FLOAT_EQ(rect_min[0], 0.25f);
    EXPECT_FLOAT_EQ(rect_max[1], 0.75f);
    EXPECT_EQ(GetSilhouetteRow(1 | 4 | 32).count, 6);
    // The eye only selects the outline here. The matrix is a parallel projection, so the six
    // corners still enclose the same square.
    EXPECT_FLOAT_EQ(std::fabs(ProjectedBoxArea(Vec3(-9, -9, 9), m, lo, hi, rect_min, rect_max)), 0.25f);

    m.m[15] = -1;  // every corner behind the eye
    EXPECT_EQ(ProjectedBoxArea(Vec3(0, 0, 9), m, lo, hi, rect_min, rect_max), 1e9f);

    int with_silhouette = 0;
    for (int code = 0; code < 64; ++code)
        with_silhouette += GetSilhouetteRow(code).count != 0;
    // On each axis the eye is below, within or above the box, which makes 27 places; the one
    // inside has no outline. The other codes put the eye on both sides of an axis at once and have
    // no row.
    EXPECT_EQ(with_silhouette, 26);
}

// Every plane contains the direction, every corner lies on it or on one side,
// and each plane touches the box.
void ExpectSilhouettePlanes(const float planes[6][4], int count, const Vec3& direction,
                            const Vec3* corners)
{
    for (int i = 0; i < count; ++i) {
        const Vec3 n(planes[i][0], planes[i][1], planes[i][2]);
        EXPECT_NEAR(Vec3Length(n), 1.0f, 2e-3f);
        EXPECT_NEAR(Vec3Dot(n, direction), 0.0f, 1e-4f);
        // If the smallest or the largest corner distance is about 0, the plane touches the box. If
        // the two have opposite signs beyond the tolerance, it cuts through.
        float lowest = 1e9f, highest = -1e9f;
        for (int c = 0; c < 8; ++c) {
            lowest = std::fmin(lowest, PlaneDistance(planes[i], corners[c]));
            highest = std::fmax(highest, PlaneDistance(planes[i], corners[c]));
        }
        EXPECT_TRUE(std::fabs(lowest) < 1e-3f || std::fabs(highest) < 1e-3f);
        EXPECT_TRUE(lowest > -1e-3f || highest < 1e-3f) << "plane " << i << " cuts the box";
    }
}

TEST(Geometry, SilhouettePlanesOfBoxes)
{
    const Vec3 lo(-1, -1, -1), hi(1, 1, 1);
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = BoxCorner(i, lo, hi);
    EXPECT_EQ(corners[6].x, 1);
    EXPECT_EQ(corners[3].x, -1);
    EXPECT_EQ(corners[3].y, 1);

    float planes[6][4];
    int count = -1;
    // Looking along an axis shows one face, outlined by 4 edges. With two or three non-zero
    // components the outline has 6; for two adjoining faces some of those edges lie in the same
    // plane.
    struct {
        Vec3 direction;
        int count;
    } const cases[] = {{{0, 0, -1}, 4}, {{1, 1, 1}, 6}, {{0.3f, -1, 0}, 6}};
    for (const auto& c : cases) {
        Vec3 l = c.direction;
        Vec3Normalize(l);
        ASSERT_EQ(AabbSilhouettePlanes(lo, hi, l, planes, &count), 1);
        EXPECT_EQ(count, c.count);
        ExpectSilhouettePlanes(planes, count, l, corners);
        // This oriented box covers the same space as lo to hi, so the same corners and the same
        // count serve for both routines.
        ASSERT_EQ(ObbSilhouettePlanes(AxisBox(Vec3(0, 0, 0), hi), l, planes, &count), 1);
        EXPECT_EQ(count, c.count);
        ExpectSilhouettePlanes(planes, count, l, corners);
    }
    // Without a direction there is no outline: the call fails and also resets the count to 0.
    EXPECT_EQ(AabbSilhouettePlanes(lo, hi, Vec3(0, 0, 0), planes, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(Geometry, ConvexHull2D)
{
    const float square[5][2] = {{0.5f, 0.5f}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // The hull works on this index array in place: hull points move to the front in order, and the
    // return value says how many there are.
    int indices[5] = {0, 1, 2, 3, 4};
    ASSERT_EQ(ConvexHull2D(square, indices, 5), 4);
    // The hull starts at a point with the lowest x.
    EXPECT_EQ(square[indices[0]][0], 0.0f);
    EXPECT_EQ(indices[4], 0);  // the centre is dropped to the end
    // Counter-clockwise: every turn is to the left.
    for (int i = 0; i < 4; ++i) {
        const float* a = square[indices[i]];
        const float* b = square[indices[(i + 1) % 4]];
        const float* c = square[indices[(i + 2) % 4]];
        // Cross product of the two steps from a, positive when c lies to the left of the line from
        // a to b.
        EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0f);
    }

    const float line[3][2] = {{0, 0}, {2, 2}, {1, 1}};
    int on_line[3] = {0, 1, 2};
    EXPECT_EQ(ConvexHull2D(line, on_line, 3), 3);  // the middle point lies on the base line and stays
    const float two[2][2] = {{5, 0}, {1, 0}};
    int pair[2] = {0, 1};
    EXPECT_EQ(ConvexHull2D(two, pair, 2), 2);
    // Two points come back in the order given, although the second has the lower x.
    EXPECT_EQ(pair[0], 0);

    // A random cloud: every point lies left of (or on) every hull edge.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    float cloud[40][2];
    int order[40];
    for (int i = 0; i < 40; ++i) {
        cloud[i][0] = unit(random);
        cloud[i][1] = unit(random);
        order[i] = i;
    }
    const int k = ConvexHull2D(cloud, order, 40);
    // Fewer than three points would make the edge loop below meaningless.
    ASSERT_GE(k, 3);
    for (int i = 0; i < k; ++i) {
        const float* a = cloud[order[i]];
        const float* b = cloud[order[(i + 1) % k]];
        // The small negative limit allows for rounding when p is itself an end of the edge.
        for (const auto& p : cloud)
            EXPECT_GE((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]), -1e-6f);
    }
}

TEST(Geometry, SilhouetteHullOfEightPoints)
{
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = BoxCorner(i, Vec3(0, 0, 0), Vec3(2, 1, 1));
    int indices[8], count = -1;
    // The view is almost along z, but the small x and y parts still bring two side faces into
    // sight, so 6 corners remain.
    ASSERT_EQ(PointsSilhouetteHull(corners, Vec3(0.05f, 0.1f, 3), indices, &count), 1);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(PointsSilhouetteHull(corners, Vec3(1, 1, 1), indices, &count), 1);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(PointsSilhouetteHull(corners, Vec3(0, 0, 0), indices, &count), 0);
    EXPECT_EQ(count, 0);

    // Room for eight planes, since a hull of eight points can use all of them even though a box
    // needs at most 6.
    float planes[8][4];
    const Vec3 l(0.2f, 1, 0.5f);
    ASSERT_EQ(CalcPolygonEdgePlanes(corners, l, planes, &count), 1);
    EXPECT_EQ(count, 6);
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(planes[i][0] * l.x + planes[i][1] * l.y + planes[i][2] * l.z, 0, 1e-4f);
        float lowest = 1e9f, highest = -1e9f;
        for (const Vec3& c : corners) {
            lowest = std::fmin(lowest, PlaneDistance(planes[i], c));
            highest = std::fmax(highest, PlaneDistance(planes[i], c));
        }
        EXPECT_TRUE(lowest > -1e-3f || highest < 1e-3f);
    }

    // Eight points on one line along the view have a degenerate hull.
    Vec3 flat[8];
    for (int i = 0; i < 8; ++i)
        flat[i] = Vec3(float(i), 0, 0);
    EXPECT_EQ(PointsSilhouetteHull(flat, Vec3(0, 0, 1), indices, &count), 0);
}

TEST(Geometry, BoxesAndSpheresOfPointSets)
{
    // Points with a stride of 16 bytes: the fourth float must be skipped.
    const float strided[3][4] = {{1, 5, -2, 100}, {-3, 0, 4, -100}, {2, 2, 2, 50}};
    Vec3 lo, hi;
    AabbOfPoints(strided, 16, 3, lo, hi);
    EXPECT_EQ(lo.x, -3);
    EXPECT_EQ(lo.y, 0);
    EXPECT_EQ(lo.z, -2);
    EXPECT_EQ(hi.x, 2);
    EXPECT_EQ(hi.y, 5);
    EXPECT_EQ(hi.z, 4);
    // No points leave the box inverted, with low at 1e9 and high at -1e9, so a first point taken
    // in by min and max would set both.
    AabbOfPoints(strided, 16, 0, lo, hi);
    EXPECT_EQ(lo.x, 1e9f);
    EXPECT_EQ(hi.x, -1e9f);

    float sphere[4];
    const float pair[2][3] = {{0, 0, 0}, {4, 2, 4}};
    // The centre is the midpoint (2, 1, 2). The points are 6 apart, the length of (4, 2, 4), which
    // makes the radius 3.
    BoundingSphereOfPoints(2, pair, 12, sphere);
    EXPECT_FLOAT_EQ(sphere[0], 2);
    EXPECT_FLOAT_EQ(sphere[1], 1);
    EXPECT_FLOAT_EQ(sphere[2], 2);
    EXPECT_FLOAT_EQ(sphere[3], 3);

    std::mt19937 random(11);
    std::normal_distribution<float> normal(0, 3);
    std::vector<Vec3> cloud(200);
    // The cloud is flattened in y and moved 7 along z, so neither a round shape nor a centre at
    // the origin can be taken for granted.
    for (Vec3& p : cloud)
        p = Vec3(normal(random), normal(random) * 0.2f, normal(random) + 7);
    BoundingSphereOfPoints(200, cloud.data(), sizeof(Vec3), sphere);
    // Checks that the sphere contains the points, with a little room for rounding; it does not
    // check that the sphere is the smallest one.
    for (const Vec3& p : cloud)
        EXPECT_LE(Vec3Length(Vec3Sub(p, Vec3(sphere[0], sphere[1], sphere[2]))), sphere[3] * 1.00001f);

    // Without a geometry kit the oriented box cannot be fitted.
    ObbRecord box;
    EXPECT_EQ(FitOrientedBox(pair, 12, 0, box), 0);
}

TEST(Geometry, SegmentAgainstTriangleList)
{
    // Two triangles facing +z at z = 0.7 and 0.3 of a segment from z = 1 down to z = 0,
    // and a third facing -z at z = 0.5 (seen from its back).
    const float vertices[9][4] = {
        {-1, -1, 0.3f, 0}, {1, -1, 0.3f, 0}, {0, 1, 0.3f, 0},
        {-1, -1, 0.7f, 0}, {1, -1, 0.7f, 0}, {0, 1, 0.7f, 0},
        {-1, -1, 0.5f, 0}, {0, 1, 0.5f, 0},  {1, -1, 0.5f, 0},
    };
    const uint16_t indices[9] = {3, 4, 5, 0, 1, 2, 6, 7, 8};
    const Vec3 start(0, 0, 0), end(0, 0, 1);
    Vec3 out(9, 9, 9);
    // From below: the two upward triangles are seen from the back, the third from the front.
    ASSERT_EQ(IntersectSegmentTriangleList(vertices, 16, indices, 2, start, end, &out, 0), 1);
    // The triangle at 0.7 is listed first, so the nearer hit must replace it.
    EXPECT_FLOAT_EQ(out.z, 0.3f);
    // The last argument set to 1 ignores triangles seen from the back, which here are both of
    // them.
    EXPECT_EQ(IntersectSegmentTriangleList(vertices, 16, indices, 2, start, end, &out, 1), 0);
    // The third triangle is wound the other way, so it shows its front from below and is the only
    // hit left.
    ASSERT_EQ(IntersectSegmentTriangleList(vertices, 16, indices, 3, start, end, &out, 1), 1);
    EXPECT_FLOAT_EQ(out.z, 0.5f);
    // From above, hits behind the start count too: the smallest parameter wins.
    ASSERT_EQ(IntersectSegmentTriangleList(vertices, 16, indices, 2, Vec3(0, 0, 0.5f),
                                           Vec3(0, 0, 0.4f), &out, 1), 1);
    // The direction is -0.1 along z, so z = 0.7 has parameter -2 and z = 0.3 has parameter 2. The
    // parameter is not limited to the segment, and -2 is the smaller.
    EXPECT_FLOAT_EQ(out.z, 0.7f);
    // With no triangles the call reports no hit and must not touch the output point.
    out = Vec3(9, 9, 9);
    EXPECT_EQ(IntersectSegmentTriangleList(vertices, 16, indices, 0, start, end, &out, 0), 0);
    EXPECT_EQ(out.x, 9);
}

TEST(Geometry, RayTriangleTolerancesAndBasis)
{
    const Vec3 v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    float u, v, t;
    // Straight down onto the edge u + v = 1, and just past the tolerance.
    EXPECT_EQ(RayTriangleIntersect(Vec3(0.5f, 0.5f, 1), Vec3(0, 0, -1), v0, v1, v2, &u, &v, &t), 1);
    EXPECT_NEAR(t, 1.0f, 1e-6f);
    // Here u + v is 1.001. The sum of exactly 1 above still counts as a hit.
    EXPECT_EQ(RayTriangleIntersect(Vec3(0.5f, 0.501f, 1), Vec3(0, 0, -1), v0, v1, v2, &u, &v, &t), 0);
    EXPECT_EQ(RayTriangleIntersectCulled(Vec3(0.2f, 0.2f, 1), Vec3(0, 0, -1), v0, v1, v2, &u, &v, &t), 1);
    EXPECT_FLOAT_EQ(u, 0.2f);
    EXPECT_FLOAT_EQ(v, 0.2f);
    // The triangle's front faces +z, so from below the culled version misses it while the
    // two-sided one on the next line hits.
    EXPECT_EQ(RayTriangleIntersectCulled(Vec3(0.2f, 0.2f, -1), Vec3(0, 0, 1), v0, v1, v2, &u, &v, &t), 0);
    EXPECT_EQ(RayTriangleIntersect(Vec3(0.2f, 0.2f, -1), Vec3(0, 0, 1), v0, v1, v2, &u, &v, &t), 1);
    // The ray runs parallel to the triangle's plane and has no single crossing point.
    EXPECT_EQ(RayTriangleIntersect(Vec3(0, 0, 1), Vec3(1, 0, 0), v0, v1, v2, &u, &v, &t), 0);

    // The three axis directions matter because a basis built by crossing d with one fixed axis
    // would collapse to zero length for that axis.
    for (Vec3 d : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 2, 3), Vec3(-3, 1, 0.5f)}) {
        Vec3Normalize(d);
        Vec3 a, b;
        MakePerpendicularBasis(d, a, b);
        EXPECT_NEAR(Vec3Length(a), 1, 1e-5f);
        EXPECT_NEAR(Vec3Length(b), 1, 1e-5f);
        EXPECT_NEAR(Vec3Dot(a, d), 0, 1e-5f);
        EXPECT_NEAR(Vec3Dot(b, d), 0, 1e-5f);
        EXPECT_NEAR(Vec3Dot(a, b), 0, 1e-5f);
    }
}

}  // namespace
