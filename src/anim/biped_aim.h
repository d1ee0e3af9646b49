// Shared operations of the biped's aiming: the weapon styles' yaw limits, the
// factor that shortens a reach aimed behind the body, and aim matrices built
// from a direction.
#pragma once

#include "foundation/math/matrix44.h"

// Styles 1, 2 and 6 carry a rifle (their walk sets, actions and dodges have rifle variants).
inline bool IsRifleStyle(int style) { return style == 1 || style == 2 || style == 6; }
// The aim yaw range of the weapon style: [-π/2, 2.618] for rifles, ±2.827433 for styles 3-5,
// ±π for the others.
void GetAimYawLimits(int style, float* low, float* high);
// 1 when a - b and c point the same way or either is too short; else 0.9 + 0.100000024 (cos + 1).
float BackAimFactor(const Vec3& a, const Vec3& b, const Vec3& c);
// The rotation with third column f and second column u, both normalised and made orthonormal (a
// perpendicular axis from f's larger horizontal component when they are nearly parallel); no
// translation.
Matrix44 MatrixFromDirection(const Vec3& f, const Vec3& u);
// m turned so that its local z axis points along v (yaw about its y, then pitch about its x).
void AimMatrixAt(Matrix44& m, const Vec3& v);
// The upper 3x3 made orthonormal (Gram-Schmidt of its columns x, then y, z their cross product).
void Mat44OrthonormalizeKeepX(Matrix44& m);
