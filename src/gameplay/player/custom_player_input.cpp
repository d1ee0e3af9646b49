// The player's events: damage and kill, the game-play input actions (fire,
// aim, melee, grenade, use, reload, fire mode, crouch, grenade selection,
// bullet time) with the mouse-button block, the wheel's sniper zoom; control,
// crouching and the inventory queries the input handling and the HUD ask (the
// rounds also as the configuration path "ammo").
#include "gameplay/player/custom_player.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "game/base/game_base.h"
#include "game/input/input_records.h"
#include "gameobjects/object_events.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns the player's events into action requests and state flags. OnEvent handles damage itself
// and, while the player has control, passes input to OnInputBegin, OnInputEnd and OnInputAxis; a
// handler that returns 1 bypasses CAgentControlled, the others end in its OnEvent. The handlers
// share m_act_mode, which remembers held and toggled inputs between events. A press only files a
// request through SetNextAction and does not run the action itself. The inventory queries look up
// the right-hand slot anew on each call, and the choices to fire, reload or throw rest on them.
constexpr float kInputAlive = 0.001f;
constexpr uint32_t kInputDamageBit = 4;
constexpr float kCrouchMoveSpeed = 0.5f;

// The code is the first four bytes of the payload; memcpy reads them without relying on the
// payload's alignment.
int32_t ActionCode(const CGameObjectEvent& event)
{
    int32_t code = 0;
    std::memcpy(&code, event.payload, sizeof(code));
    return code;
}

}  // namespace

int CCustomPlayer::OnEvent(const CGameObjectEvent& event)
{
    switch (event.type) {
    case OE_DAMAGE:
        // Damage to a player who is already dead, or whose mask lacks the bit, is ignored but
        // still reported as handled.
        if ((GetSensationMask() & kInputDamageBit) && health > kInputAlive) {
            TakeDamage(event);
            CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
            if (CSceneVisitorCtx* visitor = scene ? scene->GetVisitorCtx() : nullptr)
                visitor->SetLastDamageTime(Now());
        }
        return 1;
    case OE_EXPLOSION_NOTICE:
        if ((GetSensationMask() & kInputDamageBit) && health > kInputAlive && health != kInvulnerable) {
            // Health drops to zero before the script event, so the handler sees the final value
            // and a second notice fails the check above.
            health = 0.0f;
            Event(EV_ON_TAKE_DAMAGE).Resolve();
            if (Event(EV_ON_TAKE_DAMAGE).GetBlock())
                Event(EV_ON_TAKE_DAMAGE).pcall(1, {});
        }
        return 1;
    case OE_INPUT_ACTION:
        if (HasControl())
            return OnInputBegin(event, ActionCode(event));
        break;
    case 12:
        if (HasControl())
            return OnInputEnd(event, ActionCode(event));
        break;
    case 13:
        if (HasControl())
            return OnInputAxis(event);
        break;
    default:
        break;
    }
    return CAgentControlled::OnEvent(event);
}

void CCustomPlayer::BlockMouseButtons(float time)
{
    // Nothing here ends the block: the first input press after kMouseBlockTime has passed clears
    // the flag in OnInputBegin.
    m_act_mode.block_mouse = 1;
    m_act_mode.block_time = time;
}

int CCustomPlayer::OnInputBegin(const CGameObjectEvent& event, int32_t code)
{
    if (m_act_mode.block_mouse) {
        if (Now() <= m_act_mode.block_time + kMouseBlockTime) {
            // Within the block only actions bound to the mouse are swallowed; the same press on
            // another device goes through.
            if (m_rules && m_rules->IsActionOnMouse(code))
                return 1;
        } else {
            m_act_mode.block_mouse = 0;
        }
    }
    const bool forced = m_act_mode.forced_crouch != 0;
    switch (code) {
    // A forced crouch swallows the jump. Otherwise jump and dive both leave the current view mode
    // for mode 0 and then go on to the base class.
    case kActJump:
        if (forced)
            return 1;
        [[fallthrough]];
    case kActDive:
        if (m_view_mode != 0)
            SetViewMode(0);
        break;
    case kInFire:
        OnFire();
        return 1;
    case kInAim: {
        m_aim_held = 1;
        // A running weapon change completes at once.
        if (auto* change = dynamic_cast<CCP_Action_ChangeWeapon*>(m_current))
            change->DoChange(Now());
        const npc_items::t_firearm_info weapon = HandWeapon();
        if (weapon.present) {
            // Mode 3 is also the one in which OnInputAxis lets the wheel change the zoom.
            const int32_t mode = weapon.scoped ? 3 : 2;
            if (CanEnterViewMode(mode))
                SetViewMode(mode);
        }
        return 1;
    }
    case kInMelee:
        if (HandWeapon().present && GetCurrentAction() != kActionMelee)
            SetNextAction(kActionMelee);
        break;
    case kInGrenade: {
        CCustomInventory::t_inv_slot* grenade = GetInventory()->FindSlot(m_used_grenade_key);
        // CanThrowGrenade does not look at the stock, so the piece count is tested here.
        if (CanThrowGrenade() && GetCurrentAction() != kActionNone && grenade && grenade->num_of_pieces >= 1)
            SetNextAction(kActionGrenade);
        return 1;
    }
    case kInUse:
        SetNextAction(kActionUse);
        return 1;
    case kInReload: {
        const npc_items::t_firearm_info weapon = HandWeapon();
        CCustomInventory::t_inv_slot* slot = HandSlot();
        if (weapon.present && slot) {
            // With a second weapon the rounds of both are compared with magazine_size. For a size
            // of 14, 7 + 5 = 12 requests a reload, while 7 + 7 = 14 does not.
            int32_t rounds = slot->ammo_in_weapon;
            if (CCustomInventory::t_inv_slot* second = GetInventory()->FindSlot(slot->second_slot_key))
                rounds += second->ammo_in_weapon;
            if (rounds != weapon.magazine_size)
                SetNextAction(kActionReload);
        }
        return 1;
    }
    case kInFireMode: {
        const npc_items::t_firearm_info weapon = HandWeapon();
        if (weapon.present) {
            // The flag flips first and is then forced to what the weapon supports: 0 without burst
            // fire, 1 with burst fire alone. Only a weapon with both modes really alternates.
            int32_t& toggle = m_act_mode.toggle_dose_shot;
            toggle = toggle ? 0 : 1;
            if (!weapon.burst_fire)
                toggle = 0;
            else if (!weapon.single_fire)
                toggle = 1;
        }
        break;
    }
    case kActCrouchHold:
        if (forced)
            return 1;
        if (CanCrouch())
            SetCrouch(true);
        break;
    case kActCrouchToggle: {
        if (forced)
            return 1;
        // The new state is stored only if the crouch was allowed, so a refused press does not put
        // the flag out of step with the stance.
        const int32_t toggled = m_act_mode.toggle_crouch ? 0 : 1;
        if (CanCrouch()) {
            SetCrouch(toggled != 0);
            m_act_mode.toggle_crouch = toggled;
        }
        break;
    }
    case kInNextGrenade:
        if (CCustomInventory::t_inv_slot* next = GetInventory()->NextGrenade(m_used_grenade_key))
            m_used_grenade_key = next->key;
        break;
    case kInBulletTime:
        // While a custom time scale is in use the press is consumed and bullet time stays as it
        // is.
        if (m_rules && m_rules->IsUsingCustomTimeScale())
            return 1;
        if (m_rules && m_bullet_time_enabled) {
            if (m_rules->IsBulletTime())
                m_rules->SetBulletTime(0);
            else if (m_rules->CanStartBulletTime())
                m_rules->SetBulletTime(1);
        }
        break;
    default:
        break;
    }
    return CAgentControlled::OnEvent(event);
}

void CCustomPlayer::OnFire()
{
    // Set before the early returns, so the trigger counts as held even when no shot follows;
    // OnInputEnd clears it.
    m_act_mode.fire_held = 1;
    const npc_items::t_firearm_info weapon = HandWeapon();
    // A shot winding down takes no further trigger; a running cycle keeps it until it is over.
    auto* shot = dynamic_cast<CCP_Action_ShotFromGun*>(m_current);
    if (!weapon.present || (shot && shot->GetState() == 4))
        return;
    if (CanFire(false)) {
        SetNextAction(kActionShoot);
        return;
    }
    // With rounds still loaded the refusal had another cause, such as disabled shots or a running
    // reload, so neither a reload nor a melee attack is requested.
    CCustomInventory::t_inv_slot* slot = HandSlot();
    if (slot && slot->ammo_in_weapon > 0)
        return;
    if (HasReserveAmmo()) {
        SetNextAction(kActionReload);
        return;
    }
    // Reached with an empty weapon and no reserve. Autoswap with another weapon takes precedence
    // over melee and is requested through the reload action; melee needs a target in reach.
    const bool swap = m_rules && m_rules->GetAutoswap() && HasOtherWeapon();
    if (!swap && HasMeleeTarget()) {
        if (GetCurrentAction() != kActionMelee)
            SetNextAction(kActionMelee);
    } else if (swap) {
        SetNextAction(kActionReload);
    }
}

int CCustomPlayer::OnInputEnd(const CGameObjectEvent& event, int32_t code)
{
    switch (code) {
    case kInFire:
        m_act_mode.fire_held = 0;
        break;
    case kInAim:
        m_aim_held = 0;
        // If mode 0 is refused at this moment, the view stays as it is although the aim input is
        // no longer held.
        if (m_view_mode != 0 && CanEnterViewMode(0))
            SetViewMode(0);
        return 1;
    case kActCrouchHold:
        if (m_act_mode.forced_crouch)
            return 1;
        if (CanCrouch())
            SetCrouch(false);
        // Cleared even when standing up was refused, so the next toggle press asks for a crouch.
        m_act_mode.toggle_crouch = 0;
        break;
    default:
        break;
    }
    return CAgentControlled::OnEvent(event);
}

int CCustomPlayer::OnInputAxis(const CGameObjectEvent& event)
{
    t_input_event input;
    std::memcpy(&input, event.payload, sizeof(input));
    if (input.type == INPUT_EVENT_WHEEL && m_view_mode == 3) {
        // The floor of 1 keeps the division below valid when the setting is zero or negative. With
        // 4 steps a notch is 0.25, so a zoom of 0.5 goes to 0.75 or 0.25, and the clamp holds it
        // within 0 to 1.
        const int32_t steps = std::max(m_player_globals[PG_NUM_ZOOM_CHANGE_STEPS].AsInt(), 1);
        const float sign = int32_t(input.w[7]) >= 0 ? 1.0f : -1.0f;
        m_act_mode.sniper_zoom = std::clamp(m_act_mode.sniper_zoom + sign / float(steps), 0.0f, 1.0f);
        return 1;
    }
    // Movement while fire is held is not passed on, so it cannot stop the recoil kicks.
    if (input.type == INPUT_EVENT_MOUSE_MOVE && !m_act_mode.fire_held)
        OnMouseMove(event);
    return CAgentControlled::OnEvent(event);
}

// ---- control ----

void CCustomPlayer::EnableControl(bool enable, bool camera)
{
    CEngineCore* core = GetGameBase() ? GetGameBase()->GetCore() : nullptr;
    if (enable) {
        if (core)
            core->SetDrawSensationMarked(1);
        m_player_control_enabled = 1;
        if (camera && m_rules && GetSceneObj())
            m_rules->PushPlayerCamera(GetSceneObj()->GetId());
        SetControlsEnabled(1);
        return;
    }
    if (core)
        core->SetDrawSensationMarked(0);
    // This is only a request: the running action can still refuse it when StepActions weighs the
    // two.
    SetNextAction(kActionIdle);
    if (m_rules)
        m_rules->SetBulletTime(0);
    SetViewMode(1);
    if (camera && m_rules)
        m_rules->PopPlayerCamera();
    m_player_control_enabled = 0;
    SetControlsEnabled(0);
}

// Tells whether a shot may start. ignore_action skips both the reload check and the empty-magazine
// check, leaving only m_shots_enabled. An empty hand also yields true, so OnFire tests for a
// weapon first.
bool CCustomPlayer::CanFire(bool ignore_action)
{
    if (!m_shots_enabled)
        return false;
    if (!ignore_action && GetCurrentAction() == kActionReload)
        return false;
    CCustomInventory::t_inv_slot* slot = HandSlot();
    // Only magazine weapons are stopped by zero loaded rounds, unless the slot has infinite ammo;
    // a weapon without magazines passes.
    if (!ignore_action && slot && slot->ammo_in_weapon <= 0 && HandWeapon().uses_magazines)
        return slot->infinity_ammo != 0;
    return true;
}

// Needs bullet time to be enabled, unlike CanJump; bare hands do not prevent either move.
int CCustomPlayer::CanDive()
{
    if (!m_rules || !m_bullet_time_enabled)
        return 0;
    const npc_items::t_firearm_info weapon = HandWeapon();
    return !weapon.present || weapon.move_200_allowed;
}

int CCustomPlayer::CanJump()
{
    const npc_items::t_firearm_info weapon = HandWeapon();
    return !weapon.present || weapon.move_197_allowed;
}

// ---- stance ----

void CCustomPlayer::SetCrouch(bool on)
{
    ETunable height = kCDHeight, radius = kCDRadius;
    if (on) {
        Vec3 velocity;
        GetMoveVelocity(&velocity);
        // The full 3D speed counts, so falling is movement too. A speed of 0.3 picks the still
        // crouch size and 2.0 the moving one. The choice is made once per call and does not follow
        // later speed changes.
        const bool moving = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z) >
                            kCrouchMoveSpeed;
        height = moving ? kCDHeightCrouchedMove : kCDHeightCrouched;
        radius = moving ? kCDRadiusCrouchedMove : kCDRadiusCrouched;
    }
    SetCollisionSize(Tunable(height).AsFloat(), Tunable(radius).AsFloat());
}

bool CCustomPlayer::CanCrouch() { return GetCurrentAction() != kActionDie && CanAim(); }

int32_t CCustomPlayer::GetStance() { return GetCrouch() > 0.5f ? 2 : 1; }

// ---- inventory queries ----

CCustomInventory::t_inv_slot* CCustomPlayer::HandSlot()
{
    // A negative key means that the hand holds nothing, so callers must expect null.
    const int32_t key = GetHandKey(E_CBA_HAND_RIGHT);
    return key < 0 ? nullptr : GetInventory()->FindSlot(key);
}

npc_items::t_firearm_info CCustomPlayer::HandWeapon()
{
    CCustomInventory::t_inv_slot* slot = HandSlot();
    return npc_items::ReadFirearmInfo(slot ? slot->Object() : nullptr);
}

// Fills all three outputs, which must not be null; they stay zero without a weapon in hand.
void CCustomPlayer::GetAmmoInfo(int32_t* rounds, int32_t* reserve, int32_t* magazine)
{
    *rounds = *reserve = *magazine = 0;
    CCustomInventory::t_inv_slot* slot = HandSlot();
    const npc_items::t_firearm_info weapon = HandWeapon();
    if (!slot || !weapon.present)
        return;
    *rounds = slot->ammo_in_weapon;
    if (CCustomInventory::t_inv_slot* second = GetInventory()->FindSlot(slot->second_slot_key))
        *rounds += second->ammo_in_weapon;
    const int32_t pool = slot->ammo_pool ? slot->ammo_pool->count : 0;
    // A reserve of -1 marks a weapon without magazines, whose pool counts as loaded. With 5 rounds
    // loaded and 20 in the pool, a magazine weapon gives 5 and 20, any other gives 25 and -1.
    if (weapon.uses_magazines) {
        *reserve = pool;
    } else {
        *reserve = -1;
        *rounds += pool;
    }
    *magazine = weapon.magazine_size;
}

bool CCustomPlayer::ReadCVar(const CNTuple& path, CNTuple& value)
{
    if (path.GetSize() != 1 || !path.IsString(0, "ammo"))
        return CScriptObject::ReadCVar(path, value);
    int32_t rounds = 0, reserve = -1, magazine = 0;
    GetAmmoInfo(&rounds, &reserve, &magazine);
    // The value is the total of loaded and reserve rounds. The -1 marker is left out of the sum,
    // so both kinds of weapon in the 5 and 20 case read 25.
    return value.GetSize() >= 1 && value.SetFloat(0, float(rounds + (reserve > 0 ? reserve : 0))) != 0;
}

bool CCustomPlayer::IsBurstFireActive() { return m_act_mode.toggle_dose_shot && HandWeapon().burst_fire; }

bool CCustomPlayer::HasReserveAmmo()
{
    CCustomInventory::t_inv_slot* slot = HandSlot();
    return slot && HandWeapon().present && slot->ammo_pool && slot->ammo_pool->count > 0;
}

bool CCustomPlayer::HasOtherWeapon()
{
    CCustomInventory* inventory = GetInventory();
    const int32_t hand_key = GetHandKey(E_CBA_HAND_RIGHT);
    for (auto& [key, slot] : inventory->Slots())
        if (slot.category >= 1 && slot.category <= 5 && inventory->IsSlotUsable(&slot, false))
            return key != hand_key;
    for (auto& [key, slot] : inventory->Slots())
        if (slot.category == 6 && inventory->IsSlotUsable(&slot, false))
            return key != hand_key;
    return false;
}

// Returns null without rules, without a hit, or when the object hit is not an agent.
// HasMeleeTarget passes null for point and direction because it needs only the answer.
CCustomAgent* CCustomPlayer::FindMeleeTarget(Vec3* point, Vec3* direction)
{
    CGameObject* hit =
        m_rules ? m_rules->LookLineHit(0, GetSceneObj(), kMeleeProbeHeight, kMeleeProbeLength, point, direction)
                : nullptr;
    return dynamic_cast<CCustomAgent*>(hit);
}

bool CCustomPlayer::HasMeleeTarget()
{
    return FindMeleeTarget(nullptr, nullptr) != nullptr;
}

bool CCustomPlayer::CanThrowGrenade()
{
    // A negative key means no grenade is selected. The player must also stand on the ground and
    // not be reloading.
    if (m_used_grenade_key < 0 || GetCurrentAction() == kActionReload || GetMoveState() != kGround)
        return false;
    const npc_items::t_firearm_info weapon = HandWeapon();
    return !weapon.present || weapon.kind != 5;
}
