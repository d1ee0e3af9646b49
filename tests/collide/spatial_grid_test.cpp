/*
 * Checks a grid that sorts integer values into cells, through its public calls alone. A point
 * becomes three cell coordinates and those become one index; Insert and Remove take both, because
 * the grid also counts values per slab of each axis. A box query returns the head of a list in the
 * grid's pool, which the caller walks and then frees, while a cell walk keeps its place in the
 * caller's cursor. The fixture lays a new 4 x 3 x 5 grid for each of its tests. Broken indices end
 * the process, so those calls run as death tests.
 */
#include "collide/grid/spatial_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The values of a pool list in its insertion order, sorted when asked.
std::vector<int> ListValues(CSpatialGrid3D& grid, int head, bool sorted)
{
    std::vector<int> values;
    // The list is a ring closed by its head entry, whose own value is not read; meeting the head
    // again ends the walk, and an empty list ends it at once.
    CSpatialGrid3D::CPool& pool = grid.GetPool();
    for (int i = pool.Entry(head).prev; i != head; i = pool.Entry(i).prev)
        values.push_back(pool.Entry(i).value);
    if (sorted)
        std::sort(values.begin(), values.end());
    return values;
}

// Gathers a cell's values in the order of the grid's own walk, newest first in a dynamic grid. A
// negative result ends the walk, so stored values have to be 0 or more.
std::vector<int> CellValues(const CSpatialGrid3D& grid, int cell)
{
    std::vector<int> values;
    int32_t cursor = -1;
    for (int v = grid.FirstInCell(cell, cursor); v >= 0; v = grid.NextInCell(cell, cursor))
        values.push_back(v);
    return values;
}

// 4 x 3 x 5 cells of size 1 from the origin.
class SpatialGridTest : public testing::Test {
protected:
    // With cells of size 1 from the origin, the whole part of an inner coordinate is its cell:
    // (1.5, 2.5, 3.5) lies in cell (1, 2, 3).
    void SetUp() override { ASSERT_EQ(m_grid.Init(4, 3, 5, Vec3(4, 3, 5), Vec3(0, 0, 0)), 1); }

    // Inserts the value at the cell of the point → the cell index.
    int InsertAt(const Vec3& p, int value)
    {
        // Index and coordinates come from the same c, so the cell and the slab counts stay in
        // agreement.
        int c[3];
        m_grid.CellOfPoint(p, c);
        const int cell = m_grid.CellIndex(c[0], c[1], c[2]);
        m_grid.Insert(cell, value, c[0], c[1], c[2]);
        return cell;
    }

    CSpatialGrid3D m_grid;
};

TEST(SpatialGrid, CellOfPointFloorsAtCellBordersAndMiddles)
{
    CSpatialGrid3D grid;
    ASSERT_EQ(grid.Init(10, 1, 1, Vec3(0, 0, 0), Vec3(10, 1, 1)), 1);
    // t = k and t = k + 0.5 round 2t - 0.5 to an even value (a tie) and both land in cell k.
    for (int k = 0; k < 10; ++k) {
        // For k = 3, t = 3 gives 5.5 and t = 3.5 gives 6.5, ties that both go to the even 6; the
        // last float before 4 gives just under 7.5, which goes to 7. All three have to end in cell
        // 3.
        for (float t : {float(k), k + 0.5f, std::nextafter(float(k + 1), 0.0f)}) {
            int c[3];
            grid.CellOfPoint(Vec3(t, 0.5f, 0.5f), c);
            EXPECT_EQ(c[0], k) << "t = " << t;
        }
        // k = 0 is left out because the float below 0 is outside the grid, where clamping would
        // hide the border.
        if (k > 0) {
            int c[3];
            grid.CellOfPoint(Vec3(std::nextafter(float(k), 0.0f), 0.5f, 0.5f), c);
            EXPECT_EQ(c[0], k - 1) << "just below " << k;
        }
    }
}

TEST_F(SpatialGridTest, CellOfPointClampsToTheOuterCells)
{
    // Clamping works axis by axis: the NaN in x goes to cell 0 while y and z of the same point
    // still find cell 1.
    struct Case {
        Vec3 p;
        int x, y, z;
    } cases[] = {
        {Vec3(0, 0, 0), 0, 0, 0},        // the minimum corner
        {Vec3(4, 3, 5), 3, 2, 4},        // the maximum corner: cell n - 1
        {Vec3(-7, -1, -0.5f), 0, 0, 0},  // beyond the minimum
        {Vec3(9, 30, 5.5f), 3, 2, 4},    // beyond the maximum
        {Vec3(2.5f, 1, 4.99f), 2, 1, 4},
        {Vec3(NAN, 1.5f, 1.5f), 0, 1, 1},
    };
    for (const Case& c : cases) {
        int out[3];
        m_grid.CellOfPoint(c.p, out);
        EXPECT_EQ(out[0], c.x);
        EXPECT_EQ(out[1], c.y);
        EXPECT_EQ(out[2], c.z);
    }
}

TEST(SpatialGrid, AnAxisWithoutExtentHasOnlyItsOuterCells)
{
    CSpatialGrid3D grid;
    // The box is flat in y at 1, so its four y cells have no size. A y up to 1 goes to cell 0 and
    // a greater one, even 1.0001, to cell 3.
    ASSERT_EQ(grid.Init(3, 4, 3, Vec3(0, 1, 0), Vec3(3, 1, 3)), 1);
    for (float y : {-5.0f, 1.0f, 1.0001f, 50.0f}) {
        int c[3];
        grid.CellOfPoint(Vec3(1.5f, y, 1.5f), c);
        EXPECT_EQ(c[1], y <= 1.0f ? 0 : 3) << y;
    }
}

// Boxes from broken input: without bounds (t is NaN inside) or of almost no extent (t is infinite).
TEST(SpatialGrid, UnboundedAndTinyBoxesStillGiveCellsInside)
{
    // In the second case the point and the extent are 4 and 7 of the smallest float steps, so
    // exact arithmetic would give 4 * 4 / 7 = 2.3 and cell 2. The expected 3 is the infinite t
    // clamped to the last cell.
    struct Case {
        Vec3 p, q, point;
        int x;
    } cases[] = {
        {Vec3(-INFINITY, 0, 0), Vec3(INFINITY, 1, 1), Vec3(5, 0.5f, 0.5f), 0},
        {Vec3(0, 0, 0), Vec3(1e-44f, 1, 1), Vec3(5e-45f, 0.5f, 0.5f), 3},
    };
    for (const Case& c : cases) {
        CSpatialGrid3D grid;
        ASSERT_EQ(grid.Init(4, 1, 1, c.p, c.q), 1);
        int out[3];
        grid.CellOfPoint(c.point, out);
        EXPECT_EQ(out[0], c.x) << c.q.x;
    }
}

TEST(SpatialGrid, InitRefusesBadCounts)
{
    CSpatialGrid3D grid;
    EXPECT_EQ(grid.Init(0, 1, 1, Vec3(), Vec3(1, 1, 1)), 0);
    // The product still fits an int, so the refusal cannot rest on a wrapped, negative count.
    EXPECT_EQ(grid.Init(1024, 1024, 1024, Vec3(), Vec3(1, 1, 1)), 0) << "2^30 cells";
    EXPECT_EQ(grid.GetCellCount(), 0);
    const int head = grid.QueryBox(Vec3(), Vec3(1, 1, 1));
    EXPECT_TRUE(ListValues(grid, head, false).empty()) << "a grid without cells answers nothing";
}

TEST_F(SpatialGridTest, QueryBoxFindsTheSameValuesWhateverTheCornerOrder)
{
    // Values 2 and 3 share cell (1, 1, 2). The others lie in x slabs 0 and 3, outside the x cells
    // 1 to 2 that the query covers.
    InsertAt(Vec3(0.5f, 0.5f, 0.5f), 1);
    InsertAt(Vec3(1.5f, 1.5f, 2.5f), 2);
    InsertAt(Vec3(1.2f, 1.7f, 2.1f), 3);
    InsertAt(Vec3(3.5f, 2.5f, 4.5f), 4);
    InsertAt(Vec3(3.5f, 0.5f, 0.5f), 5);

    const Vec3 a(1.1f, 0.2f, 0.2f), b(2.1f, 2.2f, 3.0f);
    for (int corners = 0; corners < 8; ++corners) {
        // Each bit of corners swaps one axis between p and q, so the eight rounds describe the
        // same box by different pairs of opposite corners.
        const Vec3 p((corners & 1) ? a.x : b.x, (corners & 2) ? a.y : b.y, (corners & 4) ? a.z : b.z);
        const Vec3 q((corners & 1) ? b.x : a.x, (corners & 2) ? b.y : a.y, (corners & 4) ? b.z : a.z);
        const int head = m_grid.QueryBox(p, q);
        EXPECT_EQ(ListValues(m_grid, head, true), (std::vector<int>{2, 3})) << corners;
        m_grid.FreeList(head);
    }
    // This has to stay ahead of the two queries below, which would raise the count.
    EXPECT_EQ(m_grid.GetQueryCount(), 8);

    // x slab 2 holds nothing.
    const int empty = m_grid.QueryBox(Vec3(2.1f, 0, 0), Vec3(2.9f, 3, 5));
    EXPECT_TRUE(ListValues(m_grid, empty, false).empty());
    m_grid.FreeList(empty);
    const int all = m_grid.QueryBox(Vec3(-1, -1, -1), Vec3(9, 9, 9));
    EXPECT_EQ(ListValues(m_grid, all, true), (std::vector<int>{1, 2, 3, 4, 5}));
    m_grid.FreeList(all);
}

TEST_F(SpatialGridTest, RemovingTheLastValueEmptiesTheCellAndItsSlabs)
{
    const int cell = InsertAt(Vec3(1.5f, 2.5f, 3.5f), 7);
    InsertAt(Vec3(1.5f, 2.5f, 3.5f), 8);
    EXPECT_EQ(m_grid.GetSlabCount(0, 1), 2);
    EXPECT_EQ(m_grid.GetSlabCount(1, 2), 2);
    EXPECT_EQ(m_grid.GetSlabCount(2, 3), 2);
    EXPECT_EQ(CellValues(m_grid, cell), (std::vector<int>{8, 7})) << "the walk starts after the head";

    // A failed removal must leave the slab counts alone, or a slab could read as empty while it
    // still holds values.
    EXPECT_EQ(m_grid.Remove(cell, 9, 1, 2, 3), 0) << "a value not in the cell";
    EXPECT_EQ(m_grid.GetSlabCount(0, 1), 2);
    EXPECT_EQ(m_grid.Remove(cell, 7, 1, 2, 3), 1);
    EXPECT_EQ(CellValues(m_grid, cell), (std::vector<int>{8}));
    EXPECT_EQ(m_grid.Remove(cell, 8, 1, 2, 3), 1);
    EXPECT_EQ(m_grid.GetCellHead(cell), -1);
    EXPECT_EQ(m_grid.GetSlabCount(0, 1) + m_grid.GetSlabCount(1, 2) + m_grid.GetSlabCount(2, 3), 0);
    EXPECT_EQ(m_grid.Remove(cell, 8, 1, 2, 3), 0) << "an empty cell";
    int32_t cursor = -1;
    EXPECT_EQ(m_grid.FirstInCell(cell, cursor), -1);
}

TEST_F(SpatialGridTest, AFrozenGridKeepsItsValuesAndRefusesChanges)
{
    const int cell = InsertAt(Vec3(2.5f, 0.5f, 1.5f), 3);
    InsertAt(Vec3(2.5f, 0.5f, 1.5f), 4);
    InsertAt(Vec3(2.7f, 0.1f, 1.2f), 5);
    const int other = InsertAt(Vec3(0.5f, 2.5f, 4.5f), 6);
    const std::vector<int> before = CellValues(m_grid, cell);

    ASSERT_EQ(m_grid.Freeze(), 1);
    EXPECT_TRUE(m_grid.IsFrozen());
    // Remove also answers 0 for a missing value, so value 3, which is in the cell, is used, and
    // the unchanged cell shows that both calls were refused.
    m_grid.Insert(cell, 9, 2, 0, 1);
    EXPECT_EQ(m_grid.Remove(cell, 3, 2, 0, 1), 0);
    EXPECT_EQ(CellValues(m_grid, cell), before);
    EXPECT_EQ(CellValues(m_grid, other), (std::vector<int>{6}));
    EXPECT_TRUE(CellValues(m_grid, 0).empty());
    const int all = m_grid.QueryBox(Vec3(0, 0, 0), Vec3(4, 3, 5));
    EXPECT_EQ(ListValues(m_grid, all, true), (std::vector<int>{3, 4, 5, 6}));
    m_grid.FreeList(all);

    // Laid anew, the grid is dynamic and empty.
    ASSERT_EQ(m_grid.Init(2, 2, 2, Vec3(), Vec3(2, 2, 2)), 1);
    EXPECT_FALSE(m_grid.IsFrozen());
    m_grid.Insert(0, 1, 0, 0, 0);
    EXPECT_EQ(CellValues(m_grid, 0), (std::vector<int>{1}));
}

TEST_F(SpatialGridTest, IsOutsideCountsTheFacesAsOutside)
{
    // Points on a face are outside here although CellOfPoint gives them an outer cell: (2, 3, 2.5)
    // is outside, yet its cell is (2, 2, 2).
    struct Case {
        Vec3 p;
        int outside;
    } cases[] = {
        {Vec3(2, 1.5f, 2.5f), 0}, {Vec3(0, 1.5f, 2.5f), 1}, {Vec3(2, 3, 2.5f), 1},
        {Vec3(2, 1.5f, 5), 1},    {Vec3(2, 1.5f, -1), 1},   {Vec3(0.001f, 0.001f, 0.001f), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_grid.IsOutside(c.p), c.outside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST_F(SpatialGridTest, CellBoxWalkAndRangeBox)
{
    // Cells (1..2, 0..1, 3..4), x fastest, then y, then z.
    CSpatialGrid3D::t_cell_box_iter iter;
    std::vector<int> cells;
    for (int cell = m_grid.FirstCellInBox(Vec3(1.5f, 0.5f, 3.5f), Vec3(2.5f, 1.5f, 9), iter); cell >= 0;
         cell = m_grid.NextCellInBox(iter))
        cells.push_back(cell);
    std::vector<int> expected;
    for (int iz = 3; iz <= 4; ++iz)
        for (int iy = 0; iy <= 1; ++iy)
            for (int ix = 1; ix <= 2; ++ix)
                expected.push_back(m_grid.CellIndex(ix, iy, iz));
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(m_grid.NextCellInBox(iter), -1) << "the walk stays finished";
    // The index runs x fastest, then z, then y: 1 + 12 + 40 = 53. The walk goes x, y, z instead,
    // so its indices do not rise steadily: 13, 14, 33, 34, 17 and so on.
    EXPECT_EQ(m_grid.CellIndex(1, 2, 3), 1 + 4 * 3 + 4 * 5 * 2);

    // Unlike QueryBox, this walk does not sort its corners: x from 3 down to 1 gives no cells.
    EXPECT_EQ(m_grid.FirstCellInBox(Vec3(3, 1, 1), Vec3(1, 2, 2), iter), -1) << "min beyond max";
    EXPECT_EQ(m_grid.NextCellInBox(iter), -1);

    // Three lowest cells, then three highest, both included, so the upper corner lies one cell
    // further: (2, 1, 4) gives (3, 2, 5).
    const int range[6] = {1, 0, 3, 2, 1, 4};
    Vec3 lo, hi;
    m_grid.CellRangeToBox(range, lo, hi);
    EXPECT_EQ(lo.x, 1.0f);
    EXPECT_EQ(lo.z, 3.0f);
    EXPECT_EQ(hi.x, 3.0f);
    EXPECT_EQ(hi.y, 2.0f);
    EXPECT_EQ(hi.z, 5.0f);
}

TEST(SpatialGrid, RayWithinBoundsPerAxis)
{
    t_grid_ray_walk walk;
    walk.origin = Vec3(0, 0, 0);
    walk.direction = Vec3(1, -1, 0.000001f);
    // The ray starts above z = -100 and climbs, so it would already be past that boundary if so
    // small a z direction counted.
    walk.boundary = Vec3(2, -3, -100);
    EXPECT_EQ(GridRayWithinBounds(walk, 2.0f), 1) << "on the x boundary, z direction ignored";
    EXPECT_EQ(GridRayWithinBounds(walk, 2.5f), 0) << "past x";
    // With x moved out of reach, y decides: -3 at t = 3 is still on the boundary, -3.5 is past it.
    walk.boundary.x = 10;
    EXPECT_EQ(GridRayWithinBounds(walk, 3.0f), 1);
    EXPECT_EQ(GridRayWithinBounds(walk, 3.5f), 0) << "past y going down";
}

TEST_F(SpatialGridTest, BadCellIndicesAndCoordinatesAreBrokenExpectations)
{
    // This is matched as a pattern against the child's error output. The numbers in the cases are
    // the ones the grid's checks report, so they have to change together with those checks.
    const char* source = "ASSERTION failed: \"libs/pobject/geometry/spatialgrid/spatialgrid3d\" condition on line ";
    const int cells = m_grid.GetCellCount();
    int32_t cursor = 0;
    struct Case {
        std::function<void()> call;
        int line;
    } cases[] = {
        {[&] { m_grid.Insert(cells, 1, 0, 0, 0); }, 81},
        {[&] { m_grid.Insert(-1, 1, 0, 0, 0); }, 81},
        {[&] { m_grid.Insert(0, 1, 4, 0, 0); }, 93},
        {[&] { m_grid.Insert(0, 1, 0, 3, 0); }, 94},
        {[&] { m_grid.Insert(0, 1, 0, 0, -1); }, 95},
        {[&] { m_grid.Remove(cells, 1, 0, 0, 0); }, 113},
        {[&] { m_grid.CollectCell(cells + 5, m_grid.GetPool().NewHead()); }, 151},
        {[&] { m_grid.FirstInCell(cells, cursor); }, 1342},
        {[&] { m_grid.NextInCell(-3, cursor); }, 1370},
    };
    // Each call runs in a child process, so neither the inserts nor the new pool head reach this
    // process's m_grid.
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(255), source + std::to_string(c.line) + " not");

    // Value 1 has to be in cell 0 so that the removal has something to find; z = 5 is one past the
    // last layer.
    InsertAt(Vec3(0.5f, 0.5f, 0.5f), 1);
    EXPECT_EXIT(m_grid.Remove(0, 1, 0, 0, 5), testing::ExitedWithCode(255), source + std::string("131 not"));
}

}  // namespace
