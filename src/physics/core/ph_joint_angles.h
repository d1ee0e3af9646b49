// Angle measures of the joints: how far the relative rotation of two joint frames lies outside an
// angular range. They read the 3x3 rotation part of a Matrix44 (m0 m1 m2 / m4 m5 m6 / m8 m9 m10).
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

namespace PHYSICS {

// Order 0: R = Rx(a) Ry(b) Rz(c); order 1: R = Ry(a) Rx(b) Rz(c). 1 in the regular case, 0 at the
// gimbal poles (c = 0 there), 0 without writing anything for another order.
int EulerAnglesFromMatrix(int order, const Matrix44& r, float* a, float* b, float* c);

// The rotation about Y (order 1's first angle) against range (lower, upper): 1 with violation =
// lower - a (positive) below the range or upper - a (negative) above it; 0 with violation 0 inside.
int HingeAngleViolation(const Matrix44& r, const float range[2], float* violation);

// R is frame 0 seen from frame 1. Kind 0 swings frame 0's Z toward Y, kind 1 toward X, kind 2 is
// the twist about Z; test 0 is the plane test, 1 the angle test (kinds 0 and 1 only). 1 with a
// non-negative violation and the unit correction axis in frame 1's coordinates; 0 when inside.
int AngularLimitViolation(int kind, int test, const Matrix44& r, float lower, float upper, float* violation,
                          Vec3* axis);

} // namespace PHYSICS
