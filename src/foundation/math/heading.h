// Small helpers of the character code: a heading angle from a normalised pair
// of components, and a vector divided by a scalar.
#pragma once

#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cmath>

// acos of x held in [-1, 1], negated when s is negative.
inline float SignedAcos(float x, float s)
{
    const float a = std::acos(x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x);
    return s < 0.0f ? -a : a;
}

// v / x, component by component.
inline Vec3 Vec3DivScalar(const Vec3& v, float x) { return Vec3(v.x / x, v.y / x, v.z / x); }

// The heading of v in the frame of m: with d = v . (first column) and a = v . (third column),
// normalised as the pair (d, a), SignedAcos(-d, a).
inline float SignedYaw(const Matrix44& m, const Vec3& v)
{
    const float d = v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8];
    const float a = v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10];
    const float inv = FastInvSqrt(d * d + a * a);
    return SignedAcos(-d * inv, a * inv);
}
