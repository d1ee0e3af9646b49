/*
 * Evaluates an infix expression straight from its tokens with two stacks, one of values and one of
 * waiting operators. Run pulls the tokens: a word or literal becomes a value, while an operator
 * first applies the waiting ones that bind at least as tightly and then waits itself. At the end
 * the remaining operators are applied, and exactly one value must be left for Store to hand to the
 * caller. In 1 + 2 * 3 the * outranks the waiting +, so the end applies * first and gives 7. The
 * stacks belong to one CExprEval, made for a single Run.
 */
#include "script/expr/expr_eval.h"

#include "foundation/io/source_mem.h"
#include "script/lex/simscript_defines.h"
#include "script/lex/simscript_lex.h"
#include "script/object/script_object.h"
#include "script/tree/script_items.h"
#include "script/tree/script_names.h"
#include "script/types/script_cust_type.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using t_item = CNTuple::t_item;

constexpr size_t kMaxStack = 256;
constexpr size_t kMaxElement = 63;

// One value of the stack: strings are held as copies (null stays null), a custom value read
// through a path is owned (no operator takes one; it can only be the result).
struct t_operand {
    int32_t tag = CNTuple::TAG_INT;
    union {
        int32_t i;
        float f;
        void* p;
    } word{};
    // Separates a null string from an empty one, since text is empty for both.
    bool has_text = false;
    std::string text;
    std::unique_ptr<CScriptCustType> custom;

    static t_operand Int(int32_t tag, int32_t v)
    {
        t_operand o;
        o.tag = tag;
        o.word.i = v;
        return o;
    }
    static t_operand Float(float v)
    {
        t_operand o;
        o.tag = CNTuple::TAG_FLOAT;
        o.word.f = v;
        return o;
    }
    static t_operand String(const char* s)
    {
        t_operand o;
        o.tag = CNTuple::TAG_STRING;
        o.has_text = s != nullptr;
        o.text = s ? s : "";
        return o;
    }
    bool IsWord() const { return tag == CNTuple::TAG_BOOL || tag == CNTuple::TAG_INT; }
    bool IsNumber() const { return tag == CNTuple::TAG_INT || tag == CNTuple::TAG_FLOAT; }
    float AsFloat() const { return tag == CNTuple::TAG_FLOAT ? word.f : float(word.i); }
    // A string is true when it is not null, whatever it says, so the quoted text "0" is true. Tags
    // outside the four cases clear *ok; it is never set to true here, so the caller starts it as
    // true and may share one flag between calls.
    bool Truth(bool* ok) const
    {
        switch (tag) {
        case CNTuple::TAG_BOOL:
        case CNTuple::TAG_INT: return word.i != 0;
        case CNTuple::TAG_FLOAT: return word.f != 0.0f;
        case CNTuple::TAG_STRING: return has_text;
        default: *ok = false; return false;
        }
    }
};

// A higher number binds tighter, and 0 marks a token that is no operator, which Element relies on.
// The parentheses need a nonzero value only to pass that test: Operator deals with them before it
// compares precedences.
int Precedence(int32_t kind)
{
    switch (kind) {
    case STK_OR: return 1;
    case STK_AND: return 2;
    case STK_BIT_OR: return 3;
    case STK_XOR: return 4;
    case STK_BIT_AND: return 5;
    case STK_EQ: case STK_NE: return 6;
    case STK_LT: case STK_LE: case STK_GT: case STK_GE: return 7;
    case STK_PLUS: case STK_MINUS: return 8;
    case STK_MUL: case STK_DIV: case STK_MOD: return 9;
    case STK_NOT: return 10;
    case STK_LPAREN: case STK_RPAREN: return 11;
    default: return 0;
    }
}

// The binary operators of two numbers: int with int stays int (wrapping), else float. Division and
// remainder by an int zero cannot be evaluated.
bool Arithmetic(int32_t op, const t_operand& a, const t_operand& b, t_operand* r)
{
    if (!a.IsNumber() || !b.IsNumber())
        return false;
    const bool ints = a.tag == CNTuple::TAG_INT && b.tag == CNTuple::TAG_INT;
    if (ints) {
        // The 64-bit operands keep the arithmetic from overflowing, and the cast then keeps the
        // low 32 bits, so 2147483647 + 1 gives -2147483648. Dividing the lowest int by -1 is well
        // defined for the same reason.
        const int64_t x = a.word.i, y = b.word.i;
        switch (op) {
        case STK_PLUS: *r = t_operand::Int(CNTuple::TAG_INT, int32_t(uint32_t(x + y))); return true;
        case STK_MINUS: *r = t_operand::Int(CNTuple::TAG_INT, int32_t(uint32_t(x - y))); return true;
        case STK_MUL: *r = t_operand::Int(CNTuple::TAG_INT, int32_t(uint32_t(uint64_t(x) * uint64_t(y)))); return true;
        case STK_DIV: if (!y) return false; *r = t_operand::Float(float(x / y)); return true;
        case STK_MOD: if (!y) return false; *r = t_operand::Int(CNTuple::TAG_INT, int32_t(x % y)); return true;
        default: return false;
        }
    }
    // Reached when at least one operand is a float; the other is converted, so 1 + 2.5 gives 3.5.
    // The remainder has no float form and fails.
    const float x = a.AsFloat(), y = b.AsFloat();
    switch (op) {
    case STK_PLUS: *r = t_operand::Float(x + y); return true;
    case STK_MINUS: *r = t_operand::Float(x - y); return true;
    case STK_MUL: *r = t_operand::Float(x * y); return true;
    case STK_DIV: *r = t_operand::Float(x / y); return true;
    default: return false;
    }
}

// Reduces the two operands to an order c (-1 less, 0 equal, 1 greater, 2 unordered) and reads the
// operator's answer from it. Returns false for pairs that have no such order, such as a string
// with a number, or a bool with anything under < or >.
bool Compare(int32_t op, const t_operand& a, const t_operand& b, t_operand* r)
{
    int c;
    if (a.IsWord() && b.IsWord()) {
        c = a.word.i < b.word.i ? -1 : a.word.i > b.word.i;
        if ((op != STK_EQ && op != STK_NE) && (a.tag == CNTuple::TAG_BOOL || b.tag == CNTuple::TAG_BOOL))
            return false;
    } else if ((a.IsNumber() || a.tag == CNTuple::TAG_BOOL) && (b.IsNumber() || b.tag == CNTuple::TAG_BOOL)) {
        const bool with_bool = a.tag == CNTuple::TAG_BOOL || b.tag == CNTuple::TAG_BOOL;
        if (with_bool && op != STK_EQ && op != STK_NE)
            return false;
        // At least one side is a float here and an int is converted to match, so large ints lose
        // precision: 16777217 equals 16777216.0.
        const float x = a.AsFloat(), y = b.AsFloat();
        // A NaN on either side gives 2, which makes only != true.
        c = x < y ? -1 : x > y ? 1 : (x == y ? 0 : 2);
    } else if (a.tag == CNTuple::TAG_STRING && b.tag == CNTuple::TAG_STRING && (op == STK_EQ || op == STK_NE)) {
        // Null equals null but not an empty text.
        c = (a.has_text == b.has_text && a.text == b.text) ? 0 : 1;
    } else {
        return false;
    }
    bool v;
    switch (op) {
    case STK_EQ: v = c == 0; break;
    case STK_NE: v = c != 0; break;
    case STK_LT: v = c == -1; break;
    case STK_LE: v = c == -1 || c == 0; break;
    case STK_GT: v = c == 1; break;
    default: v = c == 1 || c == 0; break;
    }
    *r = t_operand::Int(CNTuple::TAG_BOOL, v);
    return true;
}

bool ApplyBinary(int32_t op, const t_operand& a, const t_operand& b, t_operand* r)
{
    switch (op) {
    case STK_PLUS: case STK_MINUS: case STK_MUL: case STK_DIV: case STK_MOD:
        return Arithmetic(op, a, b, r);
    case STK_BIT_AND: case STK_BIT_OR: case STK_XOR: {
        if (a.tag != CNTuple::TAG_INT || b.tag != CNTuple::TAG_INT)
            return false;
        const int32_t x = a.word.i, y = b.word.i;
        *r = t_operand::Int(CNTuple::TAG_BOOL, op == STK_BIT_AND ? x & y : op == STK_BIT_OR ? x | y : x ^ y);
        return true;
    }
    case STK_AND: case STK_OR: {
        bool ok = true;
        // Both sides were evaluated before they reached the stack, so nothing is short-circuited:
        // a side without a truth value fails the operator even when the other side would decide
        // it.
        const bool x = a.Truth(&ok), y = b.Truth(&ok);
        if (!ok)
            return false;
        *r = t_operand::Int(CNTuple::TAG_BOOL, op == STK_AND ? (x && y) : (x || y));
        return true;
    }
    default:
        return Compare(op, a, b, r);
    }
}

// The lexer of expressions: an unreadable token is reported as the expression's syntax error,
// not in the lexer's own words.
class CQuietLex final : public CSimscriptLex {
public:
    void Error(const char*, ...) override {}
};

// One evaluation: the text, its lexer and the two stacks.
class CExprEval {
public:
    CExprEval(CScriptObject* object, const char* text, t_script_params* params, int report)
        : m_object(object), m_text(text ? text : ""), m_params(params), m_report(report)
    {
        m_source.Open(m_text, 0);
        m_lex.Init(&m_source, "expr_str", &m_defines);
    }

    int Run(t_item* out)
    {
        while (!m_ended) {
            t_simscript_token token;
            if (!NextToken(&token) || token.kind == STK_EOF)
                break;
            const int step = Element(token);
            if (step < 0)
                return 0;
            // A syntax error also ends the loop this way, so whatever was read before it is still
            // evaluated and may give a result.
            if (step == 0)
                break;
        }
        // An unclosed parenthesis is still on this stack and cannot be applied, so "(1 + 2" fails
        // here.
        while (!m_ops.empty())
            if (!ApplyTop())
                return 0;
        // An empty text leaves no value and two words side by side leave two; both return 0
        // without a message and with *out untouched.
        if (m_values.size() != 1)
            return 0;
        Store(m_values.back(), out);
        return 1;
    }

private:
    // Reads the next token → 1; a token the lexer cannot read is a syntax error that ends the
    // expression → 0.
    int NextToken(t_simscript_token* token)
    {
        if (m_lex.GetToken(token, 1))
            return 1;
        Report("Expression '%s' - syntax error");
        // Word may be in the middle of a path when this happens; the flag lets it finish with the
        // elements it has and still stops Run afterwards.
        m_ended = true;
        return 0;
    }

    // Reads one element → 1 go on, 0 the expression ends, -1 the evaluation fails.
    int Element(t_simscript_token& token)
    {
        switch (token.kind) {
        case STK_INTEGER: return Push(t_operand::Int(CNTuple::TAG_INT, token.value.i));
        case STK_FLOAT: return Push(t_operand::Float(token.value.f));
        case STK_TRUE: return Push(t_operand::Int(CNTuple::TAG_BOOL, 1));
        case STK_FALSE: return Push(t_operand::Int(CNTuple::TAG_BOOL, 0));
        case STK_STRING:
        case STK_IDENTIFIER: return Word(token.text);
        default: break;
        }
        if (Precedence(token.kind))
            return Operator(token.kind);
        Report("Expression '%s' - syntax error");
        return 0;
    }

    // Turns a word into a value in three tries: an event parameter, then a dotted member path,
    // then the word's own text. The tokens after the word decide between the last two, and the
    // first one that is not a dot is put back for Run.
    int Word(const char* text)
    {
        t_operand parameter;
        switch (Parameter(text, &parameter)) {
        case 1: return Push(std::move(parameter));
        case -1: return 0;
        default: break;
        }
        if (std::strlen(text) > kMaxElement)
            return 0;
        std::vector<std::string> path{text};
        for (;;) {
            t_simscript_token token;
            if (!NextToken(&token))
                break;
            if (token.kind != STK_DOT) {
                m_lex.UngetToken(&token);
                break;
            }
            t_simscript_token element;
            if (!m_lex.GetToken(&element, 1) || (element.kind != STK_STRING && element.kind != STK_IDENTIFIER) ||
                std::strlen(element.text) > kMaxElement) {
                Report("Expression '%s' - syntax error");
                return 0;
            }
            path.push_back(element.text);
        }
        if (path.size() == 1)
            return Push(t_operand::String(text));
        t_operand value;
        if (!ReadPath(path, &value)) {
            Report("Expression '%s' - unknown error");
            return -1;
        }
        return Push(std::move(value));
    }

    // "$input[N]" with N below the parameter count → 1 and the parameter; -1 for a parameter of
    // another kind (the expression ends); 0 when the text is no such parameter.
    int Parameter(const char* text, t_operand* out) const
    {
        static const char kPrefix[] = "$input[";
        if (std::strncmp(text, kPrefix, sizeof(kPrefix) - 1) != 0 || !m_params)
            return 0;
        const char* digits = text + sizeof(kPrefix) - 1;
        if (*digits < '0' || *digits > '9')
            return 0;
        const long n = std::strtol(digits, nullptr, 10);
        // An N past the last parameter is not an error: the word goes on as ordinary text.
        if (n >= m_params->count)
            return 0;
        const CScriptValue& value = m_params->values[n];
        switch (value.type) {
        case SV_STRING: *out = t_operand::String(value.value.s); return 1;
        case SV_FLOAT: *out = t_operand::Float(value.value.f); return 1;
        // A bool parameter becomes an int, so unlike the literals true and false it can take part
        // in arithmetic and ordering.
        case SV_BOOL:
        case SV_INT: *out = t_operand::Int(CNTuple::TAG_INT, value.value.i); return 1;
        default: return -1;
        }
    }

    // Reads the dotted path as a member path on the object → 1 with the value.
    bool ReadPath(const std::vector<std::string>& elements, t_operand* out) const
    {
        if (!m_object || elements.size() > size_t(t_script_path::kMaxItems))
            return false;
        t_script_path path;
        for (const std::string& element : elements) {
            t_item& item = path.NextItem();
            item.tag = CNTuple::TAG_NAME;
            // The item borrows the string's characters, so elements must stay alive and unchanged
            // until EvaluateNExpr returns.
            item.value.s = element.c_str();
        }
        t_item params[CScriptObject::kMaxScriptParams];
        int32_t count = 0;
        for (int32_t i = 0; m_params && i < m_params->count && i < CScriptObject::kMaxScriptParams; ++i)
            if (ItemFromScriptValue(params[count], m_params->values[i]))
                ++count;
        t_script_run_ctx ctx;
        ctx.object = m_object;
        ctx.program = m_object->GetProgram();
        ctx.params = params;
        ctx.param_count = count;
        t_item value;
        if (!EvaluateNExpr(path, value, ctx, m_report))
            return false;
        if (value.tag == CNTuple::TAG_STRING || value.tag == CNTuple::TAG_OWNED_STRING) {
            *out = t_operand::String(value.value.s);
        } else if (value.tag == CNTuple::TAG_CUSTOM) {
            // The operand takes the clone over from the item, which would delete it.
            out->tag = CNTuple::TAG_CUSTOM;
            out->custom.reset(static_cast<CScriptCustType*>(value.value.custom));
            value.value.custom = nullptr;
            value.tag = CNTuple::TAG_EMPTY;
        } else {
            out->tag = value.tag;
            out->word.p = value.value.p;
        }
        return true;
    }

    int Push(t_operand value)
    {
        if (m_values.size() >= kMaxStack) {
            Report("Expression '%s' is too long");
            return -1;
        }
        m_values.push_back(std::move(value));
        return 1;
    }

    // Keeps the operators above the innermost open parenthesis in rising precedence, by applying
    // those that bind at least as tightly before the new one is pushed.
    int Operator(int32_t kind)
    {
        if (m_ops.size() >= kMaxStack) {
            Report("Expression '%s' is too long");
            return -1;
        }
        if (kind == STK_LPAREN) {
            m_ops.push_back(kind);
            ++m_open;
            return 1;
        }
        if (kind == STK_RPAREN) {
            // m_open counts the STK_LPAREN entries in m_ops, so a nonzero count guarantees that
            // the loop below meets one before the stack runs out.
            if (!m_open) {
                Report("Expression '%s' - missing '('");
                return -1;
            }
            while (m_ops.back() != STK_LPAREN)
                if (!ApplyTop())
                    return -1;
            m_ops.pop_back();
            --m_open;
            return 1;
        }
        // The >= makes equal operators group from the left: in 10 - 4 - 3 the second minus applies
        // the first, leaving 6 - 3.
        while (!m_ops.empty() && m_ops.back() != STK_LPAREN && Precedence(m_ops.back()) >= Precedence(kind))
            if (!ApplyTop())
                return -1;
        m_ops.push_back(kind);
        return 1;
    }

    // Applies the operator on top of the stack to its operands → false with the message.
    bool ApplyTop()
    {
        const int32_t op = m_ops.back();
        m_ops.pop_back();
        t_operand result;
        bool ok = false;
        if (op == STK_NOT && !m_values.empty()) {
            ok = true;
            result = t_operand::Int(CNTuple::TAG_BOOL, !m_values.back().Truth(&ok));
            if (ok)
                m_values.pop_back();
        } else if (op != STK_NOT && op != STK_LPAREN && m_values.size() >= 2) {
            // The left operand lies below the right one. Both are dropped only on success, after
            // the result has been built from them.
            ok = ApplyBinary(op, m_values[m_values.size() - 2], m_values.back(), &result);
            if (ok)
                m_values.resize(m_values.size() - 2);
        }
        if (!ok) {
            // Calls Error and not Report, so this message is written even when m_report is clear.
            Error("Expression '%s' - can not be evaluated");
            return false;
        }
        // Needs no size check, because at least one value has just been removed.
        m_values.push_back(std::move(result));
        return true;
    }

    void Store(t_operand& value, t_item* out) const
    {
        out->Clear();
        if (value.tag == CNTuple::TAG_CUSTOM) {
            out->tag = CNTuple::TAG_CUSTOM;
            out->value.custom = value.custom.release();
            return;
        }
        if (value.tag != CNTuple::TAG_STRING) {
            out->tag = value.tag;
            out->value.p = value.word.p;
            return;
        }
        if (!value.has_text) {
            out->tag = CNTuple::TAG_STRING;
            out->value.s = nullptr;
            return;
        }
        out->tag = CNTuple::TAG_STRING;
        // Points at the operand's text only for a moment: ScriptOwnText gives the item its own
        // copy before the operand goes away.
        out->value.s = value.text.c_str();
        ScriptOwnText(*out);
    }

    void Report(const char* format) const
    {
        if (m_report)
            Error(format);
    }
    void Error(const char* format) const
    {
        CBaseObject fallback;
        CBaseObject* output = m_object ? static_cast<CBaseObject*>(m_object) : &fallback;
        output->Error(format, m_text);  // NOLINT: the formats are the fixed texts above
    }

    CScriptObject* m_object;
    const char* m_text;
    t_script_params* m_params;
    int m_report;
    // Declared before m_lex, which is initialized with pointers to the source and the macro table;
    // members are destroyed in reverse order, so both outlive the lexer.
    CSourceMem m_source;
    CSimscriptDefines m_defines;
    CQuietLex m_lex;
    bool m_ended = false;
    std::vector<t_operand> m_values;
    std::vector<int32_t> m_ops;
    int32_t m_open = 0;
};

}  // namespace

int EvalExpression(CScriptObject* object, const char* text, t_script_params* params, CNTuple::t_item* out, int report)
{
    // Without a place for the result nothing is evaluated and no message is written. Past this
    // test, *out changes only when 1 is returned.
    if (!out)
        return 0;
    CExprEval eval(object, text, params, report);
    return eval.Run(out);
}
