// The type codes of data-extension definitions: their names, the size of a
// value of each type inside a value buffer and what the generated header
// declares for it.
#pragma once

#include <cstdint>

enum EDDE_TypeCode : int32_t {
    DDE_INT8 = 0,
    DDE_INT16 = 1,
    DDE_INT32 = 2,
    DDE_UINT8 = 3,
    DDE_UINT16 = 4,
    DDE_UINT32 = 5,
    DDE_COLOR = 6,
    DDE_STRING = 7,
    DDE_FLOAT = 8,
    DDE_BOOL = 9,
    DDE_STRUCT = 10,
    DDE_STRUCT_REF = 11,
    DDE_ENUM = 12,
    DDE_ENUM_REF = 13,
    DDE_ARRAY = 14,
    DDE_BITARRAY_NFO = 15,
    DDE_BITARRAY8 = 16,
    DDE_BITARRAY16 = 17,
    DDE_BITARRAY32 = 18,
    DDE_ID_VALUES = 19,
    DDE_UNKNOWN = 20,
};

// 64-bit slots: a STRING field holds a shared-string handle and an ID_VALUES
// field an owned pointer to its value-pair set, 8 bytes each (the 32-bit
// design had 4 bytes and a 44-byte in-place set). Value buffers stay packed.
constexpr int kDDEStringSize = 8;
constexpr int kDDEIdValuesSize = 8;

// Largest value buffer: field offsets and sizes are 16-bit.
constexpr int64_t kDDEMaxValueSize = 0xFFFF;

// "INT8" ... "UNKNOWN"; "UNKNOWN" for codes out of range.
const char* DDETypeName(int code);
// The size of a member of a plain type code (0-9, 12, 15-19); the reference
// and aggregate codes (STRUCT, STRUCT_REF, ENUM_REF, ARRAY) answer 0 here.
int DDEPlainTypeSize(int code);
// The type the generated header declares for a plain type code ("UINT32" for COLOR, ...).
const char* DDEHeaderTypeName(int code);
