// The machine's requests, stops, look-ups and its saved form.
#include "npc/ai/ai_fsm.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"

// Owns an AI state machine's metatasks and tasks by code, takes requests to switch metatask, and
// saves and restores the whole. ScheduleMetatask records a request and leaves the switch to
// Update; StopActiveMetatask ends the active metatask and drops the request. Objects must be
// adopted before loading, because ReadObject fills those already held and creates none. PostRead
// belongs after it, since it goes by the active code and the tasks' enabled flags.
CRTTI CAI_FSM::ms_rtti("CAI_FSM", sizeof(CAI_FSM), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kFsmSource = "ai_fsm";

// One INTEGER token → true with its value; any other token → false (consumed).
bool ReadFsmInteger(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    *value = token.value.i;
    return token.kind == TK_INTEGER;
}

}  // namespace

CAI_FSM::CAI_FSM()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_last_update_time", 0, CV_MEMBER_OFFSET(m_last_update_time), 4, MT_T4, MF_READ | MF_SERIALISE, nullptr},
        {"m_active_metatask_code", 0, CV_MEMBER_OFFSET(m_active_metatask_code), 4, MT_I, MF_READ | MF_SERIALISE,
         nullptr},
        {"m_next_metatask_code", 0, CV_MEMBER_OFFSET(m_next_metatask_code), 4, MT_I, MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 3, kFsmSource);
}

CAI_FSM::~CAI_FSM() { DeleteAll(); }

// Takes ownership. A second metatask with the same code replaces and deletes the first, so
// pointers got earlier from GetMetatask for that code become invalid.
void CAI_FSM::AdoptMetatask(CAI_Metatask* metatask)
{
    if (metatask)
        m_metatasks[metatask->GetCode()].reset(metatask);
}

void CAI_FSM::AdoptTask(CAI_Task* task)
{
    if (task)
        m_tasks[task->GetCode()].reset(task);
}

// Data is handed over before Update, so the metatask has it when the switch comes. While
// kMetaCmdSeq is active the request only waits and true is returned, so true does not prove that
// the new metatask runs. Code 0 cancels a pending request and returns false.
bool CAI_FSM::ScheduleMetatask(float now, float dt, int32_t code, CBaseObject* data)
{
    m_next_metatask_code = code;
    if (code == 0)
        return false;
    if (CAI_Metatask* requested = GetMetatask(code))
        requested->SetData(now, data);
    if (m_active_metatask_code == kMetaCmdSeq)
        return true;
    return Update(now, dt, true);
}

// Deactivate runs while the active code is still set; afterwards both codes are 0, so no earlier
// request survives the stop.
void CAI_FSM::StopActiveMetatask(float now)
{
    if (CAI_Metatask* active = GetActiveMetatask()) {
        int32_t result = 0;
        active->Deactivate(now, nullptr, &result);
        m_active_metatask_code = 0;
    }
    m_next_metatask_code = 0;
}

void CAI_FSM::InterruptAllTasks(float now)
{
    for (auto& [code, task] : m_tasks)
        if (task->m_task_enabled)
            task->Interrupt(now, false, nullptr, false);
}

CAI_Metatask* CAI_FSM::GetMetatask(int32_t code) const
{
    auto found = m_metatasks.find(code);
    return found == m_metatasks.end() ? nullptr : found->second.get();
}

CAI_Task* CAI_FSM::GetTask(int32_t code) const
{
    auto found = m_tasks.find(code);
    return found == m_tasks.end() ? nullptr : found->second.get();
}

void CAI_FSM::DeleteAll()
{
    m_metatasks.clear();
    m_tasks.clear();
}

// ---- saved form ----

bool CAI_FSM::WriteObject(COStream* stream, void* context)
{
    // ReadObject expects this exact order: the 1, the metatask count, code and body of each, the
    // task count, code and body of each, then the base data.
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(m_metatasks.size())))
        return false;
    for (auto& [code, metatask] : m_metatasks)
        if (!stream->WriteInt(code) || !metatask->Write(stream, context))
            return false;
    if (!stream->WriteInt(int32_t(m_tasks.size())))
        return false;
    for (auto& [code, task] : m_tasks)
        if (!stream->WriteInt(code) || !task->Write(stream, context))
            return false;
    return CBaseObject::WriteObject(stream, context);
}

bool CAI_FSM::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0, count = 0;
    if (!ReadFsmInteger(stream, &version) || !ReadFsmInteger(stream, &count))
        return false;
    // Every entry names an object the machine holds, so a count beyond the map fails at the first
    // unknown code without allocating anything.
    for (int32_t i = 0; i < count; ++i) {
        int32_t code = 0;
        // A token that is no integer or a code not held gives null and ends the load; objects read
        // before that keep their new values.
        CAI_Metatask* metatask = ReadFsmInteger(stream, &code) ? GetMetatask(code) : nullptr;
        if (!metatask || !metatask->Read(stream, context))
            return false;
    }
    if (!ReadFsmInteger(stream, &count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t code = 0;
        CAI_Task* task = ReadFsmInteger(stream, &code) ? GetTask(code) : nullptr;
        if (!task || !task->Read(stream, context))
            return false;
    }
    return CBaseObject::ReadObject(stream, context);
}

// Idle tasks are skipped, and the first failure returns 0 without visiting the rest.
int CAI_FSM::PostRead()
{
    if (CAI_Metatask* active = GetActiveMetatask())
        if (!active->PostRead())
            return 0;
    for (auto& [code, task] : m_tasks)
        if (task->m_task_enabled && !task->PostRead())
            return 0;
    return 1;
}
