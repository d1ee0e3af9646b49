#include "script/tree/script_names.h"

#include "script/compile/script_program.h"
#include "foundation/perf/perf_monitor.h"

#include <cstdio>
#include <string>

int CExprName::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    if (path.count >= t_script_path::kMaxItems)
        return ScriptTypeError(ctx, m_line);
    t_item& item = path.items[path.count++];
    item.tag = CNTuple::TAG_NAME;
    item.value.s = m_name.GetTextOrEmpty();
    return 1;
}

int CExprName::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    if (!EvaluateNExpr(path, out, ctx, 1))
        return ScriptTypeError(ctx, m_line);
    return 1;
}

int CExprName::Assign(t_item& value, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    if (!SetValueToNExpr(path, value, ctx))
        return ScriptTypeError(ctx, m_line);
    return 1;
}

int CExprPath::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    return m_left->AppendPath(path, ctx) && m_right->AppendPath(path, ctx);
}

int CExprPath::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    if (!EvaluateNExpr(path, out, ctx, 1))
        return ScriptTypeError(ctx, m_line);
    return 1;
}

int CExprPath::Assign(t_item& value, t_script_run_ctx& ctx)
{
    t_script_path path;
    if (!AppendPath(path, ctx))
        return 0;
    if (!SetValueToNExpr(path, value, ctx))
        return ScriptTypeError(ctx, m_line);
    return 1;
}

int CExprCall::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    if (path.count >= t_script_path::kMaxItems || m_args.size() > size_t(t_script_path::kMaxArgs))
        return ScriptTypeError(ctx, m_line);
    // A later call of the same path overwrites the argument buffer.
    for (int32_t i = 0; i < path.arg_count; ++i)
        path.args[i].Clear();
    path.arg_count = 0;
    for (const CScriptArgPtr& arg : m_args) {
        if (!arg->GetExpr()->Evaluate(path.args[path.arg_count], ctx))
            return 0;
        ++path.arg_count;
    }
    t_item& item = path.items[path.count++];
    item.tag = CNTuple::TAG_CALL;
    item.value.s = m_name.GetTextOrEmpty();
    return 1;
}

int CExprCall::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_script_path path;
    return AppendPath(path, ctx) && EvaluateNExpr(path, out, ctx, 1);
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

// Resolution of the path prefixes (global, param, param_idx, this, sobj, calls of blocks
// and exported functions, configuration paths) belongs to the interpreter, which
// replaces this file's two entry points; until it exists every path is unresolved.
int EvaluateNExpr(t_script_path& path, CNTuple::t_item&, t_script_run_ctx& ctx, int report)
{
    CV_PERF_MONITOR("EvaluateNExpr", "Script");
    if (!ctx.program)
        return 0;
    if (report) {
        ctx.program->Error("EvaluateNExpr(): unable to eval N-expression:");
        ctx.program->Error("%s", DumpScriptPath(path).c_str());
    }
    return 0;
}

int SetValueToNExpr(t_script_path&, CNTuple::t_item&, t_script_run_ctx&) { return 0; }
