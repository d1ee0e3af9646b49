// The terrain's frame through the renderer's request: the level-of-detail
// refinement, the fans of each quadrant mask, the frustum, the budgets and
// the absence of T-junctions.
#include "terrain_fixture.h"

#include "foundation/perf/perf_monitor.h"
#include "geometry/terrain/regular_egrid.h"
#include "mesh/render_atom.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <set>

namespace {

using geometry_test::t_terrain_frame;
using geometry_test::TerrainTest;
using t_sample = t_terrain_frame::t_sample;
using TerrainRenderTest = TerrainTest;

// Far enough above the 257-sample flat grids that no node is refined.
const Vec3 kFarEye(0.0f, 100000.0f, 0.0f);
// The root of a 257-sample grid: its centre and half-size.
constexpr int32_t kRoot = 128;

// The ring sample of the direction (0 (-1, 0), 1 (-1, -1), ..., 7 (-1, +1)) at the half-size.
t_sample Ring(t_sample centre, int direction, int32_t h)
{
    const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1}, dz[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    return {centre[0] + h * dx[direction], centre[1] + h * dz[direction]};
}

// The ring of the triangles fanned around the centre, in drawing order: each triangle is (centre,
// this, previous).
std::vector<t_sample> FanRing(const t_terrain_frame& frame, t_sample centre)
{
    std::vector<t_sample> ring;
    for (const auto& triangle : frame.triangles) {
        if (triangle[0] != centre)
            continue;
        if (ring.empty() || ring.back() != triangle[2])
            ring.push_back(triangle[2]);
        ring.push_back(triangle[1]);
    }
    return ring;
}

std::vector<t_sample> Directions(t_sample centre, int32_t h, std::vector<int> directions)
{
    std::vector<t_sample> ring;
    for (int direction : directions)
        ring.push_back(Ring(centre, direction, h));
    return ring;
}

TEST_F(TerrainRenderTest, AFreshGridSeenFromFarDrawsOnlyTheRootFan)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    ASSERT_EQ(Draw(manager, kFarEye), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    const CRenderAtom& atom = m_harness.drawn[0];
    EXPECT_EQ(atom.node, manager->GetGrid());
    EXPECT_EQ(atom.vb, manager->GetVertexBuffer());
    EXPECT_EQ(atom.ib, manager->GetIndexBuffer());
    EXPECT_EQ(atom.vertex_format, CRegularEGrid::kVertexFormat);
    EXPECT_EQ(atom.prim_count, 8);
    EXPECT_EQ(atom.num_vertices, 9);
    EXPECT_EQ(atom.start_index, 0);
    EXPECT_EQ(atom.min_index, 0);
    EXPECT_EQ(atom.serial, 2);
    EXPECT_EQ(atom.world[0], 1.0f);
    EXPECT_EQ(atom.world[5], 1.0f);
    EXPECT_EQ(atom.world[10], 1.0f);
    // The ring closes on the corner it starts from, every edge midpoint included.
    const t_terrain_frame frame = ReadFrame(atom, manager->GetGrid());
    EXPECT_EQ(FanRing(frame, {kRoot, kRoot}), Directions({kRoot, kRoot}, kRoot, {1, 2, 3, 4, 5, 6, 7, 0, 1}));
    EXPECT_EQ(m_managers[0]->GetLockCount(), 0);
    EXPECT_EQ(manager->GetGrid()->GetActive(kRoot, kRoot), 0);
}

TEST_F(TerrainRenderTest, TheCameraAtTheCentreRefinesWhileTheNodeWidthTimesCExceedsItsDistance)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    const Vec3 eye(3.0f, 10.0f, -5.0f);
    ASSERT_EQ(Draw(manager, eye), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    const CRegularEGrid* grid = manager->GetGrid();
    // Every node whose parent was refined: refined exactly when L1 < 2h x 8 (error 0 everywhere).
    int refined = 0, kept = 0;
    std::vector<std::array<int32_t, 3>> nodes{{kRoot, kRoot, kRoot}};
    while (!nodes.empty()) {
        const auto [col, row, h] = nodes.back();
        nodes.pop_back();
        const float distance = std::abs(eye.x - float(col - kRoot)) + std::abs(eye.z - float(row - kRoot)) + eye.y;
        const bool refine = distance < 16.0f * float(h);
        EXPECT_EQ(grid->GetActive(col, row), refine ? 1 : 0) << col << " " << row << " " << h;
        (refine ? refined : kept)++;
        if (refine && h >= 2)
            for (const auto& [dx, dz] : {std::pair{-1, 1}, {-1, -1}, {1, -1}, {1, 1}})
                nodes.push_back({col + dx * h / 2, row + dz * h / 2, h / 2});
    }
    EXPECT_GT(refined, 20);
    EXPECT_GT(kept, 20);
    // The sample under the camera is drawn at full resolution.
    const t_terrain_frame frame = ReadFrame(m_harness.drawn[0], grid);
    EXPECT_NE(std::find(frame.vertices.begin(), frame.vertices.end(), t_sample{kRoot + 3, kRoot - 5}),
              frame.vertices.end());
}

TEST_F(TerrainRenderTest, EachQuadrantMaskDrawsItsFanAndRecursesIntoTheRefinedChildren)
{
    // Children of the root: k = 1 (-x, +z), 2 (-x, -z), 3 (+x, -z), 4 (+x, +z).
    const t_sample kChild[5] = {{}, {64, 192}, {64, 64}, {192, 64}, {192, 192}};
    const struct {
        std::vector<int> refined;
        std::vector<int> root_ring;  // directions at the root's half-size
        int triangles;               // the root's and the refined children's fans
    } kCases[] = {
        // Mask 14: the fan from direction 0, seven steps; the child's fan leaves out the midpoints
        // towards its unrefined siblings.
        {{1}, {0, 1, 2, 3, 4, 5, 6}, 6 + 6},
        // Masks 5 and 10: two fans of two triangles around the root's centre.
        {{2, 4}, {6, 7, 0, 2, 3, 4}, 2 + 2 + 2 * 6},
        {{1, 3}, {0, 1, 2, 4, 5, 6}, 2 + 2 + 2 * 6},
    };
    // From 1000 above the centre the root is refined and no child is, unless its centre sample is
    // raised to 900 (the error metric stays 0: the node tree is not rebuilt).
    const Vec3 eye(0.0f, 1000.0f, 0.0f);
    for (const auto& c : kCases) {
        CTerrainMgrSimple* manager = NewFlatManager();
        CRegularEGrid* grid = manager->GetGrid();
        for (int k : c.refined)
            grid->SetHeight(kChild[k][0], kChild[k][1], 900.0f);
        ASSERT_EQ(Draw(manager, eye), 1);
        ASSERT_EQ(m_harness.drawn.size(), 1u);
        const t_terrain_frame frame = ReadFrame(m_harness.drawn[0], grid);
        EXPECT_EQ(int(frame.triangles.size()), c.triangles) << c.refined.size();
        EXPECT_EQ(FanRing(frame, {kRoot, kRoot}), Directions({kRoot, kRoot}, kRoot, c.root_ring));
        for (int k : c.refined)
            EXPECT_EQ(FanRing(frame, kChild[k]).size(), 7u) << k;
    }
}

// Two frames: the camera close to the grid, then far above it. The second frame refines nothing,
// so it draws the root fan alone, not the refinement the first frame left below the root.
TEST_F(TerrainRenderTest, AFarFrameAfterANearOneDrawsOnlyTheRootFan)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    const CRegularEGrid* grid = manager->GetGrid();
    ASSERT_EQ(Draw(manager, Vec3(3.0f, 10.0f, -5.0f)), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    EXPECT_GT(m_harness.drawn[0].prim_count, 1000);
    EXPECT_EQ(grid->GetActive(kRoot + 64, kRoot - 64), 1);
    ASSERT_EQ(Draw(manager, kFarEye), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    EXPECT_EQ(m_harness.drawn[0].prim_count, 8);
    EXPECT_EQ(m_harness.drawn[0].num_vertices, 9);
    for (int32_t col = 0; col < 257; ++col)
        for (int32_t row = 0; row < 257; ++row)
            ASSERT_EQ(grid->GetActive(col, row), 0) << col << " " << row;
}

// The refinement's counter measures the whole refinement of a frame as one call.
TEST_F(TerrainRenderTest, TheSubdivideCounterTakesOneSampleAFrame)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    ASSERT_EQ(Draw(manager, kFarEye), 1);
    const CPerfMonitor* counter = GetPerfMonitorMgr()->Find("CRegularEGrid_Subdivide", "Terrain");
    ASSERT_NE(counter, nullptr);
    const uint32_t before = counter->m_samples;
    for (int frame = 0; frame < 2; ++frame)
        ASSERT_EQ(Draw(manager, Vec3(3.0f, 10.0f, -5.0f)), 1);
    EXPECT_GT(manager->GetGrid()->GetRenderStats().nodes_tested, 100);
    EXPECT_EQ(counter->m_samples, before + 2);
}

TEST_F(TerrainRenderTest, NoAtomOutsideTheFrustumOrWithoutRoomForAFan)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    // Inside only above y = 5000: the whole grid lies outside.
    ASSERT_EQ(Draw(manager, kFarEye, {0.0f, 1.0f, 0.0f, -5000.0f}), 1);
    EXPECT_TRUE(m_harness.drawn.empty());
    EXPECT_EQ(manager->GetGrid()->GetRenderStats().nodes_culled, 1);
    // A plane through the grid keeps the half in front of it.
    ASSERT_EQ(Draw(manager, Vec3(0.0f, 10.0f, 0.0f), {1.0f, 0.0f, 0.0f, 0.0f}), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    EXPECT_GT(manager->GetGrid()->GetRenderStats().nodes_culled, 0);

    // The budgets: a fan needs more than 255 vertices and indices left (a fresh grid's root fan).
    CRegularEGrid* grid = NewFlatManager()->GetGrid();
    std::vector<float> vertices(8 * 256);
    std::vector<uint16_t> indices(300);
    m_camera.SetPosition(kFarEye);
    for (const auto& [vertex_room, index_room, atoms] : {std::array{256, 300, 1}, {255, 300, 0}, {256, 255, 0}}) {
        CRenderAtom out[2];
        CRenderAtomRequest request;
        request.camera = &m_camera;
        request.out = out;
        request.capacity = 2;
        const int skipped = grid->GetRenderStats().frames_skipped;
        EXPECT_EQ(grid->GetRenderAtoms(&request, nullptr, vertices.data(), vertex_room, nullptr, indices.data(),
                                       index_room),
                  1);
        EXPECT_EQ(request.count, atoms) << vertex_room << " " << index_room;
        EXPECT_EQ(grid->GetRenderStats().frames_skipped, skipped + 1 - atoms);
    }
    // A full atom list: nothing appended, nothing skipped.
    CRenderAtomRequest full;
    full.camera = &m_camera;
    EXPECT_EQ(grid->GetRenderAtoms(&full, nullptr, vertices.data(), 256, nullptr, indices.data(), 300), 1);
    EXPECT_EQ(full.count, 0);
    EXPECT_EQ(grid->GetRenderStats().budget_exhausted, 0);
}

TEST_F(TerrainRenderTest, MoreVerticesThanSixteenBitIndicesReachSkipTheFrameInsteadOfWrapping)
{
    CTerrainMgrSimple* manager = NewManager();
    CRegularEGrid* grid = manager->GetGrid();
    // Rough heights near the camera refine the grid to full resolution far beyond 65536 vertices.
    FillRandom(grid, 7, 3000);
    grid->SetLODParams(8.0f, 16.0f);
    grid->BuildNodeTree();
    std::vector<float> vertices(8 * size_t(200000));
    std::vector<uint16_t> indices(3 * size_t(600000));
    m_camera.SetPosition(Vec3(0.0f, 100.0f, 0.0f));
    CRenderAtom out[1];
    CRenderAtomRequest request;
    request.camera = &m_camera;
    request.out = out;
    request.capacity = 1;
    TakeLog();
    EXPECT_EQ(grid->GetRenderAtoms(&request, nullptr, vertices.data(), 200000, nullptr, indices.data(), 1800000), 1);
    EXPECT_EQ(request.count, 0);
    EXPECT_EQ(grid->GetRenderStats().budget_exhausted, 1);
    EXPECT_LE(grid->GetRenderStats().vertices, CRegularEGrid::kMaxFrameVertices);
    // One Warning a run, however many frames are skipped.
    EXPECT_EQ(grid->GetRenderAtoms(&request, nullptr, vertices.data(), 200000, nullptr, indices.data(), 1800000), 1);
    const std::string log = TakeLog();
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find("E:"), std::string::npos) << log;
}

TEST_F(TerrainRenderTest, RefinedAndUnrefinedNeighboursShareTheirEdgeMidpointSoNoTJunctionOpens)
{
    // The default surface, 50 apart: refined near the camera, coarse far from it.
    CTerrainMgrSimple* manager = NewManager();
    ASSERT_EQ(manager->CreateDefaultGrid(257, 50.0f), 1);
    CRegularEGrid* grid = manager->GetGrid();
    ASSERT_EQ(Draw(manager, Vec3(-2000.0f, 1200.0f, 1500.0f)), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    const t_terrain_frame frame = ReadFrame(m_harness.drawn[0], grid);
    const std::set<t_sample> drawn(frame.vertices.begin(), frame.vertices.end());
    // No drawn sample lies inside any triangle's edge.
    int t_junctions = 0;
    for (const auto& triangle : frame.triangles)
        for (int e = 0; e < 3; ++e) {
            const t_sample a = triangle[size_t(e)], b = triangle[size_t((e + 1) % 3)];
            const int32_t steps = std::gcd(std::abs(b[0] - a[0]), std::abs(b[1] - a[1]));
            for (int32_t s = 1; s < steps; ++s)
                t_junctions += drawn.count({a[0] + (b[0] - a[0]) / steps * s, a[1] + (b[1] - a[1]) / steps * s});
        }
    EXPECT_EQ(t_junctions, 0);
    // The frame has such neighbours: two drawn nodes of the same size side by side, one refined
    // further (a child drawn) and one drawn whole, whose shared edge midpoint is in the whole
    // node's fan and in a fan inside the refined node.
    auto fan_of = [&frame](t_sample centre, t_sample sample) {
        return std::any_of(frame.triangles.begin(), frame.triangles.end(), [&](const auto& triangle) {
            return triangle[0] == centre && (triangle[1] == sample || triangle[2] == sample);
        });
    };
    auto drawn_inside = [&frame](t_sample centre, int32_t h, t_sample sample) {
        return std::any_of(frame.triangles.begin(), frame.triangles.end(), [&](const auto& triangle) {
            return std::abs(triangle[0][0] - centre[0]) < h && std::abs(triangle[0][1] - centre[1]) < h &&
                   (triangle[1] == sample || triangle[2] == sample);
        });
    };
    auto refined = [grid](t_sample centre, int32_t h) {
        int children = 0;
        for (const auto& [dx, dz] : {std::pair{-1, 1}, {-1, -1}, {1, -1}, {1, 1}})
            children += grid->GetActive(centre[0] + dx * h / 2, centre[1] + dz * h / 2);
        return children > 0;
    };
    int shared = 0;
    for (int32_t h = 2; h < kRoot; h *= 2)
        for (int32_t row = h; row < 257; row += 2 * h)
            for (int32_t col = h; col + 2 * h < 257; col += 2 * h) {
                const t_sample left{col, row}, right{col + 2 * h, row}, midpoint{col + h, row};
                if (!grid->GetActive(col, row) || !grid->GetActive(col + 2 * h, row) ||
                    refined(left, h) == refined(right, h))
                    continue;
                const t_sample fine = refined(left, h) ? left : right, whole = refined(left, h) ? right : left;
                EXPECT_TRUE(fan_of(whole, midpoint)) << col << " " << row << " " << h;
                EXPECT_TRUE(drawn_inside(fine, h, midpoint)) << col << " " << row << " " << h;
                ++shared;
            }
    EXPECT_GT(shared, 0);
    EXPECT_GT(grid->GetRenderStats().triangles, 1000);
}

}  // namespace
