// The expansion queries of a waypoint set: a region grown best first over the
// waypoint graph from a start waypoint, each waypoint handed to the caller's
// test: firing positions that see a target, the first waypoint that passes a
// test, and every waypoint in order of travel cost.
#include "foundation/perf/perf_monitor.h"
#include "navigation/waypoint_data.h"

// Grows outwards from the waypoint nearest the searcher, with the squared straight distance to the
// searcher as heap key, so the closest queued waypoint is looked at next. The target's waypoint
// only serves as the second index of the visibility lookup. Returns 1 when at least one waypoint
// was stored and no allocation or push failed.
int CWaypointData::FindNearestVisibleWaypoints(t_visible_query* q)
{
    CV_PERF_MONITOR("CWaypointData_FindNearestVisibleWaypoints", "AI");
    if (!HasTriangularTable())
        return 0;
    q->count = 0;
    const int32_t s = GetNearestWaypointIndex(*q->searcher, q->radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
    const int32_t t = GetNearestWaypointIndex(*q->target, q->radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
    // BeginSearch comes last so that a failed lookup opens no search; past this line the way out
    // leads through EndSearch.
    if (s < 0 || t < 0 || !BeginSearch())
        return 0;
    const float max_sq = q->max_distance * q->max_distance;
    t_search_node* first = AllocSearchNode(&m_waypoints[s]);
    int ok = first != nullptr;
    if (ok) {
        first->key = 0.0f;
        HeapClear();
        ok = HeapPush(first);
    }
    while (ok) {
        t_search_node* n = HeapPop();
        if (!n)
            break;
        const int32_t w = RecordIndex(n->record, 0);
        // A waypoint that is reserved or fails the visibility test is left out of the results but
        // still expanded below, so the region can grow through it.
        if (!(m_waypoints[w].flags & WPF_RESERVED) && q->visible(GetVisibility(w, t), q->visible_user)) {
            // accept starts at 1, so a filter that leaves it alone takes the waypoint. The
            // filter's return value is separate: 0 ends the search here, whether the waypoint was
            // stored or not.
            int accept = 1;
            const int go_on = q->filter ? q->filter(w, &m_waypoints[w], q->filter_user, &accept) : 1;
            // A maximum below 1 stores nothing (the arrays hold max_results entries).
            if (accept && q->count < q->max_results) {
                if (q->out_points)
                    q->out_points[q->count] = m_waypoints[w].position;
                if (q->out_indices)
                    q->out_indices[q->count] = w;
                ++q->count;
            }
            if (!go_on || q->count >= q->max_results)
                break;
        }
        const t_waypoint& from = m_waypoints[w];
        for (int32_t k = 0; ok && k < from.neighbour_count; ++k) {
            t_waypoint& v = m_waypoints[from.neighbours[k]];
            const float d_sq = Vec3LengthSq(Vec3Sub(v.position, *q->searcher));
            // The key does not depend on the way taken, so a waypoint with a node is queued or
            // done and needs no second look. With max_distance 30 the limit is 900: a waypoint 31
            // away gives 961 and is neither reported nor grown through. The negated test also
            // drops a NaN.
            if (v.search_node || !(d_sq <= max_sq))
                continue;
            t_search_node* node = AllocSearchNode(&v);
            ok = node != nullptr;
            if (ok) {
                node->key = d_sq;
                ok = HeapPush(node);
            }
        }
    }
    EndSearch();
    // After a failed allocation the result is 0 even if q->count and the arrays already hold
    // entries.
    return ok && q->count > 0;
}

// The radius limits both the start lookup and the spread, so a waypoint inside it that is linked
// only through waypoints outside it is not reached.
int CWaypointData::FindNearestMatchingWaypoint(const Vec3& point, float radius, MatchTestFunc test, void* user)
{
    const int32_t s = GetNearestWaypointIndex(point, radius, LOOKUP_FREE_GROUND);
    if (s < 0 || !BeginSearch())
        return 0;
    const float radius_sq = radius * radius;
    t_search_node* first = AllocSearchNode(&m_waypoints[s]);
    int ok = first != nullptr;
    if (ok) {
        first->key = 0.0f;
        HeapClear();
        ok = HeapPush(first);
    }
    int found = 0;
    while (ok && !found) {
        t_search_node* n = HeapPop();
        if (!n)
            break;
        const int32_t w = RecordIndex(n->record, 0);
        // The start is tested too. The matching index is not returned, so test has to keep it
        // through user.
        if (test(w, &m_waypoints[w], user)) {
            found = 1;
            break;
        }
        const t_waypoint& from = m_waypoints[w];
        for (int32_t k = 0; ok && k < from.neighbour_count; ++k) {
            t_waypoint& v = m_waypoints[from.neighbours[k]];
            const float d_sq = Vec3LengthSq(Vec3Sub(v.position, point));
            if (v.search_node || !(d_sq <= radius_sq))
                continue;
            t_search_node* node = AllocSearchNode(&v);
            ok = node != nullptr;
            if (ok) {
                node->key = d_sq;
                ok = HeapPush(node);
            }
        }
    }
    EndSearch();
    return found;
}

int CWaypointData::VisitByCost(t_visit_query* q)
{
    if (!HasNeighbourLists() || q->start < 0 || q->start >= m_count)
        return 0;
    // The list outlives the call and goes back through ReleaseVisitList, also when BeginSearch
    // fails. The check above returns before q->list is written.
    q->list = m_scratch.NewHead();
    if (!BeginSearch())
        return 0;
    t_search_node* first = AllocSearchNode(&m_waypoints[q->start]);
    int ok = first != nullptr;
    if (ok) {
        first->key = first->g = 0.0f;
        HeapClear();
        ok = HeapPush(first);
    }
    while (ok) {
        t_search_node* n = HeapPop();
        if (!n)
            break;
        const int32_t w = RecordIndex(n->record, 0);
        // A visitor that stops the search early still leaves the result at 1; 0 stands for bad
        // input or a failed allocation.
        if (q->visitor(w, n->key, this, q->visitor_user))
            break;
        const t_waypoint& from = m_waypoints[w];
        for (int32_t k = 0; ok && k < from.neighbour_count; ++k) {
            const int32_t vi = from.neighbours[k];
            t_waypoint& v = m_waypoints[vi];
            const float d = q->edge_cost ? q->edge_cost(w, vi, this, q->edge_cost_user)
                                         : Vec3Length(Vec3Sub(v.position, from.position));
            // The key is the travel cost from the start. With edges A-B 10, A-C 3 and C-B 4, B is
            // queued at 10, then C is visited at 3 and offers B 3 + 4 = 7, so B moves to 7.
            const float g = n->key + d;
            t_search_node* node = v.search_node;
            if (node) {
                if (!(g < node->key))
                    continue;
                // A node still queued is taken out first, or the push below would enter it twice.
                // With costs of 0 or more a visited waypoint cannot get cheaper; a negative edge
                // cost can queue it again and bring it to the visitor a second time.
                if (node->heap_pos > 0)
                    HeapRemove(node);
            } else if (!(node = AllocSearchNode(&v))) {
                ok = 0;
                break;
            }
            node->key = node->g = g;
            ok = HeapPush(node);
        }
    }
    EndSearch();
    return ok;
}

void CWaypointData::ReleaseVisitList(t_visit_query* q)
{
    // The whole list goes back, its head last: the next entry handed out is the head.
    if (q->list == -1)
        return;
    ReleaseList(q->list);
    q->list = -1;
}
