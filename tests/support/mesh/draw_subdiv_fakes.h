// Fakes of the subdivided draw mesh's tests: a triangle source over a list,
// a grid of quads to build from, vertex positions, an occlusion map that
// hides boxes beyond a plane, and a hardware filter whose answers arrive one
// frame after the query, as on a device.
#pragma once

#include "mesh/occlusion/visibility_hom_dx.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "mesh/subdiv/vis_filter.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace mesh_test {

struct t_test_triangle {
    Vec3 corner[3];
    int index[3] = {};
    int material = 0;
};

class CTestTriangleSource : public CMeshDrawSubdivSource {
public:
    explicit CTestTriangleSource(std::vector<t_test_triangle> triangles) : m_triangles(std::move(triangles)) {}
    int Begin() override;
    void End() override { ++m_ends; }
    int GetTriangleCount() override { return int(m_triangles.size()); }
    void GetTriangleIndices(int triangle, int* i0, int* i1, int* i2) override;
    void GetTrianglePositions(int triangle, Vec3* p0, Vec3* p1, Vec3* p2) override;
    int GetTriangleMaterial(int triangle) override { return m_triangles[size_t(triangle)].material; }

    std::vector<t_test_triangle> m_triangles;
    bool m_begin_fails = false;
    int m_begins = 0, m_ends = 0;
};

// A grid of nx x ny unit quads at z = 0 (two triangles each, shared corners: vertex y (nx + 1) + x
// at (x, y, 0) scaled by `spacing`); quad q gets material `materials[q % size]`.
struct t_test_grid {
    std::vector<t_test_triangle> triangles;
    std::vector<Vec3> positions;
};
t_test_grid MakeTestGrid(int nx, int ny, float spacing, const std::vector<int>& materials = {0});

class CTestVertices : public CMeshDrawSubdivVertices {
public:
    explicit CTestVertices(std::vector<Vec3> positions) : m_positions(std::move(positions)) {}
    Vec3 GetPosition(int i) override { return m_positions[size_t(i)]; }
    std::vector<Vec3> m_positions;
};

// Builds over the triangles into a mesh with a system-memory holder (null when Build fails).
std::unique_ptr<CMeshDrawSubdivImpl> BuildTestMesh(const std::vector<t_test_triangle>& triangles,
                                                   int min_triangles = 0, Vec3 min_size = Vec3(0, 0, 0));

// Six planes that keep everything; plane k of a request can then be replaced.
void SetOpenPlanes(CMeshDrawSubdivImpl::t_vis_request& request);

// An occlusion map that hides every box whose minimum x is at least m_hidden_from_x.
class CFakeHOM : public CVisibilityHOM_DX {
public:
    CFakeHOM() : CVisibilityHOM_DX(nullptr) {}
    int IsAABBVisible(const t_aabb_query& query) override;
    float m_hidden_from_x = 1e30f;
    int m_tests = 0;
};

// Answers arrive one frame late: EndFrame answers the queued boxes (hidden when the minimum x is at
// least m_hidden_from_x); until a key has an answer it is visible.
class CFakeVisFilter : public COcclQueryVisFilter {
public:
    int NodeVisibleOpt2(const t_vis_key& key, float time) override;
    void AddAABBQueryOpt(const Vec3& min, const Vec3& max, const t_vis_key& key, float time) override;
    // The scene's queries are not the draw mesh's: none of them is kept.
    void AddOBBQueryOpt(const ObbRecord&, const t_vis_key&, float) override {}
    void AddAABBQueryExtOpt(const Vec3&, const Vec3&, const Vec3&, float, const t_vis_key&, float) override {}
    void AddOBBQueryExtOpt(const ObbRecord&, const Vec3&, float, const t_vis_key&, float) override {}
    void AsyncGetResults(int* gathered, int* issued, int* occluded) override { *gathered = *issued = *occluded = 0; }
    void EndFrame();

    float m_hidden_from_x = 1e30f;
    std::vector<std::pair<uint32_t, uint32_t>> m_asked;              // keys NodeVisibleOpt2 was asked
    std::map<std::pair<uint32_t, uint32_t>, Vec3> m_pending;         // key -> box minimum
    std::map<std::pair<uint32_t, uint32_t>, int> m_answers;
};

} // namespace mesh_test
