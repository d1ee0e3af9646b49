// The constraint bodies on a test scene: none without graphs, the navigation graph object or
// static bodies; the walls of an upright static box (and none from a box whose category asks to
// be left out, or from a disabled one); rebuilt and removed with their shapes.
#include "quorv_sim_fixture.h"

#include "support/scene/test_scene.h"

namespace quorv_test {
namespace {

class QuorvConstraintTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        Ctx().SetScene(&m_scene);
    }
    // A static body with one upright box of half extents (1, 2, 3) at (0, 5, 0).
    CQuorvRBody* StaticBox()
    {
        CQuorvRBody* body = Body(2);
        body->SetPrimitiveBox(Vec3(1, 2, 3));
        body->SetWorldTM(Placement(0, 0, Vec3(0, 5, 0)));
        return body;
    }

    scene_support::CTestScene m_scene;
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
    GTEST_SKIP() << "the walls of \"NAVIGATION_CONSTR\" and \"PLAYER_CONSTR\" waypoint graphs and of the "
                    "\"navigation_agents_constr\" graph come with the waypoint data and the navigation graph, "
                    "which are not built yet";
}

} // namespace
} // namespace quorv_test
