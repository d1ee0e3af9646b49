/*
 * Connects one engine object with the script it runs. Calls into native code go through m_exports,
 * a table of handlers by name with the base object's functions as fallback; calls into the script
 * find a block by name or through a bound handle and end in RunInProgram, which builds the run
 * context. Handles are owned by their holders, so m_handles and the override sets keep bare
 * pointers to them. A handle runs nothing until it is bound and has either a resolved block or an
 * override that belongs to the current program.
 */
#include "script/object/script_object.h"

#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "script/compile/global_block.h"
#include "script/compile/simscript_compiler.h"
#include "script/object/script_call.h"
#include "script/parse/simscript_syntact.h"
#include "script/script_imports.h"
#include "script/server/script_server.h"
#include "script/tree/script_items.h"
#include "script/tree/script_names.h"
#include "script/types/script_cust_type.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

CRTTI CScriptObject::ms_rtti("CScriptObject", sizeof(CScriptObject), &CBaseObject::ms_rtti);

namespace {

using t_item = CNTuple::t_item;

// The set identifier as override sets keep it: upper case, at most 255 characters.
std::string SetKey(const char* set)
{
    std::string key(set ? set : "");
    if (key.size() > 255)
        key.resize(255);
    // The cast to unsigned char matters: std::toupper is undefined for the negative values a plain
    // char can hold.
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

CScriptObject::CScriptObject(int register_base_exports)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"status_read_cvar", 0, CV_MEMBER_OFFSET(status_read_cvar), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"status_write_cvar", 0, CV_MEMBER_OFFSET(status_write_cvar), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "script/object/script_object");
    if (register_base_exports)
        RegisterBaseExports();
}

CScriptObject::~CScriptObject() { CScriptObject::Done(); }

void CScriptObject::Done()
{
    m_override_sets.clear();
    // The handles belong to their holders; they only forget this object.
    for (auto& entry : m_handles)
        entry.second->m_object = nullptr;
    m_handles.clear();
    // Qualified, so a derived class's ReleaseScript is not run from here. The registry is already
    // empty, so the loop over the handles in there has nothing to do.
    CScriptObject::ReleaseScript();
    m_exports.clear();
    m_exports_serial = NextExportsSerial();
}

uint64_t CScriptObject::NextExportsSerial()
{
    static uint64_t serial = 0;
    // One counter serves every object, so no two tables share a serial; the first one given out is
    // 1, not 0.
    return ++serial;
}

int CScriptObject::RegisterFSMTransition(const t_script_export*, t_script_params*, CScriptBlock*, CScriptBlock*)
{
    return 1;
}

int CScriptObject::GetScriptSceneObject(CBaseObject** scene_object)
{
    *scene_object = nullptr;
    return 0;
}

void CScriptObject::Print(uint32_t, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not taken as a format
    // again.
    Log("%s", text);
}

int32_t CScriptObject::GetExportsMemSize() const
{
    int32_t size = 0;
    for (const auto& entry : m_exports)
        size += 24 + 4 * int32_t(entry.second.params.size());
    return size;
}

namespace {

// A path of at least two elements whose first is "global" (any letter case).
bool IsGlobalPath(const CNTuple& path)
{
    const char* first = nullptr;
    return path.GetSize() >= 2 && path.GetString(0, &first) && first && ScriptEqualNoCase(first, "global");
}

}  // namespace

const CScriptVariable* CScriptObject::GetGlobalValue(const char* name) const
{
    return m_globals && name ? m_globals->FindVariable(name) : nullptr;
}

bool CScriptObject::ReadCVar(const CNTuple& path, CNTuple& value)
{
    if (!IsGlobalPath(path))
        return CBaseObject::ReadCVar(path, value);
    const char* name = nullptr;
    CScriptVariable* variable = m_globals && path.GetString(1, &name) ? m_globals->FindVariable(name) : nullptr;
    return variable && value.GetSize() >= 1 && ScriptVariableToItem(*variable, *value.GetItem(0));
}

bool CScriptObject::WriteCVar(const CNTuple& path, CNTuple& value)
{
    if (!IsGlobalPath(path))
        return CBaseObject::WriteCVar(path, value);
    const char* name = nullptr;
    CScriptVariable* variable = m_globals && path.GetString(1, &name) ? m_globals->FindVariable(name) : nullptr;
    if (!variable || value.GetSize() < 1)
        return false;
    // Two elements replace the variable itself; a longer path is passed on to a custom value and
    // fails for other kinds.
    if (path.GetSize() == 2)
        return ScriptStoreItem(*value.GetItem(0), *variable);
    if (variable->m_type != SVT_CUSTOM || !variable->m_value.custom)
        return false;
    // Moves the start past "global" and the variable's name: from global, pos, x the custom value
    // sees only x.
    CNTuple rest(path.m_items, path.m_end);
    rest.m_first = path.m_first + 2;
    return variable->m_value.custom->WriteCVar(rest, value);
}

bool CScriptObject::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    return CVarCall(path, args, result, nullptr) != 0;
}

int CScriptObject::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result, CScriptObject* run_for)
{
    const char* form = nullptr;
    const char* name = nullptr;
    if (path.GetSize() < 2 || !path.GetString(0, &form) || !path.GetString(1, &name) || !form || !name)
        return 0;
    t_item* params = args.GetSize() > 0 ? args.GetItem(0) : nullptr;
    const int32_t count = args.GetSize();
    t_item local;
    t_item* out = result.GetSize() > 0 ? result.GetItem(0) : &local;
    if (ScriptEqualNoCase(form, "sfunc")) {
        // Finds the block by its own name, past any override, and runs it for this object even
        // when run_for is given.
        CScriptBlock* block = GetScriptFuncHandle(name);
        return block ? RunBlock(block, this, params, count, out) : 0;
    }
    if (ScriptEqualNoCase(form, "pfunc")) {
        // This form goes through the bound handle and so follows an installed override.
        t_sfunc* handle = m_script ? FindBoundHandle(name) : nullptr;
        if (!handle)
            return 0;
        if (count > kMaxPathCallParams) {
            Error("%.3f : \"%s\" : sfunc params overflow", double(GetCurrentTime()), GetName());
            return 0;
        }
        CScriptValue values[kMaxPathCallParams];
        for (int32_t i = 0; i < count; ++i)
            if (!values[i].FromItem(params[i]))
                AssertFailed("kernel/script/script_object", __LINE__);
        // No hooks run and the returned value is dropped; from here on the answer is 1 whether or
        // not the handle had a block to run.
        handle->pcall2(0, values, count);
        return 1;
    }
    if (ScriptEqualNoCase(form, "cfunc")) {
        const t_script_export* record = GetExportedFuncHandle(name);
        return record ? CallExportFromScript(*record, run_for ? run_for : this, params, count, *out, nullptr) : 0;
    }
    return 0;
}

int CScriptObject::RegisterExportFunc(const char* name, ScriptExportHandler handler, int32_t result, ...)
{
    if (m_exports.count(name)) {
        Error("Redefinition of script exported function \"%s\"", name);
        return 1;
    }
    // A new entry can hide a base object's function of the same name, so records found earlier
    // have to be looked up again.
    m_exports_serial = NextExportsSerial();
    t_script_export& entry = m_exports[name];
    entry.handler = handler;
    entry.result = result;
    entry.name = name;
    va_list args;
    va_start(args, result);
    // Reads int32_t kinds until a terminator, so a call that leaves it out would read past its
    // arguments. Kinds 3, 1 and then 6 give params {3, 1} and variadic 1.
    for (;;) {
        int32_t kind = va_arg(args, int32_t);
        if (kind == SV_PARAMS_FIXED || kind == SV_PARAMS_VARIADIC) {
            entry.variadic = kind == SV_PARAMS_VARIADIC;
            break;
        }
        entry.params.push_back(kind);
    }
    va_end(args);
    return 1;
}

const t_script_export* CScriptObject::GetExportedFuncHandle(const char* name) const
{
    CV_SCRIPT_PERF_MONITOR("CScriptObject_GetExportedFuncHandle", "Script");
    // Builds a std::string key, so name must not be null. The object's own export comes before a
    // base object's function of that name.
    auto it = m_exports.find(name);
    return it == m_exports.end() ? FindBaseObjectExport(name) : &it->second;
}

const t_script_export* CScriptObject::GetExportedFuncHandle2(const char* name, const int32_t** params, int32_t* count,
                                                             int32_t* result, int32_t* variadic) const
{
    CV_SCRIPT_PERF_MONITOR("CScriptObject_GetExportedFuncHandle2", "Script");
    auto it = m_exports.find(name);
    const t_script_export* found = it == m_exports.end() ? FindBaseObjectExport(name) : &it->second;
    if (!found)
        return nullptr;
    // *params will point into the record's own vector, not to a copy, and holds only as long as
    // the record does.
    const t_script_export& entry = *found;
    *params = entry.params.data();
    *count = int32_t(entry.params.size());
    *result = entry.result;
    if (variadic)
        *variadic = entry.variadic;
    return &entry;
}

int CScriptObject::ExecExportedFunc(const t_script_export* record, t_script_params* params, CScriptValue* result,
                                    int32_t first)
{
    CV_PERF_MONITOR("CScriptObject_ExecExportedFunc", "Script");
    // A view on the same values, not a copy: with count 5 and first 2 it starts at values[2] and
    // counts 3. first must not exceed count.
    t_script_params rest{params->values + first, params->count - first};
    return CallExportFunc(record, &rest, result);
}

void CScriptObject::ReleaseScript()
{
    if (m_server && m_script) {
        // Leaves the user list first, while the script is still held; giving back the reference
        // may be what ends it. Only a counted user has one to give back.
        m_server->RemoveUser(m_script, this);
        if (m_counted)
            m_server->ReleaseScript(m_script);
    }
    m_server = nullptr;
    m_counted = false;
    m_script = nullptr;
    m_globals.reset();
    // The blocks belong to the script just released. Overrides are kept, which is why HandleTarget
    // checks them before use.
    for (auto& entry : m_handles)
        entry.second->Reset();
}

CScriptProgram* CScriptObject::GetProgram() const { return m_script ? m_script->GetProgram() : nullptr; }

const char* CScriptObject::GetScriptName() const
{
    const char* name = m_script ? m_script->GetName() : nullptr;
    return name ? name : "";
}

void CScriptObject::SetGlobalBlock(std::unique_ptr<CGlobalBlock> globals) { m_globals = std::move(globals); }

std::unique_ptr<CGlobalBlock> CScriptObject::TakeGlobalBlock() { return std::move(m_globals); }

CScriptBlock* CScriptObject::GetScriptFuncHandle(const char* name) const
{
    CV_PERF_MONITOR("CScriptObject_GetScriptFuncHandle", "Script");
    return m_script ? m_script->FindBlock(name) : nullptr;
}

int CScriptObject::RunBlock(CScriptBlock* block, CScriptObject* run_for, t_item* params, int32_t count, t_item* result)
{
    // The block runs in this object's program even when run_for is another object; only the object
    // in the context changes.
    return RunInProgram(GetProgram(), block, run_for, params, count, result);
}

int CScriptObject::RunInProgram(CScriptProgram* program, CScriptBlock* block, CScriptObject* run_for, t_item* params,
                                int32_t count, t_item* result)
{
    t_script_run_ctx ctx;
    ctx.object = run_for;
    ctx.program = program;
    ctx.block = block;
    ctx.params = params;
    ctx.param_count = count;
    ctx.result = result;
    // Must come before the block is touched, since an object without a script has no program.
    // block itself is not tested and has to be non-null.
    if (!ctx.program)
        return 0;
    CScriptNestedRun run(ctx, block->GetLine());
    return run.Started() ? run.Result(block->Execute(ctx)) : 0;
}

int CScriptObject::ExecuteScriptFunc(CScriptBlock* block, CScriptObject* run_for, int hooks)
{
    CV_PERF_MONITOR("CScriptObject_ExecuteScriptFunc", "Script");
    if (!m_script || !block)
        return 0;
    hooks = hooks && run_for;
    if (hooks && !run_for->PreScriptCall())
        return 0;
    int result = RunBlock(block, run_for, nullptr, 0, nullptr);
    // The block has already run by now; a 0 from this hook changes only the answer, while a 0 from
    // PreScriptCall skips both the block and this hook.
    if (hooks && !run_for->PostScriptCall())
        result = 0;
    return result;
}

int CScriptObject::ExecuteScriptFunc2(const char* name, CScriptObject* run_for, int hooks)
{
    CV_PERF_MONITOR("CScriptObject_ExecuteScriptFunc2", "Script");
    CScriptBlock* block = GetScriptFuncHandle(name);
    return block ? ExecuteScriptFunc(block, run_for, hooks) : 0;
}

int CScriptObject::PExecScriptFunc(CScriptBlock* block, CScriptObject* run_for,
                                   std::initializer_list<CScriptValue> values)
{
    CV_PERF_MONITOR("CScriptObject_PExecScriptFunc", "Script");
    int32_t count = 0;
    for (const CScriptValue& value : values) {
        // An SV_NONE value ends the list early: of Int 1, none, Int 2 only the first is passed.
        if (value.type == SV_NONE)
            break;
        ++count;
    }
    return PExecScriptFunc2(block, run_for, values.begin(), count, 0);
}

int CScriptObject::PExecScriptFunc2(CScriptBlock* block, CScriptObject* run_for, const CScriptValue* values,
                                    int32_t count, int32_t first, t_item* out)
{
    CV_PERF_MONITOR("CScriptObject_PExecScriptFunc2", "Script");
    // With count 5 and first 2, n is 3 and values[2] to values[4] are used. When first exceeds
    // count, n is negative, the loop does nothing and the block gets 0 parameters.
    const int32_t n = count - first;
    if (n > kMaxScriptParams) {
        Error("%.3f : \"%s\" : local param buffer overflow", double(GetCurrentTime()), GetName());
        return 0;
    }
    t_item items[kMaxScriptParams];
    for (int32_t i = 0; i < n; ++i) {
        if (!ItemFromScriptValue(items[i], values[first + i])) {
            Error("%.3f : \"%s\" : local param number %d of unknown type", double(GetCurrentTime()), GetName(), i);
            return 0;
        }
    }
    t_item result;
    const int ran = block ? RunBlock(block, run_for, items, n < 0 ? 0 : n, &result) : 0;
    if (out) {
        // The caller takes the result over, owned text or custom value included, so that it
        // stays valid after the call.
        out->Clear();
        out->tag = result.tag;
        out->value = result.value;
        out->extra = result.extra;
        // Leaves one owner: without this the local item would still claim the text or value now
        // held by *out.
        result.tag = CNTuple::TAG_EMPTY;
    }
    return ran;
}

int CScriptObject::ExecuteCmdString(const char* text, t_item* params, int32_t count, t_item* result)
{
    if (!m_script || !m_script->GetParser())
        return 0;
    // The temporary block lives to the end of this function, past the step that gives the result
    // its own text.
    std::unique_ptr<CScriptBlock> block = m_script->GetParser()->CompileBlock(text, "__TmpCmdBlock");
    if (!block)
        return 0;
    t_item local;
    t_item* out = result ? result : &local;
    const int ran = RunBlock(block.get(), this, params, count, out);
    // A literal of the command goes with its block.
    ScriptOwnText(*out);
    return ran;
}

int CScriptObject::RunScriptFile(const char* file, const char* block_name, const char* folder)
{
    IScriptCore* core = GetScriptCore();
    if (!core)
        return 0;
    std::string default_folder;
    if (!folder) {
        const char* root = core->GetRootFolder();
        default_folder = root && *root ? std::string(root) + "\\DATA\\SCRIPTS" : "DATA\\SCRIPTS";
        folder = default_folder.c_str();
    }
    CSimscriptCompiler compiler(core);
    std::unique_ptr<CGlobalBlock> globals;
    if (!compiler.CompileFile(file, folder, folder, &globals))
        return 0;
    CScriptBlock* block = compiler.FindBlock(block_name ? block_name : "");
    if (!block)
        return 0;
    // Only the global variables change for the run: the object's own script stays its script.
    m_globals.swap(globals);
    // RunBlock would pair the block with the object's own program, so the file's program is given
    // directly. The swap after it restores the object's variables, and the file's are freed on
    // return.
    const int ran = RunInProgram(compiler.GetProgram(), block, this, nullptr, 0, nullptr);
    m_globals.swap(globals);
    return ran;
}

CScriptObject::t_sfunc* CScriptObject::FindBoundHandle(const char* name) const
{
    auto it = m_handles.find(name);
    return it == m_handles.end() ? nullptr : it->second;
}

void CScriptObject::ResolveHandles()
{
    // Resolve leaves a handle that already has a block alone, so after a change of script the
    // handles need Reset first; ReleaseScript does that.
    for (auto& entry : m_handles)
        entry.second->Resolve();
}

void CScriptObject::ForgetHandle(t_sfunc* handle)
{
    auto it = m_handles.find(handle->GetName());
    // The entry under this name may meanwhile belong to a later handle and must then stay.
    if (it != m_handles.end() && it->second == handle)
        m_handles.erase(it);
    for (auto& set : m_override_sets)
        std::erase_if(set.second.entries, [handle](const auto& entry) { return entry.first == handle; });
}

CScriptBlock* CScriptObject::HandleTarget(const t_sfunc& handle) const
{
    if (handle.m_override) {
        // An override installed under an earlier script runs only while that script is current.
        CScriptProgram* program = GetProgram();
        if (program && program->FindBlock(handle.m_override->GetName()) == handle.m_override)
            return handle.m_override;
        // Does not fall back to m_block: with an outdated override the handle runs nothing and
        // pcall2 returns bool false until the override is changed.
        return nullptr;
    }
    return handle.m_block;
}

int CScriptObject::RegisterSFuncOverride(const char* set, const char* function, const char* replacement)
{
    CV_PERF_MONITOR("CScriptObject_RegisterSFuncOverride", "Script");
    t_sfunc* handle = FindBoundHandle(function ? function : "");
    if (!handle) {
        Error("%s:\"%s\": undefined function \"%s\"", "RegisterSFuncOverride", GetName(), function ? function : "");
        return 0;
    }
    CScriptBlock* block = GetScriptFuncHandle(replacement ? replacement : "");
    if (!block) {
        Error("%s:\"%s\": undefined function \"%s\"", "RegisterSFuncOverride", GetName(), replacement ? replacement : "");
        return 0;
    }
    const std::string key = SetKey(set);
    t_override_set& entry = m_override_sets[key];
    if (entry.id.IsEmpty())
        entry.id = key.c_str();
    // Entries are not checked for duplicates; they are installed in order, so the last one for a
    // handle wins.
    entry.entries.emplace_back(handle, block);
    return 1;
}

int CScriptObject::SetSFuncsOverrideSet(const char* set)
{
    CV_PERF_MONITOR("CScriptObject_SetSFuncsOverrideSet", "Script");
    if (!set) {
        for (auto& entry : m_handles)
            entry.second->SetOverride(nullptr);
        return 1;
    }
    if (m_override_sets.empty())
        return 0;
    auto it = m_override_sets.find(SetKey(set));
    if (it == m_override_sets.end()) {
        if (set[0])
            Error("SetSFuncsOverrideSet():\"%s\": undefined set-ID \"%s\"", GetName(), set);
        return 0;
    }
    // Handles outside this set keep what they had. If set A replaced Idle and Move and set B only
    // Idle, Move still runs A's replacement after B is installed; passing null in between clears
    // it.
    for (auto& entry : it->second.entries)
        entry.first->SetOverride(entry.second);
    return 1;
}

void CScriptObject::DumpGlobals()
{
    if (!m_globals)
        return;
    Log("%d global variable(s)", m_globals->GetCount());
    for (int32_t i = 0; i < m_globals->GetCount(); ++i) {
        const CScriptVariable& variable = *m_globals->GetVariable(i);
        const char* name = variable.m_name.GetTextOrEmpty();
        switch (variable.m_type) {
        case SVT_STRING: Log("%s = %s", name, variable.m_value.s ? variable.m_value.s : ""); break;
        case SVT_FLOAT: Log("%s = %.3f", name, double(variable.m_value.f)); break;
        case SVT_BOOL: Log("%s = %s", name, variable.m_value.i ? "TRUE" : "FALSE"); break;
        case SVT_INT: Log("%s = %d", name, variable.m_value.i); break;
        // Shows the low 32 bits only: 0x123456789 appears as 0x23456789.
        case SVT_HANDLE: Log("%s = 0x%08X", name, unsigned(uintptr_t(variable.m_value.p))); break;
        default: Log("%s = ???", name); break;
        }
    }
}

// Bound handles.

CScriptObject::t_sfunc::~t_sfunc()
{
    // Null when the handle was never bound, after the object's Done, or when a later handle took
    // over the name; no registry entry is left to remove then.
    if (m_object)
        m_object->ForgetHandle(this);
}

void CScriptObject::t_sfunc::Bind(const char* name, CScriptObject* object)
{
    // Has to run before m_name changes, because ForgetHandle finds the entry by the old name.
    if (m_object && m_object != object)
        m_object->ForgetHandle(this);
    if (name != m_name.GetText())
        m_name = name;
    m_object = object;
    // Binding looks nothing up, and pcall2 does not either: a handle bound after the script was
    // attached needs a Resolve call before its function runs.
    m_block = nullptr;
    m_override = nullptr;
    if (object) {
        t_sfunc*& entry = object->m_handles[GetName()];
        if (entry && entry != this)
            entry->m_object = nullptr;  // the earlier handle of this name is no longer served
        entry = this;
    }
}

int CScriptObject::t_sfunc::Resolve()
{
    if (!m_block && m_object)
        m_block = m_object->GetScriptFuncHandle(GetName());
    return 1;
}

CScriptValue CScriptObject::t_sfunc::pcall(int hooks, std::initializer_list<CScriptValue> values)
{
    CV_SCRIPT_PERF_MONITOR("CScriptObject_t_sfunc_pcall", "Script");
    return pcall2(hooks, values.begin(), int32_t(values.size()));
}

CScriptValue CScriptObject::t_sfunc::pcall2(int hooks, const CScriptValue* values, int32_t count)
{
    CV_SCRIPT_PERF_MONITOR("CScriptObject_t_sfunc_pcall2", "Script");
    CScriptBlock* block = m_object ? m_object->HandleTarget(*this) : nullptr;
    if (!block)
        return CScriptValue::Bool(0);
    int32_t n = 0;
    // Stops at the first SV_NONE or SV_END: Int, Float, SV_END, Int gives n = 2.
    while (n < count && values[n].type != SV_NONE && values[n].type != SV_END)
        ++n;
    if (n > kMaxScriptParams) {
        m_object->Error("%.3f : \"%s\" : sfunc params overflow", double(m_object->GetCurrentTime()), m_object->GetName());
        return CScriptValue::Int(0);
    }
    t_item items[kMaxScriptParams];
    for (int32_t i = 0; i < n; ++i)
        if (!values[i].ToCallItem(items[i]))
            AssertFailed("kernel/script/script_object", __LINE__);
    // The answer is not looked at here, unlike in ExecuteScriptFunc: the block runs even after a
    // 0.
    if (hooks)
        m_object->PreScriptCall();
    t_item result;
    m_object->RunBlock(block, m_object, items, n, &result);
    if (hooks)
        m_object->PostScriptCall();
    CScriptValue value;
    // result goes away on return, so an owned text or custom value cannot be passed on this way;
    // PExecScriptFunc2 with out hands those over.
    value.FromItem(result);
    return value;
}
