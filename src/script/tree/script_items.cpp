/*
 * Moves values between script variables and value items, converting types where the language
 * allows it. Reading goes through ScriptVariableToItem, which borrows string text, and
 * ScriptReadVariable then gives the item its own copy. Storing goes through ScriptStoreItem, which
 * leaves the source intact, or ScriptMoveItem, which hands over owned text instead. Custom values
 * are cloned in both directions, so an item and a variable never share one.
 */
#include "script/tree/script_items.h"

#include "foundation/memory/malloc_wrap.h"
#include "script/compile/script_variable.h"
#include "script/tree/script_arith.h"
#include "script/types/script_cust_type.h"

#include <cstring>

namespace {

using t_item = CNTuple::t_item;

// A null custom value stays null, so the copy can be tagged TAG_CUSTOM with no object behind it.
CScriptCustType* CloneCustom(const CScriptCustType* value) { return value ? value->MakeClone() : nullptr; }
CScriptCustType* CloneCustom(const CBaseObject* value) { return CloneCustom(static_cast<const CScriptCustType*>(value)); }

// Makes the item own a copy of the first length characters of text (tag 8), as StrDup would.
void OwnCopy(t_item& item, const char* text, size_t length)
{
    // The copy is finished before the item's fields change, so text may be the item's own borrowed
    // value.s. Text the item already owns is not released here.
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = 0;
    item.tag = CNTuple::TAG_OWNED_STRING;
    item.value.s = copy;
    item.extra = copy;
}

}  // namespace

int ScriptVariableToItem(const CScriptVariable& variable, t_item& out)
{
    switch (variable.m_type) {
    // The string is only borrowed: the item points at the variable's text and is valid until that
    // text changes.
    case SVT_STRING: out.tag = CNTuple::TAG_STRING; out.value.s = variable.m_value.s; return 1;
    case SVT_FLOAT: out.tag = CNTuple::TAG_FLOAT; out.value.f = variable.m_value.f; return 1;
    case SVT_BOOL: out.tag = CNTuple::TAG_BOOL; out.value.i = variable.m_value.i; return 1;
    case SVT_INT: out.tag = CNTuple::TAG_INT; out.value.i = variable.m_value.i; return 1;
    case SVT_HANDLE: out.tag = CNTuple::TAG_HANDLE; out.value.p = variable.m_value.p; return 1;
    case SVT_CUSTOM: out.tag = CNTuple::TAG_CUSTOM; out.value.custom = CloneCustom(variable.m_value.custom); return 1;
    default: return 0;
    }
}

int ScriptReadVariable(const CScriptVariable& variable, t_item& out)
{
    if (!ScriptVariableToItem(variable, out))
        return 0;
    // A string variable knows its length: no need to measure the text again.
    if (variable.m_type == SVT_STRING && variable.m_value.s)
        OwnCopy(out, variable.m_value.s, variable.m_length);
    else
        ScriptOwnText(out);
    return 1;
}

// The text must not be null, since its length is measured first.
void ScriptCopyText(t_item& item) { OwnCopy(item, item.value.s, std::strlen(item.value.s)); }

// The variable keeps its type and the value is converted to fit; a pair without a conversion
// returns 0 and leaves the variable unchanged.
int ScriptStoreItem(const t_item& value, CScriptVariable& variable)
{
    const int32_t type = variable.m_type;
    switch (value.tag) {
    case CNTuple::TAG_BOOL:
        if (type == SVT_FLOAT)
            variable.m_value.f = value.value.i ? 1.0f : 0.0f;
        else if (type == SVT_BOOL || type == SVT_INT)
            variable.m_value.i = value.value.i;
        else
            return 0;
        return 1;
    case CNTuple::TAG_INT:
        // A bool takes only the lowest bit, so 3 stores 1 and 2 stores 0. A handle gets the
        // sign-extended int.
        if (type == SVT_FLOAT)
            variable.m_value.f = float(value.value.i);
        else if (type == SVT_BOOL)
            variable.m_value.i = value.value.i & 1;
        else if (type == SVT_INT)
            variable.m_value.i = value.value.i;
        else if (type == SVT_HANDLE)
            variable.m_value.p = reinterpret_cast<void*>(intptr_t(value.value.i));
        else
            return 0;
        return 1;
    case CNTuple::TAG_FLOAT:
        // Fractions are cut toward zero for an int variable: -2.7 stores -2. Bools do not accept
        // floats.
        if (type == SVT_FLOAT)
            variable.m_value.f = value.value.f;
        else if (type == SVT_INT)
            variable.m_value.i = TruncToInt32(value.value.f);
        else
            return 0;
        return 1;
    case CNTuple::TAG_STRING:
    case CNTuple::TAG_OWNED_STRING:
        if (type != SVT_STRING)
            return 0;
        variable.SetString(value.value.s);
        return 1;
    case CNTuple::TAG_HANDLE:
        if (type != SVT_HANDLE)
            return 0;
        variable.m_value.p = value.value.p;
        return 1;
    case CNTuple::TAG_CUSTOM:
        if (type != SVT_CUSTOM)
            return 0;
        variable.SetCustom(CloneCustom(value.value.custom));
        return 1;
    default: return 0;
    }
}

int ScriptMoveItem(t_item& value, CScriptVariable& variable)
{
    // Only owned text going into a string variable can be handed over; other pairs are stored by
    // copy and the item keeps its value.
    if (value.tag != CNTuple::TAG_OWNED_STRING || variable.m_type != SVT_STRING)
        return ScriptStoreItem(value, variable);
    variable.TakeString(static_cast<char*>(value.extra));
    // The variable now owns the buffer, so the item forgets it and becomes empty; otherwise both
    // would release the same text.
    value.extra = nullptr;
    value.value.s = nullptr;
    value.tag = CNTuple::TAG_EMPTY;
    return 1;
}

// Replaces only the parts of dst that need their own copy. The tag is not written, so the caller
// must set it, along with the word of plain values.
void ScriptCopyOwned(const t_item& src, t_item& dst)
{
    if (src.tag == CNTuple::TAG_CUSTOM)
        dst.value.custom = CloneCustom(src.value.custom);
    else if (src.tag == CNTuple::TAG_OWNED_STRING)
        dst.value.s = static_cast<const char*>(dst.extra = StrDup(src.value.s));
}
