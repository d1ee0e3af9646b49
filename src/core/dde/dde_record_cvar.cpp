// Member access of records by configuration path: extension name, value
// name, then member names into the value's template (and its referenced
// structs). Reading creates the record with its defaults; writing converts
// the item as the member's type allows, without clamping to its range.
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_record_fields.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_typedef.h"
#include "foundation/ntuple/ntuple.h"

#include <cmath>
#include <cstring>

namespace {

// The float truncated toward zero into *out → false for a value no 32-bit integer holds.
bool TruncateToInt(float value, int32_t* out)
{
    const double truncated = std::trunc(double(value));
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0))
        return false;
    *out = int32_t(truncated);
    return true;
}

void StoreFloat(uint8_t* slot, float value) { memcpy(slot, &value, sizeof(value)); }

// Writes the item into the field's slot → false (nothing changed) when its kind does not fit.
bool StoreItem(const CNTuple::t_item& item, int type, uint8_t* slot)
{
    switch (item.tag) {
    case CNTuple::TAG_BOOL:
        if (type != DDE_BOOL)
            return false;
        DDEStoreInt(slot, type, item.value.u);
        return true;
    case CNTuple::TAG_INT:
        if (type == DDE_FLOAT) {
            StoreFloat(slot, float(item.value.i));
            return true;
        }
        if (!DDEIntWidth(type) || type == DDE_BOOL)
            return false;
        DDEStoreInt(slot, type, item.value.u);
        return true;
    case CNTuple::TAG_FLOAT: {
        if (type == DDE_FLOAT) {
            if (!DDEFloatFits(item.value.f))
                return false;
            StoreFloat(slot, item.value.f);
            return true;
        }
        int32_t whole = 0;
        if ((type != DDE_INT8 && type != DDE_INT16 && type != DDE_INT32) || !TruncateToInt(item.value.f, &whole))
            return false;
        DDEStoreInt(slot, type, uint32_t(whole));
        return true;
    }
    case CNTuple::TAG_STRING:
    case CNTuple::TAG_OWNED_STRING:
        if (type != DDE_STRING)
            return false;
        DDESetString(slot, item.value.s);
        return true;
    default:
        return false;
    }
}

} // namespace

const CDDE_Layout::t_field* CDDE_Records::ResolveMemberPath(const CNTuple& path, const CDDE_Layout* layout, int first,
                                                            int* offset)
{
    for (int i = first; layout && i < path.GetSize(); ++i) {
        const char* name = nullptr;
        if (!path.GetString(i, &name))
            return nullptr;
        const CDDE_Layout::t_field* field = layout->FindField(name);
        if (!field)
            return nullptr;
        *offset += field->offset;
        if (field->type != DDE_STRUCT_REF)
            return field;
        layout = field->def->m_ref ? field->def->m_ref->m_layout.get() : nullptr;
    }
    return nullptr;
}

const CDDE_Layout::t_field* CDDE_Records::PathField(const CNTuple& path, uint8_t** slot)
{
    const char* extension = nullptr;
    const char* value_name = nullptr;
    if (path.GetSize() < 2 || !path.GetString(0, &extension) || !path.GetString(1, &value_name))
        return nullptr;
    const t_record* record = NodeRecord(extension, value_name);
    int offset = 0;
    const CDDE_Layout::t_field* field = record ? ResolveMemberPath(path, LayoutOf(*record), 2, &offset) : nullptr;
    if (field)
        *slot = record->buffer + offset;
    return field;
}

int CDDE_Records::ReadCVar(const CNTuple& path, CNTuple::t_item& result)
{
    uint8_t* slot = nullptr;
    const CDDE_Layout::t_field* field = PathField(path, &slot);
    if (!field)
        return 0;
    CNTuple value(&result, 1);
    if (field->type == DDE_BOOL)
        return value.SetBool(0, DDELoadInt(slot, field->type));
    if (DDEIntWidth(field->type))
        return value.SetInt(0, DDELoadInt(slot, field->type));
    if (field->type == DDE_FLOAT) {
        float number;
        memcpy(&number, slot, sizeof(number));
        return value.SetFloat(0, number);
    }
    if (field->type == DDE_STRING)
        // The text stays alive while the record's slot holds it.
        return value.SetString(0, DDEGetString(slot).GetText());
    return 0;
}

int CDDE_Records::WriteCVar(const CNTuple& path, const CNTuple::t_item& value)
{
    uint8_t* slot = nullptr;
    const CDDE_Layout::t_field* field = PathField(path, &slot);
    return field && StoreItem(value, field->type, slot) ? 1 : 0;
}
