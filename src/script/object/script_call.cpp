/*
 * Carries a script's call to a native handler and brings the result back. The argument count is
 * checked first, then each item is converted into a buffer of script values, the handler runs on
 * that buffer, and its result word is tagged with the declared result kind. Native callers that
 * already hold script values enter at CallExportFunc and skip the conversion, but share the check
 * for too few parameters. A refusal before the handler runs is reported through Error and returns
 * 0.
 */
#include "script/object/script_call.h"

#include "foundation/kernel/assert.h"
#include "script/compile/script_program.h"
#include "script/object/script_object.h"
#include "script/tree/script_arith.h"
#include "script/tree/script_names.h"
#include "script/types/script_cust_type.h"

namespace {

// ArgToScriptValue, inline in the calls of exports from scripts.
[[gnu::always_inline]] inline int ConvertArg(CNTuple::t_item& arg, int32_t declared, int variadic, CScriptValue& out)
{
    // Handled ahead of the declared kind, which is not consulted for custom values. A variadic
    // call clones and leaves the item intact; a fixed one moves the pointer and empties the item,
    // so the object does not end up in two places.
    if (arg.tag == CNTuple::TAG_CUSTOM) {
        out.type = SV_CUSTOM;
        if (variadic) {
            auto* custom = static_cast<CScriptCustType*>(arg.value.custom);
            out.value.custom = custom ? custom->MakeClone() : nullptr;
        } else {
            out.value.custom = static_cast<CScriptCustType*>(arg.value.custom);
            arg.value.custom = nullptr;
            arg.tag = CNTuple::TAG_EMPTY;
        }
        return 1;
    }
    switch (arg.tag) {
    case CNTuple::TAG_BOOL:
        if (!variadic && declared != SV_BOOL)
            return 0;
        out.type = SV_BOOL;
        out.value.i = arg.value.i;
        return 1;
    case CNTuple::TAG_INT:
        if (variadic || declared == SV_INT) {
            out.type = SV_INT;
            out.value.i = arg.value.i;
        } else if (declared == SV_FLOAT) {
            // An int 3 for a declared float arrives as 3.0, so the handler sees the declared kind.
            out.type = SV_FLOAT;
            out.value.f = float(arg.value.i);
        } else if (declared == SV_HANDLE && arg.value.i == 0) {
            // 0 is the language's null handle; any other number names no object and is refused.
            out.type = SV_HANDLE;
            out.value.p = nullptr;
        } else {
            return 0;
        }
        return 1;
    case CNTuple::TAG_FLOAT:
        if (variadic || declared == SV_FLOAT) {
            out.type = SV_FLOAT;
            out.value.f = arg.value.f;
        } else if (declared == SV_INT) {
            out.type = SV_INT;
            // The fraction is dropped: 2.7 becomes 2.
            out.value.i = TruncToInt32(arg.value.f);
        } else {
            return 0;
        }
        return 1;
    case CNTuple::TAG_STRING:
    case CNTuple::TAG_OWNED_STRING:  // the argument item keeps its text for the call
        if (!variadic && declared != SV_STRING)
            return 0;
        // The pointer is borrowed, so the argument item has to outlive the handler's use of the
        // text.
        out.type = SV_STRING;
        out.value.s = arg.value.s;
        return 1;
    case CNTuple::TAG_HANDLE:
        if (!variadic && declared != SV_HANDLE)
            return 0;
        out.type = SV_HANDLE;
        out.value.p = arg.value.p;
        return 1;
    // An empty item, for one, has no script value and is refused.
    default: return 0;
    }
}

}  // namespace

int ArgToScriptValue(CNTuple::t_item& arg, int32_t declared, int variadic, CScriptValue& out)
{
    return ConvertArg(arg, declared, variadic, out);
}

namespace {

// CScriptObject::CallExportFunc, inline in the calls from scripts.
[[gnu::always_inline]] inline int CallHandler(CScriptObject& object, const t_script_export& record,
                                              t_script_params& params, CScriptValue& result)
{
    CV_SCRIPT_PERF_MONITOR("CScriptObject_CallExportFunc", "Script");
    const int32_t declared = int32_t(record.params.size());
    // Extra arguments pass here because variadic exports take them; fixed lists from scripts were
    // already matched exactly.
    if (params.count < declared) {
        object.Error("CScriptObject::CallExportFunc(): func \"%s\" : insufficient number of params %d/%d",
                     record.name, params.count, declared);
        return 0;
    }
    // The handler's own return value is not passed on: once it has run, the call counts as made.
    record.handler(&object, &params, &result);
    return 1;
}

}  // namespace

int CScriptObject::CallExportFunc(const t_script_export* record, t_script_params* params, CScriptValue* result)
{
    return CallHandler(*this, *record, *params, *result);
}

int CallExportFromScript(const t_script_export& record, CScriptObject* object, CNTuple::t_item* args,
                         int32_t count, CNTuple::t_item& out, CScriptProgram* program)
{
    const char* source = program ? program->GetName() : " ";
    CBaseObject* output = program ? static_cast<CBaseObject*>(program) : object;
    const int32_t declared = int32_t(record.params.size());
    // A variadic export skips this test; CallHandler later checks that it got at least its
    // declared parameters.
    if (!record.variadic && count != declared) {
        output->Error("Run_time error: Source file \"%s\" : invalid number of parameters (%d instead of %d) in \"%s\" on line %d",
                      source, count, declared, record.name, -1);
        return 0;
    }
    // Must precede the conversion loop, because Next() does no bounds check on its 32 places.
    if (declared > kMaxExportParams || count > kMaxExportParams) {
        output->Error("Run_time error: Source file \"%s\" : too many parameters in \"%s\" max (%d)", source, record.name,
                      kMaxExportParams);
        return 0;
    }
    CScriptValueBuffer values;
    for (int32_t i = 0; i < count; ++i) {
        // Arguments past the declared ones get SV_NONE, which happens just in variadic calls,
        // where ConvertArg ignores the declared kind. If a later argument is refused, custom
        // values already moved out of args are not put back.
        if (!ConvertArg(args[i], i < declared ? record.params[size_t(i)] : SV_NONE, record.variadic, values.Next())) {
            output->Error("Run-time error: Source file \"%s\" : incompatible type of parameter in  \"%s\" on line %d",
                          source, record.name, -1);
            return 0;
        }
    }
    t_script_params params{values.Data(), count};
    CScriptValue result;
    if (!CallHandler(*object, record, params, result))
        return 0;
    // The record decides the kind, not result.type, since handlers such as ExportTrue fill in the
    // value alone. A string is handed on as a pointer without copying. Other result kinds, such as
    // SV_CUSTOM, end in the assertion after the handler has run.
    switch (record.result) {
    case SV_STRING: out.tag = CNTuple::TAG_STRING; out.value.s = result.value.s; break;
    case SV_FLOAT: out.tag = CNTuple::TAG_FLOAT; out.value.f = result.value.f; break;
    case SV_BOOL: out.tag = CNTuple::TAG_BOOL; out.value.i = result.value.i; break;
    case SV_INT: out.tag = CNTuple::TAG_INT; out.value.i = result.value.i; break;
    case SV_HANDLE: out.tag = CNTuple::TAG_HANDLE; out.value.p = result.value.p; break;
    default: AssertFailed("kernel/script/syntactic_tree", __LINE__); return 0;
    }
    return 1;
}
