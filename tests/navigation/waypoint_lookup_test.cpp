// The spatial lookups: the nearest waypoint with its radius, ground and walk
// tests, the waypoints within a radius, the surrounding triangle, and the grid
// a loaded set lays over its waypoints.
#include "waypoint_fixture.h"

#include "collide/grid/spatial_grid.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace navigation_test {
namespace {

using WaypointLookup = WaypointTest;

TEST_F(WaypointLookup, TheNearestWaypointLiesStrictlyWithinTheRadius)
{
    CWaypointData* set = MakeSet("other");
    AddWaypoints(set, {Vec3(3, 0, 4), Vec3(30, 0, 40)});
    // The first waypoint lies exactly 5 away (3, 4) and the second 50. A radius of 5 misses the
    // first, about 5.005 reaches it, and at 100 both are in reach and the nearer wins.
    const struct {
        float radius;
        int32_t expected;
    } kCases[] = {{5.0f, -1}, {5.0f / 0.999f, 0}, {4.9f, -1}, {100.0f, 0}};
    for (const auto& c : kCases) {
        EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), c.radius, 0), c.expected) << c.radius;
        EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), c.radius, CWaypointData::LOOKUP_WALKABLE), c.expected)
            << c.radius;
    }
    // Only two of the four radii find a candidate, and each costs one ray in the walkable mode.
    // The lookups that answer -1 and those in mode 0 cast none.
    EXPECT_EQ(m_world.rays.size(), 2u) << "a walk test only for the modes that ask for one";
    // A lookup that kept its list would make the pool grow with every turn of this loop.
    for (int i = 0; i < 100; ++i)
        set->GetNearestWaypointIndex(Vec3(), 100.0f, CWaypointData::LOOKUP_WALKABLE);
    EXPECT_LE(set->GetScratchPool().GetCount(), 3) << "every lookup gives its list back";
}

TEST_F(WaypointLookup, TheGroundAndWalkTestsPassTheTurnToTheNearestOfTheRest)
{
    CWaypointData* set = MakeSet("other");
    // The distances from the origin are 1, 3 and 2, so the order of trial is index 0, then 2, then
    // 1, which differs from the order of insertion.
    AddWaypoints(set, {Vec3(1, 0, 0), Vec3(0, 0, 3), Vec3(-2, 0, 0)});
    set->GetWaypoint(0).flags |= WPF_NO_GROUND;
    // Mode 0 ignores the ground flag. The next lookup heeds it and passes on to index 2 at
    // distance 2.
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), 10.0f, 0), 0);
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), 10.0f, CWaypointData::LOOKUP_FREE_GROUND), 2);

    // The nearest fails its walk test (a wall at the walk height): the nearer of the two left is
    // tried next.
    set->GetWaypoint(0).flags = 0;
    // The box stands between x = 0.4 and 0.6 and spans the walk height of 16, so it stops the walk
    // to x = 1 and leaves the one towards x = -2 open.
    m_world.AddBox(Vec3(0.4f, 10, -1), Vec3(0.6f, 20, 1));
    m_world.rays.clear();
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), 10.0f, CWaypointData::LOOKUP_WALKABLE), 2);
    // The first ray is the refused walk to index 0, the second the accepted one to index 2; index
    // 1 is not tried at all.
    ASSERT_EQ(m_world.rays.size(), 2u);
    EXPECT_EQ(m_world.rays[0].end.x, 1.0f);
    EXPECT_EQ(m_world.rays[1].end.x, -2.0f);
    EXPECT_EQ(m_world.rays[1].start.y, 16.0f) << "at level0";
    EXPECT_EQ(m_world.rays[1].flags, 0x69u);
    EXPECT_EQ(m_world.rays[1].radius, 2.0f);
    EXPECT_EQ(m_world.rays[1].mask, 3u);

    // A filter takes the walk test's place.
    m_world.rays.clear();
    // The lambda captures nothing, so it can be passed as a plain function; its counter travels
    // through the user pointer instead.
    auto only_far = [](const Vec3&, int32_t index, CWaypointData*, void* user) {
        ++*static_cast<int*>(user);
        return index == 1 ? 1 : 0;
    };
    int calls = 0;
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), 10.0f, 0, only_far, &calls), 1);
    // The filter refuses indices 0 and 2 before it accepts 1, the farthest, which makes three
    // calls.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(m_world.rays.empty());
    // A radius of 2.5 leaves only indices 0 and 2, and the filter refuses both.
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(), 2.5f, 0, only_far, &calls), -1) << "none within reach passes";
}

TEST_F(WaypointLookup, WaypointsWithinARadiusLeaveOutTheExcludedIdAndTheBorder)
{
    CWaypointData* set = MakeSet("other");
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 0, -5), Vec3(4.9f, 0, 0)}, 10);
    // The centre is given as index 0 and the exclusion as ID 10 in both rounds; use_ids changes
    // only what the list holds.
    for (int use_ids : {0, 1}) {
        const int32_t list = set->CollectWaypointsInRadius(0, 5.0f, 10, use_ids);
        std::vector<int32_t> found;
        CWaypointData::CIndexPool& pool = set->GetScratchPool();
        // The list is a ring closed by its head entry. The walk follows prev until it is back at
        // the head, whose own value is not collected.
        for (int32_t e = pool.Entry(list).prev; e != list; e = pool.Entry(e).prev)
            found.push_back(pool.Entry(e).value);
        // Sorting keeps the order in which the grid yields the waypoints out of the check.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, use_ids ? (std::vector<int32_t>{11, 13}) : (std::vector<int32_t>{1, 3}));
        // The caller owns the returned list and has to hand it back, or its entries stay taken in
        // the scratch pool.
        set->ReleaseList(list);
    }
    set->ReleaseList(-1);
}

TEST_F(WaypointLookup, ARadiusVisitSeesWaypointsInsideTheRadiusUntilTheVisitorStops)
{
    CWaypointData* set = MakeSet("other");
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 0, -5), Vec3(4.9f, 0, 0), Vec3(40, 0, 0)}, 10);
    struct t_visits {
        std::vector<int32_t> seen;
        size_t stop_after = 0;  // 0: never
    };
    const auto visit = [](int32_t index, const CWaypointData::t_waypoint*, void* user) {
        auto& visits = *static_cast<t_visits*>(user);
        visits.seen.push_back(index);
        // With stop_after at 0 the first operand is false and the visit runs on; with 1 the
        // visitor returns 1 as soon as it has seen one waypoint.
        return visits.stop_after && visits.seen.size() == visits.stop_after ? 1 : 0;
    };
    t_visits all;
    EXPECT_EQ(set->VisitWaypointsInRadius(Vec3(0, 0, 0), 5.0f, visit, &all), 0);
    std::sort(all.seen.begin(), all.seen.end());
    EXPECT_EQ(all.seen, (std::vector<int32_t>{0, 1, 3})) << "the border at 5 and the far one left out";
    t_visits first;
    first.stop_after = 1;
    // The visitor's stop comes back as the answer 1, while a visit that runs to its end answers 0.
    // Which waypoint is seen first is left open.
    EXPECT_EQ(set->VisitWaypointsInRadius(Vec3(0, 0, 0), 5.0f, visit, &first), 1);
    EXPECT_EQ(first.seen.size(), 1u);
}

TEST_F(WaypointLookup, TheSurroundingTriangleComesFromTheFirstTwentyFiveNeighbours)
{
    CWaypointData* set = MakeSet("other");
    int32_t out[3] = {-9, -9, -9};
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 0, 10)});
    EXPECT_EQ(set->FindSurroundingWaypoints(Vec3(2, 0, 2), 20.0f, out), 0) << "no neighbour lists";
    // Waypoints 1 and 2 are not joined to each other: the triangle is formed by the nearest
    // waypoint and two of its neighbours.
    set->AddEdge(0, 1);
    set->AddEdge(0, 2);
    ASSERT_EQ(set->BuildNeighbourLists(), 1);
    EXPECT_EQ(set->FindSurroundingWaypoints(Vec3(2, 0, 2), 20.0f, out), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{0, 1, 2}));
    // The point is still nearest to waypoint 0 but outside its only triangle, so that waypoint
    // alone is returned.
    EXPECT_EQ(set->FindSurroundingWaypoints(Vec3(-1, 0, -1), 20.0f, out), 1) << "beyond the triangle";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(set->FindSurroundingWaypoints(Vec3(100, 0, 100), 20.0f, out), 0) << "no waypoint within reach";

    // A centre with 30 neighbours: 28 in the quarter x, z > 0, then two around the point at
    // (-1, -1); only the first 25 take part.
    for (int first_pair : {0, 1}) {
        // Both rounds use the same 30 neighbours; only the place of the pair in the list changes,
        // at the front or at 29 and 30.
        CWaypointData* star = MakeSet("other");
        star->AddWaypoint(Vec3(), 1);
        std::vector<Vec3> around;
        // The point (-1, -1) is a quarter of each of these two vectors added together, so it lies
        // inside their triangle with the centre.
        const Vec3 pair[2] = {Vec3(-6, 0, 2), Vec3(2, 0, -6)};
        if (first_pair)
            around.assign(pair, pair + 2);
        for (int i = 0; i < 28; ++i) {
            // The angles run from 0.05 to 1.45 radians, short of a right angle, so x and z stay
            // positive and none of these 28 can help to enclose (-1, -1).
            const float angle = 0.05f + 1.4f * float(i) / 27.0f;
            around.emplace_back(5.0f * std::cos(angle), 0.0f, 5.0f * std::sin(angle));
        }
        if (!first_pair)
            around.insert(around.end(), pair, pair + 2);
        AddWaypoints(star, around, 2);
        // The centre is index 0 and the others are 1 to 30, joined in that order so that the
        // pair's place carries over to the neighbour list.
        for (int32_t i = 1; i <= 30; ++i)
            star->AddEdge(0, i);
        ASSERT_EQ(star->BuildNeighbourLists(), 1);
        // The list keeps all 30; the limit of 25 belongs to the lookup alone.
        EXPECT_EQ(star->GetWaypoint(0).neighbour_count, 30);
        EXPECT_EQ(star->FindSurroundingWaypoints(Vec3(-1, 0, -1), 20.0f, out), first_pair ? 3 : 1) << first_pair;
    }
}

TEST_F(WaypointLookup, ALoadedSetLaysItsGridOverItsWaypoints)
{
    // The scene's box lies far away, as a level's may before it is mapped.
    m_subdivision.bounds_min = Vec3(-5000, -10, -5000);
    m_subdivision.bounds_max = Vec3(-4000, 10, -4000);
    // The bounds have to be in place before the set is made, because its first grid is laid over
    // them.
    CWaypointData* set = MakeSet("other");
    ASSERT_NE(set->GetGrid(), nullptr);
    EXPECT_EQ(set->GetGrid()->GetBoxMin().x, -5000.0f);
    ASSERT_EQ(LoadBlock(set, BlockText("other", "0 {\n 2 \n1 100.0 0.0 200.0 0 \n2 110.0 5.0 220.0 0 \n}\n")), 1);
    // The loaded positions span (100, 0, 200) to (110, 5, 220), and the grid reaches 1 beyond them
    // on each side: 99, -1 and 221 are checked here.
    EXPECT_EQ(set->GetGrid()->GetBoxMin().x, 99.0f);
    EXPECT_EQ(set->GetGrid()->GetBoxMin().y, -1.0f);
    EXPECT_EQ(set->GetGrid()->GetBoxMax().z, 221.0f);
    // These lookups show that the new grid also holds the waypoints: the points lie about 2.45 and
    // 1.41 from theirs.
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(109, 3, 219), 5.0f, 0), 1);
    EXPECT_EQ(set->GetNearestWaypointIndex(Vec3(101, 0, 201), 5.0f, 0), 0);

    // An empty set keeps the grid it was made with.
    CWaypointData* empty = MakeSet("other");
    ASSERT_EQ(LoadBlock(empty, BlockText("other", "")), 1);
    EXPECT_EQ(empty->GetGrid()->GetBoxMin().x, -5000.0f);
}

}  // namespace
}  // namespace navigation_test
