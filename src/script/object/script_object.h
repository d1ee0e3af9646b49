// CScriptObject: the base of every script-visible engine object. Scripts reach
// native code only through the functions the object exports by exact name;
// native code runs the blocks of the object's script by name, through bound
// handles (t_sfunc) or as command strings, with the object's own instance of
// the script's global variables. Override sets switch bound handles to other
// functions of the same script per behaviour mode.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_value.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGlobalBlock;
class CScriptBlock;
class CScriptObject;
class CScriptProgram;
class CScriptServer;
class CScriptVariable;
class CSimscriptCompiler;
class IScriptCore;

// A native function a script calls: (object the script runs for, parameters, result to fill).
using ScriptExportHandler = int (*)(CScriptObject* object, t_script_params* params, CScriptValue* result);

// A handler's check of one parameter: 1 when parameter index has the kind; else the one report
// all handlers share ("Error: Script function \"%s\" - bad param %d type") through the object → 0.
int ScriptParamIs(CScriptObject* object, const t_script_params* params, int32_t index, int32_t kind,
                  const char* function);
// The text of parameter index (the text may be null) → true; else the shared report → false.
bool ScriptTextParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                     const char** out);
// The number of parameter index, a float or an int converted → true; else the shared report → false.
bool ScriptFloatParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                      float* out);

// One exported function as registered.
struct t_script_export {
    ScriptExportHandler handler = nullptr;
    std::vector<int32_t> params;  // declared parameter kinds (0-4)
    int32_t result = SV_NONE;     // declared result kind (0-4)
    int32_t variadic = 0;         // 1 when further parameters are allowed (terminator 6)
    const char* name = nullptr;   // the registered text, not copied
};

// The base object's script functions GetCVar and SetCVar, which every script object answers
// after its own exports: the shared record of that exact name, or null.
const t_script_export* FindBaseObjectExport(const char* name);

class CScriptObject : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Most values a script function takes from native code, and through a "pfunc" path.
    static constexpr int kMaxScriptParams = 16;
    static constexpr int kMaxPathCallParams = 15;

    // A bound script-function handle: binds a function name to an object once, finds the
    // function's block whenever the object gets a script and calls it with typed values; an
    // override set may make it call a replacement function instead. Owned by its holder.
    class t_sfunc {
    public:
        t_sfunc() = default;
        ~t_sfunc();
        t_sfunc(const t_sfunc&) = delete;
        t_sfunc& operator=(const t_sfunc&) = delete;

        // Binds the name to the object (entering this handle into the object's registry under the
        // name, taking the entry over from an earlier handle of that name); unresolved until the
        // object's script is set.
        void Bind(const char* name, CScriptObject* object);
        // Finds the function in the object's current script when not yet found → 1.
        int Resolve();
        // Forgets the function's block (the object released its script).
        void Reset() { m_block = nullptr; }

        // Calls the function (or its override) with the values, closed early by a value of kind 8
        // or 5 → its result (kinds 0-4, or 8 for no, owned or custom result); bool false without a
        // function; int 0 and a report with more than 16 values. With hooks set the object's
        // PreScriptCall and PostScriptCall run around the call.
        CScriptValue pcall(int hooks, std::initializer_list<CScriptValue> values);
        CScriptValue pcall2(int hooks, const CScriptValue* values, int32_t count);

        const char* GetName() const { return m_name.GetTextOrEmpty(); }
        CScriptObject* GetObject() const { return m_object; }
        CScriptBlock* GetBlock() const { return m_block; }
        CScriptBlock* GetOverride() const { return m_override; }
        void SetOverride(CScriptBlock* block) { m_override = block; }

    private:
        friend class CScriptObject;
        CScriptObject* m_object = nullptr;
        CSharedStr m_name;
        CScriptBlock* m_block = nullptr;
        CScriptBlock* m_override = nullptr;
    };

    // With register_base_exports set, the built-in exports are registered.
    explicit CScriptObject(int register_base_exports = 0);
    ~CScriptObject() override;

    // Releases the override sets, the handle registry (not the handles), the script, the global
    // block and every export.
    virtual void Done();
    // The kind of object shown in messages: "script_object" here.
    virtual const char* GetClassTag() const { return "script_object"; }
    // Time shown in this object's messages: 0 here.
    virtual float GetCurrentTime() const { return 0.0f; }
    // Name shown in this object's messages: "unknown" here.
    virtual const char* GetName() const { return "unknown"; }
    // Hooks around script calls made with the hook flag → 1 (0 skips or fails the call).
    virtual int PreScriptCall() { return 1; }
    virtual int PostScriptCall() { return 1; }
    // Registers a state-machine transition (predicate export, its parameters, one or two target
    // blocks) → 1; a plain script object accepts it and does nothing.
    virtual int RegisterFSMTransition(const t_script_export* predicate, t_script_params* params,
                                      CScriptBlock* first, CScriptBlock* second);
    // The scene object a simulation object is bound to, for "sobj" paths: 0 when this is no
    // simulation object; else 1 with *scene_object (null when it has none).
    virtual int GetScriptSceneObject(CBaseObject** scene_object);
    // Formats (at most 1023 characters) and writes the text to the Log output; the colour is for
    // objects that own a console.
    virtual void Print(uint32_t colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Shares the other object's script (one reference more at its script server) and takes a copy
    // of its global block (current values), then resolves the bound handles → 1; a null object
    // leaves this one without script.
    virtual int CopyScriptFrom(CScriptObject* other);
    // Memory held by the export table: 4 bytes per declared parameter plus 24 per export.
    virtual int32_t GetExportsMemSize() const;

    // "global" paths reach the script's global variables; other paths go to the base.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    // A configuration-path call: CVarCall with no object to run for.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // Runs the function the path names: element 0 the form ("sfunc" a block of the script with the
    // argument items as its parameters; "pfunc" a bound handle with at most 15 arguments, its
    // result dropped; "cfunc" an export, called as scripts call it, for run_for or this object),
    // element 1 the function's name → 1, or 0 when there is no such function or the call fails.
    virtual int CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result, CScriptObject* run_for);

    // Registers a handler under the name with its result kind and parameter kinds, ended by
    // 5 (exactly these) or 6 (then any further ones) → 1; a second registration of a name is
    // reported and the first stays.
    int RegisterExportFunc(const char* name, ScriptExportHandler handler, int32_t result, ...);
    // RegisterFuncOverride, SetFuncOverrideSet, True, False, DbgPrint, CPrint, _IS_CLASS, _IS_KIND_OF.
    void RegisterBaseExports();
    // The export of that exact name (the object's own, else a base object's function), or null.
    const t_script_export* GetExportedFuncHandle(const char* name) const;
    // The export as GetExportedFuncHandle finds it and its declaration (parameter kinds and
    // count, result kind, variadic flag), or null with the outputs untouched.
    const t_script_export* GetExportedFuncHandle2(const char* name, const int32_t** params, int32_t* count,
                                                  int32_t* result, int32_t* variadic = nullptr) const;
    // Unique among all objects of the session and changed whenever the export table changes: a
    // holder of an export record found by name checks it before using the record again.
    uint64_t GetExportsSerial() const { return m_exports_serial; }
    // Calls the handler with this object → 1; 0 with a report when the list holds fewer values
    // than declared.
    int CallExportFunc(const t_script_export* record, t_script_params* params, CScriptValue* result);
    // CallExportFunc with the values of the list from index first on.
    int ExecExportedFunc(const t_script_export* record, t_script_params* params, CScriptValue* result, int32_t first);

    // Makes the named script this object's script, shared through the current script server
    // (folder null: "DATA\SCRIPTS"; with full_path the name stands alone) → 1, also for a null name
    // (no script then); 0 when it does not load. The previous script is released first.
    int SetScript(const char* name, const char* folder = nullptr, const char* include_folder = nullptr,
                  int full_path = 0);
    // The server reloaded the script: handles and override sets are bound to the new program by
    // name (unbound with a log line where a function is gone), and the globals are replaced by a
    // copy of the new template when their layout no longer fits it.
    void OnScriptReloaded(const CGlobalBlock& globals);
    // The server is going with this object's script still shared: forget script and globals.
    void ForgetScriptServer();

    // Saved form: 1, the base part, the script's name, then 1 and the globals or 0.
    bool WriteObject(COStream* stream, void* context) override;
    // Restores the globals into the script the object already has → false on a malformed form or
    // globals that do not fit.
    bool ReadObject(CIStream* stream, void* context) override;
    // "global" paths: the address of the variable's value word and its member type (-1 for a request
    // of type 20); other paths go to the base.
    void* GetCVarAddress(const CNTuple& path, int32_t* type) override;

    // Attaches a compiled script shared with other objects (not owned; its owner keeps it alive
    // while attached) with this object's own global block, releasing the previous one first, and
    // resolves every bound handle. A script of the current script server is followed like the
    // server's own users (rebound when it is reloaded, detached with a log line when the server
    // frees it) without counting a reference.
    void AttachScript(CSimscriptCompiler* script, std::unique_ptr<CGlobalBlock> globals);
    // Forgets the script, deletes the global block and clears the blocks of the bound handles
    // (their overrides stay installed).
    virtual void ReleaseScript();
    CSimscriptCompiler* GetScript() const { return m_script; }
    // The program of the script, or null.
    CScriptProgram* GetProgram() const;
    // The script's source name, or "" without a script.
    const char* GetScriptName() const;

    // The block of that name in the script, or null.
    CScriptBlock* GetScriptFuncHandle(const char* name) const;
    // Runs the block for the object without parameters or result (hooks on the object run for
    // when set) → the run's result, 0 without script or block.
    int ExecuteScriptFunc(CScriptBlock* block, CScriptObject* run_for, int hooks);
    // ExecuteScriptFunc of the named block; 0 (and no message) when there is none.
    int ExecuteScriptFunc2(const char* name, CScriptObject* run_for, int hooks);
    // Runs the block with at most 16 values (closed early by a value of kind 8) → the run's result.
    int PExecScriptFunc(CScriptBlock* block, CScriptObject* run_for, std::initializer_list<CScriptValue> values);
    // Runs the block with the values from index first on as its parameters; *out (when given)
    // receives the result item's tag and words, released before returning → the run's result.
    int PExecScriptFunc2(CScriptBlock* block, CScriptObject* run_for, const CScriptValue* values, int32_t count,
                         int32_t first, CNTuple::t_item* out = nullptr);
    // Compiles the braced statement list as a temporary block and runs it for this object with
    // the items as parameters → the run's result; 0 without a script or when it does not compile.
    // A string result owns its text (tag 8): the block and its literals are gone afterwards.
    int ExecuteCmdString(const char* text, CNTuple::t_item* params, int32_t count, CNTuple::t_item* result = nullptr);
    // Compiles folder\file privately (folder null: the core's root folder and "DATA\SCRIPTS")
    // and runs its block of that name for this object with the file's own global variables in
    // place of the object's → the run's result; 0 when the file does not compile (reported by
    // the compiler) or has no such block. The object's own script stays its script.
    int RunScriptFile(const char* file, const char* block_name, const char* folder = nullptr);
    // The core the object's scripts use: its program's, else the current script server's; null
    // without either.
    IScriptCore* GetScriptCore() const;

    // Appends {handle of function, replacement block} to the set (upper-cased) → 1; 0 with a report
    // when the object has no bound handle of that name or its script no such replacement.
    int RegisterSFuncOverride(const char* set, const char* function, const char* replacement);
    // Null clears every override → 1; else installs the set's entries → 1, or 0 (reported unless
    // empty) for an unknown set, 0 silently without any set.
    int SetSFuncsOverrideSet(const char* set);

    // Logs the global variables.
    void DumpGlobals();

    // This object's instance of its script's global variables, or null without a script.
    CGlobalBlock* GetGlobalBlock() const { return m_globals.get(); }
    // The global variable of that name (type code and value, read only), or null without a
    // script or such a variable.
    const CScriptVariable* GetGlobalValue(const char* name) const;
    void SetGlobalBlock(std::unique_ptr<CGlobalBlock> globals);
    // Hands the global block over to the caller; the object has none until it gets one again.
    std::unique_ptr<CGlobalBlock> TakeGlobalBlock();
    // The bound handle of that name, or null.
    t_sfunc* FindBoundHandle(const char* name) const;

    int32_t status_read_cvar = 0;   // 1 after a successful read through a member path, else 0
    int32_t status_write_cvar = 0;  // 1 after a successful write through a member path, else 0

private:
    struct t_override_set {
        CSharedStr id;
        std::vector<std::pair<t_sfunc*, CScriptBlock*>> entries;
    };

    // Takes the script and globals; with a server the object is one of the script's users there
    // (counted: holding one of its references).
    void Attach(CSimscriptCompiler* script, std::unique_ptr<CGlobalBlock> globals, CScriptServer* server,
                bool counted);
    // Runs the block in a context {run_for, this script's program, block, items, result}.
    int RunBlock(CScriptBlock* block, CScriptObject* run_for, CNTuple::t_item* params, int32_t count,
                 CNTuple::t_item* result);
    // RunBlock with the given program in the context.
    int RunInProgram(CScriptProgram* program, CScriptBlock* block, CScriptObject* run_for, CNTuple::t_item* params,
                     int32_t count, CNTuple::t_item* result);
    // The block a handle may run: its override or its block, as long as it belongs to the
    // current script; else null.
    CScriptBlock* HandleTarget(const t_sfunc& handle) const;
    void ResolveHandles();
    // A handle goes away: forget it in the registry and in every override set.
    void ForgetHandle(t_sfunc* handle);

    static uint64_t NextExportsSerial();

    std::map<std::string, t_script_export> m_exports;
    uint64_t m_exports_serial = NextExportsSerial();
    std::map<std::string, t_sfunc*> m_handles;
    std::map<std::string, t_override_set> m_override_sets;
    CSimscriptCompiler* m_script = nullptr;
    CScriptServer* m_server = nullptr;  // the server the script is shared through, or null
    bool m_counted = false;             // this object holds one of the script's references there
    std::unique_ptr<CGlobalBlock> m_globals;
};
