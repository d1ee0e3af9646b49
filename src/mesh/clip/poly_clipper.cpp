/*
 * Clips a polygon one plane at a time, each pass reading one pointer list and writing the other.
 * Both entry points set the current list, the vertex count and the pool's fill level, then hand
 * over to Clip, which runs ClipPlane for the selected planes. Surviving vertices are passed on by
 * pointer, while new points on a plane are taken from the pool.
 */
#include "mesh/clip/poly_clipper.h"

#include "mesh/base/mesh_log.h"

#include <cmath>

namespace {

// The signed distance of the point from the plane.
float Distance(const CPolyClipper::t_vertex& v, uint32_t plane)
{
    switch (plane) {
    case CPolyClipper::PLANE_X_MIN: return v.x;
    case CPolyClipper::PLANE_X_MAX: return v.w - v.x;
    case CPolyClipper::PLANE_Y_MIN: return v.y;
    case CPolyClipper::PLANE_Y_MAX: return v.w - v.y;
    case CPolyClipper::PLANE_Z_MIN: return v.z;
    default: return v.w - v.z;
    }
}

bool Inside(float distance) { return !std::signbit(distance); }

constexpr uint32_t kPlaneOrder[6] = {CPolyClipper::PLANE_Z_MIN, CPolyClipper::PLANE_Z_MAX, CPolyClipper::PLANE_X_MIN,
                                     CPolyClipper::PLANE_X_MAX, CPolyClipper::PLANE_Y_MAX, CPolyClipper::PLANE_Y_MIN};

} // namespace

CPolyClipper::t_vertex** CPolyClipper::ClipTriangle(t_vertex* a, t_vertex* b, t_vertex* c, uint32_t planes)
{
    m_lists[0][0] = a;
    m_lists[0][1] = b;
    m_lists[0][2] = c;
    m_current = 0;
    // The three corners are the caller's own, so the whole pool is free for new points.
    // ClipPolygon starts at count instead, to spare its input vertices.
    m_pool_used = 0;
    m_count = 3;
    return Clip(planes);
}

CPolyClipper::t_vertex** CPolyClipper::ClipPolygon(int count, uint32_t planes)
{
    m_current = 0;
    if (count < 0 || count > kMaxVertices) {
        MeshError("CPolyClipper::ClipPolygon: %d vertices (at most %d)", count, kMaxVertices);
        m_pool_used = m_count = 0;
        return m_lists[0];
    }
    m_pool_used = count;
    m_count = count;
    return Clip(planes);
}

CPolyClipper::t_vertex** CPolyClipper::Clip(uint32_t planes)
{
    bool first = true;
    for (uint32_t plane : kPlaneOrder) {
        if (!(planes & plane))
            continue;
        // The first selected plane is applied even to fewer than 3 vertices; the check holds from
        // the second on.
        if (!first && m_count < 3)
            break;
        first = false;
        if (!ClipPlane(plane)) {
            MeshError("CPolyClipper: clipping needs more than %d vertices; the polygon is dropped", kMaxVertices);
            m_count = 0;
            break;
        }
    }
    return m_lists[m_current];
}

CPolyClipper::t_vertex* CPolyClipper::NewVertex(const t_vertex& from, const t_vertex& to, float t)
{
    if (m_pool_used >= kMaxVertices)
        return nullptr;
    t_vertex& v = m_pool[m_pool_used++];
    v.x = from.x + t * (to.x - from.x);
    v.y = from.y + t * (to.y - from.y);
    v.z = from.z + t * (to.z - from.z);
    v.w = from.w + t * (to.w - from.w);
    return &v;
}

bool CPolyClipper::ClipPlane(uint32_t plane)
{
    t_vertex* const* in = m_lists[m_current];
    t_vertex** out = m_lists[1 - m_current];
    int count = 0;
    auto emit = [&](t_vertex* v) {
        if (!v || count >= kMaxVertices)
            return false;
        out[count++] = v;
        return true;
    };
    for (int i = 0; i < m_count; ++i) {
        t_vertex* a = in[i];
        t_vertex* b = in[i + 1 < m_count ? i + 1 : 0];
        const float da = Distance(*a, plane), db = Distance(*b, plane);
        if (Inside(da)) {
            if (!emit(a))
                return false;
            // Interpolation runs from the inside vertex in both branches, so an edge walked the
            // other way gives the same point. The small term keeps the divisor above zero:
            // distances 1 and -1 give t = 1 / 2.00001, just short of the middle.
            if (!Inside(db) && !emit(NewVertex(*a, *b, da / (da - db + 0.00001f))))
                return false;
        } else if (Inside(db)) {
            if (!emit(NewVertex(*b, *a, db / (db - da + 0.00001f))))
                return false;
        }
    }
    // The lists swap only after a complete pass.
    m_current = 1 - m_current;
    m_count = count;
    return true;
}
