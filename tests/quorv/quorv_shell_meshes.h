// Shell models for the shell extractor's tests and benchmark: a box 2 long along z in a
// system-memory mesh that can claim another vertex stride or index size than it has, and an
// extractor whose models are such meshes.
#pragma once

#include "mesh/meshes/mesh_sys_mem.h"
#include "quorv/shells/quorv_shell_extractor.h"

#include <memory>

namespace quorv_test {

// A system-memory mesh that can claim another vertex stride or index size than it has.
class CShapedMesh : public CMeshSysMem {
public:
    void* LockVertices(int* out_stride, uint32_t flags) override
    {
        void* vertices = CMeshSysMem::LockVertices(out_stride, flags);
        if (m_stride)
            *out_stride = m_stride;
        return vertices;
    }
    void* LockIndices(int* out_index_size, uint32_t flags) override
    {
        void* indices = CMeshSysMem::LockIndices(out_index_size, flags);
        if (m_index_size)
            *out_index_size = m_index_size;
        return indices;
    }
    int m_stride = 0;
    int m_index_size = 0;
};

// A shell model: a box 2 long along z of the given vertex and triangle counts (at least 8 and 12
// for the box; more vertices are spares at the base).
inline std::unique_ptr<CShapedMesh> ShellMesh(int vertices = 8, int triangles = 12)
{
    auto mesh = std::make_unique<CShapedMesh>();
    if (!mesh->Create(vertices, triangles, CActuatorMesh::kVertexFormat))
        return mesh;
    if (triangles == 0)
        return mesh;
    void* v = nullptr;
    uint16_t* i = nullptr;
    int vc = 0, ic = 0, stride = 0;
    uint32_t format = 0;
    if (!mesh->Lock(&v, &vc, &i, &ic, &stride, &format, 0))
        return mesh;
    auto* out = static_cast<CActuatorMesh::t_vertex*>(v);
    for (int k = 0; k < vertices; ++k) {
        out[k].position = k < 8 ? Vec3(k & 1 ? 0.1f : -0.1f, k & 2 ? 0.1f : -0.1f, k & 4 ? 2.0f : 0.0f) : Vec3();
        out[k].normal = Vec3(0, 0, 1);
        out[k].u = float(k);
    }
    const uint16_t box[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                              2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    for (int k = 0; k < 3 * triangles; ++k)
        i[k] = box[k % 36];
    mesh->Unlock(0);
    return mesh;
}

// An extractor whose shell models are the test's meshes.
class CTestExtractor : public CQuorvShellExtractor {
public:
    using CQuorvShellExtractor::CQuorvShellExtractor;
    int LoadShellModel(int kind) override
    {
        return CopyShellMesh(kind, m_meshes[kind].get(), 2.0f, kModelFiles[kind]);
    }
    std::unique_ptr<CShapedMesh> m_meshes[SHELL_KINDS] = {ShellMesh(), ShellMesh(), ShellMesh()};
};

} // namespace quorv_test
