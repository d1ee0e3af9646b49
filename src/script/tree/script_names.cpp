#include "script/tree/script_names.h"

#include "foundation/perf/perf_monitor.h"
#include "script/compile/global_block.h"
#include "script/compile/script_program.h"
#include "script/object/script_call.h"
#include "script/object/script_object.h"
#include "script/script_imports.h"
#include "script/tree/script_eval.h"
#include "script/tree/script_items.h"
#include "script/types/script_cust_type.h"

#include <cstdio>
#include <string>

int32_t ScriptPathPrefix(const char* name)
{
    static const struct {
        const char* text;
        int32_t prefix;
    } kPrefixes[] = {{"global", SPP_GLOBAL}, {"param", SPP_PARAM}, {"param_idx", SPP_PARAM_IDX},
                     {"this", SPP_THIS},     {"sobj", SPP_SOBJ}};
    for (const auto& entry : kPrefixes)
        if (ScriptEqualNoCase(name, entry.text))
            return entry.prefix;
    return SPP_OTHER;
}

int CExprName::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    if (path.count >= t_script_path::kMaxItems)
        return ScriptTypeError(ctx, m_line);
    if (path.count == 0)
        path.prefix = m_prefix;
    t_item& item = path.NextItem();
    item.tag = CNTuple::TAG_NAME;
    item.value.s = m_name.GetTextOrEmpty();
    return 1;
}

int CExprName::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    const uint32_t reports = g_script_too_deep_reports;
    if (!EvaluateNExpr(path, out, ctx, 1))
        return ScriptPathFailed(ctx, m_line, reports);
    return 1;
}

int CExprName::Assign(t_item& value, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    const uint32_t reports = g_script_too_deep_reports;
    if (!SetValueToNExpr(path, value, ctx))
        return ScriptPathFailed(ctx, m_line, reports);
    return 1;
}

[[gnu::always_inline]] inline int CExprCall::AppendArgs(t_script_path& path, t_script_run_ctx& ctx)
{
    if (path.count >= t_script_path::kMaxItems || m_args.size() > size_t(t_script_path::kMaxArgs))
        return ScriptTypeError(ctx, m_line);
    // A later call of the same path overwrites the argument buffer.
    path.ClearArgs();
    for (const CScriptArgPtr& arg : m_args)
        if (!ScriptEval(*arg->GetExpr(), path.NextArg(), ctx))
            return 0;
    return 1;
}

int CExprCall::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    if (!AppendArgs(path, ctx))
        return 0;
    AppendName(path);
    return 1;
}

void CExprCall::AppendName(t_script_path& path)
{
    t_item& item = path.NextItem();
    item.tag = CNTuple::TAG_CALL;
    item.value.s = m_name.GetTextOrEmpty();
}


std::string DumpScriptPath(const t_script_path& path)
{
    std::string text;
    char buffer[64];
    for (int32_t i = 0; i < path.count; ++i) {
        const CNTuple::t_item& item = path.items[i];
        if (i)
            text += '.';
        switch (item.tag) {
        case CNTuple::TAG_INT: std::snprintf(buffer, sizeof(buffer), "%d", item.value.i); text += buffer; break;
        case CNTuple::TAG_FLOAT: std::snprintf(buffer, sizeof(buffer), "%.3f", double(item.value.f)); text += buffer; break;
        case CNTuple::TAG_HANDLE: text += "0xptr"; break;
        case CNTuple::TAG_BOOL: text += item.value.i ? "TRUE" : "FALSE"; break;
        case CNTuple::TAG_NAME:
        case CNTuple::TAG_STRING:
            text += '"';
            text += item.value.s ? item.value.s : "";
            text += '"';
            break;
        case CNTuple::TAG_CALL: text += item.value.s ? item.value.s : ""; text += "()"; break;
        default: text += "unknown"; break;
        }
    }
    return text;
}

namespace {

using t_item = CNTuple::t_item;

// Results of one resolution: done, failed (reported when asked), failed without any report.
enum EResolve { RESOLVE_FAILED = 0, RESOLVE_DONE = 1, RESOLVE_SILENT = 2 };

int Resolved(bool ok) { return ok ? RESOLVE_DONE : RESOLVE_FAILED; }

// The path's items from index first on, as the n-tuple view that objects and the core read.
CNTuple View(t_script_path& path, int32_t first)
{
    CNTuple view(path.items, path.count);
    view.m_first = first;
    return view;
}

const char* ItemName(const t_item& item) { return item.tag == CNTuple::TAG_NAME ? item.value.s : nullptr; }

// The object a handle item refers to, when it is one that answers paths.
CBaseObject* HandleObject(const t_item& item)
{
    return item.value.p ? dynamic_cast<CBaseObject*>(static_cast<CFactoryObject*>(item.value.p)) : nullptr;
}

CScriptCustType* CustomOf(const t_item& item) { return static_cast<CScriptCustType*>(item.value.custom); }

// The position of the current block's parameter of that name (ignoring case), or -1.
int32_t ParamIndex(const CScriptBlock& block, const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < block.GetParamCount(); ++i) {
        // Equal names share their text, so the common case needs no comparison of characters.
        const char* param = block.GetParam(i)->m_name.GetTextOrEmpty();
        if (param == name || ScriptEqualNoCase(param, name))
            return i;
    }
    return -1;
}

IScriptCore* CoreOf(const t_script_run_ctx& ctx) { return ctx.program ? ctx.program->GetCore() : nullptr; }

}  // namespace

// The called block gets the same object and program, the path's arguments as parameters and
// out as its result item (no value when it returns nothing).
int ScriptCallBlock(CScriptBlock* block, t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    CScriptNestedRun run(ctx, block->GetLine());
    if (!run.Started())
        return 0;
    t_script_run_ctx call;
    call.object = ctx.object;
    call.program = ctx.program;
    call.block = block;
    call.params = path.args;
    call.param_count = path.arg_count;
    call.result = &out;
    int32_t go_on = 0;
    int32_t brk = 0;
    // The block's statements directly, as CScriptBlock::Execute runs them.
    CStmtList* statements = block->GetStatements();
    return run.Result(statements ? statements->Execute(call, block, go_on, brk) : block->Execute(call));
}

namespace {

// Calls the export of the script object with the path's arguments, out as its result (its text
// owned unless own is clear) → 1, or 0 after a report.
int CallExport(const t_script_export& record, t_script_path& path, t_item& out, t_script_run_ctx& ctx,
               bool own = true)
{
    if (!CallExportFromScript(record, ctx.object, path.args, path.arg_count, out, ctx.program))
        return 0;
    // The export's text may live only until its next call.
    if (own)
        ScriptOwnText(out);
    return 1;
}

// A call as the first item: a block of the program, else an export of the script object. A
// caller that has already looked for both passes what it found.
int ResolveCall(t_script_path& path, t_item& out, t_script_run_ctx& ctx, bool known = false,
                CScriptBlock* block = nullptr, const t_script_export* record = nullptr)
{
    if (!ctx.program)
        return RESOLVE_SILENT;
    const char* name = path.items[0].value.s;
    if (!known)
        block = ctx.program->FindBlock(name);
    if (block)
        return ScriptCallBlock(block, path, out, ctx) ? RESOLVE_DONE : RESOLVE_SILENT;
    if (!known)
        record = ctx.object ? ctx.object->GetExportedFuncHandle(name) : nullptr;
    if (!record)
        return RESOLVE_FAILED;
    return CallExport(*record, path, out, ctx) ? RESOLVE_DONE : RESOLVE_SILENT;
}

int ResolveGlobal(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    if (!ctx.object)
        return RESOLVE_SILENT;
    CGlobalBlock* globals = ctx.object->GetGlobalBlock();
    const char* name = ItemName(path.items[1]);
    CScriptVariable* variable = globals && name ? globals->FindVariable(name) : nullptr;
    if (!variable)
        return RESOLVE_FAILED;
    if (path.count == 2)
        return Resolved(ScriptVariableToItem(*variable, out));
    if (path.count != 3 || variable->m_type != SVT_CUSTOM || !variable->m_value.custom)
        return RESOLVE_FAILED;
    CNTuple result(&out, 1);
    return variable->m_value.custom->ReadCVar(View(path, 2), result) ? RESOLVE_DONE : RESOLVE_SILENT;
}

int ResolveParam(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    if (!ctx.block)
        return RESOLVE_SILENT;
    const int32_t index = ParamIndex(*ctx.block, ItemName(path.items[1]));
    if (index < 0)
        return RESOLVE_FAILED;
    if (path.count == 2) {
        // A parameter the caller did not pass has no value.
        if (index < ctx.param_count)
            ScriptCopyItem(ctx.params[index], out);
        return RESOLVE_DONE;
    }
    if (index >= ctx.param_count)
        return RESOLVE_FAILED;
    const t_item& param = ctx.params[index];
    const t_item& last = path.items[path.count - 1];
    CNTuple result(&out, 1);
    if (last.tag == CNTuple::TAG_CALL && param.tag == CNTuple::TAG_HANDLE) {
        CBaseObject* object = HandleObject(param);
        CNTuple args(path.args, path.arg_count);
        return Resolved(object && object->CVarCall(View(path, 2), args, result));
    }
    if (last.tag != CNTuple::TAG_NAME)
        return RESOLVE_FAILED;
    if (param.tag == CNTuple::TAG_CUSTOM)
        return param.value.custom && CustomOf(param)->ReadCVar(View(path, 2), result) ? RESOLVE_DONE : RESOLVE_SILENT;
    if (param.tag != CNTuple::TAG_HANDLE)
        return RESOLVE_FAILED;
    CBaseObject* object = HandleObject(param);
    const bool ok = object && object->ReadCVar(View(path, 2), result);
    if (ctx.object)
        ctx.object->status_read_cvar = ok;
    return Resolved(ok);
}

int ResolveParamIndex(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    if (path.count != 2 || path.items[1].tag != CNTuple::TAG_INT)
        return RESOLVE_FAILED;
    if (!ctx.block)
        return RESOLVE_SILENT;
    const int32_t index = path.items[1].value.i;
    if (index < 0 || index >= ctx.param_count)
        return RESOLVE_FAILED;
    ScriptCopyItem(ctx.params[index], out);
    return RESOLVE_DONE;
}

// Reads a member path, or runs the call it ends in, on an object that answers configuration paths.
int ResolveOnObject(CBaseObject& object, t_script_path& path, int32_t first, t_item& out, int32_t* status)
{
    CNTuple result(&out, 1);
    if (path.items[path.count - 1].tag == CNTuple::TAG_CALL) {
        CNTuple args(path.args, path.arg_count);
        return Resolved(object.CVarCall(View(path, first), args, result));
    }
    const bool ok = object.ReadCVar(View(path, first), result);
    if (status)
        *status = ok;
    return Resolved(ok);
}

int ResolveThis(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    if (!ctx.object || path.count != 2)
        return RESOLVE_FAILED;
    return ResolveOnObject(*ctx.object, path, 1, out, &ctx.object->status_read_cvar);
}

int ResolveSceneObject(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    CBaseObject* scene_object = nullptr;
    if (!ctx.object || !ctx.object->GetScriptSceneObject(&scene_object))
        return RESOLVE_FAILED;
    if (!scene_object)
        return RESOLVE_SILENT;
    return ResolveOnObject(*scene_object, path, 1, out, nullptr);
}

int ResolveCorePath(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    IScriptCore* core = CoreOf(ctx);
    if (!core)
        return RESOLVE_FAILED;
    if (path.items[path.count - 1].tag == CNTuple::TAG_CALL) {
        CNTuple args(path.args, path.arg_count);
        return Resolved(core->CVarCall(View(path, 0), args, out));
    }
    const bool ok = core->ReadCVarValue(View(path, 0), out);
    if (ctx.object)
        ctx.object->status_read_cvar = ok;
    return Resolved(ok);
}

int32_t PrefixOf(const t_script_path& path)
{
    if (path.prefix != SPP_UNKNOWN)
        return path.prefix;
    const char* name = ItemName(path.items[0]);
    return name ? ScriptPathPrefix(name) : SPP_OTHER;
}

int Resolve(t_script_path& path, t_item& out, t_script_run_ctx& ctx)
{
    if (path.count < 1)
        return RESOLVE_FAILED;
    if (path.items[0].tag == CNTuple::TAG_CALL)
        return ResolveCall(path, out, ctx);
    switch (PrefixOf(path)) {
    case SPP_GLOBAL: return path.count >= 2 ? ResolveGlobal(path, out, ctx) : RESOLVE_FAILED;
    case SPP_PARAM: return path.count >= 2 ? ResolveParam(path, out, ctx) : RESOLVE_FAILED;
    case SPP_PARAM_IDX: return ResolveParamIndex(path, out, ctx);
    case SPP_THIS: return ResolveThis(path, out, ctx);
    case SPP_SOBJ: return path.count >= 2 ? ResolveSceneObject(path, out, ctx) : RESOLVE_FAILED;
    default: return ResolveCorePath(path, out, ctx);
    }
}

// Reports a path that could not be read or written, through the script object (naming its
// class) or, without one, through the program.
void ReportPath(const t_script_path& path, t_script_run_ctx& ctx, const char* function, const char* action)
{
    if (ctx.object) {
        ctx.object->Error("%s(): class \"%s\" : unable to %s N-expression:", function, ctx.object->GetRTTI()->GetName(),
                          action);
        ctx.object->Error("%s", DumpScriptPath(path).c_str());
    } else if (ctx.program) {
        ctx.program->Error("%s(): unable to %s N-expression:", function, action);
        ctx.program->Error("%s", DumpScriptPath(path).c_str());
    }
}

bool WriteThrough(CBaseObject* object, const CNTuple& where, t_item& value)
{
    CNTuple view(&value, 1);
    return object && object->WriteCVar(where, view);
}

// Writes the value through the path → 1 or 0; *status receives the outcome of writes through
// members and configuration paths.
int Store(t_script_path& path, t_item& value, t_script_run_ctx& ctx, int32_t* status)
{
    if (path.count < 1 || path.items[0].tag != CNTuple::TAG_NAME) {
        IScriptCore* core = CoreOf(ctx);
        return *status = core && core->WriteCVarValue(View(path, 0), value, nullptr);
    }
    switch (PrefixOf(path)) {
    case SPP_GLOBAL: return *status = WriteThrough(ctx.object, View(path, 0), value);
    case SPP_THIS:
        if (path.count != 2 || path.items[1].tag != CNTuple::TAG_NAME)
            return 0;
        return *status = WriteThrough(ctx.object, View(path, 1), value);
    case SPP_PARAM: {
        const int32_t index = ctx.block && path.count >= 2 ? ParamIndex(*ctx.block, ItemName(path.items[1])) : -1;
        if (index < 0 || index >= ctx.param_count)
            return 0;
        t_item& param = ctx.params[index];
        if (path.count == 2) {
            // The parameter takes the value as it is, tag and all.
            param.Clear();
            ScriptCopyItem(value, param);
            return 1;
        }
        if (path.items[path.count - 1].tag != CNTuple::TAG_NAME)
            return 0;
        if (param.tag == CNTuple::TAG_CUSTOM)
            return param.value.custom && WriteThrough(CustomOf(param), View(path, 2), value);
        IScriptCore* core = CoreOf(ctx);
        if (param.tag != CNTuple::TAG_HANDLE || !core)
            return 0;
        return *status = core->WriteCVarValue(View(path, 2), value, HandleObject(param));
    }
    case SPP_SOBJ: {
        CBaseObject* scene_object = nullptr;
        if (!ctx.object || !ctx.object->GetScriptSceneObject(&scene_object) || path.count < 2)
            return 0;
        return *status = WriteThrough(scene_object, View(path, 1), value);
    }
    default: {
        IScriptCore* core = CoreOf(ctx);
        return *status = core && core->WriteCVarValue(View(path, 0), value, nullptr);
    }
    }
}

// The result of EvaluateNExpr for a resolution: a failure is reported when asked.
int Finish(int resolved, const t_script_path& path, t_script_run_ctx& ctx, int report)
{
    if (resolved == RESOLVE_DONE)
        return 1;
    if (resolved == RESOLVE_FAILED && report)
        ReportPath(path, ctx, "EvaluateNExpr", "eval");
    return 0;
}

}  // namespace

CPerfMonitor CScriptNExprMonitor::s_monitor("EvaluateNExpr", "Script");
uint32_t CScriptNExprMonitor::s_calls = 0;

int EvaluateNExpr(t_script_path& path, CNTuple::t_item& out, t_script_run_ctx& ctx, int report)
{
    CScriptNExprMonitor monitor;
    if (!Finish(Resolve(path, out, ctx), path, ctx, report))
        return 0;
    // Variables, members and configuration values may change before the value is used.
    ScriptOwnText(out);
    return 1;
}

int SetValueToNExpr(t_script_path& path, CNTuple::t_item& value, t_script_run_ctx& ctx)
{
    int32_t status = -1;
    const int stored = Store(path, value, ctx, &status);
    if (status >= 0 && ctx.object)
        ctx.object->status_write_cvar = status;
    if (!stored)
        ReportPath(path, ctx, "SetValueToNExpr", "write to");
    return stored;
}

CExprPath::CExprPath(int32_t line, CScriptExprPtr left, CScriptExprPtr right)
    : CScriptExpr(line, SST_PATH), m_left(std::move(left)), m_right(std::move(right))
{
    const auto* prefix = dynamic_cast<const CExprName*>(m_left.get());
    const auto* name = dynamic_cast<const CExprName*>(m_right.get());
    if (prefix && name && (prefix->GetPrefix() == SPP_GLOBAL || prefix->GetPrefix() == SPP_PARAM)) {
        m_short_prefix = prefix->GetPrefix();
        m_short_name = name->GetName();
        m_fast = m_short_prefix == SPP_PARAM ? FAST_PARAM : FAST_GLOBAL;
    }
}

int32_t CExprPath::ParamPosition(const t_script_run_ctx& ctx)
{
    if (!ctx.block)
        return -1;
    const int32_t index = ParamIndex(*ctx.block, m_short_name);
    // A block's parameters stay as they were built; a block of another program, or one built
    // after the program changed, is looked up again.
    if (ctx.program) {
        m_param_block = ctx.block;
        m_param_serial = ctx.program->GetSerial();
        m_param_index = index;
    }
    return index;
}

// Kept out of the short forms, whose frames stay small without the path's buffers.
[[gnu::noinline]] int CExprPath::EvaluatePath(t_item& out, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    const uint32_t reports = g_script_too_deep_reports;
    if (!EvaluateNExpr(path, out, ctx, 1))
        return ScriptPathFailed(ctx, m_line, reports);
    return 1;
}

int CExprPath::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    return m_left->AppendPath(path, ctx) && m_right->AppendPath(path, ctx);
}

int CExprPath::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    // The short forms give what EvaluateNExpr gives for them.
    if (m_short_prefix == SPP_GLOBAL) {
        CScriptVariable* variable = GlobalVariable(ctx);
        if (variable && variable->m_type == SVT_INT) {
            CScriptNExprMonitor monitor;
            out.tag = CNTuple::TAG_INT;
            out.value.i = variable->m_value.i;
            return 1;
        }
        if (variable && variable->m_type >= SVT_STRING && variable->m_type <= SVT_CUSTOM) {
            CScriptNExprMonitor monitor;
            return ScriptReadVariable(*variable, out);
        }
    } else if (m_short_prefix == SPP_PARAM) {
        return EvaluateParam(out, ctx);
    }
    return EvaluatePath(out, ctx);
}

int CExprPath::Assign(t_item& value, t_script_run_ctx& ctx)
{
    // global.<name> = value stores into the object's own global block, as its global-path write does.
    if (m_short_prefix == SPP_GLOBAL) {
        CScriptVariable* variable = GlobalVariable(ctx);
        if (variable && value.tag == CNTuple::TAG_INT && variable->m_type == SVT_INT) {
            variable->m_value.i = value.value.i;
            ctx.object->status_write_cvar = 1;
            return 1;
        }
        if (variable && ScriptMoveItem(value, *variable)) {
            ctx.object->status_write_cvar = 1;
            return 1;
        }
    }
    return AssignPath(value, ctx);
}

int CExprPath::EvaluateBorrowed(t_item& out, t_script_run_ctx& ctx)
{
    CScriptVariable* variable = m_short_prefix == SPP_GLOBAL ? GlobalVariable(ctx) : nullptr;
    if (!variable || variable->m_type != SVT_STRING)
        return Evaluate(out, ctx);
    CScriptNExprMonitor monitor;
    return ScriptVariableToItem(*variable, out);
}

int CExprPath::AssignBorrowed(t_item& value, t_script_run_ctx& ctx)
{
    CScriptVariable* variable = m_short_prefix == SPP_GLOBAL ? GlobalVariable(ctx) : nullptr;
    if (variable && variable->m_type == SVT_STRING && value.tag == CNTuple::TAG_STRING) {
        variable->SetString(value.value.s);
        ctx.object->status_write_cvar = 1;
        return 1;
    }
    ScriptOwnText(value);
    return Assign(value, ctx);
}

[[gnu::noinline]] int CExprPath::AssignPath(t_item& value, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    const uint32_t reports = g_script_too_deep_reports;
    if (!SetValueToNExpr(path, value, ctx))
        return ScriptPathFailed(ctx, m_line, reports);
    return 1;
}

inline int CExprCall::Call(t_item& out, t_script_run_ctx& ctx, bool own)
{
    t_script_path path;
    if (!AppendArgs(path, ctx))
        return 0;
    // Blocks of the program come first, then exports of the object; what was found is kept while
    // the program and the export table stay the same. A block call needs no name item: it is
    // never reported as an unresolved path.
    if (ctx.program && ctx.program->GetSerial() == m_program_serial) {
        if (m_block) {
            CScriptNExprMonitor monitor;
            return ScriptCallBlock(m_block, path, out, ctx);
        }
        // An export found in the object's unchanged table is called without a name item: a call
        // of a found export is never reported as an unresolved path either.
        if (m_export && ctx.object && ctx.object->GetExportsSerial() == m_exports_serial) {
            CScriptNExprMonitor monitor;
            return CallExport(*m_export, path, out, ctx, own);
        }
    }
    AppendName(path);
    if (!ctx.program)
        return EvaluateNExpr(path, out, ctx, 1);
    if (ctx.program->GetSerial() != m_program_serial) {
        m_block = ctx.program->FindBlock(GetName());
        m_program_serial = ctx.program->GetSerial();
    }
    if (!m_block && ctx.object && ctx.object->GetExportsSerial() != m_exports_serial) {
        m_export = ctx.object->GetExportedFuncHandle(GetName());
        m_exports_serial = ctx.object->GetExportsSerial();
    }
    CScriptNExprMonitor monitor;
    if (m_block)
        return ScriptCallBlock(m_block, path, out, ctx);
    return Finish(ResolveCall(path, out, ctx, true, m_block, ctx.object ? m_export : nullptr), path, ctx, 1);
}

int CExprCall::Evaluate(t_item& out, t_script_run_ctx& ctx) { return Call(out, ctx, true); }

int CExprCall::EvaluateBorrowed(t_item& out, t_script_run_ctx& ctx) { return Call(out, ctx, false); }
