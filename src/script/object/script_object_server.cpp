// Script objects sharing their scripts through the script server: setting,
// copying and reloading.
#include "foundation/kernel/assert.h"
#include "script/compile/global_block.h"
#include "script/compile/simscript_compiler.h"
#include "script/object/script_object.h"
#include "script/server/script_server.h"
#include "script/tree/run_ctx.h"

#include <algorithm>

// The old script is released before anything can fail, so a 0 result leaves the object without a
// script. A null name only clears the script and counts as success. With full_path set the folder
// is empty; otherwise a null folder becomes DATA\SCRIPTS.
int CScriptObject::SetScript(const char* name, const char* folder, const char* include_folder, int full_path)
{
    ReleaseScript();
    if (!name)
        return 1;
    CScriptServer* server = CScriptServer::GetCurrent();
    if (!server) {
        Error("%.3f : \"%s\" : no script server to load \"%s\"", double(GetCurrentTime()), GetName(), name);
        return 0;
    }
    std::unique_ptr<CGlobalBlock> globals;
    CSimscriptCompiler* script =
        server->LoadScript(name, full_path ? "" : (folder ? folder : "DATA\\SCRIPTS"), &globals, include_folder);
    if (!script)
        return 0;
    Attach(script, std::move(globals), server, true);
    return 1;
}

// Takes a script that is already loaded. The server is recorded only when it holds references to
// that script, and m_counted stays false because no reference is taken here.
void CScriptObject::AttachScript(CSimscriptCompiler* script, std::unique_ptr<CGlobalBlock> globals)
{
    CScriptServer* server = CScriptServer::GetCurrent();
    Attach(script, std::move(globals), server && server->GetRefCount(script) > 0 ? server : nullptr, false);
}

// Common last step of setting, attaching and copying. The script, globals and server are stored
// before AddUser and ResolveHandles run, and m_counted can be true only together with a server.
void CScriptObject::Attach(CSimscriptCompiler* script, std::unique_ptr<CGlobalBlock> globals, CScriptServer* server,
                           bool counted)
{
    ReleaseScript();
    m_script = script;
    m_globals = std::move(globals);
    m_server = script ? server : nullptr;
    m_counted = m_server && counted;
    if (m_server)
        m_server->AddUser(script, this);
    ResolveHandles();
}

int CScriptObject::CopyScriptFrom(CScriptObject* other)
{
    // Without this return, the release below would drop the very script that is to be copied.
    if (other == this)
        return 1;
    ReleaseScript();
    if (!other || !other->m_script)
        return 1;
    // The script is shared but the variables are cloned, so each object changes its own values
    // from here on.
    std::unique_ptr<CGlobalBlock> globals = other->m_globals ? other->m_globals->Clone() : nullptr;
    CScriptServer* server = other->m_server;
    // If the server refuses another reference, the script is attached without a server and
    // therefore uncounted.
    if (server && !server->AddRefScript(other->m_script))
        server = nullptr;
    Attach(other->m_script, std::move(globals), server, true);
    return 1;
}

namespace {

// True when both blocks hold the same variables (names ignoring case, types) in the same order.
bool SameLayout(const CGlobalBlock* a, const CGlobalBlock& b)
{
    // A missing block differs even from an empty one.
    if (!a || a->GetCount() != b.GetCount())
        return false;
    for (int32_t i = 0; i < b.GetCount(); ++i) {
        const CScriptVariable* x = a->GetVariable(i);
        const CScriptVariable* y = b.GetVariable(i);
        if (x->m_type != y->m_type || !ScriptEqualNoCase(x->m_name.GetTextOrEmpty(), y->m_name.GetTextOrEmpty()))
            return false;
    }
    return true;
}

}  // namespace

// Moves the object to the reloaded program: blocks are looked up again by name, then handles are
// resolved, then the globals are compared with the new ones.
void CScriptObject::OnScriptReloaded(const CGlobalBlock& globals)
{
    CScriptProgram* program = GetProgram();
    // Runs before the old program goes: the blocks held here can still tell their names.
    auto rebind = [this, program](CScriptBlock* old_block, const char* what) -> CScriptBlock* {
        if (!old_block)
            return nullptr;
        CScriptBlock* block = program ? program->FindBlock(old_block->GetName()) : nullptr;
        if (!block)
            Log("%.3f : \"%s\" : %s \"%s\" is gone from the reloaded script \"%s\" and is unbound",
                double(GetCurrentTime()), GetName(), what, old_block->GetName(), GetScriptName());
        return block;
    };
    for (auto& entry : m_handles) {
        t_sfunc* handle = entry.second;
        handle->m_block = rebind(handle->m_block, "function");
        handle->m_override = rebind(handle->m_override, "override");
    }
    for (auto& set : m_override_sets) {
        for (auto& entry : set.second.entries)
            entry.second = rebind(entry.second, "override");
        // Handles may stay with a null block, but an override set keeps no null entries.
        std::erase_if(set.second.entries, [](const auto& entry) { return entry.second == nullptr; });
    }
    ResolveHandles();
    // An unchanged layout keeps the current values. Renaming, retyping or reordering one variable
    // replaces the whole block, so all values start afresh.
    if (!SameLayout(m_globals.get(), globals))
        m_globals = globals.Clone();
}

IScriptCore* CScriptObject::GetScriptCore() const
{
    if (CScriptProgram* program = GetProgram())
        return program->GetCore();
    CScriptServer* server = CScriptServer::GetCurrent();
    return server ? server->GetCore() : nullptr;
}

void CScriptObject::ForgetScriptServer()
{
    // Cleared first, so that ReleaseScript runs with no server to turn to.
    m_server = nullptr;
    ReleaseScript();
}
