// Typed values that cross the border between native code and scripts:
// parameters and results of exported functions and of script calls. Only a
// custom value (kind 7) is owned; strings are borrowed.
#pragma once

#include "foundation/rtti/factory_object.h"

#include <cstdint>

class CScriptCustType;

// Kinds of a CScriptValue (0-4 also name declared parameter and result types).
enum EScriptValueKind : int32_t {
    SV_STRING = 0, SV_FLOAT = 1, SV_BOOL = 2, SV_INT = 3, SV_HANDLE = 4, SV_END = 5, SV_CUSTOM = 7, SV_NONE = 8
};
// Terminators of a declared parameter list: exactly these parameters, or any further ones.
enum EScriptParamEnd : int32_t { SV_PARAMS_FIXED = 5, SV_PARAMS_VARIADIC = 6 };

// The value word of a 32-bit design; pointer-wide here since it holds texts and objects.
class CScriptValue : public CSerializableObject {
public:
    CScriptValue() { value.p = nullptr; }
    // Kind 7 with a clone of the custom value when copy is set (null stays null), else kind 4.
    CScriptValue(CFactoryObject* object, int copy);
    // Deletes an owned custom value.
    ~CScriptValue() override;
    CScriptValue(const CScriptValue&) = delete;
    CScriptValue& operator=(const CScriptValue&) = delete;

    // Reports the descriptor of CSerializableObject: the value is not registered itself.
    const CRTTI* GetRTTI() const override { return &CSerializableObject::ms_rtti; }

    int32_t type = SV_NONE;
    union {
        const char* s;
        float f;
        int32_t i;
        CFactoryObject* handle;
        CScriptCustType* custom;
        void* p;
    } value;
};

// A parameter list of an exported function: consecutive values and their count.
struct t_script_params {
    CScriptValue* values = nullptr;
    int32_t count = 0;
};
