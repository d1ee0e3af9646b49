// The agent's machine: the table from code to class, the placeholders of the
// codes whose classes come later, and the per-frame step with the metatask
// hand-over and the repeated passes.
#include "npc/ai/ai_fsm.h"

#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_task_data.h"
#include "npc/ai/fight_metatask.h"
#include "npc/metatasks/alert_metatask.h"
#include "npc/metatasks/cmd_seq_metatask.h"
#include "npc/metatasks/danger_metatask.h"
#include "npc/metatasks/die_metatask.h"
#include "npc/metatasks/idle_metatask.h"
#include "npc/metatasks/threat_reaction_metatask.h"
#include "npc/tasks/action_wrap_task.h"
#include "npc/tasks/crosshair_avoid_task.h"
#include "npc/tasks/damage_reaction_task.h"
#include "npc/tasks/fight_wait_task.h"
#include "npc/tasks/fire_task.h"
#include "npc/tasks/flash_reaction_task.h"
#include "npc/tasks/guard_task.h"
#include "npc/tasks/lean_fire_task.h"
#include "npc/tasks/lean_grenade_task.h"
#include "npc/tasks/move_task.h"
#include "npc/tasks/patrol_task.h"
#include "npc/tasks/reload_weapon_task.h"
#include "npc/tasks/shot_over_task.h"
#include "npc/tasks/simple_fire_task.h"
#include "npc/tasks/sniper_mode_task.h"
#include "npc/tasks/step_out_task.h"
#include "npc/tasks/throw_task.h"

namespace {

// The log line of a metatask taking over (white, as the game flow's lines).
constexpr uint32_t kMetataskLogColour = 0xFFFFFF;

// A metatask whose class is not built yet, of the code's interface class: never takes over (the
// request is dropped).
template <typename TInterface>
class CAI_PlaceholderMetatask final : public TInterface {
public:
    using TInterface::TInterface;
    void Update(float, float) override {}
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop) override
    {
        *drop = 1;
        return false;
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = CAI_Metatask::E_DEACT_STOPPED; }
};

// A task whose class is not built yet, of the code's interface class: never starts.
template <typename TInterface>
class CAI_PlaceholderTask final : public TInterface {
public:
    using TInterface::TInterface;
    bool Prepare(float, int32_t, int32_t, CBaseObject*, int32_t) override { return false; }
    void FSM_Update(float, float) override {}
};

template <typename TMade>
CAI_Metatask* MakeMetatask(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
{
    return new TMade(agent, fsm, code, name);
}

template <typename TMade>
CAI_Task* MakeTask(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
{
    return new TMade(agent, fsm, code, name);
}

struct t_metatask_kind {
    const char* name;
    CAI_Metatask* (*make)(CCustomAgent*, CAI_FSM*, int32_t, const char*);
};
struct t_task_kind {
    const char* name;
    CAI_Task* (*make)(CCustomAgent*, CAI_FSM*, int32_t, const char*);
};

// The classes of metatask codes 1-7 and task codes 1-17.
const t_metatask_kind kMetataskKinds[CAI_FSM::kMetataskCount] = {
    {"IDLE", MakeMetatask<CCA_AI_Metatask_IdleImpl>},
    {"EXEC CMD SEQ", MakeMetatask<CCA_AI_Metatask_CmdSeqImpl>},
    {"ALERT", MakeMetatask<CCA_AI_Metatask_AlertImpl>},
    {"DANGER", MakeMetatask<CCA_AI_Metatask_DangerImpl>},
    {"FIGHT", MakeMetatask<CCA_AI_Metatask_FightImpl>},
    {"DIE", MakeMetatask<CCA_AI_Metatask_DieImpl>},
    {"THREAT REACTION", MakeMetatask<CCA_AI_Metatask_ThreatReactionImpl>},
};
// The order is fixed from outside: row 14 must stay damage_reaction and row 15 flash_reaction,
// because kTaskDamageReaction is 15 and kTaskFlashReaction is 16, and the saved form stores these
// codes. A row left out would still compile and leave a null name and maker at the end.
const t_task_kind kTaskKinds[CAI_FSM::kTaskCount] = {
    {"move", MakeTask<CCA_AI_Task_MoveImpl>},
    {"guard", MakeTask<CCA_AI_Task_GuardImpl>},
    {"patrol", MakeTask<CCA_AI_Task_PatrolImpl>},
    {"throw", MakeTask<CCA_AI_Task_ThrowImpl>},
    {"fire", MakeTask<CCA_AI_Task_FireImpl>},
    {"reload_weapon", MakeTask<CCA_AI_Task_ReloadWeaponImpl>},
    {"sniper_mode", MakeTask<CCA_AI_Task_SniperModeImpl>},
    {"simple_fire", MakeTask<CCA_AI_Task_SimpleFireImpl>},
    {"crosshair_avoid", MakeTask<CCA_AI_Task_CrosshairAvoidImpl>},
    {"shot_over_cover", MakeTask<CCA_AI_Task_ShotOverCoverImpl>},
    {"step_out_from_cover", MakeTask<CCA_AI_Task_StepOutFromCoverImpl>},
    {"lean_fire", MakeTask<CCA_AI_Task_LeanFireImpl>},
    {"lean_grenade", MakeTask<CCA_AI_Task_LeanGrenadeImpl>},
    {"fight_wait", MakeTask<CCA_AI_Task_FightWaitImpl>},
    {"damage_reaction", MakeTask<CCA_AI_Task_DamageReactionImpl>},
    {"flash_reaction", MakeTask<CCA_AI_Task_FlashReactionImpl>},
    {"action_wrap", MakeTask<CCA_AI_Task_ActionWrapImpl>},
};

}  // namespace

const char* CCA_AI_FSM::MetataskName(int32_t code)
{
    return code >= 1 && code <= kMetataskCount ? kMetataskKinds[code - 1].name : nullptr;
}

const char* CCA_AI_FSM::TaskName(int32_t code)
{
    return code >= 1 && code <= kTaskCount ? kTaskKinds[code - 1].name : nullptr;
}

CAI_Metatask* CCA_AI_FSM::CreateMetatask(int32_t code)
{
    const char* name = MetataskName(code);
    // A non-null name proves that the code is in range, so the index needs no check of its own:
    // code 7 reads row 6, while 0 and 8 end in null.
    return name ? kMetataskKinds[code - 1].make(m_agent, this, code, name) : nullptr;
}

CAI_Task* CCA_AI_FSM::CreateTask(int32_t code)
{
    const char* name = TaskName(code);
    return name ? kTaskKinds[code - 1].make(m_agent, this, code, name) : nullptr;
}

// Has to run before a saved state is read, since a read fails on a code the machine does not hold.
void CCA_AI_FSM::Init()
{
    for (int32_t code = 1; code <= kMetataskCount; ++code)
        AdoptMetatask(CreateMetatask(code));
    for (int32_t code = 1; code <= kTaskCount; ++code)
        AdoptTask(CreateTask(code));
}

bool CCA_AI_FSM::Update(float now, float dt, bool force)
{
    // After a step at 10.00 an unforced call at 10.03 is turned away and one at 10.06 runs. The
    // initial -1 lets a first call at time 0 through, as 0 is not below -0.95.
    if (!force && now < m_last_update_time + kStepInterval)
        return true;
    // Stored before anything else runs, so an unforced Update made from inside this step at the
    // same time returns at once.
    m_last_update_time = now;
    auto running = [this](int32_t code) {
        CAI_Task* task = GetTask(code);
        return task && task->m_task_enabled;
    };
    // Read once, before the hand-over: a reaction that starts or ends during the passes changes
    // the metatask's right to act only from the next step on.
    bool can_act = !running(kTaskDamageReaction) && !running(kTaskFlashReaction);
    CAI_Metatask* requested = GetMetatask(m_next_metatask_code);
    // A request held back by a reaction keeps its code and can be tried again at a later step.
    // Dying does not wait.
    if (requested && (can_act || m_next_metatask_code == kMetaDie)) {
        int32_t drop = 0;
        // The old metatask is still the active one during this call, so it can be asked to make
        // way; the active code changes only after success.
        if (requested->TryActivate(now, dt, GetActiveMetatask(), &drop)) {
            m_active_metatask_code = m_next_metatask_code;
            m_next_metatask_code = 0;
            if (m_agent)
                m_agent->Print(kMetataskLogColour, "AI: '%s' runs metatask %d (%s) at game time %.3f",
                               m_agent->GetName(), int(m_active_metatask_code), requested->GetName(), double(now));
        } else if (drop) {
            m_next_metatask_code = 0;
            can_act = true;
        } else {
            // Asked to wait: the request stays for the next step. Meanwhile the outgoing metatask
            // is not stepped unless it is the dying one, but running tasks still are, so they can
            // come to their end.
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
    // Ascending codes decide who sees a change first: if task 3 starts task 5, that one runs in
    // this same pass, but if 5 starts 3, it waits for a later one. A step must not remove or
    // replace entries of the map while this loop walks it.
    for (auto& [code, task] : m_tasks) {
        if (!task->m_task_enabled)
            continue;
        task->FSM_Update(now, dt);
        // Counts as ended only a task that was running before its own step and is not after it.
        // Without a living agent the end has no further effect here.
        if (task->m_task_enabled || !m_agent || !m_agent->IsAliveAgent())
            continue;
        // If child 5 of parent 3 ends, the parent has already had its turn, so another pass lets
        // it respond within the same update.
        if (GetTask(task->m_parent_task_code)) {
            repeat = true;
        } else if (task->m_parent_metatask_code == kMetaCmdSeq) {
            // Only the task of the running command moves the command state to 2, and a state of 3
            // is left as it is. This case does not ask for a repeat.
            if (code == m_agent->GetRunningCmdTaskCode() && m_agent->GetCommandState() != 3)
                m_agent->SetCommandState(2);
        } else {
            // Reached for tasks of the other metatasks and for those with no parent: the active
            // metatask gets a further turn to choose what follows.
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
    // Filled only if the handle is valid and yields a position; otherwise *opponent keeps -1,
    // since 0 would mean an opponent standing on the spot.
    Vec3 at;
    if (m_agent->m_opponent.IsValid() && m_agent->m_opponent.GetPosition(&at))
        *opponent = Vec3Length(Vec3Sub(at, position));
}
