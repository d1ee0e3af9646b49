// Kind 1, the weapon change: the slot each mode chooses and how it goes into
// the hands.
#include "gameplay/player/custom_player.h"

namespace {

using Slot = CCustomInventory::t_inv_slot;

// The first usable slot, trying categories 6 down to 1.
Slot* BestSlot(CCustomInventory* inventory)
{
    // Category is the outer loop, so a usable slot of category 5 beats one of category 2 wherever
    // they stand in the inventory. Within one category the container's order decides.
    for (int32_t category = 6; category >= 1; --category)
        for (auto& [key, slot] : inventory->Slots())
            if (int32_t(slot.category) == category && inventory->IsSlotUsable(&slot, false))
                return &slot;
    return nullptr;
}

}  // namespace

// State 0 opens the gesture and books the change, state 1 waits for the event, and DoChange moves
// on to 2. State 2 queues the idle action and enters 3, where other actions may take over.
bool CCP_Action_ChangeWeapon::Update(float time)
{
    switch (m_state) {
    case 0:
        m_player->OpenActionWindow(kGesture);
        if (Schedule(time + kChangeDelay, kEventChangeWeapon))
            m_state = 1;
        break;
    case 2:
        m_player->SetNextAction(CCustomPlayer::kActionIdle);
        m_state = 3;
        break;
    default: break;
    }
    return true;
}

bool CCP_Action_ChangeWeapon::CanBeReplacedBy(CCP_Action* next, bool* keep)
{
    *keep = false;
    // Before state 3 only dying may cut in, so the hands are not left halfway through a change.
    return m_state == 3 || next->GetKind() == CCustomPlayer::kActionDie;
}

bool CCP_Action_ChangeWeapon::OnGameEvent(int32_t code, int32_t /*parameter*/, float time)
{
    if (code != kEventChangeWeapon)
        return false;
    DoChange(time);
    return true;
}

void CCP_Action_ChangeWeapon::DoChange(float /*time*/)
{
    // Guards against an event that arrives when no change is waiting, such as a second one after
    // the state has moved to 2.
    if (m_state != 1)
        return;
    // Whatever the mode finds, the change is over: a change left in state 1 would block every
    // later action.
    m_state = 2;
    CCustomInventory* inventory = m_player->GetInventory();
    Slot* r = m_player->HandSlot();
    Slot* s = nullptr;
    switch (m_param.mode) {
    case kStep:
        // Stepping needs a slot in the hand to start from. A direction of 0 counts as forward.
        s = r ? inventory->FindNextSlot(r, m_param.direction >= 0, true) : nullptr;
        break;
    case kByKey: s = inventory->FindSlot(m_param.key); break;
    case kPairByKey:
        // This mode fills both hands itself and returns, bypassing the checks and hand clearing
        // below.
        m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_LEFT, inventory->GetSecondSlotKey(m_param.key));
        m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, m_param.key);
        return;
    case kByCategoryIndex:
        s = inventory->NthSlotOfCategory(m_param.search_category, m_param.search_index);
        break;
    case kNextInCategory:
        if (!r)
            return;
        s = inventory->FindNextInCategory(int32_t(r->category), r->category_idx);
        if (s && !inventory->IsSlotUsable(s, false))
            s = nullptr;
        break;
    case kBest:
        // Categories 1-5 first, stepping down from the best; category 6 only without any.
        s = BestSlot(inventory);
        // If the best slot is of category 6, this walks backward until a usable slot of categories
        // 1 to 5 turns up or the slots run out.
        while (s && (s->category < 1 || s->category > 5 || !inventory->IsSlotUsable(s, false)))
            s = inventory->FindNextSlot(s, false, false);
        if (!s)
            s = inventory->LastSlotOfCategory(6, true);
        break;
    default: break;
    }
    if (!s || s == r)
        return;
    m_param.category = int32_t(s->category);
    // Category 7 never reaches the hands here: a grenade is only remembered by its key and the
    // current weapon stays.
    if (s->category == 7) {
        if (s->Object() && inventory->IsGrenade(s->key))
            m_player->m_used_grenade_key = s->key;
        return;
    }
    CCustomBaseAgent::t_cba_hand* hand = m_player->GetHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    // Read before the hands are cleared, because it describes the outgoing weapon.
    const bool pair = hand && hand->m_dual;
    const bool dual = s->second_slot_key != -1;
    m_player->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    // The left hand is emptied if either the old or the new weapon uses it; otherwise going from a
    // pair to a single gun would leave the second gun behind.
    if (dual || pair)
        m_player->ClearHand(CCustomBaseAgent::E_CBA_HAND_LEFT);
    if (dual) {
        Slot* second = inventory->FindSlot(s->second_slot_key);
        // When the second slot cannot be found, the left hand gets the first gun's key.
        m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_LEFT, second ? second->key : s->key);
    }
    m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, s->key);
}
