// The base agent's registration, life cycle and hands: putting an inventory
// item into a hand (attachment at the reference matrix, muzzle bindings,
// weapon kind, support vector, magazine) and taking it out again.
#include "npc/hands/custom_base_agent.h"

#include "anim/bone_access.h"
#include "core/core_imports.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "npc/inventory/item_info.h"
#include "npc/npc_imports.h"
#include "scene/object/geometry_node.h"
#include "scene/object/scene_object.h"

using BaseAgentHand = CCustomBaseAgent::t_cba_hand;

// Keeps three things in step for both hands: the hand record, the model hung on the owner's bone
// and the ammunition counts of the inventory slot. PutToHand clears the old content, lets
// AttachModelToHand hang the model and bind its muzzles, then has BindHand fill the record and set
// up the owner for the weapon. ClearHand undoes this and leaves the item in its slot. A hand
// refers to its slot by key and looks it up again at each use. SetupHands has to run before an
// attachment, since it supplies the bone name the model is hung on.
CRTTI CCustomBaseAgent::ms_rtti("CCustomBaseAgent", sizeof(CCustomBaseAgent), &CSerializableObject::ms_rtti);
CRTTI BaseAgentHand::ms_rtti("CCustomBaseAgent::t_cba_hand", sizeof(BaseAgentHand), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kBaseAgentSource = "custom_base_agent";

struct t_hand_constants {
    const char* bone;
    const char* ref;
};
constexpr t_hand_constants kHandConstants[CCustomBaseAgent::E_CBA_HAND_COUNT] = {
    {"Bip01 R Hand", "ref_gun_r"},
    {"Bip01 L Hand", "ref_gun_l"},
};

// Firearm kinds 0-5: the hold kind, the walker weapon kind, and the walker kind in a dual configuration.
struct t_firearm_kind {
    int32_t hold;
    int32_t walker;
    int32_t dual;
};
// Indexed by firearm kind, so the kind must be checked against 0-5 first, as BindHand does. Kind 0
// gives hold 1 and walker kind 3, or 4 when dual; kinds 0 and 4 are the two whose dual value
// differs from the single one.
constexpr t_firearm_kind kFirearmKinds[6] = {{1, 3, 4}, {3, 1, 1}, {4, 2, 2}, {5, 1, 1}, {2, 3, 4}, {6, 2, 2}};

}  // namespace

BaseAgentHand::t_cba_hand()
{
    static bool members_attached = false;
    // The key is the one saved field of a hand. PostRead rebuilds the others from the item, so a
    // new field that can't be derived from it needs a row here and a higher count in the call
    // below.
    static CRTTI::t_member_dscr members[] = {
        {"inventory_key", 0, CV_MEMBER_OFFSET(inventory_key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, kBaseAgentSource);
}

BaseAgentHand::~t_cba_hand() = default;

CCustomBaseAgent::CCustomBaseAgent(CAgent* owner) : m_owner(owner), I_Inventory(new CCustomInventory(owner))
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"I_Inventory", 0, CV_MEMBER_OFFSET(I_Inventory), int32_t(sizeof(I_Inventory)), MT_Xo, MF_SERIALISE, nullptr},
        {"m_hand[E_CBA_HAND_RIGHT]", 0, CV_MEMBER_OFFSET(m_hand[0]), int32_t(sizeof(m_hand[0])), MT_XO,
         MF_SERIALISE, nullptr},
        {"m_hand[E_CBA_HAND_LEFT]", 0, CV_MEMBER_OFFSET(m_hand[1]), int32_t(sizeof(m_hand[1])), MT_XO,
         MF_SERIALISE, nullptr},
        {"m_used_grenade_key", 0, CV_MEMBER_OFFSET(m_used_grenade_key), 4, MT_I4, MF_READ | MF_SERIALISE, nullptr},
    };
    // A secondary base: the object's own descriptor is its character's, so the table is attached here.
    if (!members_attached) {
        // The flag and the table are static: the first instance attaches the table for the whole
        // class, as the member offsets are the same in later ones.
        members_attached = true;
        ms_rtti.SetMemberTable(members, 4);
    }
    if (m_owner)
        RegisterInventoryExports();
}

// The owner is the same object seen through its agent base. Bases are destroyed in reverse order
// of declaration, so a deriving class must list the agent base before this one for the owner to be
// still there when the attachments are removed.
CCustomBaseAgent::~CCustomBaseAgent()
{
    // No item model stays on the owner's bones once the hands are gone.
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand)
        ReleaseAttachment(hand);
    delete I_Inventory;
}

// ---- life cycle ----

int CCustomBaseAgent::SetupHands()
{
    // Without an owner or a model both hands still get their names and the result is still 1; just
    // the bone bindings stay null.
    CAnimObject* model = m_owner ? m_owner->GetModelAnimObject() : nullptr;
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand) {
        t_cba_hand& record = m_hand[hand];
        record.m_bone_name = kHandConstants[hand].bone;
        record.m_ref_name = kHandConstants[hand].ref;
        // Dropped before the new attempt, so that a repeated call can't keep a binding to an
        // earlier model when Bind fails.
        record.m_hand_bone.reset();
        if (!model)
            continue;
        auto bone = std::make_unique<CBoneInterface>(model);
        if (bone->Bind(kHandConstants[hand].bone))
            record.m_hand_bone = std::move(bone);
    }
    return 1;
}

int CCustomBaseAgent::OnCreate()
{
    if (!SetupHands())
        return 0;
    ClearPendingImpacts();
    I_Inventory->OnCreate();
    return 1;
}

int CCustomBaseAgent::OnDestroy()
{
    // The slots go first, so ClearHand below finds no item to hide and no magazine to return. It
    // is left with detaching the model and resetting the record.
    I_Inventory->OnDestroy();
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand) {
        ClearHand(hand);
        m_hand[hand].m_hand_bone.reset();
        m_hand[hand].m_muzzle.reset();
        m_hand[hand].m_back_muzzle.reset();
    }
    return 1;
}

int CCustomBaseAgent::PostRead()
{
    I_Inventory->PostRead();
    // The right hand comes last because BindHand sets the weapon kind and support vector for
    // either hand: with a firearm in both, the right one's values stay in force.
    for (int32_t hand : {E_CBA_HAND_LEFT, E_CBA_HAND_RIGHT}) {
        const int32_t key = m_hand[hand].inventory_key;
        if (key == -1)
            continue;
        // The saved magazine and pool stand as they were: taking the item again loads nothing.
        CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlot(key);
        // Blanked so that BindHand sees an empty hand and doesn't pour the saved magazine back
        // into the pool. It also leaves the hand empty if the attachment fails.
        m_hand[hand].inventory_key = -1;
        if (!slot) {
            SetHandKey(hand, -1);
            continue;
        }
        CSceneObject* object = slot->Object();
        ReleaseAttachment(hand);
        if (!object || !AttachModelToHand(object, hand))
            return 0;
        BindHand(hand, key, false);
    }
    return 1;
}

int CCustomBaseAgent::EmptyHands()
{
    ClearHand(E_CBA_HAND_RIGHT);
    ClearHand(E_CBA_HAND_LEFT);
    return 1;
}

// ---- hands ----

BaseAgentHand* CCustomBaseAgent::GetHand(int32_t hand) { return IsValidHand(hand) ? &m_hand[hand] : nullptr; }

int32_t CCustomBaseAgent::GetHandKey(int32_t hand) { return IsValidHand(hand) ? m_hand[hand].inventory_key : -1; }

bool CCustomBaseAgent::IsPlayerOwner() const
{
    return m_owner && IsKindOfClass(m_owner->GetRTTI(), "CCustomPlayer");
}

CCustomPlayerIface* CCustomBaseAgent::Player() const
{
    return IsPlayerOwner() ? QueryCoreIface<CCustomPlayerIface>(m_owner) : nullptr;
}

// Overwrites m_attachment without removing an old one, so callers release the hand first. The
// index is used unchecked, and the inventory key is left to the caller, who sets it once this has
// succeeded.
bool CCustomBaseAgent::AttachModelToHand(CSceneObject* object, int32_t hand)
{
    if (!m_owner)
        return false;
    t_cba_hand& record = m_hand[hand];
    const npc_items::t_firearm_info firearm = npc_items::ReadFirearmInfo(object);
    CSharedStr ref;
    // The melee test comes first, so such an item hangs at its own reference even if it has a
    // firearm record too.
    if (npc_items::IsMeleeWeapon(object))
        ref = "ref_cane_2";
    else if (firearm.present)
        ref = kHandConstants[hand].ref;
    else
        ref = npc_items::ReadManipulateRef(object);
    Matrix44 local;
    local.SetIdentity();
    CGameBase* game = m_owner->GetGameBase();
    // Fills the first twelve elements and leaves the last four as the identity has them. With no
    // reference name, game or matrix the item still attaches, at the identity.
    if (const float* rows = ref.GetText() && game ? game->GetLinkInfo(ref.GetText()) : nullptr)
        for (int i = 0; i < 12; ++i)
            local.m[i] = rows[i];
    auto* node = dynamic_cast<CGeometryNode*>(object);
    CAnimObject* model = node ? node->GetAnimObject() : nullptr;
    // An object that isn't a geometry node, or has no animated model, ends in the same error as a
    // refused attachment. Past that check model is not null, which the muzzle bindings rely on.
    record.m_attachment =
        model ? m_owner->AddBoneAttachment(model, local, record.m_bone_name.GetTextOrEmpty()) : nullptr;
    if (!record.m_attachment) {
        m_owner->Error("Error: agent '%s' - couldn't attach model", m_owner->GetName());
        return false;
    }
    if (!firearm.present)
        return true;
    // Both entries refer into the hand's record, so the loop stores a binding there directly. A
    // muzzle bone that can't be found is reported, but the attachment still counts as a success.
    struct t_muzzle {
        const CSharedStr& bone;
        std::unique_ptr<CBoneInterface>& binding;
        const char* message;
    } muzzles[] = {
        {firearm.muzzle_bone, record.m_muzzle, "Error: agent '%s' - couldn't find muzzle '%s' in the weapon"},
        {firearm.back_muzzle_bone, record.m_back_muzzle,
         "Error: agent '%s' - couldn't find back muzzle '%s' in the weapon"},
    };
    for (t_muzzle& muzzle : muzzles) {
        if (!muzzle.bone.GetText())
            continue;
        auto binding = std::make_unique<CBoneInterface>(model);
        if (binding->Bind(muzzle.bone.GetText()))
            muzzle.binding = std::move(binding);
        else
            m_owner->Error(muzzle.message, m_owner->GetName(), muzzle.bone.GetText());
    }
    return true;
}

void CCustomBaseAgent::ReleaseAttachment(int32_t hand)
{
    t_cba_hand& record = m_hand[hand];
    // The attachment belongs to the owner, so it is handed back and not deleted. The pointer is
    // then cleared, which lets a second call pass without effect, and the muzzle bindings go
    // because they point into the detached model.
    if (record.m_attachment && m_owner)
        m_owner->RemoveBoneAttachment(record.m_attachment);
    record.m_attachment = nullptr;
    record.m_muzzle.reset();
    record.m_back_muzzle.reset();
}

void CCustomBaseAgent::SetHandKey(int32_t hand, int32_t key) { BindHand(hand, key, true); }

void CCustomBaseAgent::BindHand(int32_t hand, int32_t key, bool load_magazine)
{
    t_cba_hand* record = GetHand(hand);
    if (!record)
        return;
    CCustomPlayerIface* player = Player();
    // Has to come before the reset below, which wipes the key and flag it reads. With 7 rounds in
    // the weapon and 20 in the pool, the pool becomes 27 and the weapon 0; a slot without a pool
    // keeps its rounds.
    if (record->m_weapon_info && record->inventory_key != -1) {
        CCustomInventory::t_inv_slot* held = I_Inventory->FindSlot(record->inventory_key);
        if (held && held->ammo_pool) {
            held->ammo_pool->count = CCustomInventory::AddCounts(held->ammo_pool->count, held->ammo_in_weapon);
            held->ammo_in_weapon = 0;
        }
    }
    record->inventory_key = -1;
    record->m_dual = false;
    record->m_hold_kind = 0;
    record->m_basic_info = false;
    record->m_manipulate_info = false;
    record->m_weapon_info = false;
    record->m_explosive = nullptr;
    // Emptying the left hand must not reset the walker while the right one may still hold a
    // weapon.
    if (hand == E_CBA_HAND_RIGHT && m_owner)
        m_owner->SetWeaponKind(0);
    if (player)
        player->SetToggleDoseShot(false);
    // For key -1 or a slot that is gone, the record stays at the empty values just set, and the
    // player refresh at the end still runs.
    CCustomInventory::t_inv_slot* slot = key != -1 ? I_Inventory->FindSlot(key) : nullptr;
    if (slot) {
        CSceneObject* object = slot->Object();
        record->inventory_key = key;
        record->m_dual = slot->second_slot_key != -1;
        record->m_basic_info = npc_items::FindRecord(object, "CGeometryNode", "ai_basic_info") != nullptr;
        record->m_manipulate_info = npc_items::IsInventoryItem(object);
        const npc_items::t_firearm_info firearm = npc_items::ReadFirearmInfo(object);
        record->m_weapon_info = firearm.present;
        if (firearm.present) {
            // A kind outside the table leaves the hold kind at 0 and sets no walker kind, but the
            // support vector and the magazine are still handled.
            if (firearm.kind >= 0 && firearm.kind <= 5 && m_owner) {
                const t_firearm_kind& kind = kFirearmKinds[firearm.kind];
                record->m_hold_kind = kind.hold;
                int32_t walker_kind = record->m_dual ? kind.dual : kind.walker;
                // The item's override normally beats the table, except for a dual pair of kind 0
                // or 4. Kind 0 with override 2 gives 2 when single and 4 when dual.
                const bool dual_forced = record->m_dual && (firearm.kind == 0 || firearm.kind == 4);
                if (firearm.weapon_kind_override != 0 && !dual_forced)
                    walker_kind = firearm.weapon_kind_override;
                m_owner->SetWeaponKind(walker_kind);
            }
            if (m_owner)
                m_owner->SetSupportVector(firearm.support);
            if (player) {
                if (firearm.camera_aim)
                    player->SetCameraAim(m_owner->GetCurrentTime(), true);
                player->SetShotSpread(firearm.player_spread);
                // True when fire_a is missing, or when fire_b is there without fire_c. An item
                // with fire_a and fire_b gives true, one with all three gives false.
                player->SetToggleDoseShot((firearm.fire_b && !firearm.fire_c) || !firearm.fire_a);
            }
            CCustomInventory::t_inv_slot_ammo* pool = slot->ammo_pool;
            if (hand == E_CBA_HAND_RIGHT && load_magazine && pool) {
                // A magazine of 30 at ratio 0.5 makes 15 the target. With 6 rounds loaded, 9 are
                // needed: a pool of 20 ends at 11 with 15 in the weapon, while a pool of 5 ends at
                // 0 with 11 in the weapon.
                const float full = float(firearm.magazine_size) * firearm.fill_ratio;
                const int32_t capacity = CCustomInventory::TruncCount(full);
                const int32_t need = CCustomInventory::TruncCount(full - float(slot->ammo_in_weapon));
                // The need is negative when the weapon holds more than the target. With 18 loaded
                // and a target of 15 it is -3, so the weapon drops to 15 and the pool gains 3.
                if (need <= pool->count) {
                    slot->ammo_in_weapon = capacity;
                    pool->count = CCustomInventory::AddCounts(pool->count, -int64_t(need));
                } else if (pool->count > 0) {
                    slot->ammo_in_weapon = CCustomInventory::AddCounts(slot->ammo_in_weapon, pool->count);
                    pool->count = 0;
                }
            }
        } else if (CBaseObject* game_object = object ? object->GetBoundGameObject() : nullptr;
                   game_object && IsKindOfClass(game_object->GetRTTI(), "CCustomExplosive")) {
            // Reached just for items without a firearm record. The pointer is borrowed from the
            // item and cleared by the next BindHand on this hand.
            record->m_explosive = game_object;
            record->m_hold_kind = 7;
        }
    }
    // Kept last, so that the record is complete when the player refreshes view and speed, whether
    // the hand was filled or emptied.
    if (player) {
        if (player->GetViewMode() == 2)
            player->RefreshViewFromWeapon();
        player->RefreshSpeedFromWeapon();
    }
}

bool CCustomBaseAgent::PutToHand(int32_t hand, int32_t key)
{
    if (!IsValidHand(hand))
        return false;
    CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlot(key);
    // Clearing comes before any check of the new item, so an unknown key or a failed attachment
    // leaves the hand empty. Taking the key already held returns its magazine to the pool and, in
    // the right hand, loads it again.
    ClearHand(hand);
    if (!slot)
        return true;
    CSceneObject* object = slot->Object();
    if (!object || !AttachModelToHand(object, hand))
        return false;
    SetHandKey(hand, key);
    return true;
}

bool CCustomBaseAgent::PutToHandById(int32_t hand, const char* id)
{
    CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlotByAiId(id);
    // An unknown id leaves the hand as it was, unlike PutToHand with an unknown key, which empties
    // it.
    return slot && PutToHand(hand, slot->key);
}

void CCustomBaseAgent::ClearHand(int32_t hand)
{
    t_cba_hand* record = GetHand(hand);
    if (!record)
        return;
    if (record->inventory_key != -1) {
        CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlot(record->inventory_key);
        if (CSceneObject* object = slot ? slot->Object() : nullptr) {
            CGameSimObjectIface* game_object = object->GetGameObject();
            CGameBase* game = m_owner ? m_owner->GetGameBase() : nullptr;
            if (game_object && game && game_object->GetSimNode())
                game->RemoveFromSimulation(game_object, 0);
            I_Inventory->HideItem(object);
        }
    }
    // The attachment goes in every case: a hand whose slot went keeps no model on its bone.
    ReleaseAttachment(hand);
    // The old key must still be in the record here, as BindHand uses it to find the slot whose
    // magazine goes back to the pool. A hand that was already empty skips this and leaves weapon
    // kind and player settings alone.
    if (record->inventory_key != -1)
        SetHandKey(hand, -1);
}
