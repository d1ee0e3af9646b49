// How the NPC takes damage and events: zone, stance and head-shot scaling,
// the damage sense, the script's permission to react, the killing hit's
// impact, instant death and the fly-by handed to the hearing.
#include "combat_fixture.h"

#include "gameobjects/object_events.h"

#include <gtest/gtest.h>

#include <cstring>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;

// Sends events straight to an agent's OnEvent and reads the result from its part's health, its
// pending impact and its script. A hit counts only while the damage sense is on; its scaled
// strength comes off the health, and the script's answer then decides about the reaction task
// alone. A bullet flying past enters by the same call but depends on hearing.
class AgentDamageTest : public CombatTest {};

TEST_F(AgentDamageTest, TheZoneTheStanceAndAPlayersHeadShotScaleTheDamage)
{
    // The factors multiply. A torso hit costs 20 * 0.68 = 13.6, half of that when crouched. A
    // covered, crouched leg costs 20 * 0.25 * 0.52 = 2.6. With bullet 0 the crouch brings no
    // reduction: 20 * 0.52 = 10.4. A head shot kills only when a player fired it.
    struct {
        const char* what;
        int32_t zone;
        int32_t stance;  // 1 standing, 2 crouched
        bool covered;
        bool from_player;
        int32_t bullet;
        float health_after;
        bool head_shot;
    } const kCases[] = {
        {"torso", 1, 1, false, false, 2, 100.0f - 20.0f * 0.68f, false},
        {"crouched torso", 1, 2, false, false, 2, 100.0f - 20.0f * 0.5f * 0.68f, false},
        {"covered leg", 5, 2, true, false, 2, 100.0f - 20.0f * 0.25f * 0.52f, false},
        {"crouched, no impact", 3, 2, false, false, 0, 100.0f - 20.0f * 0.52f, false},
        {"NPC's head shot", 2, 1, false, false, 2, 100.0f - 20.0f, false},
        {"player's head shot", 2, 1, false, true, 2, 0.0f, true},
        {"no zone", 0, 1, false, false, 2, 80.0f, false},
    };
    CTestPlayer* player = Character<CTestPlayer>("player");
    CCustomAgent* shooter = Soldier("shooter");
    int i = 0;
    for (const auto& c : kCases) {
        // A new agent for each case starts at full health and without a head shot left over from
        // the case before.
        CCustomAgent* agent = Soldier("npc" + std::to_string(i++));
        agent->m_stance_ctx.stance = c.stance == 2 ? 2 : 1;
        agent->SetReservation(c.covered, 1, nullptr);
        // The cast gives both branches a common pointer type; the conditional would not compile
        // with two unrelated classes.
        agent->OnEvent(Damage(20.0f, c.zone, c.from_player ? static_cast<CGameObject*>(player) : shooter, c.bullet));
        EXPECT_NEAR(Part(agent).health, c.health_after, 1e-4f) << c.what;
        EXPECT_EQ(agent->IsHeadShot(), c.head_shot) << c.what;
    }
}

TEST_F(AgentDamageTest, NothingChangesWhileTheDamageSenseIsOffOrTheAgentIsDead)
{
    CCustomAgent* agent = Soldier("npc");
    Part(agent).mask = CCustomObjectIface::kSenseAll & ~CCustomObjectIface::kSenseDamage;
    agent->OnEvent(Damage(20.0f, 1, nullptr));
    CGameObjectEvent notice;
    notice.type = OE_EXPLOSION_NOTICE;
    agent->OnEvent(notice);
    EXPECT_EQ(Part(agent).health, 100.0f);
    // The same notice that was ignored now kills, so the sense mask alone made the difference.
    // This death leaves no impact to read.
    Part(agent).mask = CCustomObjectIface::kSenseAll;
    agent->OnEvent(notice);
    EXPECT_EQ(Part(agent).health, 0.0f) << "the instant death";
    Vec3 position, impact;
    EXPECT_FALSE(agent->GetPendingImpact(&position, &impact, true));
}

TEST_F(AgentDamageTest, AScriptThatAnswersFalseKeepsTheDamageButStopsTheReaction)
{
    const char* script = R"(variables G { int deny = 0; string killer = "-"; }
C_OnTakeDamage() { if (global.deny == 1) { return FALSE; } return TRUE; }
C_OnDeathBegin(string name) { global.killer = param.name; }
Deny() { global.deny = 1; }
KilledByShooter() { return global.killer == "shooter"; }
)";
    CShooterAgent* agent = Soldier("npc", Vec3(), script);
    CCustomAgent* shooter = Soldier("shooter");
    CCombatFSM* fsm = Machine(agent);
    auto* reaction = new CRecordingTask<CCA_AI_Task_DamageReaction>(agent, fsm, CAI_FSM::kTaskDamageReaction,
                                                                     "damage_reaction");
    CCA_AI_Task_DamageReaction::t_task_data seen;
    // The fields are copied out because the checks run after the event has returned. A failed
    // assertion here leaves only the lambda, not the test.
    reaction->on_start = [&](CBaseObject* data) {
        auto* hit = dynamic_cast<CCA_AI_Task_DamageReaction::t_task_data*>(data);
        ASSERT_NE(hit, nullptr);
        seen.attacker.Set(hit->attacker.Get());
        seen.zone = hit->zone;
        seen.bone_name = hit->bone_name;
        seen.hit_pos_1 = hit->hit_pos_1;
        seen.strength = hit->strength;
    };
    fsm->AdoptTask(reaction);
    agent->OnEvent(Damage(10.0f, 5, shooter));
    ASSERT_EQ(reaction->starts, 1);
    EXPECT_EQ(seen.attacker.Get(), shooter);
    EXPECT_EQ(seen.zone, 5);
    EXPECT_STREQ(seen.bone_name.GetTextOrEmpty(), "Bip01 Spine");
    EXPECT_EQ(seen.hit_pos_1, 12.0f);
    EXPECT_EQ(seen.strength, 1.0f) << "a bullet's push";
    // Makes the task free to start again, so the missing second start can be put down to the
    // script's refusal.
    reaction->m_task_enabled = 0;
    CallScript(agent, "Deny");
    agent->OnEvent(Damage(10.0f, 5, shooter));
    EXPECT_EQ(reaction->starts, 1);
    // Both hits count in full, the refused one too: 2 * 10 * 0.52 = 10.4 leaves 89.6.
    EXPECT_NEAR(Part(agent).health, 100.0f - 2.0f * 10.0f * 0.52f, 1e-4f);
    // The killing bullet: its impact is read once, and the script hears the attacker's name.
    agent->OnEvent(Damage(1000.0f, 0, shooter));
    // The refusal is still in force, yet the hit kills, and health stops at 0 instead of going
    // negative. The script still hears of the death.
    EXPECT_EQ(Part(agent).health, 0.0f);
    EXPECT_EQ(CallScript(agent, "KilledByShooter").value.i, 1);
    Vec3 position, impact;
    ASSERT_TRUE(agent->GetPendingImpact(&position, &impact, true));
    EXPECT_EQ(position.y, 12.0f);
    EXPECT_EQ(impact.z, 1.0f);
    EXPECT_FALSE(agent->GetPendingImpact(&position, &impact, true));
}

TEST_F(AgentDamageTest, ABulletFlyingPastIsHeardOnlyWithHearingOn)
{
    CCustomAgent* agent = Soldier("npc");
    CCustomAgent* shooter = Soldier("shooter");
    CGameObjectEvent event;
    event.type = OE_SENSATION;
    const CObjRef handle = shooter->GetHandle();
    // The shooter travels as the slot and serial of its handle, in the second and third words, and
    // the agent finds the object again from them.
    const int32_t words[3] = {0, handle.GetSlot(), int32_t(handle.GetSerial())};
    std::memcpy(event.payload, words, sizeof(words));
    EXPECT_EQ(agent->OnEvent(event), 1);
    ASSERT_EQ(Part(agent).fly_bys.size(), 1u);
    EXPECT_EQ(Part(agent).fly_bys[0], shooter);
    // Only vision is left on, so the same event adds no second entry.
    Part(agent).mask = CCustomObjectIface::kSenseVision;
    agent->OnEvent(event);
    EXPECT_EQ(Part(agent).fly_bys.size(), 1u);
}

}  // namespace
}  // namespace npc_test
