// CQuorvGridCells: the moving-body grid's cells as the grid walk of the broad phase reads them
// within one pass. A cell is copied on its first visit of a pass: its records' boxes, in the
// order the grid hands them out (their rank), sorted along the cell's axis of widest spread, with
// the running maximum of the box ends along that axis. A walker's box then finds the records that
// may overlap it by two binary searches instead of reading the whole cell, and the caller puts what
// it finds back into rank order, so that the pairs come out as a walk of the whole cell gives them.
//
// Lifecycle: BeginPass before a pass (the grid and the records stay as they are until the pass
// ends); the copies are kept and their storage reused by the next pass, which copies afresh.
#pragma once

#include "quorv/sim/quorv_subdiv_entry.h"

#include <cstdint>
#include <vector>

class CSpatialGrid3D;

class CQuorvGridCells {
public:
    struct t_item {
        float min[3];
        float max[3];
        int32_t entry;   // the record
        int32_t rank;    // its place in the cell's list, shifted left by one; bit 0: the record moves
    };
    // The items of one cell that may overlap a box: [begin, end) of sorted items.
    struct t_window {
        const t_item* begin;
        const t_item* end;
    };

    // Forgets the copies of the last pass (the grid has `cell_count` cells).
    void BeginPass(int cell_count);
    // The cell's items that may overlap the box min-max (every item whose box does lies in it;
    // records with a NaN coordinate, which overlap nothing, are left out). The cell is copied from
    // the grid and the records' pass flags on its first visit of the pass.
    t_window Candidates(int cell, const CSpatialGrid3D& grid, const CSubdivEntryPool& records, const float* min,
                        const float* max);

private:
    void TakeCell(int cell, const CSpatialGrid3D& grid, const CSubdivEntryPool& records);

    int32_t m_pass = 0;
    std::vector<int32_t> m_cellPass;   // per cell: the pass that copied it
    std::vector<int32_t> m_cellStart;  // per cell: first item in m_items
    std::vector<int32_t> m_cellCount;  // per cell: items
    std::vector<int8_t> m_cellAxis;    // per cell: the axis its items are sorted along
    std::vector<t_item> m_items;
    std::vector<float> m_keys;   // per item: its box minimum on the cell's axis
    std::vector<float> m_reach;  // per item: the largest box maximum on that axis up to it in the cell
};
