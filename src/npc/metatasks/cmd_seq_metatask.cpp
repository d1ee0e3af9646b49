// The command sequence metatask: the list's start, its progress and the
// tasks it starts for the NPC's commands.
#include "npc/metatasks/cmd_seq_metatask.h"

#include "core/entity/entity.h"
#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"

// Attaches a command list to the agent and then follows it from update to update. TryActivate only
// arms the start; the next Update calls StartList, which finds the entity, creates the list and
// hands it to the agent. From then on each Update copies the agent's progress into m_curr_command
// and checks whether the list is still there. Deactivate clears that progress and resets the
// agent's AI.
CRTTI CCA_AI_Metatask_CmdSeqImpl::ms_rtti("CCA_AI_Metatask_CmdSeqImpl", sizeof(CCA_AI_Metatask_CmdSeqImpl),
                                          &CAI_Metatask::ms_rtti);

namespace {

constexpr int32_t kCmdSeqStopped = 2;

}  // namespace

CCA_AI_Metatask_CmdSeqImpl::CCA_AI_Metatask_CmdSeqImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code,
                                                       const char* name)
    : CCA_AI_RecordMetatask(agent, fsm, code, name)
{
    static bool members_attached = false;
    // Listing m_curr_command beside the record marks the progress for serialisation as well. The
    // count passed below must match the number of rows.
    static CRTTI::t_member_dscr members[] = {
        {"m_next_data", 0, CV_MEMBER_OFFSET(m_next_data), int32_t(sizeof(m_next_data)), MT_XO,
         MF_READ | MF_SERIALISE, nullptr},
        {"m_curr_command", 0, CV_MEMBER_OFFSET(m_curr_command), 4, MT_I, MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 2, "ca_cmd_seq");
}

bool CCA_AI_Metatask_CmdSeqImpl::TryActivate(float now, float, CAI_Metatask* current, int32_t* drop)
{
    if (!TakeOverWithRecord(now, current, drop))
        return false;
    // The list's name is not passed yet; StartList repeats this call with the name once the list
    // is attached.
    if (m_agent)
        m_agent->StartCmdSequence(nullptr);
    m_state = CS_START;
    return true;
}

void CCA_AI_Metatask_CmdSeqImpl::Deactivate(float now, CAI_Metatask*, int32_t* result)
{
    *result = E_DEACT_STOPPED;
    // Cleared ahead of the agent check, so the index returns to 0 even without an agent.
    m_curr_command = 0;
    if (!m_agent)
        return;
    m_agent->m_scheduled_cmd_seq_action = kCmdSeqStopped;
    m_agent->ResetAI(now, false, true);
}

const char* CCA_AI_Metatask_CmdSeqImpl::GetDescription()
{
    const char* name = m_data.cmd_seq_id.GetTextOrEmpty();
    return *name ? name : " ";
}

bool CCA_AI_Metatask_CmdSeqImpl::RunTask(float now, int32_t code, CBaseObject* data)
{
    // A code without a task gives false, the same answer as a task that refuses to prepare.
    CAI_Task* task = GetTask(code);
    return task && task->Prepare(now, m_code, 0, data, 0);
}

bool CCA_AI_Metatask_CmdSeqImpl::StartList()
{
    m_agent->m_scheduled_cmd_seq_action = 0;
    const char* holder = m_data.cmd_list_set_id.GetTextOrEmpty();
    // The agent's own object is used only when no holder is named. A named holder that cannot be
    // found makes the start fail instead of falling back to the agent.
    CSceneObject* placed = *holder ? m_agent->FindSceneObject(holder) : m_agent->GetSceneObj();
    CEntity* entity = placed ? placed->GetEntity() : nullptr;
    if (!entity)
        return false;
    const char* list_name = m_data.cmd_seq_id.GetTextOrEmpty();
    CCmdList* list = entity->CreateCmdList(list_name);
    if (!list) {
        if (*list_name)
            m_agent->Error("Error '%s': Try to use unexisting command list '%s'", m_agent->GetName(), list_name);
        else
            m_agent->Error("Error '%s': Try to use command list without name", m_agent->GetName());
        return false;
    }
    // m_curr_command is the index to begin at: 0 for a fresh run, or the value kept from earlier
    // progress.
    if (!static_cast<CSimObject*>(m_agent)->SetCmdList(list, m_curr_command)) {
        m_agent->Error("Error '%s': couldn't execute command list '%s'", m_agent->GetName(), list_name);
        return false;
    }
    // Reached only on success. After a failure the state stays CS_START, so the next Update tries
    // the whole start again.
    m_state = CS_RUNNING;
    m_agent->StartCmdSequence(list_name);
    return true;
}

void CCA_AI_Metatask_CmdSeqImpl::Update(float, float)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_CmdSeqImpl_Update", "AI");
    if (!m_agent)
        return;
    if (m_state == CS_START && !StartList()) {
        m_agent->RaiseStdBehaviourEvent();
        return;
    }
    if (m_state != CS_RUNNING)
        return;
    const int32_t next = m_agent->GetCmdIndex();
    // The agent's index is taken as one past the running command: 3 stores 2, while 0 stays 0
    // rather than becoming -1.
    m_curr_command = next > 0 ? next - 1 : 0;
    // Checked after the index is stored, so the reset to 0 wins once the list is gone. The state
    // stays CS_RUNNING, which is why the event is raised again on later updates.
    if (!m_agent->HasCmdList()) {
        m_curr_command = 0;
        m_agent->RaiseStdBehaviourEvent();
    }
}
