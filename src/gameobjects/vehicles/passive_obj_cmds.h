// CPassiveCmdExecutor: runs a passive object's five commands; each finishes
// on its first step.
#pragma once

#include "core/simulation/cmd_executor.h"

class CPassiveGObj;

class CPassiveCmdExecutor : public ICmdExecutor {
public:
    explicit CPassiveCmdExecutor(CPassiveGObj* object) : m_object(object) {}
    int Step(t_cmd_step& step) override;
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    CPassiveGObj* m_object;
    int32_t* m_wait = nullptr;
};
