// Delaunay insertion: each point replaces the triangles whose circumcircles
// hold it (its cavity, a star around it) by a fan of triangles to the
// cavity's boundary.
#include "platform/triangle/exact_predicates.h"
#include "platform/triangle/tri_mesh.h"

int CTriMesh::Build(const std::vector<int32_t>& order)
{
    if (order.size() < 3)
        return 0;
    const int32_t a = order[0], b = order[1];
    size_t third = 2;
    int turn = 0;
    for (; third < order.size(); ++third)
        if ((turn = ExactOrient2d(Point(a), Point(b), Point(order[third]))) != 0)
            break;
    if (third == order.size())
        return 0;
    const int32_t c = order[third];
    const int32_t v0 = turn > 0 ? a : b, v1 = turn > 0 ? b : a, v2 = c;
    const int32_t first = NewTriangle(v0, v1, v2);
    const int32_t g0 = NewTriangle(v2, v1, kInfinite), g1 = NewTriangle(v0, v2, kInfinite),
                  g2 = NewTriangle(v1, v0, kInfinite);
    Link(first, v1, v2, g0);
    Link(first, v2, v0, g1);
    Link(first, v0, v1, g2);
    Link(g0, v1, kInfinite, g2);
    Link(g1, v2, kInfinite, g0);
    Link(g2, v0, kInfinite, g1);
    m_last = first;
    for (size_t k = 2; k < order.size(); ++k)
        if (k != third)
            Insert(order[k]);
    return 1;
}

void CTriMesh::Insert(int32_t v)
{
    const double* p = Point(v);
    const int32_t seed = Locate(p, m_last);
    if (seed < 0)
        return;
    // The cavity: triangles marked with the stamp `inside`; those found outside get `outside`.
    m_stamp += 2;
    const uint32_t inside = m_stamp, outside = m_stamp + 1;
    m_cavity.clear();
    m_cavity_edges.clear();
    m_triangles[size_t(seed)].stamp = inside;
    m_cavity.push_back(seed);
    for (size_t k = 0; k < m_cavity.size(); ++k) {
        const t_triangle tri = m_triangles[size_t(m_cavity[k])];
        for (int i = 0; i < 3; ++i) {
            const int32_t across = tri.n[i];
            t_triangle& other = m_triangles[size_t(across)];
            if (other.stamp == inside)
                continue;
            if (other.stamp != outside && CavityHolds(other, p)) {
                other.stamp = inside;
                m_cavity.push_back(across);
            } else {
                other.stamp = outside;
                m_cavity_edges.push_back(
                    {tri.v[(i + 1) % 3], tri.v[(i + 2) % 3], across, uint8_t((tri.segment >> i) & 1)});
            }
        }
    }
    for (int32_t t : m_cavity)
        FreeTriangle(t);
    // The fan: one triangle per boundary edge, linked to the triangle outside and to its two
    // neighbours in the fan (the one whose boundary edge starts where this one's ends).
    auto fan_slot = [this](int32_t w) -> int32_t& { return m_fan[w == kInfinite ? m_fan.size() - 1 : size_t(w)]; };
    for (const t_cavity_edge& edge : m_cavity_edges) {
        const int32_t t = NewTriangle(edge.a, edge.b, v);
        t_triangle& tri = m_triangles[size_t(t)];
        const int i = EdgeIndex(tri, edge.a, edge.b);
        tri.n[i] = edge.outside;
        tri.segment = uint8_t(edge.segment << i);
        t_triangle& outer = m_triangles[size_t(edge.outside)];
        outer.n[EdgeIndex(outer, edge.b, edge.a)] = t;
        fan_slot(edge.a) = t;
        if (!IsGhost(tri))
            m_last = t;
    }
    for (const t_cavity_edge& edge : m_cavity_edges)
        Link(fan_slot(edge.a), edge.b, v, fan_slot(edge.b));
}
