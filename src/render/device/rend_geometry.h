// Geometry helpers that every implementation of the device interface shares:
// primitive counts of the immediate draws, 3x4 and 4x4 engine matrices,
// the perspective builders in Direct3D's layout, and reading a point out of
// a caller's strided array.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <cstddef>

// Primitives of an immediate draw of n vertices (m indices for an indexed triangle list; pass n
// for a draw without indices): list m / 3, strip and fan n - 2, points n, lines n / 2, line strip
// n - 1.
int ImmediatePrimitiveCount(int kind, int n, int m);

Matrix44 IdentityMatrix();
// A 3x4 engine matrix as a 4x4 one with the row (0, 0, 0, 1), and back.
Matrix44 MatrixFromRows(const t_matrix34& rows);
t_matrix34 MatrixToRows(const Matrix44& m);
// top * m on 3x4 matrices (m applied first).
t_matrix34 MultiplyRows(const t_matrix34& top, const t_matrix34& m);
// The transpose: engine layout to Direct3D's and back.
Matrix44 TransposeMatrix(const Matrix44& m);

// The perspective of SetPerspective in Direct3D's layout: full angles in degrees (pi taken as
// the float 3.1415927), _11 = cot(h / 2), _22 = cot(v / 2), _33 = far / (far - near), _34 = 1,
// _43 = -near * far / (far - near).
Matrix44 PerspectiveMatrix(float fov_x, float fov_y, float z_near, float z_far);
// The perspective of SetPerspectiveFov: c = cos(fov / 2), s = sin(fov / 2), q = s / (1 - near /
// far): _11 = _22 = c, _33 = q, _34 = s, _43 = -q * near.
Matrix44 PerspectiveFovMatrix(float z_near, float z_far, float fov);

// The corners of a box, corner i at the maximum along x, y, z where bit 0, 1, 2 of i is set:
// from its two extreme corners, or from its centre and its three half axes (axis vectors already
// scaled by the half extents).
void AxisBoxCorners(const Vec3& minimum, const Vec3& maximum, Vec3 corners[8]);
void FrameBoxCorners(const Vec3& centre, const Vec3 half_axes[3], Vec3 corners[8]);
// The 12 edges between such corners as pairs of corner indices.
extern const int kBoxEdges[12][2];

// Point i of an array of 3-component points (float or double) `stride` bytes apart.
template <typename T>
Vec3 StridedPoint(const T* points, int stride, int i)
{
    const T* p = reinterpret_cast<const T*>(reinterpret_cast<const char*>(points) + std::ptrdiff_t(stride) * i);
    return Vec3(float(p[0]), float(p[1]), float(p[2]));
}
