// The dynamic AABB tree's visible-set walk: plane culling with a mask of the
// planes still straddled, the visitor's node tests, and each object inside
// the planes handed on with its eye distance.
#include "foundation/geometry/primitive_isec.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/subdivision/dynamic_aabb_tree.h"

// Clears the counters first, so one query record can serve several walks. The walk's verdict is
// dropped: the result is 1 even when the visitor ended it early.
int CDynamicAABBTree::VisibilityQuery(t_vis_query* query, t_node* start, int32_t pass)
{
    CV_PERF_MONITOR("CDynamicAABBTree_VisibilityQuery", "Scene subdiv");
    query->nodes_entered = 0;
    query->objects_examined = 0;
    query->swept_culled_nodes = 0;
    query->swept_culled_objects = 0;
    query->occlusion_tested_nodes = 0;
    query->occlusion_culled_nodes = 0;
    VisibilityNode(start ? start : m_root, query, query->plane_mask, pass);
    return 1;
}

// False means only that VisitObject stopped the walk; a culled node gives true so its siblings are
// still walked. mask and pass are copies, so what the tests change here reaches this node's
// objects and subtree but no sibling.
bool CDynamicAABBTree::VisibilityNode(t_node* node, t_vis_query* query, uint32_t mask, int32_t pass)
{
    Prepare(node);
    ++query->nodes_entered;
    if (!AABBPlanesTest(node->min, node->max, query->planes, &mask))
        return true;
    t_vis_node record{node->min, node->max, node->id, node, mask, query->context};
    if ((query->mode & t_vis_query::kTestNodeFirst) && !query->visitor->TestNodeFirst(record, &pass))
        return true;
    if (query->mode & t_vis_query::kTestOcclusion) {
        ++query->occlusion_tested_nodes;
        if (!query->visitor->TestNodeOcclusion(record, node, node->id, query->context)) {
            ++query->occlusion_culled_nodes;
            return true;
        }
    }
    const bool leaf = !node->HasChildren();
    for (const t_node::t_entry& entry : node->objects) {
        ++query->objects_examined;
        // Each object gets its own copy of the node's mask, so its plane test cannot alter the
        // mask for the next object.
        t_vis_object object{entry.object, query->context, node->id, 0.0f, mask, Vec3(), Vec3(), leaf, pass};
        object.min = Vec3(entry.min.x - 0.5f, entry.min.y - 0.5f, entry.min.z - 0.5f);
        object.max = Vec3(entry.max.x + 0.5f, entry.max.y + 0.5f, entry.max.z + 0.5f);
        if (!AABBPlanesTest(object.min, object.max, query->planes, &object.plane_mask))
            continue;
        // The distance runs to the grown box: an eye 5.5 in front of a face of the held box has a
        // squared distance of 25, handed on as 5.
        object.distance = 1.0f / FastInvSqrt(PointBoxDistanceSq(query->eye, object.min, object.max));
        if (!query->visitor->VisitObject(object))
            return false;
    }
    t_node* first = node->child[0];
    t_node* second = node->child[1];
    if ((query->mode & t_vis_query::kNearerFirst) && first && second) {
        // Both boxes must be refitted before they are compared, or the order could rest on
        // outdated bounds. A tie keeps child 0 first.
        Prepare(first);
        Prepare(second);
        if (PointBoxDistanceSq(query->eye, second->min, second->max) <
            PointBoxDistanceSq(query->eye, first->min, first->max))
            std::swap(first, second);
    }
    for (t_node* child : {first, second}) {
        if (child && !VisibilityNode(child, query, mask, pass))
            return false;
    }
    return true;
}
