// The particles' test of a finite vector, run once a particle by the step, the box and the
// renderer: no library calls.
#pragma once

#include "foundation/math/vec3.h"

// v - v is 0 for a finite v and not a number otherwise; a sum of them is 0 only when all are 0.
inline bool IsFiniteParticleVec(const Vec3& v) { return (v.x - v.x) + (v.y - v.y) + (v.z - v.z) == 0.0f; }
