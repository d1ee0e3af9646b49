// The dynamic AABB tree's walks: the two segment walks, the generic walk,
// validation, counting, the info dump and the debug drawing. Every walk
// prepares (splits and refits) each node it enters.
#include "scene/subdivision/dynamic_aabb_tree.h"

#include "foundation/geometry/box_queries.h"
#include "render/rend_device.h"

#include <cfloat>

namespace {

float WalkAxis(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// ---- segment walks ----

bool CDynamicAABBTree::TraceNearest(const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor, t_node* start)
{
    double best = DBL_MAX;
    return TraceNearestNode(start ? start : m_root, p0, p1, visitor, &best);
}

bool CDynamicAABBTree::TraceAny(const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor, t_node* start)
{
    double best = 1e9;
    return TraceAnyNode(start ? start : m_root, p0, p1, visitor, &best);
}

CDynamicAABBTree::ESegmentStep CDynamicAABBTree::VisitSegmentNode(t_node* node, const Vec3& p0, const Vec3& p1,
                                                                   t_trace_visitor* visitor, double* best)
{
    Prepare(node);
    if (!SegmentOverlapsAABB(node->min, node->max, p0, p1))
        return SEGMENT_MISSED;
    for (const t_node::t_entry& entry : node->objects) {
        Vec3 min, max;
        m_adaptor->GetObjectBox(entry.object, &min, &max);
        if (SegmentOverlapsAABB(min, max, p0, p1) && !visitor->VisitObject(entry.object, best))
            return SEGMENT_STOPPED;
    }
    return SEGMENT_GOES_ON;
}

bool CDynamicAABBTree::TraceNearestNode(t_node* node, const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor,
                                        double* best)
{
    if (const ESegmentStep step = VisitSegmentNode(node, p0, p1, visitor, best); step != SEGMENT_GOES_ON)
        return step == SEGMENT_MISSED;
    t_node* first = node->child[0];
    t_node* second = node->child[1];
    if (first && second) {
        Prepare(first);
        Prepare(second);
        double d_first = PointBoxDistanceSq(p0, first->min, first->max);
        double d_second = PointBoxDistanceSq(p0, second->min, second->max);
        if (d_second < d_first) {
            std::swap(first, second);
            std::swap(d_first, d_second);
        }
        if (d_first < *best && !TraceNearestNode(first, p0, p1, visitor, best))
            return false;
        return !(d_second < *best) || TraceNearestNode(second, p0, p1, visitor, best);
    }
    t_node* only = first ? first : second;
    return !only || TraceNearestNode(only, p0, p1, visitor, best);
}

bool CDynamicAABBTree::TraceAnyNode(t_node* node, const Vec3& p0, const Vec3& p1, t_trace_visitor* visitor,
                                    double* best)
{
    if (const ESegmentStep step = VisitSegmentNode(node, p0, p1, visitor, best); step != SEGMENT_GOES_ON)
        return step == SEGMENT_MISSED;
    for (t_node* child : node->child) {
        if (child && !TraceAnyNode(child, p0, p1, visitor, best))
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
    ++walker->m_num_nodes;
    if (!walker->TestNode(node))
        return true;
    for (const t_node::t_entry& entry : node->objects) {
        ++walker->m_num_objects;
        if (!walker->VisitObject(entry.object))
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
    Prepare(node);
    bool ok = true;
    if (node->Axis() == 3)
        log->Error("node#%d: invalid split axis(%d)", node->id, node->Axis());
    if (node->Count() > m_max_leaf_objects)
        log->Error("node#%d: node contains > MAX_LEAF_OBJECTS (%d objects, is_split %d)", node->id, node->Count(),
                   node->IsSplit() ? 1 : 0);
    for (const t_node::t_entry& entry : node->objects) {
        Vec3 min, max;
        m_adaptor->GetObjectBox(entry.object, &min, &max);
        for (int axis = 0; axis < 3; ++axis) {
            const bool below = WalkAxis(node->min, axis) - kSlack > WalkAxis(min, axis);
            const bool above = !below && WalkAxis(node->max, axis) + kSlack < WalkAxis(max, axis);
            if (!below && !above)
                continue;
            char desc[256];
            m_adaptor->GetObjectDesc(desc, sizeof(desc), entry.object);
            log->Error("Object \"%s\" outside parent node AABB [%.3f %s %.3f] (node_min <%.3f,%.3f,%.3f> node_max "
                       "<%.3f,%.3f,%.3f>, obj_min <%.3f,%.3f,%.3f> obj_max <%.3f,%.3f,%.3f>)",
                       desc, below ? WalkAxis(min, axis) : WalkAxis(max, axis), below ? "<" : ">",
                       below ? WalkAxis(node->min, axis) - kSlack : WalkAxis(node->max, axis) + kSlack,
                       node->min.x, node->min.y, node->min.z, node->max.x, node->max.y, node->max.z, min.x, min.y,
                       min.z, max.x, max.y, max.z);
            ok = false;
            break;
        }
    }
    for (t_node* child : node->child) {
        if (!child)
            continue;
        ok = ValidateNode(child, log) && ok;
        if (child->volume > node->volume + 1.0f) {
            log->Error("node#%d: child volume (%f) > parent volume (%f)", node->id, child->volume, node->volume);
            ok = false;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (WalkAxis(child->min, axis) < WalkAxis(node->min, axis) - kSlack) {
                log->Error("node#%d: child subtree outside parent AABB [%.3f < %.3f]", node->id,
                           WalkAxis(child->min, axis), WalkAxis(node->min, axis));
                ok = false;
                break;
            }
            if (WalkAxis(child->max, axis) > WalkAxis(node->max, axis) + kSlack) {
                log->Error("node#%d: child subtree outside parent AABB [%.3f > %.3f]", node->id,
                           WalkAxis(child->max, axis), WalkAxis(node->max, axis));
                ok = false;
                break;
            }
        }
    }
    if (!node->HasChildren() && node->objects.empty()) {
        log->Error("node#%d: is empty leaf", node->id);
        ok = false;
    }
    return ok;
}

// ---- counts, info, drawing ----

float CDynamicAABBTree::PointBoxDistanceSq(const Vec3& point, const Vec3& min, const Vec3& max)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float p = WalkAxis(point, axis);
        const float low = WalkAxis(min, axis), high = WalkAxis(max, axis);
        const float excess = p < low ? low - p : p > high ? p - high : 0.0f;
        sum += excess * excess;
    }
    return sum;
}

int32_t CDynamicAABBTree::CountNodes(const t_node* node)
{
    if (!node)
        return 0;
    return 1 + CountNodes(node->child[0]) + CountNodes(node->child[1]);
}

int32_t CDynamicAABBTree::CountLeaves(const t_node* node)
{
    if (!node)
        return 0;
    if (!node->HasChildren())
        return 1;
    return CountLeaves(node->child[0]) + CountLeaves(node->child[1]);
}

int32_t CDynamicAABBTree::GetDepth(const t_node* node)
{
    if (!node)
        return 0;
    return 1 + std::max(GetDepth(node->child[0]), GetDepth(node->child[1]));
}

int32_t CDynamicAABBTree::CountObjects(const t_node* node)
{
    if (!node)
        return 0;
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
    const bool leaf = !node->HasChildren();
    if (leaf && !all_objects) {
        device->DrawBox(node->min, node->max, kLeafColour);
        return;
    }
    for (const t_node::t_entry& entry : node->objects) {
        Vec3 min, max;
        m_adaptor->GetObjectBox(entry.object, &min, &max);
        device->DrawBox(min, max, leaf ? kLeafObjectColour : kInnerObjectColour);
    }
}
