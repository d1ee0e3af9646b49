/*
 * Turns a segment with a width at each end into a quad that faces the camera as far as its
 * direction allows, and passes its two triangles to PutParticleQuad, whose answer it returns.
 */
#include "geometry/particles/ribbon_quad.h"

#include "foundation/math/fast_inv_sqrt.h"
#include "geometry/particles/particle_vertex.h"

bool BuildRibbonQuad(CParticleStream* batch, const Vec3& start, const Vec3& end, float width_start, float width_end,
                     const Matrix44& camera, uint32_t colour_start, uint32_t colour_end)
{
    const Vec3 axis(camera.m[2], camera.m[6], camera.m[10]);
    const Vec3 s = Vec3Sub(end, start);
    // The cross product is perpendicular to both segment and viewing axis: (0, 2, 0) with axis (0,
    // 0, 1) gives (2, 0, 0), scaled to about (1, 0, 0).
    Vec3 side(s.y * axis.z - s.z * axis.y, s.z * axis.x - s.x * axis.z, s.x * axis.y - s.y * axis.x);
    side = Vec3Scale(side, FastInvSqrt(side.x * side.x + side.y * side.y + side.z * side.z));
    const Vec3 half_start = Vec3Scale(side, width_start * 0.5f);
    const Vec3 half_end = Vec3Scale(side, width_end * 0.5f);
    const Vec3 a = Vec3Sub(start, half_start), b = Vec3Add(start, half_start);
    const Vec3 c = Vec3Add(end, half_end), d = Vec3Sub(end, half_end);
    const t_particle_vertex va{a.x, a.y, a.z, colour_start, 0.0f, 0.0f};
    const t_particle_vertex vb{b.x, b.y, b.z, colour_start, 1.0f, 0.0f};
    const t_particle_vertex vc{c.x, c.y, c.z, colour_end, 1.0f, 1.0f};
    const t_particle_vertex vd{d.x, d.y, d.z, colour_end, 0.0f, 1.0f};
    // Both triangles share the diagonal a-c and wind the same way.
    const t_particle_vertex quad[6] = {va, vc, vb, va, vd, vc};
    return PutParticleQuad(batch, quad);
}
