// The groups of a waypoint set: seeds, members, adjacency, components, forced
// seeds and ties, the radius each build uses, and AreConnected.
#include "waypoint_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace navigation_test {
namespace {

using WaypointGroups = WaypointTest;

// The copy is sized by the group's own member count, and its values are waypoint indices, not IDs:
// MakeGraph hands out IDs from 1, yet the expected lists below start at 0.
std::vector<int32_t> Members(const CWaypointData::t_group& group)
{
    return std::vector<int32_t>(group.members, group.members + group.member_count);
}

// These values are group indices, so each can go straight back into GetGroup.
std::vector<int32_t> Adjacent(const CWaypointData::t_group& group)
{
    return std::vector<int32_t>(group.neighbours, group.neighbours + group.neighbour_count);
}

// A line of n waypoints `step` apart along x, each joined to the next.
std::vector<Vec3> Line(int n, float step, float x0 = 0.0f)
{
    // Line(5, 10) gives x = 0, 10, 20, 30 and 40. A list that is appended to it later gets its
    // indices from n up.
    std::vector<Vec3> positions;
    for (int i = 0; i < n; ++i)
        positions.push_back(Vec3(x0 + step * float(i), 0, 0));
    return positions;
}

std::vector<std::pair<int, int>> Chain(int first, int n)
{
    std::vector<std::pair<int, int>> edges;
    // The n waypoints from index first get n - 1 edges: Chain(0, 5) gives 0-1, 1-2, 2-3 and 3-4.
    // With n at 1 or below the loop does not run.
    for (int i = first + 1; i < first + n; ++i)
        edges.emplace_back(i - 1, i);
    return edges;
}

TEST_F(WaypointGroups, AllWithinTheRadiusOfTheFirstFormOneGroupSeededThere)
{
    // The last waypoint lies 40 from the first, inside the radius of 50, so no second seed is
    // called for.
    CWaypointData* set = MakeGraph(MakePlainSet(), Line(5, 10.0f), Chain(0, 5), 50.0f);
    ASSERT_EQ(set->GetGroupCount(), 1);
    const CWaypointData::t_group& group = set->GetGroup(0);
    EXPECT_EQ(group.position, Vec3(0, 0, 0));
    EXPECT_EQ(Members(group), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(group.neighbour_count, 0);
    EXPECT_EQ(group.component, 0);
    EXPECT_EQ(group.list_head, -1);
    // No waypoint may keep a pointer to a search node, since the blocks that held the nodes are
    // gone after the build.
    EXPECT_EQ(set->NoSearchNodesBound(), 1);
    EXPECT_EQ(set->GetSearchBlockCount(), 0) << "the build frees its node blocks";
}

TEST_F(WaypointGroups, PartsWithoutAnEdgeAreComponentsAndAnIsolatedWaypointIsItsOwn)
{
    // A chain of 12 waypoints 10 apart (groups of radius 30 within it), a pair far off, and one
    // waypoint without neighbours.
    std::vector<Vec3> positions = Line(12, 10.0f);
    // The twelve chain waypoints hold indices 0 to 11, so the pair gets 12 and 13 and the lone one
    // 14; the edge added below relies on this order.
    positions.push_back(Vec3(500, 0, 0));
    positions.push_back(Vec3(505, 0, 0));
    positions.push_back(Vec3(0, 0, 300));
    std::vector<std::pair<int, int>> edges = Chain(0, 12);
    edges.emplace_back(12, 13);
    CWaypointData* set = MakeGraph(MakePlainSet(), positions, edges, 30.0f);
    // The pair and the lone waypoint account for two groups, so the chain must have been split
    // into at least three. Otherwise the adjacency loop below would have little to check.
    ASSERT_GE(set->GetGroupCount(), 5);
    // Group numbers are looked up through a waypoint of each part, so the test does not depend on
    // how many groups the chain yields.
    const int32_t chain = set->GetWaypoint(0).group;
    const int32_t pair = set->GetWaypoint(12).group;
    const int32_t alone = set->GetWaypoint(14).group;
    EXPECT_EQ(set->GetGroup(chain).component, 0);
    EXPECT_EQ(set->GetGroup(pair).component, 1);
    EXPECT_EQ(set->GetGroup(alone).component, 2);
    EXPECT_EQ(Members(set->GetGroup(alone)), (std::vector<int32_t>{14}));
    EXPECT_EQ(set->GetGroup(alone).neighbour_count, 0);
    // Adjacency is symmetric and every chain group is in component 0.
    for (int32_t g = 0; g < set->GetGroupCount(); ++g) {
        // Each neighbour h of g must list g in turn, and an edge between groups can never lead
        // into another component.
        for (int32_t h : Adjacent(set->GetGroup(g))) {
            const std::vector<int32_t> back = Adjacent(set->GetGroup(h));
            EXPECT_NE(std::find(back.begin(), back.end(), g), back.end()) << g << " " << h;
            EXPECT_EQ(set->GetGroup(h).component, set->GetGroup(g).component);
        }
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(set->GetGroup(set->GetWaypoint(i).group).component, 0) << i;

    // Each point lies near a known waypoint: chain_point 1.41 from 0, chain_end 1 from 11, and
    // pair_point 2.24 from 12. All are inside the query radius of 5.
    const Vec3 chain_point(1, 0, 1), chain_end(110, 0, 1), pair_point(502, 0, 1);
    CWaypointData::t_path_query q;
    q.radius = 5.0f;
    q.start.point = &chain_point;
    q.end.point = &pair_point;
    EXPECT_EQ(set->AreConnected(&q), 0);
    q.end.point = &chain_end;
    EXPECT_EQ(set->AreConnected(&q), 1);
    const Vec3 pair_other(506, 0, -1);
    q.start.point = &pair_point;
    q.end.point = &pair_other;
    EXPECT_EQ(set->AreConnected(&q), 1);
    // The points stay as they were; only the radius shrinks below their distances to the nearest
    // waypoint (about 2.24 and 1.41), so neither end can be resolved.
    q.radius = 0.5f;
    EXPECT_EQ(set->AreConnected(&q), 0) << "no waypoint within the radius";
}

TEST_F(WaypointGroups, ForcedSeedsAndTiesStayWithTheFirstSeed)
{
    // 0 - 1 - 2 - 3 - 4, 5 apart: waypoints 1 and 3 marked; 2 lies 5 from both.
    CWaypointData* set = MakeGraph(MakePlainSet(), Line(5, 5.0f), Chain(0, 5), 50.0f);
    ASSERT_EQ(set->GetGroupCount(), 1);
    // A mark changes nothing until the next BuildGroups whose second argument is 1.
    set->SetWaypointMark(1, 1);
    set->SetWaypointMark(3, 1);
    ASSERT_EQ(set->BuildGroups(50.0f, 1), 1);
    ASSERT_EQ(set->GetGroupCount(), 2);
    // The marked waypoints at x = 5 and x = 15 are the seeds, and waypoint 0 is not one although
    // it comes first. Nothing lies more than 5 from the nearer seed, so no further seed is added.
    EXPECT_EQ(set->GetGroup(0).position, Vec3(5, 0, 0));
    EXPECT_EQ(set->GetGroup(1).position, Vec3(15, 0, 0));
    EXPECT_EQ(Members(set->GetGroup(0)), (std::vector<int32_t>{0, 1, 2})) << "the tie at 2 stays with seed 1";
    EXPECT_EQ(Members(set->GetGroup(1)), (std::vector<int32_t>{3, 4}));
    // The edge 2-3 crosses from one group to the other, which makes them neighbours in both
    // directions.
    EXPECT_EQ(Adjacent(set->GetGroup(0)), (std::vector<int32_t>{1}));
    EXPECT_EQ(Adjacent(set->GetGroup(1)), (std::vector<int32_t>{0}));
    // Without forced seeds the marks do not count.
    ASSERT_EQ(set->BuildGroups(50.0f, 0), 1);
    EXPECT_EQ(set->GetGroupCount(), 1);
}

TEST_F(WaypointGroups, EdgeBuildsGroupWithFiveTimesTheirRadiusAndLoadsWithTheSetsOwn)
{
    // Nine waypoints 15 apart: seeds 0 and 8 (120 apart) cover them at radius 100; at 50 the
    // middle one (60 from both) is a third.
    CWaypointData* set = MakePlainSet();
    AddWaypoints(set, Line(9, 15.0f));
    ASSERT_EQ(set->LayGrid(Vec3(-1, -1, -1), Vec3(121, 1, 1)), 1);
    // A radius of 20 joins waypoints 15 apart but not those 30 apart, and five times 20 gives the
    // group radius of 100.
    ASSERT_EQ(set->BuildEdges(20.0f), 1);
    EXPECT_EQ(set->GetGroupCount(), 2);
    // Zero cannot have gone through as the group radius, because three groups of radius 0 could
    // not cover nine separate points.
    ASSERT_EQ(set->BuildEdges(0.0f), 1);
    EXPECT_EQ(set->GetGroupCount(), 3);
    // The middle waypoint belongs to the group numbered 1, between those of the two ends.
    EXPECT_EQ(set->GetWaypoint(4).group, 1);
    // Load builds the groups of a ground set with its group radius.
    CWaypointData* loaded = MakePlainSet();
    // Three groups, not two, show that the radius of 100 from the first edge build did not travel
    // with the record.
    ASSERT_EQ(LoadBlock(loaded, SavedRecord(set)), 1);
    EXPECT_EQ(loaded->HasGroups(), 1);
    EXPECT_EQ(loaded->GetGroupCount(), 3);
    ASSERT_EQ(loaded->ClearNavigation(), 1);
    EXPECT_EQ(loaded->HasGroups(), 0);
}

TEST_F(WaypointGroups, TheMemoryReportCountsWaypointsGroupsAndTheTable)
{
    std::string empty;
    ASSERT_EQ(MakePlainSet()->Dump(&empty), 1);
    EXPECT_NE(empty.find("CWaypointData Dump: \n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("Waypoints: num:0, size:0 \n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("Groups: num:0, size:0 \n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("Visibility: size:0 \n"), std::string::npos) << empty;
    std::string full = "old text";
    CWaypointData* set = MakeGraph(MakePlainSet(), Line(3, 5.0f), Chain(0, 3), 50.0f);
    ASSERT_EQ(set->BuildVisibility(), 1);
    ASSERT_EQ(set->Dump(&full), 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and "old text" must be gone.
    EXPECT_EQ(full.rfind("-------------------------------\n", 0), 0u) << "the text is replaced";
    EXPECT_NE(full.find("Waypoints: num:3, size:"), std::string::npos) << full;
    // The two edges are counted from both of their ends: 4 entries of 4 bytes make 16.
    EXPECT_NE(full.find("Waypoint Edges: num:4, size:16 \n"), std::string::npos) << full;
    EXPECT_NE(full.find("Groups: num:1, size:"), std::string::npos) << full;
    // One group with three members and no neighbours has 3 entries of 4 bytes, 12 in all.
    EXPECT_NE(full.find("Group Edges&Waypoints: num:3, size:12 \n"), std::string::npos) << full;
    EXPECT_EQ(full.find("Visibility: size:0 \n"), std::string::npos) << full;
}

}  // namespace
}  // namespace navigation_test
