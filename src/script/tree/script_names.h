// Names, member paths and calls: the nodes that collect a dotted path of items
// (names, calls, evaluated elements) and hand it to EvaluateNExpr for reading
// or SetValueToNExpr for writing. Names are resolved on every evaluation.
#pragma once

#include "foundation/perf/perf_monitor.h"
#include "script/tree/script_expr.h"

#include <new>
#include <string>

class CScriptVariable;
struct t_script_export;

// First names of a path that the interpreter resolves itself; any other name starts a
// configuration path of the core.
enum EScriptPathPrefix : int32_t {
    SPP_UNKNOWN = -1, SPP_OTHER = 0, SPP_GLOBAL, SPP_PARAM, SPP_PARAM_IDX, SPP_THIS, SPP_SOBJ
};
// The prefix a name stands for (compared without regard to case).
int32_t ScriptPathPrefix(const char* name);

// One member path under construction: up to 8 items and the arguments of the call it holds.
// Items are made only as they are appended, so a short path costs little.
struct t_script_path {
    static constexpr int kMaxItems = 8;
    static constexpr int kMaxArgs = 16;
    using t_item = CNTuple::t_item;

    t_script_path() {}
    ~t_script_path()
    {
        ClearArgs();
        for (int32_t i = 0; i < count; ++i)
            items[i].~t_item();
    }
    t_script_path(const t_script_path&) = delete;
    t_script_path& operator=(const t_script_path&) = delete;

    // A fresh empty item at the end of the path (the caller checks count < kMaxItems first).
    t_item& NextItem() { return *new (&items[count++]) t_item(); }
    // A fresh empty argument (the caller checks arg_count < kMaxArgs first).
    t_item& NextArg() { return *new (&args[arg_count++]) t_item(); }
    // Drops the arguments of an earlier call of the path.
    void ClearArgs()
    {
        for (int32_t i = 0; i < arg_count; ++i)
            args[i].~t_item();
        arg_count = 0;
    }

    union {
        t_item items[kMaxItems];
    };
    union {
        t_item args[kMaxArgs];
    };
    int32_t count = 0;
    int32_t arg_count = 0;
    int32_t prefix = SPP_UNKNOWN;  // what the first item stands for, when a name node knew it
};

// One call argument, or one block name of an `on` statement with its link index.
class CScriptArg {
public:
    CScriptArg(int32_t line, CScriptExprPtr expr) : m_line(line), m_expr(std::move(expr)) {}
    CScriptArg(int32_t line, const char* name) : m_line(line), m_name(name) {}

    int32_t GetLine() const { return m_line; }
    CScriptExpr* GetExpr() const { return m_expr.get(); }
    const CSharedStr& GetName() const { return m_name; }
    int32_t GetLinkIndex() const { return m_link_index; }
    void SetLinkIndex(int32_t index) { m_link_index = index; }

private:
    int32_t m_line;
    CScriptExprPtr m_expr;
    int32_t m_link_index = -1;
    CSharedStr m_name;
};

using CScriptArgPtr = std::unique_ptr<CScriptArg>;

// A name: global variable, parameter, member or configuration path, by its text.
class CExprName final : public CScriptExpr {
public:
    CExprName(int32_t line, const char* name)
        : CScriptExpr(line, SST_UNKNOWN), m_name(name), m_prefix(ScriptPathPrefix(m_name.GetTextOrEmpty())) {}
    int GetKind() const override { return SEK_NAME; }
    int Evaluate(t_item& out, t_script_run_ctx& ctx) override;
    int AppendPath(t_script_path& path, t_script_run_ctx& ctx) override;
    int Assign(t_item& value, t_script_run_ctx& ctx) override;
    const char* GetName() const { return m_name.GetTextOrEmpty(); }
    int32_t GetPrefix() const { return m_prefix; }

private:
    CSharedStr m_name;
    int32_t m_prefix;
};

// A member path a.b: the items of the left part, then those of the right part. The two most
// frequent paths, global.<name> and param.<name>, are resolved without building the path; a
// global variable's record is kept while the object's global block stays the same (serial), a
// parameter's position while the running block and its program stay the same.
class CExprPath final : public CScriptExpr {
public:
    CExprPath(int32_t line, CScriptExprPtr left, CScriptExprPtr right);
    int GetKind() const override { return SEK_PATH; }
    int Evaluate(t_item& out, t_script_run_ctx& ctx) override;
    int AppendPath(t_script_path& path, t_script_run_ctx& ctx) override;
    int Assign(t_item& value, t_script_run_ctx& ctx) override;
    // global.<name> (FAST_GLOBAL): Evaluate, except that a string variable's text stays borrowed
    // (tag 4), for a store that copies it before anything else runs.
    int EvaluateBorrowed(t_item& out, t_script_run_ctx& ctx);
    // global.<name> (FAST_GLOBAL): Assign for a value whose text may be borrowed (tag 4): a string
    // variable copies it at once (keeping its buffer when the text fits); anything else owns it
    // first and is assigned as usual.
    int AssignBorrowed(t_item& value, t_script_run_ctx& ctx);
    CScriptExpr* GetLeft() const { return m_left.get(); }
    CScriptExpr* GetRight() const { return m_right.get(); }
    // param.<name> (FAST_PARAM): a copy of the running block's parameter, none when the caller
    // passed none → 1; a name that is no parameter there is resolved as a path (script_eval.h).
    inline int EvaluateParam(t_item& out, t_script_run_ctx& ctx);
    // global.<name> (FAST_GLOBAL): an int variable's value → 1; any other is read by Evaluate
    // (script_eval.h).
    inline int EvaluateGlobal(t_item& out, t_script_run_ctx& ctx);
    // The record of global.<name> when this path is one and names an int variable of the
    // object's global block, else null (script_eval.h).
    inline CScriptVariable* GlobalInt(const t_script_run_ctx& ctx);

private:
    // The record of global.<name> in the object's global block, or null (script_eval.h).
    inline CScriptVariable* GlobalVariable(const t_script_run_ctx& ctx);
    // The position of param.<name> among the running block's parameters, or -1; kept for the block.
    int32_t ParamPosition(const t_script_run_ctx& ctx);
    // Builds the path and reads it as EvaluateNExpr does.
    int EvaluatePath(t_item& out, t_script_run_ctx& ctx);
    // Builds the path and writes through it as SetValueToNExpr does.
    int AssignPath(t_item& value, t_script_run_ctx& ctx);

    CScriptExprPtr m_left;
    CScriptExprPtr m_right;
    int32_t m_short_prefix = SPP_UNKNOWN;  // global or param when the path is that prefix and one name
    const char* m_short_name = nullptr;    // the name after the prefix (text of the right node)
    uint64_t m_globals_serial = 0;         // the global block m_variable was found in
    CScriptVariable* m_variable = nullptr;
    const CScriptBlock* m_param_block = nullptr;  // the block and program serial m_param_index is for
    uint64_t m_param_serial = 0;
    int32_t m_param_index = -1;
};

// A call by name: a block of the program or a function the script object exports.
class CExprCall final : public CScriptExpr {
public:
    CExprCall(int32_t line, const char* name, std::vector<CScriptArgPtr> args)
        : CScriptExpr(line, SST_UNKNOWN), m_args(std::move(args)), m_name(name) {}
    int GetKind() const override { return SEK_CALL; }
    int Evaluate(t_item& out, t_script_run_ctx& ctx) override;
    // Evaluate, except that the text a found export returns stays borrowed (tag 4, alive until the
    // object's next call), for a store that copies it before anything else runs.
    int EvaluateBorrowed(t_item& out, t_script_run_ctx& ctx);
    int AppendPath(t_script_path& path, t_script_run_ctx& ctx) override;
    const char* GetName() const { return m_name.GetTextOrEmpty(); }
    const std::vector<CScriptArgPtr>& GetArgs() const { return m_args; }
    // The value tag of the declared result type (set by the `on` statement), 0 until then.
    uint8_t GetResultType() const { return m_result_type; }
    void SetResultType(uint8_t tag) { m_result_type = tag; }

private:
    // Evaluate, with the text of a found export owned (own set) or borrowed.
    inline int Call(t_item& out, t_script_run_ctx& ctx, bool own);
    // Evaluates the arguments into the path's argument buffer → 1, or 0.
    inline int AppendArgs(t_script_path& path, t_script_run_ctx& ctx);
    // Adds the call item (the name) to the path (the caller has checked its room).
    void AppendName(t_script_path& path);

    std::vector<CScriptArgPtr> m_args;
    uint8_t m_result_type = 0;
    CSharedStr m_name;
    // The block this name found in the program of that serial (null: none there).
    uint64_t m_program_serial = 0;
    CScriptBlock* m_block = nullptr;
    // The export this name found in the export table of that serial (null: none there).
    uint64_t m_exports_serial = 0;
    const t_script_export* m_export = nullptr;
};

// A performance counter around one call of a function that scripts call so often that reading
// the time-stamp counter twice each time would cost more than the call: every call is counted,
// one in kPeriod is timed and stands for kPeriod calls. The time-stamp counter is read with the
// compiler's built-in: the intrinsics header would add some 40,000 lines to every script user.
class CScriptPerfSample {
public:
    static constexpr uint32_t kPeriod = 256;
    CScriptPerfSample(CPerfMonitor& monitor, uint32_t& calls)
        : m_monitor(monitor), m_sampled((++calls & (kPeriod - 1)) == 0)
    {
        if (m_sampled)
            m_start = __builtin_ia32_rdtsc();
        else
            ++m_monitor.m_samples;
    }
    ~CScriptPerfSample()
    {
        if (m_sampled)
            m_monitor.AddSample((__builtin_ia32_rdtsc() - m_start) * kPeriod);
    }
    CScriptPerfSample(const CScriptPerfSample&) = delete;
    CScriptPerfSample& operator=(const CScriptPerfSample&) = delete;

private:
    CPerfMonitor& m_monitor;
    bool m_sampled;
    uint64_t m_start = 0;
};

// Measures the rest of the enclosing function with a function-local counter, sampled.
#define CV_SCRIPT_PERF_MONITOR(label, group)                         \
    static CPerfMonitor cv_perf_monitor_(label, group);              \
    static uint32_t cv_perf_calls_ = 0;                              \
    CScriptPerfSample cv_perf_sample_(cv_perf_monitor_, cv_perf_calls_)

// The counter "EvaluateNExpr" of the group "Script", also counting the names resolved without
// building a path.
class CScriptNExprMonitor : public CScriptPerfSample {
public:
    CScriptNExprMonitor() : CScriptPerfSample(s_monitor, s_calls) {}

private:
    static CPerfMonitor s_monitor;
    static uint32_t s_calls;
};

// Calls a block of the program with the path's arguments, out as its result item → 1 when the
// block ran, 0 when blocks are nested too deeply (reported).
int ScriptCallBlock(CScriptBlock* block, t_script_path& path, CNTuple::t_item& out, t_script_run_ctx& ctx);

// Reads the value the path names (report: log an unresolved path) → 1 with out set, or 0.
int EvaluateNExpr(t_script_path& path, CNTuple::t_item& out, t_script_run_ctx& ctx, int report);
// Writes the value through the path → 1, or 0.
int SetValueToNExpr(t_script_path& path, CNTuple::t_item& value, t_script_run_ctx& ctx);
// The path's items joined by "." as the failure reports show them.
std::string DumpScriptPath(const t_script_path& path);
