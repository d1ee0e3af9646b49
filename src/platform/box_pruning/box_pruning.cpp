#include "platform/box_pruning/box_pruning.h"

#include <algorithm>
#include <numeric>

namespace {

// The set's indices sorted by their boxes' low ends on the axis, and those low ends.
void SortByLow(const t_prune_box* boxes, int32_t count, int axis, std::vector<int32_t>* order,
               std::vector<float>* lows)
{
    order->resize(size_t(count));
    std::iota(order->begin(), order->end(), 0);
    std::sort(order->begin(), order->end(), [boxes, axis](int32_t x, int32_t y) {
        return boxes[x].centre[axis] - boxes[x].extent[axis] < boxes[y].centre[axis] - boxes[y].extent[axis];
    });
    lows->resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        (*lows)[size_t(i)] = boxes[(*order)[size_t(i)]].centre[axis] - boxes[(*order)[size_t(i)]].extent[axis];
}

// Pairs (p, q) with p's low end ≤ q's low end ≤ p's high end (strictly above p's low end when
// `strict`), tested on the two other axes; emitted through `add`.
template <typename F>
void Sweep(const t_prune_box* p, const std::vector<int32_t>& p_order, const std::vector<float>& p_lows,
           const t_prune_box* q, const std::vector<int32_t>& q_order, const std::vector<float>& q_lows,
           const int axes[3], bool strict, F&& add)
{
    size_t start = 0;
    for (size_t i = 0; i < p_order.size(); ++i) {
        const t_prune_box& box = p[p_order[i]];
        const float low = p_lows[i];
        const float high = box.centre[axes[0]] + box.extent[axes[0]];
        while (start < q_lows.size() && (strict ? q_lows[start] <= low : q_lows[start] < low))
            ++start;
        for (size_t j = start; j < q_order.size() && q_lows[j] <= high; ++j) {
            const t_prune_box& other = q[q_order[j]];
            if (BoxesOverlapOnAxis(box, other, axes[1]) && BoxesOverlapOnAxis(box, other, axes[2]))
                add(p_order[i], q_order[j]);
        }
    }
}

}  // namespace

void BipartiteBoxPruning(const t_prune_box* a, int32_t a_count, const t_prune_box* b, int32_t b_count,
                         std::vector<std::pair<int32_t, int32_t>>* pairs, const int axes[3])
{
    pairs->clear();
    if (a_count <= 0 || b_count <= 0)
        return;
    std::vector<int32_t> a_order, b_order;
    std::vector<float> a_lows, b_lows;
    SortByLow(a, a_count, axes[0], &a_order, &a_lows);
    SortByLow(b, b_count, axes[0], &b_order, &b_lows);
    // Every overlap on the sweep axis has one low end inside the other interval: b's inside a's
    // (b's low end at or above a's), or a's inside b's (a's low end strictly above b's).
    Sweep(a, a_order, a_lows, b, b_order, b_lows, axes, false,
          [pairs](int32_t ia, int32_t ib) { pairs->emplace_back(ia, ib); });
    Sweep(b, b_order, b_lows, a, a_order, a_lows, axes, true,
          [pairs](int32_t ib, int32_t ia) { pairs->emplace_back(ia, ib); });
}

void BruteForceBipartiteBoxTest(const t_prune_box* a, int32_t a_count, const t_prune_box* b, int32_t b_count,
                                std::vector<std::pair<int32_t, int32_t>>* pairs)
{
    pairs->clear();
    for (int32_t i = 0; i < a_count; ++i) {
        for (int32_t j = 0; j < b_count; ++j) {
            if (BoxesOverlapOnAxis(a[i], b[j], 0) && BoxesOverlapOnAxis(a[i], b[j], 1) &&
                BoxesOverlapOnAxis(a[i], b[j], 2))
                pairs->emplace_back(i, j);
        }
    }
}
