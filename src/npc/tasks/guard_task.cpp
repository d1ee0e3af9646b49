// The guard task: the posture it takes, where it looks and when it ends.
#include "npc/tasks/guard_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"

// Runs a guard order as a small state machine. Prepare copies the order into m_act_data, which
// every later step reads, and arms state 1; the first FSM_Update then runs Start, which settles
// the stance and the look point. A stance change passes through states 2 and 3, otherwise the
// guard goes straight to state 4 and holds there until its end condition is met. Timeout, a
// vanished object and Interrupt all leave through Finish.
CRTTI CCA_AI_Task_GuardImpl::ms_rtti("CCA_AI_Task_GuardImpl", sizeof(CCA_AI_Task_GuardImpl), &CAI_Task::ms_rtti);

namespace {

constexpr int32_t kGuardStanding = 1;
constexpr int32_t kGuardCrouched = 2;
constexpr int32_t kGuardStanceComment = 43;
constexpr float kGuardStanceBlend = 0.35f;
constexpr float kGuardLookBlend = 0.5f;
constexpr float kGuardLookWeight = 0.333f;

}  // namespace

CCA_AI_Task_GuardImpl::CCA_AI_Task_GuardImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
    : CCA_AI_Task_Guard(agent, fsm, code, name)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_act_data", 0, CV_MEMBER_OFFSET(m_act_data), int32_t(sizeof(m_act_data)), MT_XO, MF_READ | MF_SERIALISE,
         nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_guard");
}

bool CCA_AI_Task_GuardImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                    int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    // Null data, or data of another type, leaves the order already in m_act_data in force.
    if (auto* given = dynamic_cast<t_task_data*>(data); given && given != &m_act_data) {
        m_act_data.internal_flags = given->internal_flags;
        m_act_data.timeout = given->timeout;
        m_act_data.threat_id = given->threat_id;
        m_act_data.target_pos_0 = given->target_pos_0;
        m_act_data.target_pos_1 = given->target_pos_1;
        m_act_data.target_pos_2 = given->target_pos_2;
    }
    // The flag is added but not removed here: an order with kTimeout set and a timeout of 0 ends
    // as soon as state 4 is first run.
    if (m_act_data.timeout != 0.0f)
        m_act_data.internal_flags |= kTimeout;
    m_timeout = m_act_data.timeout;
    const char* watched = m_act_data.threat_id.GetTextOrEmpty();
    m_watched.Set(*watched ? m_agent->FindSceneObject(watched) : nullptr);
    // The direction is fixed here, while the position is read in Start, so a turn between the two
    // does not shift the look point.
    if (m_act_data.internal_flags & kLook)
        m_forward = m_agent->GetWorldMatrix().GetAxisZ();
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_GuardImpl::Start(float now)
{
    const uint32_t flags = m_act_data.internal_flags;
    m_start_time = now;
    // State 4 is the default; state 2 replaces it only when the agent is not yet in the wanted
    // stance.
    m_state = 4;
    if (flags & kCrouch) {
        if (m_agent->GetStance(true) != kGuardCrouched) {
            m_stance = kGuardCrouched;
            m_state = 2;
        }
    } else if ((flags & kStand) && m_agent->GetStance(true) != kGuardStanding) {
        m_stance = kGuardStanding;
        m_state = 2;
    }
    if (!(flags & kLook))
        return;
    Vec3 point = (flags & kLookAtPoint)
                     ? Vec3(m_act_data.target_pos_0, m_act_data.target_pos_1, m_act_data.target_pos_2)
                     : Vec3Add(m_agent->GetWorldMatrix().GetTranslation(), Vec3Scale(m_forward, kLookAhead));
    // The spread also applies to a given target point. Height stays exact: only x and z move, each
    // by up to 10 units.
    point.x += m_agent->Uniform(-kLookSpread, kLookSpread);
    point.z += m_agent->Uniform(-kLookSpread, kLookSpread);
    m_look_point = point;
    m_agent->LookAtPosition(point, Vec3(kGuardLookWeight, kGuardLookWeight, kGuardLookWeight), kGuardLookBlend);
}

void CCA_AI_Task_GuardImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_GuardImpl_FSM_Update", "AI");
    const uint32_t flags = m_act_data.internal_flags;
    switch (m_state) {
    case 1: Start(now); break;
    case 2:
        m_agent->Comment(now, kGuardStanceComment, "GUARD");
        m_agent->ScheduleStance(now, m_stance, kGuardStanceBlend, false);
        m_state = 3;
        break;
    case 3:
        if (m_agent->IsStanceSettled(now))
            m_state = 4;
        break;
    case 4:
        // The time counts from Start, so the stance change uses part of it: started at 100 with a
        // timeout of 5, the guard ends on the first update at 105 or later.
        if ((flags & kTimeout) ? now >= m_start_time + m_timeout : !(flags & kLook)) {
            Finish(now, true);
        } else if ((flags & kWatchObject) && !m_watched.Get()) {
            Finish(now, true);
        }
        break;
    default: break;
    }
}

void CCA_AI_Task_GuardImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    Finish(now, success);
}

bool CCA_AI_Task_GuardImpl::Finish(float now, bool success)
{
    // The flags must stay unchanged during the guard, since kLook decides here whether the look
    // set by Start is released.
    if (m_act_data.internal_flags & kLook)
        m_agent->ReleaseLookAt();
    m_state = 0;
    return CAI_Task::Finish(now, success);
}
