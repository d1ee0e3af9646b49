// The metatask and task bases: registration, the task's start, interruption
// and end bookkeeping, and the shared priority formula of the fight tasks.
#include "npc/ai/ai_fsm.h"

#include "npc/agent/custom_agent.h"

#include <algorithm>

// Keeps the record that each task carries from one run to the next. Prepare stores the parents'
// codes and clears the run flags, Interrupt or Finish then writes the outcome and its time, and
// CalcTaskPriority reads that last outcome back to hold down a task that failed recently. Tasks
// and metatasks find each other by integer code through the FSM, and a null FSM gives a null
// result.
CObjRefFamily g_ai_metatask_family("ai metatasks");

CRTTI CAI_Metatask::ms_rtti("CAI_Metatask", sizeof(CAI_Metatask), &CBaseObject::ms_rtti);
CRTTI CAI_Task::ms_rtti("CAI_Task", sizeof(CAI_Task), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kTaskSource = "ai_task";
constexpr float kPriorityFloor = 0.05f;
constexpr float kRecoveryCeiling = 0.95f;

}  // namespace

CAI_Metatask::CAI_Metatask(CAI_FSM* fsm, int32_t code, const char* name)
    : m_fsm(fsm), m_code(code), m_name(name ? name : "base_meta_task"), m_ref(g_ai_metatask_family, kFamilyCapacity, this)
{
}

CAI_Task* CAI_Metatask::GetTask(int32_t code) const { return m_fsm ? m_fsm->GetTask(code) : nullptr; }

// A refusal sets drop to 1. A metatask that still needs time also gives false but leaves drop at
// 0, so the caller can tell a lost request from one worth repeating.
bool CCA_AI_Metatask::AskToTakeOver(float now, CAI_Metatask* current, int32_t* drop)
{
    *drop = 0;
    if (!current)
        return true;
    // Preset to stopped, so a Deactivate that writes no result counts as consent.
    int32_t result = E_DEACT_STOPPED;
    current->Deactivate(now, this, &result);
    if (result == E_DEACT_REFUSED)
        *drop = 1;
    return result == E_DEACT_STOPPED;
}

int CCA_AI_Metatask::RestartAtAgentTime()
{
    if (!m_agent)
        return 0;
    int32_t drop = 0;
    // With a null current metatask, AskToTakeOver agrees at once and nobody is asked to stop. The
    // drop answer is discarded.
    return TryActivate(m_agent->GetCurrentTime(), 0.0f, nullptr, &drop) ? 1 : 0;
}

CAI_Task::CAI_Task(CAI_FSM* fsm, int32_t code, const char* name)
    : m_fsm(fsm), m_code(code), m_name(name ? name : "beta_task")
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_parent_metatask_code", 0, CV_MEMBER_OFFSET(m_parent_metatask_code), 4, MT_I, MF_READ | MF_SERIALISE,
         nullptr},
        {"m_parent_task_code", 0, CV_MEMBER_OFFSET(m_parent_task_code), 4, MT_I, MF_READ | MF_SERIALISE, nullptr},
        {"m_task_enabled", 0, CV_MEMBER_OFFSET(m_task_enabled), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
        {"m_task_interrupted", 0, CV_MEMBER_OFFSET(m_task_interrupted), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
        {"m_task_finished", 0, CV_MEMBER_OFFSET(m_task_finished), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
        {"m_task_successful", 0, CV_MEMBER_OFFSET(m_task_successful), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
        {"m_enable_interrupt", 0, CV_MEMBER_OFFSET(m_enable_interrupt), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
        {"m_last_decision_success_flag", 0, CV_MEMBER_OFFSET(m_last_decision_success_flag), 4, MT_B4,
         MF_READ | MF_SERIALISE, nullptr},
        {"m_last_decision_time", 0, CV_MEMBER_OFFSET(m_last_decision_time), 4, MT_T4, MF_READ | MF_SERIALISE,
         nullptr},
    };
    // The count 9 must match the entries of the table above.
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 9, kTaskSource);
}

// Leaves the last decision's flag and time alone, so an earlier failure still lowers the priority
// after a restart.
bool CAI_Task::Prepare(float, int32_t parent_metatask, int32_t parent_task, CBaseObject*, int32_t)
{
    m_parent_metatask_code = parent_metatask;
    m_parent_task_code = parent_task;
    m_task_enabled = 0;
    m_task_interrupted = 0;
    m_task_finished = 0;
    m_task_successful = 0;
    m_enable_interrupt = 1;
    return true;
}

// Leaves m_task_enabled and m_task_finished as they are; it is Finish that clears the one and sets
// the other.
void CAI_Task::Interrupt(float now, bool success, CAI_Metatask*, bool)
{
    m_task_interrupted = 1;
    m_task_successful = success;
    m_last_decision_success_flag = success;
    m_last_decision_time = now;
}

bool CAI_Task::Finish(float now, bool success)
{
    m_task_successful = success;
    m_last_decision_success_flag = success;
    m_last_decision_time = now;
    m_task_enabled = 0;
    m_task_finished = 1;
    return true;
}

void CAI_Task::GetSelectionMemory(float* a, float* b)
{
    *a = 0.0f;
    *b = 0.0f;
}

CAI_Metatask* CAI_Task::GetParentMetatask() const
{
    return m_fsm ? m_fsm->GetMetatask(m_parent_metatask_code) : nullptr;
}

CAI_Task* CAI_Task::GetTask(int32_t code) const { return m_fsm ? m_fsm->GetTask(code) : nullptr; }

// These defaults are neutral for a positive own range: distance 0 gives a full share, and a
// negative opponent distance means there is none to weigh.
void CAI_Task::PriorityDistances(const Vec3&, float* own, float* opponent)
{
    *own = 0.0f;
    *opponent = -1.0f;
}

// Multiplies the base by factors of at most 1. With base 1, weight 0.8, own distance 5 of 20,
// opponent 10 of 40 and a failure 3 s ago with recovery 10, the result is 1 * 0.8 * 0.75 * 0.75 *
// 0.3 = 0.135.
float CAI_Task::CalcTaskPriority(float now, const Vec3& position, float base, float weight, float own_range,
                                 float opponent_range, float recovery_time)
{
    // A range or recovery time of 0 or less gives the floor rather than a division by zero.
    auto share = [](float part, float whole) {
        return whole > 0.0f ? std::clamp(1.0f - part / whole, kPriorityFloor, 1.0f) : kPriorityFloor;
    };
    float own = 0.0f, opponent = -1.0f;
    PriorityDistances(position, &own, &opponent);
    const float g = share(own, own_range);
    const float h = opponent < 0.0f ? 1.0f : share(opponent, opponent_range);
    float l = 1.0f;
    // After a failure the factor climbs with time but stops at 0.95 until a decision succeeds. A
    // recovery time of 0 or less gives 0.95 at once.
    if (!m_last_decision_success_flag)
        l = recovery_time > 0.0f
                ? std::clamp((now - m_last_decision_time) / recovery_time, kPriorityFloor, kRecoveryCeiling)
                : kRecoveryCeiling;
    // A weight of 0 still counts as 0.05, and one above 1 gains nothing.
    const float w = std::clamp(weight, kPriorityFloor, 1.0f);
    return base * w * g * h * l;
}

void CCA_AI_Task::SetSelectionMemory(float a, float b)
{
    m_selection_memory[0] = a;
    m_selection_memory[1] = b;
}

void CCA_AI_Task::GetSelectionMemory(float* a, float* b)
{
    *a = m_selection_memory[0];
    *b = m_selection_memory[1];
}
