// CAIBsp2D: the point tree over one AI sector's locations, which answers
// which of them lie within a radius of a position without scanning the
// sector's lists. It splits the horizontal plane only (x or z, y is up) at the
// middle of its items' box, while its radius test measures in three
// dimensions. Nodes and items sit in two flat arrays: every node covers one
// contiguous range of the items, its first child the front part. Indices are
// 16-bit: items are unsigned (at most 65535), child links signed (-1: none),
// so a tree holds at most 32768 nodes; a node that would need more stays a
// leaf.
//
// Lifecycle: the sector build makes one tree per sector over its path nodes,
// corners, cover and doors and keeps it in the sector record, which deletes
// it together with the locations it points at. A query skips items whose
// object has gone since the build. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CAILocation;

class CAIBsp2D : public CBaseObject {
public:
    static constexpr int32_t kMaxItems = 65535;
    static constexpr int32_t kMaxNodes = 32768;
    // A node's items lie below the split when their coordinate is less than it; a leaf has fewer
    // than this many items unless they could not be divided.
    static constexpr int32_t kLeafSize = 8;
    // Within this distance of a split a query searches both sides.
    static constexpr float kSplitSlack = 0.05f;

    struct t_node {
        uint8_t axis = 0;      // 0 x, 2 z; 0 in a leaf
        float split = 0.0f;    // 0.0 in a leaf
        uint16_t first = 0xFFFF;  // the node's first item
        uint16_t last = 0xFFFF;   // its last item (inclusive)
        int16_t left = -1;     // the child below the split, -1 for none
        int16_t right = -1;    // the child at or above it
    };
    struct t_query {
        const float* position;
        float radius;
        CAILocation** output;
        int32_t capacity;
        int32_t count;
    };

    // Builds the tree over a copy of the items (which it reorders) → 1. More than kMaxItems items
    // log one Error and leave the tree empty; items whose object is gone are left out with one
    // Error.
    virtual int Build(const std::vector<CAILocation*>& items);
    // Appends, in tree order, the items within the radius of the position (approximate distance:
    // one refinement of the fast inverse square root) → 1 when the query completed, 0 when it
    // stopped at a leaf the output could not take with one slot to spare; *count is the number
    // written either way.
    virtual int QueryRadius(const float* position, float radius, CAILocation** output, int32_t capacity,
                            int32_t* count);
    virtual int32_t GetNodeCount() { return int32_t(m_nodes.size()); }
    // The number of levels, 0 for an empty tree.
    virtual int32_t GetDepth() { return m_nodes.empty() ? 0 : NodeDepth(0); }

    const std::vector<t_node>& GetNodes() const { return m_nodes; }
    const std::vector<CAILocation*>& GetItems() const { return m_items; }

private:
    // Fills node `index` over the items first..last, splitting it when it can.
    void BuildNode(int32_t index, int32_t first, int32_t last);
    int QueryNode(int32_t index, t_query& query);
    int32_t NodeDepth(int32_t index);

    std::vector<t_node> m_nodes;
    std::vector<CAILocation*> m_items;
};

// Orders the items low..high (both inclusive) so that those with CAILocation::kPartitionFlag come
// first (a quicksort on the flag: unstable).
void SortByPartitionFlag(CAILocation** items, int32_t low, int32_t high);
