// CTreeBuilder: turns a list of collision primitives into a binary tree of
// axis-aligned boxes, bottom-up, and writes it out as one flat array of int32
// words (the form in which collision shapes store and walk their primitives).
//
// Every primitive starts as a leaf; nodes whose centres lie within a search
// radius of each other become merge candidates, merged smallest merged box
// first; when no candidate is left the radius doubles for the next pass, until
// one node remains. A uniform grid of the active nodes finds the neighbours.
// A build of records with neither a merge limit nor a size limit (the one the
// collision shapes ask for) is made top-down instead (tree_split.cpp): the
// pairing's passes grow far faster than n log n on large meshes.
//
// Input records are packed int32 words, one after another: a code word (see
// collide/prim_types.h), the kind's floats (PrimRecordFloatCount), then k
// words; a record with k >= 2 carries its flags word right after the floats
// (the word 2 + n after the code word). BuildFromTriangles takes plain
// triangles instead (nine floats each), whose leaves hold the triangle's float
// offset (index x 9) and flags 0.
//
// Serialised tree (int32 words, floats stored bit for bit): per node written
// with a header 9 words: word 0 the node's size in words including everything
// below it, negative when its records follow directly (a leaf, or a node with
// at most `bucket` leaves, whose subtree is written as records only), positive
// when its two children follow with their own headers (child 0 first); word 1
// the code word 261 (an axis-aligned box with one extra word); words 2-7 the
// centre and half extents; word 8 the OR of the flags of the primitives below.
//
// Lifecycle: a build replaces the earlier tree; the tree stays until the next
// build, Clear or destruction and may be serialised any number of times. The
// grid and the merge queue live only during a build.
#pragma once

#include "collide/grid/spatial_grid.h"
#include "collide/tree/prim_bounds.h"
#include "foundation/util/hyper_list.h"

#include <cstdint>
#include <memory>
#include <vector>

enum ETreeNodeFlags : int32_t {
    TREE_NODE_LEAF = 0x1,
    TREE_NODE_CONSUMED = 0x10000,     // the node has a parent
    TREE_NODE_CANDIDATE = 0x20000,    // a merge proposal waiting in the queue
    TREE_NODE_ACCEPTED = 0x40000,     // a leaf or a built node
    TREE_NODE_FOREST_ROOT = 0x100000, // a root of the forest a size-limited build leaves
};

class CTreeBuilder {
public:
    // Without member initialisers, so that the node array grows without writing its new nodes:
    // every node is made whole where it is taken (a leaf's child1 is -1).
    struct t_node {
        t_prim_box box;
        int32_t child0;  // a leaf: word offset of its record in the input (triangles: float offset)
        int32_t child1;
        int32_t flags;   // ETreeNodeFlags
        int32_t leaf_count;
        int32_t prim_flags;
        int32_t grid_cell;   // while in the search grid: the cell of its centre
        int32_t grid_order;  // while in the search grid: when it was entered (the build's count)
    };

    // The top-down build's leaves (their boxes by corners) and its ranges still to split.
    struct t_split_box {
        float lo[3], hi[3];
    };
    struct t_split_leaf {
        t_split_box box;
        int32_t node;
        int32_t order;  // the leaf's place in the input: equal centres keep that order
    };
    struct t_split_range {
        t_split_box box;  // of the range's leaves
        int32_t begin, end;
        int32_t parent;  // -1 for the root
        int32_t child;   // 0 or 1
    };

    CTreeBuilder() = default;
    CTreeBuilder(const CTreeBuilder&) = delete;
    CTreeBuilder& operator=(const CTreeBuilder&) = delete;

    // Builds the tree over `count` records → 1 (the root set: the single leaf for one record, the
    // top split without limits, else the last merge); 0 for no records, a grid that cannot be laid or a search radius that
    // overflows (non-finite input). max_merges -1: no limit, else the root is the node of that
    // merge; size_limit >= 0 stops before a merge whose box radius exceeds it and leaves a forest
    // (roots flagged TREE_NODE_FOREST_ROOT, no root). The records must outlive the tree.
    int Build(const int32_t* records, int count, int max_merges, float size_limit);
    // The same over `count` triangles of nine floats each; such a tree has no serialised form.
    int BuildFromTriangles(const float* positions, int count, int max_merges = -1, float size_limit = -1.0f);
    // Words Serialize will write with this bucket size → the count, -1 without a root.
    int GetSerializedSize(const int32_t* records, int bucket);
    // Writes the tree into `out` (GetSerializedSize words) → words written, -1 without a root.
    int Serialize(const int32_t* records, int32_t* out, int bucket);
    // Frees every node and the scratch buffer; the builder has no tree afterwards. The arrays keep
    // their room for the next build (a caller building many trees spares their allocations).
    void Clear();
    // Clear, and hands the arrays' memory back.
    void Release();

    // The steps of a build (outside one they answer 0 and 2):
    // Mode bit 1: proposes a merge of the node with every grid neighbour whose centre lies within
    // r (only higher indices with bit 4); bit 2: enters the node in the grid → 1.
    int EvaluateNode(int node, int mode, float radius);
    // One search pass over the active nodes → 0 no candidate with two or more nodes left, 1 one
    // node left, 3 candidates queued, 2 no build running.
    int FindCandidates(float radius);
    // Sets the leaf count of every node below `node` → the node's.
    int CountLeaves(int node);

    int GetRoot() const { return m_root; }
    // Nodes handed out so far: indices 0 .. count - 1 (the list head and freed nodes among them).
    int GetNodeCount() const { return m_nodes.GetCount(); }
    const t_node& GetNode(int index) const { return m_nodes.Entry(index).value; }

private:
    struct t_queue_entry {
        int32_t node;
        float key;
    };
    // One step of a walk over the tree.
    struct t_walk_step {
        int32_t node;
        int32_t arg;
    };

    t_node& Node(int index) { return m_nodes.Entry(index).value; }
    // The box and the flags of a leaf's primitive.
    t_prim_box LeafBounds(int32_t offset) const;
    int32_t LeafFlags(int32_t offset) const;
    int32_t LeafRecordWords(const int32_t* records, int32_t offset) const;

    void BeginBuild(const int32_t* records, const float* triangles);
    void AddLeaf(int32_t offset, bool first);
    int FinishBuild(int count, int max_merges, float size_limit);
    // The top-down build over the leaves of the ring (two or more) → 1, 0 for non-finite boxes.
    int SplitBuild(int count);
    int StopAtSizeLimit();
    void EndBuild();

    void MergeBounds(int node, int a, int b);
    // The node's box from its leaves, child 0's first, each grown in turn into the box.
    void FitToLeaves(int node);
    // Proposes a merge of the node with every node of the grid within the radius of its centre
    // (only higher indices when asked), in the order the grid's box query gives them.
    void ProposeNeighbours(int node, float radius, bool higher_only);
    // Enters the node in the search grid: its cell and entry order, and the neighbour grid.
    void EnterNode(int node);
    int RemoveFromGrid(int node);
    // Lays the neighbour grid for searches of this radius over `active` nodes (again, with the
    // active nodes of the list, when its cells change).
    void LayNearGrid(float radius, int active);
    void Push(int node, float key);
    int Pop();
    // Whether a node written with a header has its records right after it.
    bool WrittenAsRecords(const t_node& node, int bucket) const;
    // Writes the tree into `out`, or only counts its words when `out` is null → the words.
    int WriteTree(const int32_t* records, int32_t* out, int bucket);

    CHyperListT<t_node> m_nodes;  // the node array, its free list and the node ring
    int32_t m_list = -1;          // head node of the ring of live nodes
    int32_t m_root = -1;
    std::unique_ptr<t_queue_entry[]> m_queue;  // min-heap on the key in slots 1 .. count - 1
    int32_t m_queue_count = 1;
    int32_t m_queue_capacity = 0;
    // The search grid (cells from the leaves' average radius, at most 100 along an axis) orders
    // the proposals of a search: its cells only number the nodes' centres. The neighbour grid,
    // laid afresh as the radius grows, holds the active nodes and finds them.
    CSpatialGrid3D m_grid;
    CSpatialGrid3D m_near;
    int32_t m_grid_entries = 0;
    struct t_found {  // a node a search proposes, by its search-grid cell and entry
        int32_t cell;
        int32_t order;
        int32_t node;
    };
    std::vector<t_found> m_found;
    std::vector<t_walk_step> m_scratch;  // stack of the tree walks
    std::vector<t_split_leaf> m_split_leaves;
    std::vector<t_split_range> m_split_ranges;
    std::vector<int32_t> m_split_inner;  // the inner nodes in the order they are made

    bool m_leaves_counted = false;  // every node of the tree holds its leaf count

    // The input of the current tree: records, or triangles.
    const int32_t* m_records = nullptr;
    const float* m_triangles = nullptr;
    // Leaf statistics of a build.
    float m_min_radius = 0.0f;
    float m_sum_radius = 0.0f;
    Vec3 m_leaves_min, m_leaves_max;
};
