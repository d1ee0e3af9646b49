// Vec3: the single-precision 3-vector every geometric subsystem shares, with
// its small inline helpers. The cross product is right-handed.
#pragma once

#include <cmath>

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3() = default;
    Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
};
static_assert(sizeof(Vec3) == 12, "Vec3 is three packed floats, as in files");

inline float Sqrtf(float v) { return std::sqrt(v); }

// Component i of a vector (0 x, 1 y, 2 z), for loops over the three axes.
inline float Vec3Get(const Vec3& a, int i) { return i == 0 ? a.x : i == 1 ? a.y : a.z; }
inline float& Vec3At(Vec3& a, int i) { return i == 0 ? a.x : i == 1 ? a.y : a.z; }

inline Vec3 Vec3Add(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec3 Vec3Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec3 Vec3Scale(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
inline Vec3 Vec3Negate(const Vec3& a) { return Vec3(-a.x, -a.y, -a.z); }

inline Vec3& Vec3ScaleInPlace(Vec3& a, float s)
{
    a.x *= s;
    a.y *= s;
    a.z *= s;
    return a;
}

inline Vec3& Vec3AddTo(Vec3& a, const Vec3& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}

inline Vec3& Vec3SubFrom(Vec3& a, const Vec3& b)
{
    a.x -= b.x;
    a.y -= b.y;
    a.z -= b.z;
    return a;
}

inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec3LengthSq(const Vec3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
inline float Vec3Length(const Vec3& a) { return Sqrtf(Vec3LengthSq(a)); }

// a = a / |a| with no guard: a zero vector turns non-finite.
inline Vec3& Vec3NormalizeUnchecked(Vec3& a) { return Vec3ScaleInPlace(a, 1.0f / Vec3Length(a)); }

// Writes |a| to length, then a = a / |a|; no guard.
inline Vec3& Vec3NormalizeGetLength(Vec3& a, float& length)
{
    length = Vec3Length(a);
    return Vec3ScaleInPlace(a, 1.0f / length);
}

inline Vec3 Vec3GetNormalized(const Vec3& a)
{
    Vec3 out = a;
    Vec3NormalizeUnchecked(out);
    return out;
}

// Shortens a to length r when it is longer; otherwise leaves it.
inline Vec3& Vec3ClampLength(Vec3& a, float r)
{
    float length_sq = Vec3LengthSq(a);
    if (r * r < length_sq)
        Vec3ScaleInPlace(a, r / Sqrtf(length_sq));
    return a;
}

inline void Vec3Copy(Vec3& out, const Vec3& a) { out = a; }

// Component-wise maximum (minimum) of v and p, stored in v: grows a box's maximum (minimum) corner.
inline void Vec3MaxInPlace(Vec3& v, const Vec3& p)
{
    v.x = v.x < p.x ? p.x : v.x;
    v.y = v.y < p.y ? p.y : v.y;
    v.z = v.z < p.z ? p.z : v.z;
}
inline void Vec3MinInPlace(Vec3& v, const Vec3& p)
{
    v.x = v.x > p.x ? p.x : v.x;
    v.y = v.y > p.y ? p.y : v.y;
    v.z = v.z > p.z ? p.z : v.z;
}

inline float Clamp(float value, float lo, float hi)
{
    if (lo > value)
        return lo;
    if (hi < value)
        return hi;
    return value;
}

// Guarded normalisation: returns the length; below 0.00001 returns 0 and
// leaves the vector unchanged, otherwise divides the vector by its length.
float Vec3Normalize(Vec3& a);

// The same through FastInvSqrt (fast_inv_sqrt.h); the result carries that
// estimate's small error.
float Vec3NormalizeFast(Vec3& a);
