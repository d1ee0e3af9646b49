// CMeshSysMem: a mesh whose vertices and 16-bit indices are plain arrays in
// system memory, with no device buffers and no file form. Subsystems that
// build geometry for the processor only (occluders, light-map charts) make
// one directly with a null server, own it, fill it through Lock and use its
// collision model, traces and boxes; it is never reference-counted. Locks
// do not nest or count: every lock hands out the same arrays.
#pragma once

#include "mesh/meshes/mesh_base.h"

#include <memory>

class CMeshSysMem : public CMesh {
    CV_DECLARE_RTTI()

public:
    explicit CMeshSysMem(CRefObjServer* server = nullptr) : CMesh(server) {}
    ~CMeshSysMem() override;

    // Frees both arrays, then the base's data → 1.
    int Clear() override;
    // No file form: 0.
    int Init(CIStream*) override { return 0; }
    int Save(COStream*) override { return 0; }
    // Replaces the vertex array by count zeroed vertices of the format → 1; 0 (no array) when it
    // cannot be allocated.
    int AllocVertices(int count, uint32_t format) override;
    // Replaces the index array by count zeroed 16-bit indices (triangles = count / 3) → 1 or 0;
    // 32-bit indices are a programming error.
    int AllocIndices(int count, int use_32bit) override;
    int Create(int vertex_count, int triangle_count, uint32_t format) override;
    int IsDeformable() override { return 0; }
    // vertex size x vertices + 6 x triangles + 300.
    int GetMemorySize() override;
    int GetNumVertices() override { return m_vertex_count; }
    int GetNumTriangles() override { return m_triangle_count; }
    void* LockVertices(int* out_stride, uint32_t flags) override;
    int UnlockVertices(uint32_t) override { return 1; }
    void* LockIndices(int* out_index_size, uint32_t flags) override;
    int UnlockIndices(uint32_t) override { return 1; }
    uint32_t GetFVF() override { return m_format; }
    int Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride, uint32_t* format,
             uint32_t flags) override;
    // Not offered: 0, outputs untouched.
    int Lock32(void**, int*, uint32_t**, int*, int*, uint32_t*, uint32_t) override { return 0; }
    int Unlock(uint32_t) override { return 1; }

private:
    std::unique_ptr<uint8_t[]> m_vertices;
    int32_t m_vertex_count = 0;
    std::unique_ptr<uint16_t[]> m_indices;
    int32_t m_triangle_count = 0;  // indices are always 16-bit
};
