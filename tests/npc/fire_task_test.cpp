// The fire task: continuous fire, the pause bounds, the target's death,
// protected interruption, the global timeout after the running burst and
// the reload when the magazine is empty.
#include "combat_fixture.h"

#include "npc/tasks/fire_task.h"

#include <gtest/gtest.h>

#include <set>

namespace npc_test {
namespace {

// Drives the fire task frame by frame and records its state before and after each update, so that
// the tests can judge the path through the states and not just the end.
class FireTaskTest : public CombatTest {
protected:
    // An armed agent aiming at a target the distance ahead (fired at as a point there), its fire task
    // started at the time.
    CCA_AI_Task_FireImpl* Start(float now, uint32_t flags, float distance = 100.0f,
                                const std::vector<std::pair<const char*, double>>& weapon = {})
    {
        m_agent = Soldier("npc");
        m_target = Soldier("target", Vec3(0, 0, distance));
        Arm(m_agent, weapon);
        m_fsm = Machine(m_agent);
        // The event clock has to reach the start time before the agent aims and the task is
        // prepared with it.
        RunEventsTo(now);
        m_agent->AimToObject(now, m_target);
        auto* fire = dynamic_cast<CCA_AI_Task_FireImpl*>(m_fsm->GetTask(5));
        EXPECT_NE(fire, nullptr);
        // Overwrites the flags but leaves the other fields alone, so a test sets its timeouts in
        // m_data before calling Start and passes its flags as the argument.
        m_data.internal_flags = flags | CCA_AI_Task_FireImpl::kProxyTarget;
        m_data.proxy_target_0 = 0.0f;
        m_data.proxy_target_1 = 10.0f;
        // Together with the two lines above this makes the point (0, 10, distance), straight ahead
        // of the agent.
        m_data.proxy_target_2 = distance;
        EXPECT_TRUE(fire->Prepare(now, 0, 0, &m_data, 0));
        return fire;
    }
    // The state is taken on both sides of an update, so a change such as 5 to 3 can be tied to a
    // single frame.
    struct t_step {
        float time;
        int32_t before;
        int32_t after;
    };
    // Updates every 0.01 s from the time up to the end or until the task ends.
    std::vector<t_step> Run(CCA_AI_Task_FireImpl* fire, float from, float to)
    {
        std::vector<t_step> steps;
        // The time is computed from the index, so rounding does not add up over hundreds of
        // frames. The end is excluded with a small slack: a run from 10 to 11 stops at 10.99, and
        // the next run can start at 11 without repeating a frame.
        for (int i = 0; from + 0.01f * float(i) < to - 1e-4f && fire->m_task_enabled; ++i) {
            const float t = from + 0.01f * float(i);
            // Events due by this time come first, so the task sees their effects in the same
            // frame.
            RunEventsTo(t);
            const int32_t before = fire->GetFireState();
            fire->FSM_Update(t, 0.01f);
            steps.push_back({t, before, fire->GetFireState()});
            // When the task ends by itself this stays at the frame that ended it, which the tests
            // compare with the expected time.
            m_last = t;
        }
        return steps;
    }
    static std::set<int32_t> Handled(const std::vector<t_step>& steps)
    {
        std::set<int32_t> states;
        // Counts the states that were acted on; one entered by the very last update is left out.
        for (const t_step& step : steps)
            states.insert(step.before);
        return states;
    }

    CShooterAgent* m_agent = nullptr;
    CShooterAgent* m_target = nullptr;
    CCombatFSM* m_fsm = nullptr;
    CCA_AI_Task_Fire::t_task_data m_data;
    float m_last = 0.0f;
};

TEST_F(FireTaskTest, ContinuousFireNeverPausesBetweenBursts)
{
    CCA_AI_Task_FireImpl* fire = Start(10.0f, CCA_AI_Task_FireImpl::kContinuous);
    const std::set<int32_t> seen = Handled(Run(fire, 10.0f, 16.0f));
    // 4 and 5 are the states of a pause: 4 opens it and 5 waits until it is over.
    EXPECT_EQ(seen.count(4), 0u);
    EXPECT_EQ(seen.count(5), 0u);
    EXPECT_GE(m_agent->shots.size(), 10u);
    // Without the flag a far target gets pauses.
    m_data.internal_flags = CCA_AI_Task_FireImpl::kProxyTarget;
    // The same task is prepared again at a later time, which must start it afresh with the changed
    // flags.
    ASSERT_TRUE(fire->Prepare(20.0f, 0, 0, &m_data, 0));
    EXPECT_EQ(Handled(Run(fire, 20.0f, 30.0f)).count(4), 1u);
}

TEST_F(FireTaskTest, ShotTimeoutBoundsOfOneSecondPauseExactlyOneSecond)
{
    // With equal bounds there is one possible length, so the pause can be measured exactly.
    m_data.use_shot_timeout = 1;
    m_data.shot_timeout_min = 1.0f;
    m_data.shot_timeout_max = 1.0f;
    CCA_AI_Task_FireImpl* fire = Start(10.0f, 0);
    // A short fire time lets several pauses fit into the six seconds of the run.
    m_agent->Tuning(CCustomAgent::T_MIN_FIRE_TIME).SetFloat(0.2f);
    m_agent->Tuning(CCustomAgent::T_MAX_FIRE_TIME).SetFloat(0.2f);
    const std::vector<t_step> steps = Run(fire, 10.0f, 16.0f);
    int pauses = 0;
    float paused_at = -1.0f;
    for (const t_step& step : steps) {
        if (step.before == 4) {
            // The pause starts at the frame that handles state 4 and ends where state 5 hands over
            // to 3.
            paused_at = step.time;
        } else if (step.before == 5 && step.after == 3 && paused_at >= 0.0f) {
            // Updates come every 0.01 s, so the end can be seen up to one frame late; the extra
            // 0.0001 allows for rounding.
            EXPECT_NEAR(step.time - paused_at, 1.0f, 0.0101f) << "to within a frame";
            ++pauses;
            // Cleared so that the next pause needs its own start before it is measured.
            paused_at = -1.0f;
        }
    }
    // Without this count the test would also pass if no pause had occurred and the loop had
    // compared nothing.
    EXPECT_GE(pauses, 2);
}

TEST_F(FireTaskTest, TheTargetsDeathEndsTheTaskWithSuccessAtTheNextReadyState)
{
    CCA_AI_Task_FireImpl* fire = Start(10.0f, CCA_AI_Task_FireImpl::kContinuous);
    Run(fire, 10.0f, 11.0f);
    ASSERT_TRUE(fire->m_task_enabled);
    // The target dies between two updates; the task has to notice it by itself when it is next
    // ready to fire.
    Part(m_target).health = 0.0f;
    Run(fire, 11.0f, 13.0f);
    EXPECT_FALSE(fire->m_task_enabled);
    EXPECT_TRUE(fire->m_task_successful);
    // State 0 is where the task rests once it has ended.
    EXPECT_EQ(fire->GetFireState(), 0);
    // The death need not be noticed at once, but no later than half a second after it.
    EXPECT_LE(m_last, 11.0f + 0.5f);
}

TEST_F(FireTaskTest, AnInterruptionIsIgnoredWhileInterruptionIsDisabled)
{
    CCA_AI_Task_FireImpl* fire = Start(10.0f, CCA_AI_Task_FireImpl::kContinuous);
    Run(fire, 10.0f, 10.5f);
    const int32_t state = fire->GetFireState();
    fire->SetEnableInterrupt(false);
    // The success flag is true here, yet neither the flags nor the state may change while the task
    // is protected.
    fire->Interrupt(10.5f, true, nullptr, false);
    EXPECT_TRUE(fire->m_task_enabled);
    EXPECT_FALSE(fire->m_task_interrupted);
    EXPECT_EQ(fire->GetFireState(), state);
    fire->SetEnableInterrupt(true);
    // The same call with interruption allowed ends the task at once and passes its own false on as
    // the result.
    fire->Interrupt(10.5f, false, nullptr, false);
    EXPECT_FALSE(fire->m_task_enabled);
    EXPECT_FALSE(fire->m_task_successful);
    // An ended task must not leave the agent with a sniper aim that nobody would release.
    EXPECT_FALSE(m_agent->GetSniperAim().active);
}

TEST_F(FireTaskTest, AGlobalTimeoutEndsTheTaskWhenTheBurstRunningThenEnds)
{
    // Counted from the start at 10, the timeout falls at 13.
    m_data.global_timeout = 3.0f;
    // Bursts of three shots at 60 a minute last a second.
    CCA_AI_Task_FireImpl* fire =
        Start(10.0f, CCA_AI_Task_FireImpl::kContinuous | CCA_AI_Task_FireImpl::kGlobalTimeout |
                         CCA_AI_Task_FireImpl::kPreferBurst,
              100.0f, {{"burst_rate", 60}, {"burst_length", 3}});
    Run(fire, 10.0f, 13.0f);
    ASSERT_TRUE(fire->m_task_enabled);
    // Read before the run goes on, since it belongs to the burst that is under way at 12.99, the
    // last frame so far.
    const float burst_end = fire->GetBurstEnd();
    ASSERT_GT(burst_end, 13.0f) << "a burst runs at the timeout";
    Run(fire, 13.0f, 16.0f);
    EXPECT_FALSE(fire->m_task_enabled);
    EXPECT_TRUE(fire->m_task_successful);
    // The end comes within one frame after the burst, neither at 13 nor a whole burst later.
    EXPECT_NEAR(m_last, burst_end, 0.0101f);
}

TEST_F(FireTaskTest, AnEmptyMagazineStartsTheReloadAndWaitsForItsEnd)
{
    CCA_AI_Task_FireImpl* fire = Start(10.0f, CCA_AI_Task_FireImpl::kContinuous);
    auto* reload = new CRecordingTask<CCA_AI_Task>(m_agent, m_fsm, 6, "reload_weapon");
    // Takes the place of the reload task under code 6, so the test counts its starts and decides
    // when it ends.
    m_fsm->AdoptTask(reload);
    // Emptied before the first update, so no shot may leave the weapon.
    m_agent->GetInventory()->FindSlot(m_agent->GetHandKey(0))->ammo_in_weapon = 0;
    std::vector<t_step> steps = Run(fire, 10.0f, 11.0f);
    ASSERT_EQ(reload->starts, 1);
    EXPECT_EQ(reload->m_parent_task_code, 5);
    // State 9 waits for the reload and is still held after a second of updates.
    EXPECT_EQ(steps.back().after, 9);
    EXPECT_TRUE(m_agent->shots.empty());
    // Ends the reload by hand. The magazine is still empty, so the step out of state 9 depends on
    // the reload having ended and not on new ammunition.
    reload->m_task_enabled = 0;
    steps = Run(fire, 11.0f, 11.05f);
    EXPECT_EQ(steps.front().after, 4);
}

}  // namespace
}  // namespace npc_test
