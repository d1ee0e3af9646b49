// BuildRibbonQuad: the camera-facing ribbon quad between two points, shared by
// particle streaks and the textured lines of the render effects.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>

class CParticleStream;

// Appends one quad from start to end into the stream's open batch: its side is
// (end - start) x the camera's viewing axis (the camera matrix's third column), normalised with
// FastInvSqrt; the start edge is width_start wide in colour_start with v 0, the end edge
// width_end wide in colour_end with v 1 (u 0 on one side, 1 on the other). Vertices A, C, B,
// A, D, C of the corners A = start - side·w0/2, B = start + side·w0/2, C = end + side·w1/2,
// D = end - side·w1/2 → whether it was written (not for a corner that is not finite).
bool BuildRibbonQuad(CParticleStream* batch, const Vec3& start, const Vec3& end, float width_start, float width_end,
                     const Matrix44& camera, uint32_t colour_start, uint32_t colour_end);
