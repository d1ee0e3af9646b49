// BuildLookAtMatrix: the one look-at view construction, shared by the game
// camera and the cinematics, with the camera basis and the rotations about an
// axis that it and the camera descriptions build on.
#pragma once

#include "foundation/math/matrix44.h"

// The view matrix (world to view, rows right, up, forward with translations -(row . eye), last row
// 0 0 0 1) of an eye looking at target with the given up vector; when forward x up has every
// component below 0.0001 in magnitude, (0, 0, 1) serves as up. A roll (radians) other than 0
// multiplies the result by the rotation about the forward axis through the eye.
void BuildLookAtMatrix(const Vec3& eye, const Vec3& target, const Vec3& up, float roll, Matrix44& out);

// The rotation by angle (radians) about the unit axis, as the cameras use it; an axis shorter than
// min_length gives the identity. Translation zero.
void AxisAngleMatrix(const Vec3& axis, float angle, float min_length, Matrix44& out);

// The rotation by angle (radians) about the unit axis through the pivot: T(pivot) * R * T(-pivot).
void MakeRotationAroundPivot(const Vec3& pivot, const Vec3& axis, float angle, Matrix44& out);

// The side and up axes of a camera looking along direction with the given up: d = normalised
// direction, side = normalise(up x d), up' = normalise(d x side) → 1; 0 (outputs untouched) when
// every component of d x up is below 0.00001 in magnitude (looking along up).
int CameraBasisFromDirection(const Vec3& direction, const Vec3& up, Vec3* side, Vec3* new_up);
