// The NPC's frame update: the jittered AI step and its senses' step, the
// inactive and the dead agent, the approach test, emotion decay and the
// automatic comment.
#include "combat_fixture.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;

// Time is driven by hand here: Frames feeds OnUpdate a run of short frames, while the later tests
// call one update step directly with chosen times. Results are read from the recorded AI steps,
// each a pair of time and seconds handed over, from the agent's tuning values, and from script
// functions that return how often a comment, an approach or a leaving was told.
class AgentUpdateTest : public CombatTest {
protected:
    // Frames of 0.01 s from the start up to (not including) the end.
    void Frames(CCustomAgent* agent, float start, float end)
    {
        // Each time is computed from the index, so rounding does not add up over hundreds of
        // frames. The small margin keeps out a last frame that rounds to just under the end: 1.0
        // to 1.5 gives 50 frames, the last at 1.49.
        for (int i = 0; start + 0.01f * float(i) < end - 1e-4f; ++i) {
            const float t = start + 0.01f * float(i);
            // The game's clock and the time passed to the agent must agree.
            m_game->m_time = t;
            agent->OnUpdate(t, 0.01f);
        }
    }
};

TEST_F(AgentUpdateTest, AnInactiveAgentRunsOnlyTheAgentsOwnUpdate)
{
    CCustomAgent* agent = Soldier("npc");
    Part(agent).activated = false;
    const int samples = agent->GetVelocitySampleCount();
    Frames(agent, 1.0f, 1.5f);
    EXPECT_TRUE(Part(agent).updates.empty());
    // Both times still hold -1, so neither the AI step nor the state machine ran in 50 frames.
    EXPECT_EQ(agent->GetNextAITime(), -1.0f);
    EXPECT_EQ(agent->GetFSM()->m_last_update_time, -1.0f);
    EXPECT_GT(agent->GetVelocitySampleCount(), samples) << "the agent's update still runs";
}

TEST_F(AgentUpdateTest, AIStepsComeATenthToFourteenHundredthsApartAndAPauseHandsTheSensesATenth)
{
    CCustomAgent* agent = Soldier("npc");
    Frames(agent, 1.0f, 6.0f);
    // This is a reference to the live list, so it also shows the steps added by the later Frames
    // call.
    const auto& steps = Part(agent).updates;
    // 35 steps span 34 gaps in under 5 s, an average gap of about 0.147 s at most.
    ASSERT_GE(steps.size(), 35u);
    EXPECT_FLOAT_EQ(steps[0].first, 1.0f);
    EXPECT_FLOAT_EQ(steps[0].second, 0.1f) << "the first step after creation";
    for (size_t i = 1; i < steps.size(); ++i) {
        const float gap = steps[i].first - steps[i - 1].first;
        EXPECT_GE(gap, 0.1f - 1e-4f) << i;
        // Steps fall only on frames, so one that comes due between two frames runs up to 0.01 s
        // late: 0.14 becomes at most 0.15.
        EXPECT_LE(gap, 0.14f + 0.01f + 1e-4f) << i;
        // The senses get the real gap up to a cap of 0.1, so a gap of 0.13 still hands over 0.1.
        EXPECT_FLOAT_EQ(steps[i].second, std::min(gap, 0.1f)) << i;
    }
    // A pause of half a second: the next step hands the senses 0.1.
    const size_t before = steps.size();
    // Two frames, at 6.50 and 6.51. The first takes the overdue step, and the next is not due for
    // another tenth.
    Frames(agent, 6.5f, 6.52f);
    ASSERT_EQ(steps.size(), before + 1);
    EXPECT_FLOAT_EQ(steps.back().first, 6.5f);
    EXPECT_FLOAT_EQ(steps.back().second, 0.1f);
}

TEST_F(AgentUpdateTest, ADeadAgentStepsItsMachineAndCommentsButNeitherEmotionsNorApproach)
{
    CCustomAgent* agent = Soldier("npc");
    CCustomAgent* player = Soldier("player", Vec3(0, 0, 10));
    m_combat.shots.player = player;
    agent->Tuning(CCustomAgent::T_APPROACHING_FLAG).SetInt(1);
    // With the look test off, distance alone decides, and a player 10 away would be told at once
    // if the agent were alive.
    agent->Tuning(CCustomAgent::T_APPROACHING_TEST_PLAYERS_LOOK).SetInt(0);
    agent->Tuning(CCustomAgent::T_EMOTION_FEAR).SetFloat(0.5f);
    Part(agent).health = 0.0f;
    Frames(agent, 1.0f, 3.0f);
    // The last frame is at 2.99 and steps lie at most 0.15 s apart, so a machine that kept running
    // stepped after 2.8.
    EXPECT_GT(agent->GetFSM()->m_last_update_time, 2.8f);
    EXPECT_GE(CallScript(agent, "Comments").value.i, 2);
    EXPECT_FLOAT_EQ(agent->Tuning(CCustomAgent::T_EMOTION_FEAR).AsFloat(), 0.5f);
    EXPECT_EQ(CallScript(agent, "Approached").value.i, 0);
    // Alive again, the same frames decay the fear and tell of the approach.
    Part(agent).health = 100.0f;
    Frames(agent, 3.0f, 4.0f);
    EXPECT_LT(agent->Tuning(CCustomAgent::T_EMOTION_FEAR).AsFloat(), 0.5f);
    EXPECT_EQ(CallScript(agent, "Approached").value.i, 1);
}

// The border lies between 49 and 51. The second round trip, to 10 and out to 90, leaves both
// counters at 1.
TEST_F(AgentUpdateTest, ThePlayerComingNearIsToldOnceAndLeavingOnceWithoutTheLookTest)
{
    CCustomAgent* agent = Soldier("npc");
    CCustomAgent* player = Soldier("player", Vec3(0, 0, 80));
    m_combat.shots.player = player;
    agent->Tuning(CCustomAgent::T_APPROACHING_FLAG).SetInt(1);
    agent->Tuning(CCustomAgent::T_APPROACHING_TEST_PLAYERS_LOOK).SetInt(0);
    agent->m_approaching_test_time = 0.0f;
    float t = 0.0f;
    auto walk_to = [&](float z) {
        MoveTo(player, Vec3(0, 0, z));
        // Four tests 0.4 s apart give the agent 1.6 s to notice each move. The time is captured by
        // reference and runs on from one walk to the next.
        for (int i = 0; i < 4; ++i)
            agent->UpdateApproach(t += 0.4f);
    };
    walk_to(80.0f);
    EXPECT_EQ(CallScript(agent, "Approached").value.i, 0);
    walk_to(49.0f);
    EXPECT_EQ(CallScript(agent, "Approached").value.i, 1);
    EXPECT_EQ(CallScript(agent, "Left").value.i, 0);
    walk_to(51.0f);
    EXPECT_EQ(CallScript(agent, "Left").value.i, 1);
    walk_to(10.0f);
    walk_to(90.0f);
    EXPECT_EQ(CallScript(agent, "Approached").value.i, 1);
    EXPECT_EQ(CallScript(agent, "Left").value.i, 1);
    EXPECT_EQ(agent->m_approaching_state, 2);
}

TEST_F(AgentUpdateTest, EmotionsFallToZeroRatherThanToASmallRemainder)
{
    CCustomAgent* agent = Soldier("npc");
    agent->Tuning(CCustomAgent::T_EMOTION_FEAR).SetFloat(0.015f);
    agent->Tuning(CCustomAgent::T_EMOTION_SURPRISE).SetFloat(0.5f);
    // A step of at least 0.1 s (2.1 - 2.0 in floats is a little less).
    agent->m_last_emotion_update_time = 1.0f;
    agent->UpdateEmotions(1.1f);
    // The same step takes 0.01 off the surprise. Taking that from 0.015 would leave 0.005, so an
    // exact 0 shows the remainder is dropped.
    EXPECT_EQ(agent->Tuning(CCustomAgent::T_EMOTION_FEAR).AsFloat(), 0.0f);
    EXPECT_NEAR(agent->Tuning(CCustomAgent::T_EMOTION_SURPRISE).AsFloat(), 0.49f, 1e-6f);
}

TEST_F(AgentUpdateTest, InTheDeathModeTheAutomaticCommentIsSilentButItsTimeMovesOn)
{
    CCustomAgent* agent = Soldier("npc");
    agent->m_automatic_comment_time = 1.0f;
    agent->UpdateAutomaticComment(1.5f);
    EXPECT_EQ(CallScript(agent, "Comments").value.i, 1);
    const float due = agent->m_automatic_comment_time;
    // The next time is counted from the previous due time, not from the call: 1.0 plus 0.9 to 1.1
    // gives this range, while counting from 1.5 would give 2.4 or later.
    EXPECT_GE(due, 1.9f);
    EXPECT_LE(due, 2.1f);
    agent->m_behaviour_mode = 5;
    agent->UpdateAutomaticComment(due + 0.01f);
    EXPECT_EQ(CallScript(agent, "Comments").value.i, 1);
    // Moving the time on while silent keeps the comment from staying overdue.
    EXPECT_GE(agent->m_automatic_comment_time, due + 0.9f);
}

}  // namespace
}  // namespace npc_test
