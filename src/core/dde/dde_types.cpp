/*
 * Answers name, size and header-type queries for type codes from one table indexed by the code.
 */
#include "core/dde/dde_types.h"

#include "foundation/kernel/assert.h"

namespace {

struct t_type_info {
    const char* name;
    int size;
    const char* header_type;
};

// The row order must match the numeric type codes, since nothing checks it. Structs, references
// and arrays have size 0 here because CDDE_TypeDef::GetSize works theirs out.
const t_type_info kTypes[] = {
    {"INT8", 1, "INT8"},
    {"INT16", 2, "INT16"},
    {"INT32", 4, "INT32"},
    {"UINT8", 1, "UINT8"},
    {"UINT16", 2, "UINT16"},
    {"UINT32", 4, "UINT32"},
    {"COLOR", 4, "UINT32"},
    {"STRING", kDDEStringSize, "CSharedStr"},
    {"FLOAT", 4, "FLOAT"},
    {"BOOL", 4, "BOOL"},
    {"STRUCT", 0, "struct"},
    {"STRUCT_REF", 0, "struct"},
    {"ENUM", 4, "enum"},
    {"ENUM_REF", 0, "enum"},
    {"ARRAY", 0, "array"},
    {"BITARRAY_NFO", 0, "bitarray"},
    {"BITARRAY8", 1, "UINT8"},
    {"BITARRAY16", 2, "UINT16"},
    {"BITARRAY32", 4, "UINT32"},
    {"ID_VALUES", kDDEIdValuesSize, "CCIDValuePairBase"},
    {"UNKNOWN", 0, "unknown"},
};

} // namespace

const char* DDETypeName(int code) { return code >= 0 && code <= DDE_UNKNOWN ? kTypes[code].name : "UNKNOWN"; }

int DDEPlainTypeSize(int code)
{
    // Stricter than the two name look-ups: DDE_UNKNOWN has a row, but asking for its size asserts
    // and gives 0.
    if (code < 0 || code > DDE_ID_VALUES) {
        AssertFailed("kernel/dde/dde_types", __LINE__);
        return 0;
    }
    return kTypes[code].size;
}

const char* DDEHeaderTypeName(int code) { return code >= 0 && code <= DDE_UNKNOWN ? kTypes[code].header_type : "unknown"; }
