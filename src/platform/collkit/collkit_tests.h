// The per-triangle tests of the collision kit, shared by its colliders and
// their every-triangle references: ray, sphere, axis-aligned box and
// oriented box against one triangle, and the separating-axis triangle-box
// overlap test (with its plane-box step) that the light-geometry
// interactions use as well. Every test answers false for NaN in its inputs
// where a comparison decides, never an undefined result.
#pragma once

#include "foundation/math/vec3.h"

// Component i (0 x, 1 y, 2 z) of a vector.
inline float CollKitAxis(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
inline void SetCollKitAxis(Vec3& v, int i, float value) { (i == 0 ? v.x : i == 1 ? v.y : v.z) = value; }

// Query volumes of the colliders.
struct t_collkit_sphere {
    Vec3 centre;
    float radius = 0.0f;
};
struct t_collkit_box {  // axis-aligned
    Vec3 centre;
    Vec3 extents;  // half extents
};
// An oriented box: the points p with |(p - centre) . axis[i]| <= extents[i] for each axis (the
// usual box when the axes are orthonormal).
struct t_collkit_obb {
    Vec3 axis[3];
    Vec3 centre;
    Vec3 extents;
};

// Separating-axis overlap of a triangle and an axis-aligned box (centre, half extents): the nine
// edge-cross-axis axes, the box's three axes, then the triangle's plane → 1 on overlap (touching
// counts), else 0.
int TriBoxOverlap(const Vec3& centre, const Vec3& half_extents, const Vec3& v0, const Vec3& v1, const Vec3& v2);
// Whether the plane normal . p + d = 0 meets the box of the half extents around the origin → 1 or 0.
int PlaneBoxOverlap(const Vec3& normal, float d, const Vec3& half_extents);

// The ray origin + t dir (dir of unit length) against a triangle: true with t >= 0, u, v when it
// hits within the barycentric tolerance 0.00001. The ray must not lie within about 1e-6 radians of
// the triangle's plane; with culling only triangles whose corners turn counter-clockwise seen
// from the ray's side (determinant > 0) are hit. Degenerate triangles are never hit.
bool CollKitRayTriangle(const Vec3& origin, const Vec3& dir, const Vec3 corners[3], bool culling, float* t, float* u,
                        float* v);
// True when some point of the triangle lies within the sphere's radius of its centre.
bool CollKitSphereTriangle(const t_collkit_sphere& sphere, const Vec3 corners[3]);
bool CollKitBoxTriangle(const t_collkit_box& box, const Vec3 corners[3]);
bool CollKitObbTriangle(const t_collkit_obb& box, const Vec3 corners[3]);
