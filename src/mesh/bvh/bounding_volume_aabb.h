// CBoundingVolumeAABB: a static binary tree of axis-aligned boxes over a set
// of objects, built once and then asked which objects a segment passes
// through, whether it hits any, and where it first hits one. The soundscape
// builds one over its obstruction objects. Only the objects' boxes and 32-bit
// values are kept; the tree does not keep the objects. Node 0 is the root of
// the first build; a later build appends its nodes and items after those
// already held (its root is not reachable from node 0).
//
// SphereInFrustum: the sphere-against-planes test of the scene sound manager
// and the light manager.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

// An object a bounding volume is built over.
class IBVObject {
public:
    virtual ~IBVObject() = default;
    virtual void GetBox(Vec3& min, Vec3& max) = 0;
    virtual uint32_t GetValue() = 0;
};

// What a query asks of an item in place of the box tests (optional).
class IBVSegmentCallback {
public:
    virtual ~IBVSegmentCallback() = default;
    // Does the segment pass the item of that value?
    virtual bool TestSegment(const Vec3& start, const Vec3& end, uint32_t value) = 0;
    // Does the segment hit the item, and where?
    virtual bool IntersectSegment(const Vec3& start, const Vec3& end, uint32_t value, Vec3* hit) = 0;
};

// The empty interface of bounding volumes.
class CBoundingVolume : public CBaseObject {};

class CBoundingVolumeAABB : public CBoundingVolume {
public:
    // Node record, 28 bytes: an inner node holds its two children; a leaf its first item and
    // kLeafFlag + its item count.
    struct t_node {
        float min[3], max[3];
        uint16_t first, second;
    };
    // Item record, 28 bytes.
    struct t_item {
        float min[3], max[3];
        uint32_t value;
    };
    static constexpr uint16_t kLeafFlag = 0x8000;
    static constexpr int kMaxLeafItems = 0x7FFF;
    static constexpr int kMaxFirstItem = 0xFFFF;
    static constexpr int kMaxNodeIndex = 32766;
    // Query flag: any hit is enough (else the nearest hit is wanted).
    static constexpr uint32_t kQueryAnyHit = 4;

    // A segment query: start and end (the caller's), flags, and where the nearest hit goes.
    struct t_segment_query {
        const Vec3* start = nullptr;
        const Vec3* end = nullptr;
        uint32_t flags = 0;
        Vec3* hit = nullptr;  // written in nearest mode; may be null
    };

    // The first value is kept and never read.
    CBoundingVolumeAABB(int32_t unused, int leaf_size, float min_split_extent);

    // Any-hit mode: 1 when an item passes the callback's TestSegment (without one: the segment
    // crosses the item's box grown by 0.05). Nearest mode: 1 when any item is hit (the callback's
    // IntersectSegment, or the slab clip of the item's box), with the hit nearest the start in
    // *query.hit. 0 for an empty tree.
    virtual int Query(const t_segment_query& query, IBVSegmentCallback* callback);
    // Empties out, then appends the value of every item the segment crosses (TestSegment decides
    // when a callback is given) → 1.
    virtual int CollectCrossed(const Vec3& start, const Vec3& end, std::vector<uint32_t>& out,
                               IBVSegmentCallback* callback);
    // From the node: 1 for a leaf, else this count of child 1 plus 1 (the length of the chain of
    // second children down to a leaf).
    virtual int GetSecondChainLength(int node);
    // Nodes and leaves of the subtree under the node.
    virtual int GetNodeCount(int node);
    virtual int GetLeafCount(int node);
    // (nodes + items) * 28 + 72.
    virtual int GetMemorySize();
    // Builds a tree over the objects and appends it → 1. 0 for no objects, and 0 with an error
    // line and the arrays unchanged when a leaf, an item index or a node index would not fit its
    // 16-bit field.
    virtual int Build(const std::vector<IBVObject*>& objects);

    const std::vector<t_node>& GetNodes() const { return m_nodes; }
    const std::vector<t_item>& GetItems() const { return m_items; }

private:
    struct t_entry {
        Vec3 min, max;
        uint32_t value;
    };
    static bool IsLeaf(const t_node& node) { return (node.second & kLeafFlag) != 0; }
    static Vec3 Min(const t_node& n) { return Vec3(n.min[0], n.min[1], n.min[2]); }
    static Vec3 Max(const t_node& n) { return Vec3(n.max[0], n.max[1], n.max[2]); }
    static Vec3 Min(const t_item& n) { return Vec3(n.min[0], n.min[1], n.min[2]); }
    static Vec3 Max(const t_item& n) { return Vec3(n.max[0], n.max[1], n.max[2]); }

    // Appends the subtree of the entries → its node index, or -1 after an error line when a field
    // would overflow.
    int BuildNode(std::vector<t_entry>& entries);
    bool AnyHit(int node, const Vec3& start, const Vec3& end, IBVSegmentCallback* callback);
    bool Nearest(int node, const Vec3& start, const Vec3& end, IBVSegmentCallback* callback, float* best,
                 Vec3* hit);
    void Collect(int node, const Vec3& start, const Vec3& end, std::vector<uint32_t>& out,
                 IBVSegmentCallback* callback);

    std::vector<t_node> m_nodes;
    std::vector<t_item> m_items;
    [[maybe_unused]] int32_t m_unused;
    int m_leaf_size;
    float m_min_split_extent;
};
static_assert(sizeof(CBoundingVolumeAABB::t_node) == 28, "node records are 28 bytes");
static_assert(sizeof(CBoundingVolumeAABB::t_item) == 28, "item records are 28 bytes");

// 0 as soon as the centre lies more than radius outside one of the six planes (a, b, c, d; inside
// where a x + b y + c z + d >= 0), checked in plane order; else 1.
int SphereInFrustum(const Vec3& centre, float radius, const float planes[6][4]);
