// The collision primitives' kinds and contact record, shared by the primitive
// routines, the tree builder and the physics interfaces.
//
// A primitive is a kind plus a plain array of single-precision floats laid out
// by that kind (world space, y up; 3x4 matrices row-major with the translation
// in elements 3, 7 and 11). Stored primitives are records of 32-bit words: a
// code word (bits 0-7 the kind, the word shifted right by 8 with its sign kept
// the number k of words after the floats), the floats, then the k words.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// Primitive kinds; the numbers are part of every record and table (0, 11 and 13 name none).
enum EPrimKind : int32_t {
    PRIM_POINT = 1,           // point (3)
    PRIM_CAPSULE = 2,         // end points p0, p1, radius (7): the segment swept by a sphere
    PRIM_CYLINDER = 3,        // cap centres p0, p1, radius (7); flat caps
    PRIM_SPHERE = 4,          // centre, radius (4)
    PRIM_AABB = 5,            // centre, half extents (6)
    PRIM_OBB = 6,             // 3x4 matrix (axes in the columns, centre as translation), half extents (15, +1 reserved)
    PRIM_LINE = 7,            // two points of an infinite line (6)
    PRIM_RAY = 8,             // origin, direction of any length (6)
    PRIM_SEGMENT = 9,         // end points p0, p1 (6)
    PRIM_TRIANGLE = 10,       // vertices v0, v1, v2 (9)
    PRIM_DIRECTED_POINT = 12, // point, direction, one scalar (7)
    PRIM_CONE = 14,           // base centre p0, apex p1, base radius (7)
    PRIM_OBB_ROWS = 15,       // 3x4 matrix with the axes in its rows, centre as translation, half extents (15)
    PRIM_ELLIPSOID = 16,      // the oriented-box layout with the three radii (15, +1 reserved)
    PRIM_WALL = 17,           // vertical quad: bottom edge p0 to p1, height h (7)
};

// The kind of a record's code word (its low byte).
constexpr int32_t PrimCodeKind(int32_t code) { return code & 0xff; }
// The number of words after a record's floats (the code word shifted right by 8, sign kept).
constexpr int32_t PrimCodeExtra(int32_t code) { return code >> 8; }
// The code word of a kind followed by k extra words.
constexpr int32_t PrimCodeWord(int32_t kind, int32_t extra) { return kind | (extra << 8); }

// One contact of a primitive pair (A, B): the normal points from B towards A, the direction in
// which A moves to reduce the penetration; the depth is never negative.
struct CollisionContact {
    Vec3 position;
    Vec3 normal;
    float depth = 0.0f;
};
static_assert(sizeof(CollisionContact) == 28, "a contact is seven packed floats");
