// The evaluation step that parents use for their operands: literals,
// param.<name> and int variables global.<name> are taken without a virtual
// call, every other node through Evaluate. The results are exactly those of Evaluate.
#pragma once

#include "script/compile/global_block.h"
#include "script/compile/script_program.h"
#include "script/object/script_object.h"
#include "script/tree/script_items.h"
#include "script/tree/script_names.h"

[[gnu::always_inline]] inline int CExprPath::EvaluateParam(t_item& out, t_script_run_ctx& ctx)
{
    const bool kept = ctx.block == m_param_block && ctx.program && ctx.program->GetSerial() == m_param_serial;
    const int32_t index = kept ? m_param_index : ParamPosition(ctx);
    if (index < 0)
        return EvaluatePath(out, ctx);
    CScriptNExprMonitor monitor;
    // A parameter the caller did not pass has no value.
    if (index < ctx.param_count)
        ScriptCopyItem(ctx.params[index], out);
    return 1;
}

inline CScriptVariable* CExprPath::GlobalVariable(const t_script_run_ctx& ctx)
{
    CGlobalBlock* globals = ctx.object ? ctx.object->GetGlobalBlock() : nullptr;
    if (!globals)
        return nullptr;
    if (globals->GetSerial() != m_globals_serial) [[unlikely]] {
        m_variable = globals->FindVariable(m_short_name);
        m_globals_serial = globals->GetSerial();
    }
    return m_variable;
}

inline CScriptVariable* CExprPath::GlobalInt(const t_script_run_ctx& ctx)
{
    if (m_short_prefix != SPP_GLOBAL)
        return nullptr;
    CScriptVariable* variable = GlobalVariable(ctx);
    return variable && variable->m_type == SVT_INT ? variable : nullptr;
}

[[gnu::always_inline]] inline int CExprPath::EvaluateGlobal(t_item& out, t_script_run_ctx& ctx)
{
    CScriptVariable* variable = GlobalInt(ctx);
    if (!variable)
        return Evaluate(out, ctx);
    CScriptNExprMonitor monitor;
    out.tag = CNTuple::TAG_INT;
    out.value.i = variable->m_value.i;
    return 1;
}

// Evaluates the node into the empty out → 1, or 0 after a reported failure.
[[gnu::always_inline]] inline int ScriptEval(CScriptExpr& expr, CNTuple::t_item& out, t_script_run_ctx& ctx)
{
    // Tests in a row rather than a switch, which would cost an indirect jump at every operand.
    const uint8_t fast = expr.GetFast();
    if (fast == CScriptExpr::FAST_NONE)
        return expr.Evaluate(out, ctx);
    if (fast == CScriptExpr::FAST_LITERAL) {
        static_cast<CExprLiteral&>(expr).Fill(out);
        return 1;
    }
    if (fast == CScriptExpr::FAST_PARAM)
        return static_cast<CExprPath&>(expr).EvaluateParam(out, ctx);
    return static_cast<CExprPath&>(expr).EvaluateGlobal(out, ctx);
}
