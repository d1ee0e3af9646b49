// The run context of one script block: what every evaluation of a compiled
// tree reads its object, program, parameters and result slot from.
#pragma once

#include "foundation/ntuple/ntuple.h"

#include <cstddef>
#include <cstdint>

class CScriptObject;
class CScriptProgram;
class CScriptBlock;

struct t_script_run_ctx {
    CScriptObject* object = nullptr;    // the object the block runs for, or null
    CScriptProgram* program = nullptr;  // the program whose link table and messages apply
    CScriptBlock* block = nullptr;      // the block being run; null outside a block call
    CNTuple::t_item* params = nullptr;  // parameter values
    int32_t param_count = 0;
    CNTuple::t_item* result = nullptr;  // where return stores the block's result
};

// Limits of blocks running inside one another (block calls, goto chains and native code
// running scripts again): at most kMaxScriptRunDepth of them, and another one starts only
// while the thread has kScriptStackReserve bytes of stack left. The parser bounds the nesting
// of expressions and statements inside one block, so one block never needs more stack than the
// reserve (the deepest nesting it accepts took about 0.16 MiB, 0.55 MiB in the sanitizer
// build); a script therefore ends in the "blocks nested too deeply" run-time error, never in a
// stack overflow.
constexpr int kMaxScriptRunDepth = 256;
constexpr size_t kScriptStackReserve = size_t(1) << 20;
// Blocks running inside one another right now (main thread only).
extern int g_script_run_depth;
// "blocks nested too deeply" reports so far: a run during which the count changed ends failed,
// so that the statements on the way back end without further messages.
extern uint32_t g_script_too_deep_reports;
// Bytes of stack the calling thread has left below the current frame, or SIZE_MAX when its
// stack limit is unknown.
size_t ScriptStackLeft();
// Reports "blocks nested too deeply" on the line (of the statement or called block) → 1.
int ScriptReportTooDeep(const t_script_run_ctx& ctx, int32_t line);
// 1 after reporting "blocks nested too deeply" when another block may not start now, else 0.
inline int ScriptRunTooDeep(const t_script_run_ctx& ctx, int32_t line)
{
    return g_script_run_depth >= kMaxScriptRunDepth || ScriptStackLeft() < kScriptStackReserve
               ? ScriptReportTooDeep(ctx, line)
               : 0;
}

// One block run inside the current ones, for as long as the object lives: it starts only when
// the limits allow (else the report is made), counts in g_script_run_depth while it runs, and
// turns the run's result into a failure when blocks nested too deeply inside it.
class CScriptNestedRun {
public:
    CScriptNestedRun(const t_script_run_ctx& ctx, int32_t line)
        : m_started(!ScriptRunTooDeep(ctx, line)), m_reports(g_script_too_deep_reports)
    {
        if (m_started)
            ++g_script_run_depth;
    }
    ~CScriptNestedRun()
    {
        if (m_started)
            --g_script_run_depth;
    }
    CScriptNestedRun(const CScriptNestedRun&) = delete;
    CScriptNestedRun& operator=(const CScriptNestedRun&) = delete;

    bool Started() const { return m_started; }
    // The run's result, or 0 when blocks nested too deeply during it.
    int Result(int ran) const { return g_script_too_deep_reports == m_reports ? ran : 0; }

private:
    bool m_started;
    uint32_t m_reports;
};

// Equality of two texts ignoring the letter case of A-Z (as strcasecmp in the C locale); names
// are compared this way on every evaluation, so it stays inline.
inline bool ScriptEqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x != y) {
            if (unsigned(x - 'A') < 26u)
                x = static_cast<unsigned char>(x + 32);
            if (unsigned(y - 'A') < 26u)
                y = static_cast<unsigned char>(y + 32);
            if (x != y)
                return false;
        }
        if (!x)
            return true;
    }
}

// Reports "Run-time error: Source file ... invalid variable type on line %d" through the
// context's program and answers 0.
int ScriptTypeError(const t_script_run_ctx& ctx, int32_t line);
// The type error of a name or path whose evaluation failed, unless the failure was blocks
// nested too deeply (reports: g_script_too_deep_reports before the evaluation) → 0.
inline int ScriptPathFailed(const t_script_run_ctx& ctx, int32_t line, uint32_t reports)
{
    return reports == g_script_too_deep_reports ? ScriptTypeError(ctx, line) : 0;
}
// Reports "Run-time error: Source file ... integer division by zero on line %d" and answers 0.
int ScriptDivisionByZero(const t_script_run_ctx& ctx, int32_t line);
