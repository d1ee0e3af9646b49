// RotateAxisToward: turns a bone's model matrix about its own origin so that
// one of its axes points at a point. The look-at control node and the biped's
// aiming and leg solve share it.
#pragma once

#include "foundation/math/matrix44.h"

#include <limits>

// Turns the upper 3x3 of m about m's origin so that column axis (0-2) points at target, by gain
// times the angle between them, the result held within ±limit radians → 1. Nothing changes (0)
// when the target lies within 0.000005 of the origin or the cosine is above 0.99999. When
// rotation is given it receives the model-space rotation applied (no translation; identity on 0).
int RotateAxisToward(Matrix44& m, int axis, const Vec3& target,
                     float limit = std::numeric_limits<float>::infinity(), float gain = 1.0f,
                     Matrix44* rotation = nullptr);
