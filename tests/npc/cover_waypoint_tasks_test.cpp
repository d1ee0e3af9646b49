// The cover-waypoint tasks: step out from cover (its own spot as cover, the
// walk of a blocked step out and back, the motion and step choice, the close
// opponent, the cover seen) and shot over cover (the crouch it skips, the
// empty magazine after standing, the place lost before firing).
#include "cover_fixture.h"

#include "npc/tasks/shot_over_task.h"
#include "npc/tasks/step_out_task.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

using TStepOut = CCA_AI_Task_StepOutFromCoverImpl;

// Both ends of the range count as fitting: 10.0 and 20.0 pass, 9.99 and 20.01 do not. The draw
// matters only on a clear path with a fitting motion, where 0.75 still gives the manoeuvre and
// 0.76 the straight step. A blocked path means a walk whatever the draw.
TEST(StepOutChoiceTest, OnlyAMotionWhoseRangeHoldsTheDistanceIsChosenElseStraightOrAWalk)
{
    CAgent::ManoeuvreStats stats;
    stats.min_distance = 10.0f;
    stats.max_distance = 20.0f;
    for (auto [distance, fits] : {std::pair{9.99f, false}, {10.0f, true}, {20.0f, true}, {20.01f, false}})
        EXPECT_EQ(TStepOut::MotionFits(stats, distance), fits) << distance;
    struct t_case {
        bool clear, fits;
        float draw;
        TStepOut::EStepKind kind;
    } const cases[] = {
        {true, true, 0.75f, TStepOut::E_STEP_MANOEUVRE}, {true, true, 0.76f, TStepOut::E_STEP_LINEAR},
        {true, false, 0.0f, TStepOut::E_STEP_LINEAR},    {false, false, 0.0f, TStepOut::E_STEP_WALK},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(TStepOut::StepKind(c.clear, c.fits, c.draw), c.kind) << c.clear << c.fits << c.draw;
}

// Each Stepper call makes a new agent and sets the manager's answers again, so a loop can change
// the fitness without affecting its next round.
class StepOutTest : public CoverTaskTest {
protected:
    // An agent hidden at its own spot (fitness 0.5 of mode 2) with a fire point 10 to its right.
    TStepOut* Stepper(float foe_distance = 200.0f, const std::string& globals = "")
    {
        m_agent = Fighter(Vec3(), Vec3(0, 0, foe_distance), true, globals);
        // 0.5 lies above the 0.35 from which the spot counts as hidden, so the task accepts the
        // place where the agent stands.
        m_manager.location_fitness[2] = 0.5f;
        m_manager.step_waypoint = 7;
        m_manager.step_point = Vec3(10, 0, 0);
        return dynamic_cast<TStepOut*>(m_agent->GetFSM()->GetTask(11));
    }
    CShooterAgent* m_agent = nullptr;
};

TEST_F(StepOutTest, ItsOwnSpotAsCoverStartsInCoverWithoutMoving)
{
    TStepOut* task = Stepper();
    // Asking for the priority is also what picks the candidate place, so it comes before Prepare
    // in each of these tests.
    ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
    EXPECT_EQ(m_manager.step_asked, std::make_pair(30.0f, 23.0f));
    // No cover waypoint is recorded for the agent's own spot; the fire point alone is named, by
    // waypoint 7.
    EXPECT_EQ(task->GetCandidate().w_idx, -1);
    EXPECT_EQ(task->GetCandidate().v_idx, 7);
    EXPECT_TRUE(m_manager.searches.empty()) << "no search for a cover waypoint";
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    task->FSM_Update(1.0f, 0.05f);
    EXPECT_EQ(task->GetState(), 4);
    task->FSM_Update(1.05f, 0.05f);
    EXPECT_EQ(task->GetState(), 5);
    EXPECT_EQ(m_move->starts, 0);
    // Not hidden where it stands: it searches a cover waypoint.
    m_manager.location_fitness[2] = 0.34f;
    // 0.34 is just below the limit, so the task turns to the search, and as no waypoint is offered
    // there the priority drops to 0.
    EXPECT_EQ(task->GetTaskPriority(2.0f), 0.0f);
    EXPECT_FALSE(m_manager.searches.empty());
}

TEST_F(StepOutTest, ABlockedPathWalksToTheFirePointFiresAndWalksBackToTheCover)
{
    TStepOut* task = Stepper();
    std::vector<CCA_AI_Task_Move::t_task_data> moves;
    // The data is copied at the moment a move starts, so both walks can be compared later, even if
    // the task reuses its record.
    m_move->on_start = [&moves](CBaseObject* data) {
        moves.push_back(*dynamic_cast<CCA_AI_Task_Move::t_task_data*>(data));
    };
    ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    // The fixture's agent has no physics shape: every sweep is blocked.
    Run(task, 1.0f, 2.0f);
    ASSERT_EQ(task->GetState(), 11);
    EXPECT_EQ(task->GetStepKind(), TStepOut::E_STEP_WALK);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves[0].flag_walk && moves[0].flag_target_dir && moves[0].flag_move_and_fire);
    // The first walk leads to the fire point of step_point, 10 along x.
    EXPECT_EQ(moves[0].target_pos_0, 10.0f);
    // The recording move runs until it is told to finish, so the test decides when the agent has
    // arrived.
    m_move->Finish(2.0f, true);
    // Ten seconds leave room for the whole fire phase. The walk back then waits for its own
    // Finish, so the task is still enabled, and the returned time lets the next update follow one
    // step later.
    const float back = Run(task, 2.0f, 12.0f);
    ASSERT_TRUE(task->m_task_enabled);
    EXPECT_TRUE(task->IsReturning());
    EXPECT_EQ(task->GetState(), 11);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_TRUE(moves[1].flag_walk);
    EXPECT_EQ(moves[1].target_pos_0, 0.0f) << "back to the cover";
    EXPECT_GE(m_fire->starts, 2) << "fires while walking and at the fire point";
    m_move->Finish(back, true);
    task->FSM_Update(back + 0.05f, 0.05f);
    EXPECT_FALSE(task->m_task_enabled);
    EXPECT_TRUE(task->m_task_successful);
}

// The 30 in view is the base case, and each other row changes one thing: the distance to 45, the
// view, or a sector set in the script. Any one of them is enough to keep the task going.
TEST_F(StepOutTest, ACloseOpponentInViewEndsItWithSuccessUnlessTheAgentKeepsToASector)
{
    struct t_case {
        float distance;
        bool in_view;
        const char* globals;
        bool ends;
    } const cases[] = {
        {30.0f, true, "", true},
        {45.0f, true, "", false},
        {30.0f, false, "", false},
        {30.0f, true, "string sector_id = \"sector_a\"; ", false},
    };
    for (const t_case& c : cases) {
        TStepOut* task = Stepper(c.distance, c.globals);
        // This flag is the part's answer to the field of view test, so the view does not depend on
        // where the opponent really stands.
        Part(m_agent).perceives = c.in_view;
        ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        task->FSM_Update(1.0f, 0.05f);
        // In cover, then walking out (its move never ends), past the first range check.
        Run(task, 1.05f, 3.2f);
        EXPECT_EQ(task->m_task_interrupted != 0, c.ends) << c.distance << " " << c.in_view << " " << c.globals;
        if (c.ends) {
            EXPECT_TRUE(task->m_task_successful);
        }
    }
}

TEST_F(StepOutTest, TheCoverSeenAfterTheFirePhaseEndsItWithSuccessInsteadOfSteppingBack)
{
    // The two values sit on either side of the limit: 0.35 still counts as hidden and lets the
    // agent step back, 0.3499 does not.
    for (float fitness : {0.35f, 0.3499f}) {
        TStepOut* task = Stepper();
        ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        Run(task, 1.0f, 2.0f);
        ASSERT_EQ(task->GetState(), 11);
        m_move->Finish(2.0f, true);
        // Changed only after the agent has walked out. Set earlier, the lower value would already
        // turn down the spot when the priority is asked.
        m_manager.location_fitness[2] = fitness;
        Run(task, 2.0f, 12.0f);
        EXPECT_EQ(task->IsReturning(), fitness >= 0.35f) << fitness;
        EXPECT_EQ(task->m_task_interrupted != 0, fitness < 0.35f) << fitness;
        if (fitness < 0.35f) {
            EXPECT_TRUE(task->m_task_successful);
        }
    }
}

// The place is a member, because the manager keeps a pointer to it while the task runs.
class ShotOverTest : public CoverTaskTest {
protected:
    // An agent at waypoint 3 (seen from standing: fitness 0.6) holding it as its place.
    CCA_AI_Task_ShotOverCoverImpl* Shooter()
    {
        m_agent = Fighter(Vec3(), Vec3(0, 0, 200));
        m_place.w_idx = 3;
        // The waypoint lies where the agent is created, so the task can reach state 4 without
        // starting a move.
        m_place.w_pos = Vec3();
        m_manager.answer = &m_place;
        // The fitness is given for waypoint 3 in mode 1 alone; another waypoint or mode gets 0.
        m_manager.waypoint_fitness = [](int32_t waypoint, int32_t mode) {
            return waypoint == 3 && mode == 1 ? 0.6f : 0.0f;
        };
        return dynamic_cast<CCA_AI_Task_ShotOverCoverImpl*>(m_agent->GetFSM()->GetTask(10));
    }
    CShooterAgent* m_agent = nullptr;
    t_fm_location_dscr m_place;
};

TEST_F(ShotOverTest, AlreadyCrouchedItSkipsTheFirstStanceChange)
{
    for (bool crouched : {false, true}) {
        CCA_AI_Task_ShotOverCoverImpl* task = Shooter();
        if (crouched)
            m_agent->ChangeStance(0.5f, 2, 0.0f);
        // Checks the starting stance both ways, so the expected state below rests on a stance that
        // was really taken and not on the request for it.
        ASSERT_EQ(m_agent->GetStance(true) == 2, crouched);
        ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        task->FSM_Update(1.0f, 0.05f);
        ASSERT_EQ(task->GetState(), 4) << "at the waypoint already";
        task->FSM_Update(1.05f, 0.05f);
        // A standing agent goes through state 5 first, while a crouched one moves from 4 straight
        // to 6.
        EXPECT_EQ(task->GetState(), crouched ? 6 : 5) << crouched;
        EXPECT_EQ(m_move->starts, 0);
    }
}

TEST_F(ShotOverTest, EmptyAfterStandingUpItEndsWithSuccessWithoutFiring)
{
    CCA_AI_Task_ShotOverCoverImpl* task = Shooter();
    ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    float t = 1.0f;
    // Steps until state 8, with 6.0 as the limit. The time is advanced after each update, so t is
    // one step past the last one and Run can go on from it.
    for (; t < 6.0f && task->GetState() != 8; t += 0.05f)
        task->FSM_Update(t, 0.05f);
    ASSERT_EQ(task->GetState(), 8);
    // Emptied only now, so the priority, the crouch and the standing up took place with a loaded
    // gun.
    m_agent->GetInventory()->FindSlot(m_agent->GetHandKey(0))->ammo_in_weapon = 0;
    Run(task, t, t + 1.0f);
    EXPECT_FALSE(task->m_task_enabled);
    EXPECT_TRUE(task->m_task_successful);
    EXPECT_EQ(task->GetState(), 9);
    // Shots may arrive as delayed events, so these are delivered first; otherwise an empty record
    // would not prove that nothing was fired.
    RunEventsTo(t + 2.0f);
    EXPECT_TRUE(m_agent->shots.empty());
}

// Each row breaks one condition while the task is in state 4: the first changes the held place but
// leaves the agent on it, the second moves the agent 2.5 away. Unlike the empty magazine above,
// both must end without success.
TEST_F(ShotOverTest, AChangedPlaceOrAnAgentAwayFromTheWaypointEndsItWithoutSuccessBeforeFiring)
{
    struct t_case {
        const char* what;
        int32_t v_idx;
        Vec3 agent;
    } const cases[] = {
        {"a fire point added", 5, Vec3()},
        {"2.5 from the waypoint", -1, Vec3(2.5f, 0, 0)},
    };
    for (const t_case& c : cases) {
        CCA_AI_Task_ShotOverCoverImpl* task = Shooter();
        ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        task->FSM_Update(1.0f, 0.05f);
        ASSERT_EQ(task->GetState(), 4) << c.what;
        // Written through the agent's held location, so the task meets the change on its next
        // update, as if something else had altered the place.
        m_agent->GetHeldLocation()->v_idx = c.v_idx;
        MoveTo(m_agent, c.agent);
        task->FSM_Update(1.05f, 0.05f);
        EXPECT_FALSE(task->m_task_enabled) << c.what;
        EXPECT_FALSE(task->m_task_successful) << c.what;
    }
}

}  // namespace
}  // namespace npc_test
