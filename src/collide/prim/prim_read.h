// Reading points and box frames out of primitive float records (the layouts of
// prim_types.h), shared by the primitive overlap routines.
#pragma once

#include "foundation/math/vec3.h"

// The three floats at `data` as a point.
inline Vec3 PrimPoint(const float* data) { return Vec3(data[0], data[1], data[2]); }

// Column i (0-2) of a row-major 3x4 matrix: a box axis of the oriented box and ellipsoid layouts.
inline Vec3 MatrixColumn(const float* m, int i) { return Vec3(m[i], m[4 + i], m[8 + i]); }

// Row i (0-2) of a row-major 3x4 matrix without its translation: a box axis of the rows layout.
inline Vec3 MatrixRow(const float* m, int i) { return Vec3(m[4 * i], m[4 * i + 1], m[4 * i + 2]); }

// The translation of a row-major 3x4 matrix (elements 3, 7, 11): a box's centre.
inline Vec3 MatrixTranslation(const float* m) { return Vec3(m[3], m[7], m[11]); }
