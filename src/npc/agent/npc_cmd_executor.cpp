// CNpcCmdExecutor: carries out the NPC's commands. The first step acts or
// starts the work; a waiting command is then finished once the agent's
// command state says the work has ended (2). A parameter that cannot be read
// or an object that is gone finishes the command at once, silently.
#include "npc/agent/npc_cmds.h"

#include "foundation/cmdlist/cmd_list.h"
#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_task_data.h"

#include <strings.h>

namespace {

// Runs NPC commands one step at a time for a command list. Step looks the command up by name and,
// on the first step, passes it to Execute, which fills task data for StartTask, schedules the
// fight metatask or leaves the work to ActAtOnce. Progress is shared through the agent's command
// state: this code sets 1 for a waiting task or 3 for a fight, and later steps poll for 2. The
// state in the step's context tells the first step from later ones.
constexpr int32_t kExecMetaCmdSeq = 2;
constexpr int32_t kExecStateWaiting = 1;
constexpr int32_t kExecStateDone = 2;
constexpr int32_t kExecStateFight = 3;
constexpr int32_t kExecIdleMode = 0;
constexpr int32_t kExecTaskMove = 1;
constexpr float kExecLookAtWeight = 0.333f;
constexpr float kExecLookAtBlend = 0.5f;
constexpr float kExecFaceBlend = 0.3f;

// The command's string parameter, or null.
const char* CmdText(CCmdList* list, int32_t index, int32_t slot)
{
    const char* text = nullptr;
    return list->GetParamString(index, slot, &text) && text ? text : nullptr;
}

}  // namespace

// Returns 1 when finished and writes the opposite to the wait flag. For an accepted "walk", the
// first step finds context state 1, starts the task and returns 0 with the flag at 1; later steps
// return 0 until the command state is 2, then 1 with the flag at 0. A null list or an unknown name
// counts as finished.
int CNpcCmdExecutor::Step(t_cmd_step& step)
{
    int32_t id = -1, waits = 0;
    int finished = 1;
    if (step.list && FindNpcCmd(step.list->GetCommandName(step.index), &id, &waits)) {
        if (step.context->state != 1) {
            finished = m_agent->GetCommandState() == kExecStateDone;
        } else {
            // Cleared so that the next step polls the command state; left at 1, it would make
            // Execute run again and restart the work.
            step.context->state = 0;
            finished = Execute(id, waits != 0, step.list, step.index, m_agent->GetCurrentTime());
        }
    }
    if (m_wait)
        *m_wait = finished ? 0 : 1;
    return finished;
}

// Data may be null for a task without parameters. A refusal returns 1 before this method changes
// the running task code or the command state, so the list moves on instead of waiting for work
// that never began.
int CNpcCmdExecutor::StartTask(int32_t task, CBaseObject* data, bool waits, float now)
{
    auto* sequence = dynamic_cast<CCA_AI_Metatask_CmdSeq*>(m_agent->GetFSM()->GetMetatask(kExecMetaCmdSeq));
    if (!sequence || !sequence->RunTask(now, task, data))
        return 1;
    if (task == kExecTaskMove && m_agent->GetBehaviourMode() != kExecIdleMode && !m_agent->IsAiming())
        m_agent->RandomAim(now, !m_agent->IsRandomAiming());
    m_agent->SetRunningCmdTaskCode(task);
    if (!waits)
        return 1;
    m_agent->SetCommandState(kExecStateWaiting);
    return 0;
}

// Each data object is a local, so the pointer handed on is valid only during that call.
int CNpcCmdExecutor::Execute(int32_t id, bool waits, CCmdList* list, int32_t index, float now)
{
    const t_npc_cmd_kind& kind = NpcCmdKind(id);
    const char* name = CmdText(list, index, 0);
    switch (id) {
    case NC_ACTION: {
        CCA_AI_Task_ActionWrap::t_task_data data;
        data.action_code = NpcGestureCode(name);
        if (data.action_code < 0)
            return 1;
        return StartTask(kind.task, &data, waits, now);
    }
    case NC_CROUCH:
    case NC_GUARD:
    case NC_STAND: {
        CCA_AI_Task_Guard::t_task_data data;
        data.internal_flags = kind.mode;
        float timeout = 0.0f;
        // A missing or unreadable timeout keeps the default of the task data, and the command
        // still starts.
        if (list->GetParamCount(index) > 0 && list->GetParamFloat(index, 0, &timeout))
            data.timeout = timeout;
        return StartTask(kind.task, &data, waits, now);
    }
    case NC_PATROL_RUN:
    case NC_PATROL_WALK: {
        if (!name || !m_agent->FindSceneObject(name))
            return 1;
        CCA_AI_Task_Patrol::t_task_data data;
        data.target_id = name;
        data.internal_flags = kind.mode;
        return StartTask(kind.task, &data, waits, now);
    }
    case NC_RELOAD_WEAPON:
        return StartTask(kind.task, nullptr, waits, now);
    case NC_RUN:
    case NC_WALK: {
        if (!name || !m_agent->FindSceneObject(name))
            return 1;
        CCA_AI_Task_Move::t_task_data data;
        data.target_id = name;
        (id == NC_WALK ? data.flag_walk : data.flag_run) = 1;
        data.dont_change_velocity = 1;
        return StartTask(kind.task, &data, waits, now);
    }
    case NC_THROW_GRENADE: {
        CGameObject* target = name ? m_agent->FindGameObjectByName(name) : nullptr;
        if (!target)
            return 1;
        m_agent->m_opponent.SetObject(target);
        CCA_AI_Task_Throw::t_task_data data;
        return StartTask(kind.task, &data, waits, now);
    }
    case NC_FIRE:
    case NC_FIRE_DOSE:
    case NC_FIRE_SINGLE: {
        CGameObject* target = name ? m_agent->FindGameObjectByName(name) : nullptr;
        if (!target)
            return 1;
        m_agent->m_opponent.SetObject(target);
        m_agent->AimToFightTarget(now);
        CCA_AI_Task_Fire::t_task_data data;
        data.internal_flags = kind.mode;
        return StartTask(kind.task, &data, waits, now);
    }
    case NC_FIGHT: {
        CCA_AI_Metatask_Fight::t_metatask_data data;
        // Both names are optional: a missing one becomes an empty string and the fight is still
        // scheduled.
        data.target_id = name ? name : "";
        const char* point = list->GetParamCount(index) > 1 ? CmdText(list, index, 1) : nullptr;
        data.rear_guard_point = point ? point : "";
        // No single task carries the fight, so the running code becomes -1, even when the
        // scheduling below is refused.
        m_agent->SetRunningCmdTaskCode(-1);
        if (!m_agent->GetFSM()->ScheduleMetatask(now, 0.0f, kind.metatask, &data))
            return 1;
        // Step waits for 2, so with 3 the command stays unfinished until other code changes the
        // command state.
        m_agent->SetCommandState(kExecStateFight);
        return 0;
    }
    default:
        // Acts before the code is reset, so EndTask is entered with the earlier running task code
        // still in place.
        ActAtOnce(id, kind, list, index, now);
        m_agent->SetRunningCmdTaskCode(-1);
        return 1;
    }
}

void CNpcCmdExecutor::ActAtOnce(int32_t id, const t_npc_cmd_kind& kind, CCmdList* list, int32_t index, float now)
{
    const char* name = CmdText(list, index, 0);
    // set_velocity holds a number in slot 0, so a missing text is no reason to drop it.
    if (!name && id != NC_SET_VELOCITY)
        return;
    switch (id) {
    case NC_AIM:
        if (CGameObject* target = m_agent->FindGameObjectByName(name))
            m_agent->AimToObject(now, target);
        break;
    case NC_DAMAGE_REACTION:
        m_agent->Tuning(CCustomAgent::T_DAMAGE_REACTION).SetInt(strcasecmp(name, "TRUE") == 0 ? 1 : 0);
        break;
    case NC_END:
        m_agent->EndTask(name);
        break;
    case NC_LOOKAT: {
        if (!m_agent->FindSceneObject(name))
            break;
        const Vec3 weights(kExecLookAtWeight, kExecLookAtWeight, kExecLookAtWeight);
        m_agent->LookAtObjectByName(name, weights, kExecLookAtBlend);
        int32_t face = 0;
        if (list->GetParamCount(index) > 1 && list->GetParamInt(index, 1, &face) && face != 0)
            m_agent->FaceToObjectByName(name, kExecFaceBlend, true);
        break;
    }
    // The mode is 0 for sensation_off and 1 for sensation_on, so one branch serves both.
    case NC_SENSATION_OFF:
    case NC_SENSATION_ON:
        // The part knows all senses together by the empty name.
        m_agent->GetCustomObject()->EnableSensationByName(strcasecmp(name, "ALL") == 0 ? "" : name, kind.mode != 0);
        break;
    case NC_SET_VELOCITY: {
        float speed = 0.0f;
        if (list->GetParamFloat(index, 0, &speed))
            m_agent->SetCustomVelocity(speed);
        break;
    }
    default:
        break;
    }
}
