// Expression nodes of compiled scripts. A tree is executed by walking it:
// Evaluate computes a value item (tags of CNTuple) or answers 0 after a
// reported failure; AppendPath adds the node to a member path; Assign stores
// through names and paths. Binary operators of one level group to the right.
#pragma once

#include "foundation/strings/shared_str.h"
#include "script/tree/run_ctx.h"

#include <cstdint>
#include <memory>
#include <vector>

struct t_script_path;

// Static types the parser gives expressions.
enum EScriptStaticType : uint8_t {
    SST_UNKNOWN = 0, SST_BOOL = 1, SST_INT = 2, SST_FLOAT = 3, SST_STRING = 4, SST_PATH = 8
};

// Node kinds.
enum EScriptExprKind : int {
    SEK_OR = 10, SEK_AND = 11, SEK_BIT_OR = 12, SEK_BIT_XOR = 13, SEK_BIT_AND = 14, SEK_EQUALITY = 15,
    SEK_RELATION = 16, SEK_SHIFT = 17, SEK_ADDITIVE = 18, SEK_MULTIPLICATIVE = 19, SEK_UNARY = 20,
    SEK_LITERAL = 21, SEK_PATH = 22, SEK_PAREN = 23, SEK_CALL = 25, SEK_NAME = 26
};

class CScriptExpr {
public:
    using t_item = CNTuple::t_item;

    CScriptExpr(int32_t line, uint8_t type) : m_line(line), m_type(type) {}
    virtual ~CScriptExpr() = default;
    CScriptExpr(const CScriptExpr&) = delete;
    CScriptExpr& operator=(const CScriptExpr&) = delete;

    virtual int GetKind() const = 0;
    // 1 with the value in out (which must be empty), 0 after a failure.
    virtual int Evaluate(t_item& out, t_script_run_ctx& ctx) = 0;
    // Adds this node to a member path: here the node's value becomes the next item.
    virtual int AppendPath(t_script_path& path, t_script_run_ctx& ctx);
    // Stores the value through the node (which may take an owned text over from the value);
    // only names and paths can, so 0 here.
    virtual int Assign(t_item& value, t_script_run_ctx& ctx);

    int32_t GetLine() const { return m_line; }
    uint8_t GetType() const { return m_type; }

    // Nodes that ScriptEval evaluates without a virtual call.
    enum EFast : uint8_t { FAST_NONE = 0, FAST_LITERAL, FAST_PARAM, FAST_GLOBAL };
    uint8_t GetFast() const { return m_fast; }

protected:
    int32_t m_line;
    uint8_t m_type;
    uint8_t m_fast = FAST_NONE;
};

using CScriptExprPtr = std::unique_ptr<CScriptExpr>;

// A node with a left and a right operand and, where its level has several, the operator kind.
class CExprBinary : public CScriptExpr {
public:
    CExprBinary(int32_t line, CScriptExprPtr left, CScriptExprPtr right, int32_t op)
        : CScriptExpr(line, SST_UNKNOWN), m_left(std::move(left)), m_right(std::move(right)), m_op(uint8_t(op)) {}

    CScriptExpr* GetLeft() const { return m_left.get(); }
    CScriptExpr* GetRight() const { return m_right.get(); }
    int32_t GetOp() const { return m_op; }

    // The node of a binary level for the operator's token kind.
    static CScriptExprPtr Make(int32_t line, int32_t op, CScriptExprPtr left, CScriptExprPtr right);

protected:
    // Evaluates both operands into the items; 0 when either fails.
    inline int EvaluateBoth(t_item& left, t_item& right, t_script_run_ctx& ctx);

    CScriptExprPtr m_left;
    CScriptExprPtr m_right;
    uint8_t m_op;
};

#define CV_SCRIPT_BINARY(name, kind)                                            \
    class name final : public CExprBinary {                                     \
    public:                                                                     \
        using CExprBinary::CExprBinary;                                         \
        int GetKind() const override { return kind; }                           \
        int Evaluate(t_item& out, t_script_run_ctx& ctx) override;              \
    };

CV_SCRIPT_BINARY(CExprOr, SEK_OR)
CV_SCRIPT_BINARY(CExprAnd, SEK_AND)
CV_SCRIPT_BINARY(CExprBitOr, SEK_BIT_OR)
CV_SCRIPT_BINARY(CExprBitXor, SEK_BIT_XOR)
CV_SCRIPT_BINARY(CExprBitAnd, SEK_BIT_AND)
CV_SCRIPT_BINARY(CExprEquality, SEK_EQUALITY)
CV_SCRIPT_BINARY(CExprRelation, SEK_RELATION)
CV_SCRIPT_BINARY(CExprShift, SEK_SHIFT)
CV_SCRIPT_BINARY(CExprAdditive, SEK_ADDITIVE)
CV_SCRIPT_BINARY(CExprMultiplicative, SEK_MULTIPLICATIVE)
#undef CV_SCRIPT_BINARY

// "!", "~", "-" and the postfix "++", "--" (the new value is the expression's value).
class CExprUnary final : public CScriptExpr {
public:
    CExprUnary(int32_t line, CScriptExprPtr operand, int32_t op)
        : CScriptExpr(line, SST_UNKNOWN), m_operand(std::move(operand)), m_op(uint8_t(op)) {}
    int GetKind() const override { return SEK_UNARY; }
    int Evaluate(t_item& out, t_script_run_ctx& ctx) override;
    CScriptExpr* GetOperand() const { return m_operand.get(); }
    int32_t GetOp() const { return m_op; }

private:
    CScriptExprPtr m_operand;
    uint8_t m_op;
};

// A bool, int, float or string literal. Its value item is made once, when the node is built.
class CExprLiteral final : public CScriptExpr {
public:
    CExprLiteral(int32_t line, uint8_t type, int32_t word) : CScriptExpr(line, type) { m_word.i = word; MakeValue(); }
    CExprLiteral(int32_t line, float value) : CScriptExpr(line, SST_FLOAT) { m_word.f = value; MakeValue(); }
    CExprLiteral(int32_t line, const char* text) : CScriptExpr(line, SST_STRING), m_text(text)
    {
        m_word.i = 0;
        MakeValue();
    }
    int GetKind() const override { return SEK_LITERAL; }
    int Evaluate(t_item& out, t_script_run_ctx& ctx) override;
    int32_t GetInt() const { return m_word.i; }
    float GetFloat() const { return m_word.f; }
    const char* GetText() const { return m_text.GetTextOrEmpty(); }
    // The literal's value into the empty out.
    void Fill(t_item& out) const
    {
        out.tag = m_tag;
        out.value = m_value;
    }

private:
    // The tag and word of the value (FAST_LITERAL); a type without a value stays FAST_NONE.
    void MakeValue();

    union {
        int32_t i;
        float f;
    } m_word;
    CSharedStr m_text;
    int32_t m_tag = CNTuple::TAG_EMPTY;
    decltype(t_item::value) m_value{};
};

// A parenthesised expression: its content's value and static type.
class CExprParen final : public CScriptExpr {
public:
    CExprParen(int32_t line, CScriptExprPtr inner)
        : CScriptExpr(line, inner->GetType()), m_inner(std::move(inner)) {}
    int GetKind() const override { return SEK_PAREN; }
    int Evaluate(t_item& out, t_script_run_ctx& ctx) override { return m_inner->Evaluate(out, ctx); }
    CScriptExpr* GetInner() const { return m_inner.get(); }

private:
    CScriptExprPtr m_inner;
};
