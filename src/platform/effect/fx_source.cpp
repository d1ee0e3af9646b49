/*
 * Turns HLSL type words into t_fx_type descriptions, measures and classifies such types, and finds
 * functions and structs by name in a CFxSource. Sizes, handle counts, depths and signatures are
 * worked out by recursion through struct members. Where an element count is passed along, 0 means
 * that the value is no array. Nothing here keeps state between calls.
 */
#include "platform/effect/fx_source.h"

#include <algorithm>
#include <cstring>

namespace {

struct t_numeric_base {
    const char* name;
    D3DXPARAMETER_TYPE type;
};
// No name here begins another, so a word can match at most one entry and the order does not
// matter. Several HLSL types fold into one: uint and dword are kept as INT, half and double as
// FLOAT.
const t_numeric_base kNumericBases[] = {{"bool", D3DXPT_BOOL},   {"int", D3DXPT_INT},    {"uint", D3DXPT_INT},
                                        {"dword", D3DXPT_INT},   {"half", D3DXPT_FLOAT}, {"float", D3DXPT_FLOAT},
                                        {"double", D3DXPT_FLOAT}};

// "", "N" or "NxM" with N and M from 1 to 4.
bool ReadDims(std::string_view suffix, UINT* rows, UINT* columns, bool* matrix)
{
    auto digit = [](char c) { return c >= '1' && c <= '4'; };
    *matrix = false;
    if (suffix.empty()) {
        *rows = *columns = 1;
        return true;
    }
    if (suffix.size() == 1 && digit(suffix[0])) {
        *rows = 1;
        *columns = UINT(suffix[0] - '0');
        return true;
    }
    if (suffix.size() == 3 && digit(suffix[0]) && suffix[1] == 'x' && digit(suffix[2])) {
        *rows = UINT(suffix[0] - '0');
        *columns = UINT(suffix[2] - '0');
        *matrix = true;
        return true;
    }
    return false;
}

}  // namespace

// Splits the word into a base name and its dimensions. "float4x3" gives 4 rows and 3 columns,
// "float3" a vector of 1 row and 3 columns. A word such as "float5" or "interval" matches a base
// but fails in ReadDims, and the type is then left untouched.
bool FxNumericWord(std::string_view word, t_fx_type* type)
{
    for (const t_numeric_base& base : kNumericBases) {
        const size_t length = std::strlen(base.name);
        bool matrix = false;
        if (word.substr(0, length) == base.name &&
            ReadDims(word.substr(std::min(length, word.size())), &type->rows, &type->columns, &matrix)) {
            type->type = base.type;
            // Scalar means no suffix at all, so "float1" is a vector with one column. Matrices
            // start out column-major, as HLSL has them by default.
            type->cls = matrix ? D3DXPC_MATRIX_COLUMNS : word.size() == length ? D3DXPC_SCALAR : D3DXPC_VECTOR;
            return true;
        }
    }
    return false;
}

// The reverse of ReadDims for numeric types: a vector gives its columns, as in "3", a matrix both
// counts, as in "4x3".
std::string FxDimsText(const t_fx_type& type)
{
    if (type.cls == D3DXPC_SCALAR)
        return "";
    if (type.cls == D3DXPC_VECTOR)
        return std::to_string(type.columns);
    return std::to_string(type.rows) + "x" + std::to_string(type.columns);
}

// Functions may share a name, so the number of uniform parameters decides between them. The first
// match wins, and null means that no function has both this name and this count.
const t_fx_function* CFxSource::FindEntry(const std::string& name, size_t uniform_args) const
{
    for (const t_fx_function& function : functions) {
        if (function.name != name)
            continue;
        const size_t uniforms = size_t(std::count_if(function.params.begin(), function.params.end(),
                                                     [](const t_fx_function_param& p) { return p.uniform; }));
        if (uniforms == uniform_args)
            return &function;
    }
    return nullptr;
}

const t_fx_type* CFxSource::FindStruct(const std::string& name) const
{
    for (const t_fx_type& type : structs)
        if (type.struct_name == name)
            return &type;
    return nullptr;
}

// A struct is the plain sum of its members without padding, and each numeric component takes 4
// bytes. A struct of a float4 and a float3x3[2] gives 16 + 2 * 36 = 88 bytes.
uint64_t FxValueBytes(const t_fx_type& type, UINT elements)
{
    uint64_t bytes = 0;
    if (type.cls == D3DXPC_STRUCT) {
        for (const t_fx_member& member : type.members)
            bytes += FxValueBytes(member.type, member.elements);
    } else if (type.cls == D3DXPC_OBJECT) {
        bytes = sizeof(void*);
    } else {
        bytes = 4 * type.rows * type.columns;
    }
    return bytes * std::max(elements, 1u);
}

// An array counts one handle for itself plus those of each element. A struct with two scalar
// members needs 3, so an array of 4 such structs needs 1 + 4 * 3 = 13.
uint64_t FxHandleCount(const t_fx_type& type, UINT elements)
{
    if (elements > 0)
        return 1 + elements * FxHandleCount(type, 0);
    uint64_t count = 1;
    for (const t_fx_member& member : type.members)
        count += FxHandleCount(member.type, member.elements);
    return count;
}

// A type without members has depth 0, a struct of plain values 1, and a struct holding that struct
// 2.
UINT FxStructDepth(const t_fx_type& type)
{
    UINT depth = 0;
    for (const t_fx_member& member : type.members)
        depth = std::max(depth, 1 + FxStructDepth(member.type));
    return depth;
}

// Equal texts mean equal layout and member names; a struct's own name is left out, so two structs
// that differ in nothing else compare equal. A float3[2] gives "1.3.1x3[2]".
std::string FxTypeSignature(const t_fx_type& type, UINT elements)
{
    std::string signature = std::to_string(type.cls) + "." + std::to_string(type.type) + "." +
                            std::to_string(type.rows) + "x" + std::to_string(type.columns) + "[" +
                            std::to_string(elements) + "]" + (type.comparison ? "cmp" : "");
    if (type.cls == D3DXPC_STRUCT) {
        signature += "{";
        for (const t_fx_member& member : type.members)
            signature += member.name + ":" + FxTypeSignature(member.type, member.elements) + ";";
        signature += "}";
    }
    return signature;
}

// A struct counts as numeric without a look at its members.
bool FxIsNumeric(const t_fx_type& type)
{
    return type.cls == D3DXPC_STRUCT || (type.cls != D3DXPC_OBJECT && type.type != D3DXPT_VOID);
}

// Relies on the texture types standing next to each other in D3DXPARAMETER_TYPE, from the untyped
// one to the cube; FxIsSampler does the same with the sampler types.
bool FxIsTexture(D3DXPARAMETER_TYPE type)
{
    return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE;
}

bool FxIsSampler(D3DXPARAMETER_TYPE type)
{
    return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE;
}
