// Typed values that cross the border between native code and scripts:
// parameters and results of exported functions and of script calls. Only a
// custom value (kind 7) is owned; strings are borrowed: native code keeps a
// text it hands in alive for the call, and the interpreter keeps the text of
// an argument alive for the exported function's call.
#pragma once

#include "foundation/ntuple/ntuple.h"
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
    // Values are not copied implicitly: CopyTo refuses owned custom values, Clone duplicates them.
    CScriptValue(const CScriptValue&) = delete;
    CScriptValue& operator=(const CScriptValue&) = delete;
    // Takes the other value's kind and word (and an owned custom value); the other becomes none.
    CScriptValue(CScriptValue&& other) noexcept;
    // The same in place of this value, whose own custom value is deleted first.
    CScriptValue& operator=(CScriptValue&& other) noexcept;

    static CScriptValue String(const char* text) { return CScriptValue(SV_STRING, text); }
    static CScriptValue Float(float number);
    static CScriptValue Bool(int32_t truth);
    static CScriptValue Int(int32_t number);
    static CScriptValue Handle(CFactoryObject* object) { return CScriptValue(object, 0); }

    // Copies kind and word into dst for kinds 0-4 → 1; any other kind is a broken expectation
    // (assertion) → 0.
    int CopyTo(CScriptValue& dst) const;
    // A separate value of the same kind: words copied, a custom value cloned.
    CScriptValue Clone() const;
    // Takes an item's value: tags 1-5 give kinds 2, 3, 1, 0, 4 with the word → 1; any other tag → 0
    // and the value keeps its kind.
    int FromItem(const CNTuple::t_item& item);
    // The call form into an empty item: kinds 0-4 give tags 4, 3, 1, 2, 5, a custom value (7) a
    // tag 9 item with a clone → 1; any other kind → 0.
    int ToCallItem(CNTuple::t_item& item) const;

    // Reports the descriptor of CSerializableObject: the value is not registered itself.
    const CRTTI* GetRTTI() const override { return &CSerializableObject::ms_rtti; }

    int32_t type = SV_NONE;
    // The value word of the kind (a text, float, bool or int, object, or custom value).
    union {
        const char* s;
        float f;
        int32_t i;
        CFactoryObject* handle;
        CScriptCustType* custom;
        void* p;
    } value;

private:
    CScriptValue(int32_t kind, const char* text) : type(kind) { value.s = text; }
};

// The plain form of the item operation ToScriptValue: the same as CScriptValue::FromItem.
int ScriptValueFromItem(CScriptValue& out, const CNTuple::t_item& item);
// The plain form of the item operation FromScriptValue: kinds 0-4 write the item's tag and value
// word (not its extra word) → 1; any other kind, a custom value included, leaves it → 0.
int ItemFromScriptValue(CNTuple::t_item& item, const CScriptValue& value);

// A parameter list of an exported function: consecutive values and their count.
struct t_script_params {
    CScriptValue* values = nullptr;
    int32_t count = 0;
};
