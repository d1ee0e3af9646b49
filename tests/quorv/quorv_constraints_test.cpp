// The constraint bodies on a test scene: none without graphs, the navigation graph object or
// static bodies; the walls of an upright static box (and none from a box whose category asks to
// be left out, or from a disabled one); the walls along the edges of the "NAVIGATION_CONSTR..."
// and "PLAYER_CONSTR..." waypoint sets and of the navigation graph; rebuilt and removed with
// their shapes.
#include "quorv_sim_fixture.h"

#include "navigation/graph/navig_graph.h"
#include "navigation/waypoint_data.h"
#include "support/scene/test_scene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace quorv_test {
namespace {

class QuorvConstraintTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        Ctx().SetScene(&m_scene);
    }
    void TearDown() override
    {
        m_sets.clear();  // their names leave the string table before the kernel stops
        QuorvSimTest::TearDown();
    }
    // A static body with one upright box of half extents (1, 2, 3) at (0, 5, 0).
    CQuorvRBody* StaticBox()
    {
        CQuorvRBody* body = Body(2);
        body->SetPrimitiveBox(Vec3(1, 2, 3));
        body->SetWorldTM(Placement(0, 0, Vec3(0, 5, 0)));
        return body;
    }
    // A waypoint set of the scene with the waypoints and the edges between them (index pairs).
    CWaypointData* WaypointSet(const char* name, const std::vector<Vec3>& points,
                               const std::vector<std::pair<int32_t, int32_t>>& edges)
    {
        auto* set = NewSceneObject<CWaypointData>(&m_scene);
        set->SetName(name);
        m_sets.emplace_back(set);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(set->AddWaypoint(points[i], int32_t(i) + 1), int32_t(i) + 1);
        for (const auto& [a, b] : edges)
            set->AddEdge(a, b);
        return m_scene.Store(set);
    }
    // The walls of a constraint body's shape as "x0 y0 z0 - x1 y1 z1 h flags" lines, sorted.
    static std::vector<std::string> Walls(CQuorvRBody* body)
    {
        std::vector<std::string> walls;
        auto* shape = static_cast<CQuorvCDShapeRigid*>(body->GetShape());
        for (int i = 0; i < shape->GetPrimitiveCount(); ++i) {
            const ShapeRecord* wall = shape->GetPrim(i);
            EXPECT_EQ(wall->code, SHAPE_WALL);
            char line[160];
            snprintf(line, sizeof line, "%g %g %g - %g %g %g %g %u", wall->params[0], wall->params[1],
                     wall->params[2], wall->params[3], wall->params[4], wall->params[5], wall->params[6],
                     wall->flags);
            walls.emplace_back(line);
        }
        std::sort(walls.begin(), walls.end());
        return walls;
    }

    scene_support::CTestScene m_scene;
    std::vector<std::unique_ptr<CWaypointData>> m_sets;
};

TEST_F(QuorvConstraintTest, AnEmptySceneGetsNoConstraintBodies)
{
    EXPECT_EQ(Ctx().BuildConstraints(), 1);
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr);
    EXPECT_EQ(Ctx().GetPlayerConstraint(), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 0) << "the empty shapes were deleted";
    Body(1)->SetPrimitiveBox(Vec3(1, 1, 1));  // a moving body has no footprint
    EXPECT_EQ(Ctx().RebuildConstraints(), 1);
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr);
}

TEST_F(QuorvConstraintTest, AStaticUprightBoxGivesTheNavigationConstraintFourWalls)
{
    StaticBox();
    ASSERT_EQ(Ctx().BuildConstraints(), 1);
    CQuorvRBody* walls = Ctx().GetNavigationConstraint();
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(Ctx().GetPlayerConstraint(), nullptr) << "no player graphs";
    EXPECT_EQ(Ctx().GetBodyFlags(walls), 0x11u);
    EXPECT_EQ(walls->GetCategoryMask(), uint32_t(QBC_NAVIGATION_CONSTRAINT));
    EXPECT_EQ(walls->worldTM.m[0], 1.0f);
    EXPECT_EQ(walls->worldTM.m[7], 0.0f);
    auto* shape = static_cast<CQuorvCDShapeRigid*>(walls->GetShape());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->GetPrimitiveCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const ShapeRecord* wall = shape->GetPrim(i);
        EXPECT_EQ(wall->code, SHAPE_WALL);
        EXPECT_EQ(wall->params[1], 3.0f) << "from the box's bottom";
        EXPECT_EQ(wall->params[6], 20.0f) << "at least the constraint height";
        EXPECT_EQ(wall->flags, 2u);
    }
    ASSERT_NE(walls->GetPrimitiveRoot(), nullptr) << "the body reads the shape's tree";

    // Rebuilt: the old body and shape go, a new pair comes; removed: both go.
    EXPECT_EQ(Ctx().RebuildConstraints(), 1);
    EXPECT_NE(Ctx().GetNavigationConstraint(), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), 2);
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 1);
    Ctx().RemoveConstraints();
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), 1);
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 0);
}

TEST_F(QuorvConstraintTest, StaticBodiesLeftOutOrDisabledGiveNoWalls)
{
    CQuorvRBody* left_out = StaticBox();
    left_out->SetCategoryFlag(2, 0);  // sets 0x10000
    CQuorvRBody* disabled = StaticBox();
    disabled->EnablePhysics(0);
    EXPECT_EQ(Ctx().BuildConstraints(), 1);
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr);
    left_out->SetCategoryFlag(2, 1);
    EXPECT_EQ(Ctx().BuildConstraints(), 1);
    ASSERT_NE(Ctx().GetNavigationConstraint(), nullptr);
    EXPECT_EQ(Ctx().GetNavigationConstraint()->GetShape()->GetPrimitiveCount(), 4) << "one box's walls";
}

TEST_F(QuorvConstraintTest, WaypointGraphsGiveWallsAlongTheirEdges)
{
    const std::vector<Vec3> corner = {Vec3(0, 1, 0), Vec3(10, 2, 0), Vec3(10, 3, 10)};
    WaypointSet("NAVIGATION_CONSTR", corner, {{0, 1}, {1, 2}});
    WaypointSet("PLAYER_CONSTR_north", {Vec3(-5, 0, -5), Vec3(5, 0, -5)}, {{1, 0}});
    // Neither prefix (the compare is exact), and a navigation set without edges.
    WaypointSet("navigation_constr", corner, {{0, 1}});
    WaypointSet("PLAYER_CONST", corner, {{0, 2}});
    WaypointSet("NAVIGATION_CONSTR_empty", corner, {});

    ASSERT_EQ(Ctx().BuildConstraints(), 1);
    CQuorvRBody* navigation = Ctx().GetNavigationConstraint();
    CQuorvRBody* player = Ctx().GetPlayerConstraint();
    ASSERT_NE(navigation, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Walls(navigation), (std::vector<std::string>{"0 1 0 - 10 2 0 20 2", "10 2 0 - 10 3 10 20 2"}))
        << "one wall from the first waypoint to the second per edge";
    EXPECT_EQ(navigation->GetCategoryMask(), uint32_t(QBC_NAVIGATION_CONSTRAINT));
    EXPECT_EQ(Walls(player), (std::vector<std::string>{"5 0 -5 - -5 0 -5 20 4"}));
    EXPECT_EQ(player->GetCategoryMask(), uint32_t(QBC_PLAYER_CONSTRAINT));
    for (CQuorvRBody* body : {navigation, player}) {
        EXPECT_EQ(Ctx().GetBodyFlags(body), 0x11u);
        EXPECT_EQ(body->worldTM.m[3], 0.0f);
        EXPECT_NE(body->GetPrimitiveRoot(), nullptr);
    }

    // The static bodies' footprints join the navigation walls only.
    StaticBox();
    ASSERT_EQ(Ctx().RebuildConstraints(), 1);
    EXPECT_EQ(Ctx().GetNavigationConstraint()->GetShape()->GetPrimitiveCount(), 2 + 4);
    EXPECT_EQ(Ctx().GetPlayerConstraint()->GetShape()->GetPrimitiveCount(), 1);
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 2);
    Ctx().RemoveConstraints();
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 0);
}

TEST_F(QuorvConstraintTest, TheAgentsNavigationGraphGivesAWallAlongEachEdge)
{
    // A waypoint set of the name is a helper of another kind: not the graph.
    WaypointSet("navigation_agents_constr", {Vec3(0, 0, 0), Vec3(1, 0, 0)}, {{0, 1}});
    EXPECT_EQ(m_scene.ObjectForNameTypeRTTI("navigation_agents_constr", 7, 2), nullptr);
    m_scene.m_objects.clear();

    std::unique_ptr<CNavigGraph> graph(m_scene.Store(NewSceneObject<CNavigGraph>(&m_scene)));
    graph->SetName("navigation_agents_constr");
    graph->CreateNode(Vec3(0, 0, 0), nullptr);
    graph->CreateNode(Vec3(10, 0, 0), nullptr);
    graph->CreateNode(Vec3(10, 0, 10), nullptr);
    EXPECT_EQ(m_scene.ObjectForNameTypeRTTI("navigation_agents_constr", 7, 2), graph.get());
    // A graph without edges: no navigation constraint, and no shape left behind.
    ASSERT_EQ(Ctx().RebuildConstraints(), 1);
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr);
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 0);

    graph->AddEdgeByName("NODE0", "NODE1", 0);
    graph->AddEdgeByName("NODE1", "NODE2", 0);
    ASSERT_EQ(Ctx().RebuildConstraints(), 1);
    CQuorvRBody* body = Ctx().GetNavigationConstraint();
    ASSERT_NE(body, nullptr);
    const std::vector<std::string> expected = {"0 0 0 - 10 0 0 20 2", "10 0 0 - 10 0 10 20 2"};
    EXPECT_EQ(Walls(body), expected);
    EXPECT_EQ(body->GetCategoryMask(), uint32_t(QBC_NAVIGATION_CONSTRAINT));
    Ctx().RemoveConstraints();
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 0);
    m_scene.m_objects.clear();
}

} // namespace
} // namespace quorv_test
