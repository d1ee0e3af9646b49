// CScriptGlobalVar: binds a named global variable of an object's script to a
// native tunable with a default that applies while the script does not declare
// the variable. The variable is looked up once and its record kept; the record
// is looked up again when the object's global block was replaced or changed.
#pragma once

#include "foundation/strings/shared_str.h"

#include <cstdint>

class CScriptObject;
class CScriptVariable;

class CScriptGlobalVar {
public:
    CScriptGlobalVar() { m_default.p = nullptr; }
    ~CScriptGlobalVar();
    CScriptGlobalVar(const CScriptGlobalVar&) = delete;
    CScriptGlobalVar& operator=(const CScriptGlobalVar&) = delete;

    // Bind the name on the object with a default of kind int (3), float (1) or string (0; the
    // pointer is kept, not copied). Nothing is looked up yet.
    void BindInt(const char* name, CScriptObject* object, int32_t value);
    void BindFloat(const char* name, CScriptObject* object, float value);
    void BindString(const char* name, CScriptObject* object, const char* value);
    // Forgets the variable and the default: the next access looks the variable up again.
    void Reset();

    // 1 and the value (the script's variable when it has one, else the default), or 0 with the
    // output cleared; incompatible kinds and missing defaults are reported on the object.
    int GetInt(int32_t* out);
    int GetFloat(float* out);
    int GetString(const char** out);
    // Write the script's variable (converted by its kind); without a variable nothing happens.
    void SetInt(int32_t value);
    void SetFloat(float value);
    void SetString(const char* text);
    // Appends the text to the script's string variable in place (amortised O(1) per character
    // appended); other kinds are reported as incompatible, and without a variable nothing happens.
    void AppendString(const char* text);

    int32_t AsInt();          // GetInt, or -1
    float AsFloat();          // GetFloat, or -1.0
    const char* AsString();   // GetString, or null
    // 1 when GetInt succeeds with a value of at least the limit.
    int IsAtLeast(int32_t limit);
    // 1 when GetInt succeeds with a value other than 0.
    int IsNonZero();

    CScriptObject* m_object = nullptr;
    CSharedStr m_name;
    CScriptVariable* m_var = nullptr;
    int32_t m_tried = 0;
    int32_t m_has_default = 0;
    int32_t m_default_type = 0;
    union {
        int32_t i;
        float f;
        const char* s;
        void* p;
    } m_default;

private:
    void Bind(const char* name, CScriptObject* object, int32_t type);
    // Looks the variable up when needed → 1 when a variable or a default applies.
    int Resolve();
    void ReportIncompatible();
    void ReportDefaultMismatch();

    // The global block the record was found in (by its serial), so that a replaced or changed
    // block is never read through the old record.
    uint64_t m_serial = 0;
};
