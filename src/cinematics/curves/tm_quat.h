// The quaternion operations of the transform track, in its own convention:
// a unit quaternion (x, y, z, w) stands for the rotation matrix with rows
// (1 - 2(y² + z²), 2(xy - zw), 2(xz + yw)), (2(xy + zw), 1 - 2(x² + z²),
// 2(yz - xw)), (2(xz - yw), 2(yz + xw), 1 - 2(x² + y²)) acting on column
// vectors. The foundation's QuatToMatrix / QuatFromMatrix are the transposed
// convention and are not used with these. Products are Hamilton products
// (QuatMultiply).
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"

// The quaternion of the upper 3x3 of m (a rotation; m[row * 4 + column]).
Quat TMQuatFromMatrix(const Matrix44& m);
// The rotation of q (any length: the rows above as they stand) in the upper 3x3 of out, its
// columns scaled by scale.x, scale.y and scale.z, translation as the fourth column and the
// identity's bottom row.
void TMQuatToMatrix(const Quat& q, const Vec3& scale, const Vec3& translation, Matrix44* out);
// The conjugate over the squared norm; all zero for the zero quaternion.
Quat TMQuatInverse(const Quat& q);
float TMQuatDot(const Quat& a, const Quat& b);
// The rotation vector (axis times the full angle): (x, y, z) · 2h / sin h with h = acos w while
// |w| < 1, else zero.
Vec3 TMQuatLog(const Quat& q);
// The quaternion of a rotation vector: w = cos(L/2) and (x, y, z) = v · sin(L/2) / L for
// L = |v| >= 0.0001, else (x, y, z) = v.
Quat TMQuatExp(const Vec3& v);
// p · sin((1 - c)θ) / sin θ + q · sin(cθ) / sin θ with θ the angle of the clamped dot product;
// p when |θ| < 0.0001. Never flips a sign: the caller keeps neighbours in one hemisphere.
Quat TMQuatSlerp(const Quat& p, const Quat& q, float c);
