// The action wrap: one gesture played as a task.
#include "npc/tasks/action_wrap_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"

bool CCA_AI_Task_ActionWrapImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                         int32_t flag)
{
    auto* given = dynamic_cast<t_task_data*>(data);
    if (!given)
        return false;
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    m_action = given->action_code;
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_ActionWrapImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_ActionWrapImpl_FSM_Update", "AI");
    switch (m_state) {
    case 1:
        // An action the table does not hold opens no window: the closed window ends the wait below.
        m_agent->OpenActionWindow(m_action);
        m_state = 2;
        break;
    case 2:
        if (m_agent->IsActionWindowClosed())
            m_state = 3;
        break;
    case 3:
        m_state = 0;
        Finish(now, true);
        break;
    default: break;
    }
}
