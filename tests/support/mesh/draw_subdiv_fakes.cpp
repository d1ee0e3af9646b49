/*
 * Supplies the input and the visibility answers for tests of the subdivided draw mesh. A grid
 * becomes a triangle list, which a temporary source feeds to the mesh build. When drawing, the
 * fakes decide visibility by comparing a box's minimum x with a threshold, the occlusion map at
 * once and the filter only after EndFrame.
 */
#include "support/mesh/draw_subdiv_fakes.h"

#include "mesh/subdiv/subdiv_indices.h"

#include <array>

namespace mesh_test {

int CTestTriangleSource::Begin()
{
    ++m_begins;
    return m_begin_fails ? 0 : 1;
}

void CTestTriangleSource::GetTriangleIndices(int triangle, int* i0, int* i1, int* i2)
{
    const t_test_triangle& t = m_triangles[size_t(triangle)];
    *i0 = t.index[0], *i1 = t.index[1], *i2 = t.index[2];
}

void CTestTriangleSource::GetTrianglePositions(int triangle, Vec3* p0, Vec3* p1, Vec3* p2)
{
    const t_test_triangle& t = m_triangles[size_t(triangle)];
    *p0 = t.corner[0], *p1 = t.corner[1], *p2 = t.corner[2];
}

t_test_grid MakeTestGrid(int nx, int ny, float spacing, const std::vector<int>& materials)
{
    t_test_grid grid;
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x)
            grid.positions.emplace_back(float(x) * spacing, float(y) * spacing, 0.0f);
    // Vertices run row by row, nx + 1 to a row: with nx = 2, corner(1, 1) is 1 * 3 + 1 = 4.
    const auto corner = [&](int x, int y) { return y * (nx + 1) + x; };
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const int quad = y * nx + x;
            const int a = corner(x, y), b = corner(x + 1, y), c = corner(x + 1, y + 1), d = corner(x, y + 1);
            // Both triangles share the diagonal a-c and keep the same winding.
            for (const auto& tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
                t_test_triangle t;
                for (int k = 0; k < 3; ++k) {
                    t.index[k] = tri[size_t(k)];
                    t.corner[k] = grid.positions[size_t(tri[size_t(k)])];
                }
                // The list must not be empty, since its size is the divisor; with {5, 7}, quad 2
                // gets material 5.
                t.material = materials[size_t(quad) % materials.size()];
                grid.triangles.push_back(t);
            }
        }
    }
    return grid;
}

std::unique_ptr<CMeshDrawSubdivImpl> BuildTestMesh(const std::vector<t_test_triangle>& triangles, int min_triangles,
                                                   Vec3 min_size)
{
    auto mesh = MakeMeshDrawSubdiv();
    CTestTriangleSource source(triangles);
    CMeshDrawSubdivImpl::t_build_settings settings;
    settings.min_triangles = min_triangles;
    settings.min_size = min_size;
    if (!mesh->Build(&source, std::make_unique<CMeshDrawSubdivMemIndices>(), settings))
        return nullptr;
    return mesh;
}

void SetOpenPlanes(CMeshDrawSubdivImpl::t_vis_request& request)
{
    for (auto& plane : request.planes) {
        // With a zero normal and a distance term of 1, the plane equation gives 1 at every point,
        // so no box falls outside.
        plane[0] = plane[1] = plane[2] = 0.0f;
        plane[3] = 1.0f;
    }
}

int CFakeHOM::IsAABBVisible(const t_aabb_query& query)
{
    ++m_tests;
    return query.min[0] >= m_hidden_from_x ? 0 : 1;
}

int CFakeVisFilter::NodeVisibleOpt2(const t_vis_key& key, float)
{
    m_asked.emplace_back(key.id, key.tag);
    const auto found = m_answers.find({key.id, key.tag});
    return found == m_answers.end() ? 1 : found->second;
}

void CFakeVisFilter::AddAABBQueryOpt(const Vec3& min, const Vec3&, const t_vis_key& key, float)
{
    // emplace keeps the first box when a key is queued twice before EndFrame.
    m_pending.emplace(std::make_pair(key.id, key.tag), min);
}

void CFakeVisFilter::EndFrame()
{
    // An answer stays in force over later frames until the same key is queried again and
    // overwrites it.
    for (const auto& [key, min] : m_pending)
        m_answers[key] = min.x >= m_hidden_from_x ? 0 : 1;
    m_pending.clear();
}

} // namespace mesh_test
