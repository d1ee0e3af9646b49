/*
 * Divides a set of locations recursively at the middle of their horizontal box, then answers
 * radius queries by walking down the splits. Build keeps the locations that still have an object;
 * BuildNode flags those below each split and SortByPartitionFlag moves them to the front, so both
 * children cover contiguous ranges of one array. QueryRadius passes a single t_query through
 * QueryNode, which skips sides out of reach and measures items in the leaves. Splits record
 * positions at build time, whereas leaves read the current ones.
 */
#include "navigation/sectors/ai_bsp_2d.h"

#include "foundation/math/fast_inv_sqrt.h"
#include "navigation/sectors/ai_location.h"

#include <cmath>
#include <cstdlib>
#include <utility>

// The result is 1 on the empty and oversized paths too; a tree that was not built shows as a node
// count of 0.
int CAIBsp2D::Build(const std::vector<CAILocation*>& items)
{
    m_nodes.clear();
    m_items.clear();
    if (int32_t(items.size()) > kMaxItems) {
        Error("CAIBsp2D: %d locations, at most %d fit one tree", int32_t(items.size()), kMaxItems);
        return 1;
    }
    int32_t gone = 0;
    Vec3 unused;
    for (CAILocation* item : items) {
        if (item->GetPosition(&unused))
            m_items.push_back(item);
        else
            ++gone;
    }
    if (gone)
        Error("CAIBsp2D: %d location(s) without an object left out", gone);
    if (m_items.empty())
        return 1;
    // BuildNode fills a slot that already exists, so the root is added before the call, as each
    // child is further down.
    m_nodes.emplace_back();
    BuildNode(0, 0, int32_t(m_items.size()) - 1);
    return 1;
}

namespace {

// The item's position; every item kept by the build has its object during the build.
Vec3 Bsp2DItemPosition(const CAILocation* item)
{
    Vec3 position;
    item->GetPosition(&position);
    return position;
}

}  // namespace

void CAIBsp2D::BuildNode(int32_t index, int32_t first, int32_t last)
{
    const int32_t n = last - first + 1;
    auto make_leaf = [&] {
        t_node& node = m_nodes[size_t(index)];
        node = t_node{};
        node.first = uint16_t(first);
        node.last = uint16_t(last);
    };
    // Two more nodes must keep every index within the signed 16-bit links.
    if (n < kLeafSize || int32_t(m_nodes.size()) + 2 > kMaxNodes) {
        make_leaf();
        return;
    }
    Vec3 box_min(1e9f, 1e9f, 1e9f), box_max(-1e9f, -1e9f, -1e9f);
    for (int32_t i = first; i <= last; ++i) {
        const Vec3 p = Bsp2DItemPosition(m_items[size_t(i)]);
        box_min = Vec3(std::fmin(box_min.x, p.x), std::fmin(box_min.y, p.y), std::fmin(box_min.z, p.z));
        box_max = Vec3(std::fmax(box_max.x, p.x), std::fmax(box_max.y, p.y), std::fmax(box_max.z, p.z));
    }
    const Vec3 centre(box_min.x + (box_max.x - box_min.x) * 0.5f, box_min.y + (box_max.y - box_min.y) * 0.5f,
                      box_min.z + (box_max.z - box_min.z) * 0.5f);
    int32_t below_x = 0, below_z = 0;
    for (int32_t i = first; i <= last; ++i) {
        const Vec3 p = Bsp2DItemPosition(m_items[size_t(i)]);
        below_x += p.x < centre.x;
        below_z += p.z < centre.z;
    }
    int32_t axis;
    // x is taken only when it divides strictly more evenly than z. With n = 10, below_x = 5 and
    // below_z = 2 the imbalances are 0 and 6, so x wins. The leaf case is reached only when
    // neither axis divides the items, for instance when they are stacked at one x and z.
    if (std::abs(2 * below_x - n) < std::abs(2 * below_z - n) && below_x > 0 && below_x < n)
        axis = 0;
    else if (below_z > 0 && below_z < n)
        axis = 2;
    else {
        make_leaf();
        return;
    }
    const float split = Vec3Get(centre, axis);
    // Must use the same strict comparison as the counting loop: the number of flagged items then
    // equals below, which marks where the second child's range starts. The flag lives in the
    // location itself and is overwritten by deeper splits.
    for (int32_t i = first; i <= last; ++i) {
        CAILocation* item = m_items[size_t(i)];
        if (Vec3Get(Bsp2DItemPosition(item), axis) < split)
            item->m_flags |= CAILocation::kPartitionFlag;
        else
            item->m_flags &= uint8_t(~CAILocation::kPartitionFlag);
    }
    SortByPartitionFlag(m_items.data(), first, last);
    const int32_t below = axis == 0 ? below_x : below_z;

    t_node& node = m_nodes[size_t(index)];
    node.axis = uint8_t(axis);
    node.split = split;
    node.first = uint16_t(first);
    node.last = uint16_t(last);
    const auto left = int16_t(m_nodes.size());
    m_nodes[size_t(index)].left = left;
    m_nodes.emplace_back();
    BuildNode(left, first, first + below - 1);
    const auto right = int16_t(m_nodes.size());
    // Indexed again instead of using the node reference above, because adding nodes can move the
    // vector's storage and leave that reference dangling.
    m_nodes[size_t(index)].right = right;
    m_nodes.emplace_back();
    BuildNode(right, first + below, last);
}

int CAIBsp2D::QueryRadius(const float* position, float radius, CAILocation** output, int32_t capacity,
                          int32_t* count)
{
    if (m_nodes.empty()) {
        *count = 0;
        return 1;
    }
    t_query query{position, radius, output, capacity, 0};
    const int result = QueryNode(0, query);
    *count = query.count;
    return result;
}

int CAIBsp2D::QueryNode(int32_t index, t_query& query)
{
    if (index < 0)
        return 1;
    const t_node& node = m_nodes[size_t(index)];
    if (node.left < 0 && node.right < 0) {
        const int32_t n = int32_t(node.last) - int32_t(node.first) + 1;
        // Counts the whole leaf before any distance is measured, so a leaf may be refused even if
        // few of its items would hit. With capacity 8, a leaf of 7 fits an empty output but not
        // one that already holds an item.
        if (query.count + n >= query.capacity)
            return 0;
        for (int32_t i = node.first; i <= int32_t(node.last); ++i) {
            CAILocation* item = m_items[size_t(i)];
            Vec3 p;
            if (!item->GetPosition(&p))
                continue;  // its object went after the build: never a hit
            const float dx = p.x - query.position[0], dy = p.y - query.position[1], dz = p.z - query.position[2];
            const float distance = 1.0f / FastInvSqrt(dx * dx + dy * dy + dz * dz);
            if (query.radius >= distance)
                query.output[query.count++] = item;
        }
        return 1;
    }
    const float diff = query.position[node.axis] - node.split;
    const float a = std::fabs(diff);
    const int32_t near_child = diff > 0.0f ? node.right : node.left;
    const int32_t far_child = diff > 0.0f ? node.left : node.right;
    // This close to the split both sides are searched whatever the radius, left first; the leaves
    // still measure each item, so the slack adds work but no false hits.
    if (a < kSplitSlack) {
        if (!QueryNode(node.left, query))
            return 0;
        return QueryNode(node.right, query);
    }
    if (!QueryNode(near_child, query))
        return 0;
    // Everything across the split is at least a away along this axis. With position 12 and split
    // 10, a radius of 1.5 stays on the right side, while 3 goes on to the left.
    if (query.radius <= a)
        return 1;
    return QueryNode(far_child, query);
}

int32_t CAIBsp2D::NodeDepth(int32_t index)
{
    if (index < 0)
        return 0;
    const t_node& node = m_nodes[size_t(index)];
    return 1 + std::max(NodeDepth(node.left), NodeDepth(node.right));
}

// Works as a quicksort with two key values: the part up to j is handled by recursion and the part
// from i by the outer loop. Flags 0,1,1,0 take a flagged pivot, swap the first and third items to
// give 1,1,0,0, and the remaining pass over the last two changes no flag order.
void SortByPartitionFlag(CAILocation** items, int32_t low, int32_t high)
{
    auto flagged = [](const CAILocation* item) { return (item->m_flags & CAILocation::kPartitionFlag) != 0; };
    while (low < high) {
        const bool pivot = flagged(items[(low + high) / 2]);
        int32_t i = low, j = high;
        do {
            while (flagged(items[i]) && !pivot)
                ++i;
            while (!flagged(items[j]) && pivot)
                --j;
            if (j < i)
                break;
            if (i != j)
                std::swap(items[i], items[j]);
            ++i;
            --j;
        } while (j >= i);
        if (low < j)
            SortByPartitionFlag(items, low, j);
        low = i;
    }
}
