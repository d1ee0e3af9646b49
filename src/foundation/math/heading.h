// Small helpers of the character code: a heading angle from a normalised pair
// of components, and a vector divided by a scalar.
#pragma once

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
