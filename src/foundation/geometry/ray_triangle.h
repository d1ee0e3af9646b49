// Line-triangle tests and a perpendicular basis, shared by the geometric
// helpers, the scene graph and the geometry objects.
#pragma once

#include "foundation/math/vec3.h"

// One-sided test of the line origin + t dir against the triangle (v0, v1, v2):
// 1 with the barycentric u, v and the unbounded parameter t written, 0 when the
// determinant is below 0.0001 (parallel or seen from the back) or the hit lies
// outside the triangle (tolerance 0.00001).
int RayTriangleIntersectCulled(const Vec3& origin, const Vec3& dir, const Vec3& v0, const Vec3& v1,
                               const Vec3& v2, float* u, float* v, float* t);

// The same test from both sides: 0 when |determinant| < 0.0001.
int RayTriangleIntersect(const Vec3& origin, const Vec3& dir, const Vec3& v0, const Vec3& v1,
                         const Vec3& v2, float* u, float* v, float* t);

// Two unit vectors u, v perpendicular to the unit direction d, with v = d x u.
void MakePerpendicularBasis(const Vec3& d, Vec3& u, Vec3& v);
