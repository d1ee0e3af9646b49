// The exports every script object offers: override sets, constants, debug
// printing and class tests, registered per object; and the base object's
// functions GetCVar and SetCVar, which every script object answers from one
// shared table. (CPrintW, the wide form, comes with the console objects that
// print wide texts.)
#include "script/object/script_object.h"

#include "foundation/rtti/rtti.h"
#include "script/script_imports.h"
#include "script/tree/run_ctx.h"

#include <cstdio>
#include <cstring>
#include <string>

int ScriptParamIs(CScriptObject* object, const t_script_params* params, int32_t index, int32_t kind,
                  const char* function)
{
    if (index < params->count && params->values[index].type == kind)
        return 1;
    object->Error("Error: Script function \"%s\" - bad param %d type", function, index);
    return 0;
}

bool ScriptTextParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                     const char** out)
{
    if (!ScriptParamIs(object, params, index, SV_STRING, function))
        return false;
    *out = params->values[index].value.s;
    return true;
}

bool ScriptFloatParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                      float* out)
{
    if (index < params->count && params->values[index].type == SV_INT) {
        *out = float(params->values[index].value.i);
        return true;
    }
    if (!ScriptParamIs(object, params, index, SV_FLOAT, function))
        return false;
    *out = params->values[index].value.f;
    return true;
}

namespace {

// The arguments from the second on, as DbgPrint and CPrint show them: strings quoted, floats with
// three decimals, bools as TRUE or FALSE; at most 1023 characters, ending before the first
// argument that no longer fits.
std::string FormatArgs(const t_script_params* params)
{
    std::string text;
    char piece[1100];
    for (int32_t i = 1; i < params->count; ++i) {
        const CScriptValue& value = params->values[i];
        switch (value.type) {
        case SV_STRING: std::snprintf(piece, sizeof(piece), "\"%.1023s\"", value.value.s ? value.value.s : ""); break;
        case SV_FLOAT: std::snprintf(piece, sizeof(piece), "%.3f", double(value.value.f)); break;
        case SV_BOOL: std::snprintf(piece, sizeof(piece), "%s", value.value.i ? "TRUE" : "FALSE"); break;
        case SV_INT: std::snprintf(piece, sizeof(piece), "%d", value.value.i); break;
        case SV_HANDLE: std::snprintf(piece, sizeof(piece), "0x%08X", unsigned(uintptr_t(value.value.p))); break;
        default: std::snprintf(piece, sizeof(piece), "?"); break;
        }
        const size_t extra = std::string(piece).size() + (text.empty() ? 0 : 1);
        if (text.size() + extra > 1023)
            break;
        if (!text.empty())
            text += ' ';
        text += piece;
    }
    return text;
}

int ExportTrue(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 1;
    return 1;
}

int ExportFalse(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 0;
    return 1;
}

int ExportRegisterFuncOverride(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = "RegisterFuncOverride";
    if (!ScriptParamIs(object, params, 0, SV_STRING, name) || !ScriptParamIs(object, params, 1, SV_STRING, name) ||
        !ScriptParamIs(object, params, 2, SV_STRING, name))
        return 0;
    result->value.i = object->RegisterSFuncOverride(params->values[0].value.s, params->values[1].value.s,
                                                    params->values[2].value.s);
    return 1;
}

int ExportSetFuncOverrideSet(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!ScriptParamIs(object, params, 0, SV_STRING, "SetFuncOverrideSet"))
        return 0;
    const char* set = params->values[0].value.s;
    object->SetSFuncsOverrideSet(nullptr);
    result->value.i = set && set[0] ? object->SetSFuncsOverrideSet(set) : 1;
    return 1;
}

int ExportDbgPrint(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    object->Log("%s", FormatArgs(params).c_str());
    result->value.i = 1;
    return 1;
}

// The first argument's word with its top byte set is the colour.
int ExportCPrint(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const uint32_t colour = params->count > 0 ? (uint32_t(params->values[0].value.i) | 0xFF000000u) : 0xFF000000u;
    object->Print(colour, "%s", FormatArgs(params).c_str());
    result->value.i = 1;
    return 1;
}

// _IS_CLASS (exact class) and _IS_KIND_OF (class or a parent), by the class's exact name.
int ClassTest(CScriptObject* object, t_script_params* params, CScriptValue* result, const char* name, bool kind_of)
{
    result->value.i = 0;
    if (!ScriptParamIs(object, params, 0, SV_HANDLE, name) || !ScriptParamIs(object, params, 1, SV_STRING, name))
        return 0;
    CFactoryObject* subject = params->values[0].value.handle;
    const char* class_name = params->values[1].value.s;
    if (!subject || !class_name)
        return 1;
    const CRTTI* rtti = subject->GetRTTI();
    result->value.i = kind_of ? IsKindOfClass(rtti, class_name) : std::string(rtti->GetName()) == class_name;
    return 1;
}

int ExportIsClass(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return ClassTest(object, params, result, "_IS_CLASS", false);
}

int ExportIsKindOf(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return ClassTest(object, params, result, "_IS_KIND_OF", true);
}

// The variable table a script names ("core" or "scene", letter case ignored), or null.
IScriptCVarTable* CVarTable(IScriptCore* core, const char* name)
{
    if (!core || !name)
        return nullptr;
    if (ScriptEqualNoCase(name, "core"))
        return core->GetCVarTable("core");
    if (ScriptEqualNoCase(name, "scene"))
        return core->GetCVarTable("scene");
    return nullptr;
}

// GetCVar (table name): names a table and has no further effect.
int ExportGetCVar(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 1;
    return 1;
}

// SetCVar (table name, assignment text): hands the text to the table; an unknown table and a
// refused assignment are reported through the core's Error output.
int ExportSetCVar(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    if (!ScriptParamIs(object, params, 0, SV_STRING, "SetCVar") || !ScriptParamIs(object, params, 1, SV_STRING, "SetCVar"))
        return 0;
    const char* name = params->values[0].value.s ? params->values[0].value.s : "";
    const char* text = params->values[1].value.s ? params->values[1].value.s : "";
    IScriptCore* core = object->GetScriptCore();
    CBaseObject* output = core && core->GetErrorOutput() ? core->GetErrorOutput() : object;
    IScriptCVarTable* table = CVarTable(core, name);
    if (!table) {
        output->Error("Cannot access CVar table \"%s\"", name);
        return 1;
    }
    if (!table->Assign(text)) {
        output->Error("Cannot access CVar \"%s\"->\"%s\"", name, text);
        return 1;
    }
    result->value.i = 1;
    return 1;
}

// The base object's functions, shared by every script object.
const t_script_export kBaseObjectExports[] = {
    {ExportGetCVar, {SV_STRING}, SV_BOOL, 0, "GetCVar"},
    {ExportSetCVar, {SV_STRING, SV_STRING}, SV_BOOL, 0, "SetCVar"},
};

}  // namespace

const t_script_export* FindBaseObjectExport(const char* name)
{
    for (const t_script_export& entry : kBaseObjectExports)
        if (!std::strcmp(entry.name, name))
            return &entry;
    return nullptr;
}

void CScriptObject::RegisterBaseExports()
{
    RegisterExportFunc("RegisterFuncOverride", ExportRegisterFuncOverride, SV_BOOL, SV_STRING, SV_STRING, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("SetFuncOverrideSet", ExportSetFuncOverrideSet, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("True", ExportTrue, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("False", ExportFalse, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("DbgPrint", ExportDbgPrint, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("CPrint", ExportCPrint, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("_IS_CLASS", ExportIsClass, SV_BOOL, SV_HANDLE, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("_IS_KIND_OF", ExportIsKindOf, SV_BOOL, SV_HANDLE, SV_STRING, SV_PARAMS_FIXED);
}
