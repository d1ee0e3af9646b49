// CCA_AI_Task_ActionWrapImpl: task 17, "action_wrap". Plays one gesture of
// the agent's action table as a task (the command lists' gestures). States:
// 0 idle, 1 open the action, 2 wait for its end, 3 finish. An action the
// table does not hold is not waited for: the task still passes state 2 and
// finishes with success two updates after trying it.
#pragma once

#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CCA_AI_Task_ActionWrapImpl : public CCA_AI_Task_ActionWrap {
public:
    using CCA_AI_Task_ActionWrap::CCA_AI_Task_ActionWrap;

    // The data is a t_task_data with the action; without one (or of another kind) → false.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    void FSM_Update(float now, float dt) override;

    int32_t GetState() const { return m_state; }
    int32_t GetActionCode() const { return m_action; }

private:
    int32_t m_state = 0;
    int32_t m_action = -1;
};
