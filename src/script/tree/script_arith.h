// Integer and float arithmetic of the script language as the original
// processor gave it: 32-bit wrap-around, no trap on division by zero, and the
// truncating float-to-int conversion.
#pragma once

#include <cstdint>

// Toward zero; NaN and numbers out of range give the "integer indefinite" value.
inline int32_t ScriptTruncToInt(float value)
{
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return int32_t(value);
}

inline int32_t ScriptWrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t ScriptWrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t ScriptWrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// Division and remainder by zero give 0; the one overflowing quotient wraps.
inline int32_t ScriptDiv(int32_t a, int32_t b) { return b == 0 ? 0 : (b == -1 ? ScriptWrapSub(0, a) : a / b); }
inline int32_t ScriptMod(int32_t a, int32_t b) { return (b == 0 || b == -1) ? 0 : a % b; }
