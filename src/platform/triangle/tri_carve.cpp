// Carving: triangles are removed by floods that never cross a segment, one
// from every hull edge that is not a segment and one from each hole point.
#include "platform/triangle/tri_mesh.h"

void CTriMesh::Carve(const double* holes, int32_t hole_count)
{
    std::vector<int32_t> flood;
    auto remove = [&](int32_t t) {
        t_triangle& tri = m_triangles[size_t(t)];
        if (!tri.removed && !IsGhost(tri)) {
            tri.removed = 1;
            flood.push_back(t);
        }
    };
    for (const t_triangle& tri : m_triangles)
        if (tri.live && IsGhost(tri) && !((tri.segment >> 2) & 1))
            remove(tri.n[2]);  // across the hull edge, which is not a segment
    for (int32_t h = 0; h < hole_count; ++h) {
        const int32_t t = Locate(holes + 2 * size_t(h), m_last);
        if (t >= 0)
            remove(t);  // a ghost (outside the hull) is ignored
    }
    while (!flood.empty()) {
        const t_triangle tri = m_triangles[size_t(flood.back())];
        flood.pop_back();
        for (int i = 0; i < 3; ++i)
            if (!((tri.segment >> i) & 1))
                remove(tri.n[i]);
    }
}

void CTriMesh::CollectTriangles(int base, std::vector<int>* corners) const
{
    for (const t_triangle& tri : m_triangles)
        if (tri.live && !IsGhost(tri) && !tri.removed)
            for (int32_t v : tri.v)
                corners->push_back(int(v) + base);
}
