// RayPrimitiveTest: a ray against one collision primitive given in world space (the character
// movers' ground and ceiling probes), with the surface normal where it meets it. The meeting is
// the world trace's thin test of that kind (two-sided: a ray starting inside a closed solid meets
// it where it leaves); the normal is the world trace's final-hit normal, except that spheres and
// ellipsoids give the outward surface normal at the hit. Nothing is allocated.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// Kinds 2, 3, 4, 5, 6, 10, 16 and 17 and the body records 32, 33, 34, 35, 37, 38 and 46 (about
// the origin) against the ray origin + t dir, dir of unit length: 1 with *t >= 0 (a distance) and
// *normal (not normalised; zero for a degenerate primitive), or 0 (*t = -1, *normal untouched)
// when the ray misses or the kind has no test. data holds the kind's floats.
int RayPrimitiveTest(int32_t kind, const float* data, const Vec3& origin, const Vec3& dir, float* t, Vec3* normal);

// The squared distance from p to the segment a-b, with the parameter of the closest point in
// [0, 1] into *t when t is not null (0 before a, 1 beyond b and for a segment of no length).
inline float PointSegmentDistSq(const Vec3& p, const Vec3& a, const Vec3& b, float* t)
{
    const Vec3 e = Vec3Sub(b, a), u = Vec3Sub(p, a);
    const float along = Vec3Dot(u, e), length_sq = Vec3Dot(e, e);
    float s;
    float dist_sq;
    if (along < 0.0f) {
        s = 0.0f;
        dist_sq = Vec3Dot(u, u);
    } else if (along >= length_sq) {
        s = 1.0f;
        const Vec3 w = Vec3Sub(p, b);
        dist_sq = Vec3Dot(w, w);
    } else {
        s = along / length_sq;
        const Vec3 w = Vec3Sub(Vec3Scale(e, s), u);
        dist_sq = Vec3Dot(w, w);
    }
    if (t)
        *t = s;
    return dist_sq;
}
