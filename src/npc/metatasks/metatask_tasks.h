// How a metatask stops and watches the tasks it started: a stop asks a task
// that runs and was not asked yet (unsuccessful, on behalf of the next
// metatask); a task is done once it finished or no longer runs.
#pragma once

#include "npc/ai/ai_fsm.h"

// Interrupts the task unless it is idle or already interrupted → whether it still runs.
inline bool StopMetataskTask(CAI_Task* task, float now, CAI_Metatask* next)
{
    if (task && task->m_task_enabled && !task->m_task_interrupted)
        task->Interrupt(now, false, next, false);
    return task && task->m_task_enabled;
}

inline bool IsMetataskTaskDone(CAI_Task* task) { return !task || task->m_task_finished || !task->m_task_enabled; }
