// Oriented box around a point set: the principal axes of the points, refined
// by rotating calipers. The box encloses every point and touches the point
// set on all six faces, but it is not guaranteed to be the box of minimum volume.
#pragma once

#include "foundation/geometry_kit.h"

// Fits the box around count packed points (x, y, z each); 0 when count < 1.
int FitBoxToPoints(const float* points, int count, t_kit_box* box);
