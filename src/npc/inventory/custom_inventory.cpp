// The inventory's slots and the selection chain: look-ups by key, category
// and id, the chain walks and weapon selection. Every walk along the chain
// takes at most as many steps as there are slots, so a saved chain that loops
// ends the walk instead of the game.
#include "npc/inventory/custom_inventory.h"

#include "npc/hands/custom_base_agent.h"
#include "npc/inventory/item_info.h"
#include "npc/npc_imports.h"
#include "gameobjects/object/game_object.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using InvSlot = CCustomInventory::t_inv_slot;

// Slots sit in a map by key and are linked into a chain by next and previous keys; ammunition
// pools sit in a second map that the slots point into. Category look-ups scan the slot map, while
// weapon selection follows the chain and lets IsSlotUsable judge the candidates. Several slots may
// share a pool, so pools can't be dropped while slots still point at them. Counts are added in 64
// bits and stop at the int32 limits instead of wrapping.
int32_t CCustomInventory::AddCounts(int32_t a, int64_t b)
{
    const int64_t sum = int64_t(a) + b;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

int32_t CCustomInventory::TruncCount(float value)
{
    // NaN is the one value that differs from itself. It would pass through the clamp and make the
    // integer cast undefined.
    if (!(value == value))
        return 0;
    // Cuts toward zero: 9.7 gives 9 and -2.5 gives -2. The clamp works in double because a float
    // can't hold INT32_MAX exactly and would round it up, out of range for the cast.
    return int32_t(std::clamp(double(value), double(INT32_MIN), double(INT32_MAX)));
}

int CCustomInventory::OnCreate()
{
    InsertSlot(0, nullptr, "STR_FIST", "rect_fist");
    return 1;
}

int CCustomInventory::OnDestroy()
{
    // The slots go before the pools they point into, so no slot is left with a dangling pool
    // pointer.
    m_inventory_map.entries.clear();
    m_ammo_map.entries.clear();
    return 1;
}

InvSlot* CCustomInventory::FindSlot(int32_t key)
{
    auto found = m_inventory_map.entries.find(key);
    // Points at the map's own entry, so it must not be used after that entry is erased.
    return found != m_inventory_map.entries.end() ? &found->second : nullptr;
}

InvSlot* CCustomInventory::FindSlotByAiId(const char* text)
{
    if (!text || !*text)
        return nullptr;
    for (auto& [key, slot] : m_inventory_map.entries)
        if (slot.Object() && slot.ai_id.GetText() && std::strcmp(slot.ai_id.GetText(), text) == 0)
            return &slot;
    return nullptr;
}

InvSlot* CCustomInventory::FirstSlot()
{
    return m_inventory_map.entries.empty() ? nullptr : &m_inventory_map.entries.begin()->second;
}

InvSlot* CCustomInventory::FirstSlotOfCategory(int32_t category)
{
    for (auto& [key, slot] : m_inventory_map.entries)
        if (int32_t(slot.category) == category)
            return &slot;
    return nullptr;
}

InvSlot* CCustomInventory::FirstSlotOfLowestCategory()
{
    // Categories 0 and 7 are left out, the same two that weapon selection refuses.
    for (int32_t category = 1; category <= 6; ++category)
        if (InvSlot* slot = FirstSlotOfCategory(category))
            return slot;
    return nullptr;
}

InvSlot* CCustomInventory::NthSlotOfCategory(int32_t category, int32_t n)
{
    InvSlot* slot = FirstSlotOfCategory(category);
    // In a category with two linked slots, n 0 gives the first, n 1 the second and n 2 null,
    // whether the chain ends there or runs on into another category.
    for (int32_t i = 0; slot && i < n; ++i) {
        if (i > int32_t(m_inventory_map.entries.size()))
            return nullptr;
        slot = FindSlot(slot->next_slot_key);
        if (slot && int32_t(slot->category) != category)
            return nullptr;
    }
    return slot;
}

InvSlot* CCustomInventory::LastSlotOfCategory(int32_t category, bool usable_only)
{
    InvSlot* slot = FirstSlotOfCategory(category);
    if (!slot)
        return nullptr;
    const size_t budget = m_inventory_map.entries.size();
    for (size_t steps = 0; steps < budget; ++steps) {
        InvSlot* next = FindSlot(slot->next_slot_key);
        if (!next || int32_t(next->category) != category)
            break;
        slot = next;
    }
    if (!usable_only)
        return slot;
    // Walks back from the last slot to the nearest usable one and gives up on leaving the
    // category. For categories 0 and 7 this finds nothing, since IsSlotUsable refuses them here.
    for (size_t steps = 0; slot && steps <= budget; ++steps) {
        if (int32_t(slot->category) != category)
            return nullptr;
        if (IsSlotUsable(slot, false))
            return slot;
        slot = FindSlot(slot->prev_slot_key);
    }
    return nullptr;
}

InvSlot* CCustomInventory::LastSlotOfHighestCategory()
{
    for (int32_t category = 6; category >= 1; --category)
        if (InvSlot* slot = LastSlotOfCategory(category, false))
            return slot;
    return nullptr;
}

InvSlot* CCustomInventory::FindPrevInCategory(int32_t category, int32_t index)
{
    // Compares indices and ignores the chain, so the given index need not exist: with slots at 1,
    // 3 and 5, both 4 and 5 give the slot at 3.
    InvSlot* best = nullptr;
    for (auto& [key, slot] : m_inventory_map.entries)
        if (int32_t(slot.category) == category && slot.category_idx < index &&
            (!best || slot.category_idx > best->category_idx))
            best = &slot;
    return best;
}

InvSlot* CCustomInventory::FindNextInCategory(int32_t category, int32_t index)
{
    InvSlot* best = nullptr;
    for (auto& [key, slot] : m_inventory_map.entries)
        if (int32_t(slot.category) == category && slot.category_idx > index &&
            (!best || slot.category_idx < best->category_idx))
            best = &slot;
    return best;
}

int32_t CCustomInventory::MaxIndexInCategory(int32_t category)
{
    // An empty category gives -1, so that one more than the result is a free index in that case
    // too.
    int32_t best = -1;
    for (auto& [key, slot] : m_inventory_map.entries)
        if (int32_t(slot.category) == category && slot.category_idx > best)
            best = slot.category_idx;
    return best;
}

// ---- selection ----

bool CCustomInventory::IsSlotUsable(InvSlot* slot, bool any_category)
{
    if (!slot)
        return false;
    if (!any_category && (slot->category == 0 || slot->category == 7))
        return false;
    CSceneObject* object = slot->Object();
    // Ammunition matters for firearms alone; any other item, or a slot without a live object,
    // counts as usable at this point.
    if (!object || !npc_items::ReadFirearmInfo(object).present)
        return true;
    // A dual weapon stays usable while a slot linked to it has rounds, even if its own magazine
    // and pool are empty.
    auto loaded = [this](int32_t key) {
        InvSlot* linked = key != -1 ? FindSlot(key) : nullptr;
        return linked && linked->ammo_in_weapon > 0;
    };
    if (slot->ammo_in_weapon > 0 || (slot->ammo_pool && slot->ammo_pool->count > 0) ||
        loaded(slot->second_slot_key) || loaded(slot->first_slot_key))
        return true;
    if (!IsPlayerOwner())
        return false;
    auto* player = QueryCoreIface<CCustomPlayerIface>(m_owner);
    if ((player && player->GetCheatInfinityAmmo()) || slot->infinity_ammo)
        return true;
    // Casts across to the other base of the same character; null when the owner's class has no
    // hands.
    auto* hands = dynamic_cast<CCustomBaseAgent*>(m_owner);
    InvSlot* held = hands ? FindSlot(hands->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT)) : nullptr;
    // With the shared pool at 0 and 7 rounds in the held weapon, the other weapon still counts:
    // putting the held one away returns its 7 rounds to the pool, from which the new one loads.
    return held && held->ammo_pool == slot->ammo_pool && held->ammo_in_weapon != 0;
}

InvSlot* CCustomInventory::FindNextSlot(InvSlot* slot, bool forward, bool usable_only)
{
    const size_t budget = m_inventory_map.entries.size();
    for (size_t steps = 0; slot && steps < budget; ++steps) {
        slot = FindSlot(forward ? slot->next_slot_key : slot->prev_slot_key);
        // Without the usable filter this is a single step, and its result may be null at the end
        // of the chain.
        if (!slot || !usable_only)
            return slot;
        if (slot->category != 0 && slot->category != 7 && IsSlotUsable(slot, false))
            return slot;
    }
    return nullptr;
}

int32_t CCustomInventory::SelectWeapon(bool forward, int32_t category, int32_t index, bool same_category)
{
    const int32_t current = MakeKey(category, index);
    if (InvSlot* q = FindNextSlotFromKey(current, forward, true)) {
        // When the next usable slot lies in another category, the nearest usable one the other way
        // is preferred if it stays in this category. Otherwise the first find is kept.
        if (same_category && int32_t(q->category) != category) {
            InvSlot* r = FindNextSlotFromKey(current, !forward, true);
            if (r && int32_t(r->category) == category)
                return r->key;
        }
        return q->key;
    }
    // Nothing usable was found in this direction, so the search wraps round to the opposite end.
    // If that yields nothing either, the current key comes back and the selection doesn't change.
    InvSlot* q = forward ? FirstSlotOfLowestCategory() : LastSlotOfHighestCategory();
    if (!q)
        return current;
    if (q->category != 0 && q->category != 7 && IsSlotUsable(q, false))
        return q->key;
    q = FindNextSlot(q, forward, true);
    return q ? q->key : current;
}

InvSlot* CCustomInventory::NextGrenade(int32_t key)
{
    InvSlot* slot = key != -1 ? FindSlot(key) : nullptr;
    InvSlot* next = slot ? FindSlot(slot->next_slot_key) : nullptr;
    if (next && next->category == 7)
        return next;
    // Past the last grenade, or with a key that has no slot, it starts over at the first one; null
    // when category 7 is empty.
    return NthSlotOfCategory(7, 0);
}

int32_t CCustomInventory::GetSecondSlotKey(int32_t key)
{
    InvSlot* slot = FindSlot(key);
    return slot ? slot->second_slot_key : -1;
}

bool CCustomInventory::IsGrenade(int32_t key)
{
    InvSlot* slot = FindSlot(key);
    CSceneObject* object = slot ? slot->Object() : nullptr;
    CBaseObject* game_object = object ? object->GetBoundGameObject() : nullptr;
    if (!game_object || !IsKindOfClass(game_object->GetRTTI(), "CCustomExplosive"))
        return false;
    auto* explosive = QueryCoreIface<CCustomExplosiveIface>(game_object);
    return explosive && explosive->IsGrenade();
}

// ---- ammunition ----

CCustomInventory::t_inv_slot_ammo* CCustomInventory::FindAmmo(const char* id)
{
    auto found = m_ammo_map.entries.find(id ? id : "");
    return found != m_ammo_map.entries.end() ? &found->second : nullptr;
}

CCustomInventory::t_inv_slot_ammo* CCustomInventory::CreateAmmo(const char* id)
{
    // An id that already has a pool gets the same entry back with its counts set to 0, so use
    // FindAmmo where existing rounds must be kept. Null and empty ids share one entry.
    t_inv_slot_ammo& pool = m_ammo_map.entries[id ? id : ""];
    pool.ammo_id = id && *id ? id : nullptr;
    pool.count = 0;
    pool.max_count = 0;
    return &pool;
}

void CCustomInventory::ClearAmmo()
{
    // The slots must let go of their pools before the map frees them.
    for (auto& [key, slot] : m_inventory_map.entries)
        slot.ammo_pool = nullptr;
    m_ammo_map.entries.clear();
}

int32_t CCustomInventory::MaxMagazineForPool(const t_inv_slot_ammo* pool)
{
    int32_t best = 0;
    for (auto& [key, slot] : m_inventory_map.entries) {
        if (slot.ammo_pool != pool || !slot.Object())
            continue;
        npc_items::t_firearm_info info = npc_items::ReadFirearmInfo(slot.Object());
        if (info.present && info.magazine_size > best)
            best = info.magazine_size;
    }
    return best;
}

bool CCustomInventory::IsRightHandPool(const t_inv_slot_ammo* pool)
{
    if (!IsPlayerOwner())
        return false;
    auto* hands = dynamic_cast<CCustomBaseAgent*>(m_owner);
    InvSlot* held = hands ? FindSlot(hands->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT)) : nullptr;
    return held && held->ammo_pool == pool;
}

int32_t CCustomInventory::PoolCapacity(const t_inv_slot_ammo* pool)
{
    if (!pool)
        return 0;
    // A pool with maximum 90 whose largest magazine is 30 takes 120 while its weapon is away,
    // since the magazine's rounds then lie in the pool, and 90 while the player's right hand holds
    // a weapon that uses it. For other owners the larger figure applies throughout.
    return AddCounts(pool->max_count, IsRightHandPool(pool) ? 0 : MaxMagazineForPool(pool));
}

bool CCustomInventory::IsPlayerOwner() { return m_owner && IsKindOfClass(m_owner->GetRTTI(), "CCustomPlayer"); }
