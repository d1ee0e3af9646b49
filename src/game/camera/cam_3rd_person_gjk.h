// The overlap test of the third-person camera's view cone with collision primitives: the
// conversion of a shape's primitive into world space, the support mappings of the cone and of
// each tested primitive kind, and the GJK intersection test over them.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "physics/iface/phys_obj.h"

// The convex hull of two circular faces perpendicular to the axis from start to end.
struct t_view_cone {
    Vec3 start;
    Vec3 end;
    float start_radius = 0.0f;
    float end_radius = 0.0f;
};

// The primitive of a shape (in the shape's frame) converted to world space with the shape's
// world matrix. Kinds that the cone test does not handle keep a kind of their own; shape code 36
// becomes kind 0; unknown kinds are copied unchanged.
t_cd_primitive CamPrimitiveToWorld(const t_cd_primitive& local, const Matrix44& world);

// 1 when the cone overlaps the world-space primitive; only cylinders (3), spheres (4),
// axis-aligned boxes (5), oriented boxes (6) and triangles (10) can overlap, every other kind
// answers 0. Pairs that do not converge within 1000 iterations count as overlapping.
int CamConeOverlapsPrimitive(const t_view_cone& cone, const t_cd_primitive& primitive);
