/*
 * Gathers the corner positions of the listed occluder triangles, adding to whatever the caller's
 * vector already holds.
 */
#include "mesh/occlusion/occluder_tri_set.h"

void COccluderTriSet::GetOccluderCorners(std::vector<Vec3>* corners) const
{
    const size_t triangle_count = m_triangles.size() / 3;
    for (int32_t triangle : m_occluder_triangles) {
        if (triangle < 0 || size_t(triangle) >= triangle_count)
            continue;
        const uint32_t* corner = &m_triangles[size_t(triangle) * 3];
        // Checks the three indices before the first push, so the output grows by whole triangles.
        if (corner[0] >= m_vertices.size() || corner[1] >= m_vertices.size() || corner[2] >= m_vertices.size())
            continue;
        for (int k = 0; k < 3; ++k)
            corners->push_back(m_vertices[corner[k]]);
    }
}
