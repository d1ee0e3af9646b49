// CAgentSayExecutor: carries out an agent's "say" and "say_wait" commands
// (agent_cmds.cpp); the agent makes it on the first lookup and owns it.
#pragma once

#include "core/simulation/cmd_executor.h"

class CAgent;

class CAgentSayExecutor : public ICmdExecutor {
public:
    explicit CAgentSayExecutor(CAgent* agent) : m_agent(agent) {}
    // Plays the v-sound on the first step → 1 finished ("say" at once, "say_wait" once it has gone).
    int Step(t_cmd_step& step) override;
    // Where the agent keeps its wait flag (set by CreateCmdExecutor).
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    CAgent* m_agent;
    int32_t* m_wait = nullptr;
};
