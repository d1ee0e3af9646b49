// Moving values between the interpreter's value items and the variable records
// of global blocks and block parameters, by the language's conversion rules.
#pragma once

#include "foundation/ntuple/ntuple.h"

class CScriptVariable;

// The variable's value as an item: string tag 4 (borrowing the variable's text), float 3,
// bool 1, int 2, handle 5, custom 9 (a clone) → 1; 0 for a record without a value kind.
int ScriptVariableToItem(const CScriptVariable& variable, CNTuple::t_item& out);
// Stores the item into the variable, converted to the variable's type (bool → float, int, its
// lowest bit for bool; int → float, bool, handle; float → truncated int; strings copied; custom
// values cloned) → 1, or 0 for a pair the language refuses (the variable is unchanged).
int ScriptStoreItem(const CNTuple::t_item& value, CScriptVariable& variable);
// Duplicates the owned text or custom value that dst took over from src by word.
void ScriptCopyOwned(const CNTuple::t_item& src, CNTuple::t_item& dst);
// Copies src into the empty dst: words as they are, an owned text or custom value duplicated.
inline void ScriptCopyItem(const CNTuple::t_item& src, CNTuple::t_item& dst)
{
    dst.tag = src.tag;
    dst.value = src.value;
    dst.extra = src.extra;
    if (src.tag == CNTuple::TAG_CUSTOM || src.tag == CNTuple::TAG_OWNED_STRING)
        ScriptCopyOwned(src, dst);
}
