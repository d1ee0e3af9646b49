// The agent made by the game's factory on the generated soldier in a full
// scene whose physics context is the plug-in's: its physics agent, sector
// agent and listener, the transform tolerance, and turning toward a look-at
// point, standing and moving.
#include "model_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "game/soundscape/ai_soundscape.h"
#include "gameobjects/agent/agent.h"
#include "navigation/sectors/ai_agent.h"
#include "physics/iface/phys_agent.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace gameobjects_test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

class AgentPhysicsTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
        ASSERT_NE(m_world->GetAISoundscape(), nullptr);
        m_sector_agents = CAIAgent::GetLiveCount();
        GetGamesLinkList().Walk(m_game.get());
    }
    void TearDown() override
    {
        if (m_agent) {
            m_game->RemoveFromSimulation(m_agent.get(), 0);
            m_agent.reset();
        }
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        ModelObjectTest::TearDown();
    }
    // The soldier at the origin facing +z with an agent made by the game's factory and started.
    CAgent* Started()
    {
        auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        placed->SetName("soldier");
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        CGameSimObjectIface* made = m_game->CreateGameObject("game_agent", placed, nullptr);
        m_agent.reset(dynamic_cast<CAgent*>(made));
        EXPECT_NE(m_agent, nullptr);
        if (!m_agent)
            return nullptr;
        EXPECT_EQ(m_game->AddToSimulation(m_agent.get()), 1) << TakeLines();
        return m_agent.get();
    }
    // Runs the agent's updates (the physics context is not stepped); the game time follows.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_time += kDt;
            m_agent->OnUpdate(m_time, kDt);
        }
    }
    Vec3 Forward()
    {
        Vec3 forward;
        m_agent->GetForwardDir(&forward);
        return forward;
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    std::unique_ptr<CAgent> m_agent;
    int32_t m_sector_agents = 0;
    float m_time = 0.0f;
};

TEST_F(AgentPhysicsTest, TheFactoryAgentHasItsPartsAndLeavesNothingBehind)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    CPhysAgentAI* mover = agent->GetPhysAgent();
    ASSERT_NE(mover, nullptr);
    float height = 0.0f, radius = 0.0f;
    agent->GetCollisionSize(&height, &radius);
    EXPECT_EQ(height, 18.0f);
    EXPECT_EQ(radius, 2.0f);
    EXPECT_EQ(agent->GetVelocity(), 25.0f);
    EXPECT_EQ(agent->GetHeight(), 18.0f);
    float angle = 0.0f, rate = 0.0f;
    mover->GetTurning(&angle, &rate);
    EXPECT_EQ(angle, 1.0471976f);
    EXPECT_EQ(rate, 9.424778f);
    EXPECT_NE(mover->TestFlags(0x2), 0);
    EXPECT_EQ(mover->IsPhysicsEnabled(), 1);
    EXPECT_EQ(agent->GetIdleIndex(), 0);
    EXPECT_EQ(agent->GetAgent(), static_cast<CGameAgentIface*>(agent));
    int bound = 0;
    for (int i = 0; i < CAgent::kBoneCount; ++i)
        bound += agent->GetBone(i) != nullptr;
    EXPECT_EQ(bound, CAgent::kBoneCount);
    Matrix44 head;
    EXPECT_EQ(agent->GetRefPointMatrix(1, &head), 1);
    ASSERT_NE(agent->GetHearing(), nullptr);
    EXPECT_EQ(m_world->GetAISoundscape()->GetRegisteredCount(), 1);

    ASSERT_EQ(m_game->RemoveFromSimulation(agent, 0), 1);
    EXPECT_EQ(agent->GetPhysAgent(), nullptr);
    EXPECT_EQ(agent->GetAIAgent(), nullptr);
    EXPECT_EQ(CAIAgent::GetLiveCount(), m_sector_agents);
    m_agent.reset();
    EXPECT_EQ(m_world->GetAISoundscape()->GetRegisteredCount(), 0);
}

TEST_F(AgentPhysicsTest, OnlyAPhysicsMoveBeyondTheToleranceMovesTheSceneObjectAndATeleportMovesBoth)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    CSceneObject* object = agent->GetSceneObj();
    Matrix44 tm;
    agent->GetTM(&tm);
    const float x = object->GetWorldTM().m[3];
    tm.m[3] = x + 0.001f;
    agent->SetPhysTM(tm);
    Frames(1);
    EXPECT_EQ(object->GetWorldTM().m[3], x);
    tm.m[3] = x + 0.0011f;
    agent->SetPhysTM(tm);
    Frames(1);
    EXPECT_EQ(object->GetWorldTM().m[3], x + 0.0011f);
    // A teleport of the scene object takes the physics agent along: the next update keeps it there.
    Matrix44 away;
    away.SetIdentity();
    away.SetTranslation(Vec3(40, 0, -30));
    object->SetLocalTM(away, 1);
    agent->GetTM(&tm);
    EXPECT_EQ(tm.GetTranslation().x, 40.0f);
    Frames(1);
    EXPECT_EQ(object->GetWorldTM().GetTranslation().z, -30.0f);
}

TEST_F(AgentPhysicsTest, ALookAtPointAsideIsFacedAtTheDefaultRate)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->GetLookAtYawError(), 1e9f);
    agent->SetLookAtPoint(Vec3(50, 0, 0));
    // pi/2 at 4.712389 rad/s is a third of a second: 20 frames.
    Frames(19);
    EXPECT_LT(Forward().x, 0.999f);
    EXPECT_GT(agent->GetLookAtYawError(), 0.07f);
    Frames(2);
    EXPECT_GT(Forward().x, 0.9999f);
    EXPECT_LT(agent->GetLookAtYawError(), 0.001f);
}

TEST_F(AgentPhysicsTest, AMovingAgentTurnsTowardItsLookAtPointAtTheFastRate)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    CAgent::t_move_request request;
    request.target = Vec3(0, 0, 500);
    ASSERT_EQ(agent->SetupMoveTo(request), 1);
    ASSERT_EQ(agent->GetPhysAgent()->GetMoveMode(), 1);
    agent->SetLookAtPoint(Vec3(-500, 0, 0));
    // The velocity the mover's first step would order (no level to step it in here).
    const Vec3 travel(0, 0, 25);
    agent->GetPhysAgent()->SetVelocity(&travel, nullptr);
    const Vec3 before = Forward();
    Frames(1);
    const Vec3 after = Forward();
    const float turned = std::atan2(before.x * after.z - before.z * after.x, before.x * after.x + before.z * after.z);
    EXPECT_NEAR(std::fabs(turned), 6.2831855f * kDt, 1e-4f);
    EXPECT_LT(after.x, 0.0f) << "toward the look-at point, not the travel direction";
}

TEST_F(AgentPhysicsTest, SwitchingSteeringOffStopsTheMoveAndThePhysicsAgent)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    CAgent::t_move_request request;
    request.target = Vec3(0, 0, 500);
    ASSERT_EQ(agent->SetupMoveTo(request), 1);
    EXPECT_EQ(agent->IsLocomotionFinished(), 0);
    EXPECT_EQ(agent->EnableSteerObj(0), 1);
    EXPECT_EQ(agent->GetMoveMode(), 0);
    EXPECT_EQ(agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(agent->GetPhysAgent()->IsPhysicsEnabled(), 0);
    agent->EnableSteerObj(1);
    EXPECT_EQ(agent->GetPhysAgent()->IsPhysicsEnabled(), 1);
}

TEST_F(AgentPhysicsTest, AnUpwardForwardAxisGivesTheDefaultForward)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    Matrix44 up;
    up.SetIdentity();
    up.m[2] = 0.0f, up.m[6] = 1.0f, up.m[10] = 0.0f;
    up.m[1] = 0.0f, up.m[5] = 0.0f, up.m[9] = -1.0f;
    agent->SetPhysTM(up);
    const Vec3 forward = Forward();
    EXPECT_EQ(forward.x, 0.0f);
    EXPECT_EQ(forward.y, 0.0f);
    EXPECT_EQ(forward.z, 1.0f);
}

}  // namespace
}  // namespace gameobjects_test
