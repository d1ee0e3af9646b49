/*
 * Sets up and takes down the world in which agents are hit, armed and run. SetUp puts the
 * recording rules in place of the base fixture's and makes new agents get a CCombatPart, so it
 * must run before an agent is created. Arm and Machine then change a finished agent, and
 * RunEventsTo delivers what was queued.
 */
#include "combat_fixture.h"

#include "gameobjects/object_events.h"

#include <cstring>

namespace npc_test {

CGameObjectEvent Damage(float amount, int32_t zone, CGameObject* attacker, int32_t bullet)
{
    CGameObjectEvent event;
    event.type = OE_DAMAGE;
    t_damage_payload payload;
    payload.damage_type = 1;
    payload.amount = amount;
    payload.zone = zone;
    payload.bullet = bullet;
    std::strcpy(payload.bone, "Bip01 Spine");
    payload.hit_position[1] = 12.0f;
    payload.hit_direction[2] = 1.0f;
    // The payload is copied as raw bytes into the event. Without an attacker the sender fields
    // keep their defaults.
    std::memcpy(event.payload, &payload, sizeof(payload));
    if (attacker) {
        const CObjRef handle = attacker->GetHandle();
        event.sender_slot = handle.GetSlot();
        event.sender_serial = handle.GetSerial();
    }
    return event;
}

void CombatTest::SetUp()
{
    AgentWorldTest::SetUp();
    m_game->SetCoreIface<CCustomGameIface>(&m_combat);
    m_combat.manager.data = nullptr;
    SetCustomObjectFactory(
        [this](CGameObject* owner, CCustomObjectHooks*) { return std::make_unique<CCombatPart>(&m_sight, owner); });
}

void CombatTest::TearDown()
{
    // Ends only because Destroy takes the object out of m_created. The agents go while m_combat is
    // still installed.
    while (!m_created.empty())
        Destroy(m_created.back());
    m_game->SetCoreIface<CCustomGameIface>(&m_rules);
    AgentWorldTest::TearDown();
}

CItemModel* CombatTest::Arm(CCustomAgent* agent, const std::vector<std::pair<const char*, double>>& fields,
                            int32_t hand)
{
    const std::string name = std::string(agent->GetName()) + "_gun" + std::to_string(hand);
    CItemModel* gun = Firearm(name, name, 3, hand, 30, 90, "556");
    SetText(gun, "CWeaponFirearm", "weapon_info", "muzzle_bone", "Bip01 Head");
    for (const auto& [field, value] : fields)
        SetField(gun, "CWeaponFirearm", "weapon_info", field, value);
    EXPECT_TRUE(agent->PutToHand(hand, agent->GetInventory()->AddObject(gun, false)));
    return gun;
}

CCombatFSM* CombatTest::Machine(CCustomAgent* agent)
{
    auto* fsm = new CCombatFSM(agent);
    fsm->Init();
    // Pointers to the former machine or its tasks are dead from here on.
    delete agent->I_AI_FSM;
    agent->I_AI_FSM = fsm;
    return fsm;
}

void CombatTest::RunEventsTo(float time)
{
    m_game->m_time = time;
    m_game->ProcessGameEvents(time, 0.0f);
}

}  // namespace npc_test
