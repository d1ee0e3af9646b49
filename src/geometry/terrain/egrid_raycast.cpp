// Line traces against the elevation grid's triangles at full resolution.
// Eight triangles fan around every sample G whose column and row are both
// odd, over its neighbours H (-1, -1), I (0, -1), J (+1, -1), K (+1, 0),
// L (+1, +1), M (0, +1), N (-1, +1), O (-1, 0): (G, I, H), (G, J, I), ...,
// (G, H, O). The search descends the quad tree; the min/max tree prunes the
// top seven levels by box, at every node the centre planes order the
// children along the segment, and within a fan the nearest crossing wins, so
// the first hit found is the nearest.
#include "geometry/terrain/regular_egrid.h"

#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/ray_triangle.h"
#include "scene/subdivision/scene_queries.h"

namespace {

// The ring of a fan, H to O, as (column, row) offsets from its centre.
constexpr int kRayRingDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kRayRingDz[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// A segment lying within this distance of a centre plane is not split there.
constexpr float kPlaneBand = 0.05f;

// One side of a centre plane (positive: the + side) with the segment's part on it.
struct t_side {
    int positive;
    Vec3 start, end;
};

// The sides of the plane that the segment start..end (signed distances ds, de) visits, in the
// order it passes them → their count (1 or 2). A segment within the band of the plane on both sides
// stays whole: the + side first, then the - side, so that a segment just beside the plane still
// meets the triangles on its side.
int SidesOfPlane(const Vec3& start, const Vec3& end, float ds, float de, t_side sides[2])
{
    const bool plus = ds >= -kPlaneBand && de >= -kPlaneBand;
    const bool minus = ds < kPlaneBand && de < kPlaneBand;
    if (plus || minus) {
        sides[0] = {plus ? 1 : 0, start, end};
        if (!(plus && minus))
            return 1;
        sides[1] = {0, start, end};
        return 2;
    }
    const float t = ds / (ds - de);
    const Vec3 split = Vec3Add(start, Vec3Scale(Vec3Sub(end, start), t));
    const int first = ds > 0.0f ? 1 : 0;
    sides[0] = {first, start, split};
    sides[1] = {1 - first, split, end};
    return 2;
}

// The child (1-4) on the given sides of the x and z planes.
int ChildOf(int plus_x, int plus_z)
{
    return plus_x ? (plus_z ? 4 : 3) : (plus_z ? 1 : 2);
}

} // namespace

int CRegularEGrid::TraceLine(t_trace_query& query)
{
    if (!query.start || !query.end)
        return 0;
    CMesh::t_trace_hit own;
    CMesh::t_trace_hit* hit = query.hits ? &query.hits[0].mesh_hit : &own;
    const int32_t half = m_size / 2;
    return m_size > 0 && RayCast(half, half, half, 0, 0, *query.start, *query.end, query.flags, hit) ? 1 : 0;
}

int CRegularEGrid::IntersectSegment(const Vec3& start, const Vec3& end, uint32_t flags)
{
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = flags;
    return TraceLine(query);
}

int CRegularEGrid::RayCast(int32_t col, int32_t row, int32_t h, int depth, int index, const Vec3& start,
                           const Vec3& end, uint32_t flags, CMesh::t_trace_hit* hit) const
{
    const float cx = m_origin.x + float(col) * m_spacing, cz = m_origin.z + float(row) * m_spacing;
    if (depth < kTreeDepths) {
        const float reach = float(h) * m_spacing;
        const t_height_range& range = m_nodes[size_t(index)];
        if (!SegmentOverlapsAABB(Vec3(cx - reach, float(range.min), cz - reach),
                                 Vec3(cx + reach, float(range.max), cz + reach), start, end))
            return 0;
    }
    if (h <= 1)
        return CastFan(col, row, start, end, flags, hit);
    const int32_t child_h = h / 2;
    // Below the tree's depths the children have no entries.
    const int stride = depth + 1 < kTreeDepths ? 1 << (2 * depth) : 0;
    t_side x_sides[2];
    const int x_count = SidesOfPlane(start, end, start.x - cx, end.x - cx, x_sides);
    for (int i = 0; i < x_count; ++i) {
        const t_side& x_side = x_sides[i];
        t_side z_sides[2];
        const int z_count = SidesOfPlane(x_side.start, x_side.end, x_side.start.z - cz, x_side.end.z - cz, z_sides);
        for (int j = 0; j < z_count; ++j) {
            const int k = ChildOf(x_side.positive, z_sides[j].positive);
            if (RayCast(col + kEGridChildDx[k] * child_h, row + kEGridChildDz[k] * child_h, child_h, depth + 1,
                        index + k * stride, z_sides[j].start, z_sides[j].end, flags, hit))
                return 1;
        }
    }
    return 0;
}

int CRegularEGrid::CastFan(int32_t col, int32_t row, const Vec3& start, const Vec3& end, uint32_t flags,
                           CMesh::t_trace_hit* hit) const
{
    Vec3 centre, ring[9];
    GetVertex(col, row, &centre);
    for (int i = 0; i < 8; ++i)
        GetVertex(col + kRayRingDx[i], row + kRayRingDz[i], &ring[i]);
    ring[8] = ring[0];
    const Vec3 direction = Vec3Sub(end, start);
    const bool two_sided = (flags & MESH_TRACE_TWO_SIDED) != 0;
    // A segment may cross the surface more than once within one fan: the nearest crossing counts.
    int nearest = -1;
    float nearest_t = 0.0f;
    for (int i = 0; i < 8; ++i) {
        // The triangle (G, next ring sample, this ring sample).
        float u = 0.0f, v = 0.0f, t = 0.0f;
        const int met = two_sided ? RayTriangleIntersect(start, direction, centre, ring[i + 1], ring[i], &u, &v, &t)
                                  : RayTriangleIntersectCulled(start, direction, centre, ring[i + 1], ring[i], &u, &v, &t);
        if (met && t >= 0.0f && t <= 1.0f && (nearest < 0 || t < nearest_t)) {
            nearest = i;
            nearest_t = t;
        }
    }
    if (nearest < 0)
        return 0;
    hit->point = Vec3Add(start, Vec3Scale(direction, nearest_t));
    if (flags & (MESH_TRACE_NORMAL | MESH_TRACE_NORMAL2)) {
        // The normal of the triangle hit (G, B, C): (G - C) x (B - C).
        const Vec3& b = ring[nearest + 1];
        const Vec3& c = ring[nearest];
        Vec3 normal = Vec3Cross(Vec3Sub(centre, c), Vec3Sub(b, c));
        hit->normal = Vec3NormalizeUnchecked(normal);
    }
    hit->mesh = nullptr;
    return 1;
}
