// CD3DTMesh: the static mesh of props and world geometry, made by the factory
// "d3dmesh" and read from a d3dmesh record (model parts written "tmesh" get
// one too). Its vertices (always format 1034 in memory) and 16-bit indices
// live in vertex and index buffers from the render device's servers; when
// read, its materials are sorted and their triangles made contiguous, it is
// ordered for the vertex cache once (the record remembers it) and gets a
// collision model from the record's own vertices. CD3DMeshBase is the
// abstract layer between CMesh and the Direct3D meshes.
//
// A record is refused whole ("Syntax error on line %d", result 0) for a
// token of the wrong kind, a count or index outside its limits
// (mesh_record.h), a vertex format the conversion refuses or buffers the
// device refuses. Locks nest: a buffer is unlocked with the last unlock.
#pragma once

#include "mesh/meshes/mesh_base.h"

#include <cstdint>
#include <memory>

class CEngineCore;
class CIndexBuffer;
class CVertexBuffer;

class CD3DMeshBase : public CMesh {
    CV_DECLARE_RTTI()

public:
    explicit CD3DMeshBase(CRefObjServer* server) : CMesh(server) {}

protected:
    int32_t m_use_32bit_indices = 0;  // the triangle mesh never sets it
    int32_t m_reserved = 0;
};

class CD3DTMesh : public CD3DMeshBase {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kMemoryFormat = 1034;  // FVF_XYZ | FVF_NORMAL | FVF_UV0
    static constexpr int kRecordVersion = 4;

    // A mesh filed with the core's mesh server.
    explicit CD3DTMesh(CEngineCore* core);
    ~CD3DTMesh() override;

    int Clear() override;
    int Init(CIStream* stream) override;
    int Save(COStream* stream) override;
    int AllocVertices(int count, uint32_t format) override;
    int AllocIndices(int count, int use_32bit) override;
    int Create(int vertex_count, int triangle_count, uint32_t format) override;
    int IsDeformable() override { return 0; }
    int GetMemorySize() override;
    int GetNumVertices() override { return m_vertex_count; }
    int GetNumTriangles() override { return m_triangle_count; }
    void* LockVertices(int* out_stride, uint32_t flags) override;
    int UnlockVertices(uint32_t flags) override;
    void* LockIndices(int* out_index_size, uint32_t flags) override;
    int UnlockIndices(uint32_t flags) override;
    uint32_t GetFVF() override { return m_format; }
    int Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride, uint32_t* format,
             uint32_t flags) override;
    int Lock32(void**, int*, uint32_t**, int*, int*, uint32_t*, uint32_t) override;
    int Unlock(uint32_t flags) override;
    // Orders each material's triangles and vertices for the vertex cache → 1; 0 (logged) when the
    // Direct3D device or a D3DX mesh is refused. A material whose vertex range overlaps another's
    // has only its faces reordered.
    int Optimize() override;
    int ReleaseDeviceBuffers() override;
    int BuildCollisionData(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                           int index_count) override;
    // Sets the five outputs to 0 → 0.
    virtual int ReservedQueryC(int* a, int* b, int* c, int* d, int* e);

    int IsOptimized() const { return m_optimized; }
    int GetVertexLockCount() const { return m_vertex_locks; }
    CVertexBuffer* GetVertexBuffer() const { return m_vb.get(); }
    CIndexBuffer* GetIndexBuffer() const { return m_ib.get(); }

private:
    // The usage word of new buffers: system memory, managed and readable in editor mode, else
    // managed and write-only.
    uint32_t BufferUsage(uint32_t system_memory_flag) const;
    // Reads the record after "d3dmesh" → true; false at the first refused item.
    bool ReadRecord(CIStream* stream);

    CEngineCore* m_core;
    std::unique_ptr<CVertexBuffer> m_vb;
    std::unique_ptr<CIndexBuffer> m_ib;
    int32_t m_vertex_count = 0;
    int32_t m_triangle_count = 0;
    int32_t m_index_count = 0;
    int32_t m_optimized = 0;
    int32_t m_vertex_locks = 0;
    int32_t m_index_locks = 0;
};
