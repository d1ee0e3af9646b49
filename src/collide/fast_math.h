// The collision routines' fast reciprocal square root, for unit directions
// where no exact length is needed.
#pragma once

#include <bit>
#include <cstdint>

// 1/sqrt(x) for x > 0: the bit-pattern estimate 0x5F3759DF minus half the bits of x (shifted
// with the sign kept), refined twice by y = y * (1.5 - 0.5 * x * y * y), rounded to float after
// each step. The relative error stays below 5e-6. (The foundation's FastInvSqrt refines once.)
inline float FastInvSqrt2(float x)
{
    const uint32_t half_bits = uint32_t(std::bit_cast<int32_t>(x) >> 1);
    float y = std::bit_cast<float>(0x5F3759DFu - half_bits);
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}
