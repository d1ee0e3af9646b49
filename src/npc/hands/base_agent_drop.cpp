// The base agent's items leaving the inventory (dropping into the world,
// deleting, clearing), its muzzle and reference matrices, the pending impacts
// and the stance class.
#include "npc/hands/custom_base_agent.h"

#include "anim/bone_access.h"
#include "core/core_imports.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/utility/dummy_object.h"
#include "npc/inventory/item_info.h"
#include "npc/npc_imports.h"
#include "npc/stance_table.h"
#include "scene/object/geometry_node.h"
#include "scene/object/scene_object.h"

#include <vector>

// Items leave the inventory through DropItem, which removes the slot first, then places the
// object, starts its physics and, on release, enters it into the simulation. The callers above it
// differ in how they pick slots and keep the hand records in step: the attachment is released
// before the drop and the hand key reset after it. The remaining methods build muzzle frames from
// the hand bone and a named reference matrix, and keep a short, time-ordered list of impacts.
void CCustomBaseAgent::DropItem(CCustomInventory::t_inv_slot* slot, bool release, float ratio, int32_t hand)
{
    if (!slot || !m_owner)
        return;
    const int32_t key = slot->key;
    CSceneObject* object = nullptr;
    bool cloned = false;
    bool placed = false;
    Vec3 position;
    // A slot linked to a second one drops a fresh clone of the linked slot's prefab. Any other
    // slot gives up its own object.
    if (slot->second_slot_key != -1) {
        CCustomInventory::t_inv_slot* single = I_Inventory->FindSlot(slot->second_slot_key);
        CSceneObject* original = single ? single->Object() : nullptr;
        object = original ? I_Inventory->ClonePrefab(original->GetPrefabName()) : nullptr;
        cloned = true;
    } else {
        object = slot->Object();
        t_cba_hand* record = GetHand(hand);
        Matrix44 bone;
        if (record && record->m_hand_bone && record->m_hand_bone->GetBoneMatrix(m_owner->GetWorldMatrix(), &bone)) {
            position = bone.GetTranslation();
            placed = true;
        }
    }
    // The object pointer was fetched beforehand, because the slot is not to be read after this. A
    // cloned drop passes the same flags as DeleteItemById; otherwise the second flag is false, as
    // the object is still used below.
    I_Inventory->RemoveSlot(key, cloned, true);
    if (!object)
        return;
    // Reached without a usable hand bone: the item appears near the owner, shifted at random in x
    // and z and raised by a fixed amount.
    if (!placed) {
        m_owner->GetWorldPos(&position);
        position.x += m_owner->Uniform(-kDropSpread, kDropSpread);
        position.y += kDropRaise;
        position.z += m_owner->Uniform(-kDropSpread, kDropSpread);
    }
    Matrix44 tm;
    tm.SetTranslationMatrix(position);
    object->SetLocalTM(tm, 1);
    if (auto* node = dynamic_cast<CGeometryNode*>(object)) {
        node->EnablePhysics(1);
        SetPhysVelocity(object, Vec3(m_owner->Uniform(-0.1f, 0.1f), 0.0f, m_owner->Uniform(-0.1f, 0.1f)), Vec3());
    }
    object->EstablishSceneLinks();
    // Without release the game object stays null, so the item gets its physics but is neither
    // added to the simulation nor armed.
    CGameSimObjectIface* game_object = release ? object->GetGameObject() : nullptr;
    CGameBase* game = m_owner->GetGameBase();
    if (game_object && game) {
        // An object that already has a simulation node is not added twice. A failed add is
        // reported and the drop goes on.
        if (!game_object->GetSimNode()) {
            if (dynamic_cast<CDummyObject*>(game_object->GetObject()))
                game_object->BeginAsDummy(game->GetCurrentScene());
            else if (!game->AddToSimulation(game_object))
                m_owner->Error("Error: agent '%s' - couldn't add the dropped '%s' to the simulation",
                               m_owner->GetName(), object->GetName() ? object->GetName() : "");
        }
        CBaseObject* base = game_object->GetObject();
        if (base && IsKindOfClass(base->GetRTTI(), "CCustomExplosive"))
            if (auto* explosive = QueryCoreIface<CCustomExplosiveIface>(base)) {
                explosive->Arm();
                explosive->SetReleasedBy(m_owner);
            }
    }
    // A ratio of 1 or more leaves the ammunition as it is.
    if (ratio < 1.0f && npc_items::ReadFirearmInfo(object).present)
        npc_items::WriteFirearmFillRatio(object, ratio);
}

// Returns 1 for an unknown id too, so the result does not tell whether anything fell.
int CCustomBaseAgent::DropItemById(const char* id)
{
    CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlotByAiId(id);
    if (!slot)
        return 1;
    // A held item leaves its hand as it falls: no model stays on the bone, no key in the hand.
    const int32_t key = slot->key;
    // Stays -1 for an item no hand holds, and DropItem then places it near the owner. If both
    // hands hold the key, the first one gives the position.
    int32_t held = -1;
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand)
        if (m_hand[hand].inventory_key == key) {
            ReleaseAttachment(hand);
            held = held == -1 ? hand : held;
        }
    DropItem(slot, false, 1.0f, held);
    // The hands are compared with the saved key, since the slot itself has been removed by now.
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand)
        if (m_hand[hand].inventory_key == key)
            SetHandKey(hand, -1);
    return 1;
}

int CCustomBaseAgent::DeleteItemById(const char* id)
{
    CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlotByAiId(id);
    if (!slot)
        return 1;
    const int32_t key = slot->key;
    // Hands are cleared while the slot still exists, so none is left holding the key of a removed
    // slot.
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand)
        if (m_hand[hand].inventory_key == key)
            ClearHand(hand);
    I_Inventory->RemoveSlot(key, true, true);
    return 1;
}

int CCustomBaseAgent::DropHandItems(float ratio)
{
    CGameBase* game = m_owner ? m_owner->GetGameBase() : nullptr;
    auto* rules = QueryCoreIface<CCustomGameIface>(game);
    // The game's ammo factor and the caller's ratio multiply: 0.5 and 0.8 leave a dropped firearm
    // 0.4 full. Without game rules the ratio stands alone.
    const float factor = (rules ? rules->GetAmmoFactor() : 1.0f) * ratio;
    for (int32_t hand = 0; hand < E_CBA_HAND_COUNT; ++hand) {
        ReleaseAttachment(hand);
        // Looked up anew for each hand, because the previous pass may have removed slots.
        if (CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlot(m_hand[hand].inventory_key);
            slot && m_hand[hand].inventory_key != -1)
            DropItem(slot, true, factor, hand);
        SetHandKey(hand, -1);
    }
    return 1;
}

int CCustomBaseAgent::DropOtherItems()
{
    // The keys in chain order first: every drop relinks the chain.
    std::vector<int32_t> keys;
    // The number of slots caps the walk, so it ends even if the chain loops back on itself.
    const size_t budget = I_Inventory->Slots().size();
    for (CCustomInventory::t_inv_slot* slot = I_Inventory->FirstSlot(); slot && keys.size() < budget;
         slot = I_Inventory->FindSlot(slot->next_slot_key))
        keys.push_back(slot->key);
    for (int32_t key : keys) {
        // A key collected earlier may be gone after another drop, hence the second lookup. Items
        // in either hand stay where they are.
        CCustomInventory::t_inv_slot* slot = I_Inventory->FindSlot(key);
        if (slot && slot->Object() && key != m_hand[0].inventory_key && key != m_hand[1].inventory_key)
            DropItem(slot, false, 1.0f, -1);
    }
    return 1;
}

int CCustomBaseAgent::ClearInventory()
{
    // Both hands are emptied before the slots they refer to are removed.
    ClearHand(E_CBA_HAND_RIGHT);
    ClearHand(E_CBA_HAND_LEFT);
    I_Inventory->RemoveLiveSlots();
    if (CCustomPlayerIface* player = Player())
        player->SetCameraAim(m_owner->GetCurrentTime(), false);
    return 1;
}

// ---- muzzles and reference matrices ----

void CCustomBaseAgent::GetHandReferenceMatrix(int32_t hand, Matrix44* out)
{
    // Set first so that the early return leaves the caller a valid matrix.
    out->SetIdentity();
    t_cba_hand* record = GetHand(hand);
    if (!record || !m_owner)
        return;
    // Starting from the owner's world matrix gives a usable frame for a hand without a bone.
    Matrix44 bone = m_owner->GetWorldMatrix();
    if (record->m_hand_bone)
        record->m_hand_bone->GetBoneMatrix(m_owner->GetWorldMatrix(), &bone);
    Matrix44 ref;
    ref.SetIdentity();
    CGameBase* game = m_owner->GetGameBase();
    // Twelve floats overwrite the start of the identity matrix and its last four stay. A missing
    // name or link leaves the identity, so the result is the bone matrix alone.
    if (const float* rows = game && record->m_ref_name.GetText() ? game->GetLinkInfo(record->m_ref_name.GetText())
                                                                  : nullptr)
        for (int i = 0; i < 12; ++i)
            ref.m[i] = rows[i];
    Matrix44Multiply(bone, ref, *out);
}

// which selects the muzzle: 0 the front one, 1 the back one. Any other value, or a muzzle not
// present, gives false.
bool CCustomBaseAgent::GetMuzzleMatrix(int32_t hand, Matrix44* out, int32_t which)
{
    t_cba_hand* record = GetHand(hand);
    CBoneInterface* muzzle = !record ? nullptr
                             : which == 0 ? record->m_muzzle.get()
                             : which == 1 ? record->m_back_muzzle.get()
                                          : nullptr;
    if (!muzzle)
        return false;
    Matrix44 frame;
    GetHandReferenceMatrix(hand, &frame);
    return muzzle->GetBoneMatrix(frame, out) != 0;
}

bool CCustomBaseAgent::GetMuzzlePosDir(int32_t hand, Vec3* position, Vec3* direction, int32_t which)
{
    Matrix44 muzzle;
    // On failure neither position nor direction is written.
    if (!GetMuzzleMatrix(hand, &muzzle, which))
        return false;
    *position = muzzle.GetTranslation();
    *direction = muzzle.GetAxisZ();
    return true;
}

// ---- pending impacts ----

void CCustomBaseAgent::AddPendingImpact(float time, const Vec3& position, const Vec3& direction, float magnitude)
{
    // Impacts are appended in call order, so with rising times the expired ones form a prefix and
    // the search can stop at the first live one. Expiry happens only here, not on reading.
    int32_t stale = 0;
    while (stale < m_pending_impact_count && m_pending_impacts[stale].time + kImpactLifetime < time)
        ++stale;
    // With three entries and one stale, entries 1 and 2 move to 0 and 1 and the new impact goes to
    // index 2.
    for (int32_t i = stale; i < m_pending_impact_count; ++i)
        m_pending_impacts[i - stale] = m_pending_impacts[i];
    m_pending_impact_count -= stale;
    // When the list is full of live impacts, the new one is dropped and the older ones stay.
    if (m_pending_impact_count >= kMaxPendingImpacts)
        return;
    m_pending_impacts[m_pending_impact_count++] = t_pending_impact{position, direction, magnitude, time};
}

// Returns a copy, which later shifts of the list do not touch. A bad index gives a default entry
// instead of an error.
CCustomBaseAgent::t_pending_impact CCustomBaseAgent::GetPendingImpact(int32_t i) const
{
    return i >= 0 && i < m_pending_impact_count ? m_pending_impacts[i] : t_pending_impact{};
}

// An amount of exactly 0.5 still belongs to class 1.
int32_t CCustomBaseAgent::GetStanceClass(int32_t stance) { return StanceCrouchAmount(stance) > 0.5f ? 2 : 1; }
