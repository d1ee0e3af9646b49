#include "quorv/sim/quorv_grid_cells.h"

#include "collide/grid/spatial_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The first of n non-decreasing values that is not below v (n when none), or with `above` set the
// first that lies above v; without branches on the values, so that a search costs its steps only.
size_t GridCellsBound(const float* values, size_t n, float v, bool above)
{
    const float* base = values;
    while (n > 1) {
        const size_t half = n / 2;
        const float probe = base[half - 1];
        base = (above ? !(v < probe) : probe < v) ? base + half : base;
        n -= half;
    }
    const size_t at = size_t(base - values);
    if (n == 1 && (above ? !(v < *base) : *base < v))
        return at + 1;
    return at;
}

}  // namespace

void CQuorvGridCells::BeginPass(int cell_count)
{
    if (m_cellPass.size() < size_t(cell_count)) {
        m_cellPass.resize(size_t(cell_count), 0);
        m_cellStart.resize(size_t(cell_count));
        m_cellCount.resize(size_t(cell_count));
        m_cellAxis.resize(size_t(cell_count));
    }
    if (++m_pass <= 0) {  // wrapped: no cell may look copied
        std::fill(m_cellPass.begin(), m_cellPass.end(), 0);
        m_pass = 1;
    }
    m_items.clear();
    m_keys.clear();
    m_reach.clear();
}

void CQuorvGridCells::TakeCell(int cell, const CSpatialGrid3D& grid, const CSubdivEntryPool& records)
{
    const size_t start = m_items.size();
    float lo[3] = {}, hi[3] = {};
    int32_t rank = 0;
    int32_t cursor = -1;
    for (int e = grid.FirstInCell(cell, cursor); e != -1; e = grid.NextInCell(cell, cursor), ++rank) {
        const SubdivEntry& record = records.Entry(e).value;
        t_item item;
        bool number = true;
        for (int a = 0; a < 3; ++a) {
            item.min[a] = record.min[a];
            item.max[a] = record.max[a];
            number = number && !std::isnan(record.min[a]) && !std::isnan(record.max[a]);
        }
        if (!number)
            continue;
        item.entry = e;
        item.rank = int32_t(uint32_t(rank) << 1 | (record.passFlags & 1u));
        for (int a = 0; a < 3; ++a) {
            lo[a] = m_items.size() == start ? item.min[a] : std::min(lo[a], item.min[a]);
            hi[a] = m_items.size() == start ? item.min[a] : std::max(hi[a], item.min[a]);
        }
        m_items.push_back(item);
    }
    // Sorted along the axis on which the box minimums spread widest: x before y before z on a tie.
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    }
    const auto first = m_items.begin() + std::ptrdiff_t(start);
    std::sort(first, m_items.end(), [axis](const t_item& a, const t_item& b) { return a.min[axis] < b.min[axis]; });
    float reach = -HUGE_VALF;
    for (auto it = first; it != m_items.end(); ++it) {
        reach = std::max(reach, it->max[axis]);
        m_keys.push_back(it->min[axis]);
        m_reach.push_back(reach);
    }
    m_cellPass[size_t(cell)] = m_pass;
    m_cellStart[size_t(cell)] = int32_t(start);
    m_cellCount[size_t(cell)] = int32_t(m_items.size() - start);
    m_cellAxis[size_t(cell)] = int8_t(axis);
}

CQuorvGridCells::t_window CQuorvGridCells::Candidates(int cell, const CSpatialGrid3D& grid,
                                                       const CSubdivEntryPool& records, const float* min,
                                                       const float* max)
{
    if (m_cellPass[size_t(cell)] != m_pass)
        TakeCell(cell, grid, records);
    const size_t start = size_t(m_cellStart[size_t(cell)]);
    const size_t count = size_t(m_cellCount[size_t(cell)]);
    const int axis = m_cellAxis[size_t(cell)];
    // Before `from` every box ends below the minimum; from `to` on every box starts above the maximum.
    const size_t from = GridCellsBound(m_reach.data() + start, count, min[axis], false);
    const size_t to = GridCellsBound(m_keys.data() + start, count, max[axis], true);
    const t_item* items = m_items.data() + start;
    return {items + from, items + std::max(from, to)};
}
