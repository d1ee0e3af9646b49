// Integer fields of a value buffer by type code: how many bytes of the slot
// hold the value and whether it reads sign-extended. ENUM_REF values sit in
// the low 16 bits of their 4-byte slot; the upper half stays zero.
#pragma once

#include "core/dde/dde_types.h"

#include <cstdint>

// Bytes of the slot that hold an integer field of the code, 0 for codes that are not integers.
inline int DDEIntWidth(int type)
{
    switch (type) {
    case DDE_INT8:
    case DDE_UINT8:
    case DDE_BITARRAY8:
        return 1;
    case DDE_INT16:
    case DDE_UINT16:
    case DDE_ENUM_REF:
    case DDE_BITARRAY16:
        return 2;
    case DDE_INT32:
    case DDE_UINT32:
    case DDE_COLOR:
    case DDE_BOOL:
    case DDE_BITARRAY32:
        return 4;
    default:
        return 0;
    }
}

// The integer field's value: sign-extended for INT8, INT16 and ENUM_REF, zero-extended otherwise.
inline int32_t DDELoadInt(const uint8_t* slot, int type)
{
    const int width = DDEIntWidth(type);
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint32_t(slot[i]) << (8 * i);
    if (type == DDE_INT8)
        return int8_t(value);
    if (type == DDE_INT16 || type == DDE_ENUM_REF)
        return int16_t(value);
    return int32_t(value);
}

// Stores the low bytes of the value that the field's width holds.
inline void DDEStoreInt(uint8_t* slot, int type, uint32_t value)
{
    const int width = DDEIntWidth(type);
    for (int i = 0; i < width; ++i)
        slot[i] = uint8_t(value >> (8 * i));
}

// True for a number a FLOAT field can hold and the text form can write back: finite and within
// the float range.
inline bool DDEFloatFits(double value)
{
    return value >= -3.4028234663852886e38 && value <= 3.4028234663852886e38;
}
