// Line traces against the elevation grid: flat and sloped grids, one- and
// two-sided triangles, segments that stop short, segments beside a centre
// plane, the normal of the triangle hit, and random segments over random
// terrain against every triangle tried by brute force.
#include "egrid_fixture.h"

#include "foundation/geometry/ray_triangle.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>
#include <random>

namespace {

using geometry_test::EGridTest;

using EGridRayCastTest = EGridTest;

constexpr uint32_t kTwoSided = MESH_TRACE_TWO_SIDED;
constexpr uint32_t kNormal = MESH_TRACE_NORMAL;

// The trace of the segment → its answer, the hit record in *hit.
int Trace(CRegularEGrid* grid, const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit)
{
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = flags;
    query.hits = hit;
    query.capacity = 1;
    return grid->RayPick(query);
}

// The nearest hit of the segment over every triangle of every fan, one-sided → t, or -1.
float BruteForceNearest(CRegularEGrid* grid, const Vec3& start, const Vec3& end)
{
    const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dz[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    const Vec3 direction = Vec3Sub(end, start);
    float nearest = -1.0f;
    for (int32_t row = 1; row < grid->GetSize(); row += 2)
        for (int32_t col = 1; col < grid->GetSize(); col += 2) {
            Vec3 centre, ring[9];
            grid->GetVertex(col, row, &centre);
            for (int i = 0; i < 8; ++i)
                grid->GetVertex(col + dx[i], row + dz[i], &ring[i]);
            ring[8] = ring[0];
            for (int i = 0; i < 8; ++i) {
                float u, v, t;
                if (RayTriangleIntersectCulled(start, direction, centre, ring[i + 1], ring[i], &u, &v, &t) &&
                    t >= 0.0f && t <= 1.0f && (nearest < 0.0f || t < nearest))
                    nearest = t;
            }
        }
    return nearest;
}

TEST_F(EGridRayCastTest, VerticalSegmentsOnAFlatGrid)
{
    CRegularEGrid* grid = NewGrid(33, 2.0f, Vec3(-32.0f, 0.0f, -32.0f));
    grid->BuildNodeTree();
    // x, z: samples, cell middles, centre planes (x = 0 is the root's, x = -16 and 16 its children's)
    // and points just beside them, on either side.
    const float kPositions[][2] = {{0.0f, 0.0f},    {3.3f, -7.1f},  {-0.01f, 5.0f},  {0.04f, 5.0f},
                                   {-16.03f, 9.0f}, {16.0f, 16.0f}, {-31.9f, 31.9f}, {-32.0f, -32.0f},
                                   {7.0f, -0.02f},  {-0.03f, -0.04f}};
    for (const auto& at : kPositions) {
        const Vec3 start(at[0], 10.0f, at[1]), end(at[0], -10.0f, at[1]);
        t_trace_hit hit;
        hit.mesh_hit.normal = Vec3(7.0f, 7.0f, 7.0f);
        hit.mesh_hit.mesh = reinterpret_cast<CMesh*>(&hit);
        ASSERT_EQ(Trace(grid, start, end, kNormal, &hit), 1) << at[0] << "," << at[1];
        EXPECT_FLOAT_EQ(hit.mesh_hit.point.x, at[0]);
        EXPECT_NEAR(hit.mesh_hit.point.y, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(hit.mesh_hit.point.z, at[1]);
        EXPECT_NEAR(hit.mesh_hit.normal.y, 1.0f, 1e-6f);
        EXPECT_EQ(hit.mesh_hit.mesh, nullptr);
    }
    // Without the normal flag the record's normal stays as it was.
    t_trace_hit hit;
    hit.mesh_hit.normal = Vec3(7.0f, 7.0f, 7.0f);
    ASSERT_EQ(Trace(grid, Vec3(1.0f, 5.0f, 1.0f), Vec3(1.0f, -5.0f, 1.0f), 0, &hit), 1);
    EXPECT_FLOAT_EQ(hit.mesh_hit.normal.x, 7.0f);
    EXPECT_EQ(Trace(grid, Vec3(1.0f, 5.0f, 1.0f), Vec3(1.0f, -5.0f, 1.0f), MESH_TRACE_NORMAL2, &hit), 1);
    EXPECT_NEAR(hit.mesh_hit.normal.y, 1.0f, 1e-6f);
}

TEST_F(EGridRayCastTest, SegmentsThatMissOrHitBySide)
{
    CRegularEGrid* grid = NewGrid(33, 2.0f, Vec3(-32.0f, 0.0f, -32.0f));
    Fill(grid, [](int32_t, int32_t) { return 5.0f; });
    grid->BuildNodeTree();
    const struct {
        Vec3 start, end;
        uint32_t flags;
        int hit;
    } kCases[] = {
        {{3.0f, 10.0f, 3.0f}, {3.0f, 0.0f, 3.0f}, 0, 1},
        {{3.0f, 0.0f, 3.0f}, {3.0f, 10.0f, 3.0f}, 0, 0},          // from below, one-sided
        {{3.0f, 0.0f, 3.0f}, {3.0f, 10.0f, 3.0f}, kTwoSided, 1},  // from below, two-sided
        {{3.0f, 10.0f, 3.0f}, {3.0f, 5.01f, 3.0f}, 0, 0},         // ends just above the surface
        {{3.0f, 10.0f, 3.0f}, {3.0f, 5.0f, 3.0f}, 0, 1},          // ends on it
        {{40.0f, 10.0f, 3.0f}, {40.0f, -10.0f, 3.0f}, 0, 0},      // beside the grid
        {{-40.0f, 6.0f, -3.0f}, {40.0f, 6.0f, 9.0f}, kTwoSided, 0},  // above it, level
        {{-40.0f, 9.0f, -3.0f}, {40.0f, 1.0f, 9.0f}, 0, 1},       // across it, descending
    };
    for (const auto& c : kCases) {
        t_trace_hit hit;
        hit.mesh_hit.point = Vec3(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(Trace(grid, c.start, c.end, c.flags, &hit), c.hit) << c.start.x << "," << c.start.y;
        EXPECT_EQ(grid->IntersectSegment(c.start, c.end, c.flags), c.hit);
        // A hit lies on the surface; a miss writes nothing.
        EXPECT_FLOAT_EQ(c.hit ? hit.mesh_hit.point.y : hit.mesh_hit.point.x, c.hit ? 5.0f : -1.0f);
    }
}

// A fan whose triangles differ: the hit reports the normal of the triangle it met.
TEST_F(EGridRayCastTest, HitNormalIsThatOfTheTriangleHit)
{
    CRegularEGrid* grid = NewGrid();
    grid->SetHeight(2, 1, 4.0f);  // K of the fan around (1, 1)
    grid->BuildNodeTree();
    const struct {
        float x, z;
        Vec3 a, b, c;  // the corners of the triangle under the point
    } kCases[] = {
        {1.8f, 0.9f, {1, 0, 1}, {2, 4, 1}, {2, 0, 0}},  // (G, K, J)
        {1.8f, 1.1f, {1, 0, 1}, {2, 0, 2}, {2, 4, 1}},  // (G, L, K)
        {0.5f, 0.4f, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}},  // (G, I, H): flat
    };
    for (const auto& c : kCases) {
        t_trace_hit hit;
        ASSERT_EQ(Trace(grid, Vec3(c.x, 10.0f, c.z), Vec3(c.x, -10.0f, c.z), kNormal, &hit), 1) << c.x << "," << c.z;
        Vec3 expected = Vec3Cross(Vec3Sub(c.b, c.a), Vec3Sub(c.c, c.a));
        if (expected.y < 0.0f)
            expected = Vec3Negate(expected);
        Vec3NormalizeUnchecked(expected);
        EXPECT_NEAR(hit.mesh_hit.normal.x, expected.x, 1e-5f) << c.x << "," << c.z;
        EXPECT_NEAR(hit.mesh_hit.normal.y, expected.y, 1e-5f) << c.x << "," << c.z;
        EXPECT_NEAR(hit.mesh_hit.normal.z, expected.z, 1e-5f) << c.x << "," << c.z;
    }
}

TEST_F(EGridRayCastTest, RandomSegmentsFindTheNearestTriangle)
{
    CRegularEGrid* grid = NewGrid(129, 3.0f, Vec3(-100.0f, 0.0f, 50.0f));
    FillRandom(grid, 11, 60);
    grid->BuildNodeTree();
    std::mt19937 random(23);
    std::uniform_real_distribution<float> across(-120.0f, 310.0f), along(50.0f, 460.0f), up(-80.0f, 120.0f);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const Vec3 start(across(random), up(random) + 40.0f, along(random));
        const Vec3 end(across(random), up(random) - 40.0f, along(random));
        const float nearest = BruteForceNearest(grid, start, end);
        t_trace_hit hit;
        const int found = Trace(grid, start, end, 0, &hit);
        ASSERT_EQ(found, nearest >= 0.0f ? 1 : 0) << i;
        if (!found)
            continue;
        ++hits;
        const Vec3 expected = Vec3Add(start, Vec3Scale(Vec3Sub(end, start), nearest));
        EXPECT_NEAR(hit.mesh_hit.point.x, expected.x, 1e-2f) << i;
        EXPECT_NEAR(hit.mesh_hit.point.y, expected.y, 1e-2f) << i;
        EXPECT_NEAR(hit.mesh_hit.point.z, expected.z, 1e-2f) << i;
    }
    EXPECT_GT(hits, 50);
}

}  // namespace
