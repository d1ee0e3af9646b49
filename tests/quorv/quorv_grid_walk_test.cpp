// The cell walk of a segment through a 3 x 3 x 3 grid of 20-unit cells: the cells in crossing
// order, ties to the later axis, a walk that leaves the grid, a start on the grid's face, beyond
// it or a segment of one point; the cells of a thick segment's grown box.
#include "quorv/grid/quorv_grid_walk.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using t_coords = std::array<int, 3>;

class QuorvGridWalkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_grid.Init(3, 3, 3, Vec3(0, 0, 0), Vec3(60, 60, 60)), 1); }

    // The cells of the walk, checking each index against its coordinates.
    std::vector<t_coords> Walk(const Vec3& start, const Vec3& end)
    {
        std::vector<t_coords> cells;
        CQuorvGridWalk walk;
        for (int cell = CQuorvGridWalk::Begin(m_grid, start, end, walk); cell != -1;
             cell = CQuorvGridWalk::Next(m_grid, walk)) {
            const t_coords at{walk.ray.cell[0], walk.ray.cell[1], walk.ray.cell[2]};
            EXPECT_EQ(cell, m_grid.CellIndex(at[0], at[1], at[2]));
            cells.push_back(at);
            if (cells.size() > 10)
                break;
        }
        return cells;
    }

    CSpatialGrid3D m_grid;
};

TEST_F(QuorvGridWalkTest, CellsInCrossingOrder)
{
    struct t_case {
        const char* name;
        Vec3 start, end;
        std::vector<t_coords> cells;
    };
    const t_case cases[] = {
        {"ends inside a cell", {5, 5, 5}, {25, 7, 9}, {{0, 0, 0}, {1, 0, 0}}},
        {"backwards", {55, 5, 5}, {5, 6, 7}, {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
        // Through the edge x = y = 20: y first. No axis is still, so the walk stops in the end's cell.
        {"tie to the later axis", {5, 5, 5}, {35, 35, 6}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {"tie of all three", {5, 5, 5}, {35, 35, 35}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
        // One axis still: the end's cell does not stop the walk, the grid's border does.
        {"flat diagonal", {5, 5, 5}, {35, 35, 5}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}}},
        {"leaves the grid", {5, 5, 5}, {100, 6, 7}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"one point", {5, 5, 5}, {5, 5, 5}, {{0, 0, 0}}},
        {"start on the grid's face", {0, 5, 5}, {30, 5, 5}, {}},
        // A start beyond the faces walks on from where the segment enters.
        {"start outside, along x", {-1, 5, 5}, {30, 5, 5}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"start above", {5, 100, 5}, {6, 10, 7}, {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"start outside, missing the grid", {-10, 5, 5}, {-1, 50, 5}, {}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walk(c.start, c.end), c.cells);
    }
}

TEST_F(QuorvGridWalkTest, ThickSegmentsCoverTheirGrownBox)
{
    struct t_case {
        Vec3 start, end;
        float radius;
        std::array<int, 6> range;
    };
    const t_case cases[] = {
        {{25, 25, 25}, {26, 26, 26}, 0.0f, {1, 1, 1, 1, 1, 1}},
        {{25, 25, 25}, {26, 26, 26}, 6.0f, {0, 0, 0, 1, 1, 1}},
        {{25, 25, 25}, {26, 26, 26}, 15.0f, {0, 0, 0, 2, 2, 2}},
        {{45, 25, 25}, {25, 25, 25}, 0.0f, {1, 1, 1, 2, 1, 1}},
        {{-50, -50, -50}, {-40, -40, -40}, 1.0f, {0, 0, 0, 0, 0, 0}},  // outside: the border cells
    };
    for (const t_case& c : cases) {
        std::array<int, 6> range{};
        CQuorvGridWalk::SegmentCells(m_grid, c.start, c.end, c.radius, range.data());
        EXPECT_EQ(range, c.range);
    }
}

}  // namespace
