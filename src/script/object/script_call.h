// Calls of exported native functions from scripts: turning call arguments
// (value items) into the script values the handler receives, and its result
// back into an item of the declared kind.
#pragma once

#include "foundation/ntuple/ntuple.h"
#include "script/object/script_value.h"

#include <new>

class CScriptObject;
class CScriptProgram;
struct t_script_export;

// Most parameters an exported function may declare for calls from scripts.
constexpr int32_t kMaxExportParams = 32;

// Converts one argument → 1, or 0 for a combination the declaration refuses. With
// variadic set the item's tag alone decides (a custom value is cloned); otherwise the
// declared kind: an int also passes as float or handle, a float as a truncated int, and a
// custom value moves into the script value whatever was declared.
int ArgToScriptValue(CNTuple::t_item& arg, int32_t declared, int variadic, CScriptValue& out);

// Up to kMaxExportParams script values, each made only when it is added.
class CScriptValueBuffer {
public:
    CScriptValueBuffer() {}
    ~CScriptValueBuffer()
    {
        for (int32_t i = 0; i < m_count; ++i)
            m_values[i].~CScriptValue();
    }
    CScriptValueBuffer(const CScriptValueBuffer&) = delete;
    CScriptValueBuffer& operator=(const CScriptValueBuffer&) = delete;

    // A fresh value of kind none at the end (the caller keeps count below kMaxExportParams).
    CScriptValue& Next() { return *new (&m_values[m_count++]) CScriptValue(); }
    CScriptValue* Data() { return m_values; }
    int32_t Count() const { return m_count; }

private:
    union {
        CScriptValue m_values[kMaxExportParams];
    };
    int32_t m_count = 0;
};

// Calls the export for the object with the argument items, as a script call does: a fixed
// list's count must match, arguments are converted to the declared kinds, and the result's word
// comes back in out as an item of the declared result kind → 1, or 0 after a report through the
// program's error output (the object's, with a blank source name, without a program).
int CallExportFromScript(const t_script_export& record, CScriptObject* object, CNTuple::t_item* args,
                         int32_t count, CNTuple::t_item& out, CScriptProgram* program);
