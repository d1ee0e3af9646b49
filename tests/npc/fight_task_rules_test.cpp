// The rules the fight tasks share: the interrupt cascade over a fixture NPC's
// real guard and fire tasks and a move task under way, with its two fire
// variants and its late finish, the low-ammunition limit, the nested time
// draw of the fire time and pause, the burst choice, the fight-position check,
// the turn and the re-aim while firing.
#include "combat_fixture.h"

#include "npc/tasks/fight_task_rules.h"
#include "npc/tasks/fire_task.h"

#include <gtest/gtest.h>

#include <cmath>

namespace npc_test {
namespace {

using fight_task_rules::ECascadeFire;

// A fight task with sub-tasks whose interrupt follows the shared cascade.
class CCascadeTask : public CCA_AI_Task {
public:
    // Registers under code 8, the code that the cascade test passes as the parent when it prepares
    // the sub-tasks.
    CCascadeTask(CCustomAgent* agent, CAI_FSM* fsm, ECascadeFire fire, bool guard)
        : CCA_AI_Task(agent, fsm, 8, "simple_fire"), m_fire(fire), m_guard(guard)
    {
    }
    bool Prepare(float now, int32_t metatask, int32_t task, CBaseObject* data, int32_t flag) override
    {
        // Goes straight to CAI_Task, past the direct base class, and then sets the enabled flag
        // itself; the tests read that flag to see whether the task still runs.
        CAI_Task::Prepare(now, metatask, task, data, flag);
        m_task_enabled = 1;
        return true;
    }
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override
    {
        // The order counts. The base class records the interruption first, then the sub-tasks are
        // told, and only after that can the last call judge whether the move has stopped and this
        // task may finish at once.
        CAI_Task::Interrupt(now, success, next, dying);
        fight_task_rules::InterruptSubTasks(this, now, success, next, dying, m_fire, m_guard);
        fight_task_rules::FinishInterrupted(this, now, success, dying);
    }
    // The late finish: a task whose move went on after the interruption is polled here until the
    // move has stopped.
    void FSM_Update(float now, float) override { fight_task_rules::FinishWhenMoveStopped(this, now); }

private:
    ECascadeFire m_fire;
    bool m_guard;
};

// An agent whose draws take the scripted fractions of their ranges (then the middle) and are kept.
class CDrawAgent : public CShooterAgent {
public:
    using CShooterAgent::CShooterAgent;
    float Uniform(float a, float b) override
    {
        // Recorded before the value is chosen, so a test can check the bounds and the order of the
        // draws apart from their results.
        ranges.emplace_back(a, b);
        float f = 0.5f;
        if (!fractions.empty()) {
            f = fractions.front();
            fractions.erase(fractions.begin());
        }
        // Fraction 0 gives the lower bound and 1 the upper one.
        return a + (b - a) * f;
    }
    std::vector<float> fractions;
    std::vector<std::pair<float, float>> ranges;
};

// Builds pairs of fighter and foe and reaches the tasks of an agent's state machine by their
// codes.
class FightTaskRulesTest : public CombatTest {
protected:
    // An armed agent with a foe ahead.
    CShooterAgent* Fighter()
    {
        // The counter keeps the names apart, since a test makes one pair for each of its cases.
        CShooterAgent* agent = Soldier("npc" + std::to_string(m_count));
        CShooterAgent* foe = Soldier("foe" + std::to_string(m_count), Vec3(0, 0, 200));
        ++m_count;
        Arm(agent);
        EXPECT_TRUE(agent->m_opponent.SetObject(foe));
        return agent;
    }
    static CAI_Task* Task(CCustomAgent* agent, int32_t code) { return agent->GetFSM()->GetTask(code); }
    int m_count = 0;
};

TEST_F(FightTaskRulesTest, TheCascadeReachesFireGuardAndMoveAndFinishesAtOnceOnlyWhenTheMoveMayNotGoOn)
{
    // One row is one interruption: how fire and guard are to be treated, who takes over, and what
    // must have happened by the time the call returns.
    struct t_case {
        const char* what;
        ECascadeFire fire;
        bool guard;
        int32_t next;          // the metatask taking over (0: none)
        bool dying;            // a hard interrupt
        bool move_uninterruptible;
        bool fire_stopped, finished_at_once;
    };
    const t_case cases[] = {
        {"always, soft", ECascadeFire::always, true, 5, false, false, true, false},
        {"move ends at once", ECascadeFire::always, true, 0, false, false, true, true},
        {"only for dying, fight", ECascadeFire::when_dying, true, 5, false, false, false, false},
        {"only for dying, dying", ECascadeFire::when_dying, true, 6, false, false, true, false},
        {"hard", ECascadeFire::always, false, 0, true, false, true, true},
        {"move may not be interrupted", ECascadeFire::always, true, 0, false, true, true, true},
    };
    for (const t_case& c : cases) {
        CShooterAgent* agent = Fighter();
        // The machine's real guard and fire tasks and a move task under way (one that stops only
        // when the test ends it) under a cascading task of code 8.
        CCombatFSM* fsm = Machine(agent);
        auto* task = new CCascadeTask(agent, fsm, c.fire, c.guard);
        fsm->AdoptTask(task);
        // In this one case the machine's own move task stays in place and ends within the
        // interruption. In the others a recording task takes code 1 and keeps running, so the late
        // finish can be watched.
        if (std::string(c.what) != "move ends at once")
            fsm->AdoptTask(new CRecordingTask<CCA_AI_Task_Move>(agent, fsm, 1, "move"));
        CCA_AI_Task_Move::t_task_data move;
        // A target 500 ahead keeps the move from having arrived before the interruption at 1.1.
        move.target_pos_2 = 500.0f;
        ASSERT_TRUE(Task(agent, 1)->Prepare(1.0f, 5, 8, &move, 0)) << c.what;
        CCA_AI_Task_Guard::t_task_data guard;
        ASSERT_TRUE(Task(agent, 2)->Prepare(1.0f, 5, 8, &guard, 0)) << c.what;
        CCA_AI_Task_Fire::t_task_data fire;
        ASSERT_TRUE(Task(agent, 5)->Prepare(1.0f, 5, 8, &fire, 0)) << c.what;
        // Even this move is expected to be marked as interrupted below, and the cascading task
        // then finishes within the same call.
        if (c.move_uninterruptible)
            Task(agent, 1)->SetEnableInterrupt(false);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        // The move has to be running here; had it ended before, finishing at once would say
        // nothing about the cascade.
        ASSERT_TRUE(Task(agent, 1)->m_task_enabled) << c.what;
        // A next of 0 becomes a null metatask: nobody takes over. Both that and a hard
        // interruption lead to an immediate finish in the table.
        task->Interrupt(1.1f, false, c.next ? fsm->GetMetatask(c.next) : nullptr, c.dying);
        EXPECT_EQ(Task(agent, 5)->m_task_interrupted != 0, c.fire_stopped) << c.what;
        // The guard task is interrupted exactly when the task was built with the guard switch,
        // whatever happens to the fire.
        EXPECT_EQ(Task(agent, 2)->m_task_interrupted != 0, c.guard) << c.what;
        EXPECT_TRUE(Task(agent, 1)->m_task_interrupted) << c.what;
        EXPECT_EQ(task->m_task_finished != 0, c.finished_at_once) << c.what;
        EXPECT_TRUE(task->m_task_interrupted) << c.what;
        // The rows that remain are the soft ones with a metatask taking over, where the move may
        // run out.
        if (c.finished_at_once)
            continue;
        ASSERT_TRUE(task->m_task_enabled) << c.what;
        // It finishes without success at its first update after the move task has stopped.
        task->FSM_Update(1.15f, 0.05f);
        // The two tasks are compared with each other, not with a fixed value: as long as the move
        // runs, the update must not finish its parent.
        EXPECT_EQ(task->m_task_enabled != 0, Task(agent, 1)->m_task_enabled != 0) << c.what;
        // The move is ended by hand without success; the parent must follow at the update after
        // it.
        Task(agent, 1)->Finish(1.2f, false);
        task->FSM_Update(1.2f, 0.05f);
        EXPECT_FALSE(task->m_task_enabled) << c.what;
        // An interruption that finishes late counts as a failure too.
        EXPECT_FALSE(task->m_task_successful) << c.what;
    }
}

TEST_F(FightTaskRulesTest, AmmunitionIsLowAtAQuarterOfTheMagazineExactly)
{
    CShooterAgent* agent = Soldier("npc");
    // Having no weapon is not the same as being short of ammunition, so a caller gets no reason to
    // reload.
    EXPECT_FALSE(fight_task_rules::IsAmmoLow(agent)) << "no weapon";
    Arm(agent, {{"magazine_size", 20}});
    CCustomInventory::t_inv_slot* slot = agent->GetInventory()->FindSlot(agent->GetHandKey(0));
    ASSERT_NE(slot, nullptr);
    // A magazine of 20 puts the limit at 5, which is itself low; 6 is the first count above it.
    for (auto [left, low] : {std::pair{6, false}, {5, true}, {0, true}}) {
        slot->ammo_in_weapon = left;
        EXPECT_EQ(fight_task_rules::IsAmmoLow(agent), low) << left;
    }
}

TEST_F(FightTaskRulesTest, APhaseTimeLiesBetweenItsDrawnBoundsAndATurnGoesAboutTheVertical)
{
    CShooterAgent* agent = Soldier("npc");
    // Each bound is drawn within a tenth of its nominal value and the time lies between the two,
    // so 2 and 5 can give from 2 * 0.9 = 1.8 up to 5 * 1.1 = 5.5. Many draws are needed because
    // the bounds alone are tested here.
    for (int i = 0; i < 200; ++i) {
        const float t = fight_task_rules::DrawPhaseTime(agent, 2.0f, 5.0f);
        EXPECT_GE(t, 1.8f);
        EXPECT_LE(t, 5.5f);
    }
    // A quarter turn carries +x to +z. The height takes no part in the rotation and is compared
    // exactly.
    const Vec3 turned = fight_task_rules::TurnAboutY(Vec3(1.0f, 2.0f, 0.0f), 1.5707964f);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_EQ(turned.y, 2.0f);
    EXPECT_NEAR(turned.z, 1.0f, 1e-5f);
}

TEST_F(FightTaskRulesTest, FireTimeAndPauseDrawLowBoundHighBoundThenValueFromTheirGlobals)
{
    auto* agent = Soldier<CDrawAgent>("npc");
    agent->Tuning(CCustomAgent::T_MIN_FIRE_TIME).SetFloat(3.0f);
    // Creating and tuning the agent may draw as well; only the three draws of the call below are
    // to be counted.
    agent->ranges.clear();
    // Lowest low bound, highest high bound, then a quarter of the way between them: 2.7 + 2.8 *
    // 0.25 = 3.4.
    agent->fractions = {0.0f, 1.0f, 0.25f};
    EXPECT_NEAR(fight_task_rules::DrawFireTime(agent), 2.7f + (5.5f - 2.7f) * 0.25f, 1e-5f);
    ASSERT_EQ(agent->ranges.size(), 3u);
    // The first two ranges are 3 and 5 with a tenth either way. The third must run between the
    // values just drawn, which is what makes the draw nested.
    const float expected[3][2] = {{2.7f, 3.3f}, {4.5f, 5.5f}, {2.7f, 5.5f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(agent->ranges[i].first, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(agent->ranges[i].second, expected[i][1], 1e-5f) << i;
    }
    agent->ranges.clear();
    // Now the bounds are pushed together: the low one becomes 0.22, the high one 0.405, and the
    // last fraction picks the upper end. Any other order of the draws would give another result.
    agent->fractions = {1.0f, 0.0f, 1.0f};
    EXPECT_NEAR(fight_task_rules::DrawFirePause(agent), 0.405f, 1e-5f) << "the value is drawn last";
    ASSERT_EQ(agent->ranges.size(), 3u);
    EXPECT_NEAR(agent->ranges[0].first, 0.18f, 1e-5f);
    EXPECT_NEAR(agent->ranges[1].second, 0.495f, 1e-5f);
    EXPECT_NEAR(agent->ranges[2].first, 0.22f, 1e-5f);
}

TEST_F(FightTaskRulesTest, ABurstIsChosenFromAThreeTenthsDrawAndTheNextPullWaitsForItsEnd)
{
    // Below 0.3 a single shot is chosen, from 0.3 on a burst; 0.2999 and 0.3 stand on either side
    // of the limit.
    struct t_case {
        float draw;
        size_t shots;
        // 60 / 120 = 0.5 s for a single shot and 60 / 600 = 0.1 s for a burst. The burst rate
        // counts whole bursts, so the three shots share that 0.1 s.
        float wait;  // single at 120 a minute; bursts of 3 at 600
    } const cases[] = {{0.0f, 1, 0.5f}, {0.2999f, 1, 0.5f}, {0.3f, 3, 0.1f}, {1.0f, 3, 0.1f}};
    int i = 0;
    for (const t_case& c : cases) {
        auto* agent = Soldier<CDrawAgent>("npc" + std::to_string(i));
        Arm(agent, {{"single_rate", 120}, {"burst_rate", 600}, {"burst_length", 3}});
        // The cases lie ten seconds apart, so events of one case are over before the next begins.
        const float now = 10.0f * float(++i);
        RunEventsTo(now);
        // Set after arming and after the events have run, so that the draw of the call below is
        // the one that uses it.
        agent->fractions = {c.draw};
        EXPECT_NEAR(fight_task_rules::FireBurst(agent, now) - now, c.wait, 1e-5f) << c.draw;
        // One second is longer than either wait, so all shots of the pull have been fired when
        // they are counted.
        RunEventsTo(now + 1.0f);
        EXPECT_EQ(agent->shots.size(), c.shots) << c.draw;
    }
    auto* unarmed = Soldier<CDrawAgent>("unarmed");
    // Without a weapon the answer is the present time itself: no shot and no wait.
    EXPECT_EQ(fight_task_rules::FireBurst(unarmed, 3.0f), 3.0f);
}

TEST_F(FightTaskRulesTest, AStateThatNeedsTheFightPositionInterruptsItsTaskWithoutOneWhosePostResolves)
{
    // The post alone decides whether the position is kept; a waypoint index without a post does
    // not count.
    struct t_case {
        const char* what;
        bool post, waypoint;
        bool kept;
    } const cases[] = {
        {"nothing held", false, false, false},
        {"a waypoint without a post", false, true, false},
        {"a post", true, false, true},
        {"a post and its waypoint", true, true, true},
    };
    CShooterAgent* post = Soldier("post", Vec3(0, 0, 20));
    for (const t_case& c : cases) {
        CShooterAgent* agent = Fighter();
        CCombatFSM* fsm = Machine(agent);
        auto* task = new CCascadeTask(agent, fsm, ECascadeFire::always, false);
        fsm->AdoptTask(task);
        // No move task is started here, so an interruption can finish the task within the call,
        // which the enabled flag below shows.
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        if (c.post)
            agent->m_holded_location.palpost.Set(post);
        if (c.waypoint)
            agent->m_holded_location.w_idx = 3;
        t_fm_location_dscr* held = fight_task_rules::KeepFightPosition(task, agent, 2.0f);
        EXPECT_EQ(held, c.kept ? &agent->m_holded_location : nullptr) << c.what;
        // Asking for the cover position gives the same pointer or null, but has no task to
        // interrupt.
        EXPECT_EQ(fight_task_rules::HeldCoverPosition(agent), held) << c.what;
        EXPECT_EQ(task->m_task_interrupted != 0, !c.kept) << c.what;
        EXPECT_EQ(task->m_task_enabled != 0, c.kept) << c.what;
        EXPECT_FALSE(task->m_task_successful) << c.what;
        if (!c.kept) {
            // The time passed in is kept as the moment of the decision, which dates the
            // interruption.
            EXPECT_EQ(task->m_last_decision_time, 2.0f) << c.what;
        }
    }
}

TEST_F(FightTaskRulesTest, TheReaimKeepsAHittableOpponentElseAimsAtItAndHoldsTheFire)
{
    CShooterAgent* agent = Fighter();
    auto* fire = dynamic_cast<CCA_AI_Task_FireImpl*>(Task(agent, 5));
    ASSERT_NE(fire, nullptr);
    CCA_AI_Task_Fire::t_task_data record;
    // The fire task has to be running before the re-aim, because the hold flag checked below is
    // kept in its own data.
    ASSERT_TRUE(fire->Prepare(1.0f, 5, 11, &record, 0));
    agent->AimToFightTarget(1.0f);
    CGameObject* foe = agent->m_opponent.GetAgent();
    // Aiming at the foe beforehand means that the first re-aim has to keep a target, not find one.
    ASSERT_EQ(agent->GetAimTargetObject(), foe);
    EXPECT_TRUE(fight_task_rules::ReaimWhileFiring(agent, 2.0f)) << "a shot can hit";
    EXPECT_EQ(agent->GetAimTargetObject(), foe);
    EXPECT_FALSE(fire->m_act_data.internal_flags & CCA_AI_Task_FireImpl::kHoldFire);
    // No shot can hit and the opponent is no player (no hazard is looked for): the fire is held.
    Part(agent).aim_ok = false;
    EXPECT_FALSE(fight_task_rules::ReaimWhileFiring(agent, 3.0f));
    // Losing the shot does not lose the target: the agent goes on aiming at the foe while the
    // trigger is held.
    EXPECT_EQ(agent->GetAimTargetObject(), foe);
    EXPECT_TRUE(fire->m_act_data.internal_flags & CCA_AI_Task_FireImpl::kHoldFire);
}

}  // namespace
}  // namespace npc_test
