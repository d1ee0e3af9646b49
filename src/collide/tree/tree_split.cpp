// The builder's top-down build, for builds without a merge limit and without a
// size limit: the leaves are split in two again and again, each set where the
// boxes of its two sides cost least to test (their surface areas weighed by
// their leaf counts: over the leaves' centres sorted along each axis for a few
// leaves, over 16 equal slices of the longest side of their centres' box for
// many), until every side is one
// leaf. Each split reads its leaves a few times, so a build takes n log n time
// where the pairing of nearby nodes, pass by pass, took far longer on large
// meshes. Every inner node carries the exact box of the leaves' boxes below it
// and the OR of their flags, as a merged node does, and its leaf count.
#include "collide/tree/tree_builder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kSplitSortedLeaves = 8;  // at most this many leaves: every split point along every axis
constexpr int kSplitSlices = 16;

using t_split_box = CTreeBuilder::t_split_box;
using t_split_leaf = CTreeBuilder::t_split_leaf;

inline void Grow(t_split_box& box, const t_split_box& other)
{
    for (int axis = 0; axis < 3; ++axis) {
        box.lo[axis] = std::min(box.lo[axis], other.lo[axis]);
        box.hi[axis] = std::max(box.hi[axis], other.hi[axis]);
    }
}

// Half the surface area.
inline float Area(const t_split_box& box)
{
    const float x = box.hi[0] - box.lo[0], y = box.hi[1] - box.lo[1], z = box.hi[2] - box.lo[2];
    return x * y + y * z + z * x;
}

constexpr t_split_box kNoSplitBox = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};

float SplitMiddle(const t_split_box& c, int axis) { return (c.lo[axis] + c.hi[axis]) * 0.5f; }

t_prim_box BoxOfSplitBox(const t_split_box& c)
{
    const Vec3 lo(c.lo[0], c.lo[1], c.lo[2]), hi(c.hi[0], c.hi[1], c.hi[2]);
    return {Vec3Scale(Vec3Add(lo, hi), 0.5f), Vec3Scale(Vec3Sub(hi, lo), 0.5f)};
}


// The cheapest split of the leaves sorted along any axis; the leaves are left sorted along that
// axis → the axis (`at` the count of the first side), -1 when no split has a finite cost.
int SortedSplit(t_split_leaf* leaves, int count, int* at)
{
    float best = INFINITY;
    int best_axis = -1;
    float right_area[kSplitSortedLeaves];
    for (int axis = 0; axis < 3; ++axis) {
        std::sort(leaves, leaves + count, [axis](const t_split_leaf& a, const t_split_leaf& b) {
            const float ma = SplitMiddle(a.box, axis), mb = SplitMiddle(b.box, axis);
            return ma != mb ? ma < mb : a.order < b.order;
        });
        t_split_box side = kNoSplitBox;
        for (int i = count - 1; i > 0; --i) {
            Grow(side, leaves[i].box);
            right_area[i] = Area(side) * float(count - i);
        }
        side = kNoSplitBox;
        for (int i = 1; i < count; ++i) {
            Grow(side, leaves[i - 1].box);
            const float cost = Area(side) * float(i) + right_area[i];
            if (cost < best) {
                best = cost;
                best_axis = axis;
                *at = i;
            }
        }
    }
    if (best_axis >= 0 && best_axis != 2) {
        std::sort(leaves, leaves + count, [best_axis](const t_split_leaf& a, const t_split_leaf& b) {
            const float ma = SplitMiddle(a.box, best_axis), mb = SplitMiddle(b.box, best_axis);
            return ma != mb ? ma < mb : a.order < b.order;
        });
    }
    return best_axis;
}

// The cheapest split between slices of the centres' box along its longest side; the leaves are
// partitioned there → the count of the first side (`sides` the boxes of the two sides' leaves), 0
// for none (every centre in one place).
int SlicedSplit(t_split_leaf* leaves, int count, t_split_box sides[2])
{
    t_split_box centres = kNoSplitBox;
    for (int i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float m = SplitMiddle(leaves[i].box, axis);
            centres.lo[axis] = std::min(centres.lo[axis], m);
            centres.hi[axis] = std::max(centres.hi[axis], m);
        }
    }
    int axis = 0;
    for (int other = 1; other < 3; ++other) {
        if (centres.hi[other] - centres.lo[other] > centres.hi[axis] - centres.lo[axis])
            axis = other;
    }
    const float lo = centres.lo[axis], scale = float(kSplitSlices) / (centres.hi[axis] - lo);
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return 0;
    const auto slice_of = [&](const t_split_leaf& leaf) {
        return std::min(kSplitSlices - 1, int((SplitMiddle(leaf.box, axis) - lo) * scale));
    };
    t_split_box boxes[kSplitSlices];
    int counts[kSplitSlices] = {};
    std::fill(boxes, boxes + kSplitSlices, kNoSplitBox);
    for (int i = 0; i < count; ++i) {
        const int slice = slice_of(leaves[i]);
        Grow(boxes[slice], leaves[i].box);
        ++counts[slice];
    }
    float right_area[kSplitSlices];
    int right_count = 0;
    t_split_box side = kNoSplitBox;
    for (int s = kSplitSlices - 1; s > 0; --s) {
        Grow(side, boxes[s]);
        right_count += counts[s];
        right_area[s] = Area(side) * float(right_count);
    }
    float best = INFINITY;
    int best_slice = 0, left_count = 0;
    side = kNoSplitBox;
    for (int s = 1; s < kSplitSlices; ++s) {
        Grow(side, boxes[s - 1]);
        left_count += counts[s - 1];
        if (!left_count || left_count == count)
            continue;
        const float cost = Area(side) * float(left_count) + right_area[s];
        if (cost < best) {
            best = cost;
            best_slice = s;
        }
    }
    if (!best_slice)
        return 0;
    sides[0] = sides[1] = kNoSplitBox;
    for (int s = 0; s < kSplitSlices; ++s)
        Grow(sides[s < best_slice ? 0 : 1], boxes[s]);
    return int(std::partition(leaves, leaves + count, [&](const t_split_leaf& leaf) { return slice_of(leaf) < best_slice; }) -
               leaves);
}

// The box of the leaves.
t_split_box SplitBoxOf(const t_split_leaf* leaves, int count)
{
    t_split_box box = kNoSplitBox;
    for (int i = 0; i < count; ++i)
        Grow(box, leaves[i].box);
    return box;
}

}  // namespace

int CTreeBuilder::SplitBuild(int count)
{
    std::vector<t_split_leaf>& leaves = m_split_leaves;
    leaves.clear();
    leaves.reserve(size_t(count));
    t_split_box all = kNoSplitBox;
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev) {
        const t_prim_box& b = Node(i).box;
        t_split_leaf leaf{{{b.centre.x - b.half.x, b.centre.y - b.half.y, b.centre.z - b.half.z},
                           {b.centre.x + b.half.x, b.centre.y + b.half.y, b.centre.z + b.half.z}},
                          i, int32_t(leaves.size())};
        for (int axis = 0; axis < 3; ++axis) {
            if (!std::isfinite(leaf.box.lo[axis]) || !std::isfinite(leaf.box.hi[axis])) {
                EndBuild();
                return 0;  // non-finite input has no box to split
            }
        }
        Grow(all, leaf.box);
        leaves.push_back(leaf);
    }

    // Splits in pre-order; each range becomes a node under its parent's child slot. A range carries
    // the box of its leaves, found by the split above it: minima and maxima are exact, so it is the
    // box the leaves grow in any order.
    std::vector<t_split_range>& ranges = m_split_ranges;
    ranges.assign(1, {all, 0, count, -1, 0});
    std::vector<int32_t>& inner = m_split_inner;
    inner.clear();
    inner.reserve(size_t(count));
    while (!ranges.empty()) {
        const t_split_range range = ranges.back();
        ranges.pop_back();
        const int n = range.end - range.begin;
        int32_t node = leaves[size_t(range.begin)].node;
        if (n > 1) {
            t_split_leaf* first = leaves.data() + range.begin;
            int at = 0;
            t_split_box sides[2];
            if (n > kSplitSortedLeaves)
                at = SlicedSplit(first, n, sides);
            else
                SortedSplit(first, n, &at);
            if (n <= kSplitSortedLeaves || at <= 0 || at >= n) {
                if (at <= 0 || at >= n)
                    at = n / 2;  // no cheaper split (equal centres): halve in input order
                sides[0] = SplitBoxOf(first, at);
                sides[1] = SplitBoxOf(first + at, n - at);
            }
            t_node built{};
            built.box = BoxOfSplitBox(range.box);
            built.flags = TREE_NODE_ACCEPTED;
            built.leaf_count = n;
            node = m_nodes.InsertAfter(m_list, built);
            inner.push_back(node);
            ranges.push_back({sides[1], range.begin + at, range.end, node, 1});
            ranges.push_back({sides[0], range.begin, range.begin + at, node, 0});
        } else {
            Node(node).leaf_count = 1;
        }
        if (range.parent < 0)
            m_root = node;
        else if (range.child == 0)
            Node(range.parent).child0 = node;
        else
            Node(range.parent).child1 = node;
    }

    // Flags from the leaves up: in reverse pre-order every child comes before its parent.
    for (size_t i = inner.size(); i-- > 0;) {
        t_node& n = Node(inner[i]);
        n.prim_flags = Node(n.child0).prim_flags | Node(n.child1).prim_flags;
        Node(n.child0).flags |= TREE_NODE_CONSUMED;
        Node(n.child1).flags |= TREE_NODE_CONSUMED;
    }
    m_leaves_counted = true;
    EndBuild();
    return 1;
}
