// Quat: quaternion (x, y, z, w), vector part first, identity (0, 0, 0, 1).
// Two conventions hold side by side: QuatToMatrix / QuatFromMatrix use the
// matrix whose transpose is the Hamilton rotation, while QuatRotateVector
// computes q v q^-1. Code that mixes them relies on exactly this relation.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Quat() = default;
    Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};
static_assert(sizeof(Quat) == 16, "Quat is four packed floats, as in files");

// w = cos(angle/2), (x, y, z) = sin(angle/2) * axis; the axis is used as given.
Quat QuatFromAxisAngle(const Vec3& axis, float angle);

// The rotation matrix of q (translation 0, bottom row 0, 0, 0, 1).
void QuatToMatrix(const Quat& q, Matrix44& out);

// The quaternion of the upper 3x3 of m; the inverse of QuatToMatrix.
Quat QuatFromMatrix(const Matrix44& m);

// Hamilton product a * b.
Quat QuatMultiply(const Quat& a, const Quat& b);

// q v q^-1 for a unit q.
Vec3 QuatRotateVector(const Quat& q, const Vec3& v);

// Conjugate over the squared norm; (0, 0, 0, 1) for the zero quaternion.
Quat QuatInverse(const Quat& q);

inline void QuatCopy(Quat& out, const Quat& q) { out = q; }

// Spherical interpolation along the shorter arc; nearly equal ends blend linearly.
void QuatSlerp(const Quat& a, const Quat& b, Quat& out, float t);
