// Kind 2, the reload: the refill from the reserve (or the cheat's), the
// gesture by weapon type, and the empty weapon's click and autoswap.
#include "gameplay/player/custom_player.h"

#include <algorithm>

namespace {

using Slot = CCustomInventory::t_inv_slot;

// Moves up to the capacity's free room from the slot's own pool into the weapon → the rounds moved.
int32_t TakeFromPool(Slot* slot, int32_t capacity)
{
    if (!slot || !slot->ammo_pool)
        return 0;
    // With a capacity of 30, 12 rounds loaded and 10 in the pool, the room is 18 and 10 are moved,
    // leaving 22 and 0. An overfilled weapon has negative room and takes nothing; the inner max
    // keeps a negative pool from turning the clamp's bounds around.
    const int32_t taken = std::clamp(capacity - slot->ammo_in_weapon, 0, std::max(slot->ammo_pool->count, 0));
    slot->ammo_in_weapon += taken;
    slot->ammo_pool->count -= taken;
    return taken;
}

}  // namespace

int32_t CCP_Action_Reload::Gesture(int32_t weapon_type, bool pair)
{
    switch (weapon_type) {
    case 0: return pair ? 10 : 9;
    case 2: return 8;
    case 3: return 11;
    case 4: return pair ? 10 : 7;
    default: return 7;
    }
}

// State 0 refills once, and Refill picks what follows: 1 to wait for a gesture, or 2 when there is
// none to wait for.
bool CCP_Action_Reload::Update(float /*time*/)
{
    switch (m_state) {
    case 0: Refill(); break;
    case 1:
        if (!m_player->IsActionWindowClosed())
            break;
        // Refill dropped the view to mode 0 for the gesture; a weapon of kind 3 gets mode 3 back
        // if aim is still held.
        if (m_player->IsAimHeld() && m_player->HandWeapon().kind == 3 && m_player->CanEnterViewMode(3))
            m_player->SetViewMode(3);
        m_state = 2;
        break;
    case 2:
        // Holding fire through the reload leads straight back into shooting.
        m_player->SetNextAction(m_player->m_act_mode.fire_held ? CCustomPlayer::kActionShoot
                                                                : CCustomPlayer::kActionIdle);
        break;
    default: break;
    }
    return true;
}

void CCP_Action_Reload::Refill()
{
    // Whatever happens below, state 0 is left: a reload that moved nothing and found the weapon
    // not empty would otherwise never end, and the player could never fire again.
    m_state = 2;
    Slot* slot = m_player->HandSlot();
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    if (!slot || !weapon.present)
        return;
    CCustomInventory* inventory = m_player->GetInventory();
    Slot* second = inventory->FindSlot(slot->second_slot_key);
    const bool dual = slot->second_slot_key != -1;
    // The magazine size covers both guns of a dual weapon: 30 gives each a capacity of 15.
    const int32_t capacity = dual ? weapon.magazine_size / 2 : weapon.magazine_size;
    const int32_t reserve = slot->ammo_pool ? slot->ammo_pool->count : 0;
    IPlayerRules* rules = m_player->Rules();
    const Vec3 position = m_player->GetWorldMatrix().GetTranslation();
    if (reserve > 0 || m_player->m_cheat_infinity_ammo) {
        bool refilled = false;
        if (m_player->m_cheat_infinity_ammo) {
            // The cheat sets the counts outright instead of drawing on the pool, which is itself
            // reset to the weapon's cheat reserve.
            slot->ammo_in_weapon = capacity;
            if (second)
                second->ammo_in_weapon = capacity;
            if (slot->ammo_pool)
                slot->ammo_pool->count = weapon.cheat_reserve;
            // Decides whether sound and gesture follow; under the cheat, a weapon without
            // magazines is refilled silently.
            refilled = weapon.uses_magazines;
        } else {
            int32_t moved = TakeFromPool(slot, capacity);
            if (second) {
                moved += TakeFromPool(second, capacity);
                const int32_t average = (slot->ammo_in_weapon + second->ammo_in_weapon) / 2;
                slot->ammo_in_weapon = second->ammo_in_weapon = average;
            }
            refilled = moved > 0;
        }
        // The rounds are already in place here. In bullet time the reload therefore takes effect
        // without sound or gesture, and state 2 ends it on the next update.
        if (!refilled || (rules && rules->IsBulletTime()))
            return;
        m_player->SetViewMode(0);
        if (rules && *weapon.reload_sound.GetTextOrEmpty())
            rules->PlaySoundAt(weapon.reload_sound.GetText(), position);
        CCustomBaseAgent::t_cba_hand* hand = m_player->GetHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        // State 1 is entered only if the window opened; otherwise there would be no gesture to
        // wait for.
        if (m_player->OpenActionWindow(Gesture(weapon.kind, hand && hand->m_dual)))
            m_state = 1;
        return;
    }
    // Reached only without reserve and cheat. If either gun still has rounds, the weapon is not
    // empty and the reload ends without a click.
    if (slot->ammo_in_weapon > 0 || (second && second->ammo_in_weapon > 0))
        return;
    if (rules && *weapon.empty_sound.GetTextOrEmpty())
        rules->PlaySoundAt(weapon.empty_sound.GetText(), position);
    // Autoswap asks for the next weapon in the category of the one in hand, which the change looks
    // up itself when its event fires.
    if (rules && rules->GetAutoswap()) {
        m_player->SetViewMode(0);
        t_action_param next;
        next.mode = CCP_Action_ChangeWeapon::kNextInCategory;
        m_player->SetNextAction(CCustomPlayer::kActionWeaponChange, &next);
    }
}

bool CCP_Action_Reload::CanBeReplacedBy(CCP_Action* next, bool* keep)
{
    *keep = false;
    // A weapon change may interrupt the gesture at no cost in ammunition, since Refill moved the
    // rounds before the gesture began.
    return m_state == 2 || next->GetKind() == CCustomPlayer::kActionDie ||
           next->GetKind() == CCustomPlayer::kActionWeaponChange;
}
