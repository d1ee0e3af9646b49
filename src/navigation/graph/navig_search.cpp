// The navigation graph's A* search with pluggable cost objects; its state is
// kept in the nodes and edges and made valid for one search by a stamp
// (navig_graph.h).
#include "navigation/graph/navig_graph.h"

#include "core/lists/obj_list.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/perf/perf_monitor.h"

namespace {

// The translation part of the world matrix, so distances are measured in world space.
Vec3 NavNodePosition(CNavigNode* node)
{
    const Matrix44& world = node->GetWorldTM();
    return Vec3(world.m[3], world.m[7], world.m[11]);
}

}  // namespace

int32_t CNavigGraph::DefaultEstimate(void* /*graph*/, void* record)
{
    auto* query = static_cast<CNavigEstimateQuery*>(record);
    query->estimate = Vec3FastDistance(NavNodePosition(query->node), NavNodePosition(query->goal));
    // A mask of 0 refuses no node by its flags; flags 6 with mask 2 share a bit and are refused.
    return !query->node->m_locked && !(query->node->m_flags & query->mask);
}

int32_t CNavigGraph::DefaultEvaluate(void* /*graph*/, void* record)
{
    auto* query = static_cast<CNavigEvaluateQuery*>(record);
    query->accept = 1;
    query->cost = Vec3FastDistance(NavNodePosition(query->edge->m_from), NavNodePosition(query->edge->m_to));
    return 1;
}

void CNavigGraph::OpenPush(CNavigNode* node, float key)
{
    node->m_key = key;
    // A node the open list cannot take stays out of this search's open set.
    node->m_in_open = m_open.Push(node);
}

void CNavigGraph::OpenRemove(CNavigNode* node)
{
    m_open.Remove(node);
    node->m_in_open = 0;
}

// Takes the node with the best key from the open list, relaxes its outgoing edges and repeats
// until the goal comes out or the list is empty. The key is the cost so far plus the estimate to
// the goal. Both m_goal and the stamp must be set before the first RelaxEdge, which reads them
// from the graph.
int32_t CNavigGraph::AStar(CNavigNode* start, CNavigNode* goal, CNamedCallback* estimation,
                           CNamedCallback* evaluation, int32_t mask)
{
    static CPerfMonitor monitor("CNavigGraph_AStar");
    {
        CPerfSample sample(monitor);
        if (!estimation)
            estimation = m_default_estimation.get();
        if (!evaluation)
            evaluation = m_default_evaluation.get();
        // A new stamp makes the results of earlier searches stale without visiting any node or
        // edge. Fresh ones carry 0 and the first search uses 1, so they start out as unreached.
        const int32_t stamp = ++m_search_stamp;
        m_open.Clear();
        m_path->Clear();
        m_goal = goal;

        CNavigEstimateQuery query;
        query.node = start;
        query.goal = goal;
        query.mask = mask;
        query.default_cb = m_default_estimation.get();
        // The start is put to the estimation as well, so a refused start, like a null end, leaves
        // the path empty.
        if (start && goal && estimation->Invoke(&query)) {
            start->m_search_stamp = stamp;
            start->m_prev = nullptr;
            start->m_cost = 0.0f;
            start->m_estimate = query.estimate;
            OpenPush(start, query.estimate);
        }
        while (!m_open.IsEmpty()) {
            auto* node = static_cast<CNavigNode*>(m_open.Pop());
            node->m_in_open = 0;
            // Tested when the goal is popped, not when it is first reached, since a cheaper route
            // may still turn up in between. If start and goal are the same node, the path is that
            // one node.
            if (node == goal) {
                // The links run from goal back to start, so pushing at the front gives
                // start-to-goal order; the start's null m_prev ends the walk.
                for (CNavigNode* step = goal; step; step = step->m_prev)
                    m_path->PushFront(step);
                m_open.Clear();
                break;
            }
            for (CNavigEdge* edge : node->GetEdgeList())
                if (edge->m_to != node->m_prev)
                    RelaxEdge(node, edge, estimation, evaluation, mask);
        }
    }
    // Read after the inner block, so that the sample object has already been destroyed.
    return int32_t(monitor.GetLastSample());
}

// Tries to reach the edge's target through the node. With node cost 5 and edge cost 3 the new cost
// is 8; a target known at 10 is taken over, and an estimate of 4 gives it the key 12.
void CNavigGraph::RelaxEdge(CNavigNode* node, CNavigEdge* edge, CNamedCallback* estimation,
                            CNamedCallback* evaluation, int32_t mask)
{
    const int32_t stamp = m_search_stamp;
    float cost;
    // An edge accepted earlier in this search keeps its cost when its source is expanded again. A
    // refused edge is not stamped and is asked about again.
    if (edge->m_search_stamp == stamp) {
        cost = node->m_cost + edge->m_cost;
    } else {
        CNavigEvaluateQuery query;
        query.edge = edge;
        query.prev = node->m_prev;
        query.default_cb = m_default_evaluation.get();
        if (!evaluation->Invoke(&query) || !query.accept)
            return;
        edge->m_search_stamp = stamp;
        edge->m_cost = query.cost;
        cost = query.cost + node->m_cost;
    }
    CNavigNode* target = edge->m_to;
    if (target->m_search_stamp == stamp) {
        // Equal costs keep the route found first, and a NaN cost never replaces one.
        if (!(cost < target->m_cost))
            return;
        // An open target must leave the heap before its key changes. One already expanded is not
        // in the heap and is simply pushed again below, which reopens it.
        if (IsOpen(target))
            OpenRemove(target);
    } else {
        CNavigEstimateQuery query;
        query.node = target;
        query.prev = node;  // the node being expanded, not a stale predecessor of an earlier search
        query.goal = m_goal;
        query.mask = mask;
        query.default_cb = m_default_estimation.get();
        // A refused target stays unstamped, so another edge leading to it asks again, with a
        // different prev.
        if (!estimation->Invoke(&query))
            return;
        target->m_search_stamp = stamp;
        target->m_estimate = query.estimate;
        target->m_in_open = 0;
    }
    target->m_cost = cost;
    target->m_prev = node;
    OpenPush(target, cost + target->m_estimate);
}
