// The script object as far as compiled scripts need it so far: the base of
// every script-visible engine object, with its table of exported native
// functions (by exact name), the global block of its own script instance and
// the member-path status flags. Running scripts for the object builds on it.
#pragma once

#include "foundation/object/base_object.h"
#include "script/object/script_value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGlobalBlock;
class CScriptBlock;
class CScriptObject;

// A native function a script calls: (object the script runs for, parameters, result to fill).
using ScriptExportHandler = int (*)(CScriptObject* object, t_script_params* params, CScriptValue* result);

// One exported function as registered.
struct t_script_export {
    ScriptExportHandler handler = nullptr;
    std::vector<int32_t> params;  // declared parameter kinds (0-4)
    int32_t result = SV_NONE;     // declared result kind (0-4)
    int32_t variadic = 0;         // 1 when further parameters are allowed (terminator 6)
    const char* name = nullptr;   // the registered text, not copied
};

class CScriptObject : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CScriptObject();
    ~CScriptObject() override;

    // Registers a handler under the name with its result kind and parameter kinds, ended by
    // 5 (exactly these) or 6 (then any further ones) → 1; a second registration of a name is
    // reported and the first stays.
    int RegisterExportFunc(const char* name, ScriptExportHandler handler, int32_t result, ...);
    // The export of that exact name, or null.
    const t_script_export* GetExportedFuncHandle(const char* name) const;
    // The export and its declaration (parameter kinds and count, result kind, variadic flag), or
    // null with the outputs untouched.
    const t_script_export* GetExportedFuncHandle2(const char* name, const int32_t** params, int32_t* count,
                                                  int32_t* result, int32_t* variadic = nullptr) const;
    // Registers a state-machine transition (predicate export, its parameters, one or two target
    // blocks) → 1; a plain script object accepts it and does nothing.
    virtual int RegisterFSMTransition(const t_script_export* predicate, t_script_params* params,
                                      CScriptBlock* first, CScriptBlock* second);

    // This object's instance of its script's global variables, or null without a script.
    CGlobalBlock* GetGlobalBlock() const { return m_globals.get(); }
    void SetGlobalBlock(std::unique_ptr<CGlobalBlock> globals);

    int32_t status_read_cvar = 0;   // 1 after a successful read through a member path, else 0
    int32_t status_write_cvar = 0;  // 1 after a successful write through a member path, else 0

private:
    std::map<std::string, t_script_export> m_exports;
    std::unique_ptr<CGlobalBlock> m_globals;
};
