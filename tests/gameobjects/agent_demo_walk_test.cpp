// An agent walking for real: the generated demo level loaded by the game into
// a scene whose physics context is the plug-in's, its waypoint set "ai_waypoints"
// the path search's, the generated soldier made an agent by the game's factory
// and told "SetupMoveTo" across the floor, then stepped at fixed 1/60 s frames.
#include "model_fixture.h"

#include "core/entity/entity_mgr.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/agent/agent.h"
#include "navigation/waypoint_data.h"
#include "physics/iface/phys_agent.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/prefab/prefab_mgr.h"
#include "support/anim/demo_anim_setup.h"
#include "support/game/minimal_game.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace gameobjects_test {
namespace {

// The staged demo as the game's core: its entities and prefabs, the plug-in's physics, and the
// fixture's animation engine and graph server.
class CDemoWalkCore : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    CPrefabMgrIface* GetPrefabMgr() override { return &m_prefabs; }
    CEntityMgr* GetEntityMgr() override { return &m_entities; }
    CPhysicsEngineIface* GetPhysics() override { return m_physics; }
    CAnimEngineIface* GetAnimEngine() override { return m_anim; }
    CMAnimServerIface* GetMAnimServer() override { return m_manim; }
    CPrefabMgr m_prefabs{this};
    CEntityMgr m_entities{this};
    CPhysicsEngineIface* m_physics = nullptr;
    CAnimEngineIface* m_anim = nullptr;
    CMAnimServerIface* m_manim = nullptr;
};

using AgentDemoWalkTest = ModelObjectTest;

TEST_F(AgentDemoWalkTest, AnAgentToldToMoveAcrossTheDemoFloorArrivesAlongThePath)
{
    // The records of the level's objects are the demo's data extensions.
    ASSERT_EQ(DefineExtensions(ReadDemoText(CORVANE_DEMO_STAGED "/DATA/DDE/engine.dde")), 1) << TakeErrors();
    CDemoWalkCore engine(CORVANE_DEMO_STAGED "/");
    auto* device = new CRecordingRendDevice(&engine);
    device->Init(64, 64, 0, 0, nullptr, nullptr);
    engine.m_core_render.SetRenderDevice(device);
    ASSERT_EQ(engine.m_entities.Init(), 1);
    ASSERT_EQ(GetCoreLinkList().Walk(&engine), 0);
    CQuorvPhysicsEngine physics(&engine);
    engine.m_physics = &physics;
    CMinimalGame game(&engine);
    game.m_device = device;
    GetGamesLinkList().Walk(&game);
    std::unique_ptr<CBaseObject> loaded(game.LoadScene("demo.scn_txt"));
    auto* scene = dynamic_cast<CScene*>(loaded.get());
    ASSERT_NE(scene, nullptr) << TakeErrors();
    auto* waypoints = dynamic_cast<CWaypointData*>(scene->GetAIWaypoints());
    ASSERT_NE(waypoints, nullptr);
    ASSERT_EQ(waypoints->IsNavigationReady(), 1);
    // The floor collides through its mesh, which the models of this headless load leave unread: a
    // static box of the floor's extent (16 x 16 about (0, 0, -6), its top at 0) stands for it.
    auto* context = static_cast<CQuorvSimCtx*>(scene->GetPhysSimCtx());
    ASSERT_EQ(context->FindBodyOfObject(scene->ObjectForName("floor"), 0), nullptr);
    auto* floor = static_cast<CQuorvRBody*>(context->CreatePhysObj(PHT_RIGID, 2));
    ASSERT_NE(floor, nullptr);
    floor->SetPrimitiveBox(Vec3(8, 0.5f, 8));
    Matrix44 below;
    below.SetIdentity();
    below.SetTranslation(Vec3(0, -0.5f, -6));
    floor->SetWorldTM(below);
    ASSERT_EQ(context->RebuildStaticSubdiv(), 1);
    // The level's models load without animation; the soldier is animated.
    engine.m_anim = m_anim.get();
    engine.m_manim = m_server.get();

    // The soldier on waypoint 1 (-6, 0, 0); the goal is waypoint 9 (6, 0, -12), the floor's far corner.
    auto* placed = NewSceneObject<CSoldierModel>(scene);
    ASSERT_EQ(placed->Build(m_skeleton), 1);
    placed->SetName("walker");
    Matrix44 start;
    start.SetIdentity();
    start.SetTranslation(Vec3(-6, 0, 0));
    placed->SetLocalTM(start, 1);
    ASSERT_EQ(scene->GetObjects()->AddObject(placed), 1);
    std::unique_ptr<CAgent> agent(dynamic_cast<CAgent*>(game.CreateGameObject("game_agent", placed, nullptr)));
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(game.AddToSimulation(agent.get()), 1);
    ASSERT_NE(agent->GetPhysAgent(), nullptr);
    TakeErrors();

    const Vec3 goal(6, 0, -12);
    CAgent::MoveRequest request;
    request.target = goal;
    ASSERT_EQ(agent->SetupMoveTo(request), 1);
    const CAgent::t_motion_state& motion = agent->GetMotionState();
    ASSERT_GE(motion.path_length, 3) << "a path over the waypoints";
    std::vector<Vec3> path(motion.path, motion.path + motion.path_length);
    std::vector<float> nearest(path.size(), 1e9f);
    const float dt = 1.0f / 60.0f;
    int frames = 0;
    float lowest = 0.0f;
    for (; frames < 300 && !(agent->GetMoveMode() == 0 && agent->IsLocomotionFinished()); ++frames) {
        game.m_time += dt;
        context->Step(dt, nullptr);
        agent->OnUpdate(game.m_time, dt);
        const Vec3 at = placed->GetWorldTM().GetTranslation();
        lowest = std::min(lowest, at.y);
        for (size_t i = 0; i < path.size(); ++i)
            nearest[i] = std::min(nearest[i], std::hypot(at.x - path[i].x, at.z - path[i].z));
    }
    EXPECT_LT(frames, 300) << "arrived within 5 s";
    EXPECT_EQ(agent->GetMoveMode(), 0);
    EXPECT_EQ(agent->IsLocomotionFinished(), 1);
    const Vec3 end = placed->GetWorldTM().GetTranslation();
    EXPECT_LT(std::hypot(end.x - goal.x, end.z - goal.z), 0.5f);
    EXPECT_GT(lowest, -0.01f) << "on the floor all the way";
    // The mover cuts the path's corners (6 apart) but passes each point closer than its
    // neighbours, and the middle waypoint (0, -6) on its way.
    for (size_t i = 0; i < path.size(); ++i)
        EXPECT_LT(nearest[i], 4.5f) << "point " << i << " (" << path[i].x << ", " << path[i].z << ")";
    const auto middle = std::find_if(path.begin(), path.end(), [](const Vec3& p) { return p.x == 0 && p.z == -6; });
    ASSERT_NE(middle, path.end());
    EXPECT_LT(nearest[size_t(middle - path.begin())], 0.5f);

    game.RemoveFromSimulation(agent.get(), 0);
    agent.reset();
    context->DestroyPhysObj(floor);
    engine.SetScene(nullptr);
    loaded.reset();
}

}  // namespace
}  // namespace gameobjects_test
