// The AI state machine: its step throttle, the metatask hand-over, the
// repeated passes and their bound, the command-sequence hand-over, the saved
// stream and the shared task priority.
#include "custom_agent_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "npc/ai/ai_task_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace npc_test {
namespace {

// Stands in for any metatask: it counts the machine's calls and answers as the test sets it. None
// of the overrides calls the base, so the counts reflect the machine's decisions alone.
class CTestMetatask : public CCA_AI_Metatask {
public:
    using CCA_AI_Metatask::CCA_AI_Metatask;
    void Update(float now, float) override
    {
        ++updates;
        if (on_update)
            on_update(now);
    }
    // The two answers are independent. Refusing with drop at 0 leaves the request pending, while
    // refusing with drop at 1 makes the machine forget it.
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop_out) override
    {
        ++tries;
        *drop_out = drop;
        return accept;
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override
    {
        ++deactivations;
        *result = E_DEACT_STOPPED;
    }
    bool accept = true;
    int32_t drop = 0;
    int tries = 0;
    int updates = 0;
    int deactivations = 0;
    std::function<void(float)> on_update;
};

class CTestTask : public CCA_AI_Task {
public:
    using CCA_AI_Task::CCA_AI_Task;
    // The base call records the times and codes, but its answer is ignored. The task is enabled by
    // force, because the machine should step it whatever the real task's conditions would say.
    bool Prepare(float now, int32_t meta, int32_t parent, CBaseObject* data, int32_t flag) override
    {
        CCA_AI_Task::Prepare(now, meta, parent, data, flag);
        m_task_enabled = 1;
        return true;
    }
    // The step is counted before Finish, so a task that ends at once still shows the step in which
    // it ended.
    void FSM_Update(float now, float) override
    {
        ++steps;
        if (finish_at_once)
            Finish(now, true);
    }
    bool finish_at_once = false;
    int steps = 0;
};

// The agent's machine with test objects of every code.
class CTestFSM : public CCA_AI_FSM {
public:
    using CCA_AI_FSM::CCA_AI_FSM;
    // A code without a name gets no object, which keeps the range of valid codes the same as the
    // real machine's name table.
    CAI_Metatask* CreateMetatask(int32_t code) override
    {
        return MetataskName(code) ? new CTestMetatask(GetAgent(), this, code, MetataskName(code)) : nullptr;
    }
    CAI_Task* CreateTask(int32_t code) override
    {
        return TaskName(code) ? new CTestTask(GetAgent(), this, code, TaskName(code)) : nullptr;
    }
    // The static casts hold because the two Create overrides make nothing but test objects. Both
    // helpers dereference the result, so the code must be a named one.
    CTestMetatask& Meta(int32_t code) { return *static_cast<CTestMetatask*>(GetMetatask(code)); }
    CTestTask& Task(int32_t code) { return *static_cast<CTestTask*>(GetTask(code)); }
    // Prepares the task directly, without scheduling its metatask, so a test can put a task under
    // a metatask that isn't active. Parent 0 means no parent.
    void Start(int32_t code, int32_t meta, int32_t parent = 0) { Task(code).Prepare(0.0f, meta, parent, nullptr, 0); }
};

class AiFsmTest : public CustomAgentTest {
protected:
    // This machine is separate from the one the agent already owns through GetFSM. Init is called
    // once the object is complete, when virtual calls reach the test overrides.
    void SetUp() override
    {
        CustomAgentTest::SetUp();
        m_agent = Npc("npc");
        m_fsm = std::make_unique<CTestFSM>(m_agent);
        m_fsm->Init();
    }
    CCustomAgent* m_agent = nullptr;
    std::unique_ptr<CTestFSM> m_fsm;
};

TEST_F(AiFsmTest, TheMachineStepsAtMostEveryTwentiethOfASecondUnlessForced)
{
    // Scheduling steps the machine itself, hence one update before any call to Update. That step
    // at 1.0 is what the throttle measures from.
    ASSERT_TRUE(m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr));
    EXPECT_EQ(m_fsm->m_active_metatask_code, 1);
    EXPECT_EQ(m_fsm->Meta(1).updates, 1);
    m_fsm->Update(1.03f, 0.03f, false);
    EXPECT_EQ(m_fsm->Meta(1).updates, 1);
    m_fsm->Update(1.03f, 0.03f, true);
    EXPECT_EQ(m_fsm->Meta(1).updates, 2);
    // The forced step at 1.03 also moved the throttle's start: 1.09 is 0.06 later, past the 0.05
    // limit.
    m_fsm->Update(1.09f, 0.03f, false);
    EXPECT_EQ(m_fsm->Meta(1).updates, 3);
    // Code 0 means no metatask, so it can't be requested.
    EXPECT_FALSE(m_fsm->ScheduleMetatask(1.2f, 0.03f, 0, nullptr));
}

// Tasks 15 and 16 block other requests while they run; only metatask 6 gets through. A blocked
// request isn't lost: it waits in m_next_metatask_code and is taken up once the reaction ends.
TEST_F(AiFsmTest, AReactionTaskHoldsBackEveryRequestButDying)
{
    struct {
        int32_t reaction;
        int32_t requested;
        int32_t active_after;
    } const kCases[] = {{15, 5, 1}, {16, 3, 1}, {15, 6, 6}, {16, 6, 6}};
    for (const auto& c : kCases) {
        // A fresh machine for each row, so that the counters and the active code of one row can't
        // leak into the next.
        CTestFSM fsm(m_agent);
        fsm.Init();
        fsm.ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
        fsm.Start(c.reaction, 1);
        fsm.ScheduleMetatask(2.0f, 0.03f, c.requested, nullptr);
        EXPECT_EQ(fsm.m_active_metatask_code, c.active_after) << c.reaction << " " << c.requested;
        // The reaction is stepped once by the second scheduling call, whether the request was held
        // back or went through.
        EXPECT_EQ(fsm.Task(c.reaction).steps, 1);
        if (c.active_after == 1) {
            // Zero tries shows that the held request was never even offered to its metatask,
            // unlike a refusal, which counts as a try.
            EXPECT_EQ(fsm.Meta(c.requested).tries, 0);
            EXPECT_EQ(fsm.m_next_metatask_code, c.requested);
            fsm.Task(c.reaction).Finish(2.0f, true);
            fsm.Update(3.0f, 0.03f, false);
            EXPECT_EQ(fsm.m_active_metatask_code, c.requested);
        }
    }
}

TEST_F(AiFsmTest, ARefusalKeepsTheRequestAndSuspendsTheMetataskButNotTheTasks)
{
    m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
    m_fsm->Start(2, 1);
    // Metatask 3 now refuses but leaves drop at 0, so the request stays pending and metatask 1
    // stays active.
    m_fsm->Meta(3).accept = false;
    m_fsm->ScheduleMetatask(2.0f, 0.03f, 3, nullptr);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 3);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 1);
    // The single update dates from the first scheduling call. While a request is pending the
    // active metatask isn't updated, yet its task 2 still gets its step.
    EXPECT_EQ(m_fsm->Meta(1).updates, 1);
    EXPECT_EQ(m_fsm->Task(2).steps, 1);

    m_fsm->Update(3.0f, 0.03f, false);  // asked again
    EXPECT_EQ(m_fsm->Meta(3).tries, 2);

    m_fsm->Meta(3).drop = 1;  // a dropped request lets the active metatask act
    m_fsm->Update(4.0f, 0.03f, false);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);
    EXPECT_EQ(m_fsm->Meta(1).updates, 2);
}

// Task 4 is a child of task 2. Both are stepped in the first pass; the child's end triggers a
// second pass, in which only the parent is still running. That makes one step for the child and
// two for the parent.
TEST_F(AiFsmTest, AChildThatEndsRunsItsParentAgainInTheSameUpdate)
{
    m_fsm->Start(2, 1);
    m_fsm->Start(4, 1, 2);
    m_fsm->Task(4).finish_at_once = true;
    m_fsm->Update(1.0f, 0.03f, false);
    EXPECT_EQ(m_fsm->Task(4).steps, 1);
    EXPECT_EQ(m_fsm->Task(2).steps, 2);
}

// The command's state goes from 1 to 2 only if the task that ended is the one the agent names as
// its running command task. State 3 is kept, and in the last row task 1 ends while the agent names
// task 5, so the state stays 1.
TEST_F(AiFsmTest, ACommandTaskThatEndsMarksTheCommandFinishedUnlessItsStateIsThree)
{
    struct {
        int32_t running_code;
        int32_t state_before;
        int32_t state_after;
    } const kCases[] = {{1, 1, 2}, {1, 3, 3}, {5, 1, 1}};
    for (const auto& c : kCases) {
        m_agent->SetRunningCmdTaskCode(c.running_code);
        m_agent->SetCommandState(c.state_before);
        m_fsm->Start(1, CAI_FSM::kMetaCmdSeq);
        m_fsm->Start(3, 1);
        m_fsm->Task(1).finish_at_once = true;
        m_fsm->Task(3).steps = 0;
        // The rows share one machine, so each update is placed a full second after the last one to
        // get past the throttle.
        m_fsm->Update(m_fsm->m_last_update_time + 1.0f, 0.03f, false);
        EXPECT_EQ(m_agent->GetCommandState(), c.state_after) << c.running_code << " " << c.state_before;
        EXPECT_EQ(m_fsm->Task(3).steps, 1);  // no further pass for a command's task
    }
}

// The pending request must go in both situations: with nothing active, where there is nothing to
// deactivate, and with metatask 1 active, which is deactivated exactly once.
TEST_F(AiFsmTest, StoppingWithoutActiveMetataskStillClearsTheRequest)
{
    m_fsm->m_next_metatask_code = 4;
    m_fsm->StopActiveMetatask(1.0f);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);

    m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
    // Written directly, since scheduling metatask 3 would have switched to it instead of leaving
    // it pending beside metatask 1.
    m_fsm->m_next_metatask_code = 3;
    m_fsm->StopActiveMetatask(2.0f);
    EXPECT_EQ(m_fsm->Meta(1).deactivations, 1);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 0);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);
}

// Builds an endless loop on purpose: the metatask's update restarts task 1, the task ends in its
// step, and a task's end calls for another pass. Only the bound on passes lets Update return.
TEST_F(AiFsmTest, ATaskRestartedAndEndedEveryPassLeavesTheUpdateAfterThirtyTwoPasses)
{
    m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
    // Scheduling has already updated the metatask once. The reset leaves only the passes of the
    // single Update below in the count.
    m_fsm->Meta(1).updates = 0;
    m_fsm->Task(1).finish_at_once = true;
    m_fsm->Meta(1).on_update = [this](float) { m_fsm->Start(1, 1); };
    m_fsm->Update(2.0f, 0.03f, false);
    EXPECT_EQ(m_fsm->Meta(1).updates, CAI_FSM::kMaxPasses);
    EXPECT_EQ(m_fsm->Task(1).steps, CAI_FSM::kMaxPasses);
}

TEST_F(AiFsmTest, AStreamWithANonIntegerOrUnknownCodeFailsTheRead)
{
    struct {
        const char* text;
        bool ok;
    } const kCases[] = {
        {"1 0 0 \"CAI_FSM\"", false},             // the machine's members cut short
        {"1 1 1.5", false},                       // a real where a code belongs
        {"1 1 99 { }", false},                    // no metatask of that code
        {"1 0 1 \"move\"", false},                // a string where a code belongs
        {"1.0 0 0", false},                       // the version as a real
        {"1 0 2 1", false},                       // a task cut short
    };
    for (const auto& c : kCases) {
        CSourceMem source;
        source.SetData(c.text, strlen(c.text));
        CIStream stream;
        stream.OpenSource("fsm.sav", &source, &g_TextLexer, 0);
        EXPECT_EQ(m_fsm->Read(&stream, nullptr), c.ok) << c.text;
    }
    // The machine must stay usable after the failed reads above.
    EXPECT_NE(m_fsm->GetMetatask(1), nullptr);  // reading never deletes
}

// The result is the base times factors that are each held between 0.05 and 1. With a base of 2 and
// four factors at their lowest, the floor is 2 * 0.05^4 = 0.0000125.
TEST_F(AiFsmTest, TaskPriorityStaysBetweenTheFloorAndTheBase)
{
    CCustomAgent* enemy = Npc("enemy");
    ASSERT_TRUE(m_agent->m_opponent.SetObject(enemy));
    CAI_Task& task = m_fsm->Task(5);
    const float base = 2.0f;
    const float floor = base * 0.05f * 0.05f * 0.05f * 0.05f;
    struct {
        int32_t success;
        float weight, range, recovery, elapsed;
        float expected;  // < 0: only the bounds
    } const kCases[] = {
        {1, 1.0f, 1e6f, 1.0f, 0.0f, base},       // everything favourable
        {1, 7.0f, 1e6f, 1.0f, 0.0f, base},       // weight above 1
        {0, -3.0f, 1.0f, 10.0f, 0.0f, floor},    // everything at its floor
        {0, 1.0f, 1e6f, 10.0f, 100.0f, base * 0.95f},  // recovered, but below success
        {0, 0.5f, 1e6f, 10.0f, 5.0f, base * 0.5f * 0.5f},
        {0, 0.5f, 0.0f, 0.0f, 5.0f, -1.0f},      // degenerate ranges
    };
    for (const auto& c : kCases) {
        // The flag and time set up a decision at 10.0 that lies c.elapsed seconds back. After a
        // failure 5 seconds ago with a recovery of 10, the factor is 0.5; with weight 0.5 the
        // priority is 2 * 0.5 * 0.5 = 0.5. After 100 seconds it stops at 0.95, giving 1.9.
        task.m_last_decision_success_flag = c.success;
        task.m_last_decision_time = 10.0f;
        const float p = task.CalcTaskPriority(10.0f + c.elapsed, Vec3(500.0f, 0.0f, 0.0f), base, c.weight, c.range,
                                              c.range, c.recovery);
        // The slack of a thousandth absorbs float rounding when every factor sits at its floor.
        EXPECT_GE(p, floor * 0.999f);
        EXPECT_LE(p, base);
        if (c.expected >= 0.0f) {
            // The tolerance is relative. A fixed one of 0.001 would accept almost anything near
            // the floor of 0.0000125.
            EXPECT_NEAR(p, c.expected, c.expected * 1e-3f) << c.success << " " << c.weight << " " << c.range;
        }
    }
}

}  // namespace
}  // namespace npc_test

namespace npc_test {
namespace {

// Uses the agent's own machine rather than the test one. The casts matter because code elsewhere
// reaches a task through its interface type, so each code must yield that type even where it
// refuses to start.
TEST_F(CustomAgentTest, CodesNotBuiltYetArePlaceholdersOfTheirInterfaceThatNeverStart)
{
    CCustomAgent* agent = Npc("npc");
    CCA_AI_FSM* fsm = agent->GetFSM();
    EXPECT_NE(dynamic_cast<CCA_AI_Metatask_Fight*>(fsm->GetMetatask(5)), nullptr);
    EXPECT_NE(dynamic_cast<CCA_AI_Metatask_CmdSeq*>(fsm->GetMetatask(2)), nullptr);
    EXPECT_NE(dynamic_cast<CCA_AI_Task_Move*>(fsm->GetTask(1)), nullptr);
    EXPECT_NE(dynamic_cast<CCA_AI_Task_Patrol*>(fsm->GetTask(3)), nullptr);
    EXPECT_NE(dynamic_cast<CCA_AI_Task_Fire*>(fsm->GetTask(5)), nullptr);
    EXPECT_NE(dynamic_cast<CCA_AI_Task_DamageReaction*>(fsm->GetTask(15)), nullptr);
    EXPECT_STREQ(fsm->GetMetatask(6)->GetName(), "DIE");
    EXPECT_STREQ(fsm->GetTask(17)->GetName(), "action_wrap");
    // The first codes past the last metatask and the last task yield null, not a placeholder.
    EXPECT_EQ(fsm->GetMetatask(8), nullptr);
    EXPECT_EQ(fsm->GetTask(18), nullptr);

    EXPECT_NE(dynamic_cast<CCA_AI_Task_ActionWrap*>(fsm->GetTask(17)), nullptr);
    EXPECT_NE(dynamic_cast<CCA_AI_Metatask_Danger*>(fsm->GetMetatask(4)), nullptr);
    for (int32_t code = 1; code <= CAI_FSM::kTaskCount; ++code) {
        if (code == 2 || code == 3 || (code >= 6 && code <= 14))
            continue;  // the guard, patrol, reload, sniper and fight tasks always start
        // Of the codes up to 17, this leaves 1, 4, 5, 15, 16 and 17. A refused Prepare must also
        // leave the task disabled, or the machine would step it.
        EXPECT_FALSE(fsm->GetTask(code)->Prepare(1.0f, 1, 0, nullptr, 0)) << code;
        EXPECT_EQ(fsm->GetTask(code)->m_task_enabled, 0);
    }
}

TEST_F(CustomAgentTest, TheContextChecksReadTheRunningTasks)
{
    CCustomAgent* agent = Npc("npc");
    CCA_AI_FSM* fsm = agent->GetFSM();
    EXPECT_FALSE(agent->IsFiring() || agent->IsMoving() || agent->IsReactingToDamage() || agent->IsReactingToFlash());
    EXPECT_TRUE(agent->CanReactToDamage());
    // The flags are set directly because Prepare refuses these four tasks on a plain agent. The
    // checks look at nothing but the running state.
    for (int32_t code : {1, 5, 15, 16})
        fsm->GetTask(code)->m_task_enabled = 1;
    EXPECT_TRUE(agent->IsFiring() && agent->IsMoving() && agent->IsReactingToDamage() && agent->IsReactingToFlash());
    // A running move task alone doesn't count as moving fast.
    EXPECT_FALSE(agent->IsMovingFast());

    // An interrupted move is marked and also counts as a failed decision, but this call is not
    // expected to end the task.
    agent->InterruptMove();
    EXPECT_EQ(fsm->GetTask(1)->m_task_interrupted, 1);
    EXPECT_EQ(fsm->GetTask(1)->m_last_decision_success_flag, 0);
}

TEST_F(CustomAgentTest, TaskAndMetataskRecordsComeBackFromTheirSavedForm)
{
    CCustomAgent* target = Npc("target");
    // Writes one record as text and reads it into another. Since the second starts from its
    // defaults, a field that is skipped on either side shows up as a difference.
    auto round_trip = [&](CBaseObject& from, CBaseObject& to) {
        const std::string text =
            scene_test::WrittenBytes(0, [&](COStream& out) { return from.Write(&out, nullptr) ? 1 : 0; });
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("record", &source, &g_TextLexer, 0);
        return to.Read(&stream, nullptr);
    };
    CCA_AI_Task_Move::t_task_data move, move_back;
    move.target_id = "door";
    move.linearmove_dist = 12.5f;
    move.flag_move_and_fire = 1;
    ASSERT_TRUE(round_trip(move, move_back));
    EXPECT_STREQ(move_back.target_id.GetText(), "door");
    EXPECT_FLOAT_EQ(move_back.linearmove_dist, 12.5f);
    EXPECT_EQ(move_back.flag_move_and_fire, 1);

    CCA_AI_Task_Fire::t_task_data fire, fire_back;
    fire.internal_flags = 0x424;
    fire.shot_timeout_max = 0.8f;
    ASSERT_TRUE(round_trip(fire, fire_back));
    EXPECT_EQ(fire_back.internal_flags, 0x424u);
    EXPECT_FLOAT_EQ(fire_back.shot_timeout_max, 0.8f);

    CCA_AI_Metatask_ThreatReaction::t_metatask_data threat, threat_back;
    // Checked before any field is set: the default is -1, not 0.
    EXPECT_FLOAT_EQ(threat.safe_dist, -1.0f);
    threat.reaction_type = 3;
    ASSERT_TRUE(round_trip(threat, threat_back));
    EXPECT_EQ(threat_back.reaction_type, 3);

    // This record is only written, not read back. What matters is that the opponent appears under
    // its object name in the text.
    CCA_AI_Metatask_Fight::t_metatask_data fight;
    fight.target.Set(target);
    fight.rear_guard_point = "rear";
    const std::string text =
        scene_test::WrittenBytes(0, [&](COStream& out) { return fight.Write(&out, nullptr) ? 1 : 0; });
    EXPECT_NE(text.find("\"target\""), std::string::npos);  // written by the target's name
    EXPECT_STREQ(CCA_AI_Task_DamageReaction::t_task_data::ms_rtti.GetName(),
                 "CCA_AI_Task_DamageReaction::t_task_data");
}

}  // namespace
}  // namespace npc_test
