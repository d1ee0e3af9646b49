// The expansion queries: firing positions that see a target (order, reserved
// waypoints, filters, the distance limit, the table they need), the first
// waypoint that passes a test, the visit in order of path cost, and the
// release of the visit's list.
#include "waypoint_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace navigation_test {
namespace {

using Visible = CWaypointData::t_visible_query;

// Index 5 has no edge, so an expansion from the searcher's end never walks onto it. It is there
// only as the far end of the visibility lookups.
class WaypointExpand : public WaypointTest {
protected:
    // A line of five waypoints 10 apart from the searcher's place (0, 0, 0) and the target's
    // waypoint (5) at (20, 0, 50), made by the factory's class.
    CWaypointDataImpl* FiringLine()
    {
        CWaypointDataImpl* set = MakeSet();
        MakeGraph(set, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0), Vec3(30, 0, 0), Vec3(40, 0, 0), Vec3(20, 0, 50)},
                  {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
        return set;
    }
};

// SeesAny and DropAll write into the same object when a query names it as the user of both. The
// counts run on from query to query until a test resets them.
struct t_seen {
    int tests = 0;                  // visibility tests asked
    std::vector<int32_t> filtered;  // waypoints the filter was asked about
};

// Counts refusals as well as passes, so the total tells how far the expansion went.
int SeesAny(int bits, void* user)
{
    ++static_cast<t_seen*>(user)->tests;
    return bits != 0;
}

// The refusal travels through accept, not through the return value. The search goes on after it,
// which is how one query can offer several waypoints.
int DropAll(int32_t index, const CWaypointData::t_waypoint*, void* user, int* accept)
{
    static_cast<t_seen*>(user)->filtered.push_back(index);
    *accept = 0;
    return 1;
}

// These live at namespace scope because Ask stores their addresses in the query it returns.
const Vec3 kSearcher(0, 0, 0);
const Vec3 kTarget(20, 0, 50);

// The query keeps the caller's pointers, so seen and both arrays must outlive its use, and a
// non-null array needs room for max_results entries. The filter is left as the query type sets it
// up.
Visible Ask(t_seen* seen, int32_t* indices, Vec3* points, int32_t max_results, float max_distance = 100.0f)
{
    Visible q;
    q.searcher = &kSearcher;
    q.max_distance = max_distance;
    q.target = &kTarget;
    q.radius = 5.0f;
    q.visible = SeesAny;
    q.visible_user = seen;
    q.out_indices = indices;
    q.out_points = points;
    q.max_results = max_results;
    return q;
}

// The wall covers x -5 to 15 and z 20 to 30. The line from waypoint 0 to the target crosses z 20
// at x 8, the one from waypoint 1 at x 14, and both hit it; from waypoint 2 on, x stays at 20 or
// more.
TEST_F(WaypointExpand, FiringPositionsComeNearestFirstPastReservedOnesAndWithinReach)
{
    // A wall hides the target from waypoints 0 and 1.
    CWaypointDataImpl* set = FiringLine();
    AddWall(Vec3(-5, -100, 20), Vec3(15, 100, 30));
    // The wall has to stand before this call, because the queries read the table built here.
    ASSERT_EQ(set->BuildVisibility(), 1);
    ASSERT_EQ(set->GetVisibility(0, 5), 0);
    ASSERT_NE(set->GetVisibility(2, 5), 0);

    t_seen seen;
    int32_t indices[8] = {};
    Vec3 points[8];
    // With room for one result, 0 and 1 are tested and refused and 2 passes, which makes three
    // tests.
    Visible q = Ask(&seen, indices, points, 1);
    ASSERT_EQ(set->FindNearestVisibleWaypoints(&q), 1);
    ASSERT_EQ(q.count, 1);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(points[0], Vec3(20, 0, 0));
    EXPECT_EQ(seen.tests, 3) << "it stops at the first result";

    // Waypoint 3 sees the target too, so only its reservation can keep it out of the result.
    set->ReserveWaypoint(3);
    q = Ask(&seen, indices, points, 8);
    ASSERT_EQ(set->FindNearestVisibleWaypoints(&q), 1);
    EXPECT_EQ(std::vector<int32_t>(indices, indices + q.count), (std::vector<int32_t>{2, 4}))
        << "4 is reached through the reserved 3";
    // Given back so that only the distance can drop 3 from the next result.
    set->ReleaseWaypoint(3);

    // Path length and straight distance agree along this line, so the limit of 25 keeps 2 (at 20)
    // by either measure.
    q = Ask(&seen, indices, nullptr, 8, 25.0f);
    ASSERT_EQ(set->FindNearestVisibleWaypoints(&q), 1);
    EXPECT_EQ(std::vector<int32_t>(indices, indices + q.count), (std::vector<int32_t>{2})) << "30 is beyond 25";

    // The earlier queries have already counted in here; the exact total below needs a fresh start.
    seen = t_seen{};
    q = Ask(&seen, nullptr, nullptr, 8);
    q.filter = DropAll;
    q.filter_user = &seen;
    EXPECT_EQ(set->FindNearestVisibleWaypoints(&q), 0);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(seen.tests, 5) << "the whole region was visited";
    // The filter comes after the visibility test: 0 and 1 fail that test and are never offered.
    EXPECT_EQ(seen.filtered, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(set->NoSearchNodesBound(), 1);

    // Well outside the grid, which ends one unit past the outermost waypoints, at x 41 and z 51.
    const Vec3 nowhere(500, 0, 500);
    q = Ask(&seen, indices, nullptr, 8);
    q.target = &nowhere;
    EXPECT_EQ(set->FindNearestVisibleWaypoints(&q), 0) << "no waypoint at the target";

    // A targeted table is no triangular one; without a table the query answers 0.
    CWaypointDataImpl* other = MakeSet("other");
    AddWaypoints(other, {Vec3(0, 0, 60)});
    set->SetVisibilityTargetName("other");
    ASSERT_EQ(set->ResolveVisibilityTarget(), 1);
    ASSERT_EQ(set->BuildVisibility(), 1);
    ASSERT_EQ(set->HasTriangularTable(), 0);
    // Searcher, target and reach are those that gave results above, so the 0 comes from the kind
    // of table.
    q = Ask(&seen, indices, nullptr, 8);
    EXPECT_EQ(set->FindNearestVisibleWaypoints(&q), 0);
    set->FreeVisibility();
    EXPECT_EQ(set->FindNearestVisibleWaypoints(&q), 0);
}

// A nonzero return ends the search. Each waypoint is noted before the decision, so the accepted
// one is the last in the list.
int AcceptThree(int32_t index, const CWaypointData::t_waypoint*, void* user)
{
    static_cast<std::vector<int32_t>*>(user)->push_back(index);
    return index == 3;
}

TEST_F(WaypointExpand, TheFirstMatchingWaypointComesNearestFirstReservedOnesIncluded)
{
    CWaypointDataImpl* set = FiringLine();
    set->ReserveWaypoint(1);
    std::vector<int32_t> offered;
    // The waypoints lie 1, 9, 19 and 29 from the start. Waypoint 4, at 39, is also within 50 but
    // is not offered once 3 has matched. The 1 returned means a match, not its index.
    EXPECT_EQ(set->FindNearestMatchingWaypoint(Vec3(1, 0, 0), 50.0f, AcceptThree, &offered), 1);
    EXPECT_EQ(offered, (std::vector<int32_t>{0, 1, 2, 3}));
    offered.clear();
    // 3 now lies beyond the reach, so the search runs out after 2 and returns 0.
    EXPECT_EQ(set->FindNearestMatchingWaypoint(Vec3(1, 0, 0), 25.0f, AcceptThree, &offered), 0);
    EXPECT_EQ(offered, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
}

struct t_visits {
    std::map<int32_t, float> cost;
    std::vector<int32_t> order;
    // Indices start at 0, so -1 lets the visit run to its end.
    int32_t stop_at = -1;
};

int Note(int32_t index, float cost, CWaypointData*, void* user)
{
    auto* visits = static_cast<t_visits*>(user);
    // emplace keeps the first cost if a waypoint came twice; the repeat would show in the length
    // of order instead.
    visits->cost.emplace(index, cost);
    visits->order.push_back(index);
    return index == visits->stop_at;
}

// Only the step from 0 to 1 is dear; the way back from 1 to 0 costs its length.
float DearFromZeroToOne(int32_t from, int32_t to, CWaypointData* set, void*)
{
    return from == 0 && to == 1 ? 100.0f : Vec3Length(Vec3Sub(set->GetWaypoint(to).position,
                                                               set->GetWaypoint(from).position));
}

TEST_F(WaypointExpand, TheVisitMeetsEveryWaypointOfItsComponentOnceInOrderOfCost)
{
    // A square 0-1-2-3 of side 10 and a waypoint 4 apart.
    CWaypointData* set = MakeGraph(MakePlainSet(),
                                   {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 0, 10), Vec3(0, 0, 10), Vec3(100, 0, 0)},
                                   {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
    t_visits visits;
    CWaypointData::t_visit_query q;
    q.start = 0;
    q.visitor = Note;
    q.visitor_user = &visits;
    ASSERT_EQ(set->VisitByCost(&q), 1);
    EXPECT_EQ(visits.order.size(), 4u);
    EXPECT_EQ(visits.cost, (std::map<int32_t, float>{{0, 0.0f}, {1, 10.0f}, {2, 20.0f}, {3, 10.0f}}));
    // 1 and 3 both cost 10 and may come in either order, so only the last place is fixed.
    EXPECT_EQ(visits.order.back(), 2);
    set->ReleaseVisitList(&q);

    visits = t_visits{};
    // The direct step to 1 now costs 100, while the way round 0-3-2-1 costs 10 + 10 + 10 = 30. No
    // costs tie, so the whole order can be checked.
    q.edge_cost = DearFromZeroToOne;
    ASSERT_EQ(set->VisitByCost(&q), 1);
    EXPECT_EQ(visits.order, (std::vector<int32_t>{0, 3, 2, 1}));
    EXPECT_EQ(visits.cost[1], 30.0f);
    set->ReleaseVisitList(&q);

    visits = t_visits{};
    // Set after the reset above, which would put it back to -1.
    visits.stop_at = 3;
    q.edge_cost = nullptr;
    ASSERT_EQ(set->VisitByCost(&q), 1);
    EXPECT_EQ(visits.order.back(), 3) << "the visitor ended it";
    // 3 costs 10 and 2 costs 20, so 2 is never reached; whether 1 comes before 3 is left open.
    EXPECT_LT(visits.order.size(), 4u);
    EXPECT_EQ(set->NoSearchNodesBound(), 1);

    // The whole list goes back, its head last; a second release changes nothing.
    CWaypointData::CIndexPool& pool = set->GetScratchPool();
    // Kept aside because the release sets q.list to -1.
    const int32_t head = q.list;
    ASSERT_GE(head, 0);
    // Three more entries are hung on the head so that the release has a chain to return and not a
    // single entry.
    std::vector<int32_t> entries{head};
    for (int i = 0; i < 3; ++i)
        entries.push_back(pool.InsertAfter(head, i));
    set->ReleaseVisitList(&q);
    EXPECT_EQ(q.list, -1);
    EXPECT_EQ(pool.GetFreeHead(), head);
    std::vector<int32_t> freed;
    // Free entries are linked through prev. The four just released lie at the front, and the limit
    // of 8 ends the walk on a longer list.
    for (int32_t e = pool.GetFreeHead(); e >= 0 && freed.size() < 8; e = pool.Entry(e).prev)
        freed.push_back(e);
    for (int32_t e : entries)
        EXPECT_NE(std::find(freed.begin(), freed.end(), e), freed.end()) << e;
    set->ReleaseVisitList(&q);
    EXPECT_EQ(pool.GetFreeHead(), head);
    // The next allocation takes the front of the free list, which the second release has left
    // alone.
    EXPECT_EQ(pool.AllocEntry(), head);
}

}  // namespace
}  // namespace navigation_test
