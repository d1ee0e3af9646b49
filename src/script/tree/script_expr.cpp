/*
 * Computes the values of operator and literal nodes by walking the tree. A binary node evaluates
 * its operands into local items, checks their tags, and writes a bool, int, float or custom result
 * to out. Mixed types go through the shared helpers, which answer 0 for pairs they refuse; the
 * node turns that 0 into a type error carrying its line. A 0 from an operand is passed straight
 * up, because that failure was already reported. Literals prepare their value when built, so
 * ScriptEval can copy it without a virtual call.
 */
#include "script/tree/script_expr.h"

#include "foundation/kernel/assert.h"
#include "script/compile/script_variable.h"
#include "script/lex/simscript_token.h"
#include "script/tree/script_arith.h"
#include "script/tree/script_eval.h"
#include "script/tree/script_names.h"
#include "script/types/script_cust_type.h"

#include <cmath>

namespace {

using t_item = CNTuple::t_item;

// Both kinds keep their truth value in value.i, so callers may test that word without looking at
// the tag again.
bool IsIntOrBool(const t_item& item) { return item.tag == CNTuple::TAG_INT || item.tag == CNTuple::TAG_BOOL; }
bool IsNumber(const t_item& item) { return item.tag == CNTuple::TAG_INT || item.tag == CNTuple::TAG_FLOAT; }
bool IsString(const t_item& item) { return item.tag == CNTuple::TAG_STRING || item.tag == CNTuple::TAG_OWNED_STRING; }

// Only meaningful after IsNumber, since any tag but int is read as a float. Large ints lose
// precision: 16777217 becomes 16777216.0f.
float AsFloat(const t_item& item) { return item.tag == CNTuple::TAG_INT ? float(item.value.i) : item.value.f; }

// The tag must be TAG_CUSTOM; the pointer may still be null, which callers check before using it.
CScriptCustType* Custom(const t_item& item) { return static_cast<CScriptCustType*>(item.value.custom); }

// The basic kind code and the word address that the custom-value hooks get.
int BasicKind(const t_item& item)
{
    if (item.tag == CNTuple::TAG_INT)
        return SBK_INT;
    if (item.tag == CNTuple::TAG_FLOAT)
        return SBK_FLOAT;
    if (IsString(item))
        return SBK_STRING;
    // Bools, handles and empty items share this code, so a hook cannot tell them apart by kind.
    return SBK_OTHER;
}

// The address points into the item itself and is valid only as long as that item lives.
const void* BasicWord(const t_item& item) { return &item.value; }

// Operands that a custom value on the right may meet on the left.
bool MeetsCustom(const t_item& item)
{
    // Bools and empty items are refused here. With the custom value on the left there is no such
    // filter, and its hook judges the right operand.
    return IsNumber(item) || IsString(item) || item.tag == CNTuple::TAG_HANDLE;
}

void SetBool(t_item& out, bool value)
{
    out.tag = CNTuple::TAG_BOOL;
    out.value.i = value ? 1 : 0;
}

void SetInt(t_item& out, int32_t value)
{
    out.tag = CNTuple::TAG_INT;
    out.value.i = value;
}

void SetFloat(t_item& out, float value)
{
    out.tag = CNTuple::TAG_FLOAT;
    out.value.f = value;
}

float FloatOp(int op, float a, float b)
{
    switch (op) {
    case SCO_ADD: return a + b;
    case SCO_SUB: return a - b;
    case SCO_MUL: return a * b;
    // The callers pass only the four arithmetic codes, so this is SCO_DIV. No zero check is made:
    // a nonzero float divided by 0.0 gives an infinity.
    default: return a / b;
    }
}

int32_t IntOp(int op, int32_t a, int32_t b)
{
    switch (op) {
    case SCO_ADD: return ScriptWrapAdd(a, b);
    case SCO_SUB: return ScriptWrapSub(a, b);
    case SCO_MUL: return ScriptWrapMul(a, b);
    // SCO_DIV again. ScriptDiv wraps the one overflowing case: -2147483648 / -1 gives -2147483648.
    default: return ScriptDiv(a, b);
    }
}

// "+", "-", "*", "/" (operation codes of the custom hooks): the left operand's type decides.
int Arithmetic(int op, const t_item& left, const t_item& right, t_item& out)
{
    if (left.tag == CNTuple::TAG_CUSTOM) {
        if (!left.value.custom)
            return 0;
        // The hooks change the object they are called on, so they work on a clone and the operand
        // keeps its value.
        CScriptCustType* copy = Custom(left)->MakeClone();
        if (!copy)
            return 0;
        // The clone goes into out before the hook runs, so a failing hook leaves it there. Callers
        // must clear out when this function returns 0.
        out.tag = CNTuple::TAG_CUSTOM;
        out.value.custom = copy;
        if (right.tag == CNTuple::TAG_CUSTOM)
            return right.value.custom && copy->OpCustom(Custom(right), op);
        return copy->OpBasic(BasicKind(right), BasicWord(right), op);
    }
    // Only the right operand is custom here, and the result takes its type although the left one
    // is basic.
    if (right.tag == CNTuple::TAG_CUSTOM) {
        if (!right.value.custom || !MeetsCustom(left))
            return 0;
        CScriptCustType* copy = Custom(right)->MakeClone();
        if (!copy)
            return 0;
        out.tag = CNTuple::TAG_CUSTOM;
        out.value.custom = copy;
        return copy->OpBasic(BasicKind(left), BasicWord(left), op);
    }
    if (!IsNumber(left) || !IsNumber(right))
        return 0;
    // The result keeps the left operand's type. 2.5 * 2 is the float 5.0, while 5 * 0.5 is
    // computed as 2.5 and truncated to the int 2.
    if (left.tag == CNTuple::TAG_FLOAT)
        SetFloat(out, FloatOp(op, left.value.f, AsFloat(right)));
    else if (right.tag == CNTuple::TAG_FLOAT)
        SetInt(out, TruncToInt32(FloatOp(op, float(left.value.i), right.value.f)));
    else
        SetInt(out, IntOp(op, left.value.i, right.value.i));
    return 1;
}

// "%": int remainder; a float left operand is truncated first; with a float right
// operand the float remainder (fmod) is taken and given the left operand's type.
int Remainder(const t_item& left, const t_item& right, t_item& out)
{
    if (!IsNumber(left) || !IsNumber(right))
        return 0;
    if (right.tag == CNTuple::TAG_FLOAT) {
        // For 7 % 2.5 the float remainder is 2.0, stored as the int 2 because the left operand is
        // an int; 7.5 % 2.5 stays a float.
        float rem = std::fmod(AsFloat(left), right.value.f);
        if (left.tag == CNTuple::TAG_FLOAT)
            SetFloat(out, rem);
        else
            SetInt(out, TruncToInt32(rem));
        return 1;
    }
    // With an int on the right the result is an int even for a float left operand: 7.5 % 2 becomes
    // 7 % 2, which is 1.
    int32_t a = left.tag == CNTuple::TAG_FLOAT ? TruncToInt32(left.value.f) : left.value.i;
    SetInt(out, ScriptMod(a, right.value.i));
    return 1;
}

// Relation codes of the hooks and their mirror images.
int RelationCode(int32_t op)
{
    // The numbering matters to Mirror: each "less" code lies exactly two below its "greater"
    // partner. Code 0 is kept for equality.
    switch (op) {
    case STK_LT: return 1;
    case STK_LE: return 2;
    case STK_GT: return 3;
    default: return 4;
    }
}

// Swapping the operands turns 1 into 3 and 2 into 4, and back, so "5 < c" can be asked as "c > 5".
// Code 0 must not be passed, as it would become 2.
int Mirror(int relation) { return relation <= 2 ? relation + 2 : relation - 2; }

// The relation of the operator's token kind.
template <typename T>
bool CompareOp(int32_t op, T a, T b)
{
    // The default stands for STK_GE, the remaining kind for which CExprBinary::Make builds a
    // relation node.
    switch (op) {
    case STK_LT: return a < b;
    case STK_LE: return a <= b;
    case STK_GT: return a > b;
    default: return a >= b;
    }
}

// Compares through the custom hooks (relation 0 for equality) → 1 with *result, or 0.
int CompareCustom(const t_item& left, const t_item& right, int relation, int* result)
{
    // A custom value on the left always answers the comparison itself, even when the right one is
    // custom too. A null custom pointer on either side makes the pair incomparable.
    if (left.tag == CNTuple::TAG_CUSTOM) {
        if (!left.value.custom)
            return 0;
        if (right.tag == CNTuple::TAG_CUSTOM)
            return right.value.custom && Custom(left)->CompareCustom(Custom(right), relation, result);
        return Custom(left)->CompareBasic(BasicKind(right), BasicWord(right), relation, result);
    }
    if (!right.value.custom || !MeetsCustom(left))
        return 0;
    // The right operand answers here, so the relation is mirrored; equality is symmetric and stays
    // 0.
    return Custom(right)->CompareBasic(BasicKind(left), BasicWord(left), relation ? Mirror(relation) : 0, result);
}

// "==" without negation → 1 with *equal, or 0 for pairs that cannot be compared.
int Equal(const t_item& left, const t_item& right, bool* equal)
{
    // Custom values come first because the tag tests below know only basic kinds. A refusal by the
    // hook is passed on as "cannot be compared", which differs from "not equal".
    if (left.tag == CNTuple::TAG_CUSTOM || right.tag == CNTuple::TAG_CUSTOM) {
        int result = 0;
        if (!CompareCustom(left, right, 0, &result))
            return 0;
        *equal = result != 0;
        return 1;
    }
    // The order of the tests matters. Two ints are compared exactly before the float case could
    // round them, and a bool matches only another bool, so true == 1 is refused.
    const int32_t lt = left.tag;
    const int32_t rt = right.tag;
    if (lt == CNTuple::TAG_BOOL && rt == CNTuple::TAG_BOOL)
        *equal = left.value.i == right.value.i;
    else if (lt == CNTuple::TAG_INT && rt == CNTuple::TAG_INT)
        *equal = left.value.i == right.value.i;
    else if (IsNumber(left) && IsNumber(right))
        *equal = AsFloat(left) == AsFloat(right);
    else if ((lt == CNTuple::TAG_INT || lt == CNTuple::TAG_HANDLE) &&
             (rt == CNTuple::TAG_INT || rt == CNTuple::TAG_HANDLE)) {
        // A handle is compared with an int by its 32-bit word, with a handle by its address.
        *equal = (lt == CNTuple::TAG_HANDLE && rt == CNTuple::TAG_HANDLE) ? left.value.p == right.value.p
                                                                           : left.value.u == right.value.u;
    } else if (IsString(left) && IsString(right)) {
        // Text is compared without regard to case, and a null text counts as empty, so null equals
        // "".
        const char* a = ScriptItemText(left);
        const char* b = ScriptItemText(right);
        *equal = ScriptEqualNoCase(a ? a : "", b ? b : "");
    } else {
        // What is left, such as a string against a number or anything against an empty item, is
        // refused rather than called unequal.
        return 0;
    }
    return 1;
}

}  // namespace

int CScriptExpr::AppendPath(t_script_path& path, t_script_run_ctx& ctx)
{
    // Tested before a slot is requested, so a full path is reported as a type error and the node
    // is not evaluated.
    if (path.count >= t_script_path::kMaxItems)
        return ScriptTypeError(ctx, m_line);
    return Evaluate(path.NextItem(), ctx);
}

// Nodes that do not override this cannot be stored to. CExprUnary turns the 0 into a type error,
// as for 5++ or a parenthesised (x)++.
int CScriptExpr::Assign(t_item&, t_script_run_ctx&) { return 0; }

[[gnu::always_inline]] inline int CExprBinary::EvaluateBoth(t_item& left, t_item& right, t_script_run_ctx& ctx)
{
    if (!m_left || !m_right)
        AssertFailed("script/tree/script_expr", __LINE__);
    // The left operand runs first, and a failure there keeps the right one from running. Both
    // items must come in empty.
    return ScriptEval(*m_left, left, ctx) && ScriptEval(*m_right, right, ctx);
}

// Stops at a true left operand: the right one is then not evaluated, so its side effects, failures
// and type go unnoticed.
int CExprOr::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_item left;
    if (!m_left->Evaluate(left, ctx))
        return 0;
    if (!IsIntOrBool(left))
        return ScriptTypeError(ctx, m_line);
    if (left.value.i != 0) {
        SetBool(out, true);
        return 1;
    }
    t_item right;
    if (!m_right->Evaluate(right, ctx))
        return 0;
    // The right operand is checked only once it is needed. The result is a bool even when both
    // operands are ints, so 0 || 5 gives true.
    if (!IsIntOrBool(right))
        return ScriptTypeError(ctx, m_line);
    SetBool(out, right.value.i != 0);
    return 1;
}

// Unlike CExprOr, both operands are evaluated before either is tested. A false left operand
// therefore does not prevent side effects or a type error on the right.
int CExprAnd::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_item left, right;
    if (!EvaluateBoth(left, right, ctx))
        return 0;
    if (!IsIntOrBool(left) || !IsIntOrBool(right))
        return ScriptTypeError(ctx, m_line);
    SetBool(out, left.value.i != 0 && right.value.i != 0);
    return 1;
}

// Generates Evaluate for operators that accept two ints and nothing else; bools are a type error
// too. The expr argument is expanded inside the method, so it may use a, b and m_op, and the names
// a and b must stay as they are.
#define CV_SCRIPT_INT_BINARY(name, expr)                                          \
    int name::Evaluate(t_item& out, t_script_run_ctx& ctx)                        \
    {                                                                             \
        t_item left, right;                                                    \
        if (!EvaluateBoth(left, right, ctx))                                      \
            return 0;                                                             \
        if (left.tag != CNTuple::TAG_INT || right.tag != CNTuple::TAG_INT)        \
            return ScriptTypeError(ctx, m_line);                                  \
        const int32_t a = left.value.i;                                           \
        const int32_t b = right.value.i;                                          \
        SetInt(out, expr);                                                        \
        return 1;                                                                 \
    }

// Shift counts use their low five bits, so 1 << 33 gives 2. The left shift goes through uint32_t
// to drop high bits without signed overflow, while the right shift keeps the sign: -8 >> 1 is -4.
CV_SCRIPT_INT_BINARY(CExprBitOr, a | b)
CV_SCRIPT_INT_BINARY(CExprBitXor, a ^ b)
CV_SCRIPT_INT_BINARY(CExprBitAnd, a & b)
CV_SCRIPT_INT_BINARY(CExprShift, m_op == STK_SHL ? int32_t(uint32_t(a) << (b & 31)) : (a >> (b & 31)))
#undef CV_SCRIPT_INT_BINARY

int CExprEquality::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_item left, right;
    if (!EvaluateBoth(left, right, ctx))
        return 0;
    bool equal = false;
    // An incomparable pair is an error for "!=" as well; it does not count as unequal.
    if (!Equal(left, right, &equal))
        return ScriptTypeError(ctx, m_line);
    SetBool(out, m_op == STK_NE ? !equal : equal);
    return 1;
}

int CExprRelation::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_item left, right;
    if (!EvaluateBoth(left, right, ctx))
        return 0;
    // Ints are settled here without going through float, which would make 16777217 and 16777216
    // look equal.
    if (left.tag == CNTuple::TAG_INT && right.tag == CNTuple::TAG_INT) {
        SetBool(out, CompareOp(m_op, left.value.i, right.value.i));
        return 1;
    }
    const int relation = RelationCode(m_op);
    if (left.tag == CNTuple::TAG_CUSTOM || right.tag == CNTuple::TAG_CUSTOM) {
        int result = 0;
        if (!CompareCustom(left, right, relation, &result))
            return ScriptTypeError(ctx, m_line);
        SetBool(out, result != 0);
        return 1;
    }
    // Strings, bools and handles have no order, so only ints and floats pass. At least one side is
    // a float by now.
    if (!IsNumber(left) || !IsNumber(right))
        return ScriptTypeError(ctx, m_line);
    SetBool(out, CompareOp(m_op, AsFloat(left), AsFloat(right)));
    return 1;
}

int CExprAdditive::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_item left, right;
    if (!EvaluateBoth(left, right, ctx))
        return 0;
    // The common int case skips Arithmetic and gives the same wrapped result: 2147483647 + 1 is
    // -2147483648.
    if (left.tag == CNTuple::TAG_INT && right.tag == CNTuple::TAG_INT) {
        SetInt(out, m_op == STK_PLUS ? ScriptWrapAdd(left.value.i, right.value.i)
                                     : ScriptWrapSub(left.value.i, right.value.i));
        return 1;
    }
    if (!Arithmetic(m_op == STK_PLUS ? SCO_ADD : SCO_SUB, left, right, out)) {
        // A custom hook that failed leaves its clone in out, so out is emptied before the error is
        // reported.
        out.Clear();
        return ScriptTypeError(ctx, m_line);
    }
    return 1;
}

int CExprMultiplicative::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    t_item left, right;
    if (!EvaluateBoth(left, right, ctx))
        return 0;
    // Must come before the calculation, because ScriptDiv and ScriptMod would quietly give 0. Only
    // an int zero on the right is caught: 1 / 0 and 1.5 % 0 are reported, while 1.5 / 0 goes on as
    // a float division.
    if (m_op != STK_MUL && ScriptIntDivisionByZero(m_op == STK_MOD, left, right))
        return ScriptDivisionByZero(ctx, m_line);
    int done = m_op == STK_MOD ? Remainder(left, right, out)
                               : Arithmetic(m_op == STK_MUL ? SCO_MUL : SCO_DIV, left, right, out);
    if (!done) {
        out.Clear();
        return ScriptTypeError(ctx, m_line);
    }
    return 1;
}

int CExprUnary::Evaluate(t_item& out, t_script_run_ctx& ctx)
{
    if (!m_operand)
        AssertFailed("script/tree/script_expr", __LINE__);
    // FAST_GLOBAL is what permits the cast to CExprPath. If GlobalInt finds no int variable,
    // control falls through to the general path below.
    if ((m_op == STK_INC || m_op == STK_DEC) && m_operand->GetFast() == FAST_GLOBAL) {
        // An int global steps in place: what reading it, stepping the value and assigning it back
        // give (the read is counted, the write succeeds).
        if (CScriptVariable* variable = static_cast<CExprPath&>(*m_operand).GlobalInt(ctx)) {
            CScriptNExprMonitor monitor;
            variable->m_value.i = ScriptWrapAdd(variable->m_value.i, m_op == STK_INC ? 1 : -1);
            // GlobalInt reaches the variable through ctx.object, so the object cannot be null
            // here.
            ctx.object->status_write_cvar = 1;
            SetInt(out, variable->m_value.i);
            return 1;
        }
    }
    t_item value;
    if (!ScriptEval(*m_operand, value, ctx))
        return 0;
    switch (m_op) {
    case STK_NOT:
        // Ints and floats are refused, so !5 is a type error. A handle or string gives true only
        // for a null pointer; a non-null but empty text gives false.
        if (value.tag == CNTuple::TAG_BOOL)
            SetBool(out, value.value.i == 0);
        else if (value.tag == CNTuple::TAG_HANDLE)
            SetBool(out, value.value.p == nullptr);
        else if (IsString(value))
            SetBool(out, ScriptItemText(value) == nullptr);
        else
            return ScriptTypeError(ctx, m_line);
        return 1;
    case STK_TILDE:
        if (value.tag != CNTuple::TAG_INT)
            return ScriptTypeError(ctx, m_line);
        SetInt(out, ~value.value.i);
        return 1;
    case STK_MINUS:
        // Negation wraps as well: -(-2147483648) stays -2147483648.
        if (value.tag == CNTuple::TAG_INT)
            SetInt(out, ScriptWrapSub(0, value.value.i));
        else if (value.tag == CNTuple::TAG_FLOAT)
            SetFloat(out, -value.value.f);
        else
            return ScriptTypeError(ctx, m_line);
        return 1;
    case STK_INC:
    case STK_DEC: {
        // The new value is built in the local item, stored through the operand, and only then
        // handed to out, so a failed store leaves out empty.
        const int step = m_op == STK_INC ? 1 : -1;
        if (value.tag == CNTuple::TAG_INT) {
            SetInt(value, ScriptWrapAdd(value.value.i, step));
        } else if (value.tag == CNTuple::TAG_FLOAT) {
            SetFloat(value, value.value.f + float(step));
        } else if (value.tag == CNTuple::TAG_CUSTOM) {
            // The operand's own value is already a copy; it changes in place.
            if (!value.value.custom || !Custom(value)->IncDec(m_op == STK_INC ? 0 : 1))
                return ScriptTypeError(ctx, m_line);
        } else {
            return ScriptTypeError(ctx, m_line);
        }
        if (!m_operand->Assign(value, ctx))
            return ScriptTypeError(ctx, m_line);
        // The item is handed over field by field, with no second clone of a custom value.
        out.tag = value.tag;
        out.value = value.value;
        out.extra = value.extra;
        value.tag = CNTuple::TAG_EMPTY;  // ownership of a custom value moved to out
        return 1;
    }
    default:
        AssertFailed("script/tree/script_expr", __LINE__);
        return 0;
    }
}

// Called from the constructors once m_word and m_text are set. It fixes the tag and word that Fill
// later copies into results.
void CExprLiteral::MakeValue()
{
    t_item value;
    switch (m_type) {
    case SST_BOOL: SetBool(value, m_word.i != 0); break;
    case SST_INT: SetInt(value, m_word.i); break;
    case SST_FLOAT: SetFloat(value, m_word.f); break;
    case SST_STRING:
        // Tagged as borrowed, not owned: the text belongs to m_text, so items filled from this
        // node must not outlive it.
        value.tag = CNTuple::TAG_STRING;
        value.value.s = m_text.GetTextOrEmpty();
        break;
    // Other types keep FAST_NONE and an empty tag, and Evaluate then fails.
    default: return;
    }
    m_tag = value.tag;
    m_value = value.value;
    m_fast = FAST_LITERAL;
}

int CExprLiteral::Evaluate(t_item& out, t_script_run_ctx&)
{
    if (m_fast != FAST_LITERAL) {
        AssertFailed("script/tree/script_expr", __LINE__);
        return 0;
    }
    Fill(out);
    return 1;
}

CScriptExprPtr CExprBinary::Make(int32_t line, int32_t op, CScriptExprPtr left, CScriptExprPtr right)
{
    // The typed null pointer only tells the lambda which class to build and is never dereferenced.
    // The operands are moved out, which works because each case returns after a single call.
    auto make = [&](auto* tag) -> CScriptExprPtr {
        using T = std::remove_pointer_t<decltype(tag)>;
        return std::make_unique<T>(line, std::move(left), std::move(right), op);
    };
    switch (op) {
    case STK_OR: return make(static_cast<CExprOr*>(nullptr));
    case STK_AND: return make(static_cast<CExprAnd*>(nullptr));
    case STK_BIT_OR: return make(static_cast<CExprBitOr*>(nullptr));
    case STK_XOR: return make(static_cast<CExprBitXor*>(nullptr));
    case STK_BIT_AND: return make(static_cast<CExprBitAnd*>(nullptr));
    case STK_EQ:
    case STK_NE: return make(static_cast<CExprEquality*>(nullptr));
    case STK_LT:
    case STK_GT:
    case STK_LE:
    case STK_GE: return make(static_cast<CExprRelation*>(nullptr));
    case STK_SHL:
    case STK_SHR: return make(static_cast<CExprShift*>(nullptr));
    case STK_PLUS:
    case STK_MINUS: return make(static_cast<CExprAdditive*>(nullptr));
    // The remaining kinds are taken to be "*", "/" and "%"; any other code would also end up here.
    // The node stores the code in a uint8_t, so token kinds used as operators must fit in 8 bits.
    default: return make(static_cast<CExprMultiplicative*>(nullptr));
    }
}
