/*
 * Moves typed values between scripts, native code and tuple items. A value is a kind plus one
 * word, and only a custom value is owned, so each operation that replaces a word first deletes the
 * custom value it held. FromItem and ItemFromScriptValue translate between item tags and kinds,
 * and the tuple methods at the end apply them item by item. Custom values leave only through
 * ToCallItem, as clones.
 */
#include "script/object/script_value.h"

#include "foundation/kernel/assert.h"
#include "script/types/script_cust_type.h"

// With copy set, an object that is not a custom type still gives kind 7, but with a null word.
CScriptValue::CScriptValue(CFactoryObject* object, int copy)
{
    if (copy) {
        type = SV_CUSTOM;
        auto* custom = dynamic_cast<CScriptCustType*>(object);
        value.custom = custom ? custom->MakeClone() : nullptr;
    } else {
        type = SV_HANDLE;
        value.handle = object;
    }
}

CScriptValue::CScriptValue(CScriptValue&& other) noexcept : type(other.type)
{
    value = other.value;
    // The source gives up its kind, so its destructor does not delete the custom value that moved
    // here.
    other.type = SV_NONE;
    other.value.p = nullptr;
}

CScriptValue& CScriptValue::operator=(CScriptValue&& other) noexcept
{
    // A move onto itself would otherwise delete the custom value and then keep the dead pointer.
    if (&other == this)
        return *this;
    if (type == SV_CUSTOM)
        delete value.custom;
    type = other.type;
    value = other.value;
    other.type = SV_NONE;
    other.value.p = nullptr;
    return *this;
}

CScriptValue::~CScriptValue()
{
    if (type == SV_CUSTOM)
        delete value.custom;
    value.p = nullptr;
}

CScriptValue CScriptValue::Float(float number)
{
    CScriptValue result;
    result.type = SV_FLOAT;
    result.value.f = number;
    return result;
}

CScriptValue CScriptValue::Bool(int32_t truth)
{
    CScriptValue result;
    result.type = SV_BOOL;
    result.value.i = truth ? 1 : 0;
    return result;
}

CScriptValue CScriptValue::Int(int32_t number)
{
    CScriptValue result;
    result.type = SV_INT;
    result.value.i = number;
    return result;
}

int CScriptValue::CopyTo(CScriptValue& dst) const
{
    // The range lets through kinds 0-4, whose words may be shared. Copying a custom word would
    // give it two owners and delete it twice.
    if (type < SV_STRING || type > SV_HANDLE) {
        AssertFailed("kernel/script/script_value", __LINE__);
        return 0;
    }
    if (dst.type == SV_CUSTOM)
        delete dst.value.custom;
    dst.type = type;
    dst.value = value;
    return 1;
}

CScriptValue CScriptValue::Clone() const
{
    CScriptValue copy;
    copy.type = type;
    copy.value = value;
    if (type == SV_CUSTOM && value.custom)
        copy.value.custom = value.custom->MakeClone();
    return copy;
}

int CScriptValue::FromItem(const CNTuple::t_item& item)
{
    // The kind is settled before the old value is touched, so an unsupported tag leaves this value
    // intact.
    int32_t kind;
    switch (item.tag) {
    case CNTuple::TAG_BOOL: kind = SV_BOOL; break;
    case CNTuple::TAG_INT: kind = SV_INT; break;
    case CNTuple::TAG_FLOAT: kind = SV_FLOAT; break;
    case CNTuple::TAG_STRING: kind = SV_STRING; break;
    case CNTuple::TAG_HANDLE: kind = SV_HANDLE; break;
    default: return 0;
    }
    if (type == SV_CUSTOM)
        delete value.custom;
    type = kind;
    value.p = item.value.p;
    // Numbers fill only 32 bits of the word, so the rest is cleared first. A float travels as its
    // bits through i.
    if (kind != SV_STRING && kind != SV_HANDLE) {
        value.p = nullptr;
        value.i = item.value.i;
    }
    return 1;
}

namespace {

// The item tag of a script value kind 0-4, or 0.
int32_t ItemTag(int32_t kind)
{
    // Indexed by kind, so the order must follow kinds 0-4: text, float, bool, int, handle.
    static const int32_t kTags[] = {CNTuple::TAG_STRING, CNTuple::TAG_FLOAT, CNTuple::TAG_BOOL, CNTuple::TAG_INT,
                                    CNTuple::TAG_HANDLE};
    return kind >= SV_STRING && kind <= SV_HANDLE ? kTags[kind] : CNTuple::TAG_EMPTY;
}

}  // namespace

// Unlike ItemFromScriptValue it accepts custom values, and the item gets its own clone while this
// value keeps the original.
int CScriptValue::ToCallItem(CNTuple::t_item& item) const
{
    if (type == SV_CUSTOM) {
        item.tag = CNTuple::TAG_CUSTOM;
        item.value.custom = value.custom ? value.custom->MakeClone() : nullptr;
        return 1;
    }
    return ItemFromScriptValue(item, *this);
}

int ScriptValueFromItem(CScriptValue& out, const CNTuple::t_item& item) { return out.FromItem(item); }

int ItemFromScriptValue(CNTuple::t_item& item, const CScriptValue& value)
{
    const int32_t tag = ItemTag(value.type);
    if (tag == CNTuple::TAG_EMPTY)
        return 0;
    item.tag = tag;
    if (tag == CNTuple::TAG_STRING || tag == CNTuple::TAG_HANDLE) {
        item.value.p = value.value.p;
    } else {
        item.value.p = nullptr;
        item.value.i = value.value.i;
    }
    return 1;
}

int CNTuple::ToScriptValues(CScriptValue* values, int32_t capacity) const
{
    if (capacity < GetSize())
        return 0;
    for (int32_t i = 0; i < GetSize(); ++i) {
        const t_item& item = *GetItem(i);
        // An empty item leaves its value as it was; it is not reset. When a later item fails, the
        // values before it stay converted.
        if (item.tag == TAG_EMPTY)
            continue;
        if (!values[i].FromItem(item))
            return 0;
    }
    return 1;
}

int CNTuple::FromScriptValues(const CScriptValue* values, int32_t count)
{
    if (count != GetSize())
        return 0;
    for (int32_t i = 0; i < count; ++i)
        if (!ItemFromScriptValue(*GetItem(i), values[i]))
            AssertFailed("kernel/cvar/ntuple", __LINE__);
    return 1;
}
