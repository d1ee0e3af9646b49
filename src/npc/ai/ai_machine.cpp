// The agent's machine: the table from code to class, the placeholders of the
// codes whose classes come later, and the per-frame step with the metatask
// hand-over and the repeated passes.
#include "npc/ai/ai_fsm.h"

#include "npc/agent/custom_agent.h"

namespace {

const char* const kMetataskNames[CAI_FSM::kMetataskCount] = {
    "IDLE", "EXEC CMD SEQ", "ALERT", "DANGER", "FIGHT", "DIE", "THREAT REACTION",
};
const char* const kTaskNames[CAI_FSM::kTaskCount] = {
    "move", "guard", "patrol", "throw", "fire", "reload_weapon", "sniper_mode", "simple_fire", "crosshair_avoid",
    "shot_over_cover", "step_out_from_cover", "lean_fire", "lean_grenade", "fight_wait", "damage_reaction",
    "flash_reaction", "action_wrap",
};

// A metatask whose class is not built yet: never takes over (the request is dropped).
class CAI_PlaceholderMetatask final : public CCA_AI_Metatask {
public:
    using CCA_AI_Metatask::CCA_AI_Metatask;
    void Update(float, float) override {}
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop) override
    {
        *drop = 1;
        return false;
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = E_DEACT_STOPPED; }
};

// A task whose class is not built yet: never starts.
class CAI_PlaceholderTask final : public CCA_AI_Task {
public:
    using CCA_AI_Task::CCA_AI_Task;
    bool Prepare(float, int32_t, int32_t, CBaseObject*, int32_t) override { return false; }
    void FSM_Update(float, float) override {}
};

}  // namespace

const char* CCA_AI_FSM::MetataskName(int32_t code)
{
    return code >= 1 && code <= kMetataskCount ? kMetataskNames[code - 1] : nullptr;
}

const char* CCA_AI_FSM::TaskName(int32_t code) { return code >= 1 && code <= kTaskCount ? kTaskNames[code - 1] : nullptr; }

CAI_Metatask* CCA_AI_FSM::CreateMetatask(int32_t code)
{
    const char* name = MetataskName(code);
    return name ? new CAI_PlaceholderMetatask(m_agent, this, code, name) : nullptr;
}

CAI_Task* CCA_AI_FSM::CreateTask(int32_t code)
{
    const char* name = TaskName(code);
    return name ? new CAI_PlaceholderTask(m_agent, this, code, name) : nullptr;
}

void CCA_AI_FSM::Init()
{
    for (int32_t code = 1; code <= kMetataskCount; ++code)
        AdoptMetatask(CreateMetatask(code));
    for (int32_t code = 1; code <= kTaskCount; ++code)
        AdoptTask(CreateTask(code));
}

bool CCA_AI_FSM::Update(float now, float dt, bool force)
{
    if (!force && now < m_last_update_time + kStepInterval)
        return true;
    m_last_update_time = now;
    auto running = [this](int32_t code) {
        CAI_Task* task = GetTask(code);
        return task && task->m_task_enabled;
    };
    bool can_act = !running(kTaskDamageReaction) && !running(kTaskFlashReaction);
    CAI_Metatask* requested = GetMetatask(m_next_metatask_code);
    if (requested && (can_act || m_next_metatask_code == kMetaDie)) {
        int32_t drop = 0;
        if (requested->TryActivate(now, dt, GetActiveMetatask(), &drop)) {
            m_active_metatask_code = m_next_metatask_code;
            m_next_metatask_code = 0;
        } else if (drop) {
            m_next_metatask_code = 0;
            can_act = true;
        } else {
            can_act = false;
        }
    }
    // Game time does not move inside one update: the passes are bounded by their number too.
    const float start = m_last_update_time;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (!RunPass(now, dt, can_act))
            break;
        if (!m_agent || m_agent->GetCurrentTime() - start >= kStepInterval)
            break;
    }
    return true;
}

bool CCA_AI_FSM::RunPass(float now, float dt, bool can_act)
{
    if (CAI_Metatask* active = GetActiveMetatask())
        if (active->GetCode() == kMetaDie || can_act)
            active->Update(now, dt);
    bool repeat = false;
    for (auto& [code, task] : m_tasks) {
        if (!task->m_task_enabled)
            continue;
        task->FSM_Update(now, dt);
        if (task->m_task_enabled || !m_agent || !m_agent->IsAliveAgent())
            continue;
        if (GetTask(task->m_parent_task_code)) {
            repeat = true;
        } else if (task->m_parent_metatask_code == kMetaCmdSeq) {
            if (code == m_agent->GetRunningCmdTaskCode() && m_agent->GetCommandState() != 3)
                m_agent->SetCommandState(2);
        } else {
            repeat = true;
        }
    }
    return repeat;
}

void CCA_AI_Task::PriorityDistances(const Vec3& position, float* own, float* opponent)
{
    *own = 0.0f;
    *opponent = -1.0f;
    if (!m_agent)
        return;
    *own = Vec3Length(Vec3Sub(m_agent->GetWorldMatrix().GetTranslation(), position));
    Vec3 at;
    if (m_agent->m_opponent.IsValid() && m_agent->m_opponent.GetPosition(&at))
        *opponent = Vec3Length(Vec3Sub(at, position));
}
