// CCustomGameProfile: the inventory a player carries from one mission into the
// next: items by the resource (prefab) name of their objects with their piece
// and magazine counts, the ammunition pools, the two hands, health, shield
// and the grenade in use.
#include "gameplay/custom_game_profile.h"

#include "gameplay/player/custom_player.h"
#include "npc/hands/custom_base_agent.h"
#include "npc/inventory/custom_inventory.h"
#include "scene/object/scene_object.h"

namespace {

// Below this health a character is dead.
constexpr float kAliveHealth = 0.001f;

// The name comes from the slot's object, unless second_slot_key is set and FindSlot finds that
// slot, in which case the other slot's object supplies it. A missing object or prefab name gives
// an empty string, so the caller can build a string from the result without a null test.
const char* ResourceName(CCustomInventory& inventory, const CCustomInventory::t_inv_slot& slot)
{
    const CCustomInventory::t_inv_slot* named = &slot;
    if (slot.second_slot_key != -1)
        if (const CCustomInventory::t_inv_slot* single = inventory.FindSlot(slot.second_slot_key))
            named = single;
    CSceneObject* object = named->Object();
    const char* name = object ? object->GetPrefabName() : nullptr;
    return name ? name : "";
}

}  // namespace

void CCustomGameProfile::StoreInventory(CCustomPlayer* player, int32_t chapter, int32_t level)
{
    if (!player)
        return;
    // The index operator creates the record on the first store for a mission. Assigning an empty
    // one drops the old lists, so storing the same mission twice does not append to them.
    t_inventory& record = m_inventories[MissionKey(chapter, level)];
    record = t_inventory();
    CCustomBaseAgent& hands = player->Hands();
    if (CCustomInventory* inventory = hands.GetInventory()) {
        for (const auto& [key, slot] : inventory->Slots())
            record.items.push_back({ResourceName(*inventory, slot), slot.num_of_pieces, slot.ammo_in_weapon});
        for (const auto& [id, pool] : inventory->Pools())
            record.ammo.push_back({id, pool.count});
    }
    record.right_hand = hands.GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    record.left_hand = hands.GetHandKey(CCustomBaseAgent::E_CBA_HAND_LEFT);
    // The cast cuts towards zero: 57.9 is kept as 57, and 0.6 becomes 0, which ApplyInventory
    // gives back as 0. The shield is cut the same way.
    record.health = float(int32_t(player->Part().GetHealth()));
    record.shield = int32_t(player->m_shield);
    record.used_grenade_key = hands.m_used_grenade_key;
}

// Returns 0 and leaves the player untouched when there is no player or no record for the mission;
// otherwise 1, even if single items could not be added.
int CCustomGameProfile::ApplyInventory(CCustomPlayer* player, int32_t chapter, int32_t level)
{
    const auto found = m_inventories.find(MissionKey(chapter, level));
    if (!player || found == m_inventories.end())
        return 0;
    const t_inventory& record = found->second;
    CCustomBaseAgent& hands = player->Hands();
    hands.ClearInventory();
    if (CCustomInventory* inventory = hands.GetInventory()) {
        for (const t_inventory_item& item : record.items) {
            const int32_t key = inventory->AddPrefab(item.res_id.c_str());
            // The counts go straight into the new slot. An item without a key or slot is skipped
            // and the rest still load.
            if (CCustomInventory::t_inv_slot* slot = key != -1 ? inventory->FindSlot(key) : nullptr) {
                slot->num_of_pieces = item.n;
                slot->ammo_in_weapon = item.ammo;
            }
        }
        for (const t_inventory_ammo& ammo : record.ammo) {
            CCustomInventory::t_inv_slot_ammo* pool = inventory->FindAmmo(ammo.ammo_id.c_str());
            // An existing pool is reused, and its count is set rather than added to.
            if (!pool)
                pool = inventory->CreateAmmo(ammo.ammo_id.c_str());
            if (pool)
                pool->count = ammo.n;
        }
    }
    // The hands are filled once the item slots have been rebuilt.
    hands.PutToHand(CCustomBaseAgent::E_CBA_HAND_LEFT, record.left_hand);
    hands.PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, record.right_hand);
    player->Part().SetHealth(record.health <= kAliveHealth ? 0.0f : record.health);
    player->m_shield = float(record.shield);
    hands.m_used_grenade_key = record.used_grenade_key;
    return 1;
}
