// The machine's task of a code while it runs, for the agent's own files.
#pragma once

#include "npc/ai/ai_fsm.h"

#include <cstdint>

// The task of the code when it runs (of the class asked for), else null.
template <typename TTask = CAI_Task>
TTask* AgentRunningTask(const CAI_FSM* fsm, int32_t code)
{
    CAI_Task* task = fsm ? fsm->GetTask(code) : nullptr;
    return task && task->m_task_enabled ? dynamic_cast<TTask*>(task) : nullptr;
}
