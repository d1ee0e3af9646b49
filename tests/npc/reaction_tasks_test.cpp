// The action wrap and the two reactions: a gesture played as a task, the
// flash that blinds and then steers the behaviour, and the hit reaction with
// its hand-over to the fight.
#include "combat_fixture.h"

#include "foundation/math/matrix44.h"
#include "npc/tasks/action_wrap_task.h"
#include "npc/tasks/damage_reaction_task.h"
#include "npc/tasks/flash_reaction_task.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

// A fire task that records its holds.
class CHoldRecordingFire : public CRecordingTask<CCA_AI_Task_Fire> {
public:
    using CRecordingTask<CCA_AI_Task_Fire>::CRecordingTask;
    uint32_t SetHoldFire(bool hold) override
    {
        // Only the order of the calls is kept and the base is not called, so a test can compare
        // the whole sequence: {true} while a reaction runs, {true, false} once it has ended.
        holds.push_back(hold);
        return 0;
    }
    std::vector<bool> holds;
};

// A move task that is in a manoeuvre while the test says so.
class CManoeuvringMove : public CRecordingTask<CCA_AI_Task_Move> {
public:
    using CRecordingTask<CCA_AI_Task_Move>::CRecordingTask;
    // The answer comes from a plain flag, so a test can begin a manoeuvre at a chosen moment
    // without any real movement.
    bool IsManoeuvring() override { return manoeuvring; }
    bool manoeuvring = false;
};

// The mode events with the object they name, and the comments.
constexpr const char* kModeScript = R"(variables G { int mode = -1; handle who; int comments = 0; }
C_OnAlertMode(handle target) { global.mode = 3; global.who = param.target; }
C_OnDangerMode(handle a, handle b) { global.mode = 1; }
C_OnFightMode(handle target) { global.mode = 4; global.who = param.target; }
C_CustomComment(int code, string text) { global.comments = global.comments + 1; }
Mode() { return global.mode; }
Who() { return global.who; }
Comments() { return global.comments; }
)";

// Builds agents whose fire and move tasks are recorders, while the reactions under test are the
// machine's own. Frames drives the whole agent, as needed when actions must play; Step and
// StepToEnd update one task alone, for exact timing.
class ReactionTasksTest : public CombatTest {
protected:
    // An agent of the mode script whose machine has a recording fire task (running) and move task.
    CShooterAgent* Reactor(const Vec3& position = Vec3())
    {
        // The counter gives each agent of a test its own name, since several tests build one per
        // case.
        CShooterAgent* agent = Soldier<CShooterAgent>("npc" + std::to_string(m_count++), position, kModeScript);
        CCombatFSM* fsm = Machine(agent);
        // Both pointers are replaced at each call, so they refer to the tasks of the agent built
        // last. A test has to check them before it builds the next agent.
        m_fire = new CHoldRecordingFire(agent, fsm, 5, "fire");
        m_move = new CManoeuvringMove(agent, fsm, 1, "move");
        fsm->AdoptTask(m_fire);
        fsm->AdoptTask(m_move);
        CCA_AI_Task_Fire::t_task_data fire;
        // The fire is started here so that a reaction finds a running one to hold.
        EXPECT_TRUE(m_fire->Prepare(0.0f, 0, 0, &fire, 0));
        return agent;
    }
    template <typename TTask>
    static TTask* Task(CCustomAgent* agent, int32_t code)
    {
        // Gives null when the machine's task under this code is of another type, which the callers
        // can assert on.
        return dynamic_cast<TTask*>(agent->GetFSM()->GetTask(code));
    }
    // Frames of 0.01 s of the agent (its machine runs the tasks) until the end or until the task
    // ends → the last frame's time.
    static float Frames(CCustomAgent* agent, float from, float to, CAI_Task* until = nullptr)
    {
        float t = from;
        // The time is worked out from the index, so rounding errors do not add up. The small
        // margin leaves the end itself out: from 1.0 to 3.9 the last frame is at 3.89, and a
        // following call can start at 3.9 without repeating a frame.
        for (int i = 0; from + 0.01f * float(i) < to - 1e-4f; ++i) {
            t = from + 0.01f * float(i);
            agent->OnUpdate(t, 0.01f);
            // Checked after the update, so the time returned is that of the frame in which the
            // task ended.
            if (until && !until->m_task_enabled)
                break;
        }
        return t;
    }
    // One update of the task alone at the game's time now.
    void Step(CAI_Task* task, float now)
    {
        // The game's clock is set first, so the task finds the same time there as in its argument.
        m_game->m_time = now;
        task->FSM_Update(now, 0.01f);
    }
    // Updates of 0.01 s from the time until the task ends → the time of the last.
    float StepToEnd(CAI_Task* task, float from)
    {
        float t = from;
        // The cap of 500 updates, about 5 s, keeps a task that never ends from hanging the test;
        // the caller's check of the time or the enabled flag then fails instead.
        for (int i = 0; task->m_task_enabled && i < 500; ++i) {
            t = from + 0.01f * float(i);
            Step(task, t);
        }
        return t;
    }
    static int32_t ScriptInt(CCustomAgent* agent, const char* function) { return gameobjects_test::CallScript(agent, function).value.i; }
    static CFactoryObject* ScriptWho(CCustomAgent* agent) { return gameobjects_test::CallScript(agent, "Who").value.handle; }

    CHoldRecordingFire* m_fire = nullptr;
    CManoeuvringMove* m_move = nullptr;
    int m_count = 0;
};

TEST_F(ReactionTasksTest, TheTasksReadingDataRefuseNoneOrDataOfAnotherKind)
{
    CShooterAgent* agent = Reactor();
    CCA_AI_Task_Fire::t_task_data other;
    // The codes are those of the damage reaction (15), the flash reaction (16) and the action wrap
    // (17). Each gets no data first, then the data of a fire task, and has to stay disabled both
    // times.
    for (int32_t code : {15, 16, 17}) {
        CAI_Task* task = agent->GetFSM()->GetTask(code);
        ASSERT_NE(task, nullptr) << code;
        EXPECT_FALSE(task->Prepare(1.0f, 0, 0, nullptr, 0)) << code;
        EXPECT_FALSE(task->Prepare(1.0f, 0, 0, &other, 0)) << code;
        EXPECT_FALSE(task->m_task_enabled) << code;
    }
    EXPECT_TRUE(m_fire->holds.empty()) << "a refused reaction pauses no fire";
}

TEST_F(ReactionTasksTest, AnActionWrapEndsTwoUpdatesAfterAnUnknownActionAndOnceARealActionEnds)
{
    CShooterAgent* agent = Reactor();
    auto* wrap = Task<CCA_AI_Task_ActionWrapImpl>(agent, 17);
    ASSERT_NE(wrap, nullptr);
    CCA_AI_Task_ActionWrap::t_task_data data;
    // No action is expected under this code, so the wrap has nothing to wait for.
    data.action_code = 99;
    ASSERT_TRUE(wrap->Prepare(1.0f, 0, 0, &data, 0));
    wrap->FSM_Update(1.0f, 0.05f);  // tries the action
    wrap->FSM_Update(1.05f, 0.05f);
    EXPECT_TRUE(wrap->m_task_enabled);
    // The third update, the second after the try: the wrap was still enabled at 1.05 and ends
    // here, counted as a success although nothing was played.
    wrap->FSM_Update(1.1f, 0.05f);
    EXPECT_FALSE(wrap->m_task_enabled);
    EXPECT_TRUE(wrap->m_task_finished && wrap->m_task_successful);

    // Action 1 of the soldier's table lasts about 2 s.
    Frames(agent, 1.2f, 2.0f);
    data.action_code = 1;
    // The same task and data object are used again, so a finished wrap must also start afresh.
    ASSERT_TRUE(wrap->Prepare(2.0f, 0, 0, &data, 0));
    Frames(agent, 2.0f, 3.5f);
    EXPECT_TRUE(wrap->m_task_enabled) << "the action still plays";
    EXPECT_FALSE(agent->IsActionWindowClosed());
    // Goes on from where the last frames stopped and leaves at the ending frame. The bounds below
    // are wide because the length of the action is known only roughly.
    const float ended = Frames(agent, 3.5f, 8.0f, wrap);
    EXPECT_FALSE(wrap->m_task_enabled);
    EXPECT_TRUE(wrap->m_task_successful);
    EXPECT_GT(ended, 3.5f);
    EXPECT_LT(ended, 7.0f);
}

TEST_F(ReactionTasksTest, AFlashBlindsForThreeSecondsWithoutFlashActionAndGivesBackExactlyTheSensesThatWereOn)
{
    const uint32_t vision = CCustomObjectIface::kSenseVision;
    const uint32_t hearing = CCustomObjectIface::kSenseHearing;
    // Covers the four combinations of the two senses. Giving back both without looking would pass
    // for 0 only and fail wherever one was off beforehand.
    for (uint32_t off : {0u, vision, hearing, vision | hearing}) {
        CShooterAgent* agent = Reactor();
        CCustomObjectIface* senses = agent->GetCustomObject();
        senses->SetSensationMask(CCustomObjectIface::kSenseAll, true);
        // All senses are switched on first, so just the chosen ones are off; for 0 this call takes
        // nothing away.
        senses->SetSensationMask(off, false);
        const uint32_t before = senses->GetSensationMask();
        CCustomAgent* source = Soldier("source" + std::to_string(off));
        auto* flash = Task<CCA_AI_Task_FlashReactionImpl>(agent, 16);
        ASSERT_TRUE(flash->Prepare(1.0f, 0, 0, source, 0));
        EXPECT_EQ(m_fire->holds, std::vector<bool>{true}) << "the fire pauses";
        // The last of these frames is at 3.89, still short of 3 s after the second update at 1.01,
        // so the agent has to be blind and deaf here.
        Frames(agent, 1.0f, 3.9f);
        ASSERT_TRUE(flash->m_task_enabled) << off;
        EXPECT_EQ(senses->GetSensationMask() & (vision | hearing), 0u) << off;
        // The second update at 1.01 plus 3 s gives 4.01, which is why an end before 4.0 is wrong.
        // The upper bound leaves some room for the steps after the blindness.
        const float ended = Frames(agent, 3.9f, 6.0f, flash);
        EXPECT_FALSE(flash->m_task_enabled) << off;
        EXPECT_GE(ended, 4.0f) << "3 s from the second update";
        EXPECT_LT(ended, 4.5f);
        // The whole mask is compared, so a change to one of the other senses would fail as well.
        EXPECT_EQ(senses->GetSensationMask(), before) << off;
        EXPECT_EQ(m_fire->holds, (std::vector<bool>{true, false})) << "and resumes";
    }
}

TEST_F(ReactionTasksTest, AFlashTurnsAnIdleAgentAlertWithItsSourceOrNoneWhenTheSourceIsGone)
{
    for (bool gone : {false, true}) {
        CShooterAgent* agent = Reactor();
        auto* source = MakeObject<CTestThreat>("grenade" + std::to_string(gone), "");
        auto* flash = Task<CCA_AI_Task_FlashReactionImpl>(agent, 16);
        // The source still exists when the task accepts it and is dropped only afterwards, so the
        // task has to cope with a source that vanishes during the reaction.
        ASSERT_TRUE(flash->Prepare(1.0f, 0, 0, source, 0));
        if (gone)
            DropObject(source);
        Frames(agent, 1.0f, 5.0f, flash);
        ASSERT_FALSE(flash->m_task_enabled);
        // Mode 3 is written by C_OnAlertMode alone, so this shows which event was raised.
        EXPECT_EQ(ScriptInt(agent, "Mode"), 3) << gone;
        // The script's handle is a CFactoryObject pointer. Both sides are brought to that type, so
        // the same object is compared by the same base.
        EXPECT_EQ(ScriptWho(agent), gone ? nullptr : static_cast<CFactoryObject*>(static_cast<CGameObject*>(source))) << gone;
    }
}

TEST_F(ReactionTasksTest, AFlashInAFightAsksForDangerUnlessAnEnemyCausedIt)
{
    struct t_case {
        const char* what;
        bool grenade;          // the source is a grenade thrown by the thrower (else the thrower)
        int32_t relation;      // of the agent to the thrower: 1 enemy, 2 friend
        bool source_gone;      // the source no longer resolves: the opponent is asked
        bool with_opponent;    // the thrower is the agent's opponent
        int32_t mode;          // the mode afterwards
    };
    // An enemy behind the flash keeps the fight (4); a friend or nobody known gives danger (1). In
    // the last row the thrower is an enemy, yet with the grenade gone and no opponent set nothing
    // leads to him, so the result is 1.
    const t_case cases[] = {
        {"enemy's grenade", true, 1, false, false, 4},
        {"friend's grenade", true, 2, false, false, 1},
        {"enemy itself", false, 1, false, false, 4},
        {"gone, enemy opponent", true, 1, true, true, 4},
        {"gone, no opponent", true, 1, true, false, 1},
    };
    for (const t_case& c : cases) {
        CShooterAgent* agent = Reactor();
        CShooterAgent* thrower = Soldier(std::string("thrower ") + c.what);
        m_combat.shots.Relate(agent, thrower, c.relation, 1.0f);
        if (c.with_opponent) {
            ASSERT_TRUE(agent->m_opponent.SetObject(thrower));
        }
        // The agent starts in the fight, so an expected 4 means that the mode was left alone and 1
        // that the flash changed it.
        ASSERT_TRUE(agent->SetBehaviourMode(4));
        CGameObject* source = thrower;
        CTestThreat* grenade = nullptr;
        if (c.grenade) {
            grenade = MakeObject<CTestThreat>(std::string("grenade ") + c.what, "");
            // The grenade is the agent's only link to the thrower when no opponent is set.
            grenade->thrower = thrower;
            source = grenade;
        }
        auto* flash = Task<CCA_AI_Task_FlashReactionImpl>(agent, 16);
        ASSERT_TRUE(flash->Prepare(1.0f, 0, 0, source, 0));
        // The rows with a vanished source all use a grenade, so the pointer is set whenever this
        // runs.
        if (c.source_gone)
            DropObject(grenade);
        Frames(agent, 1.0f, 5.0f, flash);
        ASSERT_FALSE(flash->m_task_enabled) << c.what;
        EXPECT_EQ(agent->GetBehaviourMode(), c.mode) << c.what;
    }
}

TEST(DamageReactionFrameTest, TheHitComesIntoTheAgentsFrameThePointWholeTheDirectionOnlyTurned)
{
    // Turned a quarter about y and standing at (100, 0, 50).
    Matrix44 world = MatrixRotationY(1.5707964f);
    // The fourth value of each row holds the position.
    world.m[3] = 100.0f, world.m[7] = 0.0f, world.m[11] = 50.0f;
    const Vec3 axis_x = Mat34RotateVector(world, Vec3(1, 0, 0));
    // Starts 12 above the frame's origin and goes 3 along its turned x axis, so the local point
    // must be (3, 12, 0) whichever way the quarter turn goes.
    const Vec3 point = Vec3Add(Vec3(100.0f, 12.0f, 50.0f), Vec3Scale(axis_x, 3.0f));
    Vec3 local_point, local_dir;
    ASSERT_TRUE(CCA_AI_Task_DamageReactionImpl::HitToLocal(world, point, axis_x, &local_point, &local_dir));
    EXPECT_NEAR(Vec3Length(Vec3Sub(local_point, Vec3(3.0f, 12.0f, 0.0f))), 0.0f, 1e-3f);
    // The direction passed in is the frame's own x axis and must come back as (1, 0, 0). Had the
    // position been taken off as well, the 100 and 50 would show up here.
    EXPECT_NEAR(Vec3Length(Vec3Sub(local_dir, Vec3(1.0f, 0.0f, 0.0f))), 0.0f, 1e-4f);
    Matrix44 flat = world;
    // A zero row makes the determinant zero, so the frame has no inverse and the hit cannot be
    // converted.
    flat.m[0] = flat.m[1] = flat.m[2] = 0.0f;  // a singular frame: no reaction
    EXPECT_FALSE(CCA_AI_Task_DamageReactionImpl::HitToLocal(flat, point, axis_x, &local_point, &local_dir));
}

TEST_F(ReactionTasksTest, ADamageReactionIsRefusedForTheDeadAndPausesTheFireWhileItPlays)
{
    CShooterAgent* agent = Reactor(Vec3(100.0f, 0.0f, 50.0f));
    auto* reaction = Task<CCA_AI_Task_DamageReactionImpl>(agent, 15);
    CCA_AI_Task_DamageReaction::t_task_data hit;
    hit.allowed = 1;
    hit.damage_reaction = 0;
    hit.bone_name = CSharedStr("Bip01 Spine");
    // The hit is in world space: the agent stands at (100, 0, 50), so this is 3 to its side and 12
    // up.
    hit.hit_pos_0 = 103.0f, hit.hit_pos_1 = 12.0f, hit.hit_pos_2 = 50.0f;
    hit.hit_dir_0 = 0.0f, hit.hit_dir_1 = 0.0f, hit.hit_dir_2 = 1.0f;
    hit.strength = 1.0f;

    // The health is kept and put back, so the same agent and the same hit are refused when dead
    // and accepted when alive. Only the health can make the difference.
    const float health = Part(agent).health;
    Part(agent).health = 0.0f;
    EXPECT_FALSE(reaction->Prepare(1.0f, 0, 0, &hit, 0));
    EXPECT_TRUE(m_fire->holds.empty());
    Part(agent).health = health;

    ASSERT_TRUE(reaction->Prepare(1.0f, 0, 0, &hit, 0));
    EXPECT_EQ(m_fire->holds, std::vector<bool>{true});
    // Counted after Prepare and before the first update, so the one comment expected below belongs
    // to that update.
    const int32_t comments = ScriptInt(agent, "Comments");
    Step(reaction, 1.0f);
    EXPECT_EQ(ScriptInt(agent, "Comments"), comments + 1) << "comment 53";
    EXPECT_EQ(reaction->GetReactionTime(), 1.0f);
    // Ends at the update after the 0.25 s have passed.
    EXPECT_NEAR(StepToEnd(reaction, 1.01f), 1.26f, 0.005f);
    EXPECT_TRUE(reaction->m_task_successful);
    EXPECT_EQ(m_fire->holds, (std::vector<bool>{true, false}));
}

TEST_F(ReactionTasksTest, AReactionThatCannotBePlayedNowEndsAtOnceAndAnEmptyBoneStillWaits)
{
    struct t_case {
        const char* what;
        const char* bone;
        bool manoeuvre;        // a manoeuvre began since the hit
        float since_last;      // time since the last played reaction (none: large)
        bool played;
    };
    // The expected result is whether the reaction plays. The empty bone counts as played: the
    // reaction still takes its full time.
    const t_case cases[] = {
        {"plays", "Bip01 Spine", false, 10.0f, true},
        {"manoeuvre", "Bip01 Spine", true, 10.0f, false},
        {"within 0.75 s", "Bip01 Spine", false, 0.5f, false},
        {"empty bone", "", false, 10.0f, true},
    };
    for (const t_case& c : cases) {
        CShooterAgent* agent = Reactor();
        auto* reaction = Task<CCA_AI_Task_DamageReactionImpl>(agent, 15);
        CCA_AI_Task_DamageReaction::t_task_data hit;
        hit.allowed = 1;
        hit.bone_name = CSharedStr(c.bone);
        float start = 1.0f;
        // A value under 5 asks for an earlier reaction; the 10 of the other rows just means there
        // was none. For 0.5 the first plays at 1.0 and the second hit comes at 1.5, inside the
        // 0.75 s.
        if (c.since_last < 5.0f) {
            ASSERT_TRUE(reaction->Prepare(1.0f, 0, 0, &hit, 0));
            Step(reaction, 1.0f);
            ASSERT_EQ(reaction->GetReactionTime(), 1.0f);
            start = 1.0f + c.since_last;
        }
        if (c.manoeuvre) {
            CCA_AI_Task_Move::t_task_data move;
            ASSERT_TRUE(m_move->Prepare(start, 0, 0, &move, 0));
            // Prepare is still accepted during the manoeuvre; the reaction gives up only at its
            // first update.
            m_move->manoeuvring = true;
        }
        // A second hit comes while the first reaction still runs.
        ASSERT_TRUE(reaction->Prepare(start, 0, 0, &hit, 0)) << c.what;
        Step(reaction, start);
        EXPECT_EQ(reaction->m_task_enabled != 0, c.played) << c.what;
        // The reaction time moves to the new start only if the reaction plays. In the row within
        // 0.75 s it stays at 1.0 while the start is 1.5.
        EXPECT_EQ(reaction->GetReactionTime() == start, c.played) << c.what;
        if (c.played) {
            EXPECT_NEAR(StepToEnd(reaction, start + 0.01f), start + 0.26f, 0.005f) << c.what;
        }
    }
}

TEST_F(ReactionTasksTest, TheEndOfAReactionOffersTheAttackerElseAsksForAFightWithTheOpponent)
{
    for (int32_t consider : {0, 1}) {
        CShooterAgent* agent = Reactor();
        CShooterAgent* opponent = Soldier("opponent" + std::to_string(consider));
        CShooterAgent* attacker = Soldier("attacker" + std::to_string(consider));
        m_combat.shots.Relate(agent, opponent, 1, 1.0f);
        // Both are enemies, and the attacker's weight of 2 against the opponent's 1 lets him win
        // once he is considered.
        m_combat.shots.Relate(agent, attacker, 1, 2.0f);
        ASSERT_TRUE(agent->m_opponent.SetObject(opponent));
        auto* reaction = Task<CCA_AI_Task_DamageReactionImpl>(agent, 15);
        CCA_AI_Task_DamageReaction::t_task_data hit;
        hit.allowed = 1;
        // With 0 the attacker is known but not offered, so the fight is asked for with the
        // opponent; with 1 he is offered and taken up.
        hit.damage_reaction = consider;
        hit.attacker.Set(attacker);
        ASSERT_TRUE(reaction->Prepare(1.0f, 0, 0, &hit, 0));
        // Starts at the time of Prepare, so the reaction's first update is included.
        StepToEnd(reaction, 1.0f);
        ASSERT_FALSE(reaction->m_task_enabled);
        // The attacker, weighing more than the opponent, is taken up when offered.
        EXPECT_EQ(ScriptInt(agent, "Mode"), 4) << consider;
        // Both cases end in mode 4, so only the object named in the event tells them apart.
        CGameObject* fought = consider ? attacker : opponent;
        EXPECT_EQ(ScriptWho(agent), static_cast<CFactoryObject*>(fought)) << consider;
    }
}

}  // namespace
}  // namespace npc_test
