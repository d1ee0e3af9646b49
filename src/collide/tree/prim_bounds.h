// The axis-aligned box of one collision primitive, as the tree builder puts it
// around every leaf: it always contains the primitive.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

struct t_prim_box {
    Vec3 centre;
    Vec3 half;  // half extents
};

// The box of a primitive of the given kind (EPrimKind) with its floats. Capsules, cylinders,
// spheres, boxes, triangles, cones, ellipsoids and walls get their own box (cylinders, cones and
// ellipsoids from their support points along +x, +y, +z, -x, -y, -z). Every other kind (points,
// lines, rays, segments, kind 15, shape codes) gets the empty box at its first point, or at the
// origin when its record holds fewer than three floats.
t_prim_box PrimitiveBounds(int32_t kind, const float* data);

// The union of two boxes: per axis the outer min and max, centre and half extents from them.
t_prim_box UnionBounds(const t_prim_box& a, const t_prim_box& b);
