// The controlled agent on the generated soldier in a scene whose physics
// context is the plug-in's, with a scripted player mover in place of the
// plug-in's: its tunables and reflected sizes, the compatibility test, the
// saved record, input actions into the movement command, jumps, the fall,
// the dive's speed, the turn lean, the direction and speed tables, the landing
// bob, and the roll and dive ending bullet time on the real biped.
#include "model_fixture.h"
#include "scripted_player_mover.h"

#include "core/core_imports.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "game/input/input_records.h"
#include "gameobjects/agent/agent_controlled.h"
#include "gameobjects/gameobjects_imports.h"
#include "physics/iface_test_classes.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

constexpr float kCtrlStep = 1.0f / 60.0f;

// The controlled agent over the scripted mover, recording what it hands to bullet time.
class CScriptedAgent : public CAgentControlled {
public:
    CScriptedAgent(CGameBase* game, CSceneObject* scene_object) : CAgentControlled(game, scene_object)
    {
        mover.m_tm.SetIdentity();
    }
    void SetBulletTimeScale(float scale) override { bullet_time.push_back(scale); }

    CScriptedPlayerMover mover;
    std::vector<float> bullet_time;

protected:
    CPhysAgentPlayer* MakeMover(CPhysSimCtx*) override { return &mover; }
    void ReleaseMover(CPhysSimCtx*, CPhysAgentPlayer*) override {}
};

// A game whose bullet time the agent reaches through the game's interfaces.
class CTimeScaleGame : public CMinimalGame, public IGameTimeScale {
public:
    using CMinimalGame::CMinimalGame;
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<IGameTimeScale>(this, crc, code))
            return iface;
        return CMinimalGame::QueryInterface(crc, code);
    }
    void SetCustomTimeScale(float scale) override { scales.push_back(scale); }
    std::vector<float> scales;
};

class AgentControlledTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
    }
    void TearDown() override
    {
        DropAgent();
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        ModelObjectTest::TearDown();
    }
    void DropAgent()
    {
        if (!m_agent)
            return;
        if (m_agent->IsInSimulation())
            m_game->RemoveFromSimulation(m_agent.get(), 0);
        m_agent->GetSceneObj()->BindGameObject(nullptr);
        m_agent.reset();
    }
    // A new soldier in the scene with a controlled agent bound to it (not started).
    CScriptedAgent* Placed()
    {
        DropAgent();
        auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        placed->SetName(("player" + std::to_string(++m_made)).c_str());
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        m_agent = std::make_unique<CScriptedAgent>(m_game.get(), placed);
        placed->BindGameObject(m_agent.get());
        return m_agent.get();
    }
    // The same, started as the game starts it.
    CScriptedAgent* Started()
    {
        CScriptedAgent* agent = Placed();
        EXPECT_EQ(m_game->AddToSimulation(agent), 1) << TakeLines();
        return agent;
    }
    void Step()
    {
        m_time += kCtrlStep;
        m_game->m_time = m_time;
        m_agent->PhysicsUpdate(m_time, kCtrlStep);
    }
    void Action(int type, int32_t action)
    {
        CGameObjectEvent event;
        event.type = type;
        std::memcpy(event.payload, &action, sizeof(action));
        m_agent->OnEvent(event);
    }
    void Press(int32_t action) { Action(11, action); }
    void Release(int32_t action) { Action(12, action); }
    void MouseX(float dx)
    {
        t_input_event input;
        input.type = INPUT_EVENT_MOUSE_MOVE;
        input.SetFloat(4, dx);
        CGameObjectEvent event;
        event.type = 13;
        std::memcpy(event.payload, &input, sizeof(input));
        m_agent->OnEvent(event);
    }
    // A record of the agent's own parts written after CAgent's.
    bool ReadTail(const std::function<int(COStream&)>& tail)
    {
        const std::string text = scene_test::WrittenBytes(0, [&](COStream& out) {
            return (m_agent->CAgent::WriteObject(&out, nullptr) ? 1 : 0) & tail(out);
        });
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("player.sav", &source, &g_TextLexer, 0);
        return m_agent->ReadObject(&stream, nullptr);
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    std::unique_ptr<CScriptedAgent> m_agent;
    int m_made = 0;
    float m_time = 0.0f;
};

TEST_F(AgentControlledTest, TunablesSizesAndIdentity)
{
    CScriptedAgent* agent = Started();
    EXPECT_EQ(agent->RTTI(), 2);
    EXPECT_STREQ(agent->GetClassId(), "game_agent_ctrl");
    EXPECT_EQ(agent->IsControlled(), 1);
    // The 41 tunables with their defaults, in one table.
    ASSERT_EQ(int(CAgentControlled::kTunableCount), 41);
    for (int i = 0; i < CAgentControlled::kTunableCount; ++i) {
        const CAgentControlled::t_tunable& tunable = CAgentControlled::kTunables[i];
        auto& var = agent->Tunable(CAgentControlled::ETunable(i));
        EXPECT_EQ(tunable.is_int ? float(var.AsInt()) : var.AsFloat(), tunable.value) << tunable.name;
    }
    EXPECT_STREQ(CAgentControlled::kTunables[CAgentControlled::kIdleVelocityThreshold].name, "idle_velocity_treshold");
    // Creation: size, gravity and acceleration from the tunables, speed from "biped_run_velocity".
    EXPECT_EQ(agent->mover.radius, 4.0f);
    EXPECT_EQ(agent->mover.height, 18.0f);
    EXPECT_EQ(agent->mover.gravity.y, -98.1f);
    EXPECT_EQ(agent->GetVelocity(), 45.0f);
    EXPECT_EQ(agent->mover.m_owner, agent->GetSceneObj());
    EXPECT_EQ(m_game->IsInputListener(agent), 1);
    // "forced_velocity" of 36 km/h: 100 units per second whatever the speed given.
    agent->Tunable(CAgentControlled::kForcedVelocity).m_default.f = 36.0f;
    agent->SetVelocity(7.0f);
    EXPECT_FLOAT_EQ(agent->GetVelocity(), 100.0f);
    // "cd_width" is the radius (not a diameter), "cd_height" the height; a value without a float fails.
    int32_t offset = -1;
    const CRTTI::t_member_dscr* width = agent->GetRTTI()->FindMember("cd_width", true, true, &offset);
    ASSERT_NE(width, nullptr);
    CNTuple::t_item items[1];
    CNTuple value(items, 1);
    ASSERT_EQ(value.FromMember(0, width, agent, offset), 1);
    float read = 0.0f;
    ASSERT_TRUE(value.GetFloat(0, &read));
    EXPECT_EQ(read, 4.0f);
    const CRTTI::t_member_dscr* height = agent->GetRTTI()->FindMember("cd_height", true, true, &offset);
    ASSERT_NE(height, nullptr);
    value.SetFloat(0, 12.0f);
    ASSERT_EQ(value.ToMember(0, height, agent, offset), 1);
    EXPECT_EQ(agent->mover.height, 12.0f);
    EXPECT_EQ(agent->mover.radius, 4.0f);
    value.SetString(0, "wide");
    EXPECT_EQ(value.ToMember(0, width, agent, offset), 0);
    EXPECT_EQ(agent->mover.radius, 4.0f);
    // Destruction gives the listening up.
    ASSERT_EQ(m_game->RemoveFromSimulation(agent, 0), 1);
    EXPECT_EQ(m_game->IsInputListener(agent), 0);
    EXPECT_EQ(agent->GetPlayerMover(), nullptr);
}

TEST_F(AgentControlledTest, OnlyAMovableAnimatedModelCarriesIt)
{
    auto* agent = MakeModel<CScriptedAgent>("player");
    CSceneObject* soldier = agent->GetSceneObj();
    EXPECT_EQ(agent->IsCompatible(soldier), 1);
    auto* helper = Make<CHelperObject>("marker");
    EXPECT_EQ(agent->IsCompatible(helper), 0);
    soldier->SetSysFlags(soldier->GetSysFlags() | SCENE_OBJECT_STATIC);
    EXPECT_EQ(agent->IsCompatible(soldier), 0);
    soldier->SetSysFlags(soldier->GetSysFlags() & ~SCENE_OBJECT_STATIC);
}

TEST_F(AgentControlledTest, WithoutAPhysicsContextCreationFails)
{
    // The fixture's own scene has no physics context.
    auto* agent = MakeModel<CAgentControlled>("player");
    EXPECT_EQ(agent->OnCreate(m_game.get()), 0);
    EXPECT_NE(TakeLines().find("no physics context"), std::string::npos);
    EXPECT_EQ(agent->GetPlayerMover(), nullptr);
    agent->OnDestroy(m_game.get());
}

TEST_F(AgentControlledTest, TheSavedRecordCarriesVelocitiesAndSwitches)
{
    // Without a mover: version 2, six zeros, both switches.
    Placed();
    const std::string prefix = scene_test::WrittenBytes(
        0, [&](COStream& out) { return m_agent->CAgent::WriteObject(&out, nullptr) ? 1 : 0; });
    const std::string whole =
        scene_test::WrittenBytes(0, [&](COStream& out) { return m_agent->WriteObject(&out, nullptr) ? 1 : 0; });
    ASSERT_EQ(whole.compare(0, prefix.size(), prefix), 0);
    std::istringstream words(whole.substr(prefix.size()));
    std::vector<float> values;
    for (float value = 0.0f; words >> value;)
        values.push_back(value);
    EXPECT_EQ(values, (std::vector<float>{2, 0, 0, 0, 0, 0, 0, 1, 1}));

    // With the mover: its values go to it; version 1 keeps both switches.
    ASSERT_EQ(m_game->AddToSimulation(m_agent.get()), 1);
    m_agent->SetControlsEnabled(0);
    m_agent->SetMovementEnabled(0);
    ASSERT_TRUE(ReadTail([](COStream& out) {
        return out.WriteInt(1) & out.WriteInt(7) & out.WriteFloat(8.0f) & out.WriteFloat(9.0f) & out.WriteFloat(1.0f) &
               out.WriteFloat(2.0f) & out.WriteFloat(3.0f);
    }));
    EXPECT_EQ(m_agent->mover.walk.x, 7.0f);
    EXPECT_EQ(m_agent->mover.walk.z, 9.0f);
    EXPECT_EQ(m_agent->mover.m_velocity.y, 2.0f);
    EXPECT_EQ(m_agent->GetControlsEnabled(), 0);
    EXPECT_EQ(m_agent->GetMovementEnabled(), 0);
    ASSERT_TRUE(ReadTail([](COStream& out) {
        int ok = out.WriteInt(2);
        for (int i = 0; i < 6; ++i)
            ok &= out.WriteFloat(0.5f);
        return ok & out.WriteInt(1) & out.WriteInt(1);
    }));
    EXPECT_EQ(m_agent->GetControlsEnabled(), 1);
    EXPECT_EQ(m_agent->GetMovementEnabled(), 1);
    // Refused: version 0, and a text among the velocity's numbers (the walking velocity before it
    // stays applied).
    EXPECT_FALSE(ReadTail([](COStream& out) { return out.WriteInt(0); }));
    EXPECT_FALSE(ReadTail([](COStream& out) {
        return out.WriteInt(2) & out.WriteFloat(4.0f) & out.WriteFloat(5.0f) & out.WriteFloat(6.0f) &
               out.WriteFloat(1.0f) & out.WriteString("fast");
    }));
    EXPECT_EQ(m_agent->mover.walk.x, 4.0f);
    EXPECT_EQ(m_agent->mover.m_velocity.x, 0.5f);
}

TEST_F(AgentControlledTest, HeldKeysMakeTheCommand)
{
    CScriptedAgent* agent = Started();
    using A = CAgentControlled;
    // Forward pressed while backward is held moves forward; releasing it returns to backward.
    Press(A::kActBackward);
    EXPECT_EQ(agent->GetMoveCmd(), A::kCmdBackward);
    Press(A::kActForward);
    EXPECT_EQ(agent->GetMoveCmd(), A::kCmdForward);
    Release(A::kActForward);
    EXPECT_EQ(agent->GetMoveCmd(), A::kCmdBackward);
    Press(A::kActLeft);
    EXPECT_EQ(agent->GetMoveCmd(), A::kCmdBackward | A::kCmdLeft);
    Release(A::kActLeft);
    // A direction key drops a jump not yet taken.
    Press(A::kActJump);
    EXPECT_EQ(agent->GetMoveCmd(), A::kCmdBackward | A::kCmdJump);
    Press(A::kActRight);
    EXPECT_EQ(agent->GetMoveCmd(), A::kCmdBackward | A::kCmdRight);
    // With controls disabled held keys are forgotten and the mouse does not turn.
    agent->SetControlsEnabled(0);
    Release(A::kActRight);
    EXPECT_EQ(agent->GetHeldDirs(), 0u);
    EXPECT_EQ(agent->GetMoveCmd(), 0u);
    MouseX(40.0f);
    EXPECT_EQ(agent->GetPendingYaw(), 0.0f);
    agent->SetControlsEnabled(1);
    MouseX(40.0f);
    EXPECT_FLOAT_EQ(agent->GetPendingYaw(), -0.5f);
    // With movement disabled keys do nothing, but the mouse still turns.
    agent->SetMovementEnabled(0);
    Press(A::kActForward);
    EXPECT_EQ(agent->GetMoveCmd(), 0u);
    MouseX(-80.0f);
    EXPECT_FLOAT_EQ(agent->GetPendingYaw(), 0.5f);
    // Crouching: held, then toggled.
    agent->SetMovementEnabled(1);
    Press(A::kActCrouchHold);
    EXPECT_EQ(agent->GetCrouched(), 1);
    EXPECT_EQ(agent->GetIdleId(), A::kIdleCrouch);
    Release(A::kActCrouchHold);
    EXPECT_EQ(agent->GetCrouched(), 0);
    EXPECT_EQ(agent->GetIdleId(), A::kIdleStand);
    Press(A::kActCrouchToggle);
    EXPECT_EQ(agent->GetCrouched(), 1);
}

TEST_F(AgentControlledTest, AStandingJumpLeavesAfterItsDelayARunningOneAtOnce)
{
    CScriptedAgent* agent = Started();
    using A = CAgentControlled;
    Step();
    // Standing: the jump waits 0.2 s; its take-off speed is sqrt(2 * 98.1 * 15) through the fast
    // inverse square root (about 54.32, where the exact root is 54.25).
    Press(A::kActJump);
    Step();
    const float pressed = m_time;
    EXPECT_EQ(agent->GetMoveState(), A::kStandingJump);
    EXPECT_NEAR(agent->GetJumpSpeed(), 54.32f, 0.01f);
    EXPECT_GT(std::fabs(agent->GetJumpSpeed() - 54.25f), 0.05f);
    while (agent->mover.jumps.empty() && m_time < pressed + 1.0f)
        Step();
    ASSERT_EQ(agent->mover.jumps.size(), 1u);
    EXPECT_NEAR(m_time - pressed, 0.2f, kCtrlStep);
    EXPECT_GE(m_time - pressed, 0.2f - 1e-5f);
    EXPECT_EQ(agent->mover.jumps[0], agent->GetJumpSpeed());
    // Airborne, then down again: back on the ground.
    agent->mover.state = 2;
    agent->mover.m_velocity = Vec3(0, 10, 0);
    Step();
    EXPECT_EQ(agent->GetMoveState(), A::kStandingJump);
    agent->mover.state = 0;
    Release(A::kActJump);
    Step();
    EXPECT_EQ(agent->GetMoveState(), A::kGround);
    // Running: the mover jumps in the same update.
    agent->mover.walk = Vec3(0, 0, 30);
    Press(A::kActJump);
    Step();
    EXPECT_EQ(agent->GetMoveState(), A::kRunningJump);
    EXPECT_EQ(agent->mover.jumps.size(), 2u);
    // Past the apex it falls.
    agent->mover.state = 2;
    agent->mover.m_velocity = Vec3(0, -1, 0);
    Step();
    EXPECT_EQ(agent->GetMoveState(), A::kFalling);
}

TEST_F(AgentControlledTest, FallingBeginsOnlyAfterATenthOfASecondInTheAir)
{
    CScriptedAgent* agent = Started();
    Step();
    agent->mover.state = 2;  // off a ledge
    const float left = m_time + kCtrlStep;
    while (agent->GetMoveState() == CAgentControlled::kGround && m_time < left + 1.0f)
        Step();
    EXPECT_EQ(agent->GetMoveState(), CAgentControlled::kFalling);
    EXPECT_GE(m_time - left, 0.1f - 1e-5f);
    EXPECT_LT(m_time - left, 0.1f + kCtrlStep + 1e-5f);
    // Landing: back to the ground, with a landing bob from the speed it fell at.
    agent->mover.m_velocity = Vec3(0, -40, 0);
    Step();
    agent->mover.state = 0;
    Step();
    EXPECT_EQ(agent->GetMoveState(), CAgentControlled::kGround);
    EXPECT_EQ(agent->GetFalling(), 0);
}

TEST_F(AgentControlledTest, TheLandingBobFollowsItsCurveAndStaysBounded)
{
    CScriptedAgent* agent = Started();
    m_game->m_time = 10.0f;
    agent->StartLandingBob(100.0f);
    m_game->m_time = 10.15f;  // u = 0.5
    EXPECT_NEAR(agent->LandingBobOffset(), std::sin(3.14159265f * 0.25f) * 100.0f * 0.047746483f, 1e-4f);
    // A second landing while one runs does not restart it.
    agent->StartLandingBob(5.0f);
    EXPECT_NEAR(agent->LandingBobOffset(), 3.3762f, 1e-3f);
    m_game->m_time = 10.31f;
    EXPECT_EQ(agent->LandingBobOffset(), 0.0f);
    // A hard impact stays within +-20.
    m_game->m_time = 20.0f;
    agent->StartLandingBob(-5000.0f);
    m_game->m_time = 20.15f;
    EXPECT_EQ(agent->LandingBobOffset(), -20.0f);
}

TEST_F(AgentControlledTest, ADiveRunsAtFortyFiveWhateverTheMaximum)
{
    // The forced velocity in km/h (below 0: the run velocity of 45) and the dive's acceleration
    // factor: 45 over the maximum, or 1 for a maximum of 0, which gives no ratio.
    const struct {
        float forced, scale;
    } cases[] = {{0.0f, 1.0f}, {36.0f, 0.45f}, {-1.0f, 1.0f}, {18.0f, 0.9f}};
    for (const auto& c : cases) {
        const float forced = c.forced;
        CScriptedAgent* agent = Started();
        agent->Tunable(CAgentControlled::kForcedVelocity).m_default.f = forced;
        agent->SetVelocity(45.0f);
        Step();
        Press(CAgentControlled::kActForward);
        Press(CAgentControlled::kActDive);
        Step();
        EXPECT_EQ(agent->GetMoveState(), CAgentControlled::kDive) << forced;
        EXPECT_EQ(agent->mover.bits, -1) << "the dive moves along its direction";
        Step();
        EXPECT_EQ(agent->GetTargetSpeed(), 45.0f) << forced;
        EXPECT_EQ(agent->mover.desired, 45.0f) << forced;
        EXPECT_FLOAT_EQ(agent->mover.acceleration, agent->Tunable(CAgentControlled::kAcceleration).AsFloat() * c.scale)
            << forced;
    }
}

TEST_F(AgentControlledTest, AMouseTurnsLeanReturnsAlongTheSmoothStep)
{
    CScriptedAgent* agent = Started();
    Step();
    MouseX(-40.0f);  // half a radian
    Step();
    const float turned = m_time;
    EXPECT_FLOAT_EQ(agent->GetWalkerParamC(), 0.5f);
    while (m_time < turned + 0.7f) {
        Step();
        const float lean = agent->GetWalkerParamC();
        const float since = m_time - turned;
        if (since < 0.1f - 1e-4f) {
            EXPECT_FLOAT_EQ(lean, 0.5f) << since;
        } else if (since <= 0.6f) {
            const float u = (turned + 0.6f - m_time) / 0.5f;
            EXPECT_NEAR(lean, 0.5f * (3 * u * u - 2 * u * u * u), 1e-4f) << since;
        } else {
            EXPECT_EQ(lean, 0.0f) << since;
        }
    }
    // A large turn never leans beyond the limit.
    MouseX(-800.0f);
    Step();
    EXPECT_FLOAT_EQ(agent->GetWalkerParamC(), CAgentControlled::kMaxLean);
    MouseX(1600.0f);
    Step();
    EXPECT_FLOAT_EQ(agent->GetWalkerParamC(), -CAgentControlled::kMaxLean);
}

TEST_F(AgentControlledTest, TheDirectionTableAndTheSpeedFactors)
{
    using A = CAgentControlled;
    struct {
        uint32_t command;
        float heading, x, z;
    } const kRows[] = {
        {1, 1.5707964f, 0, 1},          {2, 4.712389f, 0, -1},           {4, 0.001f, -1, 0},
        {8, 3.1405928f, 1, 0},          {5, 0.7853982f, -0.707f, 0.707f}, {6, 5.4977875f, -0.707f, -0.707f},
        {9, 2.3561945f, 0.707f, 0.707f}, {10, 3.926991f, 0.707f, -0.707f}, {1 | 0x40, 1.5707964f, 0, 1},
    };
    for (const auto& row : kRows) {
        float heading = 0, x = 0, z = 0;
        ASSERT_EQ(A::DirectionFromCommand(row.command, &heading, &x, &z), 1) << row.command;
        EXPECT_EQ(heading, row.heading);
        EXPECT_EQ(x, row.x);
        EXPECT_EQ(z, row.z);
    }
    float untouched = 7.0f;
    for (uint32_t none : {0u, 3u, 12u, 0x40u, 15u})
        EXPECT_EQ(A::DirectionFromCommand(none, &untouched, &untouched, &untouched), 0) << none;
    EXPECT_EQ(untouched, 7.0f);

    CScriptedAgent* agent = Started();
    agent->Tunable(A::kBackwardVelocityScale).m_default.f = 0.6f;
    const float k = 0.8f;
    struct {
        int32_t state;
        uint32_t command;
        float factor;
    } const kFactors[] = {
        {A::kGround, A::kCmdForward, 1.0f},
        {A::kGround, A::kCmdBackward, 0.6f},
        {A::kGround, A::kCmdLeft, 0.8f},
        {A::kRoll, A::kCmdRight, 0.8f},
        {A::kGround, A::kCmdForward | A::kCmdLeft, 0.9f},
        {A::kGround, A::kCmdForward | A::kCmdRight, 0.9f},
        {A::kGround, A::kCmdBackward | A::kCmdLeft, 0.7f},
        {A::kRoll, A::kCmdBackward | A::kCmdRight, 0.7f},
        {A::kGround, 0, 1.0f},
        {A::kRunningJump, A::kCmdBackward, 1.0f},
        {A::kFalling, A::kCmdLeft, 1.0f},
        {A::kDive, A::kCmdForward, 45.0f},
    };
    for (const auto& row : kFactors)
        EXPECT_FLOAT_EQ(agent->SpeedFactor(row.state, row.command, k), row.factor) << row.state << " " << row.command;
}

TEST_F(AgentControlledTest, BulletTimeGoesToTheGamesTimeScale)
{
    CTimeScaleGame game(m_engine.get());
    auto* soldier = Make<CSoldierModel>("slow");
    CAgentControlled agent(&game, soldier);
    agent.SetBulletTimeScale(0.5f);
    agent.SetBulletTimeScale(1.0f);
    EXPECT_EQ(game.scales, (std::vector<float>{0.5f, 1.0f}));
    // A game without it: nothing happens.
    CAgentControlled plain(m_game.get(), soldier);
    plain.SetBulletTimeScale(0.5f);
}

// The roll and the dive on the real biped: the biped ends its action, the agent stands again and
// bullet time ends at 1.
TEST_F(AgentControlledTest, RollAndDiveEndWithBulletTimeOne)
{
    using A = CAgentControlled;
    CScriptedAgent* agent = Started();
    ASSERT_EQ(agent->IsAttached(), 1);
    auto frame = [&] {
        Step();
        agent->OnUpdate(m_time, kCtrlStep);
        CAnimSequencer* sequencer = agent->GetModelAnimObject()->GetSequencer();
        sequencer->SetTime(m_time);
        sequencer->AccessMatrixCache(1);
    };
    frame();
    struct {
        int32_t key;
        int32_t extra;
        int32_t state;
    } const kActions[] = {{A::kActLeft, A::kActJump, A::kRoll}, {A::kActForward, A::kActDive, A::kDive}};
    for (const auto& action : kActions) {
        agent->mover.walk = Vec3(0, 0, 20);
        Press(action.key);
        Press(action.extra);
        frame();
        ASSERT_EQ(agent->GetMoveState(), action.state);
        Release(action.key);
        Release(action.extra);
        agent->bullet_time.clear();
        int frames = 0;
        for (; frames < 600 && agent->GetMoveState() == action.state; ++frames)
            frame();
        EXPECT_GT(frames, 3) << "the action ran";
        EXPECT_LT(frames, 600) << "the biped ended the action";
        EXPECT_EQ(agent->GetMoveState(), A::kGround);
        ASSERT_FALSE(agent->bullet_time.empty());
        EXPECT_EQ(agent->bullet_time.back(), 1.0f);
        frame();
    }
}

}  // namespace
}  // namespace gameobjects_test
