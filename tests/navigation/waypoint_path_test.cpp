// The search machinery and the A* path query: the heap's order and its
// consistency check, the query's ends and output, components, capacity,
// penalties and the group-guided search.
#include "waypoint_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace navigation_test {
namespace {

using SearchHeap = WaypointTest;
using WaypointPath = WaypointTest;
using Query = CWaypointData::t_path_query;

// The query keeps the caller's array by pointer, so that array has to outlive it. Extra flags are
// combined with the by-index flag, and the remaining fields keep their defaults.
Query ByIndex(int32_t a, int32_t b, Vec3* out, int32_t capacity, int flags = 0)
{
    Query q;
    q.start.index = a;
    q.end.index = b;
    q.flags = CWaypointData::PATH_BY_INDEX | flags;
    q.out_points = out;
    q.out_capacity = capacity;
    return q;
}

TEST_F(SearchHeap, SmallerKeysRiseEqualKeysStayAndTheCheckCatchesABrokenHeap)
{
    CWaypointData* set = MakePlainSet();
    // Twelve waypoints supply one node each, three for the first part and nine for the growth
    // part. Their positions do not matter, as the keys are set by hand.
    for (int i = 0; i < 12; ++i)
        set->AddWaypoint(Vec3(float(i), 0, 0), -1);
    ASSERT_EQ(set->BeginSearch(), 1);
    // The node is bound to waypoint i, which lets the later part of the test find it again through
    // the waypoint's search_node.
    auto node = [&](int i, float key) {
        CWaypointData::t_search_node* n = set->AllocSearchNode(&set->GetWaypoint(i));
        n->key = key;
        return n;
    };
    CWaypointData::t_search_node* a = node(0, 2.0f);
    CWaypointData::t_search_node* b = node(1, 2.0f);
    ASSERT_EQ(set->HeapPush(a), 1);
    ASSERT_EQ(set->HeapPush(b), 1);
    EXPECT_EQ(set->HeapAt(1), a) << "an equal key does not pass its parent";
    // Positions count from 1 at the root, so the second node pushed sits at 2.
    EXPECT_EQ(b->heap_pos, 2);
    CWaypointData::t_search_node* c = node(2, 1.999f);
    ASSERT_EQ(set->HeapPush(c), 1);
    EXPECT_EQ(set->HeapAt(1), c) << "a strictly smaller key rises to the root";
    // Past the first 8 places the array grows; the pops come out in key order.
    const float keys[] = {7, 5, 9, 0.5f, 3, 8, 6, 4, 1};
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(set->HeapPush(node(3 + i, keys[i])), 1);
    EXPECT_EQ(set->HeapSize(), 12);
    EXPECT_EQ(set->HeapCheck(), 1);
    // Removing b, which need not be at the root, must leave a valid heap. Its twin a keeps the
    // other key of 2, so the pops below yield 2 only once and eleven keys in all.
    set->HeapRemove(b);
    EXPECT_EQ(b->heap_pos, -1);
    EXPECT_EQ(set->HeapCheck(), 1);
    std::vector<float> popped;
    // HeapPop answers null on an empty heap, which ends the loop.
    while (CWaypointData::t_search_node* n = set->HeapPop()) {
        EXPECT_EQ(n->heap_pos, -1);
        popped.push_back(n->key);
    }
    EXPECT_EQ(popped, (std::vector<float>{0.5f, 1, 1.999f, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Broken by hand: a child that passes its parent, then a wrong recorded position.
    for (int i = 0; i < 3; ++i)
        set->HeapPush(set->GetWaypoint(i).search_node);
    // The popped nodes are still bound to their waypoints and were pushed again with keys 2, 2 and
    // 1.999. The last one rises to the root and sends the first down to position 3.
    EXPECT_EQ(set->HeapCheck(), 1);
    // A key of -1 is smaller than the root's 1.999, so the child no longer belongs below it.
    // Position 3 has no children in a heap of three, and therefore a key of 5 restores the order.
    set->HeapAt(3)->key = -1.0f;
    EXPECT_EQ(set->HeapCheck(), 0);
    set->HeapAt(3)->key = 5.0f;
    EXPECT_EQ(set->HeapCheck(), 1);
    // All keys are in order here; only the position recorded in the node disagrees with its real
    // place, which the check has to notice as well.
    set->HeapAt(2)->heap_pos = 3;
    EXPECT_EQ(set->HeapCheck(), 0);
    set->HeapClear();
    set->EndSearch();
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
    // EndSearch unbinds the nodes but keeps the block, unlike a group build, after which the count
    // is 0.
    EXPECT_EQ(set->GetSearchBlockCount(), 1) << "twelve nodes fit in one block of 32";
}

TEST_F(WaypointPath, EndsAtOneWaypointAndAtTwoJoinedOnes)
{
    CWaypointData* set = MakeGraph(MakePlainSet(), {Vec3(0, 0, 0), Vec3(10, 0, 0)}, {{0, 1}});
    Vec3 out[4];
    // Both points are nearest to waypoint 0, about 1.41 away, while waypoint 1 is over 9 away and
    // outside the radius of 5.
    const Vec3 from(1, 0, 1), to(-1, 0, -1);
    Query q;
    q.start.point = &from;
    q.end.point = &to;
    q.radius = 5.0f;
    q.out_points = out;
    q.out_capacity = 4;
    ASSERT_EQ(set->QueryPath(&q), 1);
    // Ends given as points are written out themselves, around the one waypoint they share. Ends
    // given by index, as in the next query, add nothing to the waypoints.
    ASSERT_EQ(q.out_count, 3);
    EXPECT_EQ(out[0], from);
    EXPECT_EQ(out[1], Vec3(0, 0, 0));
    EXPECT_EQ(out[2], to);

    q = ByIndex(0, 0, out, 4);
    ASSERT_EQ(set->QueryPath(&q), 1);
    EXPECT_EQ(q.out_count, 1);
    EXPECT_EQ(out[0], Vec3(0, 0, 0));

    q = ByIndex(0, 1, out, 4);
    ASSERT_EQ(set->QueryPath(&q), 1);
    ASSERT_EQ(q.out_count, 2);
    EXPECT_EQ(out[0], Vec3(0, 0, 0));
    EXPECT_EQ(out[1], Vec3(10, 0, 0));
    // By IDs the same.
    q = ByIndex(2, 1, out, 4);
    // The flag is replaced, not added to, so 2 and 1 are now read as IDs. They stand for indices 1
    // and 0, and the path starts at x = 10.
    q.flags = CWaypointData::PATH_BY_ID;
    ASSERT_EQ(set->QueryPath(&q), 1);
    ASSERT_EQ(q.out_count, 2);
    EXPECT_EQ(out[0], Vec3(10, 0, 0));
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
}

TEST_F(WaypointPath, QueriesThatAnswerZeroWriteNothing)
{
    // Two parts without an edge between them; a chain 0-1-2 and a pair 3-4.
    CWaypointData* set = MakeGraph(MakePlainSet(),
                               {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0), Vec3(100, 0, 0), Vec3(110, 0, 0)},
                               {{0, 1}, {1, 2}, {3, 4}});
    // This is the baseline for the check after the first query: a block appearing there could only
    // come from that query.
    ASSERT_EQ(set->GetSearchBlockCount(), 0);
    // No waypoint or query point has this position, so any write into the array would show.
    const Vec3 unset(-7, -7, -7);
    Vec3 out[5] = {unset, unset, unset, unset, unset};
    Query q = ByIndex(0, 4, out, 5);
    EXPECT_EQ(set->QueryPath(&q), 0) << "another component";
    EXPECT_EQ(set->GetSearchBlockCount(), 0) << "answered without a search";
    q = ByIndex(0, 2, out, 2);
    EXPECT_EQ(set->QueryPath(&q), 0) << "three points into room for two";
    // The point at x = 50 lies 30 from the nearest waypoint, far beyond the radius of 5, whereas
    // the start does resolve.
    const Vec3 far(50, 0, 0), near(0, 0, 0);
    // The reset drops the by-index flag, so the ends are taken from their points again.
    q = Query{};
    q.start.point = &near;
    q.end.point = &far;
    q.radius = 5.0f;
    q.out_points = out;
    q.out_capacity = 5;
    EXPECT_EQ(set->QueryPath(&q), 0) << "no waypoint within the radius of the end";
    for (const Vec3& p : out)
        EXPECT_EQ(p, unset);
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
    // Room for exactly three points is enough for the path that was refused with room for two.
    q = ByIndex(0, 2, out, 3);
    ASSERT_EQ(set->QueryPath(&q), 1);
    EXPECT_EQ(q.out_count, 3);
    EXPECT_EQ(out[1], Vec3(10, 0, 0));

    // Without groups (or neighbour lists) nothing is searched.
    set->FreeGroups();
    // This is the query that has just succeeded, so the freed groups alone explain the refusal.
    q = ByIndex(0, 2, out, 3);
    EXPECT_EQ(set->QueryPath(&q), 0);
}

// Marks one waypoint's estimate with a penalty.
float PenaliseOne(int32_t index, const CWaypointData::t_record_base*, void* user)
{
    // The user pointer must lead to a live int32_t holding the waypoint's index. Every other
    // waypoint gets a penalty of 0.
    return index == *static_cast<int32_t*>(user) ? 1000.0f : 0.0f;
}

TEST_F(WaypointPath, APenaltyTakesADetourWhileTheCostsStayDistances)
{
    // Direct 0-1-2 along x (20), the detour 0-3-2 through z = 1 (2 sqrt 101).
    CWaypointData* set = MakeGraph(MakePlainSet(), {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0), Vec3(10, 0, 1)},
                               {{0, 1}, {1, 2}, {0, 3}, {3, 2}});
    Vec3 out[3];
    // Without a penalty the direct way wins narrowly, 20 against about 20.1.
    Query q = ByIndex(0, 2, out, 3);
    ASSERT_EQ(set->QueryPath(&q), 1);
    EXPECT_EQ(out[1], Vec3(10, 0, 0));
    int32_t penalised = 1;
    q.penalty = PenaliseOne;
    q.penalty_user = &penalised;
    // The extra 1000 on waypoint 1 outweighs the 0.1 the detour costs, so the middle point moves
    // to z = 1.
    ASSERT_EQ(set->QueryPath(&q), 1);
    ASSERT_EQ(q.out_count, 3);
    EXPECT_EQ(out[1], Vec3(10, 0, 1));
    EXPECT_EQ(set->NoSearchNodesBound(), 1);

    // The same search by hand leaves its nodes to read: g holds plain distances.
    ASSERT_EQ(set->BeginSearch(), 1);
    float bound = -1.0f;
    // FindPath runs between BeginSearch and EndSearch, and the nodes have to be read before
    // EndSearch unbinds them from their waypoints.
    ASSERT_EQ(set->FindPath(0, 2, 0, &bound, PenaliseOne, &penalised), 1);
    const float side = Vec3Length(Vec3(10, 0, 1));
    // The goal's cost is two sides of about 10.05 each. A penalty that leaked into g would show up
    // here.
    EXPECT_FLOAT_EQ(set->GetWaypoint(2).search_node->g, side + side);
    EXPECT_FLOAT_EQ(set->GetWaypoint(1).search_node->g, 10.0f);
    // The estimate takes the remaining distance of 10 three times and adds the penalty: 30 + 1000
    // = 1030.
    EXPECT_FLOAT_EQ(set->GetWaypoint(1).search_node->h, 3.0f * 10.0f + 1000.0f);
    set->EndSearch();
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
}

TEST_F(WaypointPath, TheGroupSearchSteersALongPathToTheSameWaypoints)
{
    // A line of 40 waypoints 10 apart with groups of radius 50: many groups, one component.
    std::vector<Vec3> positions;
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < 40; ++i) {
        // The line runs from x = 0 to 390, and each waypoint but the first is joined to the one
        // before it.
        positions.push_back(Vec3(float(10 * i), 0, 0));
        if (i)
            edges.emplace_back(i - 1, i);
    }
    CWaypointData* set = MakeGraph(MakePlainSet(), positions, edges);
    // With only a few groups the guided search would have hardly anything to choose between, so
    // the test insists on more than five.
    ASSERT_GT(set->GetGroupCount(), 5);
    std::vector<Vec3> plain(40), grouped(40);
    Query q = ByIndex(3, 37, plain.data(), 40);
    ASSERT_EQ(set->QueryPath(&q), 1);
    // Both ends count: indices 3 to 37 are 35 waypoints.
    EXPECT_EQ(q.out_count, 35);
    Query g = ByIndex(3, 37, grouped.data(), 40, CWaypointData::PATH_USE_GROUPS);
    ASSERT_EQ(set->QueryPath(&g), 1);
    EXPECT_EQ(g.out_count, 35);
    // All 40 places are compared, including the five past the path, which neither query may write.
    EXPECT_EQ(grouped, plain);
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
    // QueryPath opens and closes its own search, so none may be left running after it returns.
    EXPECT_EQ(set->IsSearching(), 0);
}

}  // namespace
}  // namespace navigation_test
