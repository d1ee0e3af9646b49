// The patrol task: the chain of objects it walks and its end.
#include "npc/tasks/patrol_task.h"

#include "foundation/object/ref_target_iterator.h"
#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/ref_targets.h"
#include "scene/object/scene_object.h"

#include <numbers>

// Walks the agent along a chain of scene objects, one move request per object. Prepare resolves
// the start object and arms state 1; FSM_Update makes it the current object and then loops through
// start walk, walking and reached, where Reached swaps m_current for the next object or finishes
// with success. The failure paths and the normal end meet in Finish, which resets the movement
// mode and the state. Without Prepare the state stays 0 and an update moves nothing.
CRTTI CCA_AI_Task_PatrolImpl::ms_rtti("CCA_AI_Task_PatrolImpl", sizeof(CCA_AI_Task_PatrolImpl), &CAI_Task::ms_rtti);

namespace {

constexpr int32_t kPatrolWalk = 1;
constexpr int32_t kPatrolRun = 3;

// The agent's opponent is valid and inside its field of view.
bool OpponentInView(CCustomAgent* agent)
{
    CCustomObjectIface* part = agent->GetCustomObject();
    auto* placed = dynamic_cast<CSceneObject*>(agent->m_opponent.GetSceneObject());
    if (!part || !placed || !agent->m_opponent.IsValid())
        return false;
    float seen = 0.0f;
    // The field of view is a full angle in degrees, while the test gets half of it in radians: 120
    // degrees become 60, about 1.047.
    const float half_angle = part->GetVisionFov() * 0.5f * std::numbers::pi_v<float> / 180.0f;
    return part->TestIsInFovX(0, placed, nullptr, half_angle, &seen);
}

}  // namespace

CCA_AI_Task_PatrolImpl::CCA_AI_Task_PatrolImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
    : CCA_AI_Task_Patrol(agent, fsm, code, name)
{
    // Both statics are shared by all instances, so the table outlives the constructor call that
    // attaches it.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_act_data", 0, CV_MEMBER_OFFSET(m_act_data), int32_t(sizeof(m_act_data)), MT_XO, MF_READ | MF_SERIALISE,
         nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_patrol");
}

CSceneObject* CCA_AI_Task_PatrolImpl::GetCurrentObject() const
{
    return static_cast<CSceneObject*>(m_current.Get());
}

CSceneObject* CCA_AI_Task_PatrolImpl::NextObject(CSceneObject* object)
{
    CRefTargetIterator targets(object);
    CRefTargetList* list = targets.GetList();
    // Further reference targets are ignored. A chain that leads back to an earlier object has no
    // last one, so the patrol then circles until it is interrupted.
    return list ? list->First() : nullptr;
}

bool CCA_AI_Task_PatrolImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                     int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    // Null or data of another type fails the cast and leaves m_act_data as it was, including
    // values from an earlier run.
    if (auto* given = dynamic_cast<t_task_data*>(data); given && given != &m_act_data) {
        m_act_data.target_id = given->target_id;
        m_act_data.internal_flags = given->internal_flags;
    }
    // Without a flag the agent keeps its present mode. With both flags set (0x3) the walk branch
    // is tested first and gives mode 1.
    m_walk_mode = m_agent->GetMovementMode();
    if (m_act_data.internal_flags & kWalk)
        m_walk_mode = kPatrolWalk;
    else if (m_act_data.internal_flags & kRun)
        m_walk_mode = kPatrolRun;
    const char* start = m_act_data.target_id.GetTextOrEmpty();
    // An unnamed start stays null here; Prepare still returns true and state 1 then finishes
    // without success.
    m_start.Set(*start ? m_agent->FindSceneObject(start) : nullptr);
    m_current.Set(nullptr);
    m_walking = false;
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_PatrolImpl::Reached(float now)
{
    CSceneObject* current = GetCurrentObject();
    if (!current) {
        Finish(now, false);
        return;
    }
    if (CSceneObject* next = NextObject(current)) {
        m_current.Set(next);
        m_state = 3;
    } else {
        Finish(now, true);
    }
}

void CCA_AI_Task_PatrolImpl::StartWalk(float now)
{
    CSceneObject* current = GetCurrentObject();
    if (!current) {
        Finish(now, false);
        return;
    }
    const Matrix44& tm = current->GetWorldTM();
    CAgent::MoveRequest request;
    request.target = tm.GetTranslation();
    // The last object alone sets a final direction, so the agent does not turn at the objects it
    // merely passes.
    if (!NextObject(current) && !OpponentInView(m_agent))
        request.final_dir = tm.GetAxisZ();
    // The movement mode changes after the request is accepted, so a refused walk never switches to
    // the patrol mode.
    if (!m_agent->SetupMoveTo(request)) {
        Finish(now, false);
        return;
    }
    m_walking = true;
    m_agent->SetMovementMode(m_walk_mode);
    m_state = 4;
}

void CCA_AI_Task_PatrolImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_PatrolImpl_FSM_Update", "AI");
    // An interrupted walk stays in state 4 until locomotion ends; then the success stored by the
    // interruption is passed on.
    if (m_task_interrupted && (!m_walking || m_agent->IsLocomotionFinished())) {
        Finish(now, m_task_successful != 0);
        return;
    }
    switch (m_state) {
    case 1:
        if (CSceneObject* start = static_cast<CSceneObject*>(m_start.Get())) {
            m_current.Set(start);
            m_state = 3;
        } else {
            Finish(now, false);
        }
        break;
    case 2: Reached(now); break;
    case 3: StartWalk(now); break;
    case 4:
        if (m_agent->IsLocomotionFinished()) {
            m_walking = false;
            m_state = 2;
            // Called at once, so arrival costs no extra update; state 2 reaches the switch only by
            // way of SkipToNext.
            Reached(now);
        }
        break;
    default: break;
    }
}

void CCA_AI_Task_PatrolImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    if (m_walking)
        m_agent->TerminateMoveTo();
    CAI_Task::Interrupt(now, success, next, dying);
    // A dying agent gets no wait for its locomotion to end.
    if (dying || (next && next->GetCode() == CAI_FSM::kMetaDie))
        Finish(now, success);
}

bool CCA_AI_Task_PatrolImpl::Finish(float now, bool success)
{
    m_agent->SetMovementMode(0);
    m_walking = false;
    m_state = 0;
    return CAI_Task::Finish(now, success);
}

void CCA_AI_Task_PatrolImpl::SkipToNext(float /*now*/)
{
    CSceneObject* current = GetCurrentObject();
    // The running move is not stopped here: the next update advances m_current and the one after
    // requests the new walk. The last object cannot be skipped.
    if (m_state == 4 && current && NextObject(current))
        m_state = 2;
}
