// The fast inverse square root, the one estimate of 1/sqrt(x) that vector
// normalisation, rendering, sound and game code share.
#pragma once

#include <cstdint>
#include <cstring>

// 1/sqrt(x) for x > 0: the bit-pattern estimate 0x5F3759DF minus half the bits
// of x, refined by one Newton step y * (1.5 - 0.5 * x * y * y). The relative
// error stays below 0.2%.
inline float FastInvSqrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof(y));
    return y * (1.5f - 0.5f * x * y * y);
}
