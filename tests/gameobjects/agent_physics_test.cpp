// The agent made by the game's factory on the generated soldier in a full
// scene whose physics context is the plug-in's: its physics agent, sector
// agent and listener, the transform tolerance, and turning toward a look-at
// point, standing and moving.
#include "model_fixture.h"

#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "game/soundscape/ai_soundscape.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/agent/agent_motion_tracker.h"
#include "navigation/sectors/ai_agent.h"
#include "physics/iface/phys_agent.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/ragdoll/quorv_ragdoll.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace gameobjects_test {
namespace {

// Step for each hand-driven frame. The frame counts and angles worked out in the tests rest on it:
// 20 frames are a third of a second.
constexpr float kDt = 1.0f / 60.0f;

// Builds a physics engine, a scene on top of it and, on request, one soldier with its agent. The
// tests then drive the agent's update by hand, so a move ordered through the physics agent covers
// no ground; they check modes, flags and turning, or set the physics transform themselves.
class AgentPhysicsTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        // Installed before the scene is constructed, because the scene is expected to hold a
        // physics context as soon as it exists.
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
        ASSERT_NE(m_world->GetAISoundscape(), nullptr);
        // Baseline taken before an agent is made, so a test can check that the count returns to it
        // without assuming that it starts at zero.
        m_sector_agents = CAIAgent::GetLiveCount();
        GetGamesLinkList().Walk(m_game.get());
    }
    void TearDown() override
    {
        // Null if the test made no agent or has already released it. Otherwise the agent leaves
        // the simulation before it is deleted.
        if (m_agent) {
            m_game->RemoveFromSimulation(m_agent.get(), 0);
            m_agent.reset();
        }
        // Undoes SetUp in reverse: the scene dies while the engine still has its physics, then the
        // engine's pointer is cleared before the object behind it is deleted.
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        ModelObjectTest::TearDown();
    }
    // The soldier at the origin facing +z with an agent made by the game's factory and started.
    CAgent* Started()
    {
        // The fixture keeps ownership and the caller borrows the pointer until m_agent is reset.
        // It is null if the factory gave no CAgent, so tests check it first.
        m_agent = MadeAgent("soldier");
        return m_agent.get();
    }
    // A new soldier of that name at the origin with a started agent of the game's factory.
    std::unique_ptr<CAgent> MadeAgent(const char* name)
    {
        auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
        // The checks in this helper are EXPECTs because gtest's ASSERT macros return without a
        // value and so only compile in void functions. A failure is recorded and the code runs on.
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        placed->SetName(name);
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        CGameSimObjectIface* made = m_game->CreateGameObject("game_agent", placed, nullptr);
        // The cast gives null both for a failed creation and for an object of another type; either
        // way the caller gets an empty pointer.
        std::unique_ptr<CAgent> agent(dynamic_cast<CAgent*>(made));
        EXPECT_NE(agent, nullptr);
        if (agent) {
            EXPECT_EQ(m_game->AddToSimulation(agent.get()), 1) << TakeLines();
        }
        return agent;
    }
    // Runs the agent's updates (the physics context is not stepped); the game time follows.
    void Frames(int count)
    {
        // Only m_agent is updated; further agents from MadeAgent stand still. The clock advances
        // before the update, so the first frame sees kDt and not 0.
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

    // Members are destroyed in reverse order of declaration, so the agent goes before the scene
    // and the scene before the physics engine even without TearDown's resets. Keep this order.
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
    // pi/3 and, below, 3 pi as single-precision values. The comparison is exact, so the agent must
    // pass them on without further arithmetic that rounds.
    EXPECT_EQ(angle, 1.0471976f);
    EXPECT_EQ(rate, 9.424778f);
    EXPECT_NE(mover->TestFlags(0x2), 0);
    EXPECT_EQ(mover->IsPhysicsEnabled(), 1);
    EXPECT_EQ(agent->GetIdleIndex(), 0);
    EXPECT_EQ(agent->GetAgent(), static_cast<CGameAgentIface*>(agent));
    int bound = 0;
    // Each comparison adds 0 or 1, so the sum reaches kBoneCount only if every bone was found.
    for (int i = 0; i < CAgent::kBoneCount; ++i)
        bound += agent->GetBone(i) != nullptr;
    EXPECT_EQ(bound, CAgent::kBoneCount);
    Matrix44 head;
    EXPECT_EQ(agent->GetRefPointMatrix(1, &head), 1);
    ASSERT_NE(agent->GetHearing(), nullptr);
    EXPECT_EQ(m_world->GetAISoundscape()->GetRegisteredCount(), 1);

    // Leaving the simulation already drops the physics and sector agents while the agent object
    // still exists. The soundscape registration is checked only after the object is deleted.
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
    // A shift of exactly the tolerance must not move the object. The soldier stands at x = 0, so
    // adding 0.001 loses nothing to rounding.
    tm.m[3] = x + 0.001f;
    agent->SetPhysTM(tm);
    Frames(1);
    EXPECT_EQ(object->GetWorldTM().m[3], x);
    // Measured from the object's place, not from the last physics pose: 0.0011 is over the
    // tolerance, whereas the step from the previous 0.001 is only 0.0001 and would be ignored.
    tm.m[3] = x + 0.0011f;
    agent->SetPhysTM(tm);
    Frames(1);
    EXPECT_EQ(object->GetWorldTM().m[3], x + 0.0011f);
    // A teleport of the scene object takes the physics agent along: the next update keeps it there.
    Matrix44 away;
    away.SetIdentity();
    away.SetTranslation(Vec3(40, 0, -30));
    object->SetLocalTM(away, 1);
    // Read before a frame runs, so the teleport must show at once and not through the next update.
    agent->GetTM(&tm);
    EXPECT_EQ(tm.GetTranslation().x, 40.0f);
    Frames(1);
    EXPECT_EQ(object->GetWorldTM().GetTranslation().z, -30.0f);
}

TEST_F(AgentPhysicsTest, ALookAtPointAsideIsFacedAtTheDefaultRate)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    // With no look-at point set the error is a huge value, so a test for "close enough" cannot
    // pass by accident.
    EXPECT_EQ(agent->GetLookAtYawError(), 1e9f);
    agent->SetLookAtPoint(Vec3(50, 0, 0));
    // pi/2 at 4.712389 rad/s is a third of a second: 20 frames.
    Frames(19);
    EXPECT_LT(Forward().x, 0.999f);
    EXPECT_GT(agent->GetLookAtYawError(), 0.07f);
    // One frame more than the 20 needed, to absorb rounding. A full extra step would overshoot by
    // 0.0785, so the small error below also shows that the turn stops at the point.
    Frames(2);
    EXPECT_GT(Forward().x, 0.9999f);
    EXPECT_LT(agent->GetLookAtYawError(), 0.001f);
}

TEST_F(AgentPhysicsTest, AMovingAgentTurnsTowardItsLookAtPointAtTheFastRate)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    // The move goes the way the agent already faces, so a turn seen later can only come from the
    // look-at point.
    ASSERT_EQ(agent->MoveInDirection(Vec3(0, 0, 1), 500.0f), 1);
    ASSERT_EQ(agent->GetPhysAgent()->GetMoveMode(), 2);
    agent->SetLookAtPoint(Vec3(-500, 0, 0));
    // The velocity the mover's first step would order (no level to step it in here).
    const Vec3 travel(0, 0, 25);
    agent->GetPhysAgent()->SetVelocity(&travel, nullptr);
    const Vec3 before = Forward();
    Frames(1);
    const Vec3 after = Forward();
    // Signed angle between the two headings in the xz plane, from their cross and dot products.
    // Its size is checked first: 2 pi / 60 is about 0.1047 a frame, against 0.0785 at the default
    // rate. The sign of after.x then gives the side.
    const float turned = std::atan2(before.x * after.z - before.z * after.x, before.x * after.x + before.z * after.z);
    EXPECT_NEAR(std::fabs(turned), 6.2831855f * kDt, 1e-4f);
    EXPECT_LT(after.x, 0.0f) << "toward the look-at point, not the travel direction";
}

TEST_F(AgentPhysicsTest, SwitchingSteeringOffStopsTheMoveAndThePhysicsAgent)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(agent->MoveInDirection(Vec3(0, 0, 1), 500.0f), 1);
    EXPECT_EQ(agent->IsLocomotionFinished(), 0);
    // One call ends the move and disables the physics agent; the locomotion counts as finished
    // even though the distance was not covered.
    EXPECT_EQ(agent->EnableSteerObj(0), 1);
    EXPECT_EQ(agent->GetMoveMode(), 0);
    EXPECT_EQ(agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(agent->GetPhysAgent()->IsPhysicsEnabled(), 0);
    agent->EnableSteerObj(1);
    EXPECT_EQ(agent->GetPhysAgent()->IsPhysicsEnabled(), 1);
}

TEST_F(AgentPhysicsTest, AMoveToInASceneWithoutWaypointsIsRefused)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    // Precondition of the test: the missing waypoints are the reason for the refusal.
    ASSERT_EQ(m_world->GetAIWaypoints(), nullptr);
    CAgent::MoveRequest request;
    request.target = Vec3(0, 0, 40);
    EXPECT_EQ(agent->SetupMoveTo(request), 0);
    EXPECT_EQ(agent->GetMoveMode(), 0);
    // A refused move reports finished, so code that waits for the end of locomotion is not left
    // waiting.
    EXPECT_EQ(agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(agent->GetPhysAgent()->GetMoveMode(), 0);
}

TEST_F(AgentPhysicsTest, AnUpwardForwardAxisGivesTheDefaultForward)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    Matrix44 up;
    up.SetIdentity();
    // Elements 2, 6 and 10 are the forward axis, here (0, 1, 0); 1, 5 and 9 are the up axis,
    // turned to -z to keep a proper rotation. Forward has no horizontal part left to give a
    // heading, so +z is expected.
    up.m[2] = 0.0f, up.m[6] = 1.0f, up.m[10] = 0.0f;
    up.m[1] = 0.0f, up.m[5] = 0.0f, up.m[9] = -1.0f;
    agent->SetPhysTM(up);
    const Vec3 forward = Forward();
    EXPECT_EQ(forward.x, 0.0f);
    EXPECT_EQ(forward.y, 0.0f);
    EXPECT_EQ(forward.z, 1.0f);
}

// ---- manoeuvre mode: the plug-in's ragdoll animates the soldier ----

TEST_F(AgentPhysicsTest, ManoeuvreModeMakesTheRagdollAndSwitchesSteeringOff)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    Frames(1);
    ASSERT_EQ(agent->StartManoeuvreMotion(), 1) << TakeLines();
    CQuorvInterface_Ragdoll* ragdoll = agent->GetManoeuvreCtrl();
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(ragdoll->m_owner, agent->GetSceneObj());
    EXPECT_EQ(agent->GetMoveMode(), 3);
    EXPECT_EQ(agent->GetPhysAgent()->IsPhysicsEnabled(), 0);
    EXPECT_EQ(agent->IsManoeuvrePlaying(), 0);
    EXPECT_EQ(agent->StartManoeuvreMotion(), 1) << "once is enough";
    // The same pointer shows that the second call kept the ragdoll and did not build another.
    EXPECT_EQ(agent->GetManoeuvreCtrl(), ragdoll);
    CAgent::MoveRequest request;
    EXPECT_EQ(agent->SetupMoveTo(request), 0);
    // This scene has no waypoints either, which also gives 0; only the message tells that the mode
    // was the reason.
    EXPECT_NE(TakeLines().find("SetupMoveTo in manoeuvre mode"), std::string::npos);
    // A hit too small to count changes nothing; a real one plays.
    agent->ApplyRagdollHit(Vec3(0, 10, 0), Vec3(0, 0, 1e-6f));
    EXPECT_EQ(agent->IsManoeuvrePlaying(), 0);
    agent->ApplyRagdollHit(Vec3(0, 10, 0), Vec3(0, 0, 0.5f));
    EXPECT_EQ(agent->IsManoeuvrePlaying(), 1);
    EXPECT_FLOAT_EQ(ragdoll->GetLastHitTime(), agent->GetAgentTime());
    const float walker_time = agent->GetWalkerTime();
    Frames(3);
    EXPECT_EQ(agent->GetMoveMode(), 3) << "nothing here leaves manoeuvre mode";
    EXPECT_EQ(agent->GetWalkerTime(), walker_time) << "the ragdoll, not the walker, poses the model";
}

TEST_F(AgentPhysicsTest, AMotionTargetInstallsATrackerWithThePhaseOfItsHeading)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    Frames(1);
    // Without a ragdoll the call has no effect; the same call after StartManoeuvreMotion installs
    // the tracker.
    agent->SetMotionTarget(Vec3(30, 0, 0), 0, 0, 0);
    EXPECT_EQ(agent->IsManoeuvrePlaying(), 0) << "no ragdoll";
    ASSERT_EQ(agent->StartManoeuvreMotion(), 1);
    agent->SetMotionTarget(Vec3(30, 0, 0), 0, 0, 0);
    CQuorvRagdollController* tracker = agent->GetManoeuvreCtrl()->GetModelInterface().m_controller;
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->m_ragdoll, agent->GetManoeuvreCtrl());
    EXPECT_EQ(agent->IsManoeuvrePlaying(), 1);
    // The phase is the heading as a fraction of a full turn from +z, so a target on +x gives 0.25.
    EXPECT_NEAR(agent->GetBipedCtx()->m_action_phase, 0.25f, 1e-6f) << "+x is a quarter turn";
    EXPECT_EQ(tracker->IsReady(), 0);
    // Reset removes it; the agent's release leaves nothing behind (the sanitizer build checks).
    EXPECT_EQ(agent->SetManoeuvreMode(), 1);
    EXPECT_EQ(agent->GetManoeuvreCtrl()->GetModelInterface().m_controller, nullptr);
    // The reset removed the tracker but does not allow another motion: this new target is ignored.
    agent->SetMotionTarget(Vec3(0, 0, 30), 0, 0, 0);
    EXPECT_EQ(agent->GetManoeuvreCtrl()->GetModelInterface().m_controller, nullptr) << "a motion played already";
}

TEST(AgentMotionTracker, VariantsFallInTheirKindsRanges)
{
    CMTRandom random;
    random.Seed(151);
    random.Reload();
    // Three variants for each kind, in ranges that do not overlap. Kind 4 always draws one; kinds
    // 1 and 2 must sometimes fail.
    struct {
        int32_t kind, lowest, highest;
        int fails;  // whether a draw may fail
    } const kinds[] = {{4, 0, 2, 0}, {1, 3, 5, 1}, {2, 6, 8, 1}};
    for (const auto& k : kinds) {
        int seen[9] = {}, failed = 0;
        // The fixed seed makes the run repeatable, and 400 draws give each variant and the failure
        // ample chance to turn up.
        for (int i = 0; i < 400; ++i) {
            const int32_t variant = CAgentMotionTracker::DrawVariant(k.kind, random);
            if (variant < 0) {
                ++failed;
                continue;
            }
            // These two must stay fatal and ahead of the count: they keep the index inside
            // seen[9].
            ASSERT_GE(variant, k.lowest) << k.kind;
            ASSERT_LE(variant, k.highest) << k.kind;
            ++seen[variant];
        }
        for (int v = k.lowest; v <= k.highest; ++v)
            EXPECT_GT(seen[v], 0) << k.kind << " " << v;
        EXPECT_EQ(failed > 0, k.fails != 0) << k.kind;
    }
    // Kinds without a range of their own draw nothing.
    for (int32_t kind : {3, 0, 5})
        EXPECT_EQ(CAgentMotionTracker::DrawVariant(kind, random), -1) << kind;
}

TEST_F(AgentPhysicsTest, TheTrackerStartsWithItsVariantAndFinishesWithTheAction)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    Frames(1);
    CMTRandom random;
    random.Seed(7);
    random.Reload();
    // Made for a target: variants 0-2 whatever the pose; else the pose's kind, kind 3 failing.
    auto* target = new CAgentMotionTracker(agent, CAgentMotionTracker::kTargetKind, 0.5f, &random);
    ASSERT_EQ(target->Start(2), 1);
    const float phase = agent->GetBipedCtx()->m_action_phase;
    // The phase is the variant plus the heading fraction: 0.5, 1.5 or 2.5 here. Pose kind 2 on its
    // own would give 6 or more, so a value below 3 shows that the target kind decided.
    EXPECT_GE(phase, 0.5f);
    EXPECT_LT(phase, 3.0f);
    EXPECT_EQ(phase - std::floor(phase), 0.5f);
    target->Release();
    auto* lying = new CAgentMotionTracker(agent, 0, 0.0f, &random);
    EXPECT_EQ(lying->Start(3), 0);
    // A draw for kind 2 may fail, so up to three are tried; || stops at the first success, and a
    // started tracker is not started again.
    ASSERT_EQ(lying->Start(2) || lying->Start(2) || lying->Start(2), 1);
    EXPECT_GE(agent->GetBipedCtx()->m_action_phase, 6.0f);
    // Once ready (after 0.3 s), the update runs until the biped's action ends, which finishes it.
    EXPECT_EQ(lying->IsReady(), 0);
    // Moves the game's clock alone, without running a frame, to just past the delay.
    m_game->m_time += 0.31f;
    EXPECT_EQ(lying->IsReady(), 1);
    EXPECT_EQ(agent->IsActionDone(), 0);
    agent->SetActionDirSpeed(40.0f);  // the clock runs at the speed over the clips' travel (in world units)
    ASSERT_EQ(agent->RequestBipedAction(4), 1);
    CAnimSequencer* sequencer = agent->GetModelAnimObject()->GetSequencer();
    Matrix44 targets[CQuorvInterface_Ragdoll::kBodyCount];
    int frames = 0, ran = 0;
    // At most 600 frames, or 10 seconds. Each pass updates the agent, brings the sequencer to the
    // same time, and only then asks the tracker, which can thus see an action that ended in this
    // frame.
    for (; frames < 600; ++frames) {
        Frames(1);
        sequencer->SetTime(m_time);
        sequencer->AccessMatrixCache(1);
        // Latched, because the action is no longer running by the time the loop ends.
        ran |= agent->IsBipedActionRunning();
        // Without a ragdoll no pose is built (0 every frame); the state tells the finish.
        lying->GetTargetPose(targets, CQuorvInterface_Ragdoll::kBodyCount, nullptr, 0);
        if (lying->m_state == CQuorvRagdollController::STATE_FINISHED)
            break;
    }
    EXPECT_EQ(ran, 1) << "the biped ran the action";
    EXPECT_LT(frames, 600) << "the action's end finished the tracker";
    EXPECT_EQ(agent->IsBipedActionRunning(), 0);
    EXPECT_EQ(lying->m_state, CQuorvRagdollController::STATE_FINISHED);
    lying->Release();
}

TEST_F(AgentPhysicsTest, ASaveInManoeuvreModeCarriesTheRagdollsStateToTheReadAgent)
{
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);
    Frames(1);
    ASSERT_EQ(agent->StartManoeuvreMotion(), 1);
    const int32_t size = agent->GetManoeuvreCtrl()->GetStateSize();
    ASSERT_GT(size, 0);
    std::vector<uint8_t> saved(size_t(size), 0);
    agent->GetManoeuvreCtrl()->SaveState(saved.data());
    // The agent's own record, then one whose state is 4 bytes short of the ragdoll's.
    for (int cut : {0, 4}) {
        SCOPED_TRACE(cut);
        const std::string bytes = scene_test::WrittenBytes(0, [&](COStream& out) {
            if (!cut)
                return agent->WriteObject(&out, nullptr) ? 1 : 0;
            // The qualified call writes only the base class's part; the rest is written by hand
            // with a size 4 bytes smaller. This must follow the layout that CAgent::ReadObject
            // expects, or the read fails before the size is tested.
            return agent->CAgentWalkerDummy::WriteObject(&out, nullptr) && out.WriteInt(2) &&
                           out.WriteInt(size - cut) && out.WriteBytes(saved.data(), size - cut) && out.WriteInt(1)
                       ? 1
                       : 0;
        });
        std::unique_ptr<CAgent> read = MadeAgent(cut ? "cut" : "read");
        ASSERT_NE(read, nullptr);
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("agent.sav", &source, &g_TextLexer, 0);
        ASSERT_TRUE(read->ReadObject(&stream, nullptr));
        // Reading only holds the state; PostRead makes the ragdoll, hands the state over and drops
        // it, whether or not it fitted.
        EXPECT_EQ(read->GetSavedStateSize(), size - cut);
        read->PostRead();
        EXPECT_EQ(read->GetMoveMode(), 3);
        ASSERT_NE(read->GetManoeuvreCtrl(), nullptr);
        // A state of the wrong size still leaves the agent in manoeuvre mode with a ragdoll, but
        // with no manoeuvre playing.
        EXPECT_EQ(read->IsManoeuvrePlaying(), cut ? 0 : 1);
        EXPECT_EQ(read->HasSavedState(), 0);
        if (!cut) {
            // Saving the restored ragdoll again must give the same bytes, which covers the whole
            // state without naming its fields.
            std::vector<uint8_t> restored(size_t(size), 0);
            read->GetManoeuvreCtrl()->SaveState(restored.data());
            EXPECT_EQ(restored, saved);
        } else {
            EXPECT_NE(TakeLines().find("not restored"), std::string::npos);
        }
        // TearDown knows only m_agent, so this agent is taken out of the simulation here, before
        // its pointer goes out of scope.
        m_game->RemoveFromSimulation(read.get(), 0);
    }
}

}  // namespace
}  // namespace gameobjects_test
