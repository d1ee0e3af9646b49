// The AI sector build: outlines traced from sector graphs, their
// triangulation (facing +Y, holes left open), the faults it reports, the
// sector boxes, neighbours and the waypoints mapped to sectors.
#include "ai_sector_fixture.h"

#include "mesh/meshes/mesh_sys_mem.h"
#include "navigation/waypoint_data.h"
#include "support/render/files_core.h"

#include <gmock/gmock.h>

#include <cmath>

namespace navigation_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class AISectorBuildTest : public AISectorTest {
protected:
    // The triangle's corners.
    std::vector<Vec3> Corners(const CAISectorSubdiv::t_triangle& triangle) const
    {
        const auto& v = m_subdiv->GetVertices();
        return {v[size_t(triangle.vertex[0])], v[size_t(triangle.vertex[1])], v[size_t(triangle.vertex[2])]};
    }
    // The triangle's normal (right-handed, not normalised).
    Vec3 Normal(const CAISectorSubdiv::t_triangle& triangle) const
    {
        const std::vector<Vec3> c = Corners(triangle);
        // The length is twice the triangle's area and the sign of y tells which way it faces.
        // Corners (0, 0, 0), (0, 0, 10), (10, 0, 0) give y 100: facing up, area 50.
        return Vec3Cross(Vec3Sub(c[1], c[0]), Vec3Sub(c[2], c[0]));
    }
    // The summed area of the triangles in x-z.
    float Area() const
    {
        float area = 0.0f;
        // Half the normal's y is the area seen from above; fabs counts triangles facing down as
        // well. Overlapping triangles add up twice, so a filled hole or a doubled triangle shows
        // in the sum.
        for (const auto& triangle : m_subdiv->GetTriangles())
            area += 0.5f * std::fabs(Normal(triangle).y);
        return area;
    }
};

TEST_F(AISectorBuildTest, ASquareGivesTwoTrianglesFacingUpAndAGrownBox)
{
    MakeSector("room", Square(0, 0, 10, 2));
    Build();
    ASSERT_EQ(m_subdiv->GetSectorCount(), 1);
    const CAISectorSubdiv::t_sector* record = m_subdiv->GetRecord(0);
    ASSERT_EQ(record->m_outlines.size(), 1u);
    EXPECT_EQ(record->m_outlines[0].size(), 4u);
    // The two triangles have six corners but share the two on their common edge.
    EXPECT_EQ(record->m_vertex_count, 4);
    EXPECT_EQ(record->m_colour, 0x123456);
    ASSERT_EQ(m_subdiv->GetTriangles().size(), 2u);
    for (const auto& triangle : m_subdiv->GetTriangles()) {
        EXPECT_GT(Normal(triangle).y, 0.0f);
        EXPECT_EQ(triangle.sector, 0);
    }
    EXPECT_FLOAT_EQ(Area(), 100.0f);
    // The box is grown by one unit on each side: the outline spans 0 to 10 in x and z at height 2,
    // which gives -1 to 11 and 1 to 3. Growing y as well gives a flat sector's box some height.
    EXPECT_EQ(record->m_box_min, Vec3(-1, 1, -1));
    EXPECT_EQ(record->m_box_max, Vec3(11, 3, 11));
    ASSERT_NE(m_subdiv->GetProbeMesh(), nullptr);
    EXPECT_EQ(m_subdiv->GetProbeMesh()->GetNumTriangles(), 2);
    EXPECT_EQ(m_subdiv->GetBuildErrors(), 0);
    EXPECT_TRUE(TakeLines(true).empty());
}

TEST_F(AISectorBuildTest, AHoleNodeLeavesTheInnerSquareOpen)
{
    CNavigGraph* graph = MakeGraph("ring");
    AddLoop(graph, Square(0, 0, 10), "outer");
    AddLoop(graph, Square(4, 4, 2), "inner");
    // The node lies inside the inner square, which spans 4 to 6, and its type makes that outline a
    // hole. The area left is 100 - 4 = 96.
    AddNode(graph, "hole", Vec3(5, 0, 5), CAISectorSubdiv::kHoleNodeType);
    Build();
    ASSERT_EQ(m_subdiv->GetSectorCount(), 1);
    EXPECT_EQ(m_subdiv->GetRecord(0)->m_outlines.size(), 2u);
    EXPECT_EQ(m_subdiv->GetRecord(0)->m_holes.size(), 1u);
    EXPECT_FLOAT_EQ(Area(), 96.0f);
    float height = 0.0f;
    EXPECT_EQ(m_subdiv->FindSectorBelow(Vec3(5, 0, 5), &height), -1);
    EXPECT_EQ(m_subdiv->FindSectorBelow(Vec3(2, 0, 5), &height), 0);
}

TEST_F(AISectorBuildTest, BadGraphsAreReportedAndSkipped)
{
    // A node with one edge fails the graph.
    CNavigGraph* one_edge = MakeGraph("one_edge");
    AddLoop(one_edge, Square(0, 0, 10));
    // The square alone would make a valid outline; this one node with a single edge discards the
    // whole graph.
    CNavigNode* spur = AddNode(one_edge, "spur", Vec3(20, 0, 0));
    one_edge->AddEdge(spur, one_edge->FindNode("n0"), 1);
    MakeGraph("empty");
    // A loop of two nodes (each with a second edge into the square, walked before them) is no
    // outline; the square makes the sector.
    CNavigGraph* pair = MakeGraph("pair");
    AddLoop(pair, Square(0, 20, 10), "a");
    CNavigNode* z0 = AddNode(pair, "z0", Vec3(30, 0, 20));
    CNavigNode* z1 = AddNode(pair, "z1", Vec3(32, 0, 20));
    // Each z node ends up with two edges and so passes the check that fails the spur. The loop of
    // two is then dropped without a report and without failing its graph.
    pair->AddEdge(z0, z1, 1);
    pair->AddEdge(z0, pair->FindNode("a0"), 1);
    pair->AddEdge(z1, z0, 1);
    pair->AddEdge(z1, pair->FindNode("a1"), 1);
    // A graph of another type is no sector.
    MakeSector("other", Square(0, 40, 10))->GetNodeData("CNavigGraph", "params")[0] = 1;
    Build();
    // Graphs that are rejected take no sector index, so "pair" is sector 0 although two graphs
    // were made before it.
    ASSERT_EQ(m_subdiv->GetSectorCount(), 1);
    EXPECT_STREQ(m_subdiv->GetSector(0)->GetName(), "pair");
    EXPECT_EQ(m_subdiv->GetRecord(0)->m_outlines.size(), 1u);
    EXPECT_THAT(TakeLines(true), ElementsAre(HasSubstr("one_edge:spur: invalid - check number of edges !"),
                                             HasSubstr("CAISectorSubdiv: invalid graph \"one_edge\""),
                                             HasSubstr("empty: graph size = 0"),
                                             HasSubstr("CAISectorSubdiv: invalid graph \"empty\"")));
    // The count follows the reported lines, not the graphs: each of the two bad graphs logs its
    // reason and then its name.
    EXPECT_EQ(m_subdiv->GetBuildErrors(), 4);
}

TEST_F(AISectorBuildTest, CrossingOutlinesFailTheSectorAndKeepTheUnsetBox)
{
    CNavigGraph* graph = MakeGraph("crossed");
    AddLoop(graph, Square(0, 0, 10), "a");
    AddLoop(graph, Square(5, 5, 10), "b");
    MakeSector("fine", Square(100, 0, 10));
    Build();
    // Unlike a rejected graph, one that fails in triangulation keeps its record and index, so
    // "fine" is sector 1.
    ASSERT_EQ(m_subdiv->GetSectorCount(), 2);
    EXPECT_THAT(TakeLines(true), ElementsAre(HasSubstr("CAISectorSubdiv: error triangulating sector \"crossed\"")));
    // The minimum lies above the maximum, so no point is inside this box.
    EXPECT_EQ(m_subdiv->GetRecord(0)->m_box_min, Vec3(1e9f, 1e9f, 1e9f));
    EXPECT_EQ(m_subdiv->GetRecord(0)->m_box_max, Vec3(-1e9f, -1e9f, -1e9f));
    float height = 0.0f;
    EXPECT_EQ(m_subdiv->FindSectorBelow(Vec3(2, 0, 2), &height), -1);
    EXPECT_EQ(m_subdiv->FindSectorBelow(Vec3(105, 0, 5), &height), 1);
}

TEST_F(AISectorBuildTest, SectorsWithinOneUnitAreNeighboursOnce)
{
    const struct {
        const char* name;
        float gap;
        bool neighbours;
    } cases[] = {{"shared edge", 0.0f, true}, {"gap 0.9", 0.9f, true}, {"gap 1.0", 1.0f, true}, {"gap 1.5", 1.5f, false},
                 {"far apart", 50.0f, false}};
    // The limit of one unit is inclusive. At gap 1.5 the grown boxes still overlap, a reaching x
    // 11 and b starting at 10.5, yet the sectors are no neighbours: overlapping boxes alone do not
    // decide it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the previous case's graphs out of the scene, so that indices 0 and 1 are this
        // case's a and b.
        m_scene->m_objects.clear();
        MakeSector("a", Square(0, 0, 10));
        MakeSector("b", Square(10 + c.gap, 0, 10));
        Build();
        CAISector* a = m_subdiv->GetSector(0);
        CAISector* b = m_subdiv->GetSector(1);
        EXPECT_EQ(a->IsNeighbour(b), c.neighbours);
        EXPECT_EQ(b->IsNeighbour(a), c.neighbours);
        EXPECT_EQ(a->GetNeighbours().size(), c.neighbours ? 1u : 0u);
        EXPECT_EQ(a->IsNeighbour(a), 0);
    }
}

TEST_F(AISectorBuildTest, WaypointsWithinFiveUnitsOfTheSurfaceJoinTheSector)
{
    MakeSector("floor", Square(0, 0, 10));
    CWaypointData* set = MakePlainSet("ai_waypoints");
    // The first point is 4.9 above the floor and joins, the second at 5.1 is too high, and the
    // third has no sector beneath it.
    AddWaypoints(set, {Vec3(2, 4.9f, 2), Vec3(5, 5.1f, 5), Vec3(50, 0, 50)});
    m_waypoints = set;
    Build(0);
    CAISector* sector = m_subdiv->GetSector(0);
    ASSERT_EQ(sector->GetWaypointCount(), 1);
    EXPECT_EQ(sector->GetWaypoint(0), 0);
    EXPECT_EQ(sector->GetWaypoint(1), -1);
    // The link goes both ways: the sector lists the waypoint's index and the waypoint points back
    // to the sector.
    EXPECT_EQ(set->GetWaypoint(0).object, sector);
    EXPECT_EQ(set->GetWaypoint(1).object, nullptr);
    EXPECT_EQ(set->GetWaypoint(2).object, nullptr);
    // Outside editor mode nothing is marked.
    EXPECT_EQ(set->GetWaypoint(1).flags & WPF_MARKED, 0u);
}

TEST_F(AISectorBuildTest, ClearingTheSectorsUnhooksTheirWaypoints)
{
    MakeSector("floor", Square(0, 0, 10));
    CWaypointData* set = MakePlainSet("ai_waypoints");
    AddWaypoints(set, {Vec3(2, 0, 2), Vec3(50, 0, 50)});
    CSceneObject* other = m_scene->Store(NewSceneObject<CSceneObject>(m_scene.get()));
    m_objects.emplace_back(other);
    m_waypoints = set;
    Build(0);
    ASSERT_EQ(set->GetWaypoint(0).object, m_subdiv->GetSector(0));
    // Attached after the build, so that Clear meets one waypoint pointing to its own sector and
    // one pointing elsewhere. It has to compare the pointer before resetting it.
    set->SetWaypointObject(1, other);
    m_subdiv->Clear();
    EXPECT_EQ(set->GetWaypoint(0).object, nullptr) << "its sector is deleted";
    EXPECT_EQ(set->GetWaypoint(1).object, other) << "what other code attached stays";
}

TEST_F(AISectorBuildTest, InEditorModeAWaypointTooHighAboveItsSectorIsMarked)
{
    for (int32_t editor_mode : {0, 1}) {
        SCOPED_TRACE(editor_mode);
        CFilesCore core;
        core.SetEditorMode(editor_mode);
        // The scene is made again for each mode because it takes the core at construction. The
        // objects of the old scene go first.
        m_objects.clear();
        m_scene = std::make_unique<scene_support::CTestScene>(&core);
        m_scene->m_sim_ctx = &m_world;
        m_scene->m_subdivision = &m_subdivision;
        MakeSector("floor", Square(0, 0, 10));
        CWaypointData* set = MakePlainSet("ai_waypoints");
        // The third point is 6 high but has no sector beneath it: height alone does not mark a
        // waypoint.
        AddWaypoints(set, {Vec3(2, 4.9f, 2), Vec3(5, 5.1f, 5), Vec3(50, 6, 50)});
        m_waypoints = set;
        Build(0);
        EXPECT_EQ(set->GetWaypoint(0).flags & WPF_MARKED, 0u);
        EXPECT_EQ(set->GetWaypoint(1).flags & WPF_MARKED, editor_mode ? uint32_t(WPF_MARKED) : 0u);
        EXPECT_EQ(set->GetWaypoint(2).flags & WPF_MARKED, 0u) << "no sector below";
        // The core is local to this pass of the loop, so the scene built on it, and what was built
        // on that scene, have to go before the pass ends.
        m_subdiv.reset();
        m_objects.clear();
        m_scene.reset();
    }
}

TEST_F(AISectorBuildTest, AnEmptySceneHasNoProbeMeshAndAnswersNone)
{
    Build();
    EXPECT_EQ(m_subdiv->GetProbeMesh(), nullptr);
    float height = 7.0f;
    // The count starts at -1 so that the 0 expected below proves the query writes it even when
    // there is no mesh to search.
    int32_t triangles[4], count = -1, sector = -2;
    EXPECT_EQ(m_subdiv->FindTrianglesBelow(Vec3(0, 0, 0), triangles, 4, &count, &height, 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_subdiv->FindSectorBelow(Vec3(0, 0, 0), &height), -1);
    EXPECT_EQ(m_subdiv->TraceSector(Vec3(0, 10, 0), Vec3(0, -10, 0), &sector), 0);
    EXPECT_EQ(m_subdiv->FindSectorByName("room"), nullptr);
    EXPECT_EQ(m_subdiv->GetSector(0), nullptr);
}

}  // namespace
}  // namespace navigation_test
