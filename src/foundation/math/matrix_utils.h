// Matrix utilities shared by the geometric subsystems: validity tests,
// decomposition into rotation, scale and translation, rigid interpolation,
// axis permutation, cube-face views and the oblique-clip projection.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"

// 1 when no element is NaN and every element lies in [lo, hi].
int MatrixIsValid(const Matrix44& m, float lo, float hi);
int FloatsInRange(const float* values, int count, float lo, float hi);

// 1 when the diagonal is within 0.001 of 1 and every other element within 0.001 of 0.
int MatrixIsIdentity(const Matrix44& m);

// 1 when the length of one of the columns 0-2 differs from 1 by more than tolerance.
int MatrixHasScale(const Matrix44& m, float tolerance);

// 1 when the normalised columns form a left-handed frame ((X x Y) . Z < 0).
int MatrixIsMirrored(const Matrix44& m);

// Rotation and per-axis scale of the upper 3x3; a mirrored matrix gives
// negative scales.
void MatrixToQuatScale(const Matrix44& m, Quat& rotation, Vec3& scale);
void MatrixDecompose(const Matrix44& m, Quat& rotation, Vec3& scale, Vec3& translation);

// Rigid blend of a and b (scales dropped): translation lerped, rotation slerped.
void MatrixInterpolate(const Matrix44& a, const Matrix44& b, float t, Matrix44& out);

// out = inverse(a) * b; identity when a cannot be inverted.
void MatrixRelative(const Matrix44& a, const Matrix44& b, Matrix44& out);

// out column i = source column |axis i|, negated when axis i is negative;
// translation copied, bottom row (0, 0, 0, 1).
void MatrixPermuteAxes(const Matrix44& source, int axis0, int axis1, int axis2, Matrix44& out);

// View rotation of cube-map face 0-5 (+X, -X, +Y, -Y, +Z, -Z) for row
// vectors; another index asserts and leaves out unwritten.
void CubeFaceMatrix(int face, Matrix44& out);

// Projection whose clip depth is measured from the world-space plane
// (a, b, c, d); view and projection as stored here (column vectors).
void ObliqueClipProjection(const Matrix44& view, const Matrix44& projection, const float plane[4],
                           Matrix44& out);

// Rotation matrix of three angles a, b, c (radians): with s and c the sines and cosines, the rows
// of the 3x3 part are (cb cc - sb sa sc, cb sc + sb sa cc, -sb ca), (-sc ca, cc ca, sa) and
// (sb cc + cb sa sc, sb sc - cb sa cc, cb ca); translation 0, bottom row (0, 0, 0, 1).
void MatrixFromEuler(Matrix44& out, float a, float b, float c);
// The angles MatrixFromEuler made m from, heading first: b, then a = asin(m[6]) in [-pi/2, pi/2],
// then c (each output may be null). When cos a is at most 0.0001 (gimbal lock) b is 0 and c takes
// the whole turn about the axis.
void MatrixToEuler(const Matrix44& m, float* b, float* a, float* c);

// Inverse of a general 4x4 matrix by its cofactors: 1 with out = inverse, or 0
// (out unwritten) when the determinant is 0 or not finite.
int Matrix44Inverse(const Matrix44& source, Matrix44& out);

// An orthonormal rotation that keeps the direction of the third column: X = Y x Z, then
// Y = Z x X, all three normalised (Vec3Normalize: a column shorter than 0.00001 stays as it is);
// the translation is untouched.
void Mat44Orthonormalize(Matrix44& m);

// Projects count points onto the screen: each point (x, y, z) of `in` (points
// in_stride bytes apart) goes through `transform` (column vectors: projection *
// view * world), is divided by w and mapped into the viewport {x, y, width,
// height, min depth, max depth} (screen y down). The results go to `out`,
// out_stride bytes apart; in and out may be the same block.
void Vec3ProjectArray(void* out, int out_stride, const void* in, int in_stride, int count, const float viewport[6],
                      const Matrix44& transform);
