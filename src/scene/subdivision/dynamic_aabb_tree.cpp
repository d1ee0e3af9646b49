// The dynamic AABB tree's nodes: insertion, removal with its collapse, moves,
// and the lazy split and refit. The walks are in dynamic_aabb_walks.cpp.
#include "scene/subdivision/dynamic_aabb_tree.h"

#include "foundation/memory/malloc_wrap.h"
#include "foundation/perf/perf_monitor.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Keeps objects' boxes in a binary tree whose nodes hold entries sorted by key and whose split
// nodes part them at a mean centre on one axis. Insert and MoveObject sink a box by its size and
// centre, store the entry in the node they reach and tell the adaptor which node holds the object.
// Growth widens valid boxes up the parent chain at once, while shrinking just clears kBoxValid;
// PrepareSlow later splits overfull nodes and refits the cleared ones. Removal can merge or free
// nodes, so a node pointer may be dead after RemoveObject or MoveObject.
constexpr float kEmptyMin = 1e9f;
// An empty box is inverted, with min at 1e9 and max at -1e9, so the first box merged in replaces
// both ends and merging an empty box into another changes nothing. This holds for coordinates
// between -1e9 and 1e9.
constexpr float kEmptyMax = -1e9f;
constexpr float kMoveBand = 2.5f;

float& At(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float At(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

float BoxVolume(const Vec3& min, const Vec3& max)
{
    // An inverted box must count as 0: its edges are negative, and two inverted axes would
    // multiply to a positive volume.
    if (max.x < min.x || max.y < min.y || max.z < min.z)
        return 0.0f;
    return (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
}

// The largest face of a box and its longest edge (0 for an empty box).
float BoxLargestFace(const Vec3& min, const Vec3& max)
{
    if (max.x < min.x || max.y < min.y || max.z < min.z)
        return 0.0f;
    const float x = max.x - min.x, y = max.y - min.y, z = max.z - min.z;
    return std::max({x * y, y * z, x * z});
}

float BoxLongestEdge(const Vec3& min, const Vec3& max)
{
    if (max.x < min.x || max.y < min.y || max.z < min.z)
        return 0.0f;
    return std::max({max.x - min.x, max.y - min.y, max.z - min.z});
}

// Extends min/max by the other box → true when a face moved.
bool Extend(Vec3& min, Vec3& max, const Vec3& other_min, const Vec3& other_max)
{
    bool moved = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (At(other_min, axis) < At(min, axis)) {
            At(min, axis) = At(other_min, axis);
            moved = true;
        }
        if (At(other_max, axis) > At(max, axis)) {
            At(max, axis) = At(other_max, axis);
            moved = true;
        }
    }
    return moved;
}

// Touching faces count as inside, so a box equal to the node's own does not make MoveObject climb.
bool Inside(const Vec3& min, const Vec3& max, const CSceneSubdivNode* node)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (At(min, axis) < At(node->min, axis) || At(max, axis) > At(node->max, axis))
            return false;
    }
    return true;
}

// Leaves flags and volume alone; callers set those once the new box is known.
void SetEmpty(CSceneSubdivNode* node)
{
    node->min = Vec3(kEmptyMin, kEmptyMin, kEmptyMin);
    node->max = Vec3(kEmptyMax, kEmptyMax, kEmptyMax);
}

}  // namespace

// The root made here stays until the destructor, as RemoveEmptyChild stops at it, and a null start
// in Insert or InsertAt falls back on it. The adaptor is still called during destruction, so it
// must outlive the tree.
CDynamicAABBTree::CDynamicAABBTree(t_adaptor* adaptor, int32_t max_leaf_objects)
    : m_adaptor(adaptor), m_max_leaf_objects(max_leaf_objects)
{
    m_split_sides.reserve(256);
    m_root = NewNode(nullptr);
}

CDynamicAABBTree::~CDynamicAABBTree()
{
    DestroySubtree(m_root);
}

void CDynamicAABBTree::DestroySubtree(t_node* node)
{
    if (!node)
        return;
    DestroySubtree(node->child[0]);
    DestroySubtree(node->child[1]);
    // The adaptor hears of each object before the node is freed, while the entries can still be
    // read.
    for (const t_node::t_entry& entry : node->objects)
        m_adaptor->ClearObjectNode(entry.object);
    FreeNode(node);
}

CDynamicAABBTree::t_node* CDynamicAABBTree::NewNode(t_node* parent)
{
    // Placement new on aligned memory: a node must be released through FreeNode, which runs the
    // destructor by hand, and not with delete.
    void* memory = AlignedAlloc(sizeof(t_node), alignof(t_node));
    auto* node = new (memory) t_node;
    node->parent = parent;
    node->id = m_next_id++;
    return node;
}

void CDynamicAABBTree::FreeNode(t_node* node)
{
    node->~t_node();
    AlignedFree(node);
}

CDynamicAABBTree::t_box CDynamicAABBTree::ObjectBox(CBaseObject* object)
{
    t_box box;
    m_adaptor->GetObjectBox(object, &box.min, &box.max);
    box.volume = BoxVolume(box.min, box.max);
    return box;
}

// True when the box is too large to sink below the node, that is, when it has at least an eighth
// of the node's volume. In a node of 8x8x8 (512) the limit is 64, so a 4x4x4 box stays and a 3x3x3
// box (27) sinks. A flat box in a node with volume sinks, and a box with volume stays in a flat
// node.
bool CDynamicAABBTree::KeepsBox(const t_node* node, const t_box& box)
{
    if (node->volume > 0.0f || box.volume > 0.0f)
        return node->volume * 0.125f <= box.volume;
    // A node without thickness (flat tiles, a floor) compares faces, one without area edges, so
    // small flat or thin objects still sink instead of piling up in one node. As with volumes, a
    // box stays once it spans half the node on each of the node's axes.
    const float node_face = BoxLargestFace(node->min, node->max);
    // A quarter of the face matches half of each edge: on a 10x10 floor a 5x5 tile stays, a 4x4
    // tile sinks.
    if (node_face > 0.0f)
        return node_face * 0.25f <= BoxLargestFace(box.min, box.max);
    return BoxLongestEdge(node->min, node->max) * 0.5f <= BoxLongestEdge(box.min, box.max);
}

// Gives -1 when the box belongs in this node. Otherwise the centre decides and a tie goes low:
// with the split at 4, a box from 2 to 6 goes to child 0 although it reaches past the split, so
// the children's boxes may overlap.
int CDynamicAABBTree::ChildIndexForBox(const t_node* node, const t_box& box) const
{
    if (!node->IsSplit() || KeepsBox(node, box))
        return -1;
    const int axis = node->Axis();
    const float centre = (At(box.min, axis) + At(box.max, axis)) * 0.5f;
    return centre <= node->split ? 0 : 1;
}

CDynamicAABBTree::t_node* CDynamicAABBTree::FindInsertNode(t_node* node, const t_box& box) const
{
    int side = ChildIndexForBox(node, box);
    while (side >= 0) {
        t_node* child = node->child[side];
        // Children are made in SplitNode, not here, so a box heading for a missing side stays in
        // the split node itself.
        if (!child)
            return node;
        if (!child->IsSplit() || KeepsBox(child, box))
            return child;
        side = ChildIndexForBox(child, box);
        node = child;
    }
    return node;
}

CDynamicAABBTree::t_node::t_entry CDynamicAABBTree::MakeEntry(CBaseObject* object, const t_box& box)
{
    return {m_adaptor->GetObjectKey(object), object, box.min, box.max};
}

// Entries stay sorted with each key held once, which the binary searches here and in MoveObject
// rely on. If the key is already present, the held entry keeps its old box and content_stamp does
// not change.
void CDynamicAABBTree::AddObjectToNode(t_node* node, const t_node::t_entry& entry)
{
    // Keys mostly come in rising order (new objects, splits in set order): append then.
    auto place = node->objects.end();
    if (!node->objects.empty() && node->objects.back().key >= entry.key)
        place = std::lower_bound(node->objects.begin(), node->objects.end(), entry.key,
                                 [](const t_node::t_entry& held, uint64_t k) { return held.key < k; });
    if (place != node->objects.end() && place->key == entry.key)
        return;
    node->objects.insert(place, entry);
    ++node->content_stamp;
}

void CDynamicAABBTree::GrowBoundsUp(t_node* node, const t_box& box)
{
    for (; node; node = node->parent) {
        // A node awaiting refit is skipped rather than ending the climb, because valid ancestors
        // above it must still come to cover the box.
        if (!node->IsValid())
            continue;
        // A valid node that already covers the box ends the climb; this relies on its valid
        // ancestors covering that node too.
        if (!Extend(node->min, node->max, box.min, box.max))
            return;
        ++node->box_stamp;
        node->volume = BoxVolume(node->min, node->max);
    }
}

// Clears the boxes that the departed box may have been holding out, and stops at the first valid
// node where it touched no face. In a node spanning 0 to 10 on x, a box from 3 to 5 cannot have
// set either x face, but one from 0 to 2 may have set the low one.
void CDynamicAABBTree::InvalidateBoundsUp(t_node* node, const t_box& box)
{
    for (; node; node = node->parent) {
        if (!node->IsValid())
            continue;
        bool touched = false;
        for (int axis = 0; axis < 3; ++axis)
            touched = touched || At(node->min, axis) >= At(box.min, axis) || At(node->max, axis) <= At(box.max, axis);
        if (!touched)
            return;
        node->flags &= ~t_node::kBoxValid;
    }
}

void CDynamicAABBTree::InvalidateBoundsOnMove(t_node* node, const t_box& new_box, const t_box& old_box)
{
    for (; node; node = node->parent) {
        if (!node->IsValid())
            continue;
        bool left_band = false;
        for (int axis = 0; axis < 3; ++axis) {
            const float low_band = At(node->min, axis) + kMoveBand;
            const float high_band = At(node->max, axis) - kMoveBand;
            left_band = left_band || (At(old_box.min, axis) < low_band && low_band <= At(new_box.min, axis)) ||
                        (At(old_box.max, axis) > high_band && high_band >= At(new_box.max, axis));
        }
        if (!left_band)
            return;
        node->flags &= ~t_node::kBoxValid;
    }
}

CDynamicAABBTree::t_node* CDynamicAABBTree::Insert(t_node* start, CBaseObject* object, const t_box& box)
{
    t_node* node = FindInsertNode(start ? start : m_root, box);
    AddObjectToNode(node, MakeEntry(object, box));
    GrowBoundsUp(node, box);
    m_adaptor->SetObjectNode(object, node);
    return node;
}

// Unlike Insert, this does no descent: the entry goes into the given node whatever its size or
// centre.
CDynamicAABBTree::t_node* CDynamicAABBTree::InsertAt(t_node* node, CBaseObject* object, const t_box& box)
{
    node = node ? node : m_root;
    AddObjectToNode(node, MakeEntry(object, box));
    GrowBoundsUp(node, box);
    m_adaptor->SetObjectNode(object, node);
    return node;
}

// Only the children's entries count, not the node's own: with a limit of 8, children of 3 and 5
// merge, 3 and 6 do not. A node without children passes too, and MergeChildren then just clears
// its split flag.
bool CDynamicAABBTree::CanMergeChildren(const t_node* node) const
{
    const t_node* a = node->child[0];
    const t_node* b = node->child[1];
    if ((a && a->HasChildren()) || (b && b->HasChildren()))
        return false;
    return (a ? a->Count() : 0) + (b ? b->Count() : 0) <= m_max_leaf_objects;
}

void CDynamicAABBTree::MergeChildren(t_node* node)
{
    for (t_node*& child : node->child) {
        if (!child)
            continue;
        for (const t_node::t_entry& entry : child->objects) {
            AddObjectToNode(node, entry);
            // The object must be pointed at its new node before the child is freed below.
            m_adaptor->SetObjectNode(entry.object, node);
        }
        FreeNode(child);
        child = nullptr;
    }
    node->flags &= ~t_node::kIsSplit;
}

// The child must hold no entries and no children, since it is freed without rehoming them. The
// loop climbs because freeing it can leave the parent bare as well: if the last object under root,
// A, B sat in B, then B and A both go and the root stays.
void CDynamicAABBTree::RemoveEmptyChild(t_node* parent, t_node* child)
{
    for (;;) {
        parent->child[parent->child[0] == child ? 0 : 1] = nullptr;
        FreeNode(child);
        if (CanMergeChildren(parent))
            MergeChildren(parent);
        if (parent == m_root || parent->Count() > 0 || parent->HasChildren())
            return;
        child = parent;
        parent = parent->parent;
    }
}

// Expects the box the object was last stored with, as that decides which bounds are cleared. The
// search goes by object pointer, not key. With notify false the adaptor's link is left for the
// caller, which MoveObject needs.
bool CDynamicAABBTree::RemoveObject(t_node* node, CBaseObject* object, const t_box& box, bool notify)
{
    if (!node)
        return false;
    auto found = std::find_if(node->objects.begin(), node->objects.end(),
                              [object](const t_node::t_entry& entry) { return entry.object == object; });
    if (found == node->objects.end())
        return false;
    node->objects.erase(found);
    ++node->content_stamp;
    if (node->objects.empty())
        node->objects = {};
    if (notify)
        m_adaptor->SetObjectNode(object, nullptr);
    // Must come before the collapse below, which may free this node and break the climb through
    // its parents.
    InvalidateBoundsUp(node, box);

    if (node->objects.empty()) {
        if (node->child[0]) {
            if (CanMergeChildren(node))
                MergeChildren(node);
            return true;
        }
        // An empty node without children is dropped, unless it is the root. One with only child[1]
        // falls through to the merge check at the end.
        if (!node->child[1]) {
            if (node->parent)
                RemoveEmptyChild(node->parent, node);
            return true;
        }
    }
    t_node* reached = node;
    // A childless node may now fit together with its sibling, so the check moves to the parent.
    // Merging there frees this node and rehomes its remaining entries.
    if (!node->HasChildren()) {
        reached = node->parent;
        if (!reached)
            return true;
    }
    if (CanMergeChildren(reached))
        MergeChildren(reached);
    return true;
}

int CDynamicAABBTree::MoveObject(t_node* node, CBaseObject* object, const t_box& new_box, const t_box& old_box)
{
    t_node* from = node;
    // Climbs to the nearest node covering the new box, or to the root, so the search for a target
    // restarts as low as it can.
    while (from->parent && !Inside(new_box.min, new_box.max, from))
        from = from->parent;
    t_node* target = FindInsertNode(from, new_box);
    if (target == node) {
        const uint64_t key = m_adaptor->GetObjectKey(object);
        auto held = std::lower_bound(node->objects.begin(), node->objects.end(), key,
                                     [](const t_node::t_entry& entry, uint64_t k) { return entry.key < k; });
        // The object stays in its node, so only the entry's box changes: the key order holds and
        // content_stamp is not raised.
        if (held != node->objects.end() && held->key == key) {
            held->min = new_box.min;
            held->max = new_box.max;
        }
        GrowBoundsUp(node, new_box);
        InvalidateBoundsOnMove(node, new_box, old_box);
        return 1;
    }
    // The new place is filled before the old one is emptied. Removal may merge or free nodes, the
    // target included; since the entry is already there, a merge carries it along and updates the
    // object's node.
    AddObjectToNode(target, MakeEntry(object, new_box));
    GrowBoundsUp(target, new_box);
    m_adaptor->SetObjectNode(object, target);
    RemoveObject(node, object, old_box, false);
    return 1;
}

// ---- lazy split and refit ----

void CDynamicAABBTree::PrepareSlow(t_node* node)
{
    // Splitting comes first because SplitNode computes the box from the entries and marks it
    // valid, which spares the refit.
    if (!node->IsSplit() && node->Count() > m_max_leaf_objects)
        SplitNode(node, true);
    if (!node->IsValid())
        RefitNode(node);
}

void CDynamicAABBTree::RefitNode(t_node* node)
{
    if (node->IsValid())
        return;
    ++node->box_stamp;
    SetEmpty(node);
    bool any = false;
    for (t_node* child : node->child) {
        if (!child)
            continue;
        // Children are prepared first, since their boxes are merged here; this may split them as
        // well.
        Prepare(child);
        Extend(node->min, node->max, child->min, child->max);
        any = true;
    }
    for (const t_node::t_entry& entry : node->objects) {
        Extend(node->min, node->max, entry.min, entry.max);
        any = true;
    }
    // A node with nothing in it also becomes valid, with the inverted box and volume 0, so it adds
    // nothing to its parent.
    node->flags |= t_node::kBoxValid;
    node->volume = any ? BoxVolume(node->min, node->max) : 0.0f;
}

// Picks the longest axis on which the mean puts centres on both sides, and returns false if there
// is none. The box in out is filled either way, and SplitNode uses it in both cases. The node must
// hold at least one entry, as the mean divides by the count.
bool CDynamicAABBTree::SplitLargestAxis(const t_node* node, t_split* out)
{
    // Up to 256 objects the mean is the mean of the centres and a centre within 0.005 of it counts
    // as low; larger sets average the corner sums and compare exactly. The boxes are the entries'.
    const size_t count = node->objects.size();
    const bool fast = count <= 256;
    CV_PERF_MONITOR(fast ? "Split_LargestAxis_Fast" : "Split_LargestAxis", "Scene subdiv");
    // The axes are written out and the counts taken without branches: a split reads every entry
    // twice, and the splits of a large insertion are most of its time.
    Vec3 lo(kEmptyMin, kEmptyMin, kEmptyMin), hi(kEmptyMax, kEmptyMax, kEmptyMax);
    double sum[3] = {};
    for (const t_node::t_entry& entry : node->objects) {
        lo = Vec3(std::min(lo.x, entry.min.x), std::min(lo.y, entry.min.y), std::min(lo.z, entry.min.z));
        hi = Vec3(std::max(hi.x, entry.max.x), std::max(hi.y, entry.max.y), std::max(hi.z, entry.max.z));
        if (fast) {
            sum[0] += double((entry.min.x + entry.max.x) * 0.5f);
            sum[1] += double((entry.min.y + entry.max.y) * 0.5f);
            sum[2] += double((entry.min.z + entry.max.z) * 0.5f);
        } else {
            sum[0] += double(entry.min.x) + double(entry.max.x);
            sum[1] += double(entry.min.y) + double(entry.max.y);
            sum[2] += double(entry.min.z) + double(entry.max.z);
        }
    }
    out->min = lo;
    out->max = hi;
    double mean[3];
    for (int axis = 0; axis < 3; ++axis)
        mean[axis] = fast ? sum[axis] * (1.0 / double(count)) : sum[axis] / (2.0 * double(count));
    // Centres 5 and 5.004 have the mean 5.002 and both lie within 0.005 of it, so in a small set
    // both count as low and the axis offers no split.
    const auto is_low = [fast](float min, float max, double centre) {
        const double offset = double((min + max) * 0.5f) - centre;
        return int32_t((offset <= 0.0) | (fast & (std::abs(offset) < 0.005)));
    };
    int32_t low[3] = {}, high[3];
    for (const t_node::t_entry& entry : node->objects) {
        low[0] += is_low(entry.min.x, entry.max.x, mean[0]);
        low[1] += is_low(entry.min.y, entry.max.y, mean[1]);
        low[2] += is_low(entry.min.z, entry.max.z, mean[2]);
    }
    for (int axis = 0; axis < 3; ++axis)
        high[axis] = int32_t(count) - low[axis];

    int chosen = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (low[axis] == 0 || high[axis] == 0)
            continue;
        // The strict comparison leaves a tie with the earlier axis.
        if (chosen < 0 || At(out->max, axis) - At(out->min, axis) > At(out->max, chosen) - At(out->min, chosen))
            chosen = axis;
    }
    out->axis = chosen;
    out->mean = chosen >= 0 ? mean[chosen] : 0.0;
    return chosen >= 0;
}

void CDynamicAABBTree::SplitNode(t_node* node, bool recursive)
{
    if (node->IsSplit() || node->Count() <= m_max_leaf_objects)
        return;
    SetEmpty(node);
    node->split = -1e9f;
    node->flags = (node->flags & ~t_node::kAxisMask) | t_node::kIsSplit;

    t_split split;
    // With no usable axis the node stays marked as split but has no children, so PrepareSlow does
    // not try again on each call. Its split of -1e9 sends later boxes to side 1, where no child
    // exists, and FindInsertNode leaves them here.
    if (!SplitLargestAxis(node, &split)) {
        node->min = split.min;
        node->max = split.max;
        node->flags |= t_node::kBoxValid;
        node->volume = BoxVolume(node->min, node->max);
        ++node->box_stamp;
        return;
    }
    // Box, axis, volume and split must all be set before the loop below, as ChildIndexForBox and
    // KeepsBox read them.
    node->min = split.min;
    node->max = split.max;
    node->flags |= uint32_t(split.axis) | t_node::kBoxValid;
    node->volume = BoxVolume(node->min, node->max);
    node->split = float(split.mean);
    ++node->box_stamp;

    std::vector<t_node::t_entry> old_set;
    old_set.swap(node->objects);
    // Each entry's side first, so that every set is made at its size; the old set's key order
    // carries over to the new sets.
    m_split_sides.resize(old_set.size());
    size_t counts[3] = {};
    for (size_t i = 0; i < old_set.size(); ++i) {
        t_box box;
        box.min = old_set[i].min;
        box.max = old_set[i].max;
        box.volume = BoxVolume(box.min, box.max);
        m_split_sides[i] = int8_t(ChildIndexForBox(node, box));
        // Shifted by one: counts[0] is for entries staying in the node (side -1), counts[1] and
        // counts[2] for the two children.
        ++counts[m_split_sides[i] + 1];
    }
    node->objects.reserve(counts[0]);
    for (size_t i = 0; i < old_set.size(); ++i) {
        const t_node::t_entry& entry = old_set[i];
        const int side = m_split_sides[i];
        if (side < 0) {
            node->objects.push_back(entry);
            continue;
        }
        if (!node->child[side]) {
            node->child[side] = NewNode(node);
            node->child[side]->objects.reserve(counts[side + 1]);
        }
        t_node* child = node->child[side];
        child->objects.push_back(entry);
        ++child->content_stamp;
        m_adaptor->SetObjectNode(entry.object, child);
    }
    ++node->content_stamp;
    // A mean that rounds onto a centre can send every object to one side; splitting that child
    // again would repeat the same split for ever, so the node keeps its objects unsplit instead.
    for (t_node*& child : node->child) {
        // If one child took everything, the node's own set is empty and the other child was not
        // made, so the swap restores the full set. kIsSplit stays on, which keeps the same split
        // from being tried again.
        if (child && child->objects.size() == old_set.size()) {
            node->objects.swap(child->objects);
            for (const t_node::t_entry& entry : node->objects)
                m_adaptor->SetObjectNode(entry.object, node);
            FreeNode(child);
            child = nullptr;
            node->flags &= ~t_node::kAxisMask;
            node->split = -1e9f;
            return;
        }
    }
    if (recursive) {
        for (t_node* child : node->child) {
            if (child)
                SplitNode(child, true);
        }
    }
}

// Reads every object's box anew from the adaptor and leaves each object in its present node. Boxes
// are only marked for refit here; ancestors of the starting node are not touched.
void CDynamicAABBTree::RefreshSubtree(t_node* node)
{
    if (!node)
        return;
    for (t_node::t_entry& entry : node->objects)
        m_adaptor->GetObjectBox(entry.object, &entry.min, &entry.max);
    node->flags &= ~t_node::kBoxValid;
    for (t_node* child : node->child)
        RefreshSubtree(child);
}

void CDynamicAABBTree::GetBounds(Vec3* min, Vec3* max)
{
    if (!m_root) {
        *min = Vec3(-1.0f, -1.0f, -1.0f);
        *max = Vec3(1.0f, 1.0f, 1.0f);
        return;
    }
    // The root's box may be stale until this call. Once refitted, a root without objects yields
    // the inverted empty box, not the unit box above.
    Prepare(m_root);
    *min = m_root->min;
    *max = m_root->max;
}
