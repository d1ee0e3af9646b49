// The quantiser of packed tangent frames: a value in [-1, 1] onto the codes
// 0 .. 2 x half (half 127.5 for 8 bits, 32767.5 for 16 bits) and back.
#pragma once

#include <cstdint>

constexpr float kUnitHalf8 = 127.5f;
constexpr float kUnitHalf16 = 32767.5f;

// trunc(c x half + half) with c clamped to [-1, 1] (NaN as -1): +1 gives the top code, -1 gives 0.
inline uint32_t QuantizeUnit(float c, float half)
{
    c = c > 1.0f ? 1.0f : c >= -1.0f ? c : -1.0f;
    return uint32_t(c * half + half);
}

// (code - half) / half.
inline float DequantizeUnit(uint32_t code, float half) { return (float(code) - half) / half; }
