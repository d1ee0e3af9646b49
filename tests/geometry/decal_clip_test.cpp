// The decal's clip data and triangle clip, the projection's work chunk and
// its depth offsets.
#include "geometry/decals/decal_clip.h"
#include "geometry/decals/decal_pending_chunk.h"
#include "geometry/decals/decal_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A decal at the origin looking down -z (U axis +x, so v = +y), 1 x 1, depth 2: it covers
// |x| <= 0.5, |y| <= 0.5 and -2 <= z <= 0.
t_decal_projection UnitDecal()
{
    return BuildDecalProjection(Vec3(0, 0, 0), Vec3(0, 0, -1), Vec3(1, 0, 0), 1.0f, 1.0f, 2.0f);
}

bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(DecalClip, PlanesBoundTheDecalBoxAndTheQueryBoxSurroundsIt)
{
    const t_decal_projection decal =
        BuildDecalProjection(Vec3(1, 2, 3), Vec3(0, 0, -1), Vec3(1, 0, 0), 2.0f, 4.0f, 6.0f);
    EXPECT_TRUE(Same(decal.v, Vec3(0, 1, 0)));
    // A point on each face of the box lies on its plane (a plane with normal n bounds the -n side); the centre is inside every plane.
    const Vec3 faces[6] = {Vec3(0, 2, 0), Vec3(2, 2, 0), Vec3(1, 0, 0), Vec3(1, 4, 0), Vec3(1, 2, 3), Vec3(1, 2, -3)};
    for (int i = 0; i < 6; ++i) {
        const t_decal_plane& plane = decal.planes[i];
        EXPECT_NEAR(Vec3Dot(plane.normal, faces[i]) + plane.offset, 0.0f, 1e-5f) << "plane " << i;
        EXPECT_GT(Vec3Dot(plane.normal, Vec3(1, 2, 0)) + plane.offset, 0.0f) << "plane " << i;
    }
    const ObbRecord box = BuildDecalQueryBox(Vec3(1, 2, 3), Vec3(0, 0, -1), Vec3(1, 0, 0), 2.0f, 4.0f, 6.0f);
    EXPECT_TRUE(Same(box.Centre(), Vec3(1, 2, 0)));
    EXPECT_TRUE(Same(box.Axis(0), Vec3(1, 0, 0)));
    EXPECT_TRUE(Same(box.Axis(1), Vec3(0, -1, 0)));
    EXPECT_TRUE(Same(box.Axis(2), Vec3(0, 0, -1)));
    EXPECT_EQ(box.Extent(0), 1.0f);
    EXPECT_EQ(box.Extent(1), 2.0f);
    EXPECT_EQ(box.Extent(2), 3.0f);
    EXPECT_EQ(box.m[15], 0.0f);
}

// A triangle within 0.05 of a plane stays whole; one further out is cut at the plane or dropped.
TEST(DecalClip, TrianglesNearAPlaneStayWholeAndOthersAreCut)
{
    const t_decal_projection decal = UnitDecal();
    struct t_case {
        const char* name;
        Vec3 triangle[3];
        int count;      // vertices after clipping
        bool whole;     // the triangle's own corners, unchanged
        float max_x;    // the largest x after clipping (when count > 0)
    } cases[] = {
        {"inside", {Vec3(-0.2f, -0.2f, -1), Vec3(0.2f, -0.2f, -1), Vec3(0, 0.2f, -1)}, 3, true, 0.2f},
        {"a corner 0.04 past the side", {Vec3(-0.2f, -0.2f, -1), Vec3(0.54f, -0.2f, -1), Vec3(0, 0.2f, -1)}, 3, true,
         0.54f},
        {"a corner 0.3 past the side", {Vec3(-0.2f, -0.2f, -1), Vec3(0.8f, -0.2f, -1), Vec3(0, 0.2f, -1)}, 4, false,
         0.5f},
        {"lying 0.04 in front of the front plane", {Vec3(-0.2f, -0.2f, 0.04f), Vec3(0.2f, -0.2f, 0.04f),
                                                    Vec3(0, 0.2f, 0.04f)}, 3, true, 0.2f},
        {"lying 0.06 in front of the front plane", {Vec3(-0.2f, -0.2f, 0.06f), Vec3(0.2f, -0.2f, 0.06f),
                                                    Vec3(0, 0.2f, 0.06f)}, 0, false, 0},
        {"beside the decal", {Vec3(0.7f, -0.2f, -1), Vec3(0.9f, -0.2f, -1), Vec3(0.8f, 0.2f, -1)}, 0, false, 0},
        {"across the whole box", {Vec3(-3, -3, -1), Vec3(3, -3, -1), Vec3(0, 3, -1)}, 4, false, 0.5f},
    };
    CDecalClipper clipper;
    for (const t_case& c : cases) {
        const int count = clipper.Clip(decal, c.triangle);
        ASSERT_EQ(count, c.count) << c.name;
        if (!count)
            continue;
        float max_x = -100.0f;
        for (int i = 0; i < count; ++i) {
            max_x = std::max(max_x, clipper.Vertices()[i].x);
            EXPECT_LE(std::fabs(clipper.Vertices()[i].y), 0.5f + 1e-5f) << c.name;
        }
        EXPECT_NEAR(max_x, c.max_x, 1e-5f) << c.name;
        if (c.whole) {
            // The walk starts with the edge from the last corner to the first: the corners come
            // out in their own order.
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(Same(clipper.Vertices()[i], c.triangle[i])) << c.name << " corner " << i;
        }
    }
}

TEST(DecalPendingChunk, PolygonsWeldSharedCornersAndBecomeFans)
{
    CDecalPendingChunk chunk;
    const Vec3 square[4] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
    chunk.AddPolygon(square, 4);
    // A triangle on the square's edge, its shared corners off by less than 0.01.
    const Vec3 beside[3] = {Vec3(1.005f, 0, 0), Vec3(2, 0.5f, 0), Vec3(1, 1.004f, 0)};
    chunk.AddPolygon(beside, 3);
    ASSERT_EQ(chunk.GetPositions().size(), 5u);
    EXPECT_EQ(chunk.GetIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 1, 4, 2}));
    // Near corners in different tenth-of-a-unit cells stay apart.
    const Vec3 across[3] = {Vec3(0.099f, 5, 0), Vec3(0.101f, 5, 0), Vec3(0, 6, 0)};
    chunk.AddPolygon(across, 3);
    EXPECT_EQ(chunk.GetPositions().size(), 8u);

    chunk.Clear();
    EXPECT_TRUE(chunk.IsEmpty());
    EXPECT_TRUE(chunk.GetPositions().empty());
}

// The room test counts a polygon's vertices before welding: 64 vertices and 128 indices at most.
TEST(DecalPendingChunk, FitsCountsVerticesAndIndicesBeforeWelding)
{
    CDecalPendingChunk chunk;
    std::vector<Vec3> triangle(3);
    for (int n = 0; n < 20; ++n) {
        for (int k = 0; k < 3; ++k)
            triangle[size_t(k)] = Vec3(float(n), float(k), 0);
        chunk.AddPolygon(triangle.data(), 3);
    }
    ASSERT_EQ(chunk.GetPositions().size(), 60u);
    EXPECT_TRUE(chunk.Fits(4)) << "64 vertices, 66 indices";
    EXPECT_FALSE(chunk.Fits(5)) << "65 vertices";

    CDecalPendingChunk fans;
    const Vec3 corners[3] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    for (int n = 0; n < 40; ++n)
        fans.AddPolygon(corners, 3);  // one vertex set, 120 indices
    EXPECT_TRUE(fans.Fits(4)) << "126 indices";
    EXPECT_FALSE(fans.Fits(5)) << "129 indices";
}

// Sixteen decals: 2/750 .. 15/750, then 1/750, then 2/750 again.
TEST(DecalDepthOffsets, SixteenDecalsCycleThroughFifteenHeights)
{
    CDecalDepthOffsets offsets;
    std::vector<int> steps;
    for (int n = 0; n < 16; ++n)
        steps.push_back(int(std::lround(offsets.Next() * 750.0f)));
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2}));
}

}  // namespace
