#include "script/object/script_value.h"

#include "script/types/script_cust_type.h"

CScriptValue::CScriptValue(CFactoryObject* object, int copy)
{
    if (copy) {
        type = SV_CUSTOM;
        auto* custom = dynamic_cast<CScriptCustType*>(object);
        value.custom = custom ? custom->MakeClone() : nullptr;
    } else {
        type = SV_HANDLE;
        value.handle = object;
    }
}

CScriptValue::~CScriptValue()
{
    if (type == SV_CUSTOM)
        delete value.custom;
    value.p = nullptr;
}
