// CSimObject: the command list run through command executors, and the saved
// form that restores a list interrupted in the middle of a command.
#include "core/simulation/sim_object.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"

namespace {

bool NextInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    *value = token.value.i;
    return token.kind == TK_INTEGER;
}

}  // namespace

void CSimObject::ClearCmdRun()
{
    m_executor = nullptr;
    m_next_cmd = 0;
    m_cmd_state = -1;
    m_wait = 0;
    m_flags = 0;
    ++m_cmd_serial;
}

void CSimObject::ResetCmdList()
{
    m_cmd_list.reset();
    ClearCmdRun();
}

int CSimObject::SetCmdList(CCmdList* list, int32_t start_index)
{
    std::unique_ptr<CCmdList> old = std::move(m_cmd_list);
    if (old.get() == list)
        old.release();
    old.reset();
    ClearCmdRun();
    m_cmd_list.reset(list);
    m_next_cmd = start_index;
    if (list) {
        CGameIface* game = QueryCoreIface<CGameIface>(m_game);
        RunCmdList(game ? game->GetTime() : 0.0f, 0.0f);
    }
    return 1;
}

void CSimObject::PauseCmdList(int pause)
{
    m_flags = pause ? uint8_t(m_flags | kCmdListPaused) : uint8_t(m_flags & ~kCmdListPaused);
}

void CSimObject::RunCmdList(float time, float step)
{
    // An executor may attach another list or reset this one: the run then stops.
    const uint32_t serial = m_cmd_serial;
    for (;;) {
        if (m_cmd_state == -1) {
            if (!m_cmd_list)
                return;
            if (!m_cmd_list->HasCommand(m_next_cmd)) {
                ResetCmdList();
                return;
            }
            const char* command = m_cmd_list->GetCommandName(m_next_cmd);
            m_executor = CreateCmdExecutor(command, m_cmd_list.get(), m_next_cmd, &m_cmd_state, &m_wait);
            if (serial != m_cmd_serial)
                return;
            if (!m_executor) {
                Error("Unable to interpret command#%d from sequence \"%s\":\"%s\"", m_next_cmd,
                      m_cmd_list->GetOwnerName(), m_cmd_list->GetName());
                ++m_next_cmd;
                return;
            }
            m_cmd_context.NextCommand();
            ++m_next_cmd;
        }
        // A command is stepped only while the list has it (a loaded run restores its index).
        if (!m_executor || !m_cmd_list || !m_cmd_list->HasCommand(m_next_cmd - 1)) {
            ResetCmdList();
            return;
        }
        t_cmd_step record{&m_cmd_state, &m_cmd_context, time, step, m_cmd_list.get(), m_next_cmd - 1};
        const int finished = m_executor->Step(record);
        if (serial != m_cmd_serial)
            return;
        if (finished) {
            m_cmd_state = -1;
            if (record.restart) {
                m_next_cmd = 0;
                return;
            }
        }
        if (m_wait)
            return;
    }
}

ICmdExecutor* CSimObject::CreateCmdExecutor(const char*, CCmdList*, int32_t, int32_t*, int32_t*) { return nullptr; }

int CSimObject::IsValidCommand(CCmdList*, int32_t, int32_t) { return 0; }

int CSimObject::ValidateCmdList(CCmdList* list, int32_t argument)
{
    int valid = 1;
    for (int32_t i = 0; i < list->GetCommandCount(); ++i) {
        if (IsValidCommand(list, i, argument))
            continue;
        const char* name = list->GetCommandName(i);
        Error("Invalid command#%d \"%s\" in \"%s\"::\"%s\"", i, name && *name ? name : "?", list->GetOwnerName(),
              list->GetName());
        valid = 0;
    }
    return valid;
}

// ---- saved form ----

bool CSimObject::WriteObject(COStream* stream, void* context)
{
    const char* name = GetCmdListName();
    return stream->WriteInt(kVersion) && CScriptObject::WriteObject(stream, context) &&
           stream->WriteString(name ? name : "") && stream->WriteInt(m_next_cmd) && stream->WriteInt(m_cmd_state) &&
           stream->WriteInt(m_wait) && stream->WriteInt(m_flags);
}

bool CSimObject::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0;
    if (!NextInt(stream, &version) || !CScriptObject::ReadObject(stream, context))
        return false;
    CToken name = stream->NextToken();
    const bool text = name.kind == TK_STRING;
    m_cmd_list_name = text && name.text && *name.text ? name.text : nullptr;
    name.Clear();
    int32_t next = 0, state = 0, wait = 0, flags = 0;
    if (!text || !NextInt(stream, &next) || !NextInt(stream, &state) || !NextInt(stream, &wait) ||
        !NextInt(stream, &flags))
        return false;
    m_next_cmd = next;
    m_cmd_state = state;
    m_wait = wait;
    m_flags = uint8_t(flags);
    return true;
}

int CSimObject::PostRead()
{
    auto* scene_object = QueryCoreIface<CSceneObjectIface>(m_scene_object);
    CEntity* entity = scene_object ? scene_object->GetEntity() : nullptr;
    CCmdList* list = entity && !m_cmd_list_name.IsEmpty() ? entity->CreateCmdList(m_cmd_list_name.GetText()) : nullptr;
    m_cmd_list.reset(list);
    ++m_cmd_serial;
    // The command that was running when the object was saved starts afresh through a new executor;
    // a saved index the list does not have restores nothing. A damaged save may give a command in
    // progress with next index 0: the running command is then the first, and the list goes on after it.
    const int32_t running = m_next_cmd > 0 ? m_next_cmd - 1 : 0;
    const bool inside = list && m_next_cmd >= 0 && m_next_cmd <= list->GetCommandCount() && list->HasCommand(running);
    m_executor =
        inside ? CreateCmdExecutor(list->GetCommandName(running), list, running, &m_cmd_state, &m_wait) : nullptr;
    if (m_executor && m_cmd_state != -1)
        m_next_cmd = running + 1;
    if (!m_executor)
        ResetCmdList();
    return 1;
}
