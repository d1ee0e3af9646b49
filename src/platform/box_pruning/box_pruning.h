// Bipartite box pruning: the overlapping pairs between two sets of axis-aligned boxes (centre and
// half extents), by sorting both sets on one axis and sweeping them against each other; the two
// other axes are tested per candidate. Boxes that touch overlap. The brute-force pairing gives the
// same pairs by testing every pair.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct t_prune_box {
    float centre[3];
    float extent[3];
};

// (index in a, index in b) of every overlapping pair; the list is cleared first. The sorting axes
// are given in order (the sweep runs on the first).
void BipartiteBoxPruning(const t_prune_box* a, int32_t a_count, const t_prune_box* b, int32_t b_count,
                         std::vector<std::pair<int32_t, int32_t>>* pairs, const int axes[3]);
// The same pairs by testing every pair, in (a, b) order.
void BruteForceBipartiteBoxTest(const t_prune_box* a, int32_t a_count, const t_prune_box* b, int32_t b_count,
                                std::vector<std::pair<int32_t, int32_t>>* pairs);
// 1 when the two boxes overlap (touching included) on the axis.
inline int BoxesOverlapOnAxis(const t_prune_box& a, const t_prune_box& b, int axis)
{
    return a.centre[axis] - a.extent[axis] <= b.centre[axis] + b.extent[axis] &&
           b.centre[axis] - b.extent[axis] <= a.centre[axis] + a.extent[axis];
}
