// The open-ground fight actions with a scripted sweep and sidestep length:
// the crosshair avoidance's dodge (backwards near the opponent, the walk that
// needs 19 free, the sidestep that needs 0.85 of its length, the end without
// success) and the fight wait (the opponent check from either eye height,
// the endless wait alone, the follow with the leader's stance, the post and
// the failed move to it).
#include "cover_fixture.h"

#include "npc/tasks/crosshair_avoid_task.h"
#include "npc/tasks/fight_wait_task.h"
#include "npc/tasks/simple_fire_task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace npc_test {
namespace {

// Pi radians, so 0.25 of it is 45 degrees.
constexpr float kHalfTurn = std::numbers::pi_v<float>;

// A task whose sweeps and sidestep length the test sets: a walk's sweep (20 long) frees walk_free, any
// other motion_free; the sidestep is motion_length long (0: none).
template <typename TTask>
class CScripted : public TTask {
public:
    using TTask::TTask;
    // By default everything is free and a sidestep exists; a test narrows just what it examines.
    float walk_free = 100.0f;
    float motion_free = 100.0f;
    float motion_length = 10.0f;

protected:
    // A length of 0 reports that there is no such motion, which rules the sidestep out before any
    // sweep.
    bool MotionLength(int32_t, float* length) override
    {
        *length = motion_length;
        return motion_length > 0.0f;
    }
    float SweepFree(const Vec3& direction, float length, Vec3* end) override
    {
        // The walk is recognised by its exact length of 20, so a scripted motion_length of 20
        // would be answered with walk_free instead.
        const float free = length == 20.0f ? walk_free : motion_free;
        *end = Vec3Scale(direction, std::fmin(free, length));
        // The answer never exceeds the length asked for: 100 free over a sweep of 20 gives 20, and
        // the end point is cut the same way.
        return std::fmin(free, length);
    }
};

// Sight from the eye heights the test lists is blocked.
class CEyePart : public CCombatPart {
public:
    // The set is borrowed from the fixture, not copied, so a test can change the blocked heights
    // after the agent was made.
    CEyePart(t_sight* sight, CGameObject* owner, const std::set<float>* blind) : CCombatPart(sight, owner), m_blind(blind) {}
    bool TestLineOfSight_D(uint32_t flags, CSceneObject* own, const Vec3& from, CSceneObject* target,
                           const Vec3& to) override
    {
        // Heights are compared exactly, so a listed height must equal the eye's y to the last bit.
        // This check isn't recorded in eyes.
        return !m_blind->count(from.y) && CCombatPart::TestLineOfSight_D(flags, own, from, target, to);
    }

    bool TestLineOfSight_C(int32_t, CBaseObject*, const Vec3& eye, CBaseObject*, bool, int32_t* index) override
    {
        *index = 0;
        // Recorded before the answer, so blocked checks count too and a test can tell which
        // heights were tried, and how often.
        eyes.push_back(eye.y);
        return !m_blind->count(eye.y);
    }
    std::vector<float> eyes;

private:
    const std::set<float>* m_blind;
};

// What the move task was started with.
struct t_move_copy {
    Vec3 target;
    int32_t stance = 0, run = 0, walk = 0, forbidden = 0, fire = 0, target_dir = 0, manoeuvre = 0;
};

class OpenGroundTest : public CoverTaskTest {
protected:
    void SetUp() override
    {
        CoverTaskTest::SetUp();
        // Installed after the base setup and before Start makes a fighter, so that the fighter's
        // custom object is a CEyePart; the simple fire test casts to it.
        SetCustomObjectFactory([this](CGameObject* owner, CCustomObjectHooks*) {
            return std::make_unique<CEyePart>(&m_sight, owner, &m_blind);
        });
    }
    // An armed fighter at the origin with an opponent at foe, its task of the code a scripted one.
    template <typename TTask>
    CScripted<TTask>* Start(int32_t code, const Vec3& foe, const char* name, const std::string& globals = "")
    {
        // Each call makes a new fighter and points m_agent at it, so tests that loop over cases
        // start each one with a fresh agent and task.
        m_agent = Fighter(Vec3(), foe, true, globals);
        auto* task = new CScripted<TTask>(m_agent, m_agent->GetFSM(), code, name);
        static_cast<CCombatFSM*>(m_agent->GetFSM())->AdoptTask(task);
        // Dropped here so that a case can expect exactly one move, whatever earlier cases started.
        m_moves.clear();
        // The values are copied when the move starts, so the checks don't depend on the task data
        // staying unchanged. The list is positional and must follow the order of t_move_copy;
        // nearly all members are int32_t, so a swap would still compile.
        m_move->on_start = [this](CBaseObject* data) {
            auto* m = static_cast<CCA_AI_Task_Move::t_task_data*>(data);
            m_moves.push_back({Vec3(m->target_pos_0, m->target_pos_1, m->target_pos_2), m->target_stance, m->flag_run,
                               m->flag_walk, m->flag_manoeuvre_forbidden, m->flag_move_and_fire, m->flag_target_dir,
                               m->manoeuvre});
        };
        return task;
    }

    CShooterAgent* m_agent = nullptr;
    std::set<float> m_blind;
    std::vector<t_move_copy> m_moves;
};

using CrosshairAvoidTest = OpenGroundTest;
using Crosshair = CScripted<CCA_AI_Task_CrosshairAvoidImpl>;

TEST_F(CrosshairAvoidTest, ANearOpponentIsDodgedBackwardsAFarOneSideways)
{
    // The fighter is at the origin and the opponent on +z, so straight away is -z. At 75 and
    // nearer the dodge stays within 45 degrees of it (cosine at least 0.707). At 75.5 the cosine
    // must lie between -0.588 and 0.588, at least 54 degrees off the line on either side. The 1e-5
    // absorbs rounding.
    const struct {
        float distance;
        float least_away;  // the smallest cosine to straight away
        float most_away;
    } kCases[] = {{75.0f, std::cos(0.25f * kHalfTurn) - 1e-5f, 1.0f}, {50.0f, std::cos(0.25f * kHalfTurn) - 1e-5f, 1.0f},
                  {75.5f, -std::cos(0.3f * kHalfTurn) - 1e-5f, std::cos(0.3f * kHalfTurn) + 1e-5f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        Crosshair* task = Start<CCA_AI_Task_CrosshairAvoidImpl>(9, Vec3(0, 0, c.distance), "crosshair_avoid");
        // The direction is drawn anew by each scoring, so many draws are needed to test the bounds
        // rather than one lucky value.
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(task->GetTaskPriority(1.0f), 1.0f);
            const float away = Vec3Dot(task->GetDodgeDirection(), Vec3(0, 0, -1));
            EXPECT_GE(away, c.least_away);
            EXPECT_LE(away, c.most_away);
        }
    }
}

TEST_F(CrosshairAvoidTest, TheWalkNeedsNineteenFreeAndTheSidestepEightyFivePercentOfItsLength)
{
    // The threshold is built from the task's own constants for a motion of length 10. The last
    // case takes the next smaller float, so the order of the multiplications matters here.
    const float needed = Crosshair::kMotionFree * (Crosshair::kMotionShare * 10.0f);
    const struct {
        // Each pair sits on both sides of one limit. The walk rows have no sidestep (length 0),
        // the sidestep rows have no free walk, so the two can't mask each other.
        float walk_free, motion_length, motion_free;
        bool walks, steps;
    } kCases[] = {
        {19.0f, 0.0f, 0.0f, true, false},
        {18.99f, 0.0f, 0.0f, false, false},
        {0.0f, 10.0f, needed, false, true},
        {0.0f, 10.0f, std::nextafter(needed, 0.0f), false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.walk_free + c.motion_free);
        Crosshair* task = Start<CCA_AI_Task_CrosshairAvoidImpl>(9, Vec3(0, 0, 200), "crosshair_avoid");
        task->walk_free = c.walk_free;
        task->motion_length = c.motion_length;
        task->motion_free = c.motion_free;
        int walks = 0, steps = 0, nothing = 0;
        // The task draws which way to try. Over 60 scorings an allowed way must turn up at least
        // once and a forbidden one not at all.
        for (int i = 0; i < 60; ++i) {
            const float priority = task->GetTaskPriority(1.0f);
            // Zero priority is sorted out first, so that the way is asked for only when the
            // scoring found one.
            if (priority == 0.0f)
                ++nothing;
            else if (task->IsWalking())
                ++walks;
            else if (task->GetDodgeMotion() == 1)
                ++steps;
        }
        EXPECT_EQ(walks > 0, c.walks);
        EXPECT_EQ(steps > 0, c.steps);
        // At least one of the two ways is blocked in each row, so some draws must score 0; in the
        // second and fourth rows all of them do.
        EXPECT_GT(nothing, 0) << "the other way is never free";
    }
}

TEST_F(CrosshairAvoidTest, TheDodgeAlwaysEndsWithoutSuccess)
{
    for (bool walk : {true, false}) {
        SCOPED_TRACE(walk);
        Crosshair* task = Start<CCA_AI_Task_CrosshairAvoidImpl>(9, Vec3(0, 0, 200), "crosshair_avoid");
        // Just one way is open per pass, so a non-zero priority tells which dodge was chosen.
        task->walk_free = walk ? 20.0f : 0.0f;
        task->motion_free = walk ? 0.0f : 100.0f;
        // Scoring picks the dodge that the start then carries out, so it is repeated until the
        // draw falls on the open way.
        while (task->GetTaskPriority(1.0f) == 0.0f) {
        }
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        task->FSM_Update(1.0f, 0.05f);
        ASSERT_EQ(m_moves.size(), 1u);
        EXPECT_EQ(m_moves[0].fire, 1);
        if (walk) {
            EXPECT_EQ(m_moves[0].run, 1);
            EXPECT_EQ(m_moves[0].forbidden, 1);
            EXPECT_NEAR(Vec3Length(m_moves[0].target), 20.0f, 1e-4f) << "the sweep's end";
        } else {
            EXPECT_EQ(m_moves[0].manoeuvre, 1);
        }
        task->FSM_Update(1.5f, 0.05f);
        EXPECT_TRUE(task->m_task_enabled) << "dodging";
        // The move reports arrival, and the dodge still ends with m_task_successful at 0: reaching
        // the end isn't counted as success.
        m_move->Finish(2.0f, true);
        task->FSM_Update(2.0f, 0.05f);
        EXPECT_FALSE(task->m_task_enabled);
        EXPECT_EQ(task->m_task_successful, 0);
    }
}

using FightWaitTest = OpenGroundTest;
using Wait = CScripted<CCA_AI_Task_FightWaitImpl>;

TEST_F(FightWaitTest, AnOpponentHittableFromEitherEyeHeightEndsTheWaitAtTheNextCheck)
{
    // 7 is the crouched eye height and 16 the standing one. Blocking one leaves the other to hit
    // from; just the last row blocks both.
    const struct {
        std::set<float> blind;
        bool ends;
    } kCases[] = {{{7.0f}, true}, {{16.0f}, true}, {{7.0f, 16.0f}, false}};
    for (const auto& c : kCases) {
        Wait* task = Start<CCA_AI_Task_FightWaitImpl>(14, Vec3(0, 0, 100), "fight_wait");
        m_blind = c.blind;
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        // Two updates at the same time are needed to reach state 3: the first deals with the
        // search for a post, the second begins the wait.
        task->FSM_Update(1.0f, 0.05f);  // no post found
        task->FSM_Update(1.0f, 0.05f);
        ASSERT_EQ(task->GetState(), 3);
        // The two times bracket the check: it hasn't come 0.49 s after the start, and it must have
        // come by 0.81 s.
        task->FSM_Update(1.49f, 0.05f);
        EXPECT_TRUE(task->m_task_enabled) << "before the check";
        task->FSM_Update(1.81f, 0.05f);
        EXPECT_EQ(!task->m_task_enabled, c.ends);
        if (c.ends) {
            EXPECT_EQ(task->m_task_successful, 1);
        }
    }
}

TEST_F(FightWaitTest, WithoutOpponentAndLeaderItNeverEnds)
{
    Wait* task = Start<CCA_AI_Task_FightWaitImpl>(14, Vec3(0, 0, 100), "fight_wait");
    // Start gives the fighter an opponent, which could end the wait, so it is removed before the
    // task is prepared.
    m_agent->m_opponent.Reset();
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    // Each wait that ends starts the next one (state 2 for one update, then 3 again): whichever
    // update the run stops on, the task is still enabled and waiting.
    int restarts = 0;
    // Steps of 0.1 s from 1.0 to 60.0, thus 59 s in all.
    for (int i = 0; i <= 590; ++i) {
        task->FSM_Update(1.0f + 0.1f * float(i), 0.1f);
        ASSERT_TRUE(task->m_task_enabled) << "at " << 1.0f + 0.1f * float(i);
        const int32_t state = task->GetState();
        ASSERT_TRUE(state == 2 || state == 3) << state;
        // The first two updates belong to the first wait's start, so state 2 is counted as a
        // restart only after them.
        restarts += i > 1 && state == 2 ? 1 : 0;
    }
    // 59 / 9 is about 6.5, so even if each wait lasts the full 9 s, six of them end within the
    // run.
    EXPECT_GE(restarts, 6) << "a wait of at most 9 s restarts at least six times in 59 s";
}

TEST_F(FightWaitTest, AFollowerOutsideItsBandFollowsWithTheLeadersStance)
{
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        Wait* task = Start<CCA_AI_Task_FightWaitImpl>(14, Vec3(0, 0, 100), "fight_wait",
                                                      copy ? "" : "int follower_copy_pose = 0; ");
        m_agent->m_opponent.Reset();
        CShooterAgent* leader = Soldier("leader" + std::to_string(copy), Vec3(60, 0, 0));
        // Leader and follower begin in different stances, so the follower can end in 2 only by
        // copying.
        leader->ChangeStance(0.0f, 2, 0.0f);
        m_agent->ChangeStance(0.0f, 1, 0.0f);
        m_agent->m_leader.Set(leader);
        m_agent->m_follow_enabled = 1;
        t_fm_location_dscr place;
        place.w_idx = 3;
        place.w_pos = Vec3(30, 0, 0);
        // The manager keeps a pointer to this local, so it is reset at the end of each pass,
        // before the local goes out of scope.
        m_manager.answer = &place;
        ASSERT_TRUE(task->Prepare(5.0f, 5, 0, nullptr, 0));
        // Preparing at 5.0 puts the leader check between 7 and 9, so a run to 9.5 covers it
        // wherever it falls. The move isn't finished meanwhile, which leaves exactly one.
        Run(task, 5.0f, 9.5f, 0.1f);
        ASSERT_EQ(m_moves.size(), 1u) << "at the leader check, 2-4 s on";
        EXPECT_EQ(task->GetState(), 5);
        EXPECT_EQ(m_moves[0].target.x, 30.0f);
        EXPECT_EQ(m_moves[0].walk, 1) << "the leader is nearer than 80";
        EXPECT_EQ(m_agent->GetHeldLocation()->w_idx, 3);
        const auto& stance = m_agent->m_stance_ctx;
        // A stance change may still be pending at this point, so the scheduled stance is read when
        // there is one, else the current one.
        EXPECT_EQ((stance.scheduled_stance ? stance.next_stance : stance.stance) == 2, copy);
        // After arriving the follower goes back to waiting; the task itself goes on.
        m_move->Finish(9.6f, true);
        task->FSM_Update(9.6f, 0.1f);
        EXPECT_EQ(task->GetState(), 3);
        m_manager.answer = nullptr;
    }
}

TEST_F(FightWaitTest, ItRunsToAPostInTheStanceThePostAllowsAndAFailedMoveEndsItWithoutSuccess)
{
    // Rows whose use has the 0x4 bit expect the crouch (2), the row without it standing (1). The
    // last row lets the move fail.
    const struct {
        uint32_t use;
        bool arrives;
        int32_t stance;
    } kCases[] = {{0x4, true, 2}, {0x0, true, 1}, {0xC, false, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.use);
        Wait* task = Start<CCA_AI_Task_FightWaitImpl>(14, Vec3(0, 0, 100), "fight_wait");
        CTestPost* post = Post("post" + std::to_string(m_count), Vec3(0, 0, 20), kHalfTurn, c.use);
        t_fm_location_dscr place = PostLocation(post);
        m_manager.answer = &place;
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        task->FSM_Update(1.0f, 0.05f);
        ASSERT_EQ(task->GetState(), 6);
        ASSERT_EQ(m_moves.size(), 1u);
        EXPECT_EQ(m_moves[0].target.z, 20.0f);
        EXPECT_EQ(m_moves[0].stance, c.stance) << "fight_prefer_crouch_probability 1";
        // The product is 1 only if none of the four flags is 0, so one line checks them together.
        EXPECT_EQ(m_moves[0].run * m_moves[0].forbidden * m_moves[0].target_dir * m_moves[0].fire, 1);
        EXPECT_EQ(m_agent->GetHeldPost(), post);
        m_move->Finish(2.0f, c.arrives);
        task->FSM_Update(2.0f, 0.05f);
        // Arrival leads into a new wait with the task still enabled. A failed move ends the task
        // and must also give the post back, or it would stay held by an agent that isn't there.
        if (c.arrives) {
            EXPECT_EQ(task->GetState(), 2);
            EXPECT_TRUE(task->m_task_enabled);
        } else {
            EXPECT_FALSE(task->m_task_enabled);
            EXPECT_EQ(task->m_task_successful, 0);
            EXPECT_EQ(m_agent->GetHeldPost(), nullptr);
        }
        m_manager.answer = nullptr;
    }
}

using SimpleFireTest = OpenGroundTest;
using Fire = CScripted<CCA_AI_Task_SimpleFireImpl>;

TEST_F(SimpleFireTest, AStaticRearGuardScoresOnlyByItsOwnSightFromItsEyeHeight)
{
    for (int32_t stance : {1, 2}) {
        SCOPED_TRACE(stance);
        Fire* task = Start<CCA_AI_Task_SimpleFireImpl>(8, Vec3(0, 0, 200), "simple_fire");
        m_agent->Tuning(CCustomAgent::T_REAR_STATIC).SetInt(1);
        m_agent->ChangeStance(0.0f, stance, 0.0f);
        // The eye height below is derived from the stance, so the change must have taken effect
        // already.
        ASSERT_EQ(m_agent->GetStance(true), stance);
        const float eye = stance == 2 ? 7.0f : 16.0f;
        // The cast holds because the factory set in SetUp makes the custom object a CEyePart.
        auto* part = static_cast<CEyePart*>(m_agent->GetCustomObject());
        for (int i = 0; i < 20; ++i) {
            // Even passes see, odd passes are blocked at the agent's own eye height, so the score
            // has to follow the sight each time and can't be remembered from the last pass.
            m_blind = i % 2 ? std::set<float>{eye} : std::set<float>{};
            part->eyes.clear();
            const float priority = task->GetTaskPriority(1.0f);
            EXPECT_EQ(priority > 0.0f, i % 2 == 0);
            // Exactly one check from the current height: trying the other stance as well would add
            // a second entry.
            EXPECT_EQ(part->eyes, std::vector<float>{eye});
            EXPECT_EQ(task->GetDodgeMotion(), 0) << "never a sidestep";
        }
        EXPECT_TRUE(m_manager.searches.empty()) << "never a search";
    }
}

TEST_F(SimpleFireTest, AfterADodgeTheSidestepChanceDropsFromAHalfToAQuarter)
{
    Fire* task = Start<CCA_AI_Task_SimpleFireImpl>(8, Vec3(0, 0, 200), "simple_fire");
    auto sidesteps = [task] {
        int count = 0;
        // 400 draws at one half average 200 with a spread of about 10, at one quarter 100 with a
        // spread of about 9. The bands 150 to 250 and 60 to 140 are more than four spreads wide on
        // each side and don't overlap.
        for (int i = 0; i < 400; ++i) {
            task->GetTaskPriority(1.0f);
            count += task->GetDodgeMotion() == 1 ? 1 : 0;
        }
        return count;
    };
    const int fresh = sidesteps();
    EXPECT_GT(fresh, 150);
    EXPECT_LT(fresh, 250);
    // The start carries out what the last scoring chose, so scoring is repeated until that choice
    // is a sidestep.
    while (task->GetTaskPriority(1.0f) == 0.0f || task->GetDodgeMotion() != 1) {
    }
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    task->FSM_Update(10.0f, 0.05f);
    ASSERT_TRUE(task->WasDodged());
    ASSERT_EQ(m_moves.size(), 1u);
    EXPECT_EQ(m_moves[0].manoeuvre, 1);
    EXPECT_EQ(m_moves[0].fire, 1) << "it fires on the way";
    EXPECT_EQ(task->GetState(), 5);
    // Counted on the same task, since the lower chance depends on its having dodged.
    const int after = sidesteps();
    EXPECT_GT(after, 60);
    EXPECT_LT(after, 140);
}

TEST_F(SimpleFireTest, FromSeventyFiveUnitsOnItCrouchesWhenItPrefersToAndNearerItStands)
{
    // 75 itself belongs to the far side. Each row starts in the opposite stance, so a task that
    // changes nothing fails both.
    const struct {
        float distance;
        int32_t from, to;
    } kCases[] = {{75.0f, 1, 2}, {74.9f, 2, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        Fire* task = Start<CCA_AI_Task_SimpleFireImpl>(8, Vec3(0, 0, c.distance), "simple_fire");
        m_agent->ChangeStance(0.0f, c.from, 0.0f);
        ASSERT_TRUE(task->Prepare(10.0f, 5, 0, nullptr, 0));
        task->FSM_Update(10.0f, 0.05f);
        const auto& stance = m_agent->m_stance_ctx;
        EXPECT_EQ(stance.scheduled_stance ? stance.next_stance : stance.stance, c.to);
    }
}

TEST_F(SimpleFireTest, WithoutAWeaponItGuardsAndSaysWhy)
{
    // Printed lines must be kept from here on, as the reason for guarding is looked up among them
    // below.
    m_game->m_keep_printed = 1;
    Fire* task = Start<CCA_AI_Task_SimpleFireImpl>(8, Vec3(0, 0, 200), "simple_fire", "int debug_log = 1; ");
    // Checked first with the weapon in hand, so that the 0 after clearing it is due to the weapon
    // alone.
    EXPECT_GT(task->GetTaskPriority(1.0f), 0.0f) << "armed";
    m_agent->ClearHand(0);
    EXPECT_EQ(task->GetTaskPriority(1.0f), 0.0f);
    // Prepared in spite of the zero score, to see what the task does when it runs unarmed.
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    task->FSM_Update(1.0f, 0.05f);
    EXPECT_EQ(task->GetState(), 10);
    bool said = false;
    // The exchange takes the lines and leaves the list empty, so they aren't found again by a
    // later reader.
    for (const auto& line : std::exchange(m_game->m_printed, {}))
        said = said || line.second.find(CCustomAgent::CommentText(28, nullptr)) != std::string::npos;
    EXPECT_TRUE(said);
    // Out of state 1 a lost weapon ends the task.
    task->FSM_Update(1.1f, 0.05f);
    EXPECT_FALSE(task->m_task_enabled);
    EXPECT_EQ(task->m_task_successful, 0);
}

TEST_F(SimpleFireTest, WithNoPlaceAndNoSightItGuardsAndTheGuardsEndEndsItWithoutSuccess)
{
    for (bool seen : {true, false}) {
        SCOPED_TRACE(seen);
        Fire* task = Start<CCA_AI_Task_SimpleFireImpl>(8, Vec3(0, 0, 200), "simple_fire");
        m_manager.opponent_sees = false;
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        // The task moves one state per update here, 6, then 9, then 10, so the three calls can't
        // be merged into one.
        task->FSM_Update(1.0f, 0.05f);
        EXPECT_EQ(task->GetState(), 6);
        task->FSM_Update(1.05f, 0.05f);
        EXPECT_EQ(task->GetState(), 9) << "the opponent is not perceived: guard";
        task->FSM_Update(1.1f, 0.05f);
        ASSERT_EQ(task->GetState(), 10);
        CAI_Task* guard = m_agent->GetFSM()->GetTask(2);
        ASSERT_TRUE(guard->m_task_enabled);
        // Changed only once the guard is running; until then both passes are alike.
        m_manager.opponent_sees = seen;
        // 1.1 s into the guard nothing has been checked yet, so the task goes on even in the pass
        // where the opponent sees the agent.
        task->FSM_Update(2.2f, 0.05f);
        EXPECT_TRUE(task->m_task_enabled) << "not before the first check";
        if (seen) {
            // With the check passed at 2.2 still to come, the end must fall in one of the first
            // steps after 2.3, well before the guard's own time is up.
            EXPECT_LT(Run(task, 2.3f, 4.0f, 0.05f), 2.4f) << "the guard ends as soon as the opponent sees the NPC";
        } else {
            task->FSM_Update(3.0f, 0.05f);
            EXPECT_TRUE(task->m_task_enabled) << "guarding unseen";
            guard->Finish(3.0f, true);  // the guard's time is up
            task->FSM_Update(3.05f, 0.05f);
        }
        EXPECT_FALSE(task->m_task_enabled);
        // Both ways out, being seen and running out of time, count as no success.
        EXPECT_EQ(task->m_task_successful, 0);
    }
}

TEST_F(SimpleFireTest, WithoutSightFromItsSpotItRunsFiringToAPlaceThatSeesTheOpponentAndFiresThere)
{
    Fire* task = Start<CCA_AI_Task_SimpleFireImpl>(8, Vec3(0, 0, 200), "simple_fire");
    task->motion_length = 0.0f;  // no sidestep
    // Both eye heights are blocked, so neither stance can fire from here and the score can come
    // only from the place found.
    m_blind = {7.0f, 16.0f};
    t_fm_location_dscr place;
    // An index set just for this test, so the same place can be followed from candidate to held
    // location.
    place.w_idx = 4;
    place.w_pos = Vec3(0, 0, 40);
    m_manager.answer = &place;
    EXPECT_GT(task->GetTaskPriority(1.0f), 0.0f);
    EXPECT_EQ(task->GetCandidate().w_idx, 4);
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    // The place is taken when the task is prepared, before the run to it starts.
    EXPECT_EQ(m_agent->GetHeldLocation()->w_idx, 4) << "the place is held";
    // The first update stops in state 2, and the move is started by the second one.
    task->FSM_Update(1.0f, 0.05f);
    EXPECT_EQ(task->GetState(), 2);
    task->FSM_Update(1.05f, 0.05f);
    ASSERT_EQ(task->GetState(), 3);
    ASSERT_EQ(m_moves.size(), 1u);
    EXPECT_EQ(m_moves[0].target.z, 40.0f);
    EXPECT_EQ(m_moves[0].fire, 1);
    EXPECT_TRUE(task->CanSwitch(1.1f, 4)) << "a grenade may come while it runs";
    m_move->Finish(2.0f, true);
    task->FSM_Update(2.0f, 0.05f);
    // Arrival leads straight to firing within the same update, and the fire task has been started
    // exactly once, although the agent was already firing on the way.
    EXPECT_EQ(task->GetState(), 8);
    EXPECT_EQ(m_fire->starts, 1);
    m_manager.answer = nullptr;
}

}  // namespace
}  // namespace npc_test
