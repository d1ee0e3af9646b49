// The clip data of one decal and the clip of a triangle against it. A decal
// at o facing along d with its U axis u covers the box |u . (x - o)| <= w/2,
// |v . (x - o)| <= h/2 and 0 <= d . (x - o) <= c; six planes bound it, each
// with "inside" meaning normal . x + offset >= 0. The projection gathers its
// triangles in the oriented query box around the same volume.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/vec3.h"

struct t_decal_plane {
    Vec3 normal;
    float offset = 0.0f;
};

// The decal's frame (o, d, u, v = normalize(u x d)), its six planes in clip order (+u, -u, +v, -v,
// +d, -d) and its size.
struct t_decal_projection {
    Vec3 o, d, u, v;
    t_decal_plane planes[6];
    float w = 0.0f, h = 0.0f, c = 0.0f;
};

// The clip data of a decal at o along the unit direction d with the unit U axis u, width w, height
// h and depth c.
t_decal_projection BuildDecalProjection(const Vec3& o, const Vec3& d, const Vec3& u, float w, float h, float c);

// The query box: axes normalize(u), normalize(d x u), normalize(d) (as rows) with half extents w/2,
// h/2, c/2, centred at o + normalize(d) c/2.
ObbRecord BuildDecalQueryBox(const Vec3& o, const Vec3& d, const Vec3& u, float w, float h, float c);

// Clips a triangle against the six planes in order (Sutherland-Hodgman). A distance within 0.05
// of a plane counts as on it, so a triangle that lies that close to a plane stays whole.
class CDecalClipper {
public:
    static constexpr int kMaxVertices = 32;
    static constexpr float kPlaneTolerance = 0.05f;

    // The clipped polygon's vertex count, its vertices at Vertices(); 0 when fewer than three
    // remain after any plane or when the polygon would need more than kMaxVertices.
    int Clip(const t_decal_projection& projection, const Vec3 triangle[3]);
    const Vec3* Vertices() const { return m_buffers[m_current]; }

private:
    // The current polygon against one plane into the other buffer → its vertex count, or -1 when
    // it overflows.
    int ClipPlane(const t_decal_plane& plane, int count);

    Vec3 m_buffers[2][kMaxVertices];
    int m_current = 0;
};
