/*
 * Links and runs the statement tree of compiled scripts. Link has to come first: it gives the
 * block names in goto and on a local index and stores the target under the pair of block and
 * index, which Execute later looks up. Execute walks the same tree, takes values from expression
 * nodes through the shared run context and steers enclosing lists and loops with the two flags,
 * while its return value tells only success or failure. A goto runs its target block inside the
 * current call and then ends the list that held it.
 */
#include "script/tree/script_stmt.h"

#include "script/compile/script_program.h"
#include "foundation/kernel/assert.h"
#include "script/lex/simscript_token.h"
#include "script/object/script_call.h"
#include "script/object/script_object.h"
#include "script/tree/script_arith.h"
#include "script/tree/script_eval.h"

namespace {

using t_item = CNTuple::t_item;

// Combines the current value of an assignment's target with the right value.
int Compound(int32_t op, const t_item& left, const t_item& right, t_item& out)
{
    const bool ints = left.tag == CNTuple::TAG_INT && right.tag == CNTuple::TAG_INT;
    // These four operators take any mix of int and float, the remaining ones two ints only. Other
    // operands return 0, which RunCompound turns into a type error.
    if (op == STK_ADD_ASSIGN || op == STK_SUB_ASSIGN || op == STK_MUL_ASSIGN || op == STK_DIV_ASSIGN) {
        const bool numbers = (left.tag == CNTuple::TAG_INT || left.tag == CNTuple::TAG_FLOAT) &&
                             (right.tag == CNTuple::TAG_INT || right.tag == CNTuple::TAG_FLOAT);
        if (!numbers)
            return 0;
        if (ints) {
            const int32_t a = left.value.i;
            const int32_t b = right.value.i;
            out.tag = CNTuple::TAG_INT;
            switch (op) {
            case STK_ADD_ASSIGN: out.value.i = ScriptWrapAdd(a, b); break;
            case STK_SUB_ASSIGN: out.value.i = ScriptWrapSub(a, b); break;
            case STK_MUL_ASSIGN: out.value.i = ScriptWrapMul(a, b); break;
            default: out.value.i = ScriptDiv(a, b); break;
            }
            return 1;
        }
        const float a = left.tag == CNTuple::TAG_INT ? float(left.value.i) : left.value.f;
        const float b = right.tag == CNTuple::TAG_INT ? float(right.value.i) : right.value.f;
        float result = op == STK_ADD_ASSIGN ? a + b : op == STK_SUB_ASSIGN ? a - b : op == STK_MUL_ASSIGN ? a * b : a / b;
        // The target's type wins: an int 5 += 2.5 computes 7.5 and stores the int that
        // TruncToInt32 makes of it, while a float 5.0 += 2 stays a float, 7.0.
        if (left.tag == CNTuple::TAG_INT) {
            out.tag = CNTuple::TAG_INT;
            out.value.i = TruncToInt32(result);
        } else {
            out.tag = CNTuple::TAG_FLOAT;
            out.value.f = result;
        }
        return 1;
    }
    if (!ints)
        return 0;
    const int32_t a = left.value.i;
    const int32_t b = right.value.i;
    out.tag = CNTuple::TAG_INT;
    switch (op) {
    case STK_MOD_ASSIGN: out.value.i = ScriptMod(a, b); break;
    case STK_AND_ASSIGN: out.value.i = a & b; break;
    case STK_OR_ASSIGN: out.value.i = a | b; break;
    case STK_XOR_ASSIGN: out.value.i = a ^ b; break;
    // The mask keeps the count within 0 to 31, because a shift by 32 or more is undefined in C++:
    // 1 <<= 33 shifts by 1 and gives 2. The unsigned cast keeps the shift defined for negative
    // values and lost high bits.
    case STK_SHL_ASSIGN: out.value.i = int32_t(uint32_t(a) << (b & 31)); break;
    // Takes every operator not named above, so a new int-only operator needs its own case or it
    // would act as a right shift.
    default: out.value.i = a >> (b & 31); break;
    }
    return 1;
}

// True for the values an if accepts as true: a non-zero bool, int, handle or string word.
int IfCondition(const t_item& value, bool* truth)
{
    // Strings and handles are judged by their pointer alone; the text is not read. Floats and the
    // remaining tags return 0 with *truth untouched, and the if then fails without running either
    // branch.
    switch (value.tag) {
    case CNTuple::TAG_BOOL:
    case CNTuple::TAG_INT: *truth = value.value.i != 0; return 1;
    case CNTuple::TAG_STRING:
    case CNTuple::TAG_OWNED_STRING:
    case CNTuple::TAG_HANDLE: *truth = value.value.p != nullptr; return 1;
    default: return 0;
    }
}

// Resolves one block name of goto or on: the target keeps the next local index.
int LinkName(CScriptArg& name, CScriptProgram& program, CScriptBlock& block, int32_t& counter)
{
    CScriptBlock* target = program.FindBlock(name.GetName().GetTextOrEmpty());
    if (!target) {
        program.Error("Source file \"%s\" : Cannot link block \"%s\" on line %d", program.GetName(),
                      name.GetName().GetTextOrEmpty(), name.GetLine());
        return 0;
    }
    // Indexes count names, not blocks: from a counter of 0, goto A followed by an on with B and A
    // takes 0, 1 and 2, with A linked twice. The counter moves only once SetLink has succeeded.
    name.SetLinkIndex(counter);
    if (!program.SetLink(&block, counter, target))
        return 0;
    ++counter;
    return 1;
}

}  // namespace

int CScriptStmt::Link(CScriptProgram&, CScriptBlock&, int32_t&) { return 1; }

int CStmtList::Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter)
{
    for (const CScriptStmtPtr& statement : m_statements)
        if (!statement->Link(program, block, counter))
            return 0;
    return 1;
}

CStmtExpr::CStmtExpr(int32_t line, CScriptExprPtr left, CScriptExprPtr right, int32_t op)
    : CScriptStmt(line), m_left(std::move(left)), m_right(std::move(right)), m_op(op)
{
    // ScriptExec casts to CStmtExpr on the strength of this flag, so no other statement class may
    // set it.
    m_is_expr = true;
    // StoreBorrowed casts without checking and relies on this test: FAST_GLOBAL stands for a
    // CExprPath, SEK_CALL for a CExprCall. The members are tested because the parameters have
    // already been moved from, and m_left is null for a plain expression.
    m_store_borrowed = m_op == STK_ASSIGN && m_left && m_right && m_left->GetFast() == CScriptExpr::FAST_GLOBAL &&
                       (m_right->GetFast() == CScriptExpr::FAST_GLOBAL || m_right->GetKind() == SEK_CALL);
}

[[gnu::always_inline]] inline int CStmtExpr::Run(t_script_run_ctx& ctx)
{
    if (m_store_borrowed)
        return StoreBorrowed(ctx);
    t_item value;
    // The right side runs before a compound assignment reads its target. If global.x is 1 and a
    // called function sets it to 5 and returns 2, global.x += that call gives 7.
    if (!ScriptEval(*m_right, value, ctx))
        return 0;
    if (m_op == STK_NONE)
        return 1;
    if (m_op == STK_ASSIGN)
        return m_left->Assign(value, ctx);
    return RunCompound(value, ctx);
}

int CStmtExpr::Execute(t_script_run_ctx& ctx, CScriptBlock*, int32_t&, int32_t&) { return Run(ctx); }

namespace {

// Runs the statement: an expression statement without a virtual call.
[[gnu::always_inline]] inline int ScriptExec(CScriptStmt& statement, t_script_run_ctx& ctx, CScriptBlock* block,
                                             int32_t& go_on, int32_t& brk)
{
    return statement.IsExpr() ? static_cast<CStmtExpr&>(statement).Run(ctx)
                              : statement.Execute(ctx, block, go_on, brk);
}

// Runs the initial or step statements of a for loop in order → 0 at the first failure.
[[gnu::always_inline]] inline int RunAll(const std::vector<CScriptStmtPtr>& statements, t_script_run_ctx& ctx,
                                         CScriptBlock* block)
{
    // Both flags are dropped on return, so a statement that sets them here stops neither this
    // sequence nor the loop.
    int32_t go_on = 1;
    int32_t brk = 0;
    for (const CScriptStmtPtr& statement : statements)
        if (!ScriptExec(*statement, ctx, block, go_on, brk))
            return 0;
    return 1;
}

}  // namespace

int CStmtList::Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk)
{
    // Only go_on is reset; brk must arrive as 0, or the list would stop after its first statement.
    go_on = 1;
    for (const CScriptStmtPtr& statement : m_statements) {
        // The result is ignored on purpose of the flags: a failed statement does not end the list,
        // the next one still runs. Since the list then returns 1, a failure inside braces never
        // reaches the enclosing if or for.
        ScriptExec(*statement, ctx, block, go_on, brk);
        if (!go_on || brk)
            break;
    }
    return 1;
}

int CStmtExpr::StoreBorrowed(t_script_run_ctx& ctx)
{
    // Nothing runs between reading the text and storing it, so it need not be copied first.
    t_item value;
    const int evaluated = m_right->GetFast() == CScriptExpr::FAST_GLOBAL
                              ? static_cast<CExprPath&>(*m_right).EvaluateBorrowed(value, ctx)
                              : static_cast<CExprCall&>(*m_right).EvaluateBorrowed(value, ctx);
    return evaluated && static_cast<CExprPath&>(*m_left).AssignBorrowed(value, ctx);
}

int CStmtExpr::RunCompound(t_item& value, t_script_run_ctx& ctx)
{
    t_item current;
    if (!m_left->Evaluate(current, ctx))
        return 0;
    // Checked before Compound so that an int target reports a division by zero under this line. A
    // float target skips the check: /= follows float division, and %= is refused by Compound as a
    // type error.
    if ((m_op == STK_DIV_ASSIGN || m_op == STK_MOD_ASSIGN) && current.tag == CNTuple::TAG_INT &&
        ScriptIntDivisionByZero(m_op == STK_MOD_ASSIGN, current, value))
        return ScriptDivisionByZero(ctx, m_line);
    t_item combined;
    if (!Compound(m_op, current, value, combined))
        return ScriptTypeError(ctx, m_line);
    return m_left->Assign(combined, ctx);
}

int CStmtIf::Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter)
{
    return m_then->Link(program, block, counter) && (!m_else || m_else->Link(program, block, counter));
}

int CStmtIf::Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk)
{
    t_item value;
    if (!ScriptEval(*m_condition, value, ctx))
        return 0;
    bool truth = false;
    if (!IfCondition(value, &truth))
        return 0;
    if (truth)
        return m_then->Execute(ctx, block, go_on, brk);
    return m_else ? m_else->Execute(ctx, block, go_on, brk) : 1;
}

int CStmtGoto::Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter)
{
    return LinkName(m_target, program, block, counter);
}

int CStmtGoto::Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t&)
{
    // Cleared before anything can fail, so the calling list stops even when the target is not
    // found or the nested run does not start.
    go_on = 0;
    // A command block is never linked: its goto finds no target and does nothing.
    CScriptBlock* target = ctx.program ? ctx.program->FindLink(block, m_target.GetLinkIndex()) : nullptr;
    if (!target)
        return 0;
    CScriptNestedRun run(ctx, m_line);
    if (!run.Started())
        return 0;
    // The run context stays the caller's: parameters still resolve against the declarations
    // of the block that was called; the target only decides where its own gotos lead.
    int32_t target_go_on = 1;
    // The target gets its own flags, so a break inside it cannot end a for loop around this goto.
    // A return inside it still writes to the caller's result, because the context is shared.
    int32_t target_break = 0;
    target->GetStatements()->Execute(ctx, target, target_go_on, target_break);
    go_on = 0;
    return run.Result(1);
}

int CStmtReturn::Execute(t_script_run_ctx& ctx, CScriptBlock*, int32_t& go_on, int32_t&)
{
    go_on = 0;
    // With no place for a result the value is still evaluated, so calls inside it take effect and
    // a failure is still returned.
    if (!ctx.result) {
        t_item dropped;
        return ScriptEval(*m_value, dropped, ctx);
    }
    if (ctx.result->tag != CNTuple::TAG_EMPTY)
        ctx.result->Clear();
    return ScriptEval(*m_value, *ctx.result, ctx);
}

int CStmtBreak::Execute(t_script_run_ctx&, CScriptBlock*, int32_t& go_on, int32_t& brk)
{
    go_on = 1;
    brk = 1;
    return 1;
}

int CStmtOn::Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter)
{
    for (const CScriptArgPtr& name : m_blocks)
        if (!LinkName(*name, program, block, counter))
            return 0;
    return 1;
}

int CStmtOn::Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t&, int32_t&)
{
    const char* source = ctx.program ? ctx.program->GetName() : " ";
    CBaseObject* output = ctx.program ? static_cast<CBaseObject*>(ctx.program) : ctx.object;
    const char* name = m_condition->GetName();
    const int32_t* declared = nullptr;
    int32_t declared_count = 0;
    int32_t result = 0;
    int32_t variadic = 0;
    const t_script_export* predicate =
        ctx.object ? ctx.object->GetExportedFuncHandle2(name, &declared, &declared_count, &result, &variadic) : nullptr;
    if (!predicate) {
        if (output)
            output->Error("Run-time error: Source file \"%s\" : undefined function \"%s\" on line %d", source, name, -1);
        return 0;
    }
    // Indexed by the result code, so the order must match the SV_ codes from SV_STRING to
    // SV_HANDLE.
    static const uint8_t kResultTags[] = {CNTuple::TAG_STRING, CNTuple::TAG_FLOAT, CNTuple::TAG_BOOL, CNTuple::TAG_INT,
                                          CNTuple::TAG_HANDLE};
    if (result < SV_STRING || result > SV_HANDLE)
        AssertFailed("script/tree/script_stmt", __LINE__);
    m_condition->SetResultType(kResultTags[result]);
    const auto& args = m_condition->GetArgs();
    const int32_t count = int32_t(args.size());
    if (!variadic && count != declared_count) {
        output->Error("Run_time error: Source file \"%s\" : invalid number of parameters (%d instead of %d) in \"%s\" on line %d",
                      source, count, declared_count, name, m_line);
        return 0;
    }
    if (declared_count > kMaxExportParams) {
        output->Error("Run_time error: Source file \"%s\" : too many parameters in \"%s\" max (%d)", source, name,
                      kMaxExportParams);
        return 0;
    }
    // The argument items keep their texts for the values that borrow them.
    std::vector<t_item> items(static_cast<size_t>(count));
    std::vector<CScriptValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        t_item& arg = items[size_t(i)];
        if (!args[size_t(i)]->GetExpr()->Evaluate(arg, ctx))
            return 0;
        // Arguments past the declared ones, possible only for a variadic function, are converted
        // with SV_NONE: with one declared type and three arguments, the second and third get it.
        if (!ArgToScriptValue(arg, i < declared_count ? declared[i] : SV_NONE, variadic, values[size_t(i)])) {
            output->Error("Run-time error: Source file \"%s\" : incompatible type of parameter in  \"%s\" on line %d",
                          source, name, m_line);
            return 0;
        }
    }
    // At least one block name is required here. The second block stays null when the statement
    // names only one.
    CScriptBlock* first = ctx.program ? ctx.program->FindLink(block, m_blocks[0]->GetLinkIndex()) : nullptr;
    CScriptBlock* second =
        m_blocks.size() > 1 && ctx.program ? ctx.program->FindLink(block, m_blocks[1]->GetLinkIndex()) : nullptr;
    // The parameters point into values, which may borrow texts from items; both vectors die when
    // this method returns, so the pointers hold only during the registration call.
    t_script_params params{values.data(), count};
    if (!ctx.object->RegisterFSMTransition(predicate, &params, first, second)) {
        output->Error("Run_time error: Source file \"%s\" : invalid number of parameters (%d instead of %d) in \"%s\" on line %d",
                      source, -1, -1, name, m_line);
        return 0;
    }
    return 1;
}

int CStmtFor::Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter)
{
    // Only the body is linked, so the initial and step statements must not name blocks.
    return m_body->Link(program, block, counter);
}

int CStmtFor::Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk)
{
    if (!RunAll(m_initial, ctx, block))
        return 0;
    int32_t own_go_on = 1;
    for (;;) {
        if (m_condition) {
            t_item value;
            // Stricter than an if: the condition must be a bool, and an int such as 1 ends the
            // loop with 0.
            if (!ScriptEval(*m_condition, value, ctx) || value.tag != CNTuple::TAG_BOOL)
                return 0;
            if (!value.value.i)
                return 1;
        }
        int32_t own_break = 0;
        // A single-statement body that fails ends the loop with 0; a braced body does not, because
        // a list returns 1 even after failures.
        if (!m_body->Execute(ctx, block, own_go_on, own_break))
            return 0;
        if (own_break) {
            brk = 0;
            return 1;
        }
        // A return or goto in the body leaves the loop before the step runs and is passed on, so
        // the list around the loop stops too.
        if (!own_go_on) {
            go_on = 0;
            return 1;
        }
        if (!RunAll(m_step, ctx, block))
            return 0;
    }
}
