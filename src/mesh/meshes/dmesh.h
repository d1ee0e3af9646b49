// CDMesh: the skinned mesh of animated characters, made by the factory
// "dmesh" and read from a dmesh record. Every vertex carries bone influences;
// each frame the mesh skins its bind-pose vertices with the current bone
// matrices of its bone source (mesh_imports.h: the model's sequencer, linear
// blend skinning) straight into its vertex buffer (format 1034), keeping the
// skinned positions for traces and their box. It is drawable after its first
// Deform; a clone must be bound to a bone source before it is deformed.
//
// A record is refused whole ("%s: syntax error line %d" with "CDMesh::Init",
// result 0) for a token of the wrong kind or a value outside its limits:
// more influences than the header's total, a bone index above 8191, more
// than 64 influences on one vertex, and the limits of mesh_record.h. A bone
// source that lacks a bone the mesh names gets an Error naming the mesh and
// the bone index; the mesh skins with its other influences.
#pragma once

#include "mesh/mesh_imports.h"
#include "mesh/meshes/mesh_base.h"
#include "render/vertex/fvf_vertex.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEngineCore;
class CIndexBuffer;
class CVertexBuffer;

class CDMesh : public CMesh {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kMemoryFormat = 1034;
    static constexpr int kRecordVersion = 5;
    static constexpr int kMaxBoneIndex = 8191;
    static constexpr int kMaxVertexInfluences = 64;

    struct t_influence {
        float weight = 0.0f;
        int32_t bone_index = 0;
        const t_mesh_bone* bone = nullptr;  // set by BindSkeleton
    };
    // Pointer-wide in spirit: the vertex names its first influence by index into the list.
    struct t_skin_vertex {
        Vec3 position;
        Vec3 normal;  // unit length
        float u = 0.0f, v = 0.0f;
        uint8_t influence_count = 0;
        uint32_t first_influence = 0;
    };

    explicit CDMesh(CEngineCore* core);
    ~CDMesh() override;

    int Clear() override;
    int Init(CIStream* stream) override;
    int Save(COStream* stream) override;
    int AllocVertices(int count, uint32_t format) override;
    int AllocIndices(int count, int use_32bit) override;
    // Not supported: 0.
    int Create(int, int, uint32_t) override;
    int IsDeformable() override { return 1; }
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
    // Frees both buffers (0 while one is locked); later deformations do nothing and traces keep
    // the last skinned positions.
    int ReleaseDeviceBuffers() override;
    // The deformed box (GetBBox of a skinned mesh).
    void GetBBox(Vec3* min, Vec3* max) override { GetDeformedBBox(min, max); }
    void ReleaseCollision() override {}
    int CollidePrimitive(t_prim_query*) override { return 1; }
    // Skins unless skipped: the source's skip flag, the same key as last time (not -1) without
    // force, no bone source, or the switches that disable skinned meshes.
    void Deform(int force, int key) override;
    // With MESH_TRACE_SKINNED the skinned triangles (MESH_TRACE_BONE: the heaviest bone's
    // identifier as sub-part), else the deformed box.
    int TraceLine2(const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit) override;

    // A copy with its own buffers and influences (bones cleared), or null.
    virtual CDMesh* Clone();
    virtual void GetDeformedBBox(Vec3* min, Vec3* max);
    // Resolves every influence's bone; a missing one is reported and left out → 1, or 0 when a
    // bone was missing.
    virtual int BindSkeleton(IMeshBoneSource* source);
    // Skinned positions: stride 12, format FVF_XYZ.
    virtual const float* GetDeformedVertices(int* out_stride, uint32_t* out_format);
    virtual int GetDeformedVertexCount() { return m_vertex_count; }
    virtual int GetIndexCopyCount() { return int(m_index_copy.size()); }
    // Keeps each vertex's influences above the minimum, heaviest first, at most `maximum` of
    // them rescaled to their sum when some were cut for the count → 1.
    virtual int ReduceInfluences(int maximum, float minimum_weight);
    virtual int GetInfluencesReduced() { return m_influences_reduced; }
    // Writes each vertex's u, v into the locked vertex data.
    virtual void WriteUVs();
    // Skins into the locked vertex data (see Deform).
    virtual void Skin();

    const std::vector<t_influence>& GetInfluences() const { return m_influences; }
    const std::vector<t_skin_vertex>& GetSkinVertices() const { return m_skin_vertices; }
    int GetSkinCount() const { return m_skin_count; }
    CVertexBuffer* GetVertexBuffer() const { return m_vb.get(); }
    CIndexBuffer* GetIndexBuffer() const { return m_ib.get(); }

private:
    bool ReadRecord(CIStream* stream, int* line);
    bool DisabledByCore() const;
    // The current game asks for the once-per-frame checks.
    bool FrameChecksOn() const;

    CEngineCore* m_core;
    int32_t m_influence_total = 0;
    int32_t m_vertex_count = 0;
    int32_t m_triangle_count = 0;
    int32_t m_uv_set_count = 1;
    std::vector<t_influence> m_influences;
    std::vector<t_skin_vertex> m_skin_vertices;
    int32_t m_influences_reduced = 0;
    std::unique_ptr<CVertexBuffer> m_vb;
    std::unique_ptr<CIndexBuffer> m_ib;
    Vec3 m_deformed_min{1e9f, 1e9f, 1e9f};
    Vec3 m_deformed_max{-1e9f, -1e9f, -1e9f};
    std::vector<float> m_deformed_positions;
    std::vector<uint16_t> m_index_copy;
    FVFOffsets m_offsets{};
    IMeshBoneSource* m_bone_source = nullptr;
    int32_t m_last_frame = -1;
    int32_t m_last_key = -1;
    int32_t m_skin_count = 0;  // skinnings so far (a statistic)
};
