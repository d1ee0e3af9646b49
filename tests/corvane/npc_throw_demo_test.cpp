// An NPC's grenade throw test on the demo level: the whole engine started as
// corvane starts it, an NPC of the demo soldier on the floor. A target 150
// away across the floor is reached on the low arc; a wall put between them
// blocks every speed and is named as what blocks.
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "game/client/client_game.h"
#include "geometry/model/anim_model.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "support/scene/box_node.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr float kGravity = 98.1f;

class NpcThrowDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    static CScene* Scene() { return dynamic_cast<CScene*>(s_engine->Core()->GetScene()); }

    static CDemoEngine* s_engine;
};

CDemoEngine* NpcThrowDemo::s_engine = nullptr;

TEST_F(NpcThrowDemo, AThrowFindsTheLowArcAcrossTheFloorAndNamesTheFloorWhenItBlocksEverySpeed)
{
    ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
    CClientGame* game = s_engine->Game();
    CScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    CSceneObject* floor = scene->ObjectForName("floor");
    ASSERT_NE(floor, nullptr);
    Vec3 low, high;
    floor->GetCurrentBox(&low, &high);
    const Vec3 middle(0.5f * (low.x + high.x), high.y, 0.5f * (low.z + high.z));

    auto* model = dynamic_cast<CAnimModel*>(scene->CreateByFactory(CAnimModel::kFactoryName));
    ASSERT_NE(model, nullptr);
    model->SetName("grenadier");
    ASSERT_EQ(model->SetModel("DEMO\\soldier"), 1);
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(middle);
    model->SetLocalTM(at, 0);
    ASSERT_EQ(scene->GetObjects()->AddObject(model), 1);
    ASSERT_EQ(model->EstablishSceneLinks(), 1);
    auto agent = std::make_unique<CCustomAgent>(game, model);
    model->BindGameObject(agent.get());

    const Vec3 from = Vec3Add(middle, Vec3(0, 18, 0));
    const Vec3 across = Vec3Add(middle, Vec3(150, 1.5f, 0));
    Vec3 low_arc, high_arc;
    CSceneObject* blocker = floor;
    ASSERT_TRUE(agent->TestThrowTrajectory(from, across, 2.0f, 350.0f, nullptr, false, &low_arc, &blocker));
    EXPECT_EQ(blocker, nullptr);
    ASSERT_GT(low_arc.x, 0.0f);
    const float t = 150.0f / low_arc.x;
    EXPECT_NEAR(from.y + low_arc.y * t - 0.5f * kGravity * t * t, across.y, 0.5f) << "it comes down on the target";
    ASSERT_TRUE(agent->TestThrowTrajectory(from, across, 2.0f, 350.0f, nullptr, true, &high_arc, nullptr));
    EXPECT_LT(low_arc.y, high_arc.y) << "the low arc is the flatter one";

    // A wall halfway, higher than any of the arcs.
    auto wall = std::make_unique<scene_support::CBoxNode>(scene);
    wall->SetName("wall");
    wall->SetBox(Vec3Add(middle, Vec3(70, -10, -1000)), Vec3Add(middle, Vec3(80, 5000, 1000)));
    ASSERT_EQ(scene->GetObjects()->AddObject(wall.get()), 1);
    ASSERT_EQ(wall->EstablishSceneLinks(), 1);
    Vec3 velocity(1, 1, 1);
    EXPECT_FALSE(agent->TestThrowTrajectory(from, across, 2.0f, 350.0f, nullptr, false, &velocity, &blocker));
    EXPECT_EQ(blocker, wall.get());
    EXPECT_EQ(velocity.x, 0.0f);
    wall->UnmapFromSubdivision(wall.get());
    scene->RemoveObject(wall.get());

    model->BindGameObject(nullptr);
    agent.reset();
}

}  // namespace
