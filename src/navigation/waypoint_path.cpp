// The A* path search of a waypoint set: over long distances the coarse graph
// of groups is searched first, and the cost it leaves in every group steers
// the estimate of the waypoint search.
#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "navigation/waypoint_data.h"

namespace {

constexpr const char* kWaypointPathSource = "kernel/scene/waypointdata/waypointpath";
// Larger than real path costs, so the search does not stop on cost before the goal has been
// reached.
constexpr float kPathUnreached = 2e21f;

float PathDistance(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

}  // namespace

// Waypoints and groups share this base, which lets FindPath run on either graph. The index is not
// checked.
CWaypointData::t_record_base* CWaypointData::SearchRecord(int32_t index, int group_mode)
{
    if (group_mode)
        return &m_groups[index];
    return &m_waypoints[index];
}

// The cast back to the real type is needed because the subtraction counts whole array elements;
// group_mode must match the array the record lies in.
int32_t CWaypointData::RecordIndex(const t_record_base* record, int group_mode) const
{
    if (group_mode)
        return int32_t(static_cast<const t_group*>(record) - m_groups.get());
    return int32_t(static_cast<const t_waypoint*>(record) - m_waypoints.get());
}

// Both forms exceed the straight distance, which pulls the search towards the goal but does not
// guarantee the shortest path. At distance 10 without a bound the estimate is 30. With bound 40 it
// is 10 + 2 x 25 = 60 in a group reached at cost 25, and 10 + 2 x 40 = 90 in one not reached.
float CWaypointData::EstimateCost(const t_record_base* r, const t_record_base* goal, float bound) const
{
    const float distance = PathDistance(r->position, goal->position);
    if (!(bound > 0.0f))
        return 3.0f * distance;
    float a = bound;
    // A waypoint whose group a group-level search reached weighs in that group's cost.
    const t_waypoint* first = m_waypoints.get();
    // The address tells a waypoint from a group, so the cast below is made only for records inside
    // the waypoint array.
    if (r >= first && r < first + m_count) {
        const int32_t group = static_cast<const t_waypoint*>(r)->group;
        if (group >= 0 && group < m_group_count && m_groups[group].search_node)
            a = m_groups[group].search_node->g;
    }
    return distance + 2.0f * a;
}

// Returns 0 when a node or push fails, but 1 even if the goal was not reached: the caller has to
// follow the parent links to find out. The nodes stay bound until the caller's EndSearch. a and b
// must differ, as the goal is recognised only as a neighbour.
int CWaypointData::FindPath(int32_t a, int32_t b, int group_mode, float* bound, PenaltyFunc penalty, void* user)
{
    t_record_base* goal = SearchRecord(b, group_mode);
    t_search_node* first = AllocSearchNode(SearchRecord(a, group_mode));
    if (!first)
        return 0;
    first->g = first->h = first->key = 0.0f;
    first->parent = nullptr;
    HeapClear();
    if (!HeapPush(first))
        return 0;
    float best = kPathUnreached;
    while (t_search_node* n = HeapPop()) {
        // With a best arrival of 50, a popped key of 55 ends the search, while 48 is still
        // expanded because it may lead to a shorter arrival.
        if (best < n->key)
            break;
        t_record_base* r = n->record;
        for (int32_t k = 0; k < r->neighbour_count; ++k) {
            const int32_t wi = r->neighbours[k];
            t_record_base* w = SearchRecord(wi, group_mode);
            const float l = PathDistance(r->position, w->position) + n->g;
            t_search_node* wn = w->search_node;
            if (w == goal) {
                // The goal is never pushed: its node only keeps the best arrival.
                if (!wn) {
                    if (!(wn = AllocSearchNode(w)))
                        return 0;
                    wn->heap_pos = -1;
                    wn->h = 0.0f;
                } else if (!(l < wn->key)) {
                    continue;
                }
                wn->key = wn->g = l;
                wn->parent = r;
                best = l;
            } else if (!wn) {
                if (!(wn = AllocSearchNode(w)))
                    return 0;
                // The estimate is made once, at first contact, and kept when a cheaper way turns
                // up. The penalty goes into h and not g, so it changes the order of expansion but
                // not the path cost that is compared and passed on.
                wn->h = EstimateCost(w, goal, *bound);
                if (penalty)
                    wn->h += penalty(wi, w, user);
                wn->g = l;
                wn->key = wn->g + wn->h;
                wn->parent = r;
                wn->heap_pos = -1;
                if (!HeapPush(wn))
                    return 0;
            } else if (wn->g > l) {
                wn->g = l;
                wn->key = l + wn->h;
                wn->parent = r;
                // A queued node is taken out so that it is not entered twice. One already expanded
                // is queued again, which can happen because the estimate may overshoot; its
                // neighbours then get the lower cost.
                if (wn->heap_pos > 0)
                    HeapRemove(wn);
                if (!HeapPush(wn))
                    return 0;
            }
        }
    }
    // The total cost between the two groups goes back to the caller and becomes the weight for
    // waypoints in groups this search did not reach.
    if (group_mode) {
        if (goal->search_node) {
            *bound = goal->search_node->g;
        } else {
            // The path query searches only between groups of one component.
            DebugPrintf("%f: %d %d \n", double(best), a, b);
            *bound = best;
            AssertFailed(kWaypointPathSource, __LINE__);
        }
    }
    return 1;
}

int CWaypointData::QueryPath(t_path_query* q)
{
    if (!HasNeighbourLists() || !HasGroups())
        return 0;
    int32_t s, e;
    // PATH_BY_INDEX wins if both flags are set. An index out of range becomes -1 and fails below
    // like an unknown place.
    if (q->flags & PATH_BY_INDEX) {
        s = q->start.index >= 0 && q->start.index < m_count ? q->start.index : -1;
        e = q->end.index >= 0 && q->end.index < m_count ? q->end.index : -1;
    } else if (q->flags & PATH_BY_ID) {
        s = FindWaypointByID(q->start.index);
        e = FindWaypointByID(q->end.index);
    } else {
        s = GetNearestWaypointIndex(*q->start.point, q->radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
        e = GetNearestWaypointIndex(*q->end.point, q->radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
    }
    if (s < 0 || e < 0)
        return 0;
    const t_waypoint* start = &m_waypoints[s];
    const t_waypoint* end = &m_waypoints[e];
    // A waypoint added after the last group build belongs to no group yet.
    if (!IsGroupIndex(start->group) || !IsGroupIndex(end->group))
        return 0;
    // Counts the start point, one waypoint and the end point; each parent link adds one. A path A,
    // B, C has two links and gives 5 points, or 3 by index or id, where the two outer points are
    // left out. With s equal to e no search runs and 3, or 1, remains.
    int32_t n = 3;
    const bool searched = s != e;
    if (searched) {
        if (!BeginSearch())
            return 0;
        const t_group& gs = m_groups[start->group];
        const t_group& ge = m_groups[end->group];
        float bound = -1.0f;
        bool found = gs.component == ge.component;
        // Searched from the end group back to the start group, so the g left in a group is its
        // cost towards the end, as EstimateCost needs. Both searches share one BeginSearch, which
        // keeps those group nodes bound during the waypoint search.
        if (found && start->group != end->group && (q->flags & PATH_USE_GROUPS))
            found = FindPath(end->group, start->group, 1, &bound, nullptr, nullptr);
        found = found && FindPath(s, e, 0, &bound, q->penalty, q->penalty_user);
        // Count the parent links back from the end; a waypoint without a node was never reached.
        for (const t_record_base* w = end; found && w != start; ++n)
            found = w->search_node && (w = w->search_node->parent) != nullptr;
        if (!found) {
            EndSearch();
            return 0;
        }
    }
    if (q->flags & (PATH_BY_INDEX | PATH_BY_ID))
        n -= 2;
    // A path that does not fit is refused whole: no point is written and q->out_count keeps its
    // old value.
    if (n > q->out_capacity || !q->out_points) {
        if (!q->out_points)
            AssertFailed(kWaypointPathSource, __LINE__);
        if (searched)
            EndSearch();
        return 0;
    }
    // Parent links run from end to start, so the array is filled from the back. With 5 points the
    // end point goes to 4, then C, B and A to 3, 2 and 1.
    int32_t pos = n - 1;
    if (!(q->flags & (PATH_BY_INDEX | PATH_BY_ID))) {
        q->out_points[0] = *q->start.point;
        q->out_points[pos--] = *q->end.point;
    }
    for (const t_record_base* w = end;; w = w->search_node->parent) {
        q->out_points[pos--] = w->position;
        if (w == start)
            break;
    }
    // Has to follow the loop above, which reads the parent links from the search nodes.
    if (searched)
        EndSearch();
    q->out_count = n;
    return 1;
}
