// The fight metatask: its candidates and their weighing with fight tasks of
// scripted bids, the grenade timer, the requests it takes, refuses or keeps
// pending, the group target and the better target, the decision comments,
// the descriptions and the interruption order of the fight tasks.
#include "combat_fixture.h"

#include "npc/ai/fight_metatask.h"
#include "npc/hands/hand_firearm.h"
#include "scene/object/group_obj.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace npc_test {
namespace {

using F = CCA_AI_Metatask_FightImpl;

// A fight task with a scripted bid that records its bids, its interruptions and its interrupt switch.
class CFightTestTask : public CRecordingTask<CCA_AI_Task> {
public:
    using CRecordingTask<CCA_AI_Task>::CRecordingTask;
    // A refusal stops before the recording base is reached, so a refused start is not counted in
    // `starts`.
    bool Prepare(float now, int32_t metatask, int32_t task, CBaseObject* data, int32_t flag) override
    {
        return accepts && CRecordingTask<CCA_AI_Task>::Prepare(now, metatask, task, data, flag);
    }
    // Counting the calls lets a test tell a candidate that was never weighed from one that was
    // weighed and bid 0.
    float GetTaskPriority(float) override
    {
        ++bids;
        return priority;
    }
    bool CanSwitch(float, int32_t) override { return true; }
    // The code is logged before the switch is looked at, so an interruption that had no effect
    // still shows, as "12 kept". Otherwise the task finishes within the same call and is no longer
    // running when the caller goes on.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override
    {
        log->push_back(std::to_string(GetCode()) + (m_enable_interrupt ? "" : " kept"));
        if (!m_enable_interrupt)
            return;
        CAI_Task::Interrupt(now, success, next, dying);
        Finish(now, success);
    }
    void EnableInterrupt(bool on) override
    {
        log->push_back((on ? "on " : "off ") + std::to_string(GetCode()));
        m_enable_interrupt = on;
    }
    float priority = 0.0f;
    bool accepts = true;
    int bids = 0;
    // Not owned, and used without a null check by Interrupt and EnableInterrupt, so it must be set
    // before the machine can reach the task; Begin does this.
    std::vector<std::string>* log = nullptr;
};

// The rules part of the fight tests: the sight part with the agent's own perception switch.
class CFightPart : public CCombatPart {
public:
    // Keeps the address of the fixture's flag, not its value, so a test can change the perception
    // after the agents are made. The flag must outlive the part.
    CFightPart(t_sight* sight, bool* perceives) : CCombatPart(sight), m_perceives(perceives) {}
    bool TestTargetInFov(CSceneObject*, bool) override { return *m_perceives; }

private:
    bool* m_perceives;
};

// A player with a rules part of its own (its view and health).
class CFightPlayer : public CTestPlayer {
public:
    using CTestPlayer::CTestPlayer;
    // With a part of its own the player does not share the sight of the soldiers, so a test can
    // hide the agent from the player while the agent still perceives the player.
    CCustomObjectIface* GetCustomObject() override { return &part; }
    // Declared before `part`, which holds its address, so that it is built first and destroyed
    // last.
    t_sight view;
    CSightPart part{&view};
};

// Sniper mode, grenade timeouts and crosshair avoidance start at 0, so a test meets only the
// behaviour it turns on with Set.
constexpr const char* kFightScript = R"(variables G {
    int agent_type = 0; float palpost_preferention = 1; int use_sniper_mode = 0;
    float rear_grenade_throw_timeout_min = 0; float rear_grenade_throw_timeout_max = 0; int debug_log = 0;
    int crosshair_avoidance = 0; float crosshair_avoidance_timeout = 0; float crosshair_avoidance_dist = 250;
    int first_weapon_idx = -1; string rear_guard_point = ""; float fight_prefer_crouch_probability = 1; }
)";

// A test calls Begin, sets the bids, makes a Request and then moves time on with Step, which runs
// the whole machine, or with Select, which runs only the choice of an action. Both advance m_now,
// so the two can be mixed without time going back.
class FightMetataskTest : public CombatTest {
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        // The factory has to be in place before Begin makes the soldiers, since they get their
        // rules part from it. All those parts share one m_sight and one m_perceives.
        SetCustomObjectFactory(
            [this](CGameObject*, CCustomObjectHooks*) { return std::make_unique<CFightPart>(&m_sight, &m_perceives); });
    }
    // The fighter with test tasks of codes 2 and 4-14 and an enemy 50 ahead.
    void Begin()
    {
        m_agent = Soldier("fighter", Vec3(), kFightScript);
        m_enemy = Soldier("enemy", Vec3(0, 0, 50));
        // Kind 1 makes the target an enemy, here with weight 1. Only the fighter's view of the
        // other is set, not the reverse.
        m_combat.shots.Relate(m_agent, m_enemy, 1, 1.0f);
        m_fsm = Machine(m_agent);
        for (int32_t code : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
            auto* task = new CFightTestTask(m_agent, m_fsm, code, CCA_AI_FSM::TaskName(code));
            task->log = &m_log;
            m_fsm->AdoptTask(task);
            // The map keeps plain pointers to the tasks handed to the machine, so that tests can
            // change bids and read counters while the machine runs them.
            m_tasks[code] = task;
        }
        m_fight = dynamic_cast<F*>(m_fsm->GetMetatask(5));
        // A failed ASSERT in a helper leaves only the helper, not the test that called it.
        ASSERT_NE(m_fight, nullptr);
    }
    void Set(CCustomAgent::ETuning which, float value) { m_agent->Tuning(which).SetFloat(value); }
    bool Request(const char* target, const char* rear_guard = "")
    {
        CCA_AI_Metatask_Fight::t_metatask_data data;
        data.target_id = target;
        data.rear_guard_point = rear_guard;
        // Scheduling takes place at the current time with no time passing, so a test can look at
        // the activation before any Step has started an action.
        return m_fsm->ScheduleMetatask(m_now, 0.0f, 5, &data);
    }
    void Step(float dt = 0.1f)
    {
        m_now += dt;
        m_fsm->Update(m_now, dt, true);
    }
    // Selects anew at a later time → the selected code.
    int32_t Select(float later = 0.1f)
    {
        // Time moves first, so the selection sees the later time. Passing a larger `later` jumps
        // over the time limits of the selection without running the updates in between.
        m_now += later;
        m_fight->SelectFightAction(m_now, later);
        return m_fight->GetSelectedAction();
    }
    std::vector<int32_t> Codes()
    {
        std::vector<int32_t> codes;
        // The order of the list is kept, because tests check the order in which candidates were
        // listed as well as which ones were.
        for (const auto& [code, weight] : m_fight->GetLastCandidates())
            codes.push_back(code);
        return codes;
    }
    void Bids(std::initializer_list<std::pair<int32_t, float>> bids)
    {
        // All tasks go back to a bid of 0 first, so the listed ones are the only ones that bid and
        // the counts start afresh.
        for (auto& [code, task] : m_tasks) {
            task->priority = 0.0f;
            task->bids = 0;
        }
        // The code must be one that Begin registered: indexing the map with another would insert a
        // null pointer and then write through it.
        for (const auto& [code, bid] : bids)
            m_tasks[code]->priority = bid;
    }
    // The right hand's firearm with the rounds in it.
    void ArmWith(int32_t rounds)
    {
        Arm(m_agent);
        npc_items::t_firearm_info info;
        CCustomInventory::t_inv_slot* slot = nullptr;
        // The slot pointer is null until HandFirearm fills it in, so the result is checked before
        // the rounds are written to the slot.
        ASSERT_TRUE(HandFirearm(m_agent, 0, &info, &slot));
        slot->ammo_in_weapon = rounds;
    }

    CShooterAgent* m_agent = nullptr;
    CShooterAgent* m_enemy = nullptr;
    CCombatFSM* m_fsm = nullptr;
    F* m_fight = nullptr;
    std::map<int32_t, CFightTestTask*> m_tasks;
    std::vector<std::string> m_log;
    bool m_perceives = true;
    float m_now = 1.0f;
};

TEST_F(FightMetataskTest, ARequestForAnEnemyActivatesTheFightAndStartsAnAction)
{
    Begin();
    Bids({{8, 1.0f}});
    // The request alone activates the metatask and sets the opponent; the action starts with the
    // Step further down.
    EXPECT_TRUE(Request("enemy"));
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);
    EXPECT_EQ(m_agent->GetBehaviourMode(), 4);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), m_enemy);
    Step();
    EXPECT_EQ(m_fight->GetFightState(), F::FS_RUNNING);
    EXPECT_EQ(m_fight->GetCurrentAction(), 8);
    EXPECT_EQ(m_tasks[8]->starts, 1);
    EXPECT_EQ(m_tasks[8]->m_parent_metatask_code, 5);
}

TEST_F(FightMetataskTest, WithFightModelZeroOnlyTheFixedCandidatesAreListed)
{
    Begin();
    Set(CCustomAgent::T_USE_SNIPER_MODE, 1);
    // Equal limits leave no room for chance: the grenade is due after exactly 0.5 s, so the
    // selection 1.0 s later must list code 4.
    Set(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MIN, 0.5f);
    Set(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MAX, 0.5f);
    ArmWith(7);  // a quarter of 30 or less
    Request("enemy");
    Step();
    m_fight->SuggestFightAction(11, 0.3f);
    Select(1.0f);
    // Code 11 is the suggestion and comes first, 4 is the grenade that is due, 6 the reload for 7
    // rounds (a quarter of 30 is 7.5), 7 the sniper mode and 8 the simple fire.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{11, 4, 6, 7, 8}));
    EXPECT_FLOAT_EQ(m_fight->GetLastCandidates().back().second, 0.0f) << "simple fire at 1.0 times a bid of 0";

    Select(0.1f);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{6, 7, 8})) << "the suggestion is used once, the grenade is not due";
}

TEST_F(FightMetataskTest, AReloadWithAPositiveBidEndsTheEvaluation)
{
    // A lean fire listed after it keeps its initial weight (palpost_preferention) unweighed.
    Begin();
    Set(CCustomAgent::T_AGENT_TYPE, 1);
    ArmWith(2);
    Request("enemy");
    Step();
    Bids({{6, 0.2f}});
    // The reload bids only 0.2, yet it wins against a lean fire at 1.0 and loses only to 1.5: a
    // positive bid counts as certain, not by its size.
    for (const auto& [preference, expected] : {std::pair{1.0f, 6}, std::pair{1.5f, 12}}) {
        SCOPED_TRACE(preference);
        Set(CCustomAgent::T_PALPOST_PREFERENTION, preference);
        EXPECT_EQ(Select(), expected);
        ASSERT_GE(Codes().size(), 2u);
        EXPECT_EQ(Codes()[0], 6);
        EXPECT_EQ(Codes()[1], 12);
        EXPECT_FLOAT_EQ(m_fight->GetLastCandidates()[1].second, preference);
        EXPECT_EQ(m_tasks[12]->bids, 0) << "not weighed after the certain reload";
    }
}

TEST_F(FightMetataskTest, ACandidateThatLastWeighedNothingCountsNothingForFourSeconds)
{
    Begin();
    Request("enemy");
    Step();
    Bids({{8, 0.3f}, {10, 1.0f}});
    // Planted by hand as a zero weight at 1.1, the time after the one Step. The selection at 5.0
    // is 3.9 s later and passes the task over without asking for its bid; the one at 5.2 is 4.1 s
    // later and weighs it again.
    m_tasks[10]->SetSelectionMemory(m_now, 0.0f);
    const float remembered = m_now;
    m_fight->SuggestFightAction(10, 1.0f);
    EXPECT_EQ(Select(3.9f), 8);
    EXPECT_EQ(m_tasks[10]->bids, 0);
    float time = 0.0f, weight = -1.0f;
    m_tasks[10]->GetSelectionMemory(&time, &weight);
    EXPECT_FLOAT_EQ(time, remembered) << "the memory stays";

    // The suggestion has to be repeated, since the selection before has used it up although the
    // task was not weighed.
    m_fight->SuggestFightAction(10, 1.0f);
    EXPECT_EQ(Select(0.2f), 10) << "weighed again after 4 s and certain";
    m_tasks[10]->GetSelectionMemory(&time, &weight);
    EXPECT_FLOAT_EQ(time, m_now);
    EXPECT_FLOAT_EQ(weight, 1.0f);
}

TEST_F(FightMetataskTest, NothingAboveZeroAndASuggestedFireBothWait)
{
    Begin();
    Request("enemy");
    Step();
    // With all bids at 0 no candidate wins, and the wait, code 14, is chosen instead.
    EXPECT_EQ(m_fight->GetSelectedAction(), 14);
    EXPECT_EQ(m_fight->GetCurrentAction(), 14);
    EXPECT_EQ(m_tasks[14]->starts, 1);

    Bids({{5, 1.0f}});
    // The bid and the suggestion are both at 1.0, so the wait that follows comes from the code
    // itself, not from a low weight.
    m_fight->SuggestFightAction(5, 1.0f);
    EXPECT_EQ(Select(), 14);
    EXPECT_EQ(m_tasks[5]->starts, 0);

    // A selected task that refuses to start gives way to the wait; when even that refuses, the
    // selection is repeated on the next step.
    Bids({{8, 1.0f}});
    m_tasks[8]->accepts = false;
    // The selected and the current action differ here: the choice stays 8 although the task that
    // really runs is 14.
    EXPECT_EQ(Select(), 8);
    EXPECT_EQ(m_fight->GetCurrentAction(), 14);
    m_tasks[14]->accepts = false;
    Select();
    EXPECT_EQ(m_fight->GetFightState(), F::FS_SELECT);
}

TEST_F(FightMetataskTest, TheGrenadeTimerFiresOnlyWithATimeout)
{
    Begin();
    // The grenade bids 1.0 from the beginning, so only the timer can keep it from being thrown in
    // the first 10 seconds.
    Bids({{4, 1.0f}, {8, 1.0f}});
    Request("enemy");
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_FALSE(m_fight->IsGrenadeTimerEnabled()) << "both timeouts 0";
    EXPECT_EQ(m_tasks[4]->starts, 0);

    // A new fight model plans again from the start, where the timer is set.
    Set(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MIN, 2.0f);
    // Equal limits again fix the period, here at 2 s, so that the throws can be counted below.
    Set(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MAX, 2.0f);
    Set(CCustomAgent::T_AGENT_TYPE, 1);
    Step();  // the change seen: re-plan
    Step();  // the action interrupted: start again
    Step();
    EXPECT_TRUE(m_fight->IsGrenadeTimerEnabled());
    EXPECT_EQ(m_tasks[4]->starts, 0);
    for (int i = 0; i < 100; ++i)
        Step();
    // 100 steps of 0.1 s make 10 s, or about five periods of 2 s; one throw more or less is
    // allowed for the steps spent on interrupting and starting again.
    EXPECT_GE(m_tasks[4]->starts, 4) << "the running action interrupted for a grenade every 2 s";
    EXPECT_LE(m_tasks[4]->starts, 6);
}

TEST_F(FightMetataskTest, AMissingRearGuardPointKeepsTheRequestPendingAndIsLoggedOnEveryUpdate)
{
    Begin();
    // Empties the error log, so that the comparison below sees only what this request causes.
    TakeAgentErrors();
    Request("enemy", "nowhere");
    Step();
    Step();
    EXPECT_NE(m_fsm->m_active_metatask_code, 5);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 5);
    const std::string line = "Error 'fighter': Task \"FIGHT\" - Unknown scene object \"nowhere\"\n";
    // Three lines for three attempts: one when the request is made and one for each of the two
    // steps that try it again.
    EXPECT_EQ(TakeAgentErrors(), line + line + line);

    // Once the object exists a new request succeeds, and the name of the point is stored in the
    // agent's tuning.
    Make("post");
    Request("enemy", "post");
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);
    EXPECT_STREQ(m_agent->Tuning(CCustomAgent::T_REAR_GUARD_POINT).AsString(), "post");
}

TEST_F(FightMetataskTest, ASecondRequestIsRefusedForGoodUnlessItBringsABetterEnemy)
{
    Begin();
    Request("enemy");
    Step();
    Request("enemy");
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0) << "the current opponent: dropped";
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);

    // The friend stands nearer than the opponent, 20 against 50, so it is turned down for its
    // relation and not for its distance.
    CShooterAgent* friendly = Soldier("friendly", Vec3(0, 0, 20));
    m_combat.shots.Relate(m_agent, friendly, 2, 1.0f);
    Request("friendly");
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0) << "no enemy: dropped";
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), m_enemy);

    CShooterAgent* rival = Soldier("rival", Vec3(0, 0, 30));
    // A weight of 5 against 1 makes this enemy the better one. The fight metatask stays active and
    // only its opponent changes.
    m_combat.shots.Relate(m_agent, rival, 1, 5.0f);
    Request("rival");
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), rival) << "a weightier enemy is taken";
}

TEST_F(FightMetataskTest, AGroupTargetIsTheFightGroupAndItsNearestEnemyIsFought)
{
    Begin();
    CShooterAgent* near = Soldier("near", Vec3(0, 0, 10));
    // The buddy is the nearest member of all, at 5, so choosing `near` at 10 shows that members
    // who are no enemies are left out before distances count.
    CShooterAgent* buddy = Soldier("buddy", Vec3(0, 0, 5));
    m_combat.shots.Relate(m_agent, near, 1, 1.0f);
    m_combat.shots.Relate(m_agent, buddy, 2, 1.0f);
    auto* group = MakeObject<CGameObject, CGroupObj>("squad", "");
    auto* members = static_cast<CGroupObj*>(group->GetSceneObj());
    for (CShooterAgent* member : {m_enemy, near, buddy})
        members->AddMember(member->GetSceneObj());
    Request("squad");
    EXPECT_EQ(m_agent->m_fight_group.Get(), group);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), near) << "the buddy is no enemy";

    Request("buddy");  // the friend's request as the first one: dropped, the fight goes on alone
    // Ending the fight and clearing the opponent makes the next request a first one, which
    // activates the fight even though its target is dropped.
    m_fsm->StopActiveMetatask(m_now);
    m_agent->m_opponent.Reset();
    Request("buddy");
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);
    EXPECT_NE(m_agent->m_opponent.GetAgent(), buddy) << "a target that is no enemy is dropped";
}

TEST_F(FightMetataskTest, ThePlayerSeeingTheAgentNearByReplacesTheOpponentAtTheNextTargetCheck)
{
    Begin();
    // Each stage leaves one condition unmet: first the distance (250, limit 200), then the agent's
    // perception, then the player's view. The opponent may change only when all three hold.
    auto* player = MakeModel<CFightPlayer>("player", Vec3(0, 0, -250));
    m_combat.shots.player = player;
    m_combat.shots.Relate(m_agent, player, 1, 1.0f);
    Bids({{8, 1.0f}});
    Request("enemy");
    Step();
    ASSERT_EQ(m_fight->GetFightState(), F::FS_RUNNING);
    auto run = [this](float seconds) {
        // The end is fixed before the loop, since Step moves m_now itself.
        for (float end = m_now + seconds; m_now < end;)
            Step();
    };
    run(5.0f);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), m_enemy) << "beyond 200";
    MoveTo(player, Vec3(0, 0, -150));
    m_perceives = false;
    run(5.0f);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), m_enemy) << "not perceived by the agent";
    m_perceives = true;
    player->view.out_of_view.insert(m_agent->GetSceneObj());
    run(5.0f);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), m_enemy) << "the player does not see the agent";
    player->view.out_of_view.clear();
    // 2.3 s are enough for a target check to come round, so the 5 s of each stage above also
    // contained at least one, which left the opponent alone.
    run(2.3f);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), player);
}

TEST_F(FightMetataskTest, ThePlayerAimingAtTheAgentLongerThanTheTimeoutMakesItAvoidTheCrosshair)
{
    Begin();
    Set(CCustomAgent::T_CROSSHAIR_AVOIDANCE, 1);
    Set(CCustomAgent::T_CROSSHAIR_AVOIDANCE_TIMEOUT, 1.0f);
    auto* player = Character<CFightPlayer>("player", true, Vec3(0, 0, -100));
    m_combat.shots.player = player;
    m_combat.shots.Relate(m_agent, player, 1, 1.0f);
    // Code 9 bids as high as the simple fire from the start, so what keeps it from running is the
    // crosshair state and not its bid.
    Bids({{8, 1.0f}, {9, 1.0f}});
    Request("player");
    Step();
    ASSERT_EQ(m_fight->GetCurrentAction(), 8);
    // 3 s, three times the timeout: without a weapon in the player's hand no aim is counted,
    // however long it lasts.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_EQ(m_fight->GetCrosshairState(), 0) << "an unarmed player";
    EXPECT_EQ(m_tasks[9]->starts, 0);

    CItemModel* gun = Firearm("player_gun", "player_gun", 3, 0, 30, 90, "556");
    ASSERT_TRUE(player->PutToHand(0, player->GetInventory()->AddObject(gun, false)));
    Step();
    EXPECT_EQ(m_fight->GetCrosshairState(), 1) << "the aim seen";
    // Half a second after the aim was seen, against a timeout of 1 s; the ten steps that follow
    // bring it to about 1.5 s.
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(m_tasks[9]->starts, 0) << "not before the timeout";
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(m_tasks[9]->starts, 1);
    EXPECT_EQ(m_fight->GetCurrentAction(), 9);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{9, 8}));
}

TEST_F(FightMetataskTest, AFighterSupportsAFriendAgainstAnOpponentItSeesUnlessItSeesItsOwn)
{
    Begin();
    CShooterAgent* friendly = Soldier("friendly", Vec3(0, 0, -20));
    CShooterAgent* raider = Soldier("raider", Vec3(30, 0, 0));
    // The opponents are set directly and CanSupport is called without an active fight, so no
    // selection can change them between the checks.
    m_agent->m_opponent.SetObject(m_enemy);
    friendly->m_opponent.SetObject(raider);
    EXPECT_FALSE(m_fight->CanSupport(m_now, nullptr, 0));
    EXPECT_FALSE(m_fight->CanSupport(m_now, friendly, 1));
    EXPECT_FALSE(m_fight->CanSupport(m_now, friendly, 0)) << "busy with its own opponent in sight";
    // The soldiers share one sight, so hiding an object hides it for the friend too.
    m_sight.hidden.insert(m_enemy->GetSceneObj());
    EXPECT_TRUE(m_fight->CanSupport(m_now, friendly, 0));
    m_sight.hidden.insert(raider->GetSceneObj());
    EXPECT_FALSE(m_fight->CanSupport(m_now, friendly, 0)) << "the friend's opponent out of sight";
    m_sight.hidden.clear();
    friendly->m_opponent.SetObject(m_enemy);
    // Nothing is hidden any more, so the fighter sees its own opponent again; that no longer
    // stands in the way, as helping the friend means fighting the same one.
    EXPECT_TRUE(m_fight->CanSupport(m_now, friendly, 0)) << "the same opponent";
}

TEST_F(FightMetataskTest, EachSelectedCodeHasItsDecisionCommentAndDescription)
{
    // -1 stands for no comment: codes 5 and 2 have none.
    const std::vector<std::pair<int32_t, int32_t>> comments = {{8, 0},  {7, 1},  {4, 2},  {9, 3},  {10, 4}, {11, 5},
                                                                {12, 6}, {13, 7}, {6, 8},  {14, 9}, {5, -1}, {2, -1}};
    for (const auto& [code, comment] : comments)
        EXPECT_EQ(F::DecisionComment(code), comment) << code;

    Begin();
    Request("enemy");
    Step();
    const std::vector<std::tuple<int32_t, std::string, std::string>> texts = {
        {4, "'Throw Grenade' to 'enemy'", "'Throw Grenade'"},
        {6, "'Reload weapon' and fight with 'enemy'", "'Reload weapon'"},
        {7, "'Sniper Mode' to 'enemy'", "'Sniper Mode'"},
        {8, "'Simple Fire' to 'enemy'", "'Simple Fire'"},
        {9, "'Crosshair avoid'", "'Crosshair avoid'"},
        {10, "'Shot over cover' to 'enemy'", "'Shot over cover'"},
        {11, "'Step out from cover' and fire to 'enemy'", "'Step out from cover'"},
        {12, "'Lean and Fire' to 'enemy'", "'Lean and Fire'"},
        {13, "'Lean and throw grenade' to 'enemy'", "'Lean and throw grenade'"},
        {14, "'Wait a moment' and fight with 'enemy'", "'Wait a moment'"},
    };
    for (const auto& [code, with_opponent, alone] : texts) {
        Bids({{code, 1.0f}});
        // The suggestion puts the code on the list whatever the fight model or the weapon would
        // offer, and its bid is the only one above 0.
        m_fight->SuggestFightAction(code, 1.0f);
        // 5 s is longer than the 4 s for which a zero weight is remembered, so no earlier round
        // can shut this candidate out.
        Select(5.0f);
        ASSERT_EQ(m_fight->GetSelectedAction(), code);
        EXPECT_EQ(m_fight->GetDescription(), with_opponent);
        m_agent->m_opponent.Reset();
        EXPECT_EQ(m_fight->GetDescription(), alone);
        // The opponent is put back because the next round expects the description that names it.
        m_agent->m_opponent.SetObject(m_enemy);
    }
}

TEST_F(FightMetataskTest, TheFightTasksAreInterruptedInTheirOrderAroundTheShieldedTask)
{
    Begin();
    // All tasks are started directly, without a selection, so that they run at the same time and
    // the whole order shows in the log.
    for (auto& [code, task] : m_tasks)
        task->Prepare(m_now, 5, 0, nullptr, 0);
    // Task 5 is switched off and does not appear in the expected order.
    m_tasks[5]->m_task_enabled = 0;
    EXPECT_FALSE(m_fight->InterruptFightTasks(m_now, nullptr, m_tasks[12])) << "the shielded task runs on";
    // The shield is the interrupt switch: it goes off for task 12 before the round and on again
    // after it. Task 12 is still asked in its turn, between 11 and 13, but keeps running, hence
    // the result false.
    EXPECT_EQ(m_log, (std::vector<std::string>{"off 12", "8", "7", "4", "9", "10", "11", "12 kept", "13", "6", "2",
                                                "14", "on 12"}));
    m_log.clear();
    // Only task 12 is still running, so it alone is interrupted, and with nothing left the result
    // is true.
    EXPECT_TRUE(m_fight->InterruptFightTasks(m_now, nullptr, nullptr));
    EXPECT_EQ(m_log, (std::vector<std::string>{"12"}));
}

}  // namespace
}  // namespace npc_test
