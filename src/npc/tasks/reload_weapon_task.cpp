// The weapon reload: where to reload, the refill and the action by weapon kind.
#include "npc/tasks/reload_weapon_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/hands/hand_firearm.h"
#include "npc/tasks/fight_task_rules.h"
#include "npc/npc_imports.h"
#include "scene/object/scene_object.h"

namespace {

// Reloads the right-hand weapon and, in a fight, may first send the agent running to a better
// place. FSM_Update checks the weapon and then steps through choosing a place, starting the
// reload, waiting for the action window to close and, if a run is still going, waiting for that.
// The move and fire tasks are fetched from m_fsm by code and steered through Prepare and their
// enabled and finished flags, so the run and the reload overlap. ChoosePlace has no result:
// whatever it decides, the reload follows on the next update.
constexpr int32_t kReloadMetaFight = 5;
constexpr int32_t kReloadTaskMove = 1;
constexpr int32_t kReloadTaskFire = 5;
constexpr int32_t kReloadAtPost = 2;
constexpr int32_t kReloadVisibility = 4;
constexpr int32_t kReloadWaypointsOnly = 0;
// Idle kinds of leaning and stepping out: no facing or aiming during them.
constexpr int32_t kReloadFirstLeanPose = 3;
constexpr int32_t kReloadLastLeanPose = 20;
constexpr float kReloadFaceBlend = 0.3f;

}  // namespace

bool CCA_AI_Task_ReloadWeaponImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task,
                                           CBaseObject* data, int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

int32_t CCA_AI_Task_ReloadWeaponImpl::ReloadAction(int32_t kind, bool dual)
{
    // The dual flag matters for kinds 0 and 4 alone: kind 0 gives 10 when dual and 9 when single,
    // kind 4 gives 10 or 7. Unlisted kinds, such as 1, fall to 7.
    switch (kind) {
    case 0: return dual ? 10 : 9;
    case 2: return 8;
    case 3: return 11;
    case 4: return dual ? 10 : 7;
    default: return 7;
    }
}

void CCA_AI_Task_ReloadWeaponImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_ReloadWeaponImpl_FSM_Update", "AI");
    npc_items::t_firearm_info info;
    // Tested before the switch in each update, so a weapon lost in mid-reload forces state 0 and
    // ends the task with success in the same update.
    if (!HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info))
        m_state = 0;
    CAI_Task* move = m_fsm->GetTask(kReloadTaskMove);
    switch (m_state) {
    case 0: Finish(now, true); break;
    case 1: {
        CV_PERF_MONITOR("CCA_AI_Task_ReloadWeaponImpl_FSM_Update_A", "AI");
        ChoosePlace(now);
        m_state = 2;
        break;
    }
    case 2: {
        CV_PERF_MONITOR("CCA_AI_Task_ReloadWeaponImpl_FSM_Update_B", "AI");
        StartReload(now);
        break;
    }
    case 3:
        // The action window opened by StartReload times the reload; nothing here counts seconds.
        if (!m_agent->IsActionWindowClosed())
            break;
        // The run may also be one that was already going before this task, since ChoosePlace
        // leaves an enabled move alone. State 4 follows whether or not the opponent is in view to
        // be fired at.
        if (move && move->m_task_enabled) {
            if (AimAtOpponentInView(now)) {
                CCA_AI_Task_Fire::t_task_data fire;
                fire.internal_flags |= kFireWhileRunning;
                if (CAI_Task* task = m_fsm->GetTask(kReloadTaskFire))
                    task->Prepare(now, m_parent_metatask_code, m_code, &fire, 0);
            }
            m_state = 4;
        } else {
            Finish(now, true);
        }
        break;
    case 4:
        // A missing, finished or disabled move task all count as the end of the run, and the
        // reload succeeds however the run ended.
        if (!move || move->m_task_finished || !move->m_task_enabled)
            Finish(now, true);
        break;
    default: break;
    }
}

void CCA_AI_Task_ReloadWeaponImpl::ChoosePlace(float now)
{
    CAI_Task* move = m_fsm->GetTask(kReloadTaskMove);
    // Each of these cases means reloading on the spot: another parent metatask, a static or sniper
    // agent, no valid opponent, or a move already under way.
    if (m_parent_metatask_code != kReloadMetaFight || m_agent->Tuning(CCustomAgent::T_REAR_STATIC).AsInt() ||
        m_agent->Tuning(CCustomAgent::T_USE_SNIPER_MODE).AsInt() || !m_agent->m_opponent.IsValid() ||
        (move && move->m_task_enabled))
        return;
    if (m_agent->GetHeldPost() && m_agent->IsAtHeldLocation(kReloadAtPost))
        return;
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    if (!manager)
        return;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    Vec3 opponent;
    m_agent->m_opponent.GetPosition(&opponent);
    // A fitness of exactly 0.35 is good enough to stay; 0.34 starts the search.
    if (manager->GetLocationFitness(&own, m_agent, &opponent, kReloadVisibility) >= kPoorFitness)
        return;
    t_fm_location_dscr* place = m_agent->GetBestPosition(&own, kReloadWaypointsOnly, kReloadVisibility, kSearchRadius, true);
    if (!place || !move)
        return;
    // Copied before HoldLocation, so the run's target does not depend on what that call does with
    // the descriptor.
    const Vec3 target = place->w_pos;
    m_agent->HoldLocation(place);
    CCA_AI_Task_Move::t_task_data run;
    run.target_pos_0 = target.x, run.target_pos_1 = target.y, run.target_pos_2 = target.z;
    run.flag_run = 1;
    run.flag_manoeuvre_forbidden = 1;
    move->Prepare(now, m_parent_metatask_code, m_code, &run, 0);
}

bool CCA_AI_Task_ReloadWeaponImpl::AimAtOpponentInView(float now)
{
    const int32_t pose = m_agent->GetCAIdleAnimation();
    auto* target = dynamic_cast<CSceneObject*>(m_agent->m_opponent.GetSceneObject());
    CCustomObjectIface* senses = m_agent->GetCustomObject();
    // The null tests on target and senses must stand before the view test, which uses both. Poses
    // 3 and 20 themselves count as leaning.
    if (!m_agent->m_opponent.IsValid() || (pose >= kReloadFirstLeanPose && pose <= kReloadLastLeanPose) || !target || !senses ||
        !senses->TestTargetInFov(target, false))
        return false;
    m_agent->FaceToObject(m_agent->m_opponent.GetAgent(), kReloadFaceBlend, true);
    m_agent->AimToFightTarget(now);
    return true;
}

void CCA_AI_Task_ReloadWeaponImpl::StartReload(float now)
{
    npc_items::t_firearm_info info;
    CCustomInventory::t_inv_slot* slot = nullptr;
    // State 2 is kept here, and the weapon check of the next update ends the task.
    if (!HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info, &slot))
        return;
    AimAtOpponentInView(now);
    // A hand item without a slot refills nothing.
    if (slot) {
        // Filled when the reload starts, not when it ends, so an interruption during the action
        // leaves the magazine full.
        slot->ammo_in_weapon = info.magazine_size;
        // A negative key means no slot and is not looked up; a key whose slot is not found is
        // skipped too. Both slots get the same magazine size.
        for (int32_t key : {slot->first_slot_key, slot->second_slot_key})
            if (CCustomInventory::t_inv_slot* pair = key >= 0 ? m_agent->GetInventory()->FindSlot(key) : nullptr)
                pair->ammo_in_weapon = info.magazine_size;
    }
    const CCustomBaseAgent::t_cba_hand* hand = m_agent->GetHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    m_agent->OpenActionWindow(ReloadAction(info.kind, hand && hand->m_dual));
    m_agent->RaiseCustomComment(now, kCommentReload, "");
    if (*info.reload_sound.GetTextOrEmpty())
        m_agent->PlayVSound(info.reload_sound.GetTextOrEmpty());
    m_state = 3;
}

void CCA_AI_Task_ReloadWeaponImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    // A disabled interrupt is dropped entirely: neither the base nor the sub-tasks hear of it, and
    // the reload carries on.
    if (!m_enable_interrupt)
        return;
    CAI_Task::Interrupt(now, success, next, dying);
    fight_task_rules::InterruptSubTasks(this, now, success, next, dying, fight_task_rules::ECascadeFire::never, false);
    // Ends in the same call, without waiting for the run to come to rest.
    CAI_Task::Finish(now, success);
}

void CCA_AI_Task_ReloadWeaponImpl::EnableInterrupt(bool enable)
{
    for (int32_t code : {kReloadTaskMove, kReloadTaskFire})
        if (CAI_Task* task = m_fsm->GetTask(code))
            task->SetEnableInterrupt(enable);
    SetEnableInterrupt(enable);
}
