// CDynamicAABBTree: a tree of axis-aligned boxes whose nodes hold sets of
// objects. Over-full leaves are split lazily at the mean centre of their
// objects' boxes along the widest axis that separates them; an object whose
// box is at least an eighth of a node's volume stays in that node. Moves and
// removals only grow boxes or mark them invalid; the next walk that enters a
// node splits and refits it. The tree reaches its objects only through its
// adaptor (their boxes, the node each one records, a stable number that
// orders a node's set, names for messages), so the scene's objects and the
// static occluders' records share it. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CDynamicAABBTree;
class CRendDevice;

// One node of the tree (CDynamicAABBTree::t_node), 16-byte aligned so that each corner with its
// fourth component can be handled as one vector. Unions of boxes never touch split or volume.
struct alignas(16) CSceneSubdivNode {
    static constexpr uint32_t kAxisMask = 0x3;       // 0 x, 1 y, 2 z; 3 is invalid
    static constexpr uint32_t kIsSplit = 0x10000;
    static constexpr uint32_t kBoxValid = 0x20000;

    // A set entry: the object's stable number (the order of the set), the object, and its box as
    // the tree was last given it (on insertion and on every move), which the walks, splits and
    // refits read without asking the object.
    struct t_entry {
        uint64_t key;
        CBaseObject* object;
        Vec3 min, max;
    };

    Vec3 min{1e9f, 1e9f, 1e9f};
    float split = 0.0f;
    Vec3 max{-1e9f, -1e9f, -1e9f};
    float volume = 0.0f;
    uint32_t flags = 0;
    CSceneSubdivNode* child[2] = {};
    std::vector<t_entry> objects;  // ordered by key; empty (and freed) when the node holds none
    CSceneSubdivNode* parent = nullptr;
    int32_t id = 0;
    int32_t box_stamp = 1;
    int32_t content_stamp = 1;

    bool IsSplit() const { return (flags & kIsSplit) != 0; }
    bool IsValid() const { return (flags & kBoxValid) != 0; }
    int Axis() const { return int(flags & kAxisMask); }
    bool HasChildren() const { return child[0] || child[1]; }
    int32_t Count() const { return int32_t(objects.size()); }
};

class CDynamicAABBTree : public CBaseObject {
public:
    using t_node = CSceneSubdivNode;

    // A box argument: the corners and the box volume.
    struct t_box {
        Vec3 min;
        Vec3 max;
        float volume = 0.0f;
    };

    // How the tree reaches its objects.
    class t_adaptor : public CBaseObject {
    public:
        // The object's current world box.
        virtual void GetObjectBox(CBaseObject* object, Vec3* min, Vec3* max) = 0;
        // Records the node (null allowed) in the object.
        virtual void SetObjectNode(CBaseObject* object, t_node* node) = 0;
        // The object leaves the tree for good (the tree goes): it forgets its node and its mapping.
        virtual void ClearObjectNode(CBaseObject* object) = 0;
        virtual t_node* GetObjectNode(CBaseObject* object) = 0;
        // The object's name, or null.
        virtual const char* GetObjectName(CBaseObject* object) = 0;
        // "name:class" for messages.
        virtual void GetObjectDesc(char* out, size_t size, CBaseObject* object) = 0;
        // A number that stays the object's own for its life and differs between live objects.
        virtual uint64_t GetObjectKey(CBaseObject* object) = 0;
    };

    // What the segment walks hand each object whose box the segment touches.
    class t_trace_visitor {
    public:
        virtual ~t_trace_visitor() = default;
        // May lower *best (the walk prunes children farther than it) → false to stop the walk.
        virtual bool VisitObject(CBaseObject* object, double* best) = 0;
    };

    // What the generic walk asks: the node test (false skips the subtree) and the object visit
    // (false stops the walk). The counters count the nodes and objects reached.
    class t_walker {
    public:
        virtual ~t_walker() = default;
        virtual bool TestNode(const t_node* node) = 0;
        // The object with the box the tree holds for it.
        virtual bool VisitObject(CBaseObject* object, const Vec3& min, const Vec3& max) = 0;
        int32_t m_num_nodes = 0;
        int32_t m_num_objects = 0;
    };

    // ---- the visible-set walk ----
    // What the walk hands the visitor for a node: its box, id, node, current plane mask, context.
    struct t_vis_node {
        Vec3 min, max;
        int32_t id;
        t_node* node;
        uint32_t plane_mask;
        void* context;
    };
    // ... and for an object: its box grown by 0.5, its distance from the eye, its node's id,
    // whether that node is a leaf, the plane mask and the pass value.
    struct t_vis_object {
        CBaseObject* object;
        void* context;
        int32_t node_id;
        float distance;
        uint32_t plane_mask;
        Vec3 min, max;
        bool leaf;
        int32_t pass;
    };
    class CDAABBVisVisitor {
    public:
        virtual ~CDAABBVisVisitor() = default;
        // With mode kTestNodeFirst: false culls the node; the pass value it leaves goes to the
        // node's objects and subtree.
        virtual bool TestNodeFirst(const t_vis_node& node, int32_t* pass) = 0;
        // False ends the whole walk.
        virtual bool VisitObject(const t_vis_object& object) = 0;
        // With mode kTestOcclusion: false culls the node.
        virtual bool TestNodeOcclusion(const t_vis_node& record, t_node* node, int32_t id, void* context) = 0;
    };
    struct t_vis_query {
        static constexpr uint32_t kTestOcclusion = 0x1;
        static constexpr uint32_t kNearerFirst = 0x2;
        static constexpr uint32_t kTestNodeFirst = 0x4;

        Vec3 eye;
        const float (*planes)[4] = nullptr;  // n, d: inside where n . p + d >= 0
        int32_t plane_count = 0;
        uint32_t plane_mask = 0;
        CDAABBVisVisitor* visitor = nullptr;
        void* context = nullptr;
        uint32_t mode = 0;
        // Cleared by the walk; the swept-box counts are the visitors'.
        int32_t nodes_entered = 0;
        int32_t objects_examined = 0;
        int32_t swept_culled_nodes = 0;
        int32_t swept_culled_objects = 0;
        int32_t occlusion_tested_nodes = 0;
        int32_t occlusion_culled_nodes = 0;
    };

    // The tree over the adaptor (not owned) with the leaf limit; the root is made at once.
    CDynamicAABBTree(t_adaptor* adaptor, int32_t max_leaf_objects);
    // Every object still held hears ClearObjectNode; nodes and sets are freed.
    ~CDynamicAABBTree() override;
    CDynamicAABBTree(const CDynamicAABBTree&) = delete;
    CDynamicAABBTree& operator=(const CDynamicAABBTree&) = delete;

    t_node* GetRoot() const { return m_root; }
    // Squared distance from the point to the box: the point's excess beyond it, axis by axis.
    static float PointBoxDistanceSq(const Vec3& point, const Vec3& min, const Vec3& max)
    {
        const auto excess = [](float p, float lo, float hi) { return p < lo ? lo - p : p > hi ? p - hi : 0.0f; };
        const float x = excess(point.x, min.x, max.x), y = excess(point.y, min.y, max.y),
                    z = excess(point.z, min.z, max.z);
        float sum = 0.0f;
        sum += x * x;
        sum += y * y;
        sum += z * z;
        return sum;
    }
    int32_t GetMaxLeafObjects() const { return m_max_leaf_objects; }
    // The box record of an object's current box.
    t_box ObjectBox(CBaseObject* object);

    // Descends from the start node (null: the root) to where the box belongs, adds the object,
    // grows the boxes above and records the node in the object → the node.
    t_node* Insert(t_node* start, CBaseObject* object, const t_box& box);
    // The same without descending (null: the root).
    t_node* InsertAt(t_node* node, CBaseObject* object, const t_box& box);
    // Takes the object out of the node (the box is the one it had there), collapsing emptied
    // nodes → false when the node does not hold it (nothing changes then).
    bool RemoveObject(t_node* node, CBaseObject* object, const t_box& box, bool notify);
    // Re-places an object of the node whose box moved → 1.
    int MoveObject(t_node* node, CBaseObject* object, const t_box& new_box, const t_box& old_box);

    // The root's box after splitting and refitting what needs it.
    void GetBounds(Vec3* min, Vec3* max);
    // Every object's entry takes its current box and every node's box is refitted when next
    // prepared: boxes that changed while the tree took no moves are caught up.
    void RefreshObjectBoxes() { RefreshSubtree(m_root); }
    // Splits an over-full unsplit node and refits an invalid one.
    void Prepare(t_node* node)
    {
        if ((node->flags & (t_node::kIsSplit | t_node::kBoxValid)) == (t_node::kIsSplit | t_node::kBoxValid))
            return;
        if (node->IsValid() && node->Count() <= m_max_leaf_objects)
            return;
        PrepareSlow(node);
    }

    // Nearest-first segment walk pruned by the visitor's best (start null: the root).
    bool TraceNearest(const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor, t_node* start);
    // Two nearest-first walks of one segment in one pass: each visitor meets exactly the objects,
    // in the order, that its own TraceNearest would hand it (a node is left out for a visitor
    // whose best it cannot beat, and a visitor that stops the walk is left out from then on),
    // while the nodes are entered and each object's box is tested once for both.
    void TraceNearestPair(const Vec3& p0, const Vec3& p1, t_trace_visitor* first, t_trace_visitor* second);
    // Segment walk in tree order without pruning.
    bool TraceAny(const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor, t_node* start);
    // The visible-set walk from the start node (null: the root): planes, the visitor's node tests
    // as the mode asks, then each object inside the planes; nearer children first with
    // kNearerFirst → 1.
    int VisibilityQuery(t_vis_query* query, t_node* start, int32_t pass);
    // The generic walk: node test, its objects, child 0, child 1 → false when the walker stopped.
    bool Traverse(t_walker* walker, t_node* start);

    int32_t CountNodes() const { return CountNodes(m_root); }
    int32_t CountLeaves() const { return CountLeaves(m_root); }
    int32_t GetDepth() const { return GetDepth(m_root); }
    int32_t CountObjects() const { return CountObjects(m_root); }
    // The invariants from the node down, every breach reported on the error output (the log
    // object) → false when an object or child lies outside its node, a child is too large or
    // a leaf is empty.
    bool Validate(CBaseObject* log);
    // "DAABB subdivision info:" and the object, node, leaf and depth counts on the log object.
    void DumpInfo(CBaseObject* log);
    // Leaves' boxes (and the boxes of the objects of inner nodes); all_objects: every object's
    // box instead (leaf objects and others in their own colours). Flushes the device's lines.
    void DebugDraw(CRendDevice* device, bool all_objects);

private:
    struct t_split {
        Vec3 min, max;
        int axis;
        double mean;
    };

    void PrepareSlow(t_node* node);
    t_node* NewNode(t_node* parent);
    void FreeNode(t_node* node);
    void DestroySubtree(t_node* node);
    // True when the box stays in the node by the one-eighth rule (volumes, or faces and edges of flat content).
    static bool KeepsBox(const t_node* node, const t_box& box);
    int ChildIndexForBox(const t_node* node, const t_box& box) const;
    t_node* FindInsertNode(t_node* node, const t_box& box) const;
    // The entry of the object with the box.
    t_node::t_entry MakeEntry(CBaseObject* object, const t_box& box);
    // Adds the entry in key order (nothing when the key is there already).
    void AddObjectToNode(t_node* node, const t_node::t_entry& entry);
    void RefreshSubtree(t_node* node);
    void GrowBoundsUp(t_node* node, const t_box& box);
    void InvalidateBoundsUp(t_node* node, const t_box& box);
    void InvalidateBoundsOnMove(t_node* node, const t_box& new_box, const t_box& old_box);
    bool CanMergeChildren(const t_node* node) const;
    void MergeChildren(t_node* node);
    void RemoveEmptyChild(t_node* parent, t_node* child);
    void RefitNode(t_node* node);
    void SplitNode(t_node* node, bool recursive);
    bool SplitLargestAxis(const t_node* node, t_split* out);
    // A walk's segment with what every box test of it needs: its start, its midpoint and its half
    // extent (and that extent's size) on each axis.
    struct t_segment {
        Vec3 p0;
        float centre[3], half[3], abs_half[3];
    };
    static t_segment MakeSegment(const Vec3& p0, const Vec3& p1);
    // Whether the segment meets the box grown by 0.05 (SegmentOverlapsAABB, the same arithmetic).
    static bool SegmentTouches(const t_segment& segment, const Vec3& min, const Vec3& max);
    // Prepares the node → whether the segment meets its box; a node met starts the loads of its
    // children and objects.
    bool EntersNode(t_node* node, const t_segment& segment);
    // Visits each of the node's objects whose box the segment meets → false when the visitor
    // stopped the walk.
    bool VisitSegmentObjects(const t_node* node, const t_segment& segment, t_trace_visitor* visitor, double* best);
    // The walks below a node the segment entered.
    bool TraceNearestNode(t_node* node, const t_segment& segment, t_trace_visitor* visitor, double* best);
    bool TraceAnyNode(t_node* node, const t_segment& segment, t_trace_visitor* visitor, double* best);
    // The paired walk's state: its two visitors, their bests and the bits (1 the first, 2 the
    // second) of those that stopped the walk.
    struct t_pair_walk {
        t_trace_visitor* visitor[2];
        double best[2];
        unsigned stopped;
    };
    // The paired walk below a node the segment entered, for the walks whose bits are set in live
    // (none of them stopped).
    void TraceNearestPairNode(t_node* node, const t_segment& segment, t_pair_walk* walk, unsigned live);
    bool TraverseNode(t_node* node, t_walker* walker);
    bool VisibilityNode(t_node* node, t_vis_query* query, uint32_t mask, int32_t pass);
    bool ValidateNode(t_node* node, CBaseObject* log);
    void DebugDrawNode(t_node* node, CRendDevice* device, bool all_objects);
    static int32_t CountNodes(const t_node* node);
    static int32_t CountLeaves(const t_node* node);
    static int32_t GetDepth(const t_node* node);
    static int32_t CountObjects(const t_node* node);

    t_adaptor* m_adaptor;
    t_node* m_root = nullptr;
    int32_t m_max_leaf_objects;
    int32_t m_next_id = 0;
    std::vector<int8_t> m_split_sides;  // scratch of a split: the side of each object (-1: the node)
};
