// Small numeric helpers of the animation code: the reduction of a time into
// a period, the fast arc cosine and the spherical interpolation built on it,
// and boxes quantised to 16-bit integers.
#pragma once

#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"

#include <cmath>
#include <cstdint>

// x reduced into one period by floor division: into [0, period) for a positive period, into
// (period, 0] for a negative one.
inline float ReduceIntoPeriod(float x, float period) { return x - period * std::floor(x / period); }

// The arc cosine of the animation code: 0 from 1 up, pi from -1 down, else the polynomial
// approximation sqrt(1 - |x|)(1.5707288 - 0.2121144|x| + 0.0742610x^2 - 0.0187293|x|^3) with the
// square root from FastInvSqrt, mirrored as pi minus it for negative x.
float AnimFastAcos(float x);

// The spherical interpolation of the animation code from a to b by u: the shorter arc (b negated
// when the dot product is negative), linear weights when the ends are within 0.001 (acos by
// AnimFastAcos), not renormalised.
Quat AnimSlerp(const Quat& a, const Quat& b, float u);

// The box widened to whole units: each component of min floored, of max ceiled, both held in
// -32767 .. 32767. A component that is not a number goes to the far end of the range (min to
// -32767, max to 32767), so the quantised box still covers it.
void QuantizeBox(const Vec3& min, const Vec3& max, int16_t out_min[3], int16_t out_max[3]);
