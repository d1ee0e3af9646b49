// The agent's command-list commands "say" and "say_wait": the v-sound of
// their one parameter plays at the agent; "say_wait" holds the list while
// it plays.
#include "gameobjects/agent/agent.h"
#include "gameobjects/agent/agent_say_executor.h"

#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object_cmds.h"

#include <iterator>

namespace {

enum EAgentCmd : int32_t { AC_SAY = 0, AC_SAY_WAIT = 1 };

// The id ties a row to the choice made in CAgentSayExecutor::Step, and kWaits is what FindCommand
// hands back as its waits answer.
t_cmd_table_row g_agent_cmd_rows[] = {
    {AC_SAY, "say", 0},
    {AC_SAY_WAIT, "say_wait", CCmdTable::kWaits},
};
CCmdTable g_agent_cmds(g_agent_cmd_rows, int32_t(std::size(g_agent_cmd_rows)));

const t_cmd_table_row* FindAgentCmd(const char* name) { return name ? g_agent_cmds.Find(name) : nullptr; }

}  // namespace

// Finds the command again by name at every step. A step without a list, or with a name outside the
// table, counts as finished, so it cannot hold the list.
int CAgentSayExecutor::Step(t_cmd_step& step)
{
    const t_cmd_table_row* row = step.list ? FindAgentCmd(step.list->GetCommandName(step.index)) : nullptr;
    int finished = 1;
    if (row) {
        // State 1 marks the first step. It is cleared before the sound helper runs, so later steps
        // of a waiting command do not count as first again.
        const bool first = step.context->state == 1;
        step.context->state = 0;
        finished = StepPlayVSound(m_agent, step, first, row->id == AC_SAY_WAIT);
    }
    if (m_wait)
        *m_wait = finished ? 0 : 1;
    return finished;
}

ICmdExecutor* CAgent::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = FindAgentCmd(name);
    if (!row)
        return CAgentWalkerDummy::FindCommand(name, id, waits);
    *id = row->id;
    *waits = (row->flags & CCmdTable::kWaits) ? 1 : 0;
    // Made at the first match and owned by the agent; "say" and "say_wait" share this one
    // executor.
    if (!m_cmd_processor)
        m_cmd_processor = std::make_unique<CAgentSayExecutor>(this);
    return m_cmd_processor.get();
}

int CAgent::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    if (!list || !FindAgentCmd(list->GetCommandName(index)))
        return CAgentWalkerDummy::PrepareCommand(list, index, log);
    CBaseObject* out = log ? log : this;
    // Exactly one parameter is accepted. A parameter that cannot be read as a string becomes ""
    // below, so the lookup and the message get a valid pointer.
    if (list->GetParamCount(index) != 1)
        return ReportBadCmdCount(out, list, index);
    const char* name = nullptr;
    if (!list->GetParamString(index, 0, &name) || !name)
        name = "";
    if (!IsKnownSoundShader(this, name))
        out->Error("Error: Agent '%s' : cmd list '%s' - uses undefined v-snd \"%s\"", GetName(),
                   list->GetName() ? list->GetName() : "", name);
    return 1;
}

ICmdExecutor* CAgent::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                        int32_t* wait)
{
    if (!FindAgentCmd(command))
        return CAgentWalkerDummy::CreateCmdExecutor(command, list, index, state, wait);
    int32_t id = -1, waits = 0;
    // FindCommand must come first: it makes m_cmd_processor when needed, and the wait flag is set
    // through that pointer.
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    m_cmd_processor->SetWaitFlag(wait);
    return executor;
}
