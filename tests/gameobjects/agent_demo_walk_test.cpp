// An agent walking for real: the generated demo level loaded by the game into
// a scene whose physics context is the plug-in's, its waypoint set "ai_waypoints"
// the path search's, the generated soldier made an agent by the game's factory
// and told "SetupMoveTo" across the floor or to roll aside, then stepped at
// fixed 1/60 s frames.
#include "model_fixture.h"

#include "core/entity/entity_mgr.h"
#include "foundation/rtti/link_lists.h"
#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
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

class AgentDemoWalkTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        // The records of the level's objects are the demo's data extensions.
        ASSERT_EQ(DefineExtensions(ReadDemoText(CORVANE_DEMO_STAGED "/DATA/DDE/engine.dde")), 1) << TakeErrors();
        m_demo = std::make_unique<CDemoWalkCore>(CORVANE_DEMO_STAGED "/");
        auto* device = new CRecordingRendDevice(m_demo.get());
        device->Init(64, 64, 0, 0, nullptr, nullptr);
        m_demo->m_core_render.SetRenderDevice(device);
        ASSERT_EQ(m_demo->m_entities.Init(), 1);
        ASSERT_EQ(GetCoreLinkList().Walk(m_demo.get()), 0);
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_demo.get());
        m_demo->m_physics = m_physics.get();
        m_level_game = std::make_unique<CMinimalGame>(m_demo.get());
        m_level_game->m_device = device;
        GetGamesLinkList().Walk(m_level_game.get());
        m_loaded.reset(m_level_game->LoadScene("demo.scn_txt"));
        m_level = dynamic_cast<CScene*>(m_loaded.get());
        ASSERT_NE(m_level, nullptr) << TakeErrors();
        // The floor collides through its mesh, which the models of this headless load leave
        // unread: a static box of the floor's extent (160 x 160 about (0, 0, -60), its top at 0)
        // stands for it.
        m_context = static_cast<CQuorvSimCtx*>(m_level->GetPhysSimCtx());
        ASSERT_EQ(m_context->FindBodyOfObject(m_level->ObjectForName("floor"), 0), nullptr);
        m_floor = static_cast<CQuorvRBody*>(m_context->CreatePhysObj(PHT_RIGID, 2));
        ASSERT_NE(m_floor, nullptr);
        m_floor->SetPrimitiveBox(Vec3(80, 5, 80));
        Matrix44 below;
        below.SetIdentity();
        below.SetTranslation(Vec3(0, -5, -60));
        m_floor->SetWorldTM(below);
        ASSERT_EQ(m_context->RebuildStaticSubdiv(), 1);
        // The level's models load without animation; the soldier is animated.
        m_demo->m_anim = m_anim.get();
        m_demo->m_manim = m_server.get();
    }
    void TearDown() override
    {
        if (m_agent)
            m_level_game->RemoveFromSimulation(m_agent.get(), 0);
        m_agent.reset();
        if (m_floor)
            m_context->DestroyPhysObj(m_floor);
        if (m_demo)
            m_demo->SetScene(nullptr);
        m_loaded.reset();
        m_level_game.reset();
        m_physics.reset();
        m_demo.reset();
        ModelObjectTest::TearDown();
    }
    // The generated soldier at the point, made an agent by the game's factory and started.
    CAgent* Soldier(const Vec3& at)
    {
        m_placed = NewSceneObject<CSoldierModel>(m_level);
        EXPECT_EQ(m_placed->Build(m_skeleton), 1);
        m_placed->SetName("walker");
        Matrix44 start;
        start.SetIdentity();
        start.SetTranslation(at);
        m_placed->SetLocalTM(start, 1);
        EXPECT_EQ(m_level->GetObjects()->AddObject(m_placed), 1);
        m_agent.reset(dynamic_cast<CAgent*>(m_level_game->CreateGameObject("game_agent", m_placed, nullptr)));
        if (!m_agent)
            return nullptr;
        EXPECT_EQ(m_level_game->AddToSimulation(m_agent.get()), 1);
        TakeErrors();
        return m_agent->GetPhysAgent() ? m_agent.get() : nullptr;
    }
    // One frame of 1/60 s: the physics context's step, the agent's update, then its pose made at
    // the frame's time as the frame's drawing asks for it (the biped graph runs then).
    void Frame()
    {
        m_level_game->m_time += kFrame;
        m_context->Step(kFrame, nullptr);
        m_agent->OnUpdate(m_level_game->m_time, kFrame);
        CAnimSequencer* sequencer = m_agent->GetModelAnimObject()->GetSequencer();
        sequencer->SetTime(m_level_game->m_time);
        sequencer->AccessMatrixCache(1);
    }
    Vec3 At() const { return m_placed->GetWorldTM().GetTranslation(); }

    static constexpr float kFrame = 1.0f / 60.0f;
    std::unique_ptr<CDemoWalkCore> m_demo;
    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CMinimalGame> m_level_game;
    std::unique_ptr<CBaseObject> m_loaded;
    CScene* m_level = nullptr;
    CQuorvSimCtx* m_context = nullptr;
    CQuorvRBody* m_floor = nullptr;
    CSoldierModel* m_placed = nullptr;
    std::unique_ptr<CAgent> m_agent;
};

TEST_F(AgentDemoWalkTest, AnAgentToldToMoveAcrossTheDemoFloorArrivesAlongThePath)
{
    auto* waypoints = dynamic_cast<CWaypointData*>(m_level->GetAIWaypoints());
    ASSERT_NE(waypoints, nullptr);
    ASSERT_EQ(waypoints->IsNavigationReady(), 1);
    // The soldier on waypoint 1 (-60, 0, 0); the goal is waypoint 9 (60, 0, -120), the floor's far
    // corner, some 170 away at the agent's 25 a second.
    CAgent* agent = Soldier(Vec3(-60, 0, 0));
    ASSERT_NE(agent, nullptr);
    const Vec3 goal(60, 0, -120);
    std::vector<CScriptValue> values;
    for (float coordinate : {goal.x, goal.y, goal.z})
        values.push_back(CScriptValue::Float(coordinate));
    t_script_params params{values.data(), int32_t(values.size())};
    CScriptValue moved = CScriptValue::Int(0);
    agent->CallExportFunc(agent->GetExportedFuncHandle("SetupMoveTo"), &params, &moved);
    ASSERT_EQ(moved.value.i, 1);
    const CAgent::t_motion_state& motion = agent->GetMotionState();
    ASSERT_GE(motion.path_length, 3) << "a path over the waypoints";
    std::vector<Vec3> path(motion.path, motion.path + motion.path_length);
    std::vector<float> nearest(path.size(), 1e9f);
    int frames = 0;
    float lowest = 0.0f;
    for (; frames < 600 && !(agent->GetMoveMode() == 0 && agent->IsLocomotionFinished()); ++frames) {
        Frame();
        const Vec3 at = At();
        lowest = std::min(lowest, at.y);
        for (size_t i = 0; i < path.size(); ++i)
            nearest[i] = std::min(nearest[i], std::hypot(at.x - path[i].x, at.z - path[i].z));
    }
    EXPECT_LT(frames, 600) << "arrived within 10 s";
    EXPECT_EQ(agent->GetMoveMode(), 0);
    EXPECT_EQ(agent->IsLocomotionFinished(), 1);
    const Vec3 end = At();
    EXPECT_LT(std::hypot(end.x - goal.x, end.z - goal.z), 5.0f);
    EXPECT_GT(lowest, -0.1f) << "on the floor all the way";
    // The mover cuts the path's corners (60 apart) but passes each point closer than its
    // neighbours, and the middle waypoint (0, -60) on its way.
    for (size_t i = 0; i < path.size(); ++i)
        EXPECT_LT(nearest[i], 45.0f) << "point " << i << " (" << path[i].x << ", " << path[i].z << ")";
    const auto middle = std::find_if(path.begin(), path.end(), [](const Vec3& p) { return p.x == 0 && p.z == -60; });
    ASSERT_NE(middle, path.end());
    EXPECT_LT(nearest[size_t(middle - path.begin())], 5.0f);
}

TEST_F(AgentDemoWalkTest, ADodgeRollCarriesTheAgentSidewaysUntilTheBipedEndsIt)
{
    // The soldier in the floor's middle rolls toward +x (manoeuvre index 2, the biped's dodge roll).
    CAgent* agent = Soldier(Vec3(0, 0, -60));
    ASSERT_NE(agent, nullptr);
    Frame();
    agent->SetVelocity(25.0f);
    const float side[4] = {1, 0, 0, 0};
    ASSERT_EQ(agent->StartManoeuvre(2, side, 0), 1);
    int frames = 0;
    float fastest = 0.0f;
    for (; frames < 300 && agent->GetMoveMode() == 5; ++frames) {
        Frame();
        if (agent->GetMoveMode() == 5)
            fastest = std::max(fastest, agent->GetVelocity());
    }
    EXPECT_LT(frames, 300) << "the roll ends";
    EXPECT_EQ(agent->GetMoveMode(), 0);
    EXPECT_EQ(agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(agent->GetVelocity(), 25.0f) << "the velocity back";
    // The demo's roll covers 20 units sideways; its speed is the record's, scaled by 0.9 to 1.1.
    EXPECT_GT(fastest, 0.0f);
    EXPECT_LT(fastest, 100.0f);
    const Vec3 end = At();
    EXPECT_NEAR(end.x, 20.0f, 5.0f) << "along +x";
    EXPECT_NEAR(end.z, -60.0f, 0.5f);
    EXPECT_NEAR(end.y, 0.0f, 0.1f);
}

}  // namespace
}  // namespace gameobjects_test
