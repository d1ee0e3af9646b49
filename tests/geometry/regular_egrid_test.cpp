// The elevation grid's data: sizing, heights, the error metric with its
// propagation, the min/max tree, updates of an edited rectangle, bounds,
// the memory report and the refusal of a stored form.
#include "egrid_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "geometry/terrain/terrain_mat_layer.h"
#include "mesh/render_atom.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using geometry_test::EGridTest;
using testing::HasSubstr;

using RegularEGridTest = EGridTest;

// The square of every tree entry, walked by the entries' layout: child k of entry b at depth d is
// entry b + k x 4^d, quadrants (-x, +z), (-x, -z), (+x, -z), (+x, +z).
struct t_tree_square {
    int index, col, row, half, depth;
};
std::vector<t_tree_square> TreeSquares(int32_t n)
{
    const int dx[5] = {0, -1, -1, 1, 1}, dz[5] = {0, 1, -1, -1, 1};
    std::vector<t_tree_square> squares{{0, (n - 1) / 2, (n - 1) / 2, (n - 1) / 2, 0}};
    for (size_t at = 0; at < squares.size(); ++at) {
        const t_tree_square s = squares[at];
        if (s.depth == CRegularEGrid::kTreeDepths - 1 || s.half <= 1)
            continue;
        for (int k = 1; k <= 4; ++k)
            squares.push_back({s.index + k * (1 << (2 * s.depth)), s.col + dx[k] * s.half / 2,
                               s.row + dz[k] * s.half / 2, s.half / 2, s.depth + 1});
    }
    return squares;
}

CRegularEGrid::t_height_range SquareRange(CRegularEGrid* grid, const t_tree_square& s)
{
    CRegularEGrid::t_height_range range{32767, -32768};
    for (int32_t r = s.row - s.half; r <= s.row + s.half; ++r)
        for (int32_t c = s.col - s.half; c <= s.col + s.half; ++c) {
            range.min = std::min<int16_t>(range.min, int16_t(grid->GetHeight(c, r)));
            range.max = std::max<int16_t>(range.max, int16_t(grid->GetHeight(c, r)));
        }
    return range;
}

TEST_F(RegularEGridTest, InitRefusesSizesTheAlgorithmsCannotHalve)
{
    const struct {
        int32_t n;
        float spacing;
        int answer;
    } kCases[] = {
        {33, 1.0f, 1},   {65, 50.0f, 1}, {1025, 50.0f, 1}, {32, 1.0f, 0}, {34, 1.0f, 0},  {97, 1.0f, 0},
        {1, 1.0f, 0},    {0, 1.0f, 0},   {-31, 1.0f, 0},   {65537, 1.0f, 0}, {33, 0.0f, 0}, {33, -2.0f, 0},
        {33, std::numeric_limits<float>::quiet_NaN(), 0}, {33, std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : kCases) {
        CRegularEGrid* grid = NewGrid(0);
        TakeLog();
        EXPECT_EQ(grid->Init(c.n, c.spacing, Vec3(1.0f, 2.0f, 3.0f), 0), c.answer) << c.n << " " << c.spacing;
        EXPECT_EQ(grid->GetSize(), c.answer ? c.n : 0) << c.n;
        EXPECT_EQ(TakeLog().find("E:CRegularEGrid::Init: ") == 0, c.answer == 0) << c.n << " " << c.spacing;
    }
    // An empty grid answers every query harmlessly.
    CRegularEGrid* empty = NewGrid(0);
    Vec3 min, max;
    empty->GetLocalBounds(&min, &max);
    EXPECT_EQ(empty->GetHeightAt(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(empty->IntersectSegment(Vec3(0.0f, 10.0f, 0.0f), Vec3(0.0f, -10.0f, 0.0f), 0), 0);
    empty->ComputeErrorMetric();
    empty->BuildNodeTree();
    empty->UpdateRegion(0, 0, 4, 4);
}

TEST_F(RegularEGridTest, InitMakesTheMaterialLayersOnTheSharedBlendMap)
{
    CRegularEGrid* grid = NewGrid();
    CTerrainMatLayer* layers = grid->GetMatLayers();
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->GetBlendMap(), m_core->m_render.GetBlendMap());
    ASSERT_EQ(layers->GetLayerCount(), 4);
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_FLOAT_EQ(layers->GetLayerScale(layer), 32.0f) << layer;
    // Without a render device there are no material layers and no grid.
    scene_support::CTestScene bare;
    std::unique_ptr<CRegularEGrid> orphan(NewSceneObject<CRegularEGrid>(&bare));
    TakeLog();
    EXPECT_EQ(orphan->Init(33, 1.0f, Vec3(0.0f, 0.0f, 0.0f), 0), 0);
    EXPECT_EQ(orphan->GetSize(), 0);
    EXPECT_EQ(orphan->GetMatLayers(), nullptr);
    EXPECT_THAT(TakeLog(), HasSubstr("E:CRegularEGrid::Init: no render device for the material layers"));
}

TEST_F(RegularEGridTest, InitZeroesTheArraysAndKeepsTheOrigin)
{
    CRegularEGrid* grid = NewGrid(65, 2.5f, Vec3(-80.0f, 7.0f, 10.0f));
    EXPECT_EQ(grid->GetSize(), 65);
    EXPECT_FLOAT_EQ(grid->GetSpacing(), 2.5f);
    EXPECT_FLOAT_EQ(grid->GetExtent(), 160.0f);
    Vec3 origin;
    grid->GetOrigin(&origin);
    EXPECT_FLOAT_EQ(origin.x, -80.0f);
    EXPECT_FLOAT_EQ(origin.z, 10.0f);
    for (int32_t i = 0; i < 65; ++i) {
        EXPECT_EQ(grid->GetHeight(i, 64 - i), 0.0f);
        EXPECT_EQ(grid->GetErrorMetric(i, i), 0);
        EXPECT_EQ(grid->GetActive(64 - i, i), 0);
    }
    EXPECT_FLOAT_EQ(grid->GetMinResolution(), 8.0f);
    EXPECT_FLOAT_EQ(grid->GetDesiredResolution(), 16.0f);
}

TEST_F(RegularEGridTest, SetHeightRoundsTiesToEvenAndClampsTo16Bits)
{
    CRegularEGrid* grid = NewGrid();
    const struct {
        float in, stored;
    } kCases[] = {
        {2.5f, 2.0f},       {3.5f, 4.0f},         {-2.5f, -2.0f},     {0.49f, 0.0f},
        {-7.6f, -8.0f},     {32767.4f, 32767.0f}, {1e6f, 32767.0f},   {-1e6f, -32768.0f},
        {std::numeric_limits<float>::infinity(), 32767.0f},           {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : kCases) {
        grid->SetHeight(3, 5, c.in);
        EXPECT_EQ(grid->GetHeight(3, 5), c.stored) << c.in;
    }
    grid->ClearHeights();
    EXPECT_EQ(grid->GetHeight(3, 5), 0.0f);
}

TEST_F(RegularEGridTest, EqualHeightsGiveNoErrorAndBoundsOneAroundThem)
{
    CRegularEGrid* grid = NewGrid(65, 4.0f, Vec3(-128.0f, 0.0f, -16.0f));
    Fill(grid, [](int32_t, int32_t) { return -12.0f; });
    grid->SetLODParams(8.0f, 16.0f);
    grid->BuildNodeTree();
    for (int32_t row = 0; row < 65; ++row)
        for (int32_t col = 0; col < 65; ++col)
            ASSERT_EQ(grid->GetErrorMetric(col, row), 0) << col << "," << row;
    Vec3 min, max;
    grid->GetLocalBounds(&min, &max);
    EXPECT_FLOAT_EQ(min.x, -128.0f);
    EXPECT_FLOAT_EQ(min.y, -13.0f);
    EXPECT_FLOAT_EQ(min.z, -16.0f);
    EXPECT_FLOAT_EQ(max.x, 128.0f);
    EXPECT_FLOAT_EQ(max.y, -11.0f);
    EXPECT_FLOAT_EQ(max.z, 240.0f);
}

// A spike of 14 at sample (9, 5) gives that level-1 node an error of 7; the level-2 node (6, 6)
// beside it sees it only as a neighbour's child, scaled by K = C / (2 (C - 1)).
TEST_F(RegularEGridTest, ErrorMetricPropagatesNeighboursScaledByK)
{
    const struct {
        float c;
        int expected;  // ⌈K x 7⌉
    } kCases[] = {{2.0f, 7}, {8.0f, 4}, {3.0f, 6}, {16.0f, 4}};
    CRegularEGrid* grid = NewGrid();
    grid->SetHeight(9, 5, 14.0f);
    for (const auto& c : kCases) {
        grid->SetLODParams(c.c, 16.0f);
        EXPECT_EQ(grid->GetErrorMetric(9, 5), 7) << c.c;
        EXPECT_EQ(grid->GetErrorMetric(6, 6), c.expected) << c.c;
        // The node whose child the spike is takes the child's value whole.
        EXPECT_EQ(grid->GetErrorMetric(10, 6), 7) << c.c;
        // A node two away sees neither.
        EXPECT_EQ(grid->GetErrorMetric(2, 2), 0) << c.c;
    }
}

TEST_F(RegularEGridTest, ErrorMetricOfOneNodeAndItsSaturation)
{
    CRegularEGrid* grid = NewGrid();
    // Level 1 at (1, 1): the edge midpoint (1, 0) 5 above its corners' mean 0 → ⌈5 / 2⌉.
    grid->SetHeight(1, 0, 5.0f);
    // Level 1 at (31, 31): its centre 30000 above its diagonals: ⌈30000 / 2⌉ saturates at 255.
    grid->SetHeight(31, 31, 30000.0f);
    grid->SetLODParams(8.0f, 16.0f);
    EXPECT_EQ(grid->GetErrorMetric(1, 1), 3);
    EXPECT_EQ(grid->GetErrorMetric(31, 31), 255);
    // Level 16 (the root) takes its children's largest value.
    EXPECT_EQ(grid->GetErrorMetric(16, 16), 255);
    // Sample (1, 0) is no node centre of any level.
    EXPECT_EQ(grid->GetErrorMetric(1, 0), 0);
}

TEST_F(RegularEGridTest, NodeTreeHoldsEachSquaresRange)
{
    for (int32_t n : {33, 129, 257}) {
        CRegularEGrid* grid = NewGrid(n);
        FillRandom(grid, uint32_t(n), 3000);
        grid->BuildNodeTree();
        for (const t_tree_square& s : TreeSquares(n)) {
            const CRegularEGrid::t_height_range expected = SquareRange(grid, s);
            const CRegularEGrid::t_height_range range = grid->GetNodeRange(s.index);
            ASSERT_EQ(range.min, expected.min) << n << " entry " << s.index;
            ASSERT_EQ(range.max, expected.max) << n << " entry " << s.index;
        }
    }
}

// The rectangle's edit is brought up to date in every node that holds it; a spike elsewhere, edited
// without telling the grid, stays unseen: error values outside the rectangle's windows and tree
// nodes that do not reach it keep their values.
TEST_F(RegularEGridTest, UpdateRegionRefreshesOnlyAroundTheRectangle)
{
    const int32_t n = 129;
    CRegularEGrid* grid = NewGrid(n);
    CRegularEGrid* reference = NewGrid(n);
    FillRandom(grid, 7, 40);
    grid->SetLODParams(8.0f, 16.0f);
    grid->BuildNodeTree();
    std::vector<uint8_t> before;
    for (int32_t row = 0; row < n; ++row)
        for (int32_t col = 0; col < n; ++col)
            before.push_back(grid->GetErrorMetric(col, row));
    std::vector<CRegularEGrid::t_height_range> nodes_before;
    for (int i = 0; i < CRegularEGrid::kTreeNodes; ++i)
        nodes_before.push_back(grid->GetNodeRange(i));

    for (int32_t row = 40; row < 46; ++row)
        for (int32_t col = 20; col < 23; ++col)
            grid->SetHeight(col, row, float(500 + col * row % 97));
    grid->SetHeight(121, 9, 3000.0f);
    grid->UpdateRegion(20, 40, 3, 6);

    Fill(reference, [&](int32_t col, int32_t row) { return grid->GetHeight(col, row); });
    reference->SetLODParams(8.0f, 16.0f);
    reference->BuildNodeTree();
    int refreshed = 0;
    for (int32_t row = 0; row < n; ++row)
        for (int32_t col = 0; col < n; ++col) {
            const uint8_t now = grid->GetErrorMetric(col, row), old = before[size_t(col + row * n)];
            // A node centre whose own square holds an edited sample but not the spike (its level e:
            // the lowest bit of its column, with the row an odd multiple of e too).
            const int32_t e = col & -col;
            const bool covers_edit = col > 0 && row % (2 * e) == e && col - e <= 22 && col + e >= 20 &&
                                     row - e <= 45 && row + e >= 40 && !(col + e >= 121 && row - e <= 9);
            if (covers_edit) {
                ASSERT_EQ(now, reference->GetErrorMetric(col, row)) << col << "," << row;
            }
            if (col >= 112) {  // far from the rectangle at every level but the root's
                ASSERT_EQ(now, old) << col << "," << row;
            }
            refreshed += now != old;
        }
    EXPECT_GT(refreshed, 0);
    // The spike's own node was not refreshed, nor is any other node right of column 64.
    EXPECT_NE(reference->GetErrorMetric(121, 9), grid->GetErrorMetric(121, 9));

    for (const t_tree_square& s : TreeSquares(n)) {
        const CRegularEGrid::t_height_range range = grid->GetNodeRange(s.index);
        const bool reaches = s.col + s.half >= 20 - s.half && s.col - s.half <= 22 + s.half &&
                             s.row + s.half >= 40 - s.half && s.row - s.half <= 45 + s.half;
        const CRegularEGrid::t_height_range expected = reaches ? reference->GetNodeRange(s.index)
                                                               : nodes_before[size_t(s.index)];
        if (reaches && s.col + s.half >= 121 && s.row - s.half <= 9)
            continue;  // also holds the unannounced spike: built from children that did not see it
        ASSERT_EQ(range.min, expected.min) << s.index;
        ASSERT_EQ(range.max, expected.max) << s.index;
    }
    EXPECT_LT(grid->GetNodeRange(0).max, 3000);
}

TEST_F(RegularEGridTest, BoundsReportAChangeOnceAfterSetOrigin)
{
    CRegularEGrid* grid = NewGrid(33, 2.0f);
    grid->SetHeight(4, 4, 9.0f);
    grid->BuildNodeTree();
    Vec3 min, max;
    EXPECT_EQ(grid->GetLocalBounds(&min, &max), 0);
    grid->SetOrigin(Vec3(100.0f, 50.0f, -20.0f));
    EXPECT_EQ(grid->GetLocalBounds(&min, &max), 1);
    EXPECT_EQ(grid->GetLocalBounds(&min, &max), 0);
    EXPECT_FLOAT_EQ(min.x, 100.0f);
    EXPECT_FLOAT_EQ(min.y, -1.0f);
    EXPECT_FLOAT_EQ(min.z, -20.0f);
    EXPECT_FLOAT_EQ(max.x, 164.0f);
    EXPECT_FLOAT_EQ(max.y, 10.0f);
    EXPECT_FLOAT_EQ(max.z, 44.0f);
}

TEST_F(RegularEGridTest, ChooseMapSize)
{
    const int kCases[][2] = {{-1, 512}, {0, 512}, {511, 512}, {512, 1024}, {4096, 1024}};
    for (const auto& c : kCases)
        EXPECT_EQ(CRegularEGrid::ChooseMapSize(c[0]), c[1]) << c[0];
}

TEST_F(RegularEGridTest, MemoryReport)
{
    CRegularEGrid* grid = NewGrid(513, 50.0f);
    EXPECT_EQ(grid->GetMemSize(), 4 * 513 * 513 + 4 * 5461 + int64_t(sizeof(CRegularEGrid)));
    TakeLog();
    grid->LogMemoryUsage();
    EXPECT_EQ(TakeLog(), "Nodes         :\t21 kB\n"
                         "Quad tree     :\t257 kB\n"
                         "Error metric  :\t257 kB\n"
                         "Elevation     :\t514 kB\n"
                         "V-Normals     :\t0 kB\n");
}

TEST_F(RegularEGridTest, SceneMakesItByNameAndItHasNoStoredForm)
{
    GetSceneLinkList().Walk(m_scene.get());
    std::unique_ptr<CBaseObject> made(m_scene->CreateByFactory("terrain"));
    auto* grid = dynamic_cast<CRegularEGrid*>(made.get());
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(grid->GetFactoryName(), "terrain");
    EXPECT_EQ(grid->GetHelperType(), 2);
    TakeLog();
    EXPECT_EQ(grid->Init(static_cast<CIStream*>(nullptr)), 0);
    EXPECT_EQ(grid->WriteRecord(nullptr), 0);
    EXPECT_EQ(grid->Clone(m_scene.get()), nullptr);
    EXPECT_EQ(grid->CopyFrom(grid), 0);
    const std::string log = TakeLog();
    for (const char* operation : {"Init", "WriteRecord", "Clone", "CopyFrom"})
        EXPECT_THAT(log, HasSubstr(std::string("E:CRegularEGrid::") + operation + ": a terrain grid has no stored form"));
    CRenderAtomRequest request;
    request.count = 3;
    EXPECT_EQ(grid->GetRenderAtoms(&request), 1);
    EXPECT_EQ(request.count, 0);
}

}  // namespace
