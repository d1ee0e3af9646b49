// The edge construction on the fake world: the Delaunay stars of a square
// with its centre (also far from the origin) and of a line, walls and boxes,
// the radii, the rays it asks for, the neighbour lists, and the exact
// in-circle test.
#include "waypoint_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace navigation_test {
namespace {

using testing::HasSubstr;

using WaypointEdges = WaypointTest;

// The corners of a square of side 10 (IDs 1-4, counter-clockwise) and its centre (ID 5), shifted.
std::vector<Vec3> SquareWithCentre(float dx, float dz)
{
    return {Vec3(dx, 0, dz), Vec3(dx + 10, 0, dz), Vec3(dx + 10, 0, dz + 10), Vec3(dx, 0, dz + 10),
            Vec3(dx + 5, 0, dz + 5)};
}

std::vector<int32_t> NeighbourIds(const CWaypointData* set, int32_t index)
{
    const CWaypointData::t_waypoint& waypoint = set->GetWaypoint(index);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < waypoint.neighbour_count; ++i)
        ids.push_back(set->GetWaypointID(waypoint.neighbours[i]));
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(WaypointEdges, TheSquareWithItsCentreGetsItsSidesAndSpokesAtAnyPlace)
{
    const std::vector<std::string> expected = {"1-2", "1-4", "1-5", "2-3", "2-5", "3-4", "3-5", "4-5"};
    for (float shift : {0.0f, 30000.0f}) {
        CWaypointData* set = MakeSet();
        AddWaypoints(set, SquareWithCentre(shift, shift));
        ASSERT_EQ(set->BuildEdges(0.0f), 1) << shift;
        EXPECT_EQ(EdgeIds(set), expected) << shift;
        EXPECT_EQ(NeighbourIds(set, 4), (std::vector<int32_t>{1, 2, 3, 4})) << shift;
        EXPECT_EQ(NeighbourIds(set, 0), (std::vector<int32_t>{2, 4, 5})) << shift;
        EXPECT_EQ(set->GetNeighbourArrayLength(), 16) << "each edge in both ends' lists";
    }
    EXPECT_TRUE(TakeLines(true).empty());
}

TEST_F(WaypointEdges, WaypointsOnALineJoinOnlyTheirNearestNeighbours)
{
    CWaypointData* set = MakeSet();
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(3, 0, 0)});
    ASSERT_EQ(set->BuildEdges(0.0f), 1);
    EXPECT_EQ(EdgeIds(set), (std::vector<std::string>{"1-2", "2-3"}));
    // Building again gives the same edges, each once.
    ASSERT_EQ(set->BuildEdges(0.0f), 1);
    EXPECT_EQ(EdgeIds(set), (std::vector<std::string>{"1-2", "2-3"}));
}

TEST_F(WaypointEdges, WallsAndBoxesKeepWaypointsApart)
{
    // The nearest candidate behind a wall at the walk height is never joined.
    CWaypointData* walled = MakeSet();
    AddWaypoints(walled, {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 5)});
    m_world.AddBox(Vec3(0.9f, 10, -1), Vec3(1.1f, 20, 1));
    ASSERT_EQ(walled->BuildEdges(0.0f), 1);
    EXPECT_EQ(EdgeIds(walled), (std::vector<std::string>{"1-3", "2-3"}));

    // A waypoint inside a box fails its ground test: flagged, without edges, and the others do not
    // join it.
    CWaypointData* boxed = MakeSet();
    AddWaypoints(boxed, {Vec3(100, 0, 0), Vec3(110, 0, 0), Vec3(105, 0, 8)});
    m_world.AddBox(Vec3(107, -1, -1), Vec3(113, 1, 1));
    ASSERT_EQ(boxed->BuildEdges(0.0f), 1);
    EXPECT_EQ(boxed->GetWaypoint(1).flags & WPF_NO_GROUND, WPF_NO_GROUND);
    EXPECT_EQ(boxed->GetWaypoint(0).flags & WPF_NO_GROUND, 0);
    EXPECT_EQ(EdgeIds(boxed), (std::vector<std::string>{"1-3"}));
    EXPECT_EQ(boxed->GetWaypoint(1).neighbour_count, 0);

    // Once the box goes, the next build clears the flag.
    m_world.bodies.pop_back();
    ASSERT_EQ(boxed->BuildEdges(0.0f), 1);
    EXPECT_EQ(boxed->GetWaypoint(1).flags & WPF_NO_GROUND, 0);
    EXPECT_EQ(EdgeIds(boxed), (std::vector<std::string>{"1-2", "1-3", "2-3"}));
}

TEST_F(WaypointEdges, TheRadiusOfTheBuildAndOfItsGroups)
{
    const struct {
        float radius;
        std::vector<std::string> edges;
        float group_radius;
    } kCases[] = {{0.0f, {"1-2"}, 50.0f}, {-3.0f, {"1-2"}, 50.0f}, {20.0f, {}, 100.0f}, {40.0f, {"1-2"}, 200.0f}};
    for (const auto& c : kCases) {
        CWaypointData* set = MakeSet();
        AddWaypoints(set, {Vec3(0, 0, 0), Vec3(30, 0, 0)});
        ASSERT_EQ(set->BuildEdges(c.radius), 1);
        EXPECT_EQ(EdgeIds(set), c.edges) << c.radius;
        EXPECT_EQ(set->GetGroupRadius(), c.group_radius) << c.radius;
    }
}

TEST_F(WaypointEdges, TheWorldSeesTheSightAndWalkRaysOfThePlainSet)
{
    CWaypointData* set = MakePlainSet();
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(4, 0, 0)});
    m_world.rays.clear();
    set->IsSegmentClear(Vec3(0, 16, 0), Vec3(4, 16, 0));
    set->IsWalkClear(Vec3(0, 0, 0), 1, set->GetHeight(0));
    ASSERT_EQ(m_world.rays.size(), 2u);
    EXPECT_EQ(m_world.rays[0].flags, 0x49u);
    EXPECT_EQ(m_world.rays[0].radius, -1.0f);
    EXPECT_EQ(m_world.rays[0].mask, 1u);
    EXPECT_EQ(m_world.rays[1].flags, 0x69u);
    EXPECT_EQ(m_world.rays[1].radius, set->GetProbeRadius());
    EXPECT_EQ(m_world.rays[1].mask, 3u);
    EXPECT_EQ(m_world.rays[1].start.y, 16.0f);
    EXPECT_EQ(m_world.rays[1].end.x, 4.0f);
    // The ground test asks for the probe sphere's contacts.
    m_world.queries = 0;
    EXPECT_EQ(set->IsGroundFree(0), 1);
    EXPECT_EQ(m_world.queries, 1);
    EXPECT_EQ(m_world.last_query.max_contacts, 10);
}

TEST_F(WaypointEdges, WithoutASimulationContextTheWorldIsEmptyAndTheBuildSaysSo)
{
    m_scene->m_sim_ctx = nullptr;
    CWaypointData* set = MakePlainSet();
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(4, 0, 0)});
    EXPECT_EQ(set->IsSegmentClear(Vec3(0, 16, 0), Vec3(4, 16, 0)), 1);
    EXPECT_EQ(set->IsGroundFree(0), 1);
    TakeLines();
    ASSERT_EQ(set->BuildEdges(0.0f), 1);
    EXPECT_EQ(EdgeIds(set), std::vector<std::string>{"1-2"});
    const std::vector<std::string> errors = TakeLines(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("without collision tests"));
}

TEST_F(WaypointEdges, EdgeStorageKeepsBothEndsLists)
{
    CWaypointData* set = MakeSet();
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0)});
    set->AddEdge(0, 1);
    set->AddEdge(1, 2);
    set->AddEdge(1, 1);
    EXPECT_EQ(set->FindEdge(1, 0), set->GetFirstEdge());
    EXPECT_EQ(set->FindEdge(0, 2), -1);
    EXPECT_EQ(set->AddEdgeByIDs(1, 9), 0);
    ASSERT_EQ(set->BuildNeighbourLists(), 1);
    EXPECT_EQ(NeighbourIds(set, 1), (std::vector<int32_t>{1, 2, 2, 3})) << "an edge to itself counts twice";
    set->RemoveWaypointEdges(1);
    EXPECT_EQ(set->CountEdges(), 0);
    EXPECT_EQ(set->GetWaypoint(1).edge_refs, -1);
    EXPECT_EQ(set->FindEdge(0, 1), -1) << "the other ends' lists lost them too";
    Vec3 a, b;
    set->AddEdge(2, 0);
    ASSERT_EQ(set->GetEdgePoints(set->GetFirstEdge(), &a, &b), 1);
    EXPECT_EQ(a.x, 2.0f);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(set->GetNextEdge(set->GetFirstEdge()), -1);
}

TEST(WaypointInCircle, TheSignIsExactNearAndFarFromTheOrigin)
{
    // Corners of squares (counter-clockwise in x right, z up): the fourth corner lies on the
    // circle; a point inside and one outside. The far squares' coordinates (2^20 units from the
    // origin) quantise beyond 32 bits; the largest square's differences too.
    const struct {
        float centre, half;
    } kSquares[] = {{0.0f, 1.0f}, {5.0f, 0.25f}, {1048576.0f, 1024.0f}, {1048576.0f, 16384.0f},
                    {-1048576.0f, 16384.0f}};
    for (const auto& s : kSquares) {
        const Vec3 a(s.centre - s.half, 0, s.centre - s.half), b(s.centre + s.half, 0, s.centre - s.half);
        const Vec3 c(s.centre + s.half, 0, s.centre + s.half), d(s.centre - s.half, 0, s.centre + s.half);
        EXPECT_EQ(CWaypointData::InCircleXZ(a, b, c, d), 0) << s.centre;
        EXPECT_EQ(CWaypointData::InCircleXZ(a, b, c, Vec3(s.centre, 7, s.centre)), 1) << s.centre;
        EXPECT_EQ(CWaypointData::InCircleXZ(a, b, c, Vec3(s.centre + 4 * s.half, 0, s.centre)), -1) << s.centre;
        EXPECT_EQ(CWaypointData::InCircleXZ(a, c, b, Vec3(s.centre, 0, s.centre)), -1) << "clockwise";
    }
    // Far beyond: coordinates clamp instead of overflowing; a NaN counts as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(CWaypointData::InCircleXZ(Vec3(-1e30f, 0, -1e30f), Vec3(1e30f, 0, -1e30f), Vec3(1e30f, 0, 1e30f),
                                        Vec3(nan, 0, nan)),
              1);
}

}  // namespace
}  // namespace navigation_test
