// The inventory's registered classes, their member tables and the saved form
// of the two maps: the integer 1, the number of entries, then per entry its key
// (an integer, or a real truncated, for slots; a string for pools) and the
// record written as any registered object. A read clears the map first and
// leaves it empty when it fails; no count from the stream allocates anything.
#include "npc/inventory/custom_inventory.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_number.h"
#include "scene/object/scene_object.h"

#include <cmath>

using InvSlot = CCustomInventory::t_inv_slot;
using InvPool = CCustomInventory::t_inv_slot_ammo;

CRTTI CCustomInventory::ms_rtti("CCustomInventory", sizeof(CCustomInventory), &CBaseObject::ms_rtti);
CRTTI InvSlot::ms_rtti("CCustomInventory::t_inv_slot", sizeof(InvSlot), &CBaseObject::ms_rtti);
CRTTI InvPool::ms_rtti("CCustomInventory::t_inv_slot_ammo", sizeof(InvPool), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kInventoryRecordsSource = "custom_inventory";

// The leading 1 and the count (0 .. kMaxSavedEntries) → false otherwise.
bool ReadInventoryMapHead(CIStream* stream, int32_t* count)
{
    // Any positive first number is accepted, although Write always puts 1. A count of 0 is valid
    // and gives an empty map.
    int32_t first = 0;
    return ReadTokenAsInt(stream, &first) && first > 0 && ReadTokenAsInt(stream, count) && *count >= 0 &&
           *count <= CCustomInventory::kMaxSavedEntries;
}

}  // namespace

CCustomInventory::CCustomInventory(CGameObject* owner) : m_owner(owner)
{
    // The flag and the table are static, so they are shared by all inventories and the table is
    // attached to the class once. m_owner has no row and is therefore not saved; it comes from the
    // constructor alone.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_inventory_map", 0, CV_MEMBER_OFFSET(m_inventory_map), int32_t(sizeof(m_inventory_map)), MT_XC,
         MF_SERIALISE, nullptr},
        {"m_ammo_map", 0, CV_MEMBER_OFFSET(m_ammo_map), int32_t(sizeof(m_ammo_map)), MT_XC, MF_SERIALISE, nullptr},
    };
    // The number passed must match the rows of the table above, here 2.
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 2, kInventoryRecordsSource);
}

// During destruction a virtual call resolves to this class's own OnDestroy, so an override in a
// derived class is not reached from here.
CCustomInventory::~CCustomInventory() { OnDestroy(); }

InvSlot::t_inv_slot()
{
    // A new saved field needs a row here and a higher count in the call below. ammo_pool is left
    // out on purpose: it is an address into the pool map, which PostRead looks up again from the
    // firearm.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"key", 0, CV_MEMBER_OFFSET(key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"obj", 0, CV_MEMBER_OFFSET(obj), int32_t(sizeof(obj)), MT_XR, MF_SERIALISE, nullptr},
        {"first_slot_key", 0, CV_MEMBER_OFFSET(first_slot_key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"second_slot_key", 0, CV_MEMBER_OFFSET(second_slot_key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"category", 0, CV_MEMBER_OFFSET(category), 4, MT_U4, MF_READ | MF_SERIALISE, nullptr},
        {"category_idx", 0, CV_MEMBER_OFFSET(category_idx), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"ai_id", 0, CV_MEMBER_OFFSET(ai_id), int32_t(sizeof(ai_id)), MT_SS, MF_READ | MF_SERIALISE, nullptr},
        {"rect_id", 0, CV_MEMBER_OFFSET(rect_id), int32_t(sizeof(rect_id)), MT_SS, MF_READ | MF_SERIALISE, nullptr},
        {"num_of_pieces", 0, CV_MEMBER_OFFSET(num_of_pieces), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"ammo_in_weapon", 0, CV_MEMBER_OFFSET(ammo_in_weapon), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"infinity_ammo", 0, CV_MEMBER_OFFSET(infinity_ammo), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
        {"prev_slot_key", 0, CV_MEMBER_OFFSET(prev_slot_key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"next_slot_key", 0, CV_MEMBER_OFFSET(next_slot_key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 13, kInventoryRecordsSource);
}

// Written out by hand, so a new field must be added here too or copies will lose it. The pool
// pointer is copied as it is: original and copy refer to the same pool, and neither owns it.
InvSlot::t_inv_slot(const t_inv_slot& other)
    : CBaseObject(other), key(other.key), obj(other.obj), first_slot_key(other.first_slot_key),
      second_slot_key(other.second_slot_key), category(other.category), category_idx(other.category_idx),
      ai_id(other.ai_id), rect_id(other.rect_id), num_of_pieces(other.num_of_pieces),
      ammo_in_weapon(other.ammo_in_weapon), infinity_ammo(other.infinity_ammo), prev_slot_key(other.prev_slot_key),
      next_slot_key(other.next_slot_key), ammo_pool(other.ammo_pool)
{
}

// The cast is unchecked and relies on the reference holding nothing but scene objects, as
// InsertSlot and RemoveSlot put there.
CSceneObject* InvSlot::Object() const { return static_cast<CSceneObject*>(obj.Get()); }

InvPool::t_inv_slot_ammo()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"ammo_id", 0, CV_MEMBER_OFFSET(ammo_id), int32_t(sizeof(ammo_id)), MT_SS, MF_READ | MF_SERIALISE, nullptr},
        {"count", 0, CV_MEMBER_OFFSET(count), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
        {"max_count", 0, CV_MEMBER_OFFSET(max_count), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 3, kInventoryRecordsSource);
}

// ---- the maps ----

bool CCustomInventory::t_slot_map::Write(COStream* stream, void* context)
{
    // Entries follow in ascending key order, as std::map iterates. The first failed write stops
    // the work and leaves a partial record in the stream, so the caller must discard the output.
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(entries.size())))
        return false;
    for (auto& [key, slot] : entries)
        if (!stream->WriteInt(key) || !slot.Write(stream, context))
            return false;
    return true;
}

bool CCustomInventory::t_slot_map::Read(CIStream* stream, void* context)
{
    entries.clear();
    int32_t count = 0;
    if (!ReadInventoryMapHead(stream, &count))
        return false;
    // The count only limits the loop; each entry is created after its key has been read, so a
    // short stream fails at the first missing token.
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        if (!ReadTokenAsInt(stream, &key)) {
            entries.clear();
            return false;
        }
        // If a key occurs twice the later record wins. Erasing first makes it start from default
        // values instead of being read over the fields of the earlier one.
        entries.erase(key);
        t_inv_slot& slot = entries.try_emplace(key).first->second;
        if (!slot.Read(stream, context)) {
            entries.clear();
            return false;
        }
        // The key in front of the record overrides the one saved inside it, so slot.key and the
        // map key always agree. Removal and relinking look neighbours up by that value.
        slot.key = key;
        slot.ammo_pool = nullptr;
    }
    // Links that name no stored slot end the chain there.
    for (auto& [key, slot] : entries) {
        // Runs after all entries are in, since a link may name a slot that comes later in the
        // stream. A slot 201 whose next key is 305 gets -1 if no 305 was read. A link to the slot
        // itself is cut too, as following it would never move on.
        for (int32_t* link : {&slot.prev_slot_key, &slot.next_slot_key, &slot.first_slot_key, &slot.second_slot_key})
            if (*link != -1 && (*link == key || !entries.count(*link)))
                *link = -1;
    }
    return true;
}

bool CCustomInventory::t_ammo_map::Write(COStream* stream, void* context)
{
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(entries.size())))
        return false;
    // The map key is written in front of the record, which carries its own ammo_id as well; Read
    // uses the key in front to place the pool.
    for (auto& [id, pool] : entries)
        if (!stream->WriteString(id.c_str()) || !pool.Write(stream, context))
            return false;
    return true;
}

bool CCustomInventory::t_ammo_map::Read(CIStream* stream, void* context)
{
    entries.clear();
    int32_t count = 0;
    if (!ReadInventoryMapHead(stream, &count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CToken token = stream->NextToken();
        // Both the verdict and the text are taken out of the token before Clear, because they are
        // needed after it. Unlike slot keys, a number is not accepted here.
        const bool is_text = token.kind == TK_STRING && token.text;
        std::string id = is_text ? token.text : "";
        token.Clear();
        if (!is_text) {
            entries.clear();
            return false;
        }
        // As with slots, a repeated id replaces the earlier pool completely, so counts are not
        // added together.
        entries.erase(id);
        t_inv_slot_ammo& pool = entries.try_emplace(id).first->second;
        if (!pool.Read(stream, context)) {
            entries.clear();
            return false;
        }
    }
    return true;
}

// The order protects the slots: reading the pool map destroys the old pools, so the pointers to
// them are dropped beforehand. After a successful read they stay null until PostRead has run.
bool CCustomInventory::ReadObject(CIStream* stream, void* context)
{
    // Pools go with the read: no slot may keep a link into the old map.
    for (auto& [key, slot] : m_inventory_map.entries)
        slot.ammo_pool = nullptr;
    if (CBaseObject::ReadObject(stream, context))
        return true;
    // The failure may come after one map was already read in full. Clearing both avoids slots
    // without their pools, or pools without their slots.
    m_inventory_map.entries.clear();
    m_ammo_map.entries.clear();
    return false;
}
