// Unit normals packed into 16 bits, one per vertex of a mesh's collision
// data: bits 15, 14, 13 the signs of x, y, z, bits 0-12 a point of a
// triangular grid over the first octant (127 steps along an edge).
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// Packs a normal; components beyond the unit sphere (and NaN) are clamped onto the grid.
uint16_t PackUnitNormal16(const Vec3& normal);
Vec3 UnpackUnitNormal16(uint16_t code);
