// The core's script functions: precaching, the string table, message and
// question boxes, ending the process, command aliases and child processes.
// They serve the core's own script and every script that calls them through
// a "core" path.
#include "core/server/engine_core.h"
#include "core/shell/level_data_guard.h"
#include "core/shell/shell.h"
#include "foundation/os/ui.h"
#include "foundation/values/string_table.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The core a handler serves: the object it runs for when that is the core, else the one core.
CEngineCore* CoreOf(CScriptObject* object)
{
    // A null object or one of another class casts to null and falls back to g_EngineCore. That
    // global is null again after Done, so callers test the answer before using it.
    auto* core = dynamic_cast<CEngineCore*>(object);
    return core ? core : g_EngineCore;
}

// The common shape of the handlers with one string parameter and a bool result: the action's answer.
int StringExport(CScriptObject* object, t_script_params* params, CScriptValue* result, const char* name,
                 int (*action)(CEngineCore& core, const char* text))
{
    // Zeroed before the check, so a refused parameter leaves 0 in the result. The return value
    // says whether the parameter was accepted; the action's own answer, a failure included,
    // travels in the result.
    result->value.i = 0;
    if (!ScriptParamIs(object, params, 0, SV_STRING, name))
        return 0;
    CEngineCore* core = CoreOf(object);
    // A null script string becomes "", so the actions need no null check of their own.
    const char* text = params->values[0].value.s ? params->values[0].value.s : "";
    result->value.i = core ? action(*core, text) : 0;
    return 1;
}

int ExportLoadStringTable(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The action is a plain function pointer, so the lambdas given to StringExport must stay
    // without captures; what they need comes in through the core parameter.
    return StringExport(object, params, result, "LoadStringTable",
                        [](CEngineCore& core, const char* file) { return core.GetStringTable()->Load(file); });
}

int ExportGenerateCharSet(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return StringExport(object, params, result, "GenerateCharSet", [](CEngineCore& core, const char* file) {
        return core.GetStringTable()->GenerateCharset(file);
    });
}

// The boxes show the script's text as text: nothing of it is taken as a format.
int ExportMessageDlg(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The core goes unused here, yet StringExport runs the action only when there is one: without
    // a core no box appears and the result is 0.
    return StringExport(object, params, result, "MessageDlg", [](CEngineCore&, const char* text) {
        InfoBoxText(text);
        return 1;
    });
}

int ExportConfirmDlg(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return StringExport(object, params, result, "ConfirmDlg",
                        [](CEngineCore&, const char* text) { return QuestionBox("%s", text); });
}

int ExportProcessCmdAliasDEFs(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Without a shell no aliases are read and the script gets 0, the same answer as for a load
    // that returns 0.
    return StringExport(object, params, result, "ProcessCmdAliasDEFs", [](CEngineCore& core, const char* file) {
        CShell* shell = core.GetShell();
        return shell ? shell->LoadAliases(file) : 0;
    });
}

int ExportPrecache(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = "Precache";
    result->value.i = 0;
    // The checks run left to right and stop at the first parameter that fails, so the values are
    // read further down only once all three have the expected types.
    if (!ScriptParamIs(object, params, 0, SV_STRING, name) || !ScriptParamIs(object, params, 1, SV_INT, name) ||
        !ScriptParamIs(object, params, 2, SV_INT, name))
        return 0;
    CEngineCore* core = CoreOf(object);
    if (core)
        result->value.i = core->Precache(params->values[0].value.s, params->values[1].value.i, params->values[2].value.i);
    return 1;
}

int ExportExit(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    if (!ScriptParamIs(object, params, 0, SV_INT, "Exit"))
        return 0;
    // At once, as asked: no shutdown, so core.ini is not written.
    std::exit(params->values[0].value.i);
}

int ExportSpawnProcess(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    // Tested before the line is built, so nothing of the parameters is evaluated during a level's
    // command line. Both refusals return 1 with a result of 0: the call counts as handled, and the
    // script sees that no process started.
    if (CLevelDataGuard::IsActive()) {
        object->Error("SpawnProcess: refused while a level's command line runs; nothing is run");
        return 1;
    }
    std::string line;
    if (!BuildSpawnCommandLine(params, line)) {
        object->Error("SpawnProcess: the command line is longer than %d characters; nothing is run",
                      kSpawnLineMax);
        return 1;
    }
    CEngineCore* core = CoreOf(object);
    // RunProcess waits for the child to end, so the calling script stands still until then. The
    // result is what opening the process answered, not the child's exit code.
    result->value.i = core ? core->RunProcess(line.c_str()) : 0;
    return 1;
}

} // namespace

// Joins the parameters with single spaces: the string "tool", the int 3, the float 1.5 and a true
// bool give "tool 3 1.500 TRUE". Strings go in as they are, with no quotes added. No parameters
// give an empty line and the answer 1.
int BuildSpawnCommandLine(const t_script_params* params, std::string& line)
{
    line.clear();
    // Holds one number as text. The longest is a float: the largest prints 39 digits, a point and
    // 3 decimals, 44 characters with a minus sign.
    char piece[64];
    for (int32_t i = 0; i < params->count; ++i) {
        const CScriptValue& value = params->values[i];
        // Number cases write into piece and leave text pointing at it; the other cases point text
        // elsewhere.
        const char* text = piece;
        switch (value.type) {
        case SV_STRING: text = value.value.s ? value.value.s : ""; break;
        case SV_FLOAT: std::snprintf(piece, sizeof(piece), "%.3f", double(value.value.f)); break;
        case SV_BOOL: text = value.value.i ? "TRUE" : "FALSE"; break;
        case SV_INT: std::snprintf(piece, sizeof(piece), "%d", value.value.i); break;
        case SV_HANDLE:
            std::snprintf(piece, sizeof(piece), "0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(value.value.p));
            break;
        // A type without a text form still takes its place as "?", so the later parameters keep
        // their positions.
        default: text = "?"; break;
        }
        if (i > 0)
            line += ' ';
        line += text;
        // Checked after each piece, separators included, so the line cannot grow far past the
        // limit. Exactly kSpawnLineMax characters still pass. On a 0 answer the line holds the
        // part built so far and must not be used.
        if (line.size() > size_t(kSpawnLineMax))
            return 0;
    }
    return 1;
}

void CEngineCore::RegisterCoreScriptFuncs()
{
    // The first type is the result's, the parameter types follow, and SV_PARAMS_FIXED closes the
    // list. The types here must agree with those the handler checks through ScriptParamIs.
    RegisterExportFunc("Precache", ExportPrecache, SV_BOOL, SV_STRING, SV_INT, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("LoadStringTable", ExportLoadStringTable, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("MessageDlg", ExportMessageDlg, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ConfirmDlg", ExportConfirmDlg, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("Exit", ExportExit, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GenerateCharSet", ExportGenerateCharSet, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ProcessCmdAliasDEFs", ExportProcessCmdAliasDEFs, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    // Variadic, because BuildSpawnCommandLine takes whatever number and types of values the script
    // passes.
    RegisterExportFunc("SpawnProcess", ExportSpawnProcess, SV_BOOL, SV_PARAMS_VARIADIC);
}
