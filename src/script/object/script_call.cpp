#include "script/object/script_call.h"

#include "script/tree/script_arith.h"
#include "script/types/script_cust_type.h"

int ArgToScriptValue(CNTuple::t_item& arg, int32_t declared, int variadic, CScriptValue& out)
{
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
            out.type = SV_FLOAT;
            out.value.f = float(arg.value.i);
        } else if (declared == SV_HANDLE) {
            out.type = SV_HANDLE;
            out.value.p = reinterpret_cast<void*>(intptr_t(arg.value.i));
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
            out.value.i = ScriptTruncToInt(arg.value.f);
        } else {
            return 0;
        }
        return 1;
    case CNTuple::TAG_STRING:
        if (!variadic && declared != SV_STRING)
            return 0;
        out.type = SV_STRING;
        out.value.s = arg.value.s;
        return 1;
    case CNTuple::TAG_HANDLE:
        if (!variadic && declared != SV_HANDLE)
            return 0;
        out.type = SV_HANDLE;
        out.value.p = arg.value.p;
        return 1;
    default: return 0;
    }
}
