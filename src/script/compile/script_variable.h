// A variable record: one global variable of a script or one block parameter,
// with its type code, name, index and value word (strings and custom values owned).
// A string variable's buffer knows its text's length and may hold spare room
// behind it, so that appending to the variable is amortised O(1).
#pragma once

#include "foundation/strings/shared_str.h"

#include <cstdint>

class CScriptCustType;

// Type codes of variable records.
enum EScriptVarType : int32_t {
    SVT_STRING = 0, SVT_FLOAT = 1, SVT_BOOL = 2, SVT_INT = 3, SVT_HANDLE = 4, SVT_CUSTOM = 5, SVT_NONE = 6
};

// The value word of a 32-bit design; a string, handle or custom value makes it pointer-wide here.
class CScriptVariable {
public:
    CScriptVariable() { m_value.p = nullptr; }
    CScriptVariable(int32_t type, const char* name) : m_type(type), m_name(name) { m_value.p = nullptr; }
    ~CScriptVariable() { ClearValue(); }
    CScriptVariable(const CScriptVariable&) = delete;
    CScriptVariable& operator=(const CScriptVariable&) = delete;

    // A copy with its own string text and a clone of a custom value.
    CScriptVariable* Clone() const;
    // Frees an owned string or custom value; the word becomes 0.
    void ClearValue();
    // Stores a copy of the text (null stays null, freeing the buffer), measured once: in the
    // variable's buffer when it has room, else in a new one that grows by at least half when
    // the old one was too small. The text may be the variable's own or a part of it.
    void SetString(const char* text);
    // Takes ownership of a text made by StrDup (or new[]), freeing the previous one.
    void TakeString(char* text);
    // Appends the text (null adds nothing) to a string variable's; a null text of the variable
    // counts as empty. The buffer grows by at least half each time it is too small.
    void AppendString(const char* text);
    // Takes ownership of a custom value, deleting the previous one.
    void SetCustom(CScriptCustType* value);

    int32_t m_type = SVT_NONE;
    CSharedStr m_name;
    int32_t m_index = -1;
    // String variables: the text's length and how many characters the buffer holds before
    // its terminator (0 and 0 while the text is null).
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    union {
        char* s;
        float f;
        int32_t i;
        void* p;
        CScriptCustType* custom;
    } m_value;
};
