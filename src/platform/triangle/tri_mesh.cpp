/*
 * Keeps the triangle mesh that insertion, segment marking and carving work on. Triangles refer to
 * corners and neighbours by index; edge i lies opposite corner i and runs from corner i+1 to i+2,
 * with n[i] across it, where the same edge runs the other way. Ghosts join hull edges to
 * kInfinite, so a turn around a hull vertex closes too. FindEdge starts such turns from
 * m_vertex_triangle, while Locate walks towards a point by orientation tests.
 */
#include "platform/triangle/tri_mesh.h"

#include "platform/triangle/exact_predicates.h"

// The extra last slot of m_fan is for kInfinite; -1 in m_vertex_triangle means no triangle yet.
CTriMesh::CTriMesh(const double* points, int32_t point_count)
    : m_points(points), m_vertex_triangle(size_t(point_count), -1), m_fan(size_t(point_count) + 1, -1)
{
}

int CTriMesh::IndexOf(const t_triangle& t, int32_t v) { return t.v[0] == v ? 0 : t.v[1] == v ? 1 : t.v[2] == v ? 2 : -1; }

// The direction counts: in (7, 8, 9), 8 to 9 is edge 0 and 9 to 7 edge 1, but 9 to 8 gives -1.
int CTriMesh::EdgeIndex(const t_triangle& t, int32_t a, int32_t b)
{
    for (int i = 0; i < 3; ++i)
        if (t.v[(i + 1) % 3] == a && t.v[(i + 2) % 3] == b)
            return i;
    return -1;
}

int32_t CTriMesh::NewTriangle(int32_t a, int32_t b, int32_t c)
{
    // The infinite vertex goes last; the turn of the corners stays.
    if (a == kInfinite) {
        a = b, b = c, c = kInfinite;
    } else if (b == kInfinite) {
        // (4, infinite, 7) becomes (7, 4, infinite), so a ghost's hull edge is its corners 0 and
        // 1, as CavityHolds expects.
        b = a, a = c, c = kInfinite;
    }
    int32_t slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        slot = int32_t(m_triangles.size());
        m_triangles.emplace_back();
    }
    m_triangles[size_t(slot)] = t_triangle{{a, b, c}, {-1, -1, -1}, 0, 0, 0, 1};
    for (int32_t v : {a, b, c})
        if (v != kInfinite)
            m_vertex_triangle[size_t(v)] = slot;
    return slot;
}

void CTriMesh::FreeTriangle(int32_t t)
{
    m_triangles[size_t(t)].live = 0;
    m_free.push_back(t);
}

// t must hold the edge from a to b and u the edge from b to a, since the indices found are used
// unchecked.
void CTriMesh::Link(int32_t t, int32_t a, int32_t b, int32_t u)
{
    t_triangle& first = m_triangles[size_t(t)];
    first.n[EdgeIndex(first, a, b)] = u;
    t_triangle& second = m_triangles[size_t(u)];
    second.n[EdgeIndex(second, b, a)] = t;
}

int CTriMesh::FindEdge(int32_t u, int32_t v, int32_t* t, int* e, int32_t hint) const
{
    if (u == kInfinite || v == kInfinite)
        return 0;
    if (hint >= 0 && m_triangles[size_t(hint)].live && (*e = EdgeIndex(m_triangles[size_t(hint)], u, v)) >= 0) {
        *t = hint;
        return 1;
    }
    // Turns around both ends at once: the search costs the smaller of their degrees.
    const int32_t start_u = m_vertex_triangle[size_t(u)], start_v = m_vertex_triangle[size_t(v)];
    int32_t at_u = start_u, at_v = start_v;
    bool open_u = true, open_v = true;
    // A turn is over when it is back at its start; the step count ends the search should one never
    // return.
    for (size_t steps = 0; (open_u || open_v) && steps < m_triangles.size(); ++steps) {
        if (open_u) {
            const t_triangle& tri = m_triangles[size_t(at_u)];
            const int i = IndexOf(tri, u);
            if (tri.v[(i + 1) % 3] == v) {
                *t = at_u;
                *e = (i + 2) % 3;
                return 1;
            }
            at_u = tri.n[(i + 1) % 3];  // the next triangle counter-clockwise around u
            open_u = at_u != start_u;
        }
        if (open_v) {
            const t_triangle& tri = m_triangles[size_t(at_v)];
            const int j = IndexOf(tri, v);
            if (tri.v[(j + 2) % 3] == u) {
                *t = at_v;
                *e = (j + 1) % 3;
                return 1;
            }
            at_v = tri.n[(j + 1) % 3];
            open_v = at_v != start_v;
        }
    }
    return 0;
}

// All four corners must be real, since each indexes m_vertex_triangle, and their outline strictly
// convex, or a new triangle would turn the wrong way; neither is tested here.
void CTriMesh::Flip(int32_t t, int e)
{
    // t = (x, u, v) and its neighbour (y, v, u) become (x, u, y) and (y, v, x).
    const t_triangle first = m_triangles[size_t(t)];
    const int32_t x = first.v[e], u = first.v[(e + 1) % 3], v = first.v[(e + 2) % 3];
    const int32_t across = first.n[e];
    const t_triangle second = m_triangles[size_t(across)];
    const int f = EdgeIndex(second, v, u);
    const int32_t y = second.v[f];
    auto bit = [](const t_triangle& tri, int i) { return (tri.segment >> i) & 1; };
    const int32_t n_xu = first.n[(e + 2) % 3], n_vx = first.n[(e + 1) % 3];
    const int32_t n_uy = second.n[(f + 1) % 3], n_yv = second.n[(f + 2) % 3];
    t_triangle& a = m_triangles[size_t(t)];
    a.v[0] = x, a.v[1] = u, a.v[2] = y;
    a.n[0] = n_uy, a.n[1] = across, a.n[2] = n_xu;
    // Bit 1, the new diagonal, stays clear, so flipping a segment edge would lose its mark.
    a.segment = uint8_t(bit(second, (f + 1) % 3) | bit(first, (e + 2) % 3) << 2);
    t_triangle& b = m_triangles[size_t(across)];
    b.v[0] = y, b.v[1] = v, b.v[2] = x;
    b.n[0] = n_vx, b.n[1] = t, b.n[2] = n_yv;
    b.segment = uint8_t(bit(first, (e + 1) % 3) | bit(second, (f + 2) % 3) << 2);
    // Only the edges u-y and v-x change owner; x-u stays with t and y-v with across.
    t_triangle& outer_uy = m_triangles[size_t(n_uy)];
    outer_uy.n[EdgeIndex(outer_uy, y, u)] = t;
    t_triangle& outer_vx = m_triangles[size_t(n_vx)];
    outer_vx.n[EdgeIndex(outer_vx, x, v)] = across;
    m_vertex_triangle[size_t(x)] = t;
    // u leaves across and v leaves t, so their old entries might name a triangle without them.
    m_vertex_triangle[size_t(u)] = t;
    m_vertex_triangle[size_t(y)] = t;
    m_vertex_triangle[size_t(v)] = across;
}

void CTriMesh::MarkSegmentEdge(int32_t a, int32_t b)
{
    int32_t t = -1;
    int e = 0;
    if (!FindEdge(a, b, &t, &e))
        return;
    t_triangle& tri = m_triangles[size_t(t)];
    tri.segment = uint8_t(tri.segment | 1 << e);
    t_triangle& other = m_triangles[size_t(tri.n[e])];
    // Both sides carry the bit, so Carve's flood stops from either one.
    const int f = EdgeIndex(other, b, a);
    other.segment = uint8_t(other.segment | 1 << f);
}

bool CTriMesh::CavityHolds(const t_triangle& t, const double* p) const
{
    // A point exactly on the circle is not held, so cocircular points do not widen the cavity.
    if (!IsGhost(t))
        return ExactInCircle(Point(t.v[0]), Point(t.v[1]), Point(t.v[2]), p) > 0;
    // The outside lies left of a ghost's edge. For (4, 0) to (0, 0), the points (2, -1) and (2, 0)
    // are held, (6, 0) is not.
    const int side = ExactOrient2d(Point(t.v[0]), Point(t.v[1]), p);
    return side > 0 || (side == 0 && CollinearStrictlyBetween(Point(t.v[0]), Point(t.v[1]), p));
}

int32_t CTriMesh::AnyRealTriangle() const
{
    for (size_t t = 0; t < m_triangles.size(); ++t)
        if (m_triangles[t].live && !IsGhost(m_triangles[t]))
            return int32_t(t);
    return -1;
}

int32_t CTriMesh::Locate(const double* p, int32_t start)
{
    if (start < 0 || !m_triangles[size_t(start)].live || IsGhost(m_triangles[size_t(start)]))
        start = AnyRealTriangle();
    // A visibility walk that tries the edges from a varying first one, so that it cannot circle
    // for ever where the triangulation is not Delaunay; past a generous number of steps the
    // triangles are searched in turn.
    int32_t at = start;
    const size_t limit = 4 * m_triangles.size() + 64;
    for (size_t steps = 0; steps < limit; ++steps) {
        const t_triangle& tri = m_triangles[size_t(at)];
        // The walk left through a hull edge, so p is outside; Insert takes the ghost as its seed
        // and Carve ignores it.
        if (IsGhost(tri))
            return at;
        m_random ^= m_random << 13, m_random ^= m_random >> 17, m_random ^= m_random << 5;
        const int first = int(m_random % 3u);
        int k = 0;
        for (; k < 3; ++k) {
            const int i = (first + k) % 3;
            // Only a point strictly right of the edge crosses it; one on an edge or corner stays
            // here.
            if (ExactOrient2d(Point(tri.v[(i + 1) % 3]), Point(tri.v[(i + 2) % 3]), p) < 0) {
                at = tri.n[i];
                break;
            }
        }
        if (k == 3)
            return at;
    }
    return LocateByScan(p);
}

int32_t CTriMesh::LocateByScan(const double* p) const
{
    // Edges count as inside, so a point on the hull gets a real triangle before ghosts are tried;
    // -1 makes Insert skip the point.
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        const t_triangle& tri = m_triangles[t];
        if (tri.live && !IsGhost(tri) && ExactOrient2d(Point(tri.v[0]), Point(tri.v[1]), p) >= 0 &&
            ExactOrient2d(Point(tri.v[1]), Point(tri.v[2]), p) >= 0 &&
            ExactOrient2d(Point(tri.v[2]), Point(tri.v[0]), p) >= 0)
            return int32_t(t);
    }
    for (size_t t = 0; t < m_triangles.size(); ++t)
        if (m_triangles[t].live && IsGhost(m_triangles[t]) && CavityHolds(m_triangles[t], p))
            return int32_t(t);
    return -1;
}
