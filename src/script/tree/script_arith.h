// Integer arithmetic of the script language: 32-bit wrap-around of ints
// (floats become ints through TruncToInt32, toward zero, saturating). Integer
// division by zero is a run-time error of the script, reported by the
// operators before they divide.
#pragma once

#include "foundation/math/float_to_int.h"
#include "foundation/ntuple/ntuple.h"

#include <cstdint>

inline int32_t ScriptWrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t ScriptWrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t ScriptWrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// The one overflowing quotient wraps; a zero divisor (refused by the callers first) gives 0.
inline int32_t ScriptDiv(int32_t a, int32_t b) { return b == 0 ? 0 : (b == -1 ? ScriptWrapSub(0, a) : a / b); }
inline int32_t ScriptMod(int32_t a, int32_t b) { return (b == 0 || b == -1) ? 0 : a % b; }

// True when "/" (remainder false) or "%" (remainder true) would divide integers by zero: "/" of
// two ints, or "%" of a number by an int (a float left operand is truncated first).
inline bool ScriptIntDivisionByZero(bool remainder, const CNTuple::t_item& left, const CNTuple::t_item& right)
{
    if (right.tag != CNTuple::TAG_INT || right.value.i != 0)
        return false;
    return left.tag == CNTuple::TAG_INT || (remainder && left.tag == CNTuple::TAG_FLOAT);
}
