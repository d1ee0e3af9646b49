// BuildDecalProjection, BuildDecalQueryBox and CDecalClipper.
#include "geometry/decals/decal_clip.h"

#include <cmath>

namespace {

// The plane's signed distance of the point.
float Distance(const t_decal_plane& plane, const Vec3& p) { return Vec3Dot(plane.normal, p) + plane.offset; }

// The distance with the band within the tolerance counted as on the plane.
float Snapped(float distance) { return std::fabs(distance) < CDecalClipper::kPlaneTolerance ? 0.0f : distance; }

}  // namespace

// Each pair of planes bounds one axis. With w = 4 and u . o = 10 the first two offsets are 2 - 10
// = -8 and 2 + 10 = 12, which keeps u . x between 8 and 12. Along d the range starts at o itself
// and reaches c forward.
t_decal_projection BuildDecalProjection(const Vec3& o, const Vec3& d, const Vec3& u, float w, float h, float c)
{
    t_decal_projection projection;
    projection.o = o;
    projection.d = d;
    projection.u = u;
    projection.v = Vec3GetNormalized(Vec3Cross(u, d));
    projection.w = w, projection.h = h, projection.c = c;
    const Vec3& v = projection.v;
    projection.planes[0] = {u, w / 2 - Vec3Dot(u, o)};
    projection.planes[1] = {Vec3Negate(u), w / 2 + Vec3Dot(u, o)};
    projection.planes[2] = {v, h / 2 - Vec3Dot(v, o)};
    projection.planes[3] = {Vec3Negate(v), h / 2 + Vec3Dot(v, o)};
    projection.planes[4] = {d, -Vec3Dot(d, o)};
    projection.planes[5] = {Vec3Negate(d), c + Vec3Dot(d, o)};
    return projection;
}

ObbRecord BuildDecalQueryBox(const Vec3& o, const Vec3& d, const Vec3& u, float w, float h, float c)
{
    // The middle axis is d x u, the opposite of the projection's v; the extents are symmetric, so
    // the volume is the same.
    const Vec3 axes[3] = {Vec3GetNormalized(u), Vec3GetNormalized(Vec3Cross(d, u)), Vec3GetNormalized(d)};
    const Vec3 centre = Vec3Add(o, Vec3Scale(axes[2], c / 2));
    const float extents[3] = {w / 2, h / 2, c / 2};
    ObbRecord box;
    for (int i = 0; i < 3; ++i) {
        // Row i holds axis i and, in its fourth place, component i of the centre; the half extents
        // follow from element 12.
        box.m[4 * i] = axes[i].x;
        box.m[4 * i + 1] = axes[i].y;
        box.m[4 * i + 2] = axes[i].z;
        box.m[4 * i + 3] = Vec3Get(centre, i);
        box.m[12 + i] = extents[i];
    }
    box.m[15] = 0.0f;
    return box;
}

int CDecalClipper::Clip(const t_decal_projection& projection, const Vec3 triangle[3])
{
    m_current = 0;
    for (int i = 0; i < 3; ++i)
        m_buffers[0][i] = triangle[i];
    int count = 3;
    for (const t_decal_plane& plane : projection.planes) {
        count = ClipPlane(plane, count);
        // This also catches the -1 of an overflow.
        if (count < 3)
            return 0;
    }
    return count;
}

int CDecalClipper::ClipPlane(const t_decal_plane& plane, int count)
{
    const Vec3* in = m_buffers[m_current];
    Vec3* out = m_buffers[1 - m_current];
    int written = 0;
    // Starting from the last vertex makes the first edge the one that closes the polygon.
    Vec3 p = in[count - 1];
    float p_real = Distance(plane, p);
    float p_dist = Snapped(p_real);
    for (int i = 0; i < count; ++i) {
        const Vec3& q = in[i];
        const float q_real = Distance(plane, q);
        const float q_dist = Snapped(q_real);
        // Only strictly opposite sides cross. A vertex snapped onto the plane is written once, by
        // the test below, and adds no second point.
        const bool crosses = (p_dist < 0.0f && q_dist > 0.0f) || (p_dist > 0.0f && q_dist < 0.0f);
        if (crosses) {
            if (written == kMaxVertices)
                return -1;
            // Uses the unsnapped distances: from -1 to 3 gives t = 0.25. The divisor cannot be 0,
            // as both ends lie at least 0.05 from the plane on opposite sides.
            const float t = -p_real / (q_real - p_real);
            out[written++] = Vec3Add(p, Vec3Scale(Vec3Sub(q, p), t));
        }
        if (q_dist >= 0.0f) {
            if (written == kMaxVertices)
                return -1;
            out[written++] = q;
        }
        p = q, p_real = q_real, p_dist = q_dist;
    }
    // The output becomes the input of the next plane and what Vertices returns.
    m_current = 1 - m_current;
    return written;
}
