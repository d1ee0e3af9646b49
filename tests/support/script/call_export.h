// Calls a script object's exported function by name with copies of the values,
// as a script would: a missing function is a test failure and answers an empty
// result.
#pragma once

#include "script/object/script_object.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

inline CScriptValue CallExportByName(CScriptObject& object, const char* name, std::initializer_list<CScriptValue> list)
{
    std::vector<CScriptValue> values;
    for (const CScriptValue& value : list)
        values.push_back(value.Clone());
    const t_script_export* record = object.GetExportedFuncHandle(name);
    EXPECT_NE(record, nullptr) << name;
    t_script_params params{values.data(), int32_t(values.size())};
    CScriptValue result;
    if (record)
        object.CallExportFunc(record, &params, &result);
    return result;
}
