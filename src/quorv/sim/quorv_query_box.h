// PrimitiveWorldBox: the axis-aligned box the primitive query searches the grids with, by the
// query primitive's kind. Capsules, spheres, boxes, triangles and walls have exact boxes;
// cylinders, cones and ellipsoids take the box of their support points along the six world axis
// directions.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// The centre and half extents of the world box of a primitive of the kind (collide/prim_types.h)
// → 1; 0 for a kind without a box rule (points, lines, rays, segments, directed points, row-axis
// boxes) or a box that is not finite (nothing written then).
int PrimitiveWorldBox(int32_t kind, const float* prim, Vec3* centre, Vec3* half);
