// The rotation helpers of the bone controller and the nodes built on it (limb
// IK, look-at control). They use their own transposed row form (RotX rows
// (1, 0, 0), (0, c, s), (0, -s, c)) and their own matrix-to-quaternion sign,
// which differ from the foundation's; the controllers' results depend on
// both, so keep them apart from the foundation's helpers.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"

// Elementary rotations by the angle (radians), 4x4 row by row, no translation.
Matrix44 ControllerRotX(float angle);
Matrix44 ControllerRotY(float angle);
Matrix44 ControllerRotZ(float angle);
// Rotation about the axis (normalised here) by the angle; the identity for an axis shorter than
// 0.00001.
Matrix44 ControllerRotAxis(const Vec3& axis, float angle);
// The rotation turned into one about the point (translation p − R·p).
Matrix44 ControllerAboutPoint(Matrix44 rotation, const Vec3& p);
// The quaternion of the upper 3x3 (w = ½√(trace + 1), x = (m12 − m21) / 4w, ...; the largest
// diagonal element decides otherwise).
Quat ControllerQuatFromMatrix(const Matrix44& m);
