// Segment recovery: the segment's crossed edges are flipped until one of
// them is the segment (each flip of a convex quad whose new diagonal still
// crosses goes back in the queue), then flips restore the constrained
// Delaunay property around the new edges.
#include "platform/triangle/exact_predicates.h"
#include "platform/triangle/tri_mesh.h"

namespace {

// For c on the line through a and b: whether c lies on the side of a where b lies.
bool SegmentSameDirection(const double* a, const double* b, const double* c)
{
    auto sign = [](double d) { return (d > 0.0) - (d < 0.0); };
    return sign(c[0] - a[0]) == sign(b[0] - a[0]) && sign(c[1] - a[1]) == sign(b[1] - a[1]);
}

}  // namespace

int CTriMesh::Fail(const char* reason)
{
    m_failure = reason;
    return 0;
}

int CTriMesh::InsertSegment(int32_t a, int32_t b)
{
    while (a != b) {
        int32_t t = -1, along = -1;
        if (!LeaveVertex(a, b, &t, &along))
            return Fail("internal error: no triangle around a segment's end leads along it");
        if (along >= 0) {
            MarkSegmentEdge(a, along);
            a = along;
            continue;
        }
        int32_t end = -1;
        if (!CollectCrossings(a, b, t, &end) || !RecoverEdge(a, end))
            return 0;
        a = end;
    }
    return 1;
}

int CTriMesh::LeaveVertex(int32_t a, int32_t b, int32_t* t, int32_t* along) const
{
    const double *pa = Point(a), *pb = Point(b);
    const int32_t start = m_vertex_triangle[size_t(a)];
    int32_t at = start;
    size_t steps = 0;
    do {
        const t_triangle& tri = m_triangles[size_t(at)];
        const int i = IndexOf(tri, a);
        const int32_t v1 = tri.v[(i + 1) % 3], v2 = tri.v[(i + 2) % 3];
        if (!IsGhost(tri)) {
            if (v1 == b || v2 == b) {
                *along = b;
                return 1;
            }
            // Counter-clockwise around a: v1, then v2. The segment leaves through the edge
            // (v1, v2) when b lies strictly between the two rays, or along a ray through a vertex.
            const int side1 = ExactOrient2d(pa, Point(v1), pb);
            if (side1 == 0 && SegmentSameDirection(pa, pb, Point(v1))) {
                *along = v1;
                return 1;
            }
            const int side2 = ExactOrient2d(pa, Point(v2), pb);
            if (side2 == 0 && SegmentSameDirection(pa, pb, Point(v2))) {
                *along = v2;
                return 1;
            }
            if (side1 > 0 && side2 < 0) {
                *t = at;
                return 1;
            }
        }
        at = tri.n[(i + 1) % 3];
    } while (at != start && ++steps < m_triangles.size());
    return 0;
}

int CTriMesh::CollectCrossings(int32_t a, int32_t b, int32_t t, int32_t* end)
{
    const double *pa = Point(a), *pb = Point(b);
    const t_triangle& first = m_triangles[size_t(t)];
    const int i = IndexOf(first, a);
    // The crossed edge runs from r (right of the segment) to l (left), as t holds it.
    int32_t r = first.v[(i + 1) % 3], l = first.v[(i + 2) % 3];
    m_crossed.clear();
    for (;;) {
        const t_triangle& tri = m_triangles[size_t(t)];
        const int e = EdgeIndex(tri, r, l);
        if ((tri.segment >> e) & 1)
            return Fail("segments cross at a point that is not an input point");
        m_crossed.push_back({r, l, t});
        const int32_t next = tri.n[e];
        const t_triangle& beyond = m_triangles[size_t(next)];
        if (IsGhost(beyond) || m_crossed.size() > m_triangles.size())
            return Fail("internal error: a segment left the hull");
        const int32_t w = beyond.v[EdgeIndex(beyond, l, r)];
        if (w == b) {
            *end = b;
            return 1;
        }
        const int side = ExactOrient2d(pa, pb, Point(w));
        if (side == 0) {
            *end = w;  // a vertex on the segment: the part up to it comes first
            return 1;
        }
        (side > 0 ? l : r) = w;
        t = next;
    }
}

int CTriMesh::RecoverEdge(int32_t a, int32_t b)
{
    const double *pa = Point(a), *pb = Point(b);
    m_queue.assign(m_crossed.begin(), m_crossed.end());
    m_made.clear();
    // Among the crossed edges one always has a convex quad, so the queue empties; the limit only
    // turns a broken invariant into a failure.
    const size_t count = m_queue.size();
    const size_t limit = 8 * (count + 4) * (count + 4);
    for (size_t steps = 0; !m_queue.empty(); ++steps) {
        if (steps > limit)
            return Fail("internal error: a segment's crossed edges do not resolve");
        const t_edge_ref edge = m_queue.front();
        const int32_t u = edge.u, v = edge.v;
        m_queue.pop_front();
        int32_t t = -1;
        int e = 0;
        if (!FindEdge(u, v, &t, &e, edge.hint))
            return Fail("internal error: a crossed edge went missing");
        const t_triangle& tri = m_triangles[size_t(t)];
        const t_triangle& other = m_triangles[size_t(tri.n[e])];
        const int32_t x = tri.v[e], y = other.v[EdgeIndex(other, v, u)];
        if (x == kInfinite || y == kInfinite)
            return Fail("internal error: a segment crosses the hull");
        const double *px = Point(x), *py = Point(y);
        if (ExactOrient2d(px, py, Point(u)) * ExactOrient2d(px, py, Point(v)) >= 0) {
            m_queue.push_back({u, v, t});  // the quad is not strictly convex: later
            continue;
        }
        const int32_t across = tri.n[e];
        Flip(t, e);  // (x, y) is now held by `across`
        const bool crosses = x != a && x != b && y != a && y != b &&
                             ExactOrient2d(pa, pb, px) * ExactOrient2d(pa, pb, py) < 0;
        if (crosses)
            m_queue.push_back({x, y, across});
        else
            m_made.push_back({x, y, across});
    }
    MarkSegmentEdge(a, b);
    // The region the segment crossed is now two polygons on either side of it, and the new edges
    // are their diagonals. Once every diagonal is locally Delaunay the polygons are constrained
    // Delaunay, and so is the whole: outside the region nothing changed. Flips go on from the
    // diagonals to the edges around them.
    m_flips.assign(m_made.begin(), m_made.end());
    RestoreDelaunay();
    return 1;
}

void CTriMesh::RestoreDelaunay()
{
    while (!m_flips.empty()) {
        const t_edge_ref edge = m_flips.back();
        const int32_t u = edge.u, v = edge.v;
        m_flips.pop_back();
        int32_t t = -1;
        int e = 0;
        if (!FindEdge(u, v, &t, &e, edge.hint))
            continue;  // flipped away since
        const t_triangle& tri = m_triangles[size_t(t)];
        if ((tri.segment >> e) & 1)
            continue;
        const t_triangle& other = m_triangles[size_t(tri.n[e])];
        if (IsGhost(tri) || IsGhost(other))
            continue;
        const int32_t x = tri.v[e], y = other.v[EdgeIndex(other, v, u)];
        if (ExactInCircle(Point(tri.v[0]), Point(tri.v[1]), Point(tri.v[2]), Point(y)) <= 0)
            continue;
        const int32_t across = tri.n[e];
        Flip(t, e);  // now t = (x, u, y) and across = (y, v, x)
        m_flips.push_back({x, u, t});
        m_flips.push_back({u, y, t});
        m_flips.push_back({y, v, across});
        m_flips.push_back({v, x, across});
    }
}
