/*
 * Normalises a vector in place, by division or by an estimated reciprocal, unless it is too short.
 */
#include "foundation/math/vec3.h"

#include "foundation/math/fast_inv_sqrt.h"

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
    float inv_length = FastInvSqrt(Vec3LengthSq(a));
    // Derived from the estimate, so the returned length is approximate too.
    float length = 1.0f / inv_length;
    if (length < kMinNormalizeLength)
        return 0.0f;
    Vec3ScaleInPlace(a, inv_length);
    return length;
}
