// The waypoint level of the fight-position benchmarks: a grid of columns × rows waypoints
// `spacing` apart, each moved by up to 3 in x and z, joined to its eight grid neighbours, with
// a visibility table of random codes. Header only; the caller's generator draws the moves, so
// that it goes on to place the rest of the level.
#pragma once

#include "navigation/waypoint_data.h"
#include "navigation/waypoint_vis_table.h"

#include <cstdint>
#include <random>

namespace waypoint_grid {

// Fills the set → false when its visibility table cannot be had.
inline bool Fill(CWaypointData* set, int columns, int rows, float spacing, std::mt19937& random,
                 uint32_t code_seed)
{
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            set->AddWaypoint(Vec3(spacing * float(i) + jitter(random), 0.0f, spacing * float(j) + jitter(random)), -1);
    set->LayGrid(Vec3(-10, -1, -10), Vec3(spacing * float(columns) + 10, 1, spacing * float(rows) + 10));
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const int a = i * rows + j;
            if (j + 1 < rows)
                set->AddEdge(a, a + 1);
            if (i + 1 < columns)
                set->AddEdge(a, a + rows);
            if (i + 1 < columns && j + 1 < rows)
                set->AddEdge(a, a + rows + 1);
            if (i + 1 < columns && j > 0)
                set->AddEdge(a, a + rows - 1);
        }
    }
    set->BuildNeighbourLists();
    const int32_t n = set->GetWaypointCount();
    const int64_t length = CWaypointBitTable::ByteLengthFor(CWaypointVisTable1::BitCountFor(n, 3));
    uint8_t* bytes = set->AllocVisTable(length, n, 3);
    if (!bytes)
        return false;
    std::mt19937 codes(code_seed);
    for (int64_t k = 0; k < length; ++k)
        bytes[k] = uint8_t(codes());
    return true;
}

}  // namespace waypoint_grid
