// The cover-post tasks: the lean codes, lean and fire (its lean choice and
// reuse, the failure factor, the aim and its advice, the firing that goes on
// at close range, the open-side end, the switch for a grenade, a save in the
// middle of a lean), and lean and throw a grenade (range, throw action and
// vector, the two delayed events and the left hand's item).
#include "cover_fixture.h"

#include "npc/tasks/lean_codes.h"
#include "npc/tasks/lean_fire_task.h"
#include "npc/tasks/lean_grenade_task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace npc_test {
namespace {

// A post turned by this angle about the vertical axis faces -z, so an opponent placed along +z is
// behind the post's forward axis.
constexpr float kPi = std::numbers::pi_v<float>;

TEST(LeanCodesTest, EachCodeHasItsKindSideAndPoses)
{
    struct t_case {
        int32_t code;
        int32_t kind;
        bool left_lean, needs_left;
        int32_t firing, after;
    } const cases[] = {
        {4, 1, true, true, 3, 11},   {5, 1, false, false, 4, 12},  {6, 2, true, false, 5, 13},
        {7, 2, false, true, 6, 14},  {8, 1, true, true, 7, 15},    {9, 1, false, false, 8, 16},
        {10, 2, true, false, 9, 17}, {11, 2, false, true, 10, 18},
    };
    // Codes 8 to 11 repeat 4 to 7 with 4 added. The firing pose is the code minus 1 and the pose
    // after it is the code plus 7. For kind 1 the lean direction and the needed side agree; for
    // kind 2 they are opposite, so code 6 leans left but does not need the left side.
    for (const t_case& c : cases) {
        EXPECT_EQ(lean_codes::Kind(c.code), c.kind) << c.code;
        EXPECT_EQ(lean_codes::IsLeftLean(c.code), c.left_lean) << c.code;
        EXPECT_EQ(lean_codes::NeedsLeftSide(c.code), c.needs_left) << c.code;
        EXPECT_EQ(lean_codes::FiringPose(c.code), c.firing) << c.code;
        EXPECT_EQ(lean_codes::PoseAfter(c.code), c.after) << c.code;
        // Goes back from the parts to the code. Kind and side leave two candidates, and the last
        // argument picks the upper four: kind 2 without the left side gives 6 or 10.
        EXPECT_EQ(lean_codes::CodeFor(c.kind, c.needs_left, c.code >= 8), c.code) << c.code;
    }
    // Kind 2 turns the agent away from the post's direction: code 6 by 3.92 radians, which gives x
    // of about 0.70, and code 11 by 2.35, which gives z of about -0.70. Kind 1, as code 9, leaves
    // the direction alone.
    const Vec3 turned = lean_codes::FacingAtPost(Vec3(0, 0, 1), 6);
    EXPECT_NEAR(turned.x, -std::sin(3.92f), 1e-5f);
    EXPECT_NEAR(lean_codes::FacingAtPost(Vec3(0, 0, 1), 11).z, std::cos(2.35f), 1e-5f);
    EXPECT_EQ(lean_codes::FacingAtPost(Vec3(0, 0, 1), 9).z, 1.0f) << "a lean faces the post's way";
}

class LeanTaskTest : public CoverTaskTest {
protected:
    CCA_AI_Task_LeanFireImpl* LeanFire(CCustomAgent* agent)
    {
        // The cast gives null if task 12 is of another type. The grenade task is number 13.
        return dynamic_cast<CCA_AI_Task_LeanFireImpl*>(agent->GetFSM()->GetTask(12));
    }
    // A post at the origin facing away from an opponent 'distance' ahead along +z, an agent
    // 'from' units behind it; the lean task started at the post.
    CCA_AI_Task_LeanFireImpl* StartAtPost(float distance, float from = 0.5f, uint32_t use = 0x3)
    {
        // The counter gives each post its own name, so a test can call this several times in a
        // loop.
        m_post = Post("post" + std::to_string(m_count), Vec3(), kPi, use);
        m_agent = Fighter(Vec3(0, 0, -from), Vec3(0, 0, distance));
        m_place = PostLocation(m_post, 0x4 | 0x8);
        // The manager is given the address of the place, so the place is a member that lives
        // beyond this function.
        m_manager.answer = &m_place;
        CCA_AI_Task_LeanFireImpl* task = LeanFire(m_agent);
        // A positive priority shows that the post was accepted before the task is started on it.
        // EXPECT is used because the ASSERT macros of GoogleTest need a function that returns
        // void.
        EXPECT_GT(task->GetTaskPriority(1.0f), 0.0f);
        EXPECT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        return task;
    }

    CTestPost* m_post = nullptr;
    CShooterAgent* m_agent = nullptr;
    t_fm_location_dscr m_place;
};

TEST_F(LeanTaskTest, APostWithNoSideGivesNoLeanRunsToThePostAndEndsWithoutSuccessAtState4)
{
    // With no side able to see the target no lean code fits, and 0 stands for that.
    m_manager.sides = 0;
    CCA_AI_Task_LeanFireImpl* task = StartAtPost(200.0f, 20.0f, 0);
    CCA_AI_Task_Move::t_task_data run;
    // Copies the move's data while the start call is running, because the checks on it come after
    // the update has returned.
    m_move->on_start = [&run](CBaseObject* data) { run = *dynamic_cast<CCA_AI_Task_Move::t_task_data*>(data); };
    task->FSM_Update(1.0f, 0.05f);
    EXPECT_EQ(task->GetLeanCode(), 0);
    EXPECT_EQ(task->GetState(), 2);
    // The first update only chooses the lean and changes the state; the run itself starts in the
    // second.
    task->FSM_Update(1.05f, 0.05f);
    ASSERT_EQ(m_move->starts, 1);
    EXPECT_EQ(run.target_stance, 0);
    EXPECT_TRUE(run.flag_manoeuvre_forbidden && run.flag_target_dir && run.flag_move_and_fire);
    EXPECT_NEAR(run.target_dir_2, -1.0f, 1e-5f) << "the post's forward axis";
    m_move->Finish(1.1f, true);
    task->FSM_Update(1.1f, 0.05f);
    EXPECT_EQ(task->GetState(), 4);
    // The run succeeded, but without a lean there is nothing to do at the post, so the task ends
    // as interrupted and not successful.
    task->FSM_Update(1.15f, 0.05f);
    EXPECT_FALSE(task->m_task_enabled);
    EXPECT_TRUE(task->m_task_interrupted);
    EXPECT_FALSE(task->m_task_successful);
}

TEST_F(LeanTaskTest, ReturningToThePostKeepsTheLastLeanWhileItsSideStillSeesTheTarget)
{
    struct t_case {
        int32_t last;
        int32_t sides, on_left;
        bool kept;
    } const cases[] = {
        {7, 1, 1, true},   // a step-out that needs the left side, the target on the left
        {7, 1, 0, false},  // the target on the right
        {5, 2, 0, true},   // a lean to the right
        {5, 1, 0, false},  // its side no longer sees the target
        {8, 1, 1, true},
    };
    for (const t_case& c : cases) {
        CCA_AI_Task_LeanFireImpl* task = StartAtPost(200.0f);
        // StartAtPost has moved the counter on by one, so the post just built carries the count
        // minus 1.
        task->m_last_palpost_id = CSharedStr(("POST" + std::to_string(m_count - 1)).c_str());
        task->m_last_tilt_stance = c.last;
        // No lean code gives pose 99, so finding it after the update proves that the old lean was
        // taken over. The code alone could be the same by a fresh choice.
        task->m_last_tilt_anim = 99;
        m_manager.sides = c.sides;
        m_manager.on_left = c.on_left;
        task->FSM_Update(1.0f, 0.05f);
        EXPECT_EQ(task->GetLeanCode() == c.last && task->GetPose() == 99, c.kept) << c.last << " " << c.sides;
        EXPECT_EQ(task->GetState(), 4) << "at the post the lean is taken at once";
        if (!c.kept) {
            // A freshly chosen lean starts with its firing pose, which is the code minus 1.
            EXPECT_EQ(task->GetPose(), task->GetLeanCode() - 1);
        }
        // Whether kept or chosen anew, the lean and the post are remembered for the next return.
        EXPECT_EQ(task->m_last_tilt_stance, task->GetLeanCode());
        EXPECT_STREQ(task->m_last_palpost_id.GetTextOrEmpty(), m_post->GetName());
    }
}

TEST_F(LeanTaskTest, ThreeFailuresWithin20sCutThePriorityBy0125CubedUntil20sHavePassed)
{
    CCA_AI_Task_LeanFireImpl* task = StartAtPost(200.0f, 20.0f);
    const Vec3 at = m_post->GetWorldMatrix().GetTranslation();
    // Three starts, each ended without success, one second apart. Every failure multiplies the
    // factor by 0.125, which makes about 0.00195 after the third.
    for (float t : {2.0f, 3.0f, 4.0f}) {
        ASSERT_GT(task->GetTaskPriority(t), 0.0f);
        ASSERT_TRUE(task->Prepare(t, 5, 0, nullptr, 0));
        task->Interrupt(t, false, nullptr, false);
        ASSERT_FALSE(task->m_task_enabled);
    }
    const float pref = 1.0f;
    EXPECT_FLOAT_EQ(task->GetTaskPriority(10.0f),
                    task->CalcTaskPriority(10.0f, at, 1.0f, pref, 200.0f, 350.0f, 12.0f) * 0.125f * 0.125f * 0.125f);
    // The last failure was at 4, so 24.0 is exactly 20 seconds later and the cut still holds; at
    // 24.01 it is gone. The first failure, at 2, is 22 seconds old by 24.0 and still counts, so
    // the failures lapse together, measured from the last one.
    EXPECT_FLOAT_EQ(task->GetTaskPriority(24.0f),
                    task->CalcTaskPriority(24.0f, at, 1.0f, pref, 200.0f, 350.0f, 12.0f) * 0.125f * 0.125f * 0.125f);
    EXPECT_FLOAT_EQ(task->GetTaskPriority(24.01f), task->CalcTaskPriority(24.01f, at, 1.0f, pref, 200.0f, 350.0f, 12.0f));
    // This takes no time argument, so it shows that the stored factor itself is back at 1 and not
    // only the priority worked out from it.
    EXPECT_EQ(task->GetSuccessFactor(), 1.0f);
    // A success resets the factor too.
    ASSERT_TRUE(task->Prepare(30.0f, 5, 0, nullptr, 0));
    // This failure lowers the factor again. The success one second later restores it without the
    // wait of 20 seconds.
    task->Interrupt(30.0f, false, nullptr, false);
    ASSERT_TRUE(task->Prepare(31.0f, 5, 0, nullptr, 0));
    task->Interrupt(31.0f, true, nullptr, false);
    EXPECT_EQ(task->GetSuccessFactor(), 1.0f);
}

TEST_F(LeanTaskTest, TheAimAdvisesReloadOnLowAmmunitionTakesTheLastSeenPointOrAdvisesWaiting)
{
    struct t_case {
        const char* what;
        int32_t rounds;
        int32_t sides, point_sides;
        bool seen_before;
        int32_t state;
        int32_t advice;  // 0: none
    } const cases[] = {
        {"the opponent can be hit", 30, 3, 0, false, 7, 0},
        {"low ammunition", 7, 3, 0, false, 10, 6},
        {"the last seen point can be hit", 30, 0, 1, true, 7, 0},
        {"never seen", 30, 0, 1, false, 10, 14},
        {"nothing can be hit", 30, 0, 0, true, 10, 14},
    };
    for (const t_case& c : cases) {
        // Both sides are open at first so that a lean is chosen in every row. The row's own value
        // comes in only before the update that aims.
        m_manager.sides = 3;
        m_manager.point_sides = c.point_sides;
        CCA_AI_Task_LeanFireImpl* task = StartAtPost(200.0f);
        Part(m_agent).seen = c.seen_before;
        // The rounds in the weapon of hand 0 are what the aim looks at: 7 counts as low and 30
        // does not.
        m_agent->GetInventory()->FindSlot(m_agent->GetHandKey(0))->ammo_in_weapon = c.rounds;
        float t = Run(task, 1.0f, 1.3f);
        ASSERT_EQ(task->GetState(), 6) << c.what;
        // Changed in state 6, just before the aiming update, so the lean is already taken when the
        // opponent can or cannot be hit.
        m_manager.sides = c.sides;
        task->FSM_Update(1.4f, 0.05f);
        EXPECT_EQ(task->GetState(), c.state) << c.what;
        if (c.advice) {
            ASSERT_EQ(m_fight->advice.size(), 1u) << c.what;
            EXPECT_EQ(m_fight->advice[0].first, c.advice) << c.what;
            // A task that gave advice does not fire and is over at this update. Advice 6, for low
            // ammunition, ends it with success; advice 14, for waiting, without.
            task->FSM_Update(1.8f, 0.05f);
            EXPECT_FALSE(task->m_task_enabled) << c.what;
            EXPECT_EQ(task->m_task_successful != 0, c.advice == 6) << c.what;
        } else {
            EXPECT_TRUE(m_fight->advice.empty()) << c.what;
            Vec3 aimed;
            ASSERT_TRUE(m_agent->GetAimTargetWorldCoords(&aimed)) << c.what;
            if (c.seen_before) {
                // The aim goes 10 units above the last seen position and not at the position
                // itself.
                EXPECT_NEAR(aimed.y, Part(m_agent).seen_at.y + 10.0f, 1e-4f) << c.what;
            }
        }
        (void)t;
    }
}

TEST_F(LeanTaskTest, CloserThan60ItFiresOnAfterTheFirePhaseWhileItCanHit)
{
    for (float distance : {50.0f, 100.0f}) {
        CCA_AI_Task_LeanFireImpl* task = StartAtPost(distance);
        const float ended = Run(task, 1.0f, 12.0f);
        EXPECT_EQ(task->m_task_enabled != 0, distance < 60.0f) << distance;
        if (distance < 60.0f) {
            // The fire phase is long over by 12, so being in one of these states means that the
            // firing goes on.
            EXPECT_TRUE(task->GetState() == 8 || task->GetState() == 9);
        } else {
            EXPECT_TRUE(task->m_task_successful);
            // The limit works out as 9.75, well below the 12 at which Run would stop, so the task
            // ended by itself.
            EXPECT_LT(ended, 1.0f + 5.0f * 1.35f + 2.0f);
        }
    }
}

TEST_F(LeanTaskTest, TheOpponentComingRoundThePostEndsTheLeanWithSuccessAtItsKindsAngle)
{
    struct t_case {
        int32_t lean;
        float angle;  // of the opponent from the post's forward axis
        bool ends;
    } const cases[] = {{4, 1.8f, false}, {4, 1.5f, true}, {6, 2.0f, true}, {6, 2.2f, false}};
    for (const t_case& c : cases) {
        CCA_AI_Task_LeanFireImpl* task = StartAtPost(200.0f);
        // Plants a remembered lean at this very post, so that each row starts with a known code
        // and does not depend on a fresh choice.
        task->m_last_palpost_id = CSharedStr(m_post->GetName());
        task->m_last_tilt_stance = c.lean;
        // Opens just the side that the planted lean needs, 1 for the left and 2 for the right, and
        // puts the target there; otherwise the lean would be dropped.
        m_manager.sides = lean_codes::NeedsLeftSide(c.lean) ? 1 : 2;
        m_manager.on_left = lean_codes::NeedsLeftSide(c.lean) ? 1 : 0;
        task->FSM_Update(1.0f, 0.05f);
        ASSERT_EQ(task->GetLeanCode(), c.lean);
        // The post faces -z: the opponent at the angle from it, 200 away.
        MoveTo(m_agent->m_opponent.GetAgent(), Vec3(200.0f * std::sin(c.angle), 0, -200.0f * std::cos(c.angle)));
        // The opponent starts behind the post's axis, at an angle of pi, and coming round makes
        // the angle smaller. A lean of kind 1 lasts at 1.8 and ends at 1.5; one of kind 2 lasts at
        // 2.2 and already ends at 2.0.
        Run(task, 1.05f, 1.5f);
        EXPECT_EQ(task->m_task_interrupted != 0, c.ends) << c.lean << " " << c.angle;
        if (c.ends) {
            EXPECT_TRUE(task->m_task_successful);
        }
    }
}

TEST_F(LeanTaskTest, AGrenadeMayReplaceTheLeanUnlessItsHeldPostAllowsNone)
{
    struct t_case {
        uint32_t use;
        float from;
        int32_t reason;
        bool may;
    } const cases[] = {{0x3, 0.5f, 4, false}, {0x13, 0.5f, 4, true}, {0x3, 10.0f, 4, true}, {0x3, 0.5f, 1, true}};
    // Only the first row is refused, because three things meet: the reason is 4, the agent stands
    // at the post and the use lacks the bit 0x10. Each further row changes one of them, and that
    // is enough to allow the switch.
    for (const t_case& c : cases) {
        CCA_AI_Task_LeanFireImpl* task = StartAtPost(200.0f, c.from, c.use);
        EXPECT_EQ(task->CanSwitch(2.0f, c.reason), c.may) << c.use << " " << c.from << " " << c.reason;
    }
}

TEST_F(LeanTaskTest, ALeanSavedAndLoadedKeepsItsPostAndLean)
{
    m_post = Post("post", Vec3(), kPi, 0x3);
    CShooterAgent* agent = Soldier("npc", Vec3(0, 0, -0.5f));
    CShooterAgent* foe = Soldier("foe", Vec3(0, 0, 200));
    Arm(agent);
    ASSERT_TRUE(agent->m_opponent.SetObject(foe));
    m_place = PostLocation(m_post, 0x4 | 0x8);
    m_manager.answer = &m_place;
    CCA_AI_Task_LeanFireImpl* task = LeanFire(agent);
    ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    task->FSM_Update(1.0f, 0.05f);
    task->FSM_Update(1.05f, 0.05f);
    ASSERT_EQ(task->GetState(), 5);
    // Noted before saving, so that the lean chosen after loading can be compared with the one that
    // was interrupted.
    const int32_t lean = task->GetLeanCode();
    const int32_t pose = task->GetPose();
    ASSERT_NE(lean, 0);

    CCustomAgent* loaded = Npc("loaded", kCombatScript);
    // The loaded agent has to stand at the post as well, or its first update would start a run and
    // not reach state 4.
    MoveTo(loaded, Vec3(0, 0, -0.5f));
    ASSERT_TRUE(SaveInto(agent, loaded)) << TakeErrors();
    ASSERT_EQ(loaded->PostRead(), 1) << TakeErrors();
    CCA_AI_Task_LeanFireImpl* restored = LeanFire(loaded);
    ASSERT_TRUE(restored->m_task_enabled);
    // The middle of a lean is not resumed: the task was saved in state 5 and comes back in state
    // 1, where it chooses its lean again.
    EXPECT_EQ(restored->GetState(), 1);
    EXPECT_EQ(loaded->GetHeldPost(), m_post) << "the held post stays held";
    EXPECT_EQ(restored->GetCandidate().palpost.Get(), m_post);
    restored->FSM_Update(2.0f, 0.05f);
    // The new choice gives the same lean and pose, as for an agent returning to its last post.
    EXPECT_EQ(restored->GetLeanCode(), lean);
    EXPECT_EQ(restored->GetPose(), pose);
    EXPECT_EQ(restored->GetState(), 4);
}

class LeanGrenadeTest : public LeanTaskTest {
protected:
    void SetUp() override
    {
        LeanTaskTest::SetUp();
        m_engine->SetScene(m_scene.get());
        // Any prefab asked for becomes a grenade of category 7 that has the requested name as its
        // id.
        m_prefabs.make = [this](const std::string& name) -> CSceneObject* {
            return Item(name, "CCustomExplosive", 7, 0, name, false);
        };
    }
    void TearDown() override
    {
        // Undone before the base class tears down: the engine must not keep a pointer to the
        // scene, nor the loader a function that captured this test.
        m_engine->SetScene(nullptr);
        m_prefabs.make = nullptr;
        LeanTaskTest::TearDown();
    }
    CCA_AI_Task_LeanGrenadeImpl* Grenadier(float distance, uint32_t flags)
    {
        // Each call places its post 1000 further along z, beyond any throw distance used here, so
        // the agents of earlier calls do not come into range. The use 0x13 has the bit 0x10 that
        // allows grenades.
        m_post = Post("post" + std::to_string(m_count), Vec3(0, 0, 1000.0f * float(m_count)), kPi, 0x13);
        // The agent stands 0.5 behind the post, so it counts as being there and needs no run.
        m_agent = Fighter(Vec3(0, 0, 1000.0f * float(m_count) - 0.5f), Vec3(0, 0, 1000.0f * float(m_count) + distance));
        Arm(m_agent, {}, 1);
        m_place = PostLocation(m_post, flags);
        m_manager.answer = &m_place;
        return dynamic_cast<CCA_AI_Task_LeanGrenadeImpl*>(m_agent->GetFSM()->GetTask(13));
    }
};

TEST_F(LeanGrenadeTest, BeyondTheThrowDistanceThereIsNoPriorityAndARunningThrowEndsWithSuccess)
{
    CCA_AI_Task_LeanGrenadeImpl* task = Grenadier(400.0f, 0x1);
    EXPECT_EQ(task->GetTaskPriority(1.0f), 0.0f);
    task = Grenadier(300.0f, 0x1);
    EXPECT_GT(task->GetTaskPriority(1.0f), 0.0f);
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    task->FSM_Update(1.0f, 0.05f);
    // The counter has moved on since the post was built, so the count minus 1 gives its position.
    // The opponent is now 450 away, while the throw began at 300.
    MoveTo(m_agent->m_opponent.GetAgent(), Vec3(0, 0, 1000.0f * float(m_count - 1) + 450.0f));
    Run(task, 1.05f, 1.5f);
    // Losing the range both interrupts the task and counts as success, so it brings no failure
    // factor.
    EXPECT_TRUE(task->m_task_interrupted);
    EXPECT_TRUE(task->m_task_successful);
}

TEST_F(LeanGrenadeTest, TheThrowTakesTheGrenadeAtHalfASecondAndThrowsItBackFromThePostAtTheRelease)
{
    // The throw turns x and z round and brings y from 0.5 to 0.1, then scales the result to a
    // length of 250. The length before scaling is the root of 1.01, so x comes to about -149.3.
    const Vec3 v = CCA_AI_Task_LeanGrenadeImpl::ThrowVelocity(Vec3(0.6f, 0.5f, 0.8f));
    const float n = std::sqrt(0.36f + 0.01f + 0.64f);
    EXPECT_NEAR(v.x, -0.6f / n * 250.0f, 1e-3f);
    EXPECT_NEAR(v.y, 0.1f / n * 250.0f, 1e-3f);
    EXPECT_NEAR(v.z, -0.8f / n * 250.0f, 1e-3f);
    for (uint32_t flags : {0x1u, 0x2u}) {
        CCA_AI_Task_LeanGrenadeImpl* task = Grenadier(200.0f, flags);
        const int32_t held = m_agent->GetHandKey(1);
        ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        float t = 1.0f;
        for (; t < 3.0f && task->GetState() != 7; t += 0.05f) {
            // Due events are delivered before the update of the same moment, so the task sees
            // their effect in that update.
            RunEventsTo(t);
            task->FSM_Update(t, 0.05f);
        }
        ASSERT_EQ(task->GetState(), 7) << flags;
        // The flag of the place selects the action: 0x1 gives 2 and 0x2 gives 3.
        EXPECT_EQ(task->GetThrowAction(), flags == 0x1 ? 2 : 3);
        // The loop adds one more step after the update that reached state 7, so the throw began
        // one step before t.
        const float started = t - 0.05f;
        // The checks lie 0.05 before and after each event, at 0.5 for taking the grenade and 1.5
        // for the throw, which fixes both times closely.
        RunEventsTo(started + 0.45f);
        EXPECT_EQ(m_agent->GetHandKey(1), held) << "not yet taken";
        RunEventsTo(started + 0.55f);
        // The generated soldier has both throw actions, 2 and 3, without a release time: 1.5 s.
        EXPECT_NE(m_agent->GetHandKey(1), held) << "the grenade in the left hand";
        // The item that was in the hand is remembered by its key, so that it can be put back after
        // the throw.
        EXPECT_EQ(task->GetSavedHandKey(), held);
        const int32_t grenade = m_agent->GetHandKey(1);
        RunEventsTo(started + 1.45f);
        EXPECT_EQ(m_agent->GetHandKey(1), grenade) << "not yet thrown";
        RunEventsTo(started + 1.55f);
        EXPECT_EQ(m_agent->GetHandKey(1), held) << "thrown, the pistol back";
        EXPECT_EQ(m_agent->GetInventory()->FindSlot(grenade), nullptr) << "the grenade left the inventory";
        // With the item back in the hand nothing is left to restore, and -1 says so; a key left
        // here could bring an old item back later.
        EXPECT_EQ(task->GetSavedHandKey(), -1);
    }
}

TEST_F(LeanGrenadeTest, InterruptedBetweenTheEventsTheGrenadeStaysInHandUntilFinishAndAChangedHandIsNotThrown)
{
    for (bool changed : {false, true}) {
        CCA_AI_Task_LeanGrenadeImpl* task = Grenadier(200.0f, 0x1);
        const int32_t held = m_agent->GetHandKey(1);
        ASSERT_GT(task->GetTaskPriority(1.0f), 0.0f);
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        // The event is handed to the task directly, so the test need not run through the states
        // before the throw. The answer 1 means that it was handled.
        ASSERT_EQ(task->OnEvent(CCA_AI_Task_LeanGrenadeImpl::kEventTakeGrenade, nullptr, 1.5f, 1.5f), 1);
        const int32_t grenade = m_agent->GetHandKey(1);
        ASSERT_NE(grenade, held);
        if (changed) {
            // A script puts the pistol back: the throw leaves it where it is.
            m_agent->ClearHand(1);
            ASSERT_TRUE(m_agent->PutToHand(1, held));
            // The throw applies to the grenade it took and not to whatever the hand holds, so the
            // pistol put back meanwhile is neither thrown nor removed.
            task->OnEvent(CCA_AI_Task_LeanGrenadeImpl::kEventThrowGrenade, nullptr, 2.5f, 2.5f);
            EXPECT_EQ(m_agent->GetHandKey(1), held);
            EXPECT_NE(m_agent->GetInventory()->FindSlot(held), nullptr) << "still in the inventory";
            continue;
        }
        CCA_AI_Task_Move::t_task_data run;
        // Starts a move on behalf of task 13, so that the interruption finds one in progress and
        // has to wait for it.
        ASSERT_TRUE(m_move->Prepare(1.5f, 5, 13, &run, 0));
        task->Interrupt(2.0f, false, nullptr, false);
        ASSERT_TRUE(task->m_task_enabled) << "the move goes on";
        // The event still arrives while the interrupted task waits for the move. It must do
        // nothing then, and the grenade stays in the hand until the task finishes.
        task->OnEvent(CCA_AI_Task_LeanGrenadeImpl::kEventThrowGrenade, nullptr, 2.5f, 2.5f);
        EXPECT_EQ(m_agent->GetHandKey(1), grenade) << "no throw once interrupted";
        m_move->Finish(3.0f, true);
        task->FSM_Update(3.0f, 0.05f);
        EXPECT_FALSE(task->m_task_enabled);
        EXPECT_EQ(m_agent->GetHandKey(1), held) << "Finish gives the pistol back";
        // A late event for a task that has ended answers 0, so a delayed take cannot put a grenade
        // into the hand afterwards.
        EXPECT_EQ(task->OnEvent(CCA_AI_Task_LeanGrenadeImpl::kEventTakeGrenade, nullptr, 3.5f, 3.5f), 0);
    }
}

}  // namespace
}  // namespace npc_test
