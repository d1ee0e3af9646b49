// Kind 3, the shooting: the raise, the fire cycle with its rates and bursts
// and the lowering, each round's target vetting and registered bullets, the
// shot gesture, and the empty weapon's click.
#include "gameplay/player/custom_player.h"

#include "game/base/game_base.h"
#include "gameobjects/game_utils.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/ai/shot_spread.h"
#include "scene/object/scene_object.h"

#include <algorithm>

namespace {

using Slot = CCustomInventory::t_inv_slot;

constexpr float kTwoPi = 6.2831853f;
// A crosshair point closer to the muzzle than this gives no way to fire along: the screen
// centre's own direction serves.
constexpr float kShortestAim = 0.001f;

// A slot with infinite ammunition counts as loaded even when its counter stands at 0.
bool HasRound(const Slot* slot) { return slot->ammo_in_weapon > 0 || slot->infinity_ammo != 0; }

}  // namespace

// Only types 0 and 4 pick their layer by hand; the others use layer 2. For example, type 4 in hand
// 0 of a dual weapon with hold state 6 gives layer 1 and gesture 3, while hand 1 would give layer
// 0.
void CCP_Action_ShotFromGun::Gesture(int32_t weapon_type, int32_t hand, bool dual, int32_t hold_state,
                                     int32_t* gesture, int32_t* layer)
{
    if (weapon_type != 0 && weapon_type != 4)
        *layer = 2;
    else if (hand == 1)
        *layer = 0;
    else
        *layer = dual ? 1 : 2;
    const bool braced = hold_state == 6;
    switch (weapon_type) {
    case 0: *gesture = 2; break;
    case 1:
    case 3:
    case 4: *gesture = braced ? 3 : 0; break;
    default: *gesture = braced ? 3 : 1; break;
    }
}

// Resets the run's state but leaves m_refused_weapon alone, so pulling the trigger again on the
// same refused weapon does not repeat its error.
bool CCP_Action_ShotFromGun::Start(float time)
{
    m_state = 0;
    m_player->ResetCameraKick();
    m_player->SetAiming(time, true);
    m_cycle_done = m_finished = false;
    m_last_shot_time = 0.0f;
    // A negative time means no click yet, so the first one is not held back by the interval.
    m_last_click_time = -1.0f;
    return true;
}

void CCP_Action_ShotFromGun::Finish()
{
    // State 4 calls this on each update until another action takes over; the flag lets the aim be
    // lowered only once.
    if (m_finished)
        return;
    m_finished = true;
    m_player->ResetCameraKick();
    m_player->SetAiming(m_player->GetGameBase() ? m_player->GetGameBase()->GetTime() : 0.0f, false);
}

// The usual path is raise (0, 5), fire (2), cycle (3), lowering (6) and end (4). State 1 has no
// case here: it idles while the requested reload takes over.
bool CCP_Action_ShotFromGun::Update(float time)
{
    // Checked ahead of the switch, so losing the weapon ends the action from whatever state it is
    // in.
    if (!m_player->HandWeapon().present)
        m_state = 4;
    switch (m_state) {
    case 0: Raise(time); break;
    case 5: Raising(time); break;
    // Fire leaves state 2 before it returns, so an update finds it only after CanBeReplacedBy has
    // set it for a new trigger pull.
    case 2: Fire(time); break;
    case 3: Cycle(time); break;
    case 6:
        if (time >= m_lower.end)
            m_state = 4;
        break;
    case 4:
        Finish();
        m_player->SetNextAction(CCustomPlayer::kActionIdle);
        break;
    default: break;
    }
    return true;
}

void CCP_Action_ShotFromGun::Raise(float time)
{
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    // Without a raise sequence, or if it fails to play, the first shot goes off in this same
    // update.
    if (weapon.shot_start_anim.GetText() && PlaySequence(weapon.shot_start_anim, time, 0.0f, &m_raise, &m_lower))
        m_state = 5;
    else
        Fire(time);
}

void CCP_Action_ShotFromGun::Raising(float time)
{
    if (time >= m_raise.end) {
        Fire(time);
        return;
    }
    // Fire let go while the weapon comes up: it goes down again from where it is.
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    // Passing m_raise as the other sequence shortens the lowering by what the raise had left. If
    // the lowering cannot play, the raise runs on and the shot is fired.
    if (!m_player->m_act_mode.fire_held && weapon.shot_end_anim.GetText() &&
        PlaySequence(weapon.shot_end_anim, time, 0.0f, &m_lower, &m_raise))
        m_state = 6;
}

// Starts one sequence in place of another. The field end is when the action may go on, and over is
// when the animation itself runs out. With a length of 1.0, no cut and 0.6 left of the other, end
// is 0.4 from now and over is 1.0 from now.
bool CCP_Action_ShotFromGun::PlaySequence(const CSharedStr& node, float time, float cut, t_sequence* into,
                                          t_sequence* other)
{
    float length = 0.0f;
    const CObjRef sequence = m_player->PlayShotSequence(node.GetText(), &length);
    // Returning before anything is changed leaves the other sequence running when the new one
    // cannot start.
    if (!sequence.Get())
        return false;
    // Must be worked out before Stop, which resets the other sequence along with its over time.
    const float remaining = other->ref.Get() ? std::max(0.0f, other->over - time) : 0.0f;
    Stop(other);
    into->ref = sequence;
    into->end = time + std::max(0.0f, length - cut - remaining);
    into->over = time + length;
    return true;
}

void CCP_Action_ShotFromGun::Stop(t_sequence* sequence)
{
    m_player->StopShotSequence(sequence->ref);
    *sequence = t_sequence();
}

void CCP_Action_ShotFromGun::Cycle(float time)
{
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    const bool burst = m_player->IsBurstFireActive();
    // Held fire repeats only for automatic weapons or bursts. Other weapons need a fresh trigger
    // pull, which comes in through CanBeReplacedBy.
    if (m_cycle_done && m_player->m_act_mode.fire_held && m_player->CanFire(true) &&
        (weapon.automatic_fire || burst)) {
        Fire(time);
        return;
    }
    if (weapon.shot_end_anim.GetText() && time > m_lowering_time) {
        Stop(&m_lower);
        // An empty sequence has nothing remaining, so this lowering is shortened by the fixed cut
        // alone.
        t_sequence none;
        if (PlaySequence(weapon.shot_end_anim, time, kLowerCut, &m_lower, &none)) {
            m_state = 6;
            return;
        }
        // A lowering that cannot play leaves the weapon up until the timeout below.
        Stop(&m_raise);
    }
    // The way out for weapons without a lowering sequence, counted from the start of the last
    // cycle.
    if (time > m_last_shot_time + m_timeout)
        m_state = 4;
}

float CCP_Action_ShotFromGun::RoundsPerMinute(const npc_items::t_firearm_info& weapon)
{
    float rate = float(m_player->IsBurstFireActive() ? weapon.burst_rate : weapon.single_rate);
    // Returned before the clamp, which would otherwise lift a missing rate to the minimum in
    // bullet time and hide it from Fire's check.
    if (rate <= 0.0f)
        return rate;
    IPlayerRules* rules = m_player->Rules();
    if (rules && rules->IsBulletTime())
        rate = std::clamp(rate * kBulletTimeRateScale, kMinRate, kMaxRate);
    return rate;
}

// Prepares one whole cycle: evens out the ammunition, checks rounds and rate, then books the
// rounds and the end of the cycle as events. The bullets themselves come later, through OnRound.
void CCP_Action_ShotFromGun::Fire(float time)
{
    m_state = 2;
    m_cycle_done = false;
    Slot* slot = m_player->HandSlot();
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    if (!slot || !weapon.present) {
        m_state = 4;
        return;
    }
    Slot* second = m_player->GetInventory()->FindSlot(slot->second_slot_key);
    if (second) {
        // Both guns are evened out without losing a round: 7 and 2 make 9, so the second gets 4
        // and the first keeps 5.
        const int32_t sum = slot->ammo_in_weapon + second->ammo_in_weapon;
        second->ammo_in_weapon = sum / 2;
        slot->ammo_in_weapon = sum - second->ammo_in_weapon;
    }
    // A weapon without magazines loads straight from its reserve when empty, so it skips the
    // reload action. With a magazine size of 5 and 3 in the pool, it takes 3.
    if (!weapon.uses_magazines && slot->ammo_in_weapon <= 0 && slot->ammo_pool) {
        const int32_t taken = std::clamp(slot->ammo_pool->count, 0, weapon.magazine_size);
        slot->ammo_in_weapon += taken;
        slot->ammo_pool->count -= taken;
    }
    // Checking the first gun is enough for counted rounds, because the split above gives it the
    // odd one.
    if (!HasRound(slot)) {
        m_state = 1;
        m_player->SetNextAction(CCustomPlayer::kActionReload);
        return;
    }
    const float rate = RoundsPerMinute(weapon);
    if (rate <= 0.0f) {
        // A weapon that cannot cycle is reported once while it stays selected.
        CSceneObject* object = slot->Object();
        if (m_refused_weapon != object)
            m_player->Error("Weapon '%s' has no rate of fire; it cannot shoot", object ? object->GetName() : "");
        m_refused_weapon = object;
        m_state = 4;
        return;
    }
    const bool burst = m_player->IsBurstFireActive();
    const int32_t count = burst ? std::max<int32_t>(weapon.burst_count, 1) : 1;
    // The rate counts cycles, not single rounds, during a burst. At a rate of 120 with a burst of
    // 3, the cycle lasts 0.5 and the rounds are about 0.167 apart, the last one leaving a full
    // spacing before the cycle ends.
    const float cycle = 60.0f / rate;
    const float spacing = cycle / float(count);
    // Settled once for the whole burst; OnRound checks the ammunition again for each round.
    const bool second_fires = second && HasRound(second);
    for (int32_t i = 0; i < count; ++i) {
        const float at = time + float(i) * spacing;
        if (!ScheduleWith(at, kEventFireRound, 0) ||
            (second_fires && !ScheduleWith(at + weapon.second_delay, kEventFireRound, 1))) {
            m_state = 4;
            return;
        }
    }
    if (!ScheduleWith(time + cycle, kEventShotCycleOver, 0)) {
        m_state = 4;
        return;
    }
    m_last_shot_time = time;
    m_timeout = m_player->PlayerGlobal(CCustomPlayer::PG_FINISH_SHOT_WEAPON_TIMEOUT).AsFloat();
    m_state = 3;
}

// A new trigger pull never replaces the action. During a cycle it is kept waiting; once the cycle
// is over it is dropped and state 2 makes the next update fire. Any other action is let in at
// once.
bool CCP_Action_ShotFromGun::CanBeReplacedBy(CCP_Action* next, bool* keep)
{
    if (next->GetKind() == CCustomPlayer::kActionShoot) {
        // Another trigger: it fires once the cycle is over, and waits for that until then.
        *keep = !(m_state == 3 && m_cycle_done);
        if (!*keep)
            m_state = 2;
        return false;
    }
    // The aim is lowered on the way out unless the weapon keeps it or the view is in mode 2.
    if (!m_player->HandWeapon().keep_aim && m_player->GetViewMode() != 2)
        m_player->SetAiming(m_player->GetGameBase() ? m_player->GetGameBase()->GetTime() : 0.0f, false);
    return true;
}

bool CCP_Action_ShotFromGun::OnGameEvent(int32_t code, int32_t parameter, float time)
{
    if (code == kEventShotCycleOver) {
        // Only marks the cycle as over. Whether to fire again or lower the weapon is decided by
        // Cycle on a later update.
        m_cycle_done = true;
        return true;
    }
    if (code != kEventFireRound)
        return false;
    OnRound(time, parameter);
    return true;
}

void CCP_Action_ShotFromGun::OnRound(float time, int32_t hand)
{
    // The hand is looked up when the event arrives, as its content may have changed since Fire
    // booked the round.
    Slot* slot = m_player->GetInventory()->FindSlot(m_player->GetHandKey(hand));
    if (!slot)
        return;
    // A burst is booked without counting rounds: with 2 left, a burst of 3 fires twice and clicks
    // on the third.
    if (!HasRound(slot)) {
        Click(time);
        return;
    }
    // With shots disabled the round passes silently, using no ammunition and making no click.
    if (!m_player->m_shots_enabled)
        return;
    CSceneObject* model = slot->Object();
    const char* name = model ? model->GetName() : nullptr;
    if (!ShotFromGun(time, hand, name ? name : "")) {
        Click(time);
        return;
    }
    m_player->ApplyShotRecoil(time);
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    int32_t gesture = 0, layer = 0;
    Gesture(weapon.kind, hand, slot->second_slot_key != -1, m_player->GetWeaponKind(), &gesture, &layer);
    m_player->ForwardToBiped(gesture, layer);
    // The spent case leaves the weapon's ejection port (a launcher has none).
    if (model)
        m_player->EjectShell(model, model->GetWorldTM());
}

void CCP_Action_ShotFromGun::Click(float time)
{
    // Limits the sound when several booked rounds find the weapon empty in quick succession.
    if (m_last_click_time >= 0.0f && time - m_last_click_time < kEmptyClickInterval)
        return;
    m_last_click_time = time;
    const npc_items::t_firearm_info weapon = m_player->HandWeapon();
    if (IPlayerRules* rules = m_player->Rules(); rules && weapon.empty_sound.GetText())
        rules->PlaySoundAt(weapon.empty_sound.GetText(), m_player->GetWorldMatrix().GetTranslation());
}

bool CCP_Action_ShotFromGun::ShotFromGun(float time, int32_t hand, const char* name)
{
    CCustomInventory* inventory = m_player->GetInventory();
    Slot* slot = inventory->FindSlot(m_player->GetHandKey(hand));
    Slot* first = m_player->HandSlot();
    if (!slot)
        return false;
    // The second gun of a dual weapon shoots with the first one's data.
    const bool second_gun = hand == 1 && first && first->second_slot_key == slot->key;
    const npc_items::t_firearm_info weapon = npc_items::ReadFirearmInfo(second_gun ? first->Object() : slot->Object());
    if (!weapon.present)
        return false;
    Vec3 origin, direction;
    // Target selection comes before the round is taken, so a refused shot costs no ammunition.
    if (HasRound(slot) && (!m_player->ScreenCentreRay(&origin, &direction) ||
                           !m_player->SelectShotTarget(origin, direction)))
        return false;
    // The check keeps an infinite slot at 0 from going negative.
    if (slot->ammo_in_weapon > 0)
        --slot->ammo_in_weapon;
    IPlayerRules* rules = m_player->Rules();
    float sound_length = 0.0f;
    if (rules && weapon.shot_sound.GetText())
        sound_length = rules->PlayTimedSoundAt(weapon.shot_sound.GetText(), m_player->GetWorldMatrix().GetTranslation());
    // Cycle does not start the lowering before this moment, which lets most of the shot's sound
    // play out first; without a sound the length counts as 0.
    m_lowering_time = time + sound_length - kLowerBeforeSoundEnd;
    Vec3 muzzle, muzzle_direction;
    if (!m_player->GetMuzzlePosDir(hand, &muzzle, &muzzle_direction, 0))
        return false;
    const int32_t view = m_player->GetViewMode();
    if (m_player->IsAiming() && view != 3 && weapon.muzzle_flash)
        WeaponMuzzleEffect(m_player->GetGameBase(), muzzle, muzzle_direction, m_player);
    // A launcher sends off one projectile; other kinds register bullets with the scene.
    if (weapon.kind == kLauncherKind)
        LaunchProjectile(weapon, slot->Object(), origin, direction, muzzle);
    else
        RegisterPellets(time, weapon, name, origin, direction, muzzle);
    return true;
}

void CCP_Action_ShotFromGun::RegisterPellets(float time, const npc_items::t_firearm_info& weapon, const char* name,
                                             const Vec3& origin, const Vec3& direction, const Vec3& muzzle)
{
    CCustomAIScene* scene = m_player->Part().GetAIScene();
    if (!scene)
        return;
    const int32_t view = m_player->GetViewMode();
    const float spread = m_player->GetCurrentSpread();
    // The shoulder scale applies only in view mode 2.
    const float damage = view == 2 ? weapon.damage * weapon.shoulder_damage_scale : weapon.damage;
    IPlayerRules* rules = m_player->Rules();
    const float f = rules ? rules->GetDamageFromPlayerFactor() : 1.0f;
    // The rounds leave the muzzle toward the crosshair's point: seen from behind the player, the
    // camera's place is no place to fire from.
    Vec3 aim = Vec3Sub(m_player->CrosshairPoint(origin, direction, muzzle), muzzle);
    // Tested before normalising, since a vector of almost no length has no usable direction.
    if (Vec3Length(aim) < kShortestAim)
        aim = direction;
    Vec3Normalize(aim);
    // Each pellet draws its own roll and tilt, so they scatter independently. A shot of 8 pellets
    // registers 8 bullets but has used a single round.
    for (int32_t i = 0; i < weapon.pellet_count; ++i) {
        const float roll = m_player->Uniform(0.0f, kTwoPi);
        // View mode 3 gets no tilt; in other modes it lies between minus and plus the current
        // spread.
        const float tilt = view == 3 ? 0.0f : m_player->Uniform(-spread, spread);
        const Vec3 turned = SpreadShotDirection(aim, tilt, roll);
        // The round and its trail leave the muzzle together.
        scene->RegisterBullet(time, m_player, muzzle, turned, weapon.bullet_speed, true, true, name,
                              weapon.magnitude, f * damage, weapon.magnitude_fall_per_meter,
                              weapon.damage_fall_per_meter, f * weapon.min_damage_factor,
                              f * weapon.max_damage_factor, muzzle, turned, weapon.const_values_dist, weapon.blood_fx);
    }
}
