// The weapon reload: the action by weapon kind, the refill of a slot and its
// pair, reloading in place or on the run to a better place, and its
// interrupt switch.
#include "combat_fixture.h"

#include "npc/agent/agent_records.h"
#include "npc/tasks/reload_weapon_task.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

// A fight manager whose places are rated as the test says.
class CRatedManager : public CTestFightManager {
public:
    float GetLocationFitness(const Vec3*, CCustomAgent*, const Vec3*, int32_t mode) override
    {
        // The places passed in are ignored; the mode is noted, so a test can see both that a place
        // was rated and how often.
        modes.push_back(mode);
        return fitness;
    }
    float fitness = 0.0f;
    std::vector<int32_t> modes;
};

// Puts a fight manager with set ratings behind the fixture's combat and gives each agent recording
// move and fire tasks. The reload thus makes its own decisions, while the run and the shots are
// only noted.
class ReloadTaskTest : public CombatTest {
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        // Set after the base, whose set-up comes first.
        m_combat.real_manager = &m_manager;
    }
    void TearDown() override
    {
        // The base is torn down while the manager is still in place, and only then is the pointer
        // cleared, so anything released there still finds it.
        CombatTest::TearDown();
        m_combat.real_manager = nullptr;
    }
    // An armed agent (30 rounds a magazine, 5 left) whose machine has recording move and fire tasks.
    CShooterAgent* Reloader(bool armed = true)
    {
        // Not held to its place (the script's default).
        std::string script = kCombatScript;
        // Replacing zero characters inserts the new variable before the existing one. The combat
        // script has to contain this text: without it find gives npos and replace throws.
        script.replace(script.find("int comments"), 0, "int rear_static = 0; ");
        CShooterAgent* agent = Soldier("npc" + std::to_string(m_count++), Vec3(), script);
        if (armed) {
            Arm(agent);
            // Below the full 30, so that a refill can be seen.
            Slot(agent)->ammo_in_weapon = 5;
        }
        CCombatFSM* fsm = Machine(agent);
        m_move = new CRecordingTask<CCA_AI_Task_Move>(agent, fsm, 1, "move");
        m_fire = new CRecordingTask<CCA_AI_Task_Fire>(agent, fsm, 5, "fire");
        fsm->AdoptTask(m_move);
        fsm->AdoptTask(m_fire);
        // The machine brings the reload itself; only move and fire are replaced. Like those two,
        // this pointer refers to the agent built last.
        m_reload = dynamic_cast<CCA_AI_Task_ReloadWeaponImpl*>(fsm->GetTask(6));
        return agent;
    }
    static CCustomInventory::t_inv_slot* Slot(CCustomAgent* agent)
    {
        // Looks the slot up by what the right hand holds, so it has to be called while the weapon
        // is still in the hand.
        return agent->GetInventory()->FindSlot(agent->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT));
    }
    // Frames of 0.01 s of the agent until the end or until the reload ends → the last frame's time.
    float Frames(CCustomAgent* agent, float from, float to)
    {
        float t = from;
        for (int i = 0; from + 0.01f * float(i) < to - 1e-4f; ++i) {
            t = from + 0.01f * float(i);
            // The game's clock moves along with the frames, so the agent and its tasks work with
            // the same time.
            m_game->m_time = t;
            agent->OnUpdate(t, 0.01f);
            // Watches the reload of the agent built last, whichever agent is passed in.
            if (!m_reload->m_task_enabled)
                break;
        }
        return t;
    }

    CRatedManager m_manager;
    CRecordingTask<CCA_AI_Task_Move>* m_move = nullptr;
    CRecordingTask<CCA_AI_Task_Fire>* m_fire = nullptr;
    CCA_AI_Task_ReloadWeaponImpl* m_reload = nullptr;
    int m_count = 0;
};

TEST(ReloadActionTest, TheActionFollowsTheWeaponKindAndTheDualHand)
{
    struct t_case {
        int32_t kind;
        bool dual;
        int32_t action;
    };
    // In these rows the dual hand changes the action for kind 0 (9 to 10) and kind 4 (7 to 10),
    // while kind 2 gives 8 either way.
    const t_case cases[] = {{0, false, 9}, {0, true, 10}, {2, false, 8}, {2, true, 8}, {3, false, 11},
                            {4, false, 7}, {4, true, 10}, {1, false, 7}, {5, true, 7}};
    for (const t_case& c : cases)
        EXPECT_EQ(CCA_AI_Task_ReloadWeaponImpl::ReloadAction(c.kind, c.dual), c.action) << c.kind << " " << c.dual;
}

TEST_F(ReloadTaskTest, OutsideTheFightItReloadsInPlaceWithComment52AndEndsWithTheAction)
{
    CShooterAgent* agent = Reloader();
    CShooterAgent* foe = Soldier("foe", Vec3(0, 0, 200));
    // There is an opponent and the rating is left at 0, which would count as poor. Staying put
    // therefore cannot come from a lack of reasons to run.
    ASSERT_TRUE(agent->m_opponent.SetObject(foe));
    ASSERT_TRUE(m_reload->Prepare(1.0f, 3, 0, nullptr, 0));
    m_reload->FSM_Update(1.0f, 0.05f);
    // Read after the first update, so the comment has to come from the second one.
    const int32_t comments = gameobjects_test::CallScript(agent, "Comments").value.i;
    m_reload->FSM_Update(1.05f, 0.05f);
    EXPECT_EQ(gameobjects_test::CallScript(agent, "Comments").value.i, comments + 1) << "without debug_log";
    const float ended = Frames(agent, 1.1f, 10.0f);
    EXPECT_FALSE(m_reload->m_task_enabled);
    EXPECT_TRUE(m_reload->m_task_successful);
    EXPECT_LT(ended, 9.0f);
    EXPECT_EQ(m_move->starts, 0) << "never moves";
    EXPECT_TRUE(m_manager.modes.empty()) << "rates no place";
    // Filled from 5 to the magazine's 30.
    EXPECT_EQ(Slot(agent)->ammo_in_weapon, 30);
}

TEST_F(ReloadTaskTest, WithoutAWeaponItEndsAtItsFirstUpdateTouchingNoAmmunition)
{
    CShooterAgent* agent = Reloader(false);
    CItemModel* gun = Arm(agent);
    // Taken before the hand is cleared, since afterwards the hand no longer leads to the slot. The
    // weapon's slot stays in the inventory, so a wrong refill would show there.
    CCustomInventory::t_inv_slot* slot = Slot(agent);
    agent->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    slot->ammo_in_weapon = 5;
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(m_reload->Prepare(1.0f, 5, 0, nullptr, 0));
    m_reload->FSM_Update(1.0f, 0.05f);
    EXPECT_FALSE(m_reload->m_task_enabled);
    EXPECT_TRUE(m_reload->m_task_successful);
    EXPECT_EQ(slot->ammo_in_weapon, 5);
}

TEST_F(ReloadTaskTest, AReloadFillsBothSlotsOfAPair)
{
    CShooterAgent* agent = Reloader();
    CItemModel* second = Arm(agent, {}, 1);
    ASSERT_NE(second, nullptr);
    CCustomInventory::t_inv_slot* other = agent->GetInventory()->FindSlot(agent->GetHandKey(1));
    CCustomInventory::t_inv_slot* slot = Slot(agent);
    ASSERT_NE(other, slot);
    other->ammo_in_weapon = 2;
    // The link that makes the two a pair: the right hand's slot names the key of the other.
    slot->first_slot_key = other->key;
    ASSERT_TRUE(m_reload->Prepare(1.0f, 0, 0, nullptr, 0));
    m_reload->FSM_Update(1.0f, 0.05f);
    m_reload->FSM_Update(1.05f, 0.05f);
    EXPECT_EQ(m_reload->GetState(), 3);
    EXPECT_TRUE(m_reload->IsReloading());
    // Both are full at the second update, from 5 and from 2, although the reload is still going
    // on: the refill does not wait for the action to end.
    EXPECT_EQ(slot->ammo_in_weapon, 30);
    EXPECT_EQ(other->ammo_in_weapon, 30);
}

TEST_F(ReloadTaskTest, InTheOpenOnAPoorPlaceItRunsToThePlaceFoundWithin80AndFiresOnTheWay)
{
    // The two sides of the limit: 0.35 itself is good enough to stay, 0.3499 is poor and starts
    // the run.
    for (float fitness : {0.35f, 0.3499f}) {
        CShooterAgent* agent = Reloader();
        CShooterAgent* foe = Soldier("foe" + std::to_string(m_count), Vec3(0, 0, 200));
        ASSERT_TRUE(agent->m_opponent.SetObject(foe));
        m_manager.fitness = fitness;
        // The manager serves both passes, so its records are cleared or the second pass would
        // count the first one's.
        m_manager.searches.clear();
        m_manager.modes.clear();
        t_fm_location_dscr place;
        place.w_idx = 3;
        place.w_pos = Vec3(40, 0, 10);
        m_manager.answer = &place;
        CCA_AI_Task_Move::t_task_data run;
        // The data is looked at while the move starts, and the fields of interest are copied out
        // for the checks below. A failed assertion in here leaves only the lambda, not the test.
        m_move->on_start = [&run](CBaseObject* data) {
            auto* given = dynamic_cast<CCA_AI_Task_Move::t_task_data*>(data);
            ASSERT_NE(given, nullptr);
            run.target_pos_0 = given->target_pos_0, run.target_pos_2 = given->target_pos_2;
            run.flag_run = given->flag_run, run.flag_manoeuvre_forbidden = given->flag_manoeuvre_forbidden;
        };
        uint32_t fire_flags = 0;
        m_fire->on_start = [&fire_flags](CBaseObject* data) {
            auto* given = dynamic_cast<CCA_AI_Task_Fire::t_task_data*>(data);
            ASSERT_NE(given, nullptr);
            fire_flags = given->internal_flags;
        };
        ASSERT_TRUE(m_reload->Prepare(1.0f, 5, 0, nullptr, 0));
        m_reload->FSM_Update(1.0f, 0.05f);
        // Rated exactly once, with mode 4, in both passes: the rating is asked for even when the
        // agent then stays.
        EXPECT_EQ(m_manager.modes, std::vector<int32_t>{4}) << fitness;
        const bool poor = fitness < 0.35f;
        ASSERT_EQ(m_move->starts, poor ? 1 : 0) << fitness;
        // On a good place there is no run, so the rest does not apply.
        if (!poor)
            continue;
        ASSERT_EQ(m_manager.searches.size(), 1u);
        EXPECT_EQ(m_manager.searches[0].max_distance, 80.0f);
        EXPECT_EQ(run.target_pos_0, 40.0f);
        EXPECT_EQ(run.target_pos_2, 10.0f);
        EXPECT_TRUE(run.flag_run && run.flag_manoeuvre_forbidden);
        EXPECT_NE(agent->GetHeldLocation(), nullptr) << "the place is held";
        // The reload's action ends while it still runs: it fires on the way (bit 0x400), then waits
        // for the run.
        m_reload->FSM_Update(1.05f, 0.05f);
        ASSERT_EQ(m_reload->GetState(), 3);
        // Set before the frames in which the fire is expected to start.
        Part(agent).perceives = true;
        Frames(agent, 1.1f, 8.0f);
        // The recording move ends only when told to, so the reload has to wait for it in state 4
        // although its action is long over.
        ASSERT_TRUE(m_reload->m_task_enabled);
        EXPECT_EQ(m_reload->GetState(), 4);
        ASSERT_EQ(m_fire->starts, 1);
        EXPECT_EQ(fire_flags, CCA_AI_Task_ReloadWeaponImpl::kFireWhileRunning);
        // The fire is switched off by hand, so what remains for the last update is the end of the
        // run.
        m_fire->m_task_enabled = 0;
        m_fire->starts = 0;
        m_move->Finish(8.0f, true);
        m_reload->FSM_Update(8.0f, 0.05f);
        EXPECT_FALSE(m_reload->m_task_enabled);
        m_manager.answer = nullptr;
    }
}

TEST_F(ReloadTaskTest, ItsInterruptSwitchReachesMoveAndFireAndADisabledInterruptChangesNothing)
{
    CShooterAgent* agent = Reloader();
    (void)agent;
    ASSERT_TRUE(m_reload->Prepare(1.0f, 0, 0, nullptr, 0));
    // One call has to reach three tasks: the reload itself, the move and the fire.
    m_reload->EnableInterrupt(false);
    EXPECT_EQ(m_move->m_enable_interrupt, 0);
    EXPECT_EQ(m_fire->m_enable_interrupt, 0);
    EXPECT_EQ(m_reload->m_enable_interrupt, 0);
    // With the switch off the call leaves the task running and not marked as interrupted, yet the
    // decision still counts as a success.
    m_reload->Interrupt(1.1f, false, nullptr, true);
    EXPECT_TRUE(m_reload->m_task_enabled);
    EXPECT_EQ(m_reload->m_task_interrupted, 0);
    EXPECT_EQ(m_reload->m_last_decision_success_flag, 1);

    CCA_AI_Task_Move::t_task_data run;
    // Gives the reload a running move to stop. The 6 is the code under which the machine keeps the
    // reload.
    ASSERT_TRUE(m_move->Prepare(1.1f, 5, 6, &run, 0));
    m_reload->EnableInterrupt(true);
    EXPECT_EQ(m_move->m_enable_interrupt, 1);
    EXPECT_EQ(m_fire->m_enable_interrupt, 1);
    // The same kind of call now takes effect: the reload ends and passes the interrupt on to the
    // move.
    m_reload->Interrupt(1.2f, false, nullptr, false);
    EXPECT_FALSE(m_reload->m_task_enabled);
    EXPECT_TRUE(m_reload->m_task_finished);
    EXPECT_EQ(m_move->m_task_interrupted, 1) << "the run stops too";
}

}  // namespace
}  // namespace npc_test
