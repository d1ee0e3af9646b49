/*
 * Arranges points in a binary tree of axis-aligned splits and answers radius and nearest queries
 * by walking it. Build copies the items and Split reorders that copy, so a node is just a range of
 * m_items. Both queries fill a t_query and run it through Descend, which prunes by distance to the
 * split planes, and VisitLeaf, which tests the items themselves. Nearest queries share m_heap as
 * scratch space, so a filter must not start another one on the same tree.
 */
#include "scene/lighting/point_kdtree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Positions closer to a split plane than this (squared: 0.05 units) visit both children.
constexpr float kNearPlaneSq = 0.0025f;

// Ordering by smaller distance gives the standard heap functions a max-heap: front() is the
// farthest item held, the first to give up.
bool FartherFirst(const CPointKDTree::t_found& a, const CPointKDTree::t_found& b)
{
    return a.distance_sq < b.distance_sq;
}

}  // namespace

// One query's state on its way down the tree. k picks the mode: 0 appends to results under
// max_count, anything above collects in heap.
struct CPointKDTree::t_query {
    Vec3 position;
    float radius_sq = 0.0f;
    int32_t k = 0;         // 0: a radius query
    int32_t max_count = -1;
    std::vector<t_found>* results = nullptr;
    std::vector<t_found>* heap = nullptr;
    t_filter filter = nullptr;
    void* parameter = nullptr;
    int32_t appended = 0;
};

CPointKDTree::CPointKDTree(int32_t leaf_size, int32_t heap_size) : m_leaf_size(leaf_size)
{
    m_heap.reserve(size_t(std::max(heap_size, 0)));
}

int CPointKDTree::Build(const std::vector<t_item>& items)
{
    m_nodes.clear();
    m_items.clear();
    if (items.empty())
        return 1;
    for (const t_item& item : items) {
        if (!std::isfinite(item.position.x) || !std::isfinite(item.position.y) || !std::isfinite(item.position.z))
            return 0;
    }
    m_items = items;
    t_node root;
    root.first = 0;
    root.last = int32_t(items.size()) - 1;
    m_nodes.push_back(root);
    Split(0);
    return 1;
}

void CPointKDTree::Split(int32_t index)
{
    const int32_t first = m_nodes[size_t(index)].first;
    const int32_t last = m_nodes[size_t(index)].last;
    const int32_t count = last - first + 1;
    // A new node has left at -1, so returning early leaves a leaf. With leaf size 6, five items
    // stay together and six are split if they can be.
    if (count < m_leaf_size)
        return;
    Vec3 low = m_items[size_t(first)].position, high = low;
    for (int32_t i = first + 1; i <= last; ++i) {
        const Vec3& p = m_items[size_t(i)].position;
        low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const Vec3 centre((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
    int axis = -1;
    int32_t best = 0;
    // Each axis is scored by how unevenly the box centre divides the items; a tie keeps the
    // earlier axis. Of 10 items, x dividing 2 to 8 scores 6 and y dividing 5 to 5 scores 0, so y
    // wins.
    for (int a = 0; a < 3; ++a) {
        int32_t left = 0;
        for (int32_t i = first; i <= last; ++i)
            left += Vec3Get(m_items[size_t(i)].position, a) < Vec3Get(centre, a);
        const int32_t right = count - left;
        // With one side empty, the other child would hold the same range again and the recursion
        // would never end.
        if (left == 0 || right == 0)
            continue;
        if (axis < 0 || std::abs(left - right) < best) {
            axis = a;
            best = std::abs(left - right);
        }
    }
    if (axis < 0)
        return;
    const float split = Vec3Get(centre, axis);
    // The predicate matches the count above, so both sides get items; one lying on the plane goes
    // right. For items 4 to 9 with two on the left, the children take 4 to 5 and 6 to 9.
    auto begin = m_items.begin() + first;
    auto middle = std::stable_partition(begin, m_items.begin() + last + 1,
                                        [&](const t_item& item) { return Vec3Get(item.position, axis) < split; });
    const int32_t left_last = first + int32_t(middle - begin) - 1;
    t_node left, right;
    left.first = first;
    left.last = left_last;
    right.first = left_last + 1;
    right.last = last;
    const auto left_index = int32_t(m_nodes.size());
    m_nodes.push_back(left);
    m_nodes.push_back(right);
    // Taken only after the two push_back calls, which may move the array and leave an earlier
    // reference dangling.
    t_node& node = m_nodes[size_t(index)];
    node.axis = uint8_t(axis);
    node.split = split;
    node.left = left_index;
    node.right = left_index + 1;
    Split(left_index);
    Split(left_index + 1);
}

int CPointKDTree::QueryRadius(const Vec3& position, float radius, std::vector<t_found>* results, int32_t max_count,
                              t_filter filter, void* parameter)
{
    t_query query;
    query.position = position;
    query.radius_sq = radius * radius;
    query.max_count = max_count;
    query.results = results;
    query.filter = filter;
    query.parameter = parameter;
    if (!m_nodes.empty() && max_count != 0)
        Descend(0, query);
    return query.appended;
}

int CPointKDTree::QueryNearest(const Vec3& position, float radius, int32_t k, std::vector<t_found>* results,
                               t_filter filter, void* parameter)
{
    if (m_nodes.empty() || k <= 0)
        return 0;
    t_query query;
    query.position = position;
    query.radius_sq = radius * radius;
    query.k = k;
    query.heap = &m_heap;
    query.filter = filter;
    query.parameter = parameter;
    m_heap.clear();
    Descend(0, query);
    // Farthest first off the heap, then reversed: nearest first.
    const size_t start = results->size();
    while (!m_heap.empty()) {
        std::pop_heap(m_heap.begin(), m_heap.end(), FartherFirst);
        results->push_back(m_heap.back());
        m_heap.pop_back();
    }
    std::reverse(results->begin() + std::ptrdiff_t(start), results->end());
    return int(results->size() - start);
}

void CPointKDTree::Descend(int32_t index, t_query& query) const
{
    const t_node& node = m_nodes[size_t(index)];
    if (node.left < 0) {
        VisitLeaf(node, query);
        return;
    }
    if (query.max_count >= 0 && query.appended >= query.max_count && !query.k)
        return;
    const float d = Vec3Get(query.position, node.axis) - node.split;
    // Within 0.05 of the plane both sides are searched whatever the radius; VisitLeaf still
    // measures each item, so no wrong results come in.
    if (d * d < kNearPlaneSq) {
        Descend(node.left, query);
        Descend(node.right, query);
        return;
    }
    const int32_t nearer = d > 0.0f ? node.right : node.left;
    const int32_t farther = d > 0.0f ? node.left : node.right;
    // The nearer side goes first so that a nearest query can shrink radius_sq before the test
    // below reads it. At x 3 with a split at 5, d is -2, and the right side is visited only if
    // radius_sq is still above 4.
    Descend(nearer, query);
    if (d * d < query.radius_sq)
        Descend(farther, query);
}

void CPointKDTree::VisitLeaf(const t_node& node, t_query& query) const
{
    for (int32_t i = node.first; i <= node.last; ++i) {
        const t_item& item = m_items[size_t(i)];
        if (query.filter && !query.filter(item.identity, query.parameter))
            continue;
        const float s = Vec3LengthSq(Vec3Sub(item.position, query.position));
        if (s > query.radius_sq)
            continue;
        if (!query.k) {
            if (query.max_count >= 0 && query.appended >= query.max_count)
                return;
            query.results->push_back({item.identity, s});
            ++query.appended;
            continue;
        }
        std::vector<t_found>& heap = *query.heap;
        if (int32_t(heap.size()) < query.k) {
            heap.push_back({item.identity, s});
            std::push_heap(heap.begin(), heap.end(), FartherFirst);
        } else if (s < heap.front().distance_sq) {
            // The heap is full and its farthest item gives way; an equal distance does not get
            // here. With k 2 and squared distances 4 and 9 held, an item at 1 replaces the 9, and
            // radius_sq drops to 4.
            std::pop_heap(heap.begin(), heap.end(), FartherFirst);
            heap.back() = {item.identity, s};
            std::push_heap(heap.begin(), heap.end(), FartherFirst);
            query.radius_sq = heap.front().distance_sq;
        }
    }
}

int32_t CPointKDTree::DepthBelow(int32_t index) const
{
    const t_node& node = m_nodes[size_t(index)];
    if (node.left < 0)
        return 1;
    return 1 + std::max(DepthBelow(node.left), DepthBelow(node.right));
}

int32_t CPointKDTree::GetDepth() const { return m_nodes.empty() ? 0 : DepthBelow(0); }

int32_t CPointKDTree::GetLeafCount() const
{
    return int32_t(std::count_if(m_nodes.begin(), m_nodes.end(), [](const t_node& node) { return node.left < 0; }));
}
