// The rules the fight and reaction tasks share.
#include "npc/tasks/fight_task_rules.h"

#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_fsm.h"
#include "npc/hands/hand_firearm.h"
#include "scene/object/scene_object.h"

#include <cmath>

namespace fight_task_rules {

namespace {

// These codes must stay equal to kTaskMove, kTaskGuard and kTaskFire of CCA_AI_CoverTask, which
// are protected there and cannot be read from here.
constexpr int32_t kRuleTaskMove = 1;
constexpr int32_t kRuleTaskGuard = 2;
constexpr int32_t kRuleTaskFire = 5;
constexpr float kBoundLow = 0.9f;
constexpr float kBoundHigh = 1.1f;

void InterruptIfRunning(CAI_Task* task, int32_t code, float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task* sub = task->GetTask(code);
    // A sub-task that was already interrupted and is still running out is skipped, so a second
    // cascade does not interrupt it again.
    if (sub && sub->m_task_enabled && !sub->m_task_interrupted)
        sub->Interrupt(now, success, next, dying);
}

}  // namespace

bool IsAmmoLow(CCustomAgent* agent)
{
    npc_items::t_firearm_info info;
    CCustomInventory::t_inv_slot* slot = nullptr;
    // Having no firearm or no slot is not low ammo; a caller that needs a weapon has to test for
    // it separately.
    if (!HandFirearm(agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info, &slot) || !slot)
        return false;
    // Compared as floats, so the share of a small magazine is not rounded. If the share were 0.25,
    // a magazine of 30 would give 7.5: 7 rounds are low, 8 are not.
    return float(info.magazine_size) * kLowAmmoShare >= float(slot->ammo_in_weapon);
}

float DrawPhaseTime(CCustomAgent* agent, float min, float max)
{
    // Both bounds are varied by a tenth before the real draw. For 2 and 4 s, low falls in 1.8-2.2
    // and high in 3.6-4.4, so the result can lie slightly outside the tuned limits.
    const float low = agent->Uniform(min * kBoundLow, min * kBoundHigh);
    const float high = agent->Uniform(max * kBoundLow, max * kBoundHigh);
    return agent->Uniform(low, high);
}

float DrawFireTime(CCustomAgent* agent)
{
    return DrawPhaseTime(agent, agent->Tuning(CCustomAgent::T_MIN_FIRE_TIME).AsFloat(),
                         agent->Tuning(CCustomAgent::T_MAX_FIRE_TIME).AsFloat());
}

float DrawFirePause(CCustomAgent* agent)
{
    return DrawPhaseTime(agent, agent->Tuning(CCustomAgent::T_FIGHT_MIN_TIMEOUT_BETWEEN_FIRE).AsFloat(),
                         agent->Tuning(CCustomAgent::T_FIGHT_MAX_TIMEOUT_BETWEEN_FIRE).AsFloat());
}

float FireBurst(CCustomAgent* agent, float now)
{
    // One draw settles both flags passed below, so exactly one of them is true.
    const bool single = agent->Uniform(0.0f, 1.0f) < kSingleShotShare;
    bool burst = false;
    // Starts at now, so the caller gets a usable time even if the call leaves it unchanged.
    float next = now;
    agent->ScheduleWeaponFire(now, single, !single, &burst, &next);
    return next;
}

void InterruptSubTasks(CAI_Task* task, float now, bool success, CAI_Metatask* next, bool dying, ECascadeFire fire,
                       bool guard)
{
    // when_dying looks at the metatask that follows, not at the dying flag; with a null next, fire
    // goes on.
    const bool fire_too = fire == ECascadeFire::always ||
                          (fire == ECascadeFire::when_dying && next && next->GetCode() == CAI_FSM::kMetaDie);
    if (fire_too)
        InterruptIfRunning(task, kRuleTaskFire, now, success, next, dying);
    if (guard)
        InterruptIfRunning(task, kRuleTaskGuard, now, success, next, dying);
    InterruptIfRunning(task, kRuleTaskMove, now, success, next, dying);
}

bool FinishInterrupted(CAI_Task* task, float now, bool success, bool dying)
{
    CAI_Task* move = task->GetTask(kRuleTaskMove);
    // False leaves the task open while its move runs out, so the owner must call
    // FinishWhenMoveStopped on later updates. A dying agent does not wait.
    if (!dying && move && move->m_task_enabled && move->m_enable_interrupt)
        return false;
    task->Finish(now, success);
    return true;
}

bool FinishWhenMoveStopped(CAI_Task* task, float now)
{
    CAI_Task* move = task->GetTask(kRuleTaskMove);
    // Can be called at each update: it does nothing until the task is interrupted and its move has
    // ended.
    if (!task->m_task_interrupted || (move && move->m_task_enabled))
        return false;
    task->Finish(now, false);
    return true;
}

t_fm_location_dscr* HeldCoverPosition(CCustomAgent* agent)
{
    t_fm_location_dscr* held = agent->GetHeldLocation();
    // A held location counts as cover only together with a held post.
    return held && agent->GetHeldPost() ? held : nullptr;
}

t_fm_location_dscr* KeepFightPosition(CAI_Task* task, CCustomAgent* agent, float now)
{
    t_fm_location_dscr* held = HeldCoverPosition(agent);
    // On null the task has been interrupted here and may be finished, so the caller must leave its
    // update.
    if (!held)
        task->Interrupt(now, false, task->GetParentMetatask(), false);
    return held;
}

Vec3 TurnAboutY(const Vec3& direction, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // A quarter turn takes (1, 0, 0) to (0, 0, 1); y and the length are kept.
    return Vec3(direction.x * c - direction.z * s, direction.y, direction.x * s + direction.z * c);
}

bool ReaimWhileFiring(CCustomAgent* agent, float now)
{
    CGameObject* opponent = agent->m_opponent.GetAgent();
    int32_t bone = -1;
    // Fire goes on at the opponent only if the aim already rests on it and the shot is possible
    // now. The bone is not used afterwards.
    if (opponent && agent->GetAimTargetObject() == opponent && agent->IsFireToAimedObjPossible(now, &bone)) {
        agent->AimToFightTarget(now);
        return true;
    }
    // Only a player opponent is attacked through a hazard nearby; true then means that fire may go
    // on at the hazard.
    if (agent->m_opponent.GetPlayer()) {
        // A hazard without a game object of its own is aimed at by its place.
        if (CSceneObject* hazard = agent->FindHazardNearOpponent()) {
            if (CGameObject* bound = BoundGameObjectOf(hazard))
                agent->AimToObject(now, bound);
            else
                agent->AimToPosition(now, hazard->GetWorldTM().GetTranslation(), false);
            return true;
        }
    }
    // With nothing to hit, the aim still follows the target, so it is ready when a shot opens, but
    // fire is held and false reports that.
    agent->AimToFightTarget(now);
    agent->HoldFire(true);
    return false;
}

}  // namespace fight_task_rules
