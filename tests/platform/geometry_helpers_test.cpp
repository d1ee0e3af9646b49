// The foundation's box helpers that go through the geometry kit.
#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/point_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The diagonal gives the axes unit length and elements 12 to 14 are the half sizes, so the box
// reaches from -1 to 1 on x, y and z.
ObbRecord UnitBox()
{
    ObbRecord box;
    box.m[0] = box.m[5] = box.m[10] = 1.0f;
    box.m[12] = box.m[13] = box.m[14] = 1.0f;
    return box;
}

TEST(GeometryHelpers, IntersectSegmentBoxGivesThePointNearestTheStart)
{
    Vec3 out(9, 9, 9);
    ASSERT_EQ(IntersectSegmentBox(Vec3(-5, 0.5f, 0), Vec3(5, 0.5f, 0), UnitBox(), &out), 1);
    EXPECT_FLOAT_EQ(out.x, -1);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    ASSERT_EQ(IntersectSegmentBox(Vec3(5, 0, 0), Vec3(-5, 0, 0), UnitBox(), &out), 1);
    EXPECT_FLOAT_EQ(out.x, 1);
    ASSERT_EQ(IntersectSegmentBox(Vec3(0, 0, 0), Vec3(5, 0, 0), UnitBox(), &out), 1);
    EXPECT_FLOAT_EQ(out.x, 0);  // a start inside the box is its own nearest point
    // Reset to values no hit would give, so the check after the miss shows that out was left
    // alone.
    out = Vec3(9, 9, 9);
    EXPECT_EQ(IntersectSegmentBox(Vec3(-5, 2, 0), Vec3(5, 2, 0), UnitBox(), &out), 0);
    EXPECT_EQ(out.x, 9);
}

TEST(GeometryHelpers, FitOrientedBoxWritesTheRecord)
{
    // Corners of a 6 x 2 x 0 rectangle at height 4, turned 30 degrees about z, stride 16.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    // A point takes four floats, 16 bytes; the 123 is filler that the fit must skip by its stride.
    std::vector<float> points;
    for (float x : {-3.0f, 3.0f})
        for (float y : {-1.0f, 1.0f})
            points.insert(points.end(), {c * x - s * y + 1, s * x + c * y, 4, 123});
    ObbRecord box;
    ASSERT_EQ(FitOrientedBox(points.data(), 16, 4, box), 1);
    EXPECT_EQ(box.m[15], 1.0f);
    // The centre lies in elements 3, 7 and 11: x is the 1 added to the corners, z their height.
    EXPECT_NEAR(box.m[3], 1, 1e-5);
    EXPECT_NEAR(box.m[11], 4, 1e-5);
    float extents[3] = {box.Extent(0), box.Extent(1), box.Extent(2)};
    // The fit may return its axes in any order, so the half sizes 0, 1 and 3 are compared sorted.
    std::sort(extents, extents + 3);
    EXPECT_NEAR(extents[0], 0, 1e-5);
    EXPECT_NEAR(extents[1], 1, 1e-5);
    EXPECT_NEAR(extents[2], 3, 1e-5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Vec3Length(box.Axis(i)), 1, 1e-5) << "axis " << i << " stays a unit vector";
    Vec3 closest;
    // Steps by the four floats of a point; a corner inside or on the box has distance 0.
    for (size_t p = 0; p < points.size(); p += 4)
        EXPECT_NEAR(PointObbDistanceSq(Vec3(points[p], points[p + 1], points[p + 2]), box, &closest), 0, 1e-8);
}

}  // namespace
