// The NPC's posture: stances with their crouch blend and idle animations, the
// behaviour mode with the script's override sets, and the movement mode that
// turns a walking style into the agent's speed.
#include "npc/agent/custom_agent.h"

#include "npc/stance_table.h"

#include <cstring>

namespace {

// After a stance change the first idle refresh falls due at a random time in this span; the later
// ones come at the fixed interval below.
constexpr float kIdleRefreshMin = 7.5f;
constexpr float kIdleRefreshMax = 12.5f;
constexpr float kIdleRefresh = 10.0f;
constexpr float kIdleBlend = 0.35f;
// The crouch amount up to which a stance still counts as standing, with the limit itself included.
constexpr float kStandingCrouch = 0.5f;
constexpr float kKneelingChance = 0.3f;
// Special idle-animation indices (leans and their preparations) that the refresh leaves alone.
constexpr int32_t kSpecialIdleFirst = 3;
constexpr int32_t kSpecialIdleLast = 20;
// The last mode with an override set. SetBehaviourMode does not leave it again.
constexpr int32_t kBehaviourDeath = 5;

// The idle-table entry of the idle kind; -1 for a kind that has none.
int32_t IdleKindIndex(int32_t kind, int32_t variant, bool aiming)
{
    // Each entry lies from 3 to 20, the range that the refresh in UpdateStance leaves alone. Kind
    // 5 reads the third entry and gives 13.
    static const int32_t kFixed[16] = {3, 4, 13, 14, 5, 6, 15, 16, 7, 8, 17, 18, 9, 10, 19, 20};
    // Kinds 0 to 2 have a block of three variants each, with a second set for aiming. Kind 2 with
    // variant 1 gives 23 + 6 + 1 = 30, or 43 while aiming.
    if (kind >= 0 && kind <= 2)
        return (aiming ? 36 : 23) + kind * 3 + variant;
    return kind >= 3 && kind <= 18 ? kFixed[kind - 3] : -1;
}

// The override set of the behaviour mode; null for 2 (disturbed) and for unknown modes.
const char* BehaviourSetName(int32_t mode)
{
    static const char* const kSets[6] = {"Idle", "Danger", nullptr, "Alert", "Fight", "Death"};
    return mode >= 0 && mode <= 5 ? kSets[mode] : nullptr;
}

}  // namespace

void CCustomAgent::ChangeStance(float now, int32_t stance, float blend_time)
{
    // The stance is stored first, because UpdateIdleAnimation picks the idle from it.
    m_stance_ctx.stance = stance;
    BlendCrouch(StanceCrouchAmount(stance), blend_time);
    m_stance_ctx.is_stance_changing = 1;
    // The end of the blend, not its start, is what IsStanceSettled and the gap between stance
    // changes are measured from.
    m_stance_ctx.change_stance_finish_time = now + blend_time;
    // Forced, so the idle follows the new stance even while the agent is moving.
    UpdateIdleAnimation(now, blend_time, true);
    m_stance_ctx.stance_anim_timeout = now + Uniform(kIdleRefreshMin, kIdleRefreshMax);
}

void CCustomAgent::ScheduleStance(float now, int32_t stance, float blend_time, bool force)
{
    if (force) {
        // A forced change drops a waiting one, which would otherwise replace it as soon as the gap
        // has passed.
        m_stance_ctx.scheduled_stance = 0;
        ChangeStance(now, stance, blend_time);
    } else if (now - m_stance_ctx.change_stance_finish_time >= kStanceGap) {
        ChangeStance(now, stance, blend_time);
    } else {
        // Too soon after the last blend, the request waits for UpdateStance. There is one place to
        // wait, so a later request overwrites an earlier one.
        m_stance_ctx.next_stance = stance;
        m_stance_ctx.next_blendtime = blend_time;
        m_stance_ctx.scheduled_stance = 1;
    }
}

void CCustomAgent::UpdateStance(float now)
{
    if (m_stance_ctx.scheduled_stance && now - m_stance_ctx.change_stance_finish_time >= kStanceGap) {
        ChangeStance(now, m_stance_ctx.next_stance, m_stance_ctx.next_blendtime);
        m_stance_ctx.scheduled_stance = 0;
    }
    if (now >= m_stance_ctx.stance_anim_timeout) {
        // A lean or its preparation must not be replaced by a plain idle. The timer moves on all
        // the same, so the next check comes 10 seconds later.
        if (m_act_idle_animation < kSpecialIdleFirst || m_act_idle_animation > kSpecialIdleLast)
            UpdateIdleAnimation(now, kIdleBlend, false);
        m_stance_ctx.stance_anim_timeout = now + kIdleRefresh;
    }
}

bool CCustomAgent::IsStanceSettled(float now)
{
    // The flag is cleared here, by the query itself, once the blend time is over.
    if (m_stance_ctx.is_stance_changing && now >= m_stance_ctx.change_stance_finish_time)
        m_stance_ctx.is_stance_changing = 0;
    return !m_stance_ctx.is_stance_changing;
}

int32_t CCustomAgent::GetStance(bool mapped) const
{
    if (!mapped)
        return m_stance_ctx.stance;
    // The mapped form reduces all stances to 1 for standing and 2 for crouched, judged by the
    // crouch amount.
    return StanceCrouchAmount(m_stance_ctx.stance) <= kStandingCrouch ? 1 : 2;
}

int32_t CCustomAgent::GetStanceOf(CGameObject* object, bool mapped)
{
    if (auto* npc = dynamic_cast<CCustomAgent*>(object))
        return npc->GetStance(mapped);
    auto* player = dynamic_cast<CAgent*>(object);
    // The player has no stance, so his crouch value is put on the same 1 or 2 scale. Null and
    // other objects count as standing.
    if (player && IsKindOfClass(player->GetRTTI(), "CCustomPlayer"))
        return player->GetCrouch() <= kStandingCrouch ? 1 : 2;
    return 1;
}

void CCustomAgent::UpdateIdleAnimation(float now, float blend_time, bool force)
{
    if (!force && IsMoving())
        return;
    if (m_stance_ctx.stance != 2)
        SetCAIdleAnimation(now, StanceToIdleKind(m_stance_ctx.stance), blend_time);
    else if (IsAiming() && Uniform(0.0f, 1.0f) <= kKneelingChance)
        SetCAIdleAnimation(now, 1, blend_time);
    else
        SetCAIdleAnimation(now, 2, blend_time);
}

void CCustomAgent::SetCAIdleAnimation(float /*now*/, int32_t kind, float blend_time)
{
    // The kind is recorded even if it has no table entry or its animation is already playing; the
    // return below only avoids restarting the blend.
    m_act_ca_idle_animation = kind;
    const int32_t index = IdleKindIndex(kind, m_animation_set_idx, IsAiming());
    if (index < 0 || index == m_act_idle_animation)
        return;
    m_act_idle_animation = index;
    SelectIdle(index, blend_time);
}

bool CCustomAgent::GetActionPoint(int32_t kind, float out[3])
{
    // These defaults remain in the output when no pose is found, so the caller has a usable point
    // even on false.
    out[0] = 0.0f;
    out[1] = 18.0f;
    out[2] = 5.0f;
    float pose[4];
    if (!GetActionPose(kind, GetCrouch(), pose))
        return false;
    // The point starts at the second value of the pose; the first is not part of it.
    out[0] = pose[1];
    out[1] = pose[2];
    out[2] = pose[3];
    return true;
}

bool CCustomAgent::SetBehaviourMode(int32_t mode)
{
    if (!m_custom_object->IsActivated())
        return false;
    // The old override set is removed before the mode is looked at, so it is gone even when the
    // call then returns false.
    SetSFuncsOverrideSet(nullptr);
    m_override_set = nullptr;
    // Once the mode is 5 this method no longer changes it.
    if (m_behaviour_mode == kBehaviourDeath)
        return false;
    m_behaviour_mode = mode;
    const char* set = BehaviourSetName(mode);
    // A mode without a set, such as 2, is still stored; false only tells that no override set is
    // active.
    if (!set)
        return false;
    SetSFuncsOverrideSet(set);
    m_override_set = set;
    return true;
}

void CCustomAgent::SetMovementMode(int32_t mode)
{
    // The mode is stored even if it is unknown; the speed is then 0 and the gait target stays as
    // it was.
    m_velocity_ctx.velocity = mode;
    float speed = 0.0f;
    switch (mode) {
    case 0: SetGaitTarget(0.0f); break;
    case 1: SetGaitTarget(0.0f); speed = Global("biped_walk_velocity").AsFloat(); break;
    case 2: SetGaitTarget(0.0f); speed = Global("biped_duck_velocity").AsFloat(); break;
    case 3: SetGaitTarget(1.0f); speed = Global("biped_run_velocity").AsFloat(); break;
    case 4: speed = 20.0f; break;
    default: break;
    }
    // A custom velocity replaces the speed of modes 0 to 4, but not the gait target chosen above.
    // The small threshold makes zero mean that none is set.
    if (mode >= 0 && mode <= 4 && m_velocity_ctx.custom_velocity >= 0.001f)
        speed = m_velocity_ctx.custom_velocity;
    // The random factor keeps agents in the same mode from moving in step. Mode 4 without a custom
    // velocity gives 16 to 22.
    SetVelocity(speed * Uniform(0.8f, 1.1f));
}
