// The dynamic AABB tree's walks: the two segment walks, the generic walk,
// validation, counting, the info dump and the debug drawing. Every walk
// prepares (splits and refits) each node it enters.
#include "scene/subdivision/dynamic_aabb_tree.h"

#include "render/rend_device.h"

#include <cfloat>
#include <cmath>

namespace {

// Any axis other than 0 or 1 reads z.
float WalkAxisOf(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// ---- segment walks ----

bool CDynamicAABBTree::TraceNearest(const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor, t_node* start)
{
    // The walk compares best with squared box distances from p0, so a visitor that lowers it must
    // write a squared distance: a hit 5 away is 25. Until then nothing is pruned.
    double best = DBL_MAX;
    const t_segment segment = MakeSegment(p0, p1);
    t_node* node = start ? start : m_root;
    // Missing the root's box counts as a completed walk, so false always means the visitor stopped
    // it.
    return !EntersNode(node, segment) || TraceNearestNode(node, segment, visitor, &best);
}

bool CDynamicAABBTree::TraceAny(const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor, t_node* start)
{
    // Handed through to the visitor only; this walk never compares it with a distance, so lowering
    // it skips no node.
    double best = 1e9;
    const t_segment segment = MakeSegment(p0, p1);
    t_node* node = start ? start : m_root;
    return !EntersNode(node, segment) || TraceAnyNode(node, segment, visitor, &best);
}

CDynamicAABBTree::t_segment CDynamicAABBTree::MakeSegment(const Vec3& p0, const Vec3& p1)
{
    t_segment segment;
    segment.p0 = p0;
    const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    for (int i = 0; i < 3; ++i) {
        // The half extent keeps its sign for the cross products in SegmentTouches. From 8 to 2 it
        // is -3, the midpoint is 5 and the size is 3.
        segment.half[i] = (b[i] - a[i]) * 0.5f;
        segment.centre[i] = a[i] + segment.half[i];
        segment.abs_half[i] = std::fabs(segment.half[i]);
    }
    return segment;
}

// Inlined into the walks: it runs for every node and object a segment reaches.
[[gnu::always_inline]] inline bool CDynamicAABBTree::SegmentTouches(const t_segment& segment, const Vec3& min,
                                                                     const Vec3& max)
{
    constexpr float kGrow = 0.05f;
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    const float* h = segment.half;
    const float* ah = segment.abs_half;
    float e[3], m[3];
    for (int i = 0; i < 3; ++i) {
        // Half the box's size, grown, and the offset between the two midpoints. For a box from 0
        // to 2 and a segment from 2.02 to 6.02, e is 1.05 and m is 3.02; the limit 1.05 + 2 = 3.05
        // still lets them touch across the gap.
        e[i] = (hi[i] - lo[i]) * 0.5f + kGrow;
        m[i] = segment.centre[i] - (lo[i] + hi[i]) * 0.5f;
        if (std::fabs(m[i]) > e[i] + ah[i])
            return false;
    }
    // Overlap on all three axes is not enough, as a slanted segment can pass a corner. These tests
    // use the axes perpendicular to the segment and one box axis. With m = (1.5, 1.5, 0), h = (1,
    // -1, 0) and e = 1.05 on each axis, the tests above pass (1.5 against 2.05), but the last one
    // finds 3 > 2.1 and rejects.
    return !(std::fabs(m[1] * h[2] - m[2] * h[1]) > e[1] * ah[2] + e[2] * ah[1]) &&
           !(std::fabs(m[0] * h[2] - m[2] * h[0]) > e[0] * ah[2] + e[2] * ah[0]) &&
           !(std::fabs(m[0] * h[1] - m[1] * h[0]) > e[0] * ah[1] + e[1] * ah[0]);
}

// A walk that enters a node next tests its children and its objects: their loads start here,
// ahead of the tests, as each first read of a node otherwise waits on memory.
bool CDynamicAABBTree::EntersNode(t_node* node, const t_segment& segment)
{
    // Must come before the box is read and the children are fetched: it may refit the box or split
    // the node, which changes both.
    Prepare(node);
    if (!SegmentTouches(segment, node->min, node->max))
        return false;
    // A prefetch of a null address does not fault, so missing children and an empty set need no
    // check.
    for (const t_node* child : node->child)
        __builtin_prefetch(child);
    __builtin_prefetch(node->objects.data());
    return true;
}

bool CDynamicAABBTree::VisitSegmentObjects(const t_node* node, const t_segment& segment, t_trace_visitor* visitor,
                                           double* best)
{
    // Tests the boxes held in the entries, without asking the adaptor. A lowered best does not
    // shorten this loop: each object the segment touches is still handed over.
    for (const t_node::t_entry& entry : node->objects) {
        if (SegmentTouches(segment, entry.min, entry.max) && !visitor->VisitObject(entry.object, best))
            return false;
    }
    return true;
}

// The children are tested before they are ordered: one the segment misses is neither measured
// nor entered. Of two children the nearer goes first, each only while it may hold a nearer hit;
// an only child is always entered.
bool CDynamicAABBTree::TraceNearestNode(t_node* node, const t_segment& segment, t_trace_visitor* visitor,
                                        double* best)
{
    // The node's own objects go first, so a hit among them can already prune the children.
    if (!VisitSegmentObjects(node, segment, visitor, best))
        return false;
    t_node* first = node->child[0];
    t_node* second = node->child[1];
    if (!first || !second) {
        t_node* only = first ? first : second;
        return !only || !EntersNode(only, segment) || TraceNearestNode(only, segment, visitor, best);
    }
    // Both calls are made whatever the first returns, since each also prepares its child for the
    // distances below.
    const bool enters_first = EntersNode(first, segment);
    const bool enters_second = EntersNode(second, segment);
    if (!enters_first || !enters_second) {
        if (!enters_first && !enters_second)
            return true;
        t_node* entered = enters_first ? first : second;
        const double distance = PointBoxDistanceSq(segment.p0, entered->min, entered->max);
        // The comparison is strict: a child exactly as far as the best hit is skipped, as it
        // cannot hold a nearer one.
        return !(distance < *best) || TraceNearestNode(entered, segment, visitor, best);
    }
    double d_first = PointBoxDistanceSq(segment.p0, first->min, first->max);
    double d_second = PointBoxDistanceSq(segment.p0, second->min, second->max);
    if (d_second < d_first) {
        std::swap(first, second);
        std::swap(d_first, d_second);
    }
    if (d_first < *best && !TraceNearestNode(first, segment, visitor, best))
        return false;
    // Reads best again after the first subtree. With squared distances 4 and 16, a hit at 9 in the
    // first child leaves the second unvisited, and the walk still counts as complete.
    return !(d_second < *best) || TraceNearestNode(second, segment, visitor, best);
}

void CDynamicAABBTree::TraceNearestPair(const Vec3& p0, const Vec3& p1, t_trace_visitor* first,
                                        t_trace_visitor* second)
{
    t_pair_walk walk{{first, second}, {DBL_MAX, DBL_MAX}, 0u};
    const t_segment segment = MakeSegment(p0, p1);
    // 3 sets both bits, so both visitors start live.
    if (EntersNode(m_root, segment))
        TraceNearestPairNode(m_root, segment, &walk, 3u);
}

// TraceNearestNode for each walk whose bit is live: the same objects, the same children in the same
// order, each child entered for the walks whose best it may still beat.
void CDynamicAABBTree::TraceNearestPairNode(t_node* node, const t_segment& segment, t_pair_walk* walk, unsigned live)
{
    for (const t_node::t_entry& entry : node->objects) {
        if (!SegmentTouches(segment, entry.min, entry.max))
            continue;
        for (unsigned i = 0; i < 2; ++i) {
            if ((live >> i) & 1u && !walk->visitor[i]->VisitObject(entry.object, &walk->best[i])) {
                // live is this call's own copy, so the callers learn of the stop only through the
                // shared stopped bits; clearing live spares the visitor the node's remaining
                // objects.
                walk->stopped |= 1u << i;
                live &= ~(1u << i);
            }
        }
        if (!live)
            return;
    }
    // The walks still going that may find a hit nearer than their best at that distance.
    const auto nearer = [walk, &live](double distance) {
        // A visitor may have stopped inside a child walked since live was last updated; its bit
        // has to go before the next child is entered.
        live &= ~walk->stopped;
        // With both live, bests of 9 and 100 and a distance of 16, the result is 2: only the
        // second visitor goes on into that child.
        return live & ((distance < walk->best[0] ? 1u : 0u) | (distance < walk->best[1] ? 2u : 0u));
    };
    t_node* first = node->child[0];
    t_node* second = node->child[1];
    if (!first || !second) {
        t_node* only = first ? first : second;
        // As in the single walk, an only child is entered without a distance test. live is up to
        // date here, because no child has been walked yet.
        if (only && EntersNode(only, segment))
            TraceNearestPairNode(only, segment, walk, live);
        return;
    }
    const bool enters_first = EntersNode(first, segment);
    const bool enters_second = EntersNode(second, segment);
    if (!enters_first || !enters_second) {
        if (!enters_first && !enters_second)
            return;
        t_node* entered = enters_first ? first : second;
        if (const unsigned bits = nearer(PointBoxDistanceSq(segment.p0, entered->min, entered->max)))
            TraceNearestPairNode(entered, segment, walk, bits);
        return;
    }
    double d_first = PointBoxDistanceSq(segment.p0, first->min, first->max);
    double d_second = PointBoxDistanceSq(segment.p0, second->min, second->max);
    // The order depends only on p0 and the boxes, not on either best, which is why one order
    // serves both visitors.
    if (d_second < d_first) {
        std::swap(first, second);
        std::swap(d_first, d_second);
    }
    if (const unsigned bits = nearer(d_first))
        TraceNearestPairNode(first, segment, walk, bits);
    // Has to be evaluated after the first child's walk, which may have lowered a best or stopped a
    // visitor; working out both sets of bits beforehand would enter nodes that the single walks
    // skip.
    if (const unsigned bits = nearer(d_second))
        TraceNearestPairNode(second, segment, walk, bits);
}

bool CDynamicAABBTree::TraceAnyNode(t_node* node, const t_segment& segment, t_trace_visitor* visitor, double* best)
{
    if (!VisitSegmentObjects(node, segment, visitor, best))
        return false;
    for (t_node* child : node->child) {
        // Goes by child index, with no distance measured. A missing or missed child is passed
        // over, and only a stop by the visitor ends the loop.
        if (child && EntersNode(child, segment) && !TraceAnyNode(child, segment, visitor, best))
            return false;
    }
    return true;
}

// ---- the generic walk ----

bool CDynamicAABBTree::Traverse(t_walker* walker, t_node* start)
{
    walker->m_num_nodes = 0;
    walker->m_num_objects = 0;
    return TraverseNode(start ? start : m_root, walker);
}

bool CDynamicAABBTree::TraverseNode(t_node* node, t_walker* walker)
{
    Prepare(node);
    // Counted before the test, so nodes the walker rejects are included; likewise, the object at
    // which it stops is counted below.
    ++walker->m_num_nodes;
    if (!walker->TestNode(node))
        return true;
    for (const t_node::t_entry& entry : node->objects) {
        ++walker->m_num_objects;
        if (!walker->VisitObject(entry.object, entry.min, entry.max))
            return false;
    }
    for (t_node* child : node->child) {
        if (child && !TraverseNode(child, walker))
            return false;
    }
    return true;
}

// ---- validation ----

bool CDynamicAABBTree::Validate(CBaseObject* log)
{
    return ValidateNode(m_root, log);
}

bool CDynamicAABBTree::ValidateNode(t_node* node, CBaseObject* log)
{
    constexpr float kSlack = 0.1f;
    // Validation can therefore change the tree: pending splits and refits are done first, and the
    // checks see the node as a walk would.
    Prepare(node);
    bool ok = true;
    // This message and the next are reports only and leave the result unchanged. A node may hold
    // more than the limit after a split, since large objects stay in it.
    if (node->Axis() == 3)
        log->Error("node#%d: invalid split axis(%d)", node->id, node->Axis());
    if (node->Count() > m_max_leaf_objects)
        log->Error("node#%d: node contains > MAX_LEAF_OBJECTS (%d objects, is_split %d)", node->id, node->Count(),
                   node->IsSplit() ? 1 : 0);
    for (const t_node::t_entry& entry : node->objects) {
        Vec3 min, max;
        // Asks for the current box instead of the entry's, so an object that moved without the
        // tree being told shows up here.
        m_adaptor->GetObjectBox(entry.object, &min, &max);
        for (int axis = 0; axis < 3; ++axis) {
            // With a node minimum of 10, an object minimum of 9.95 passes and 9.8 is reported. The
            // first failing axis ends the check, giving one message per object.
            const bool below = WalkAxisOf(node->min, axis) - kSlack > WalkAxisOf(min, axis);
            const bool above = !below && WalkAxisOf(node->max, axis) + kSlack < WalkAxisOf(max, axis);
            if (!below && !above)
                continue;
            char desc[256];
            m_adaptor->GetObjectDesc(desc, sizeof(desc), entry.object);
            log->Error("Object \"%s\" outside parent node AABB [%.3f %s %.3f] (node_min <%.3f,%.3f,%.3f> node_max "
                       "<%.3f,%.3f,%.3f>, obj_min <%.3f,%.3f,%.3f> obj_max <%.3f,%.3f,%.3f>)",
                       desc, below ? WalkAxisOf(min, axis) : WalkAxisOf(max, axis), below ? "<" : ">",
                       below ? WalkAxisOf(node->min, axis) - kSlack : WalkAxisOf(node->max, axis) + kSlack, node->min.x, node->min.y,
                       node->min.z, node->max.x, node->max.y, node->max.z, min.x, min.y, min.z, max.x, max.y, max.z);
            ok = false;
            break;
        }
    }
    for (t_node* child : node->child) {
        if (!child)
            continue;
        // The recursive call stands on the left so that it runs even after a breach; the other way
        // round, the remaining subtrees would go unchecked.
        ok = ValidateNode(child, log) && ok;
        if (child->volume > node->volume + 1.0f) {
            log->Error("node#%d: child volume (%f) > parent volume (%f)", node->id, child->volume, node->volume);
            ok = false;
        }
        // At most one message per child. It prints the node's bare bound, while the object message
        // above prints the bound with the slack included.
        for (int axis = 0; axis < 3; ++axis) {
            if (WalkAxisOf(child->min, axis) < WalkAxisOf(node->min, axis) - kSlack) {
                log->Error("node#%d: child subtree outside parent AABB [%.3f < %.3f]", node->id, WalkAxisOf(child->min, axis),
                           WalkAxisOf(node->min, axis));
                ok = false;
                break;
            }
            if (WalkAxisOf(child->max, axis) > WalkAxisOf(node->max, axis) + kSlack) {
                log->Error("node#%d: child subtree outside parent AABB [%.3f > %.3f]", node->id, WalkAxisOf(child->max, axis),
                           WalkAxisOf(node->max, axis));
                ok = false;
                break;
            }
        }
    }
    // The root is no exception: a tree without objects fails validation here.
    if (!node->HasChildren() && node->objects.empty()) {
        log->Error("node#%d: is empty leaf", node->id);
        ok = false;
    }
    return ok;
}

// ---- counts, info, drawing ----

int32_t CDynamicAABBTree::CountNodes(const t_node* node)
{
    // Null counts as 0, so the recursion needs no child checks. The four counting methods prepare
    // nothing: they describe the tree as it stands, with pending splits not yet counted.
    if (!node)
        return 0;
    return 1 + CountNodes(node->child[0]) + CountNodes(node->child[1]);
}

int32_t CDynamicAABBTree::CountLeaves(const t_node* node)
{
    if (!node)
        return 0;
    // Without this case a leaf would add up two missing children and give 0.
    if (!node->HasChildren())
        return 1;
    return CountLeaves(node->child[0]) + CountLeaves(node->child[1]);
}

int32_t CDynamicAABBTree::GetDepth(const t_node* node)
{
    if (!node)
        return 0;
    // Depth is counted in nodes, so a lone root has depth 1.
    return 1 + std::max(GetDepth(node->child[0]), GetDepth(node->child[1]));
}

int32_t CDynamicAABBTree::CountObjects(const t_node* node)
{
    if (!node)
        return 0;
    // Inner nodes add their own sets too, since objects too large for a child stay there.
    return node->Count() + CountObjects(node->child[0]) + CountObjects(node->child[1]);
}

void CDynamicAABBTree::DumpInfo(CBaseObject* log)
{
    log->Log("DAABB subdivision info:");
    log->Log("%d object(s)", CountObjects());
    log->Log("%d node(s)", CountNodes());
    log->Log("%d leave(s)", CountLeaves());
    log->Log("%d depth", GetDepth());
}

void CDynamicAABBTree::DebugDraw(CRendDevice* device, bool all_objects)
{
    DebugDrawNode(m_root, device, all_objects);
    device->FlushLines3D();
}

void CDynamicAABBTree::DebugDrawNode(t_node* node, CRendDevice* device, bool all_objects)
{
    constexpr uint32_t kLeafColour = 0xFFFF8000;
    constexpr uint32_t kInnerObjectColour = 0xFF00FFFF;
    constexpr uint32_t kLeafObjectColour = 0xFF0000FF;
    for (t_node* child : node->child) {
        if (child)
            DebugDrawNode(child, device, all_objects);
    }
    Prepare(node);
    // Read after Prepare, which may have just split the node and so made it an inner one.
    const bool leaf = !node->HasChildren();
    if (leaf && !all_objects) {
        device->DrawBox(node->min, node->max, kLeafColour);
        return;
    }
    // Reached by inner nodes in both modes and by leaves only with all_objects. An inner node's
    // own box is not drawn, and the boxes shown are the adaptor's current ones, not those the tree
    // holds.
    for (const t_node::t_entry& entry : node->objects) {
        Vec3 min, max;
        m_adaptor->GetObjectBox(entry.object, &min, &max);
        device->DrawBox(min, max, leaf ? kLeafObjectColour : kInnerObjectColour);
    }
}
