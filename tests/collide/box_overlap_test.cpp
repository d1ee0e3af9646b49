/*
 * Checks the overlap answers of boxes against boxes, triangles and segments, where 1 means overlap
 * and touching counts as overlap. Hand-placed poses with a known separating axis pin the exact
 * limits. Seeded random poses then send the same geometry through routines that read different box
 * layouts and require equal answers, so one routine serves as the reference for the others.
 * Oriented boxes come from Box as three angles, a centre and three half extents, with a last
 * argument of true for the 3x4 layout. Aligned boxes are given as a centre and half extents.
 */
#include "collide/prim/box_overlap.h"
#include "prim_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace {

// Turned this far, a square of half extent 1 reaches 1.414 along the axes instead of 1. The limits
// in the first test rest on that.
const float kQuarter = 0.785398163f;  // 45 degrees

TEST(BoxSeparatingAxes, FaceAndEdgeCases)
{
    const t_box unit = Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(OverlapObbObb(unit.data(), unit.data()), 1);
    EXPECT_EQ(OverlapObbObb(unit.data(), Box(0, 0, 0, 2, 0, 0, 1, 1, 1).data()), 1);  // faces touching
    EXPECT_EQ(OverlapObbObb(unit.data(), Box(0, 0, 0, 2.01f, 0, 0, 1, 1, 1).data()), 0);
    // A turned 45 degrees about x (an edge along x on top), B 45 degrees about y (an edge along y
    // below): between z = 2.83 and 3.83 only the cross axis x * y = z separates them.
    const t_box a = Box(kQuarter, 0, 0, 0, 0, 0, 1, 1, 1);
    // On A's tilted face normal the offset 3.2 projects to 2.26, less than the summed reaches 1 +
    // 1.71, so the face axes cannot separate the pair. Along z the reaches sum to only 2.83.
    EXPECT_EQ(OverlapObbObb(a.data(), Box(0, kQuarter, 0, 0, 0, 3.2f, 1, 1, 1).data()), 0);
    EXPECT_EQ(OverlapObbObb(a.data(), Box(0, kQuarter, 0, 0, 0, 2.7f, 1, 1, 1).data()), 1);
    // A rod 40 long with a diamond section, its axis turned about z away from A's x axis, beside
    // the unit cube at y = 1.72: only the cross axis z * rod separates them. Turned 0.002 radians
    // (dot 0.999998) the pair counts as nearly parallel and the face axes alone answer overlap;
    // turned 0.005 (dot 0.9999875) at y = 1.75 the cross axis is tested and separates.
    EXPECT_EQ(OverlapObbObb(unit.data(), Box(kQuarter, 0, 0.002f, 0, 1.72f, 0, 20, 0.5f, 0.5f).data()), 1);
    EXPECT_EQ(OverlapObbObb(unit.data(), Box(kQuarter, 0, 0.005f, 0, 1.75f, 0, 20, 0.5f, 0.5f).data()), 0);
}

TEST(BoxSeparatingAxes, LayoutsAgreeOnRandomPoses)
{
    // The fixed seed repeats the same poses on each run, so the index in a failure message can be
    // found again.
    std::mt19937 random(58);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), place(-2.5f, 2.5f), half(0.2f, 1.5f);
    int overlaps = 0;
    for (int i = 0; i < 400; ++i) {
        const float a[3] = {angle(random), angle(random), angle(random)};
        const float b[3] = {angle(random), angle(random), angle(random)};
        const float p[3] = {place(random), place(random), place(random)};
        const float ha[3] = {half(random), half(random), half(random)};
        const float hb[3] = {half(random), half(random), half(random)};
        const t_box box_a = Box(a[0], a[1], a[2], 0, 0, 0, ha[0], ha[1], ha[2]);
        const t_box box_b = Box(b[0], b[1], b[2], p[0], p[1], p[2], hb[0], hb[1], hb[2]);
        // The same pose and size as the boxes above, written in the other layout. Only the storage
        // differs, so the answers must be equal.
        const t_box rows_a = Box(a[0], a[1], a[2], 0, 0, 0, ha[0], ha[1], ha[2], true);
        const t_box rows_b = Box(b[0], b[1], b[2], p[0], p[1], p[2], hb[0], hb[1], hb[2], true);
        const int expected = OverlapObbObb(box_a.data(), box_b.data());
        overlaps += expected;
        EXPECT_EQ(OverlapBoxes3x4(rows_a.data(), rows_b.data()), expected) << i;
        // An axis-aligned A against both layouts of B.
        const t_box aligned = Box(0, 0, 0, 0, 0, 0, ha[0], ha[1], ha[2]);
        const float centre[3] = {0, 0, 0};
        // A loses its rotation here, so the answer for the turned A cannot be reused and a new
        // reference is computed.
        const int aligned_expected = OverlapObbObb(aligned.data(), box_b.data());
        EXPECT_EQ(OverlapAabbObb(centre, ha, box_b.data()), aligned_expected) << i;
        EXPECT_EQ(OverlapAabbBox3x4(centre, ha, rows_b.data()), aligned_expected) << i;
    }
    // Agreement alone would also hold if each routine gave a constant answer. These bounds require
    // a fair share of both results among the 400 pairs.
    EXPECT_GT(overlaps, 100);
    EXPECT_LT(overlaps, 300);
}

TEST(BoxSeparatingAxes, AabbAgainstAnEllipsoidUsesItsBoundingBox)
{
    const t_box ellipsoid = Box(0, 0, 0, 0, 0, 0, 1, 1, 1);  // radii 1 in the half extents
    // Near the corner (1, 1, 1) of its bounding box, where the ellipsoid does not reach.
    const float centre[3] = {0.95f, 0.95f, 0.95f}, half[3] = {0.1f, 0.1f, 0.1f};
    // The aligned box's nearest corner is (0.85, 0.85, 0.85), whose squared distance 2.17 is
    // outside the unit ellipsoid but inside its bounding box. At 1.15 the nearest corner is 1.05,
    // past the bounding box too.
    EXPECT_EQ(OverlapAabbObb(centre, half, ellipsoid.data()), 1);
    const float beyond[3] = {1.15f, 1.15f, 1.15f};
    EXPECT_EQ(OverlapAabbObb(beyond, half, ellipsoid.data()), 0);
}

TEST(BoxTriangle, PlaneFaceAndDegenerateCases)
{
    // The centre comes first, then the half extents.
    const float box[6] = {0, 0, 0, 1, 1, 1};
    struct t_case {
        const char* what;
        float t[9];
        int expected;
    } cases[] = {
        {"in the top face plane", {-0.5f, -0.5f, 1, 0.5f, -0.5f, 1, 0, 0.5f, 1}, 1},
        {"above the top face", {-0.5f, -0.5f, 1.01f, 0.5f, -0.5f, 1.01f, 0, 0.5f, 1.01f}, 0},
        {"plane just beside the corner", {3.1f, 0, 0, 0, 3.1f, 0, 0, 0, 3.1f}, 0},
        {"plane cutting the corner", {2.9f, 0, 0, 0, 2.9f, 0, 0, 0, 2.9f}, 1},
        {"degenerate, inside", {-0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0}, 1},
        {"edge passing the box's edge", {2.5f, 0, -1, 0, 2.5f, -1, 0, 2.5f, 1}, 0},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(OverlapAabbTriangle(box, c.t, c.t + 3, c.t + 6), c.expected) << c.what;
}

TEST(BoxTriangle, OrientedBoxAgreesWithItsAlignedTwin)
{
    std::mt19937 random(580);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f), half(0.2f, 1.5f);
    int overlaps = 0;
    for (int i = 0; i < 300; ++i) {
        const float h[3] = {half(random), half(random), half(random)};
        const float c[3] = {coord(random), coord(random), coord(random)};
        float t[9];
        for (float& f : t)
            f = coord(random);
        const float aabb[6] = {c[0], c[1], c[2], h[0], h[1], h[2]};
        // Zero angles make this the same solid as the aligned box, so both routines must agree on
        // each triangle.
        const t_box obb = Box(0, 0, 0, c[0], c[1], c[2], h[0], h[1], h[2]);
        const int expected = OverlapAabbTriangle(aabb, t, t + 3, t + 6);
        overlaps += expected;
        EXPECT_EQ(OverlapObbTriangle(obb.data(), t, t + 3, t + 6), expected) << i;
    }
    EXPECT_GT(overlaps, 30);
}

TEST(SegmentBox, AlignedAndOrientedCases)
{
    const float box[6] = {0, 0, 0, 1, 1, 1};
    struct t_case {
        const char* what;
        float p[3], q[3];
        int expected;
    } cases[] = {
        {"beyond a face", {2, 0, 0}, {3, 0, 0}, 0},
        {"touching a face", {1, 0, 0}, {3, 0, 0}, 1},
        {"passing through", {-3, 0.5f, 0}, {3, 0.5f, 0}, 1},
        {"passing the edge at (1.25, 1.25, 0)", {2.5f, 0, 0}, {0, 2.5f, 0}, 0},
        {"touching the edge at (1, 1, 0)", {2, 0, 0}, {0, 2, 0}, 1},
        {"one point inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1},
        {"one point outside", {1.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, 0},
    };
    const t_box obb = Box(0, 0, 0, 5, 0, 0, 1, 1, 1);
    // The oriented box is compared with an aligned one at the same place. The shift by 5 is exact
    // in float for these coordinates, so touching cases stay touching.
    const float moved[6] = {5, 0, 0, 1, 1, 1};
    for (const t_case& c : cases) {
        EXPECT_EQ(OverlapAabbSegment(box, c.p, c.q), c.expected) << c.what;
        const float p[3] = {c.p[0] + 5, c.p[1], c.p[2]}, q[3] = {c.q[0] + 5, c.q[1], c.q[2]};
        EXPECT_EQ(OverlapObbSegment(obb.data(), p, q), OverlapAabbSegment(moved, p, q)) << c.what;
    }
    // The segment starts 1 away from the face at x = 1, so a radius of 1 just touches and 0.99
    // falls short.
    const float p[3] = {2, 0, 0}, q[3] = {3, 0, 0};
    EXPECT_EQ(OverlapAabbSegmentExpanded(box, p, q, 1.0f), 1);
    EXPECT_EQ(OverlapAabbSegmentExpanded(box, p, q, 0.99f), 0);
    const t_box unit = Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(OverlapObbSegmentExpanded(unit.data(), p, q, 1.0f), 1);
    EXPECT_EQ(OverlapObbSegment(unit.data(), p, q), 0);
}

}  // namespace
