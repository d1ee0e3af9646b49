/*
 * Reads the range and default clauses of a numeric member with one template, ReadRange, which each
 * typed function instantiates for its own width. It takes tokens from the reader until the
 * semicolon and leaves each number to ReadNumber. The caller must set min, max and default
 * beforehand: a clause that is absent leaves them as they were, and a default is clamped against
 * the range in force at that point.
 */
#include "core/dde/dde_numeric_clauses.h"

#include "core/dde/dde_lexer.h"
#include "core/dde/dde_token_reader.h"

#include <algorithm>
#include <cfloat>
#include <type_traits>

namespace {

// One number of a clause, truncated (or converted) to the member's type.
template <typename T>
bool ReadNumber(CDDE_TokenReader& in, int accept_reals, T* out)
{
    const CToken& token = in.Next();
    // The cast keeps the low bits for narrow types: 300 read for a uint8_t becomes 44.
    if (token.kind == DDE_TK_INTEGER) {
        *out = static_cast<T>(token.value.i);
        return true;
    }
    // Integer types do not compile this branch, so a real fails for them whatever accept_reals
    // says.
    if constexpr (std::is_floating_point_v<T>) {
        if (token.kind == DDE_TK_REAL && accept_reals) {
            // Beyond the float range the conversion is undefined: take the largest float.
            double value = std::clamp(token.value.d, -double(FLT_MAX), double(FLT_MAX));
            *out = static_cast<T>(value);
            return true;
        }
    }
    return false;
}

template <typename T>
int ReadRange(CDDE_TokenReader& in, T* min, T* max, T* def, int accept_reals)
{
    for (;;) {
        int kind = in.Next().kind;
        if (kind == DDE_SEP_SEMICOLON)
            return 1;
        if (kind == DDE_SEP_LESS) {
            T low, high;
            // Both ends go into locals first, so a malformed range leaves the caller's min and max
            // unchanged.
            if (!ReadNumber(in, accept_reals, &low) || in.Next().kind != DDE_SEP_COMMA ||
                !ReadNumber(in, accept_reals, &high) || in.Next().kind != DDE_SEP_GREATER)
                return 0;
            *min = low;
            *max = high;
        } else if (kind == DDE_SEP_ASSIGN) {
            T value;
            if (!ReadNumber(in, accept_reals, &value))
                return 0;
            // After <0,10> a default of 15 becomes 10. A range that follows the default does not
            // clamp it again.
            if (value < *min)
                value = *min;
            else if (value > *max)
                value = *max;
            *def = value;
        } else {
            return 0;
        }
    }
}

} // namespace

int ReadInt8Range(CDDE_TokenReader& in, int8_t* min, int8_t* max, int8_t* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
int ReadInt16Range(CDDE_TokenReader& in, int16_t* min, int16_t* max, int16_t* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
int ReadInt32Range(CDDE_TokenReader& in, int32_t* min, int32_t* max, int32_t* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
int ReadUInt8Range(CDDE_TokenReader& in, uint8_t* min, uint8_t* max, uint8_t* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
int ReadUInt16Range(CDDE_TokenReader& in, uint16_t* min, uint16_t* max, uint16_t* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
int ReadUInt32Range(CDDE_TokenReader& in, uint32_t* min, uint32_t* max, uint32_t* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
int ReadFloatRange(CDDE_TokenReader& in, float* min, float* max, float* def, int accept_reals)
{
    return ReadRange(in, min, max, def, accept_reals);
}
