// The alert metatask: its pause, the first weapon taken into an empty hand,
// and the choice between Fight with a target and Danger.
#include "metatask_fixture.h"

#include "npc/inventory/custom_inventory.h"
#include "npc/metatasks/alert_metatask.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;
using A = CCA_AI_Metatask_AlertImpl;

// seen: 1 fight mode (who: its target), 2 danger mode.
constexpr const char* kAlertScript = R"(variables G { int first_weapon_idx = -1; int seen = 0; handle who; }
C_OnFightMode(handle target) { global.seen = 1; global.who = param.target; }
C_OnDangerMode(handle a, handle b) { global.seen = 2; }
Seen() { return global.seen; }
Who() { return global.who; }
)";

// Alert builds a new agent for each call and replaces m_agent, so relations, weapons and opponents
// must be set again after it. Update is left to the test, which gives it a gap between activation
// and decision to arrange the scene.
class AlertTest : public MetataskTest {
protected:
    // The NPC alerted by the source, its alert run to the decision.
    A* Alert(CGameObject* source, const char* name = "npc")
    {
        m_agent = Guard(name, kAlertScript);
        auto* alert = static_cast<A*>(m_fsm->GetMetatask(3));
        A::t_metatask_data data;
        data.alert_src.Set(source);
        // The source is handed over before Activate, so the metatask has its data by the time it
        // is made active.
        alert->SetData(1.0f, &data);
        Activate<A>(3, 1.0f);
        return alert;
    }
    void RunToDecision(A* alert)
    {
        // The loop is bounded at 2.0, about ten steps, so an alert that never decides fails the
        // later expectations instead of hanging the test.
        for (float now = 1.0f; now < 2.0f && alert->GetState() != A::AS_DECIDED; now += 0.1f)
            alert->Update(now, 0.1f);
    }
    // Stays 0 until one of the two mode handlers has run, so 0 means that no decision reached the
    // script.
    int32_t Seen() { return CallScript(m_agent, "Seen").value.i; }
    CFactoryObject* Who() { return CallScript(m_agent, "Who").value.handle; }

    CShooterAgent* m_agent = nullptr;
};

TEST_F(AlertTest, APauseOfAtLeastATenthThenTheFirstWeaponOnlyIntoAnEmptyHand)
{
    struct t_case {
        const char* name;
        bool armed;       // hand 0 holds a gun already
        bool first_known; // first_weapon_idx names the spare gun, else -1
        bool spare_taken;
    } cases[] = {
        {"empty", false, true, true},
        {"armed", true, true, false},
        {"no_first", false, false, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        A* alert = Alert(nullptr, c.name);
        // The gun in hand 0 has to be there before the updates, because the empty hand is what
        // separates "armed" from "empty"; both cases know the spare gun.
        if (c.armed)
            Arm(m_agent);
        CItemModel* spare = Firearm(std::string(c.name) + "_spare", std::string(c.name) + "_spare", 2, 0, 30, 90, "9mm");
        const int32_t key = m_agent->GetInventory()->AddObject(spare, false);
        // Read after the spare is added, so the last check shows whether the hand changed during
        // the alert. In "no_first" this is the empty hand's own key.
        const int32_t held = m_agent->GetHand(0)->inventory_key;
        // The key exists only once the inventory has taken the gun, so the tuning value is set
        // here and not in the script text.
        m_agent->Tuning(CCustomAgent::T_FIRST_WEAPON_IDX).SetInt(c.first_known ? key : -1);
        alert->Update(1.0f, 0.1f);
        // 0.0999 after the first update is still within the pause. The next update, 0.2 after the
        // first, is clearly past it, so float rounding at exactly 0.1 does not matter.
        alert->Update(1.0999f, 0.1f);
        EXPECT_EQ(alert->GetState(), A::AS_PAUSE);
        alert->Update(1.2f, 0.1f);
        EXPECT_EQ(alert->GetState(), c.spare_taken ? A::AS_TAKE_WEAPON : A::AS_DECIDE);
        RunToDecision(alert);
        EXPECT_EQ(m_agent->GetHand(0)->inventory_key, c.spare_taken ? key : held);
    }
}

TEST_F(AlertTest, TheSourceTheFriendsTargetOrTheOwnOpponentDecideBetweenFightAndDanger)
{
    CCustomAgent* enemy = Soldier("enemy", Vec3(40, 0, 0));
    CCustomAgent* other_enemy = Soldier("other_enemy", Vec3(60, 0, 0));
    CCustomAgent* buddy = Soldier("buddy", Vec3(10, 0, 0));
    auto* player = Character<CTestPlayer>("player");
    player->state.fight_target = other_enemy->GetSceneObj();
    CGameObject* camera = MakeObject("camera", "");
    // Reads m_agent when called, not when defined, so it has to run after each Alert call. Foes
    // are related with 1, the buddy and the player with 2.
    auto relate = [&] {
        for (CGameObject* foe : {static_cast<CGameObject*>(enemy), static_cast<CGameObject*>(other_enemy), camera})
            m_combat.shots.Relate(m_agent, foe, 1, 1.0f);
        m_combat.shots.Relate(m_agent, buddy, 2, 1.0f);
        m_combat.shots.Relate(m_agent, player, 2, 1.0f);
    };
    // Set once for the whole table: in "friend_npc" the buddy's opponent must win over the agent's
    // own, so other_enemy is expected although the agent fights enemy. The player offers the same
    // target through fight_target.
    ASSERT_TRUE(buddy->m_opponent.SetObject(other_enemy));

    struct t_case {
        const char* name;
        CGameObject* source;
        CGameObject* own_opponent;
        CGameObject* target;  // null: Danger
    } cases[] = {
        {"enemy_source", enemy, nullptr, enemy},
        {"friend_npc", buddy, enemy, other_enemy},
        {"friend_player", player, enemy, other_enemy},
        {"camera_source", camera, enemy, enemy},  // no agent: the own opponent
        {"stale_source", nullptr, enemy, enemy},
        {"nothing", nullptr, nullptr, nullptr},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        A* alert = Alert(c.source, c.name);
        relate();
        if (c.own_opponent) {
            ASSERT_TRUE(m_agent->m_opponent.SetObject(c.own_opponent));
        }
        RunToDecision(alert);
        EXPECT_EQ(Seen(), c.target ? 1 : 2);
        // The mode is checked beside the script event, so the agent's own state and what the
        // script was told must agree: 4 goes with a target, 1 with Danger.
        EXPECT_EQ(m_agent->GetBehaviourMode(), c.target ? 4 : 1);
        if (c.target) {
            EXPECT_EQ(Who(), static_cast<CFactoryObject*>(c.target));
        }
    }

    // A deactivated target means Danger.
    A* alert = Alert(enemy, "sleepy_target");
    relate();
    // The same source gave a Fight in "enemy_source", so the activated flag alone turns the result
    // into Danger. This case runs last because enemy stays deactivated afterwards.
    Part(enemy).activated = false;
    RunToDecision(alert);
    EXPECT_EQ(Seen(), 2);
}

}  // namespace
}  // namespace npc_test
