// Items in and out of the inventory: pick-up tests, adding an object (a
// firearm, an explosive, ammunition or any other item), cloning prefabs,
// inserting and removing slots, the pickup broadcast, and the scene side of
// stored objects (out of the subdivision, physics off).
#include "npc/inventory/custom_inventory.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "npc/inventory/item_info.h"
#include "npc/npc_imports.h"
#include "gameobjects/object/game_object.h"
#include "gameobjects/object_events.h"
#include "game/base/game_base.h"
#include "scene/graph/scene.h"
#include "scene/object/geometry_node.h"
#include "scene/object/scene_object.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

using InvSlot = CCustomInventory::t_inv_slot;

namespace {

// The explosive interface of the object's game object when that is a "CCustomExplosive", or null.
CCustomExplosiveIface* ExplosiveOf(CSceneObject* object)
{
    CBaseObject* game_object = object ? object->GetBoundGameObject() : nullptr;
    if (!game_object || !IsKindOfClass(game_object->GetRTTI(), "CCustomExplosive"))
        return nullptr;
    return QueryCoreIface<CCustomExplosiveIface>(game_object);
}

bool IsExplosiveItem(CSceneObject* object)
{
    // Tests the class alone and does not ask for the interface, so AddObject takes its explosive
    // branch even when ExplosiveOf returns null.
    CBaseObject* game_object = object ? object->GetBoundGameObject() : nullptr;
    return game_object && IsKindOfClass(game_object->GetRTTI(), "CCustomExplosive");
}

}  // namespace

// ---- the scene side ----

void CCustomInventory::OwnerError(const char* format, ...)
{
    // A longer message is cut to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument of "%s", so a percent sign that came in with an
    // item or prefab name is not read as a format a second time.
    if (m_owner)
        m_owner->Error("%s", text);
    else
        Error("%s", text);
}

CSceneObject* CCustomInventory::ClonePrefab(const char* prefab)
{
    // A failed instantiation passes straight through as null, because HideItem accepts null.
    CSceneObject* clone = InstantiatePrefab(prefab);
    HideItem(clone);
    return clone;
}

CSceneObject* CCustomInventory::InstantiatePrefab(const char* prefab)
{
    // Each lookup gives null when the one it depends on did, so the single test below also covers
    // an inventory without an owner.
    CSceneObject* owner_object = m_owner ? m_owner->GetSceneObj() : nullptr;
    CScene* scene = owner_object ? owner_object->GetScene() : nullptr;
    CEngineCore* core = owner_object ? owner_object->GetCore() : nullptr;
    CPrefabMgrIface* prefabs = core ? core->GetPrefabMgr() : nullptr;
    if (!scene || !prefabs || !prefab || !*prefab)
        return nullptr;
    CBaseObject* made = prefabs->LoadPrefab(scene, prefab, 0);
    auto* clone = dynamic_cast<CSceneObject*>(made);
    // Either nothing was loaded, and deleting null does nothing, or the loaded object is no scene
    // object and is freed here, since it was never added to the scene.
    if (!clone) {
        delete made;
        return nullptr;
    }
    // When the scene refuses the clone, this method still has to free it. The links are
    // established only once the clone is in the scene.
    if (!scene->AddObject(clone)) {
        delete clone;
        return nullptr;
    }
    clone->EstablishSceneLinks();
    return clone;
}

void CCustomInventory::DeleteItem(CSceneObject* object)
{
    // Without an owner or a game nothing is deleted and the object stays as it is, so callers
    // cannot take the call as proof that it is gone.
    CGameBase* game = m_owner ? m_owner->GetGameBase() : nullptr;
    if (object && game)
        game->DeleteObject(object, 1);
}

void CCustomInventory::HideItem(CSceneObject* object)
{
    if (!object)
        return;
    object->UnmapFromSubdivision(object);
    // The physics switch is reached through CGeometryNode; any other kind of scene object is only
    // unmapped.
    if (auto* node = dynamic_cast<CGeometryNode*>(object))
        node->EnablePhysics(0);
}

void CCustomInventory::RaisePickupEvent(const char* id)
{
    CGameBase* game = m_owner ? m_owner->GetGameBase() : nullptr;
    if (!game)
        return;
    CGameObjectEvent event;
    event.time = game->GetTime();
    event.type = OE_ITEM_PICKED_UP;
    snprintf(reinterpret_cast<char*>(event.payload), sizeof event.payload, "%s", id ? id : "");
    game->BroadcastGameEvent(&event);
}

// ---- slots ----

void CCustomInventory::Relink(InvSlot& slot)
{
    // Both links start at -1, which is also the final state for categories above 7: such slots are
    // stored but stay out of the chain.
    slot.prev_slot_key = -1;
    slot.next_slot_key = -1;
    if (slot.category > 7)
        return;
    const int32_t category = int32_t(slot.category);
    // The predecessor is the nearest lower index in the same category, else the last slot of the
    // closest lower category that has one. The bound 10000 lies above the indices 0-99 that
    // InsertSlot produces. With 105, 201 and 305 stored, a new slot 203 gets 201 as its
    // predecessor and 305 as its successor.
    InvSlot* prev = FindPrevInCategory(category, slot.category_idx);
    for (int32_t c = category - 1; !prev && c >= 0; --c)
        prev = FindPrevInCategory(c, 10000);
    InvSlot* next = FindNextInCategory(category, slot.category_idx);
    for (int32_t c = category + 1; !next && c <= 7; ++c)
        next = FindNextInCategory(c, -1);
    // Splicing changes both neighbours as well: in that example 201 now points forward to 203 and
    // 305 points back to it.
    if (prev) {
        slot.prev_slot_key = prev->key;
        prev->next_slot_key = slot.key;
    }
    if (next) {
        slot.next_slot_key = next->key;
        next->prev_slot_key = slot.key;
    }
}

InvSlot* CCustomInventory::InsertSlot(int32_t key, CSceneObject* object, const char* id, const char* picture)
{
    // RemoveSlot leaves a slot alone when its object is no longer alive, so the erase below clears
    // that leftover. Without it try_emplace would return the old record with its old counts and
    // links.
    RemoveSlot(key, true, true);
    m_inventory_map.entries.erase(key);
    InvSlot& slot = m_inventory_map.entries.try_emplace(key).first->second;
    slot.key = key;
    // Splits the key again: 203 becomes category 2, index 3. A key of zero or below gives category
    // 0, index 0. These fields must be set before Relink, which finds the neighbours by them.
    slot.category = key > 0 ? uint32_t(key / 100) : 0;
    slot.category_idx = key > 0 ? key % 100 : 0;
    slot.obj.Set(object);
    slot.ai_id = id ? CSharedStr(id) : npc_items::ReadItemId(object);
    slot.rect_id = picture ? CSharedStr(picture) : npc_items::ReadGuiInfo(object).picture;
    Relink(slot);
    return &slot;
}

void CCustomInventory::RemoveSlot(int32_t key, bool delete_object, bool whole_slot)
{
    InvSlot* slot = FindSlot(key);
    CSceneObject* object = slot ? slot->Object() : nullptr;
    if (!object)
        return;
    // The order of the test matters: removing a whole slot skips the decrement. Otherwise one
    // piece is taken off, and the clone is made before the deletion because the prefab name is
    // read from the old object. With 3 pieces, 2 remain and a clone is made; with 1, the count
    // drops to 0 and the slot is removed below.
    CSceneObject* clone = nullptr;
    if (!whole_slot && (slot->num_of_pieces = AddCounts(slot->num_of_pieces, -1)) > 0)
        clone = ClonePrefab(object->GetPrefabName());
    if (delete_object)
        DeleteItem(object);
    // The slot survives with its key, links and remaining count; only the object behind it
    // changes.
    if (clone) {
        slot->obj.Set(clone);
        return;
    }
    // Joins the neighbours around the slot. Removing 203 from the chain 201, 203, 305 makes 201
    // and 305 point to each other.
    if (InvSlot* prev = FindSlot(slot->prev_slot_key))
        prev->next_slot_key = slot->next_slot_key;
    if (InvSlot* next = FindSlot(slot->next_slot_key))
        next->prev_slot_key = slot->prev_slot_key;
    // A dual configuration that doubled this weapon loses its reference, so it no longer names a
    // key that is about to disappear.
    for (auto& [other_key, other] : m_inventory_map.entries)
        if (other.second_slot_key == key) {
            other.second_slot_key = -1;
            break;
        }
    m_inventory_map.entries.erase(key);
}

void CCustomInventory::RemoveLiveSlots()
{
    // The keys are collected first because RemoveSlot erases from the map, which would invalidate
    // the iterator of a loop running over it.
    std::vector<int32_t> keys;
    for (auto& [key, slot] : m_inventory_map.entries)
        if (slot.Object())
            keys.push_back(key);
    for (int32_t key : keys)
        RemoveSlot(key, true, true);
    ClearAmmo();
}

int CCustomInventory::PostRead()
{
    // Must run after both maps have been read, since the pool is looked up by the ammo id of the
    // live firearm. Slots without a live object keep a null pool.
    for (auto& [key, slot] : m_inventory_map.entries) {
        slot.ammo_pool = nullptr;
        CSceneObject* object = slot.Object();
        if (!object)
            continue;
        npc_items::t_firearm_info firearm = npc_items::ReadFirearmInfo(object);
        if (firearm.present)
            slot.ammo_pool = FindAmmo(firearm.ammo_id.GetTextOrEmpty());
        HideItem(object);
    }
    return 1;
}

// ---- picking up ----

bool CCustomInventory::CanPickUp(CSceneObject* object, bool check_explosive, bool check_capacity)
{
    if (!object)
        return false;
    if (check_explosive) {
        CCustomExplosiveIface* explosive = ExplosiveOf(object);
        if (explosive && !explosive->MayBePickedUp())
            return false;
    }
    if (!npc_items::IsInventoryItem(object))
        return false;
    npc_items::t_firearm_info firearm = npc_items::ReadFirearmInfo(object);
    // A dual configuration enters the inventory only as the clone AddFirearm makes, so such a
    // prefab met in the scene is reported and refused.
    if (firearm.present && firearm.is_dual_prefab) {
        OwnerError("Collision with dual cfg prefab");
        return false;
    }
    if (!check_capacity)
        return true;
    // Ammunition is accepted while its pool has any room, or when there is no pool yet. At 29 of
    // 30 a box of 20 still passes; AddObject then cuts the sum to the capacity.
    npc_items::t_ammo_info ammo = npc_items::ReadAmmoInfo(object);
    if (ammo.present) {
        t_inv_slot_ammo* pool = FindAmmo(npc_items::ReadItemId(object).GetTextOrEmpty());
        return !pool || pool->count < PoolCapacity(pool);
    }
    // A firearm not yet carried always passes this test. A further copy is worth only its rounds
    // or a dual configuration, so a full pool refuses it.
    if (firearm.present) {
        InvSlot* slot = FindSlotByAiId(npc_items::ReadItemId(object).GetText());
        return !slot || !slot->ammo_pool || slot->ammo_pool->count < PoolCapacity(slot->ammo_pool);
    }
    return true;
}

int32_t CCustomInventory::AddPrefab(const char* name)
{
    if (!name || !*name)
        return -1;
    // The result -1 covers a failed clone as well as ammunition that was merged successfully, so
    // callers cannot read it as failure alone.
    CSceneObject* clone = ClonePrefab(name);
    if (!clone)
        return -1;
    clone->EstablishSceneLinks();
    return AddObject(clone, false);
}

int32_t CCustomInventory::AddObjectByName(const char* name)
{
    if (!name || !*name || !m_owner)
        return -1;
    CSceneObject* object = m_owner->FindSceneObject(name);
    return object ? AddObject(object, false) : -1;
}

int32_t CCustomInventory::AddFirearm(CSceneObject* object, bool raise_event)
{
    const npc_items::t_firearm_info firearm = npc_items::ReadFirearmInfo(object);
    const CSharedStr id = npc_items::ReadItemId(object);
    // Rounds the firearm brings along: a magazine of 15 filled to 0.5 gives 7.5, truncated to 7.
    const int32_t amount = TruncCount(firearm.fill_ratio * float(firearm.magazine_size));
    InvSlot* same = FindSlotByAiId(id.GetText());
    if (same) {
        // The key is kept rather than the pointer alone, because InsertSlot below may remove
        // slots. The loop then checks whether some dual configuration already doubles this weapon.
        const int32_t same_key = same->key;
        bool doubled = false;
        for (auto& [key, slot] : m_inventory_map.entries)
            doubled = doubled || slot.second_slot_key == same_key;
        int32_t result = -1;
        bool merged = false;
        if (firearm.dual_prefab.GetText() && !doubled) {
            // The clone has to exist before its slot is known, as category and index are read from
            // it. A dual key equal to the single weapon's key is rejected, since InsertSlot would
            // delete that weapon to make room.
            CSceneObject* clone = ClonePrefab(firearm.dual_prefab.GetText());
            const npc_items::t_gui_info gui = npc_items::ReadGuiInfo(clone);
            const int32_t dual_key = MakeKey(gui.category, gui.index);
            if (clone && dual_key != same_key) {
                // The pool is fetched before InsertSlot and the weapon is looked up again after
                // it. Both weapons then share that pool, which also receives the rounds of the
                // second copy.
                t_inv_slot_ammo* pool = same->ammo_pool;
                InvSlot* dual = InsertSlot(dual_key, clone, nullptr, nullptr);
                same = FindSlot(same_key);
                dual->num_of_pieces = 1;
                dual->second_slot_key = same_key;
                dual->ammo_pool = pool;
                dual->ammo_in_weapon = 0;
                if (same)
                    same->first_slot_key = dual_key;
                if (pool)
                    pool->count = AddCounts(pool->count, amount);
                if (raise_event)
                    RaisePickupEvent(id.GetText());
                result = dual_key;
                merged = true;
            } else {
                // An unusable clone is deleted, and with merged still false the copy is handled
                // below as plain ammunition.
                if (clone)
                    DeleteItem(clone);
                OwnerError("Couldn't clone prefab '%s'", firearm.dual_prefab.GetText());
            }
        }
        same = FindSlot(same_key);
        if (!merged && same) {
            // Category 6 takes the rounds directly into the weapon, limited by the pool's
            // max_count: 50 held plus 80 found with a maximum of 100 gives 100. This path returns
            // -1 and raises no event.
            if (same->category == 6) {
                same->ammo_in_weapon = AddCounts(same->ammo_in_weapon, amount);
                if (same->ammo_pool)
                    same->ammo_in_weapon = std::min(same->ammo_in_weapon, same->ammo_pool->max_count);
            } else {
                // For other categories the rounds go to the pool, and the event names the
                // ammunition instead of the weapon.
                if (same->ammo_pool)
                    same->ammo_pool->count = AddCounts(same->ammo_pool->count, amount);
                result = same_key;
                if (raise_event && firearm.ammo_id.GetText())
                    RaisePickupEvent(firearm.ammo_id.GetText());
            }
        }
        // The copy itself is never stored, whichever way it was merged. The pool is cut to its
        // capacity last, when a new dual configuration is already among the slots.
        DeleteItem(object);
        if (same && same->ammo_pool)
            same->ammo_pool->count = std::min(same->ammo_pool->count, PoolCapacity(same->ammo_pool));
        return result;
    }
    const npc_items::t_gui_info gui = npc_items::ReadGuiInfo(object);
    InvSlot* slot = InsertSlot(MakeKey(gui.category, gui.index), object, nullptr, nullptr);
    if (!slot)
        return -1;
    // A weapon without an ammo id, or with "na" in any letter case, still gets a pool but is
    // marked as having infinite ammunition.
    const char* ammo_id = firearm.ammo_id.GetTextOrEmpty();
    t_inv_slot_ammo* pool = FindAmmo(ammo_id);
    if (!pool)
        pool = CreateAmmo(ammo_id);
    slot->num_of_pieces = 1;
    slot->ammo_pool = pool;
    slot->ammo_in_weapon = 0;
    pool->count = AddCounts(pool->count, amount);
    slot->infinity_ammo = !*ammo_id || strcasecmp(ammo_id, "na") == 0;
    // A shared pool takes the largest maximum among the firearms added: 60 and then 90 gives 90.
    // This has to precede the cut below, because a new pool starts at capacity 0.
    pool->max_count = std::max(pool->max_count, firearm.max_ammo);
    HideItem(object);
    if (raise_event)
        RaisePickupEvent(id.GetText());
    pool->count = std::min(pool->count, PoolCapacity(pool));
    return slot->key;
}

int32_t CCustomInventory::AddObject(CSceneObject* object, bool raise_event)
{
    if (!object)
        return -1;
    if (npc_items::ReadFirearmInfo(object).present)
        return AddFirearm(object, raise_event);
    const CSharedStr id = npc_items::ReadItemId(object);
    const npc_items::t_gui_info gui = npc_items::ReadGuiInfo(object);
    if (IsExplosiveItem(object)) {
        if (CCustomExplosiveIface* explosive = ExplosiveOf(object))
            explosive->OnPickedUp();
        InvSlot* slot = FindSlotByAiId(id.GetText());
        if (!slot)
            slot = InsertSlot(MakeKey(gui.category, gui.index), object, nullptr, nullptr);
        // The first piece becomes the stored object and is hidden; later ones only raise the count
        // and are deleted. Comparing the objects keeps the stored one from being deleted if it is
        // added again.
        const int32_t key = slot->key;
        if ((slot->num_of_pieces = AddCounts(slot->num_of_pieces, 1)) > 1 && slot->Object() != object)
            DeleteItem(object);
        else
            HideItem(object);
        if (raise_event)
            RaisePickupEvent(id.GetText());
        return key;
    }
    npc_items::t_ammo_info ammo = npc_items::ReadAmmoInfo(object);
    if (ammo.present) {
        t_inv_slot_ammo* pool = FindAmmo(id.GetTextOrEmpty());
        if (!pool)
            pool = CreateAmmo(id.GetTextOrEmpty());
        pool->count = AddCounts(pool->count, ammo.rounds);
        // A pool without a maximum takes the size of its first box: 30 rounds set it to 30, and a
        // second box is then cut to PoolCapacity.
        if (pool->max_count == 0)
            pool->max_count = ammo.rounds;
        pool->count = std::min(pool->count, PoolCapacity(pool));
        DeleteItem(object);
        if (raise_event)
            RaisePickupEvent(id.GetText());
        return -1;
    }
    // The new index follows the largest one in use, so an empty category starts at -1 + 1 = 0.
    // Index 100 is refused because the key would fall into the next category: 8 x 100 + 100 is
    // 900, category 9, index 0. The refused object is left untouched.
    const int32_t index = AddCounts(MaxIndexInCategory(gui.category), 1);
    if (index >= 100) {
        OwnerError("Inventory: no free index in category %d for item '%s'", gui.category,
                   object->GetName() ? object->GetName() : "");
        return -1;
    }
    InvSlot* slot = InsertSlot(MakeKey(gui.category, index), object, nullptr, nullptr);
    slot->num_of_pieces = 1;
    HideItem(object);
    return slot->key;
}
