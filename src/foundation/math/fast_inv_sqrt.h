// The fast inverse square root, the one estimate of 1/sqrt(x) that vector
// normalisation, rendering, sound and game code share.
#pragma once

#include "foundation/math/vec3.h"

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

// The distance between two points from one FastInvSqrt estimate, inverted: cheap, with that
// estimate's error (two equal points answer a tiny positive number, never infinity).
inline float Vec3FastDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return 1.0f / FastInvSqrt(dx * dx + dy * dy + dz * dz);
}
