// CCustomInventory: what a character carries. Every item it picked up or was
// given sits in a numbered slot (key = category x 100 + index: 0 the fist,
// 1-6 weapons, 7 grenades and explosives, 8 items outside the selection
// chain); the slots of categories 0-7 form a chain in key order through their
// previous and next keys, which weapon selection walks. Firearms share
// ammunition pools by ammo id; a second copy of a weapon becomes ammunition
// or a dual configuration, explosives stack, and removing one piece of a stack
// clones the item's prefab for the pieces left.
//
// Stored items stay in the owner's scene, out of its subdivision and with
// their physics off, until a hand takes them, they are dropped or deleted.
// The owner is the agent whose CCustomBaseAgent made the inventory (null in a
// bare inventory, which then reads, writes and selects but touches no scene).
// Both maps save in their own form: the integer 1, the count, then key and
// record per entry. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/serialize/serialization.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <map>
#include <string>

class CGameObject;
class CSceneObject;

class CCustomInventory : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Largest number of entries a saved map may hold; a larger count fails the read.
    static constexpr int32_t kMaxSavedEntries = 10000;

    class t_inv_slot_ammo : public CBaseObject {
        CV_DECLARE_RTTI()

    public:
        t_inv_slot_ammo();
        CSharedStr ammo_id;
        int32_t count = 0;      // rounds held
        int32_t max_count = 0;  // capacity
    };

    class t_inv_slot : public CBaseObject {
        CV_DECLARE_RTTI()

    public:
        t_inv_slot();
        t_inv_slot(const t_inv_slot& other);
        t_inv_slot& operator=(const t_inv_slot&) = delete;
        // The stored scene object while it lives, else null.
        CSceneObject* Object() const;

        int32_t key = -1;
        CSceneObjectRef obj;
        int32_t first_slot_key = -1;   // on a single weapon: its dual configuration slot
        int32_t second_slot_key = -1;  // on a dual configuration slot: the single weapon it doubles
        uint32_t category = 0;
        int32_t category_idx = -1;
        CSharedStr ai_id;
        CSharedStr rect_id;
        int32_t num_of_pieces = 0;
        int32_t ammo_in_weapon = 0;
        int32_t infinity_ammo = 0;
        int32_t prev_slot_key = -1;
        int32_t next_slot_key = -1;
        t_inv_slot_ammo* ammo_pool = nullptr;  // not saved: PostRead finds it again
    };

    // The slot map's saved form; a failed read leaves it empty.
    class t_slot_map : public CSerialCustom {
    public:
        bool Write(COStream* stream, void* context) override;
        bool Read(CIStream* stream, void* context) override;
        std::map<int32_t, t_inv_slot> entries;
    };
    // The pool map's saved form (string keys); a failed read leaves it empty.
    class t_ammo_map : public CSerialCustom {
    public:
        bool Write(COStream* stream, void* context) override;
        bool Read(CIStream* stream, void* context) override;
        std::map<std::string, t_inv_slot_ammo> entries;
    };

    // The owner may be null.
    explicit CCustomInventory(CGameObject* owner = nullptr);
    ~CCustomInventory() override;
    CCustomInventory(const CCustomInventory&) = delete;
    CCustomInventory& operator=(const CCustomInventory&) = delete;

    // A read that fails leaves both maps empty, and slots never keep a pool link across it.
    bool ReadObject(CIStream* stream, void* context) override;
    // Relinks every live firearm to its pool and hides every live stored object → 1.
    int PostRead() override;
    // Inserts the fist slot (key 0, "STR_FIST", "rect_fist") → 1.
    virtual int OnCreate();
    // Empties both maps → 1.
    virtual int OnDestroy();

    // ---- slots ----
    // category x 100 + index (wrapping, as saved categories and indices may be anything).
    static int32_t MakeKey(int32_t category, int32_t index)
    {
        return int32_t(uint32_t(category) * 100u + uint32_t(index));
    }
    // Counts of rounds and pieces, which saved games may set to anything: a sum held to the int range,
    // and a float count (magazine x ratio) truncated toward zero into it (0 for NaN).
    static int32_t AddCounts(int32_t a, int64_t b);
    static int32_t TruncCount(float value);
    t_inv_slot* FindSlot(int32_t key);
    t_inv_slot* FindSlotByCategory(int32_t category, int32_t index) { return FindSlot(MakeKey(category, index)); }
    // The first slot in key order with a live object whose ai_id is the text (case-sensitive); null
    // for null or empty text.
    t_inv_slot* FindSlotByAiId(const char* text);
    t_inv_slot* FirstSlot();
    t_inv_slot* FirstSlotOfCategory(int32_t category);
    t_inv_slot* FirstSlotOfLowestCategory();
    t_inv_slot* NthSlotOfCategory(int32_t category, int32_t n);
    t_inv_slot* LastSlotOfCategory(int32_t category, bool usable_only);
    t_inv_slot* LastSlotOfHighestCategory();
    t_inv_slot* FindPrevInCategory(int32_t category, int32_t index);
    t_inv_slot* FindNextInCategory(int32_t category, int32_t index);
    // The largest category_idx of the category, or -1.
    int32_t MaxIndexInCategory(int32_t category);

    // ---- selection ----
    bool IsSlotUsable(t_inv_slot* slot, bool any_category);
    t_inv_slot* FindNextSlot(t_inv_slot* slot, bool forward, bool usable_only);
    t_inv_slot* FindNextSlotFromKey(int32_t key, bool forward, bool usable_only)
    {
        return FindNextSlot(FindSlot(key), forward, usable_only);
    }
    // The key of the next (previous) usable weapon from (category, index), wrapping around; the
    // current key when there is none.
    int32_t SelectWeapon(bool forward, int32_t category, int32_t index, bool same_category);
    t_inv_slot* NextGrenade(int32_t key);
    int32_t GetSecondSlotKey(int32_t key);
    bool IsGrenade(int32_t key);

    // ---- ammunition ----
    t_inv_slot_ammo* FindAmmo(const char* id);
    // A pool of that id with count and capacity 0 (an existing one is reset) → the pool.
    t_inv_slot_ammo* CreateAmmo(const char* id);
    // Removes every pool; no slot keeps a link to one.
    void ClearAmmo();
    int32_t MaxMagazineForPool(const t_inv_slot_ammo* pool);
    bool IsRightHandPool(const t_inv_slot_ammo* pool);
    // max_count, plus the largest magazine of its firearms unless it feeds the player's right hand.
    int32_t PoolCapacity(const t_inv_slot_ammo* pool);

    // ---- adding and removing ----
    bool CanPickUp(CSceneObject* object, bool check_explosive, bool check_capacity);
    // The new or merged slot's key, or -1 (merged into ammunition, refused, or not an item).
    int32_t AddObject(CSceneObject* object, bool raise_event);
    int32_t AddPrefab(const char* name);
    int32_t AddObjectByName(const char* name);
    // Stores a new slot under the key, linked into the chain (categories 0-7); a slot of that key
    // is removed first with its object. Id and picture null: from the object's records.
    t_inv_slot* InsertSlot(int32_t key, CSceneObject* object, const char* id, const char* picture);
    // Nothing for an absent slot or one without a live object.
    void RemoveSlot(int32_t key, bool delete_object, bool whole_slot);
    // Broadcasts game event 1005 with the id as text (at most 95 characters).
    void RaisePickupEvent(const char* id);

    // Removes every slot with a live object (deleting it) and every pool; slots without one stay,
    // without their pool links.
    void RemoveLiveSlots();

    std::map<int32_t, t_inv_slot>& Slots() { return m_inventory_map.entries; }
    std::map<std::string, t_inv_slot_ammo>& Pools() { return m_ammo_map.entries; }
    CGameObject* GetOwner() const { return m_owner; }

    // The scene side of the owner. A clone of the prefab stored in the owner's scene, mapped into its
    // subdivision and out again with its physics off, or null (no owner, scene, prefab manager or
    // prefab). The game deletes an object; hiding takes it out of the subdivision, physics off.
    CSceneObject* ClonePrefab(const char* prefab);
    // The same, left in the subdivision with its physics as the prefab has it (a fired round).
    CSceneObject* InstantiatePrefab(const char* prefab);
    void DeleteItem(CSceneObject* object);
    void HideItem(CSceneObject* object);
    // The owner's error output (the inventory's own without an owner).
    void OwnerError(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool IsPlayerOwner();
    int32_t AddFirearm(CSceneObject* object, bool raise_event);
    void Relink(t_inv_slot& slot);

    t_slot_map m_inventory_map;
    t_ammo_map m_ammo_map;
    CGameObject* m_owner;  // the agent that carries the inventory (outlives it)
};
