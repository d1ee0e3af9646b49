// The guard task's ends by its flags and timeout, its posture and look point;
// the patrol task's walk along a chain of objects, its interruption and its
// failures.
#include "scripted_walker.h"

#include "npc/tasks/guard_task.h"
#include "npc/tasks/patrol_task.h"
#include "scene/object/helper_object.h"

#include <gtest/gtest.h>

#include <string>

namespace npc_test {
namespace {

// The clock runs on through a whole test, so several guards can be started one after the other
// without going back in time.
class GuardTaskTest : public CombatTest {
protected:
    CCA_AI_Task_GuardImpl* Start(const std::string& name, uint32_t flags, float timeout, const char* watched = "")
    {
        m_agent = Soldier(name);
        m_guard = dynamic_cast<CCA_AI_Task_GuardImpl*>(Machine(m_agent)->GetTask(2));
        EXPECT_NE(m_guard, nullptr);
        CCA_AI_Task_Guard::t_task_data data;
        data.internal_flags = flags;
        data.timeout = timeout;
        data.threat_id = watched;
        // The point to look at, (40, 5, -30). It matters when the flag for looking at a point is
        // set.
        data.target_pos_0 = 40.0f;
        data.target_pos_1 = 5.0f;
        data.target_pos_2 = -30.0f;
        EXPECT_TRUE(m_guard->Prepare(m_now, 1, 0, &data, 0));
        return m_guard;
    }
    // Updates 0.1 s apart while the task runs, at most n times → the updates made.
    int Step(int n)
    {
        int made = 0;
        // A result below n means that the task ended by itself; the update that ended it is
        // counted.
        for (; made < n && m_guard->m_task_enabled; ++made) {
            m_now += 0.1f;
            m_guard->FSM_Update(m_now, 0.1f);
        }
        return made;
    }

    CShooterAgent* m_agent = nullptr;
    CCA_AI_Task_GuardImpl* m_guard = nullptr;
    float m_now = 1.0f;
};

TEST_F(GuardTaskTest, AGuardEndsByItsFlags)
{
    using G = CCA_AI_Task_GuardImpl;
    EXPECT_EQ(Start("plain", 0, 0.0f)->m_task_enabled, 1);
    // With neither a look nor a timeout the guard has nothing to wait for and ends at its second
    // update.
    EXPECT_EQ(Step(100), 2) << "state 1 to 4, then the end";
    EXPECT_EQ(m_guard->m_task_successful, 1);

    Start("looking", G::kLook, 0.0f);
    EXPECT_EQ(Step(200), 200) << "lasts until interrupted";
    // The success flag is false, but the look has to be released however the guard ends.
    m_guard->Interrupt(m_now, false, nullptr, false);
    EXPECT_EQ(m_guard->m_task_enabled, 0);
    EXPECT_FALSE(m_agent->IsLookAtActive()) << "the look released";

    CHelperObject* crate = Make("crate");
    Start("watching", G::kLook | G::kWatchObject, 0.0f, "crate");
    EXPECT_EQ(Step(20), 20);
    SceneObjectTest::Destroy(crate);
    // Looking alone would go on, as the case before shows, but a watched object ties the guard's
    // life to its own. The first update after the removal ends it.
    EXPECT_EQ(Step(20), 1) << "ends once the watched object is gone";
    EXPECT_EQ(m_guard->m_task_successful, 1);
}

TEST_F(GuardTaskTest, ATimeoutEndsTheGuardOnTheFirstUpdateFiveSecondsAfterItsStart)
{
    using G = CCA_AI_Task_GuardImpl;
    // The flag word 0 would end after two updates without a timeout; here it has to last the five
    // seconds like the others.
    for (const uint32_t flags : {0u, G::kLook, G::kLook | G::kWatchObject | G::kStand}) {
        Start("timed" + std::to_string(flags), flags, 5.0f, flags & G::kWatchObject ? "npc_target" : "");
        // Made after the task was prepared but before its first update, so the watched name has to
        // be found by then.
        Make("npc_target");
        // The caller did not pass this flag: preparing the task derives it from the nonzero
        // timeout.
        EXPECT_NE(m_guard->m_act_data.internal_flags & G::kTimeout, 0u);
        Step(1);
        // The five seconds count from the first update, not from the preparation.
        const float start = m_now;
        float last = m_now;
        // The second condition ends the loop when the guard does not, so a missing timeout fails
        // the test instead of hanging it.
        while (m_guard->m_task_enabled && m_now < start + 10.0f) {
            // Keeps the time of the update before the last one. With the two checks below this
            // pins the end to the first update that is not earlier than start + 5.
            last = m_now;
            Step(1);
        }
        EXPECT_GE(m_now, start + 5.0f) << flags;
        EXPECT_LT(last, start + 5.0f) << flags;
    }
}

TEST_F(GuardTaskTest, ACrouchGuardWhenCrouchedSkipsTheStanceRequest)
{
    using G = CCA_AI_Task_GuardImpl;
    Start("standing", G::kCrouch | G::kLook, 0.0f);
    Step(1);
    EXPECT_EQ(m_guard->GetGuardState(), 2);
    Step(1);
    // One stance is scheduled as a step while 2, the crouch, waits as the goal, so the agent gets
    // down in its own time.
    EXPECT_EQ(m_agent->m_stance_ctx.scheduled_stance, 1) << "requested, not forced";
    EXPECT_EQ(m_agent->m_stance_ctx.next_stance, 2);

    Start("crouched", 0, 0.0f);
    m_agent->ChangeStance(m_now, 2, 0.0f);
    // Prepared again with null data, which keeps the look point given by Start; the flags are then
    // written straight into the task's record.
    m_guard->Prepare(m_now, 1, 0, nullptr, 0);
    m_guard->m_act_data.internal_flags = G::kCrouch | G::kLook | G::kLookAtPoint;
    Step(1);
    // State 4 after a single update: state 2, which asks for the stance, was passed over because
    // the agent already crouches.
    EXPECT_EQ(m_guard->GetGuardState(), 4);
    const Vec3 look = m_guard->GetLookPoint();
    // The look may stray by up to 10 along x and z, while the height must be kept exactly.
    EXPECT_NEAR(look.x, 40.0f, 10.0f);
    EXPECT_EQ(look.y, 5.0f);
    EXPECT_NEAR(look.z, -30.0f, 10.0f);
    EXPECT_TRUE(m_agent->IsLookAtActive());
}

// The scripted walker records its move requests and arrives when the test says so, which takes
// path finding out of the patrol.
class PatrolTaskTest : public CombatTest {
protected:
    // A walker and a chain of three helpers 30 apart, the last facing +x.
    void SetUp() override
    {
        CombatTest::SetUp();
        m_walker = Soldier<CScriptedWalker>("walker");
        m_patrol = dynamic_cast<CCA_AI_Task_PatrolImpl*>(Machine(m_walker)->GetTask(3));
        ASSERT_NE(m_patrol, nullptr);
        for (int i = 0; i < 3; ++i) {
            m_points[i] = Make("post" + std::to_string(i + 1));
            // The places lie at z = 30, 60 and 90, so the z of a request tells which object it was
            // made for.
            Matrix44 place;
            place.SetIdentity();
            place.SetTranslation(Vec3(0, 0, 30.0f * float(i + 1)));
            m_points[i]->SetLocalTM(place, 0);
            if (i > 0) {
                // The patrol is given the first name only and finds the others along these
                // references.
                ASSERT_EQ(m_points[i - 1]->AddRefTarget(m_points[i], "", ""), 1);
            }
        }
        Matrix44 last;
        last.SetIdentity();
        last.m[0] = 0.0f, last.m[8] = -1.0f, last.m[2] = 1.0f, last.m[10] = 0.0f;
        last.SetTranslation(Vec3(0, 0, 90));
        // Replaces the whole placement of the third object, which is why its translation is set a
        // second time.
        m_points[2]->SetLocalTM(last, 0);
    }
    bool Start(const char* first, uint32_t flags = CCA_AI_Task_PatrolImpl::kWalk)
    {
        m_data.target_id = first;
        m_data.internal_flags = flags;
        return m_patrol->Prepare(m_now, 1, 0, &m_data, 0);
    }
    // Updates 0.1 s apart while the task runs; the walker arrives at once when told arrive.
    void Walk(int n, bool arrive)
    {
        for (int i = 0; i < n && m_patrol->m_task_enabled; ++i) {
            m_now += 0.1f;
            m_patrol->FSM_Update(m_now, 0.1f);
            // Set after the update, so the next update finds the agent standing and can go on to
            // the next object.
            if (arrive)
                m_walker->idle = true;
        }
    }

    CScriptedWalker* m_walker = nullptr;
    CCA_AI_Task_PatrolImpl* m_patrol = nullptr;
    CHelperObject* m_points[3] = {};
    CCA_AI_Task_Patrol::t_task_data m_data;
    float m_now = 1.0f;
};

TEST_F(PatrolTaskTest, APatrolOfThreeObjectsEndsAfterTheThirdFacingItsOrientation)
{
    // The second round uses the same walker with an opponent set, so the requests of the first
    // have to be cleared.
    for (const bool opponent_in_view : {false, true}) {
        m_walker->requests.clear();
        if (opponent_in_view) {
            CShooterAgent* enemy = Soldier("enemy", Vec3(0, 0, 200));
            ASSERT_TRUE(m_walker->m_opponent.SetObject(enemy));
        }
        ASSERT_TRUE(Start("post1"));
        Walk(20, true);
        EXPECT_EQ(m_patrol->m_task_enabled, 0);
        EXPECT_EQ(m_patrol->m_task_successful, 1);
        ASSERT_EQ(m_walker->requests.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_walker->requests[size_t(i)].target.z, 30.0f * float(i + 1));
        // A zero direction asks for no facing: at the objects on the way the agent need not turn.
        EXPECT_EQ(Vec3Length(m_walker->requests[0].final_dir), 0.0f);
        EXPECT_EQ(Vec3Length(m_walker->requests[1].final_dir), 0.0f);
        // The last object faces +x, so the request carries x = 1, unless an opponent is in view;
        // then the facing is left open.
        EXPECT_EQ(m_walker->requests[2].final_dir.x, opponent_in_view ? 0.0f : 1.0f) << opponent_in_view;
        // Back to 0 after the end; while the patrol walks the mode is 1, as the interruption test
        // shows.
        EXPECT_EQ(m_walker->GetMovementMode(), 0);
    }
}

TEST_F(PatrolTaskTest, AnInterruptedWalkStopsAndFinishesOnceTheAgentStands)
{
    ASSERT_TRUE(Start("post1"));
    Walk(3, false);
    ASSERT_EQ(m_patrol->GetPatrolState(), 4);
    EXPECT_EQ(m_walker->GetMovementMode(), 1);
    m_patrol->Interrupt(m_now, true, nullptr, false);
    // The agent is told to stop at once, but the task stays enabled until the agent reports that
    // it stands.
    EXPECT_EQ(m_walker->terminations, 1);
    Walk(5, false);
    EXPECT_EQ(m_patrol->m_task_enabled, 1) << "still walking";
    m_walker->idle = true;
    Walk(1, false);
    EXPECT_EQ(m_patrol->m_task_enabled, 0);
    // The success given with the interruption is kept until the late finish.
    EXPECT_EQ(m_patrol->m_task_successful, 1);
    EXPECT_EQ(m_walker->requests.size(), 1u) << "no next object";
}

TEST_F(PatrolTaskTest, NearTheTargetThePatrolHeadsForTheNextObject)
{
    ASSERT_TRUE(Start("post1"));
    Walk(3, false);
    // The signal comes while the agent is still walking, since idle is not set. The next request
    // must follow without a stop at the first object.
    m_walker->OnNearMoveTarget();
    Walk(2, false);
    ASSERT_EQ(m_walker->requests.size(), 2u);
    EXPECT_EQ(m_walker->requests[1].target.z, 60.0f);
}

TEST_F(PatrolTaskTest, APatrolWithoutItsObjectsOrPathEndsWithoutSuccess)
{
    ASSERT_TRUE(Start("nowhere")) << "it always starts";
    // The missing object shows up in the updates, so a caller has to look at the result of the
    // task and not at the start.
    Walk(2, false);
    EXPECT_EQ(m_patrol->m_task_enabled, 0);
    EXPECT_EQ(m_patrol->m_task_successful, 0);

    // From here on the walker refuses the requests, so the objects are found but there is no way
    // to them.
    m_walker->accept = false;
    ASSERT_TRUE(Start("post1", CCA_AI_Task_PatrolImpl::kRun));
    EXPECT_EQ(m_patrol->GetWalkMode(), 3);
    Walk(3, false);
    EXPECT_EQ(m_patrol->m_task_enabled, 0);
    // A refused path ends the patrol as a failure as well, and does not leave it waiting.
    EXPECT_EQ(m_patrol->m_task_successful, 0);
}

}  // namespace
}  // namespace npc_test
