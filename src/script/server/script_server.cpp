/*
 * Maps each script path to one entry that holds the compiler, a template of its globals, a
 * reference count and the objects using it. LoadScript finds or builds the entry and clones the
 * template for the caller; ReleaseScript counts down and detaches leftover users before the entry
 * goes. ReloadChanged swaps a new program into the same compiler object, so the pointers that
 * callers hold stay valid across a reload. Calls that bring a compiler pointer find their entry by
 * address through FindEntry.
 */
#include "script/server/script_server.h"

#include "foundation/kernel/assert.h"
#include "script/compile/global_block.h"
#include "script/compile/simscript_compiler.h"
#include "script/object/script_object.h"
#include "script/script_imports.h"
#include "script/server/script_ext.h"
#include "script/tree/run_ctx.h"
#include "script/types/ctype_vector.h"

#include <algorithm>
#include <strings.h>

CScriptServer* CScriptServer::s_current = nullptr;

namespace {

const char* const kDefaultFolder = "DATA\\SCRIPTS";

// folder\name; the name alone with an empty folder; no second "\" after a folder that has one.
std::string ScriptPath(const char* folder, const char* name)
{
    // A null name counts as empty: folder "DATA\SCRIPTS" then gives "DATA\SCRIPTS\".
    std::string path = folder;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + (name ? name : "");
}

}  // namespace

bool CScriptServer::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    // Paths that differ only in letter case are one key to the map, so they share one entry, which
    // keeps the spelling of the first load.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CScriptServer::CScriptServer(IScriptCore* core)
    : m_core(core), m_blocks(std::make_unique<CScriptBlockRegistry>()), m_ext(std::make_unique<CScriptExt>(core)),
      m_vector(std::make_unique<CCustTypeVector>())
{
    // The type map stores a plain pointer; m_vector is the owner.
    RegisterCustType(m_vector.get());
    s_current = this;
}

CScriptServer::~CScriptServer()
{
    // An older server that dies late must not clear the pointer to a newer one.
    if (s_current == this)
        s_current = nullptr;
    // This must precede the reset below, because unregistering asks the type for its name.
    UnregisterCustType(m_vector.get());
    m_vector.reset();
    if (!m_scripts.empty()) {
        Error("~CScriptServer: %d scripts still referenced :\n", int(m_scripts.size()));
        for (auto& [path, entry] : m_scripts) {
            Error("Script \"%s\" referenced %d times", path.c_str(), entry->m_ref_count);
            // The users must not reach the freed program.
            for (CScriptObject* user : entry->m_users)
                user->ForgetScriptServer();
        }
        m_scripts.clear();
    }
    m_retired.clear();
    // The registry goes after the scripts and the retired programs, because its destructor asserts
    // when records remain.
    m_blocks.reset();
    m_ext.reset();
    m_cust_types.clear();
}

void CScriptServer::CopyTemplate(const t_entry& entry, std::unique_ptr<CGlobalBlock>* globals)
{
    if (!globals)
        return;
    *globals = entry.m_globals->Clone();
    if (!*globals)
        AssertFailed("kernel/script/script_server", __LINE__);
}

// A hit clones the template and adds a reference; a miss compiles and enters the script with count
// 1. The entry is stored only after a successful compilation, so a failed one leaves nothing
// behind and the next request tries again. Each successful call needs a matching ReleaseScript.
CSimscriptCompiler* CScriptServer::LoadScript(const char* name, const char* folder,
                                              std::unique_ptr<CGlobalBlock>* globals, const char* include_folder)
{
    if (!folder)
        folder = kDefaultFolder;
    const std::string path = ScriptPath(folder, name);
    auto found = m_scripts.find(path);
    if (found != m_scripts.end()) {
        CopyTemplate(*found->second, globals);
        ++found->second->m_ref_count;
        return found->second->m_script.get();
    }
    if (m_core->GetScriptVarInt("verbose"))
        Log("Loading script \"%s\\%s\"", folder, name ? name : "");
    auto entry = std::make_unique<t_entry>();
    entry->m_script = std::make_unique<CSimscriptCompiler>(m_core);
    if (!entry->m_script->CompileFile(name, folder, include_folder ? include_folder : folder, &entry->m_globals))
        return nullptr;
    entry->m_globals->BuildIndex();
    entry->m_script->GetProgram()->SetName(path.c_str());
    entry->m_name = path.c_str();
    entry->m_ref_count = 1;
    // The time is recorded only in editor mode. Where it stays 0, ReloadChanged takes a file time
    // above 0 as newer.
    if (m_core->GetScriptVarInt("editor_mode") && !m_core->GetFileTime(path.c_str(), &entry->m_file_time)) {
        Error("unable to get \"%s\" filetime", path.c_str());
        entry->m_file_time = 0;
    }
    CSimscriptCompiler* script = entry->m_script.get();
    // The new compiler may sit at the address of one freed earlier, whose remembered path would
    // now be wrong.
    m_freed.erase(script);
    // The copy is taken before the entry is moved into the map, which leaves the local pointer
    // null.
    CopyTemplate(*entry, globals);
    m_scripts.emplace(path, std::move(entry));
    return script;
}

CScriptServer::t_scripts::iterator CScriptServer::FindEntry(const CSimscriptCompiler* script)
{
    // By address: a script that is not registered (or was freed) is never read.
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it)
        if (script && it->second->m_script.get() == script)
            return it;
    return m_scripts.end();
}

CScriptServer::t_scripts::const_iterator CScriptServer::FindEntry(const CSimscriptCompiler* script) const
{
    // The other overload only searches and changes nothing, so casting const away is harmless
    // here.
    return const_cast<CScriptServer*>(this)->FindEntry(script);
}

int CScriptServer::ReleaseScript(CSimscriptCompiler* script)
{
    auto it = FindEntry(script);
    if (it == m_scripts.end()) {
        auto freed = m_freed.find(script);
        // A script this server freed is named from the remembered path; any other non-null pointer
        // is read, so it must point to a live compiler.
        const char* name = freed != m_freed.end() ? freed->second.c_str() : script ? script->GetName() : nullptr;
        Error("Script \"%s\" not registered on script server", name ? name : "");
        return 0;
    }
    if (--it->second->m_ref_count <= 0) {
        // Objects that attached the script without a reference must not run the freed program.
        const std::vector<CScriptObject*> users = it->second->m_users;
        // The loop runs over a copy, so it holds even if a user is taken off the entry's list
        // meanwhile.
        for (CScriptObject* user : users) {
            Log("Script \"%s\" freed while \"%s\" still runs it: detached", it->first.c_str(), user->GetName());
            user->ForgetScriptServer();
        }
        // The path is saved before the erase, which destroys the key it is copied from.
        m_freed[script] = it->first;
        m_scripts.erase(it);
    }
    return 1;
}

int CScriptServer::AddRefScript(CSimscriptCompiler* script)
{
    auto it = FindEntry(script);
    if (it == m_scripts.end())
        return 0;
    ++it->second->m_ref_count;
    return 1;
}

CSimscriptCompiler* CScriptServer::FindScript(const char* path) const
{
    auto it = path ? m_scripts.find(path) : m_scripts.end();
    return it == m_scripts.end() ? nullptr : it->second->m_script.get();
}

int32_t CScriptServer::GetRefCount(const CSimscriptCompiler* script) const
{
    auto it = FindEntry(script);
    return it == m_scripts.end() ? 0 : it->second->m_ref_count;
}

// Being listed adds no reference. An object added twice is listed twice, and RemoveUser takes off
// one listing per call. Reload calls every listed object, so an object must be removed before it
// dies.
void CScriptServer::AddUser(CSimscriptCompiler* script, CScriptObject* object)
{
    auto it = FindEntry(script);
    if (it != m_scripts.end())
        it->second->m_users.push_back(object);
}

void CScriptServer::RemoveUser(CSimscriptCompiler* script, CScriptObject* object)
{
    auto it = FindEntry(script);
    if (it == m_scripts.end())
        return;
    auto& users = it->second->m_users;
    auto user = std::find(users.begin(), users.end(), object);
    if (user != users.end())
        users.erase(user);
}

int CScriptServer::RunEntryPoint(const char* script_name, const char* block_name, CBaseObject* handle)
{
    std::unique_ptr<CGlobalBlock> globals;
    // The empty folder makes script_name the whole path, and includes then use the empty folder
    // too.
    CSimscriptCompiler* script = LoadScript(script_name, "", &globals, nullptr);
    if (!script)
        return 0;
    CScriptBlock* block = block_name ? script->FindBlock(block_name) : nullptr;
    int result = 0;
    if (!block) {
        Error("%s: undefined entrypoint %s in %s", GetRTTI()->GetName(), block_name ? block_name : "",
              script_name ? script_name : "");
    } else {
        // The core is no script object here: a plain one carries the global block for the run.
        CScriptObject runner;
        runner.AttachScript(script, std::move(globals));
        CScriptValue value = CScriptValue::Handle(handle);
        result = runner.PExecScriptFunc2(block, &runner, &value, 1, 0);
        runner.ReleaseScript();
    }
    // This matters when the block was not found, since the globals were then never handed to the
    // runner.
    DestroyGlobalBlock(&globals);
    // Gives back the reference that LoadScript took, whether or not the block was found.
    ReleaseScript(script);
    return result;
}

int CScriptServer::ReloadChanged()
{
    // At depth 0 no block is running, so the programs kept by earlier reloads can go.
    if (g_script_run_depth == 0)
        m_retired.clear();
    for (auto& [path, entry] : m_scripts) {
        int64_t file_time = 0;
        if (!m_core->GetFileTime(path.c_str(), &file_time)) {
            Error("unable to get \"%s\" filetime", path.c_str());
            continue;
        }
        // An equal time counts as unchanged.
        if (file_time <= entry->m_file_time)
            continue;
        Reload(*entry, file_time);
    }
    return 1;
}

// Works in a fixed order: retire the old blocks, compile into a separate compiler, swap the
// programs, then rebind the users. Until the swap the entry still has its old program and globals,
// so a failed compilation only has to undo the retired marks.
void CScriptServer::Reload(t_entry& entry, int64_t file_time)
{
    const char* path = entry.m_name.GetTextOrEmpty();
    Log("Reloading \"%s\"", path);
    // The old program's blocks are shared no more, so that every block is built from the new text.
    CScriptProgram* old_program = entry.m_script->GetProgram();
    for (const auto& block : old_program->GetBlocks())
        m_blocks->SetRetired(block.second, true);
    auto fresh = std::make_unique<CSimscriptCompiler>(m_core);
    std::unique_ptr<CGlobalBlock> globals;
    if (!fresh->CompileFile(path, "", kDefaultFolder, &globals)) {
        Error("Error compiling \"%s\" - changes ignored", path);
        // The old program stays in use, so its blocks may be found and shared again. The entry
        // keeps its old file time, so the next ReloadChanged tries the file again.
        for (const auto& block : old_program->GetBlocks())
            m_blocks->SetRetired(block.second, false);
        return;
    }
    globals->BuildIndex();
    // Swapping contents keeps the compiler's address, by which users and FindEntry know the
    // script; the old program is now in fresh.
    entry.m_script->SwapProgram(*fresh);
    entry.m_script->GetProgram()->SetName(path);
    // The template is replaced before the users are told, because they are handed the new one
    // below.
    entry.m_globals = std::move(globals);
    entry.m_file_time = file_time;
    // The old program lives in `fresh` until every user runs the new one, and on while blocks of
    // it may still be running (a reload asked for by a script).
    for (CScriptObject* user : entry.m_users)
        user->OnScriptReloaded(*entry.m_globals);
    if (g_script_run_depth > 0)
        m_retired.push_back(std::move(fresh));
}

int CScriptServer::Dump()
{
    Log("ScriptServer dump:");
    for (const auto& [path, entry] : m_scripts)
        Error("Script \"%s\" ref_cnt %d", path.c_str(), entry->m_ref_count);
    Log("%d script(s)", int(m_scripts.size()));
    return 1;
}

// Only the pointer is kept, so the type must stay alive until it is unregistered or replaced.
int CScriptServer::RegisterCustType(CScriptCustType* type)
{
    m_cust_types[type->GetTypeName()] = type;
    return 1;
}

// Goes by name alone, so it also removes a later type that took over the same name.
int CScriptServer::UnregisterCustType(CScriptCustType* type)
{
    return m_cust_types.erase(type->GetTypeName()) ? 1 : 0;
}

CScriptCustType* CScriptServer::FindCustType(const char* name) const
{
    // The name becomes a std::string key, so it must not be null.
    auto it = m_cust_types.find(name);
    return it == m_cust_types.end() ? nullptr : it->second;
}
