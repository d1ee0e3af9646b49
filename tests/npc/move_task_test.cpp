// The move task on a scripted locomotion: the walk and the run near the
// target, the target stance, the speed it keeps or switches, interruptions of
// the path walk and of a manoeuvre, the straight move, the refusals and the
// fire task it starts while moving and firing.
#include "scripted_walker.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "npc/tasks/guard_task.h"
#include "npc/tasks/move_task.h"
#include "npc/tasks/patrol_task.h"

#include <gtest/gtest.h>

#include <utility>

namespace npc_test {
namespace {

// Runs the move task by hand against a walker whose locomotion answers the test sets through
// fields such as idle, remaining, accept and status. Start has to come first, because it builds
// the agent and its machine and fetches the task that the other helpers use. A test then fills a
// record, hands it to Prepare and lets Step drive FSM_Update on the shared clock m_now. Results
// are read from the task's flags, from what the walker recorded and from the decision comments the
// game printed, whose expected text contains that same clock.
class MoveTaskTest : public CombatTest {
public:
    // The 0.5 decides no test: Start overwrites the probability through Tuning before the task is
    // prepared.
    static constexpr const char* kWalkerScript =
        "variables G { int debug_log = 1; float fight_prefer_run_when_move_probability = 0.5; }\n";

protected:
    // A walker at the origin (decision comments on) with the run probability, its move task.
    CCA_AI_Task_MoveImpl* Start(float run_probability, const std::string& name = "npc")
    {
        m_game->m_keep_printed = 1;
        m_agent = Soldier<CScriptedWalker>(name, Vec3(), kWalkerScript);
        m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_RUN_WHEN_MOVE_PROBABILITY).SetFloat(run_probability);
        m_fsm = Machine(m_agent);
        m_move = dynamic_cast<CCA_AI_Task_MoveImpl*>(m_fsm->GetTask(1));
        // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and does not
        // compile in a function that returns a pointer.
        EXPECT_NE(m_move, nullptr);
        return m_move;
    }
    // Fills the position alone; the other fields keep the record's defaults, so a test adds just
    // the flags it is about.
    CCA_AI_Task_Move::t_task_data PointData(const Vec3& point)
    {
        CCA_AI_Task_Move::t_task_data data;
        data.target_pos_0 = point.x;
        data.target_pos_1 = point.y;
        data.target_pos_2 = point.z;
        return data;
    }
    // Updates 0.1 s apart while the task runs, at most n times.
    void Step(int n)
    {
        // The loop stops with the update that ends the task, so m_now stays at that update's time
        // and CommentLine can rebuild the line printed then. In the first test Start leaves 1.0,
        // Step(3) gives 1.3 and Step(1) 1.4, so the expected line carries 1.400.
        for (int i = 0; i < n && m_move->m_task_enabled; ++i) {
            m_now += 0.1f;
            m_move->FSM_Update(m_now, 0.1f);
        }
    }
    // Fits only an agent named npc, and has to be called before m_now moves on from the moment the
    // comment was printed.
    std::string CommentLine(int32_t code) const
    {
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", double(m_now));
        return "'npc' - " + std::string(time) + " - '" + CCustomAgent::CommentText(code, "") + "'";
    }

    // Whether the game printed the line; the printed lines are taken.
    bool Said(const std::string& line)
    {
        bool found = false;
        // The exchange empties the game's list, so a line can be found once, and a later call sees
        // only what was printed after this one.
        for (const auto& printed : std::exchange(m_game->m_printed, {}))
            found = found || printed.second == line;
        return found;
    }

    CScriptedWalker* m_agent = nullptr;
    CCombatFSM* m_fsm = nullptr;
    CCA_AI_Task_MoveImpl* m_move = nullptr;
    float m_now = 1.0f;
};

TEST_F(MoveTaskTest, ARunToATargetFourAwayWalksAndArrivesWithSuccess)
{
    Start(0.0f);
    CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 4));
    data.flag_run = 1;
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    // The speed mode keeps the run that was asked for; the change to a walk for the short distance
    // shows only in the agent's movement mode once the path is requested.
    EXPECT_EQ(m_move->GetSpeedMode(), CCA_AI_Task_MoveImpl::kRun);
    Vec3 stored;
    ASSERT_TRUE(m_agent->GetMoveTarget(&stored));
    EXPECT_EQ(stored.z, 4.0f);
    Step(3);
    ASSERT_EQ(m_move->GetMoveState(), 4);
    ASSERT_EQ(m_agent->requests.size(), 1u);
    EXPECT_EQ(m_agent->requests[0].target.z, 4.0f);
    EXPECT_EQ(m_agent->GetMovementMode(), CCA_AI_Task_MoveImpl::kWalk) << "a run this short walks";

    // The walker now reports that it has nothing left to walk, which the next update takes as
    // arrival.
    m_agent->idle = true;
    Step(1);
    EXPECT_EQ(m_move->m_task_enabled, 0);
    EXPECT_EQ(m_move->m_task_successful, 1);
    EXPECT_TRUE(Said(CommentLine(50)));
    EXPECT_EQ(m_agent->GetMovementMode(), 0);
    EXPECT_FALSE(m_agent->GetMoveTarget(&stored)) << "released at the end";
}

TEST_F(MoveTaskTest, TheTargetStanceIsRequestedOnceWithinFifteen)
{
    Start(0.0f);
    CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 50));
    data.target_stance = 2;
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    m_agent->remaining = 40.0f;
    Step(4);
    ASSERT_EQ(m_move->GetMoveState(), 4);
    EXPECT_EQ(m_agent->GetStance(true), 1);
    // The limit itself counts: at 40 the stance was still 1, at exactly 15 the update asks for
    // stance 2.
    m_agent->remaining = 15.0f;
    Step(1);
    EXPECT_EQ(m_agent->GetStance(false), 2);
    // Standing again (as something else asked), the task asks no more.
    m_agent->ChangeStance(m_now, 1, 0.0f);
    // Still inside the limit, so a task that compared the stance on every update would ask for 2
    // again here.
    m_agent->remaining = 5.0f;
    Step(3);
    EXPECT_EQ(m_agent->GetStance(false), 1);
    EXPECT_EQ(m_move->m_task_enabled, 1);
}

TEST_F(MoveTaskTest, TheSpeedChangesWhileWalkingUnlessKept)
{
    for (const int kept : {1, 0}) {
        // With probability 1 the speed test wants a run. The free walker therefore goes from 1 to
        // 3 within the six updates, while the kept one stays at the walk it started with.
        Start(1.0f, kept ? "kept" : "free");
        CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 100));
        data.flag_walk = 1;
        data.dont_change_velocity = kept;
        ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
        Step(6);
        ASSERT_EQ(m_move->GetMoveState(), 4);
        EXPECT_EQ(m_agent->GetMovementMode(), kept ? 1 : 3) << kept;
        m_move->Interrupt(m_now, true, nullptr, true);
    }
}

TEST_F(MoveTaskTest, OnceRunTheStoredSpeedStateStaysRun)
{
    Start(1.0f);
    CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 100));
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    int32_t mode = 0;
    // The return value tells whether the mode changed, the out parameter which mode holds. The
    // first call goes to run and returns true; the later ones return false and still give 3,
    // although the probability is 0 by then.
    EXPECT_TRUE(m_move->MoveVelocityTest(m_now, &mode));
    EXPECT_EQ(mode, 3);
    m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_RUN_WHEN_MOVE_PROBABILITY).SetFloat(0.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(m_move->MoveVelocityTest(m_now, &mode));
        EXPECT_EQ(mode, 3);
    }
    m_move->Interrupt(m_now, true, nullptr, true);

    // A later plain move keeps the walk Prepare chose: the test reports no change.
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    Step(8);
    ASSERT_EQ(m_move->GetMoveState(), 4);
    EXPECT_EQ(m_agent->GetMovementMode(), 1);
    EXPECT_EQ(m_move->GetSpeedState(), 3);
}

TEST_F(MoveTaskTest, AnInterruptedPathWalkStopsAtOnceAndFinishesOnTheNextUpdate)
{
    Start(0.0f);
    CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 100));
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    Step(3);
    ASSERT_EQ(m_move->GetMoveState(), 4);
    // Another metatask wants to take over, so the path is terminated inside this call but the task
    // stays enabled. It needs one more FSM_Update to finish, and then reports the success passed
    // here.
    m_move->Interrupt(m_now, true, m_fsm->GetMetatask(5), false);
    EXPECT_EQ(m_agent->terminations, 1);
    EXPECT_EQ(m_move->m_task_enabled, 1);
    Step(1);
    EXPECT_EQ(m_move->m_task_enabled, 0);
    EXPECT_EQ(m_move->m_task_successful, 1) << "the outcome given to the interruption";

    // Dying ends it at once; a protected task ignores the request.
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    Step(3);
    m_move->SetEnableInterrupt(false);
    // The protection holds even against dying: the call leaves no interrupted mark, and the count
    // of 2 at the end shows that it did not terminate the path either.
    m_move->Interrupt(m_now, false, nullptr, true);
    EXPECT_EQ(m_move->m_task_interrupted, 0);
    m_move->SetEnableInterrupt(true);
    // Here the dying argument is false; the die metatask as successor is enough to end the task
    // without a further update.
    m_move->Interrupt(m_now, false, m_fsm->GetMetatask(CAI_FSM::kMetaDie), false);
    EXPECT_EQ(m_move->m_task_enabled, 0);
    EXPECT_EQ(m_agent->terminations, 2);
}

TEST_F(MoveTaskTest, AManoeuvreIgnoresInterruptionsForAnotherMetataskButNotForDeathOrNone)
{
    // An ordinary successor such as 5 is ignored completely, so the task is not even marked as
    // interrupted. The die metatask or no successor ends the manoeuvre inside the call, with no
    // Step afterwards.
    struct {
        int32_t next;  // 0: none
        bool ended;
    } const kCases[] = {{5, false}, {CAI_FSM::kMetaDie, true}, {0, true}};
    for (const auto& c : kCases) {
        Start(0.0f, "npc" + std::to_string(c.next));
        CCA_AI_Task_Move::t_task_data data;
        data.flag_manoeuvre = 1;
        data.manoeuvre = 2;
        data.manoeuvre_length = 30.0f;
        data.manoeuvre_dir_0 = 1.0f;
        ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
        Step(3);
        ASSERT_EQ(m_move->GetMoveState(), 6);
        ASSERT_EQ(m_agent->manoeuvres.size(), 1u);
        EXPECT_EQ(m_agent->manoeuvres[0], (std::vector<float>{2, 1, 0, 0, 30})) << "index, direction, length";
        EXPECT_TRUE(m_move->IsManoeuvring());
        m_move->Interrupt(m_now, false, c.next ? m_fsm->GetMetatask(c.next) : nullptr, false);
        EXPECT_EQ(m_move->m_task_enabled == 0, c.ended) << c.next;
        EXPECT_EQ(m_move->m_task_interrupted == 1, c.ended) << c.next;
    }
}

TEST_F(MoveTaskTest, AStraightMoveEndsWhenItsStatusReportsArrival)
{
    Start(0.0f);
    CCA_AI_Task_Move::t_task_data data;
    data.flag_linearmove = 1;
    data.linearmove_dir_0 = 1.0f;
    data.linearmove_dist = 20.0f;
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    Vec3 target;
    m_move->GetTargetPos(&target);
    // The target comes from direction times distance, added to the walker's position: 0 + 1 * 20 =
    // 20.
    EXPECT_EQ(target.x, 20.0f);
    Step(3);
    ASSERT_EQ(m_move->GetMoveState(), 8);
    ASSERT_EQ(m_agent->straight_moves.size(), 1u);
    EXPECT_EQ(m_agent->straight_moves[0].second, 20.0f);
    // Two updates without an arrival status must leave the task running; only the status 2 set
    // next ends it and stops the straight move once.
    Step(2);
    EXPECT_EQ(m_move->m_task_enabled, 1);
    m_agent->status = 2;
    Step(1);
    EXPECT_EQ(m_move->m_task_enabled, 0);
    EXPECT_EQ(m_move->m_task_successful, 1);
    EXPECT_EQ(m_agent->straight_stops, 1);
}

TEST_F(MoveTaskTest, RefusalsOfTheStartAndOfThePath)
{
    Start(0.0f);
    // At 1.9 the target counts as already reached and the start is refused, while the 4.0 of the
    // first test is accepted. The same record passes below when the last argument is 1.
    CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 1.9f));
    EXPECT_FALSE(m_move->Prepare(m_now, 1, 0, &data, 0));
    EXPECT_TRUE(Said(CommentLine(44)));
    EXPECT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 1)) << "kept close";
    m_move->Interrupt(m_now, false, nullptr, true);

    // The record still holds the position 1.9 away, yet the message is about the undefined target
    // and not comment 44, so the name is resolved before the distance is judged.
    data.target_id = "nowhere";
    EXPECT_FALSE(m_move->Prepare(m_now, 1, 0, &data, 0));
    // The time can be written out as 1.000 because no Step has run, and Prepare does not move the
    // clock.
    EXPECT_TRUE(Said("'1.000 - 'npc' Movement target not defined !!!"));

    // Assigning a fresh record also drops the target name left from the case above.
    data = PointData(Vec3(0, 0, 50));
    // A path refused by the locomotion shows only during the updates: Prepare still succeeds, then
    // the task ends by itself without success.
    m_agent->accept = false;
    ASSERT_TRUE(m_move->Prepare(m_now, 1, 0, &data, 0));
    Step(3);
    EXPECT_EQ(m_move->m_task_enabled, 0);
    EXPECT_EQ(m_move->m_task_successful, 0);
    EXPECT_TRUE(Said(CommentLine(51)));
}

TEST_F(MoveTaskTest, MoveAndFireStartsTheFireTaskAsAChildOfTheMovesMetatask)
{
    Start(0.0f);
    auto* fire = new CRecordingTask<CCA_AI_Task_Fire>(m_agent, m_fsm, 5, "fire");
    m_fsm->AdoptTask(fire);
    CShooterAgent* enemy = Soldier("enemy", Vec3(0, 0, 60));
    ASSERT_TRUE(m_agent->m_opponent.SetObject(enemy));
    bool fire_record = false;
    // Only the type of the record is noted, which shows that the move task passes fire data and
    // not its own.
    fire->on_start = [&](CBaseObject* given) {
        fire_record = dynamic_cast<CCA_AI_Task_Fire::t_task_data*>(given) != nullptr;
    };
    CCA_AI_Task_Move::t_task_data data = PointData(Vec3(0, 0, 100));
    data.flag_move_and_fire = 1;
    // The metatask code 5 given here has to reach the fire task as its parent, next to 1, the code
    // of the move task. One update is enough, long before the path walk begins.
    ASSERT_TRUE(m_move->Prepare(m_now, 5, 0, &data, 0));
    Step(1);
    ASSERT_EQ(fire->starts, 1);
    EXPECT_EQ(fire->m_parent_metatask_code, 5);
    EXPECT_EQ(fire->m_parent_task_code, 1);
    EXPECT_TRUE(fire_record);
    EXPECT_EQ(m_agent->GetAimTargetObject(), enemy);
}

TEST_F(MoveTaskTest, TheMovementTasksRecordsComeBackFromTheMachinesSavedForm)
{
    for (const int binary : {0, 1}) {
        // Machines without an agent are enough, since the round trip concerns only the records.
        // Init has to run on both before their tasks can be fetched.
        CCA_AI_FSM from(nullptr), to(nullptr);
        from.Init();
        to.Init();
        auto* move = static_cast<CCA_AI_Task_MoveImpl*>(from.GetTask(1));
        move->m_act_data.target_id = "door";
        move->m_act_data.manoeuvre_length = 12.5f;
        move->m_act_data.flag_move_and_fire = 1;
        auto* guard = static_cast<CCA_AI_Task_GuardImpl*>(from.GetTask(2));
        // The values differ from plain zeros and empty names, so a field lost in writing or
        // reading shows up as a difference.
        guard->m_act_data.internal_flags = 0x15;
        guard->m_act_data.threat_id = "crate";
        guard->m_act_data.target_pos_2 = -3.5f;
        auto* patrol = static_cast<CCA_AI_Task_PatrolImpl*>(from.GetTask(3));
        patrol->m_act_data.target_id = "post1";
        patrol->m_act_data.internal_flags = 2;
        patrol->m_task_enabled = 1;
        const std::string bytes =
            scene_test::WrittenBytes(binary, [&](COStream& out) { return from.Write(&out, nullptr) ? 1 : 0; });
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        // The lexer has to match the form that was written. The cast gives both branches of the
        // conditional the common type CLexer*.
        stream.OpenSource("machine", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
        ASSERT_TRUE(to.Read(&stream, nullptr)) << binary;
        const auto& moved = static_cast<CCA_AI_Task_MoveImpl*>(to.GetTask(1))->m_act_data;
        EXPECT_STREQ(moved.target_id.GetTextOrEmpty(), "door");
        EXPECT_EQ(moved.manoeuvre_length, 12.5f);
        EXPECT_EQ(moved.flag_move_and_fire, 1);
        const auto& guarded = static_cast<CCA_AI_Task_GuardImpl*>(to.GetTask(2))->m_act_data;
        EXPECT_EQ(guarded.internal_flags, 0x15u);
        EXPECT_STREQ(guarded.threat_id.GetTextOrEmpty(), "crate");
        EXPECT_EQ(guarded.target_pos_2, -3.5f);
        auto* patrolled = static_cast<CCA_AI_Task_PatrolImpl*>(to.GetTask(3));
        EXPECT_STREQ(patrolled->m_act_data.target_id.GetTextOrEmpty(), "post1");
        EXPECT_EQ(patrolled->m_act_data.internal_flags, 2u);
        EXPECT_EQ(patrolled->m_task_enabled, 1);
    }
}

}  // namespace
}  // namespace npc_test
