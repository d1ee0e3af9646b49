// The fire task: its start, its states and its end.
#include "npc/tasks/fire_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/agent/running_task.h"
#include "npc/hands/hand_firearm.h"

// Drives a weapon through a cycle of readiness check, trigger pull, burst and pause. Each update
// first confirms the firearm, refreshes the aim point and tests the global timeout, and then runs
// one state. Ready decides whether a shot may be tried, Shoot pulls the trigger and receives the
// burst's end time in m_burst_end, and the update waits for that time before choosing the next
// state. The flags in m_act_data steer these choices and outlive a run.
CRTTI CCA_AI_Task_FireImpl::ms_rtti("CCA_AI_Task_FireImpl", sizeof(CCA_AI_Task_FireImpl), &CAI_Task::ms_rtti);

namespace {

constexpr int32_t kFireTaskThrow = 4;
constexpr int32_t kFireTaskReload = 6;
constexpr int32_t kFireMetaFight = 5;
constexpr int32_t kFireComment = 50;
constexpr float kFireSettleDelay = 0.1f;
constexpr float kFireRetryMin = 0.25f;
constexpr float kFireRetryMax = 0.45f;
constexpr float kFireSpreadLow = 0.9f;
constexpr float kFireSpreadHigh = 1.1f;
constexpr float kSniperLineLength = 50.0f;
constexpr int32_t kFireLauncher = 5;

void CopyFireData(CCA_AI_Task_Fire::t_task_data* to, const CCA_AI_Task_Fire::t_task_data& from)
{
    to->internal_flags = from.internal_flags;
    to->global_timeout = from.global_timeout;
    to->proxy_target_0 = from.proxy_target_0;
    to->proxy_target_1 = from.proxy_target_1;
    to->proxy_target_2 = from.proxy_target_2;
    to->use_shot_timeout = from.use_shot_timeout;
    to->shot_timeout_min = from.shot_timeout_min;
    to->shot_timeout_max = from.shot_timeout_max;
}

}  // namespace

CCA_AI_Task_FireImpl::CCA_AI_Task_FireImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
    : CCA_AI_Task_Fire(agent, fsm, code, name)
{
    static bool members_attached = false;
    // The fire data is the one member registered here for serialising; the state and the timers
    // are not, so PostRead starts the task afresh.
    static CRTTI::t_member_dscr members[] = {
        {"m_act_data", 0, CV_MEMBER_OFFSET(m_act_data), int32_t(sizeof(m_act_data)), MT_XO, MF_READ | MF_SERIALISE,
         nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_fire");
}

bool CCA_AI_Task_FireImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                   int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    npc_items::t_firearm_info info;
    if (!HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info))
        return false;
    // PostRead passes the task's own data, which needs no copy. Null, or data of another type,
    // leaves the earlier settings in force.
    if (auto* given = dynamic_cast<t_task_data*>(data); given && given != &m_act_data)
        CopyFireData(&m_act_data, *given);
    m_global_timeout = m_act_data.global_timeout;
    m_retry = false;
    m_sniper_line_done = false;
    // A burst end left from an earlier run could otherwise hold back the global timeout.
    m_burst_end = now;
    m_agent->RestartAim();
    const uint32_t flags = m_act_data.internal_flags;
    if (flags & kSniperLine) {
        Vec3 point;
        if (flags & kProxyTarget) {
            point = Vec3(m_act_data.proxy_target_0, m_act_data.proxy_target_1, m_act_data.proxy_target_2);
            if (flags & kProxyFarEnd)
                m_far_point = point;
        } else {
            m_agent->GetAimTargetWorldCoords(&point);
        }
        Vec3 toward = Vec3Sub(point, m_agent->GetWorldMatrix().GetTranslation());
        Vec3Normalize(toward);
        // The aim starts 50 units short of the point, on the line from the agent: with the agent
        // at x = 0 and the point at x = 80, it starts at x = 30.
        const Vec3 start = Vec3Sub(point, Vec3Scale(toward, kSniperLineLength));
        m_sniper_line_done = true;
        m_agent->StartSniperAim(now, start, point, false, point);
    }
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

// Runs before the state switch, so Shoot and the distance test after a burst work with this
// update's point. On a sniper line the point comes from the agent's sniper aim and is not valid
// until that has settled.
void CCA_AI_Task_FireImpl::UpdateAimPoint(float now)
{
    const uint32_t flags = m_act_data.internal_flags;
    m_aim_valid = true;
    if (flags & kSniperLine) {
        m_aim_point = m_agent->GetSniperAim().aim_point;
        m_aim_valid = m_agent->GetSniperAim().settled;
    } else if (flags & kProxyTarget) {
        m_aim_point = Vec3(m_act_data.proxy_target_0, m_act_data.proxy_target_1, m_act_data.proxy_target_2);
    } else {
        m_agent->GetAimTargetWorldCoords(&m_aim_point);
    }
    if (m_aim_valid && (flags & kProxyFarEnd) && (flags & kProxyTarget)) {
        m_aim_valid = false;
        m_agent->StartSniperAim(now, m_aim_point, m_far_point, true, m_far_point);
    }
}

void CCA_AI_Task_FireImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_FireImpl_FSM_Update", "AI");
    npc_items::t_firearm_info info;
    if (!HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info)) {
        m_agent->Log("'%s' - %.3f - Weapon for Fire isn't present", m_agent->GetName(), double(now));
        Finish(now, false);
        return;
    }
    UpdateAimPoint(now);
    const uint32_t flags = m_act_data.internal_flags;
    // State 1 is left out because m_fire_start is set on leaving it. With a start at 10.0, a
    // timeout of 3.0 and a burst until 13.4, an update at 13.1 goes on and the first one from 13.4
    // ends the task.
    if ((flags & kGlobalTimeout) && m_state != 1 && now > m_fire_start + m_global_timeout && now >= m_burst_end) {
        Finish(now, true);
        return;
    }
    if (CGameObject* target = m_agent->GetAimTargetObject())
        m_agent->RaiseCustomComment(now, kFireComment, target->GetName());
    switch (m_state) {
    case 1:
        if (m_agent->IsStanceSettled(now)) {
            m_fire_start = now;
            if (flags & kContinuous) {
                m_state = 3;
            } else {
                m_state = 5;
                m_next_step = now + kFireSettleDelay;
            }
        }
        break;
    case 3: Ready(now); break;
    case 4: {
        float low = m_act_data.shot_timeout_min, high = m_act_data.shot_timeout_max;
        // Bounds given by the caller are used as they are; tuned ones are each spread by a tenth.
        // Tuned bounds of 1 and 2 s give a low of 0.9 to 1.1 and a high of 1.8 to 2.2, so the
        // pause lies between 0.9 and 2.2 s.
        if (!m_act_data.use_shot_timeout) {
            const float f = m_agent->Tuning(CCustomAgent::T_FIGHT_MIN_TIMEOUT_BETWEEN_FIRE).AsFloat();
            const float g = m_agent->Tuning(CCustomAgent::T_FIGHT_MAX_TIMEOUT_BETWEEN_FIRE).AsFloat();
            low = m_agent->Uniform(kFireSpreadLow * f, kFireSpreadHigh * f);
            high = m_agent->Uniform(kFireSpreadLow * g, kFireSpreadHigh * g);
        }
        m_next_step = now + m_agent->Uniform(low, high);
        m_state = 5;
        break;
    }
    case 5:
        if (now >= m_next_step) {
            const float m = m_agent->Tuning(CCustomAgent::T_MIN_FIRE_TIME).AsFloat();
            const float n = m_agent->Tuning(CCustomAgent::T_MAX_FIRE_TIME).AsFloat();
            const float low = m_agent->Uniform(kFireSpreadLow * m, kFireSpreadHigh * m);
            const float high = m_agent->Uniform(kFireSpreadLow * n, kFireSpreadHigh * n);
            m_period_end = now + m_agent->Uniform(low, high);
            m_state = 3;
        }
        break;
    case 6: Shoot(now); break;
    case 7:
        if (now >= m_burst_end) {
            if (flags & kContinuous) {
                m_state = 3;
            } else if (now >= m_period_end) {
                // If the period ended at 12.0 and the burst at 12.3, a target at 45 is fired on
                // again without a pause, while one at 60 leads to state 8.
                const Vec3 to = Vec3Sub(m_aim_point, m_agent->GetWorldMatrix().GetTranslation());
                m_state = Vec3Length(to) >= kFarTarget ? 8 : 3;
            } else {
                m_state = 3;
            }
        }
        break;
    case 8:
        if (flags & kEndAtFarTarget)
            Finish(now, true);
        else
            m_state = 4;
        break;
    case 9:
        // If the reload is over or did not start, the pause follows, and Ready asks again should
        // the magazine still be empty.
        if (!AgentRunningTask(m_fsm, kFireTaskReload))
            m_state = 4;
        break;
    default: break;
    }
}

void CCA_AI_Task_FireImpl::Ready(float now)
{
    const uint32_t flags = m_act_data.internal_flags;
    if (AgentRunningTask(m_fsm, kFireTaskReload) && !(flags & kFireWhileReloading)) {
        m_state = 9;
        return;
    }
    CGameObject* target = m_agent->GetAimTargetObject();
    if (dynamic_cast<CAgent*>(target)) {
        CCustomObjectIface* part = target->GetCustomObject();
        if (part && !part->IsAlive()) {
            Finish(now, true);
            return;
        }
    }
    CCustomInventory* inventory = m_agent->GetInventory();
    CCustomInventory::t_inv_slot* slot = inventory->FindSlot(m_agent->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT));
    if (slot && slot->ammo_in_weapon < 1) {
        // A linked slot with rounds left, the second one if set and else the first, makes a reload
        // unnecessary: 0 rounds here and 5 there go on to the shot test.
        const int32_t other = slot->second_slot_key != -1 ? slot->second_slot_key : slot->first_slot_key;
        CCustomInventory::t_inv_slot* alternative = other != -1 ? inventory->FindSlot(other) : nullptr;
        if (!alternative || alternative->ammo_in_weapon < 1) {
            CAI_Task* reload = GetTask(kFireTaskReload);
            auto* fight = dynamic_cast<CCA_AI_Metatask_Fight*>(GetParentMetatask());
            // Inside the fight metatask the reload is handed over with a replan request; elsewhere
            // it is started directly, with this task as its parent.
            if (fight && m_parent_metatask_code == kFireMetaFight)
                fight->RequestReplan(now, reload);
            else if (reload)
                reload->Prepare(now, m_parent_metatask_code, m_code, nullptr, 0);
            m_state = 9;
            return;
        }
    }
    // The update that finds the time reached just clears the mark, and the shot test runs on a
    // later one, so failed tests lie at least 0.25 s apart.
    if (m_retry) {
        if (now >= m_retry_time)
            m_retry = false;
        return;
    }
    int32_t bone = -1;
    const bool possible = (flags & kProxyTarget) ? m_agent->IsFireToAimedObjPossible(now, &bone)
                                                 : target && m_agent->IsFireToAimedObjPossible(now, &bone);
    if (possible) {
        m_state = 6;
    } else {
        m_retry = true;
        m_retry_time = now + m_agent->Uniform(kFireRetryMin, kFireRetryMax);
    }
}

void CCA_AI_Task_FireImpl::Shoot(float now)
{
    const uint32_t flags = m_act_data.internal_flags;
    if (!m_agent->IsAiming()) {
        Finish(now, true);
        return;
    }
    // Held fire does not end the task: it cycles through the pause and Ready back to here, so a
    // released hold takes effect after the current pause.
    if ((flags & kHoldFire) || ((flags & kContinuous) && !m_aim_valid)) {
        m_state = 4;
        return;
    }
    // State 6 is kept, so the shot is tried again on the next update.
    if (m_agent->IsBipedActionRunning() && m_agent->GetSpeedBand() > 1)
        return;
    npc_items::t_firearm_info info;
    HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info);
    if (info.kind == kFireLauncher) {
        m_agent->FireLauncher(now, &m_burst_end);
    } else {
        bool burst = false;
        m_agent->ScheduleWeaponFire(now, (flags & kPreferSingle) != 0, (flags & kPreferBurst) != 0, &burst,
                                    &m_burst_end);
    }
    m_state = 7;
}

void CCA_AI_Task_FireImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    if (!m_enable_interrupt)
        return;
    CAI_Task::Interrupt(now, success, next, dying);
    Finish(now, success);
}

bool CCA_AI_Task_FireImpl::Finish(float now, bool success)
{
    // A second call does nothing, so it cannot stop an aim that was started after the task ended.
    if (m_state == 0)
        return true;
    m_agent->StopSniperAim();
    CAI_Metatask* active = m_fsm ? m_fsm->GetActiveMetatask() : nullptr;
    if (active && active->GetCode() == kFireMetaFight && !AgentRunningTask(m_fsm, kFireTaskThrow))
        m_agent->RandomAim(now, !m_agent->IsRandomAiming());
    else
        m_agent->StopAim();
    m_state = 0;
    return CAI_Task::Finish(now, success);
}

int CCA_AI_Task_FireImpl::PostRead()
{
    return Prepare(m_agent->GetCurrentTime(), m_parent_metatask_code, m_parent_task_code, &m_act_data, 1) ? 1 : 0;
}

uint32_t CCA_AI_Task_FireImpl::SetHoldFire(bool hold)
{
    if (hold)
        m_act_data.internal_flags |= kHoldFire;
    else
        m_act_data.internal_flags &= ~kHoldFire;
    return m_act_data.internal_flags;
}

// Refuses during a burst, while waiting for a reload and when the aim target is an agent. With no
// target the cast gives null, which does not stand in the way.
bool CCA_AI_Task_FireImpl::CanBreakOff()
{
    return m_task_enabled && m_state != 7 && m_state != 9 && !dynamic_cast<CAgent*>(m_agent->GetAimTargetObject());
}

bool CCA_AI_Task_FireImpl::GetAimPoint(Vec3* out)
{
    *out = m_aim_point;
    return true;
}
