// Records of oriented boxes and bounding volumes shared by culling, shadows
// and collision queries.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// Oriented box: sixteen floats laid out like a Matrix44. Row i (elements
// 4i..4i+2) is the unit axis i, elements 3, 7, 11 the centre, 12-14 the half
// extents along the axes and element 15 is 1 for a box made by FitOrientedBox.
struct ObbRecord {
    float m[16] = {};

    Vec3 Axis(int i) const { return Vec3(m[4 * i], m[4 * i + 1], m[4 * i + 2]); }
    Vec3 Centre() const { return Vec3(m[3], m[7], m[11]); }
    float Extent(int i) const { return m[12 + i]; }
};

enum EBoundingVolumeKind : int32_t {
    BOUNDING_SPHERE = 0,  // centre (3 floats), radius
    BOUNDING_AABB = 1,    // minimum corner, maximum corner
    BOUNDING_OBB = 3,     // the sixteen floats of an ObbRecord
};

// A kind and sixteen floats whose meaning the kind gives; other kinds are carried untouched.
struct BoundingVolume {
    int32_t kind = BOUNDING_SPHERE;
    float data[16] = {};
};
