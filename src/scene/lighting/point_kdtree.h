// CPointKDTree: a k-d tree over points, built once from a set of items (an
// identity and a position each) and then asked for the items within a radius
// or the k nearest ones, nearest first. A node splits at the centre of its
// items' box on the axis that divides them most evenly; a node with fewer
// items than the leaf size is a leaf. The light environment builds one over
// its samples (leaf size 6); the game rules use it as a spatial point tree.
//
// Lifecycle: constructed empty with its leaf size and the starting room of
// its nearest-query heap; Build replaces the whole tree. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CPointKDTree : public CBaseObject {
public:
    // An item: what it stands for (the caller's pointer or id, pointer-wide) and where it is.
    struct t_item {
        const void* identity = nullptr;
        Vec3 position;
    };
    // An item found by a query and its squared distance to the query position.
    struct t_found {
        const void* identity = nullptr;
        float distance_sq = 0.0f;
    };
    struct t_node {
        uint8_t axis = 0;  // 0 x, 1 y, 2 z
        float split = 0.0f;
        int32_t first = 0;  // items first..last, inclusive
        int32_t last = -1;
        int32_t left = -1;  // -1: none (a leaf)
        int32_t right = -1;
    };
    // Answers whether the query takes the item (the query's parameter passed on).
    using t_filter = bool (*)(const void* identity, void* parameter);

    CPointKDTree(int32_t leaf_size, int32_t heap_size);

    // Replaces the tree with one over the items → 1 (also for none); 0, leaving an empty tree,
    // when a position is not finite.
    int Build(const std::vector<t_item>& items);
    // Appends every item within the radius (unordered; the filter, when given, must accept it), up
    // to max_count appended (-1: no limit) → the count appended.
    int QueryRadius(const Vec3& position, float radius, std::vector<t_found>* results, int32_t max_count,
                    t_filter filter = nullptr, void* parameter = nullptr);
    // Appends the up to k nearest items within the radius, nearest first → the count appended.
    int QueryNearest(const Vec3& position, float radius, int32_t k, std::vector<t_found>* results,
                     t_filter filter = nullptr, void* parameter = nullptr);

    // Statistics of the built tree (0 for an empty one).
    int32_t GetDepth() const;
    int32_t GetLeafCount() const;
    int32_t GetNodeCount() const { return int32_t(m_nodes.size()); }
    const std::vector<t_node>& GetNodes() const { return m_nodes; }
    const std::vector<t_item>& GetItems() const { return m_items; }

private:
    struct t_query;
    // Splits the node over its items (reordering them) and its children, depth first.
    void Split(int32_t node);
    void Descend(int32_t node, t_query& query) const;
    // The leaf's items against the query (a full radius query takes no more).
    void VisitLeaf(const t_node& node, t_query& query) const;
    int32_t DepthBelow(int32_t node) const;

    int32_t m_leaf_size;
    std::vector<t_node> m_nodes;
    std::vector<t_item> m_items;
    std::vector<t_found> m_heap;  // max-heap by distance, kept between queries for its room
};
