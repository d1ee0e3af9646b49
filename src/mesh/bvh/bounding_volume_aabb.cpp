/*
 * Builds a binary box tree by splitting entries at the middle of their common box, then walks it
 * to answer segment queries. Nodes and items lie in two flat arrays linked by 16-bit indices, and
 * a leaf's items are contiguous. Build copies boxes and values out of the objects, and BuildNode
 * recurses over those copies. The queries start at node 0, skip a subtree when the segment misses
 * its box, and ask the callback about an item, or test the item's own box when there is none.
 */
#include "mesh/bvh/bounding_volume_aabb.h"

#include "foundation/geometry/box_queries.h"

#include <algorithm>

namespace {

// Lowers the split threshold a little, so a box starting exactly at the centre goes to the upper
// side. Boxes 0..2 and 2..4 have centre 2 and threshold 1.999, which puts the second one above and
// the first below.
constexpr float kSideMargin = 0.001f;
// Compared with squared distances, so it stands for about 31623 units from the segment's start.
constexpr float kNoHit = 1e9f;

float Axis(const Vec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void StoreBox(const Vec3& min, const Vec3& max, float out_min[3], float out_max[3])
{
    out_min[0] = min.x, out_min[1] = min.y, out_min[2] = min.z;
    out_max[0] = max.x, out_max[1] = max.y, out_max[2] = max.z;
}

float DistanceSq(const Vec3& a, const Vec3& b)
{
    return Vec3LengthSq(Vec3Sub(a, b));
}

} // namespace

CBoundingVolumeAABB::CBoundingVolumeAABB(int32_t unused, int leaf_size, float min_split_extent)
    : m_unused(unused), m_leaf_size(leaf_size), m_min_split_extent(min_split_extent)
{
}

int CBoundingVolumeAABB::Build(const std::vector<IBVObject*>& objects)
{
    if (objects.empty())
        return 0;
    std::vector<t_entry> entries(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->GetBox(entries[i].min, entries[i].max);
        entries[i].value = objects[i]->GetValue();
    }
    // BuildNode may fail after it has appended part of a tree. Cutting both arrays back to these
    // sizes leaves earlier builds as they were.
    const size_t nodes = m_nodes.size(), items = m_items.size();
    if (BuildNode(entries) < 0) {
        m_nodes.resize(nodes);
        m_items.resize(items);
        return 0;
    }
    return 1;
}

// Needs at least one entry, because entries[0] seeds the box. Recursion keeps to this and ends,
// since an axis is accepted only if it puts entries on both sides, which makes both child lists
// shorter than this one.
int CBoundingVolumeAABB::BuildNode(std::vector<t_entry>& entries)
{
    Vec3 lo = entries[0].min, hi = entries[0].max;
    for (const t_entry& e : entries) {
        lo = Vec3(std::min(lo.x, e.min.x), std::min(lo.y, e.min.y), std::min(lo.z, e.min.z));
        hi = Vec3(std::max(hi.x, e.max.x), std::max(hi.y, e.max.y), std::max(hi.z, e.max.z));
    }
    const Vec3 centre = Vec3Scale(Vec3Add(lo, hi), 0.5f);
    // The axis stays -1 when the entries already fit a leaf or when no axis separates them. Among
    // axes that do separate them the longest wins, and on equal lengths the first.
    int axis = -1;
    float extent = 0.0f;
    if (int(entries.size()) > m_leaf_size) {
        for (int a = 0; a < 3; ++a) {
            const float threshold = Axis(centre, a) - kSideMargin;
            const auto upper = std::count_if(entries.begin(), entries.end(),
                                             [&](const t_entry& e) { return Axis(e.min, a) > threshold; });
            const float size = Axis(hi, a) - Axis(lo, a);
            if (upper > 0 && upper < std::ssize(entries) && (axis < 0 || size > extent)) {
                axis = a;
                extent = size;
            }
        }
    }
    const int index = int(m_nodes.size());
    // Child indices must stay below kLeafFlag. A second child of 0x8000 or more would read as a
    // leaf.
    if (index > kMaxNodeIndex) {
        Error("CBoundingVolumeAABB::Build(): more than %d nodes", kMaxNodeIndex + 1);
        return -1;
    }
    t_node node = {};
    StoreBox(lo, hi, node.min, node.max);
    // A leaf can hold more than m_leaf_size entries: inseparable boxes, or a box shorter than
    // m_min_split_extent along the chosen axis, end up here whatever their number.
    if (axis < 0 || extent < m_min_split_extent) {
        const int first = int(m_items.size());
        if (int(entries.size()) > kMaxLeafItems || first > kMaxFirstItem) {
            Error("CBoundingVolumeAABB::Build(): a leaf of %d items from item %d does not fit", int(entries.size()),
                  first);
            return -1;
        }
        node.first = uint16_t(first);
        // Flag and count share the field: a leaf of 3 items stores 0x8003, and the queries mask
        // the flag off to get 3 back.
        node.second = uint16_t(kLeafFlag + entries.size());
        m_nodes.push_back(node);
        for (const t_entry& e : entries) {
            t_item item = {};
            StoreBox(e.min, e.max, item.min, item.max);
            item.value = e.value;
            m_items.push_back(item);
        }
        return index;
    }
    const float threshold = Axis(centre, axis) - kSideMargin;
    std::vector<t_entry> upper, lower;
    for (const t_entry& e : entries)
        (Axis(e.min, axis) > threshold ? upper : lower).push_back(e);
    // The entries now live in the two halves. Emptying this list before recursing keeps the lists
    // of all ancestors from staying in memory together.
    entries.clear();
    entries.shrink_to_fit();
    // The parent is appended before its children, which puts the root of a first build at index 0.
    // Its child fields are filled in after the recursion.
    m_nodes.push_back(node);
    const int first = BuildNode(upper);
    if (first < 0)
        return -1;
    const int second = BuildNode(lower);
    if (second < 0)
        return -1;
    // The node is addressed by index again because the recursive calls append to m_nodes and may
    // move its storage.
    m_nodes[size_t(index)].first = uint16_t(first);
    m_nodes[size_t(index)].second = uint16_t(second);
    return index;
}

int CBoundingVolumeAABB::Query(const t_segment_query& query, IBVSegmentCallback* callback)
{
    if (m_nodes.empty())
        return 0;
    if (query.flags & kQueryAnyHit)
        return AnyHit(0, *query.start, *query.end, callback) ? 1 : 0;
    float best = kNoHit;
    Vec3 hit;
    const bool found = Nearest(0, *query.start, *query.end, callback, &best, &hit);
    // The caller's point is written only if some hit came closer than kNoHit; otherwise it keeps
    // its old value.
    if (found && best < kNoHit && query.hit)
        *query.hit = hit;
    return found ? 1 : 0;
}

bool CBoundingVolumeAABB::AnyHit(int index, const Vec3& start, const Vec3& end, IBVSegmentCallback* callback)
{
    const t_node& node = m_nodes[size_t(index)];
    if (!SegmentOverlapsAABB(Min(node), Max(node), start, end))
        return false;
    if (!IsLeaf(node))
        return AnyHit(node.first, start, end, callback) || AnyHit(node.second, start, end, callback);
    const int count = node.second & ~kLeafFlag;
    for (int i = node.first; i < node.first + count; ++i) {
        const t_item& item = m_items[size_t(i)];
        if (callback ? callback->TestSegment(start, end, item.value)
                     : SegmentOverlapsAABB(Min(item), Max(item), start, end) != 0)
            return true;
    }
    return false;
}

bool CBoundingVolumeAABB::Nearest(int index, const Vec3& start, const Vec3& end, IBVSegmentCallback* callback,
                                  float* best, Vec3* hit)
{
    const t_node& node = m_nodes[size_t(index)];
    Vec3 entry;
    const int met = SegmentIntersectsAABB(Min(node), Max(node), start, end, &entry);
    // A box entered no nearer than the best hit so far is skipped. One that the segment meets
    // without entering it from outside is always searched, whatever the best distance.
    if (met == SEGMENT_MISSES_BOX || (met == SEGMENT_ENTERS_BOX && !(DistanceSq(entry, start) < *best)))
        return false;
    if (!IsLeaf(node)) {
        // Both children are visited, since the first child's hit need not be the nearest. The
        // shared best distance lets the second call prune.
        const bool first = Nearest(node.first, start, end, callback, best, hit);
        const bool second = Nearest(node.second, start, end, callback, best, hit);
        return first || second;
    }
    bool any = false;
    const int count = node.second & ~kLeafFlag;
    for (int i = node.first; i < node.first + count; ++i) {
        const t_item& item = m_items[size_t(i)];
        Vec3 point;
        const bool met_item = callback ? callback->IntersectSegment(start, end, item.value, &point)
                                       : SegmentIntersectsAABB(Min(item), Max(item), start, end, &point) != 0;
        if (!met_item)
            continue;
        // Set for a hit that is not an improvement too, so the result says whether something was
        // hit, not whether best changed.
        any = true;
        const float distance = DistanceSq(point, start);
        if (distance < *best) {
            *best = distance;
            *hit = point;
        }
    }
    return any;
}

int CBoundingVolumeAABB::CollectCrossed(const Vec3& start, const Vec3& end, std::vector<uint32_t>& out,
                                        IBVSegmentCallback* callback)
{
    out.clear();
    if (!m_nodes.empty())
        Collect(0, start, end, out, callback);
    return 1;
}

void CBoundingVolumeAABB::Collect(int index, const Vec3& start, const Vec3& end, std::vector<uint32_t>& out,
                                  IBVSegmentCallback* callback)
{
    const t_node& node = m_nodes[size_t(index)];
    if (!SegmentOverlapsAABB(Min(node), Max(node), start, end))
        return;
    if (!IsLeaf(node)) {
        Collect(node.first, start, end, out, callback);
        Collect(node.second, start, end, out, callback);
        return;
    }
    const int count = node.second & ~kLeafFlag;
    for (int i = node.first; i < node.first + count; ++i) {
        const t_item& item = m_items[size_t(i)];
        if (callback ? callback->TestSegment(start, end, item.value)
                     : SegmentOverlapsAABB(Min(item), Max(item), start, end) != 0)
            out.push_back(item.value);
    }
}

int CBoundingVolumeAABB::GetSecondChainLength(int node)
{
    if (node < 0 || node >= int(m_nodes.size()))
        return 0;
    const t_node& n = m_nodes[size_t(node)];
    return IsLeaf(n) ? 1 : GetSecondChainLength(n.second) + 1;
}

int CBoundingVolumeAABB::GetNodeCount(int node)
{
    if (node < 0 || node >= int(m_nodes.size()))
        return 0;
    const t_node& n = m_nodes[size_t(node)];
    return IsLeaf(n) ? 1 : 1 + GetNodeCount(n.first) + GetNodeCount(n.second);
}

int CBoundingVolumeAABB::GetLeafCount(int node)
{
    if (node < 0 || node >= int(m_nodes.size()))
        return 0;
    const t_node& n = m_nodes[size_t(node)];
    return IsLeaf(n) ? 1 : GetLeafCount(n.first) + GetLeafCount(n.second);
}

int CBoundingVolumeAABB::GetMemorySize()
{
    // For example, 3 nodes and 10 items give 13 * 28 + 72 = 436.
    return int(m_nodes.size() + m_items.size()) * 28 + 72;
}

int SphereInFrustum(const Vec3& centre, float radius, const float planes[6][4])
{
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        // The plane value is compared directly with the radius, so the plane normals must have
        // unit length. A sphere outside the volume near a corner can still pass, as no single
        // plane need reject it.
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius)
            return 0;
    }
    return 1;
}
