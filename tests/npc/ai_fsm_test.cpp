// The AI state machine: its step throttle, the metatask hand-over, the
// repeated passes and their bound, the command-sequence hand-over, the saved
// stream and the shared task priority.
#include "custom_agent_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "npc/ai/ai_fsm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace npc_test {
namespace {

class CTestMetatask : public CCA_AI_Metatask {
public:
    using CCA_AI_Metatask::CCA_AI_Metatask;
    void Update(float now, float) override
    {
        ++updates;
        if (on_update)
            on_update(now);
    }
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
    bool Prepare(float now, int32_t meta, int32_t parent, CBaseObject* data, int32_t flag) override
    {
        CCA_AI_Task::Prepare(now, meta, parent, data, flag);
        m_task_enabled = 1;
        return true;
    }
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
    CAI_Metatask* CreateMetatask(int32_t code) override
    {
        return MetataskName(code) ? new CTestMetatask(GetAgent(), this, code, MetataskName(code)) : nullptr;
    }
    CAI_Task* CreateTask(int32_t code) override
    {
        return TaskName(code) ? new CTestTask(GetAgent(), this, code, TaskName(code)) : nullptr;
    }
    CTestMetatask& Meta(int32_t code) { return *static_cast<CTestMetatask*>(GetMetatask(code)); }
    CTestTask& Task(int32_t code) { return *static_cast<CTestTask*>(GetTask(code)); }
    void Start(int32_t code, int32_t meta, int32_t parent = 0) { Task(code).Prepare(0.0f, meta, parent, nullptr, 0); }
};

class AiFsmTest : public CustomAgentTest {
protected:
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
    ASSERT_TRUE(m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr));
    EXPECT_EQ(m_fsm->m_active_metatask_code, 1);
    EXPECT_EQ(m_fsm->Meta(1).updates, 1);
    m_fsm->Update(1.03f, 0.03f, false);
    EXPECT_EQ(m_fsm->Meta(1).updates, 1);
    m_fsm->Update(1.03f, 0.03f, true);
    EXPECT_EQ(m_fsm->Meta(1).updates, 2);
    m_fsm->Update(1.09f, 0.03f, false);
    EXPECT_EQ(m_fsm->Meta(1).updates, 3);
    EXPECT_FALSE(m_fsm->ScheduleMetatask(1.2f, 0.03f, 0, nullptr));
}

TEST_F(AiFsmTest, AReactionTaskHoldsBackEveryRequestButDying)
{
    struct {
        int32_t reaction;
        int32_t requested;
        int32_t active_after;
    } const kCases[] = {{15, 5, 1}, {16, 3, 1}, {15, 6, 6}, {16, 6, 6}};
    for (const auto& c : kCases) {
        CTestFSM fsm(m_agent);
        fsm.Init();
        fsm.ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
        fsm.Start(c.reaction, 1);
        fsm.ScheduleMetatask(2.0f, 0.03f, c.requested, nullptr);
        EXPECT_EQ(fsm.m_active_metatask_code, c.active_after) << c.reaction << " " << c.requested;
        EXPECT_EQ(fsm.Task(c.reaction).steps, 1);
        if (c.active_after == 1) {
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
    m_fsm->Meta(3).accept = false;
    m_fsm->ScheduleMetatask(2.0f, 0.03f, 3, nullptr);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 3);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 1);
    EXPECT_EQ(m_fsm->Meta(1).updates, 1);
    EXPECT_EQ(m_fsm->Task(2).steps, 1);

    m_fsm->Update(3.0f, 0.03f, false);  // asked again
    EXPECT_EQ(m_fsm->Meta(3).tries, 2);

    m_fsm->Meta(3).drop = 1;  // a dropped request lets the active metatask act
    m_fsm->Update(4.0f, 0.03f, false);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);
    EXPECT_EQ(m_fsm->Meta(1).updates, 2);
}

TEST_F(AiFsmTest, AChildThatEndsRunsItsParentAgainInTheSameUpdate)
{
    m_fsm->Start(2, 1);
    m_fsm->Start(4, 1, 2);
    m_fsm->Task(4).finish_at_once = true;
    m_fsm->Update(1.0f, 0.03f, false);
    EXPECT_EQ(m_fsm->Task(4).steps, 1);
    EXPECT_EQ(m_fsm->Task(2).steps, 2);
}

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
        m_fsm->Update(m_fsm->m_last_update_time + 1.0f, 0.03f, false);
        EXPECT_EQ(m_agent->GetCommandState(), c.state_after) << c.running_code << " " << c.state_before;
        EXPECT_EQ(m_fsm->Task(3).steps, 1);  // no further pass for a command's task
    }
}

TEST_F(AiFsmTest, StoppingWithoutActiveMetataskStillClearsTheRequest)
{
    m_fsm->m_next_metatask_code = 4;
    m_fsm->StopActiveMetatask(1.0f);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);

    m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
    m_fsm->m_next_metatask_code = 3;
    m_fsm->StopActiveMetatask(2.0f);
    EXPECT_EQ(m_fsm->Meta(1).deactivations, 1);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 0);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);
}

TEST_F(AiFsmTest, ATaskRestartedAndEndedEveryPassLeavesTheUpdateAfterThirtyTwoPasses)
{
    m_fsm->ScheduleMetatask(1.0f, 0.03f, 1, nullptr);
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
    EXPECT_NE(m_fsm->GetMetatask(1), nullptr);  // reading never deletes
}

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
        task.m_last_decision_success_flag = c.success;
        task.m_last_decision_time = 10.0f;
        const float p = task.CalcTaskPriority(10.0f + c.elapsed, Vec3(500.0f, 0.0f, 0.0f), base, c.weight, c.range,
                                              c.range, c.recovery);
        EXPECT_GE(p, floor * 0.999f);
        EXPECT_LE(p, base);
        if (c.expected >= 0.0f) {
            EXPECT_NEAR(p, c.expected, c.expected * 1e-3f) << c.success << " " << c.weight << " " << c.range;
        }
    }
}

}  // namespace
}  // namespace npc_test
