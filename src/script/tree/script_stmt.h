// Statement nodes of compiled scripts. Link resolves the block names of goto
// and on into the program's link table; Execute runs the statement with two
// flags owned by the caller: go-on (cleared by return and goto, a list stops
// at 0) and break (set by break, consumed by for).
#pragma once

#include "script/tree/script_names.h"

#include <vector>

class CScriptBlock;

enum EScriptStmtKind : int {
    SSK_LIST = 2, SSK_EXPR = 3, SSK_IF = 4, SSK_GOTO = 5, SSK_RETURN = 6, SSK_BREAK = 7, SSK_ON = 8, SSK_FOR = 9
};

class CScriptStmt {
public:
    explicit CScriptStmt(int32_t line) : m_line(line) {}
    virtual ~CScriptStmt() = default;
    CScriptStmt(const CScriptStmt&) = delete;
    CScriptStmt& operator=(const CScriptStmt&) = delete;

    virtual int GetKind() const = 0;
    // Resolves the block names below this statement; counter is the block's next local link index.
    virtual int Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter);
    // 1 when the statement ran, 0 when it failed.
    virtual int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) = 0;

    int32_t GetLine() const { return m_line; }
    // True for an expression statement (CStmtExpr), which lists and loops run without a virtual call.
    bool IsExpr() const { return m_is_expr; }

protected:
    int32_t m_line;
    bool m_is_expr = false;
};

using CScriptStmtPtr = std::unique_ptr<CScriptStmt>;

// A braced list of statements (line -1).
class CStmtList final : public CScriptStmt {
public:
    // Most statements of one list.
    static constexpr int kMaxStatements = 2047;

    CStmtList() : CScriptStmt(-1) {}
    int GetKind() const override { return SSK_LIST; }
    int Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter) override;
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
    void Add(CScriptStmtPtr statement) { m_statements.push_back(std::move(statement)); }
    const std::vector<CScriptStmtPtr>& GetStatements() const { return m_statements; }

private:
    std::vector<CScriptStmtPtr> m_statements;
};

// An assignment (left, operator, right) or a plain expression statement (operator 47, no left).
class CStmtExpr final : public CScriptStmt {
public:
    CStmtExpr(int32_t line, CScriptExprPtr left, CScriptExprPtr right, int32_t op);
    int GetKind() const override { return SSK_EXPR; }
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
    // What Execute does (it touches neither flag), for callers that run it inline.
    inline int Run(t_script_run_ctx& ctx);
    CScriptExpr* GetLeft() const { return m_left.get(); }
    CScriptExpr* GetRight() const { return m_right.get(); }
    int32_t GetOp() const { return m_op; }

private:
    // The compound assignments (+= and the others) with the right value.
    int RunCompound(CNTuple::t_item& value, t_script_run_ctx& ctx);
    // global.<name> = a call or another global.<name>: the right side's text is copied once,
    // straight into the variable (m_store_borrowed).
    int StoreBorrowed(t_script_run_ctx& ctx);

    CScriptExprPtr m_left;
    CScriptExprPtr m_right;
    int32_t m_op;
    bool m_store_borrowed = false;
};

class CStmtIf final : public CScriptStmt {
public:
    CStmtIf(int32_t line, CScriptExprPtr condition, CScriptStmtPtr then_part, CScriptStmtPtr else_part)
        : CScriptStmt(line), m_condition(std::move(condition)), m_then(std::move(then_part)),
          m_else(std::move(else_part)) {}
    int GetKind() const override { return SSK_IF; }
    int Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter) override;
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
    CScriptExpr* GetCondition() const { return m_condition.get(); }
    CScriptStmt* GetThen() const { return m_then.get(); }
    CScriptStmt* GetElse() const { return m_else.get(); }

private:
    CScriptExprPtr m_condition;
    CScriptStmtPtr m_then;
    CScriptStmtPtr m_else;
};

class CStmtGoto final : public CScriptStmt {
public:
    CStmtGoto(int32_t line, const char* target) : CScriptStmt(line), m_target(line, target) {}
    int GetKind() const override { return SSK_GOTO; }
    int Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter) override;
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
    const CScriptArg& GetTarget() const { return m_target; }

private:
    CScriptArg m_target;
};

class CStmtReturn final : public CScriptStmt {
public:
    CStmtReturn(int32_t line, CScriptExprPtr value) : CScriptStmt(line), m_value(std::move(value)) {}
    int GetKind() const override { return SSK_RETURN; }
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
    CScriptExpr* GetValue() const { return m_value.get(); }

private:
    CScriptExprPtr m_value;
};

class CStmtBreak final : public CScriptStmt {
public:
    explicit CStmtBreak(int32_t line) : CScriptStmt(line) {}
    int GetKind() const override { return SSK_BREAK; }
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
};

// on (condition call, block [, block]): registers a state-machine transition with the script object,
// whose exported condition function gets the arguments evaluated now.
class CStmtOn final : public CScriptStmt {
public:
    CStmtOn(int32_t line, std::unique_ptr<CExprCall> condition, std::vector<CScriptArgPtr> blocks)
        : CScriptStmt(line), m_condition(std::move(condition)), m_blocks(std::move(blocks)) {}
    int GetKind() const override { return SSK_ON; }
    int Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter) override;
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;
    CExprCall* GetCondition() const { return m_condition.get(); }
    const std::vector<CScriptArgPtr>& GetBlocks() const { return m_blocks; }

private:
    std::unique_ptr<CExprCall> m_condition;
    std::vector<CScriptArgPtr> m_blocks;
};

class CStmtFor final : public CScriptStmt {
public:
    CStmtFor(int32_t line, std::vector<CScriptStmtPtr> initial, CScriptExprPtr condition,
             std::vector<CScriptStmtPtr> step, CScriptStmtPtr body)
        : CScriptStmt(line), m_initial(std::move(initial)), m_condition(std::move(condition)),
          m_step(std::move(step)), m_body(std::move(body)) {}
    int GetKind() const override { return SSK_FOR; }
    int Link(CScriptProgram& program, CScriptBlock& block, int32_t& counter) override;
    int Execute(t_script_run_ctx& ctx, CScriptBlock* block, int32_t& go_on, int32_t& brk) override;

private:
    std::vector<CScriptStmtPtr> m_initial;
    CScriptExprPtr m_condition;  // null for an empty condition: the loop runs until break or return
    std::vector<CScriptStmtPtr> m_step;
    CScriptStmtPtr m_body;
};
