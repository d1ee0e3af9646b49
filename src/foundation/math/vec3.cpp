#include "foundation/math/vec3.h"

#include <cstdint>
#include <cstring>

namespace {
const float kMinNormalizeLength = 0.00001f;
}

float Vec3Normalize(Vec3& a)
{
    float length = Vec3Length(a);
    if (length < kMinNormalizeLength)
        return 0.0f;
    a.x /= length;
    a.y /= length;
    a.z /= length;
    return length;
}

float Vec3NormalizeFast(Vec3& a)
{
    float length_sq = Vec3LengthSq(a);
    uint32_t bits;
    std::memcpy(&bits, &length_sq, sizeof(bits));
    bits = 0x5F3759DFu - (bits >> 1);
    float inv_length;
    std::memcpy(&inv_length, &bits, sizeof(inv_length));
    inv_length = inv_length * (1.5f - 0.5f * length_sq * inv_length * inv_length);
    float length = 1.0f / inv_length;
    if (length < kMinNormalizeLength)
        return 0.0f;
    Vec3ScaleInPlace(a, inv_length);
    return length;
}
