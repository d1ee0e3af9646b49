// Moving values between the interpreter's value items and the variable records
// of global blocks and block parameters, by the language's conversion rules,
// and the ownership of texts in items.
//
// Strings in items: a borrowed string (tag 4) points only at text that outlives
// the item: a literal of the running program, or a text native code hands in
// and keeps alive for its call. Every other text the interpreter holds (read
// from a variable, a member or a configuration path, returned by an exported
// function, leaving a command string) is an owned copy (tag 8), so nothing a
// call does to a variable or a temporary block can free text that an item
// still reads. A store that copies at once may read a text borrowed: in
// global.<name> = <call or global.<name>> nothing runs between the read and the
// copy into the variable (CStmtExpr, CExprPath::AssignBorrowed). An owned
// string item holds its buffer in both words: `value.s` is the text to read,
// `extra` the buffer it frees when cleared.
#pragma once

#include "foundation/ntuple/ntuple.h"

class CScriptVariable;

// The variable's value as an item: string tag 4 (borrowing the variable's text), float 3,
// bool 1, int 2, handle 5, custom 9 (a clone) → 1; 0 for a record without a value kind. Native
// readers use it at once; the interpreter takes ScriptReadVariable.
int ScriptVariableToItem(const CScriptVariable& variable, CNTuple::t_item& out);
// ScriptVariableToItem with the text of a string variable copied into an owned item (tag 8).
int ScriptReadVariable(const CScriptVariable& variable, CNTuple::t_item& out);
// Makes a string item of tag 4 with a text own a copy of that text (tag 8).
void ScriptCopyText(CNTuple::t_item& item);
// Makes a borrowed string item (tag 4 with a text) own a copy of its text (tag 8); other items
// stay as they are.
inline void ScriptOwnText(CNTuple::t_item& item)
{
    if (item.tag == CNTuple::TAG_STRING && item.value.s)
        ScriptCopyText(item);
}
// The text of a string item (tag 4 or 8), null for any other.
inline const char* ScriptItemText(const CNTuple::t_item& item)
{
    return item.tag == CNTuple::TAG_STRING || item.tag == CNTuple::TAG_OWNED_STRING ? item.value.s : nullptr;
}
// Stores the item into the variable, converted to the variable's type (bool → float, int, its
// lowest bit for bool; int → float, bool, handle; float → truncated int; strings copied; custom
// values cloned) → 1, or 0 for a pair the language refuses (the variable is unchanged).
int ScriptStoreItem(const CNTuple::t_item& value, CScriptVariable& variable);
// ScriptStoreItem, except that an owned text (tag 8) stored into a string variable moves there
// and leaves the item empty.
int ScriptMoveItem(CNTuple::t_item& value, CScriptVariable& variable);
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
