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
// Copies src into the empty dst: words as they are, an owned text or custom value duplicated.
void ScriptCopyItem(const CNTuple::t_item& src, CNTuple::t_item& dst);
