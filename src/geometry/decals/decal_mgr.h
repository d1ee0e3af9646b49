// CDecalMgr: the decal system of a scene. Decals are kept per (node, mesh)
// pair under a 32-bit key (WangHash32 of the node name's CRC XOR the mesh
// name's CRC), as a set of groups, one per material, each a list of pooled
// chunks. Sets age out when they have not been drawn for `decals_duration`
// seconds (sets never drawn since they were made or loaded stay); each frame
// the visible sets are written in world space into one vertex and one index
// buffer and handed to the renderer as one atom per material, in ascending
// order of the material handles. The scene owns the manager (through its
// decal service); the manager holds one shader-cache reference per entry of
// its material table. Main thread only.
#pragma once

#include "geometry/decals/decal_chunk.h"
#include "geometry/decals/decal_projection.h"
#include "geometry/decals/decal_system.h"
#include "scene/scene_imports.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDecalRenderIB;
class CDecalRenderVB;
class CEngineCore;
class CShader;
class CShaderCache;

class CDecalMgr : public CDecalSystem {
    CV_DECLARE_RTTI()

public:
    static constexpr int kRenderVertices = 32768;
    static constexpr int kRenderIndices = 65536;
    static constexpr uint32_t kVertexFormat = 0x408;
    static constexpr int kMaxRenderDecals = 2047;
    static constexpr int32_t kSectionVersion = 1;

    // One material's decals on a (node, mesh) pair.
    struct t_decal_group {
        ShaderHandle material = 0;  // the shader-cache entry (no reference of its own)
        CShader* shader = nullptr;
        std::vector<t_decal_chunk*> chunks;  // from the manager's pool, in order
    };
    // The decal set of a (node, mesh) pair: its groups by material handle.
    struct t_node_decals {
        std::map<ShaderHandle, t_decal_group> groups;
        int32_t frame = -1;  // the frame the set was last handed out in
    };
    struct t_decal_record {
        t_node_decals set;
        int32_t value = 0;         // kept and saved only
        float last_seen = -1.0f;   // the update time it was last drawn at; -1 until then
    };
    // The clip data of a decal, and one triangle it may cover (decal_clip.h, decal_projection.h).
    using t_projection = t_decal_projection;
    using t_candidate_tri = t_decal_candidate;
    // One entry of a frame's render list.
    struct t_render_decal {
        const t_decal_group* group = nullptr;
        ShaderHandle material = 0;  // the sort key
        float world[12] = {};
    };

    // Takes the shader cache of the core's render device and makes the render buffers (none
    // without a device; their size logged when `verbose` is set).
    explicit CDecalMgr(CEngineCore* core);
    // Clear, then the buffers and pool go.
    ~CDecalMgr() override;

    // ---- CDecalSystem ----
    int Read(CIStream* stream) override;
    int Write(COStream* stream) override;
    int SetScene(CScene* scene) override;
    int GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms, int* count,
                        int capacity, int32_t frame) override;
    int RemoveDecals(CSceneObject* node, CMesh* mesh) override;
    void Clear() override;
    int RemoveNodeDecals(CSceneObject* node) override;
    int Update(float now, float unused) override;
    // Lays the decal onto the target's triangles in the box in front of the point: nothing for a
    // target bound to an agent (SO_AGENT) → 1; 0 (nothing stored, the material not registered)
    // when the target is null, no geometry node, or its query found no triangle; else the covered
    // triangles are stored per (node, mesh) and the material registered → 1.
    int ProjectDecal(const Vec3& position, const Vec3& direction, const Vec3& up, float width, float height,
                     float depth, ShaderHandle material, CSceneObject* target) override;

    // ---- projection (decal_projection.cpp) ----
    // Clips the candidates (sorted by node) to the decal and appends the polygons, welded into
    // chunks, to the material's group of each (node, mesh) pair, in the space of the mesh's part
    // → 1. A polygon that does not fit into the work chunk starts a new one; a chunk the pool
    // cannot hold is dropped and the rest goes on.
    int AddTrisToNodes(const std::vector<t_candidate_tri>& candidates, const t_projection& projection,
                       ShaderHandle material);

    // ---- materials ----
    // The table's handle of the name (case-insensitive), else the shader cache's (then entered
    // with the reference the cache gave) → the handle, or 0 when the cache has none.
    ShaderHandle GetMaterial(const char* name);
    // Enters the handle under its shader-cache name with one reference of its own when the name
    // is not in the table yet.
    void RegisterMaterial(ShaderHandle material);

    // ---- storage (what a projection appends to) ----
    // The key of the (node, mesh) pair: WangHash32(Crc32 of the node's name) XOR the mesh's
    // CMesh::GetNameCRC; a missing name counts 0.
    static uint32_t DecalKey(const CSceneObject* node, const CMesh* mesh);
    // The record of the key, or null.
    t_decal_record* FindRecord(uint32_t key);
    // The record of the key, made (empty set, value 0, never seen) when there is none.
    t_decal_record* FindOrAddRecord(uint32_t key);
    // The set's group of the material, made with the material's shader when there is none.
    t_decal_group* FindOrAddGroup(t_node_decals* set, ShaderHandle material);
    // Appends triangles (indices relative to the first of these vertices, at most one chunk's
    // worth) to the group: behind the last chunk's own when they fit there, else into a new chunk
    // from the pool → 1; 0 when they exceed a chunk or the pool has none (nothing appended).
    int AppendToGroup(t_decal_group* group, const t_decal_vertex* vertices, int vertex_count,
                      const uint16_t* indices, int index_count);
    // FindOrAddRecord of the pair's key, FindOrAddGroup and AppendToGroup in one → 1 or 0.
    int AddDecal(CSceneObject* node, CMesh* mesh, ShaderHandle material, const t_decal_vertex* vertices,
                 int vertex_count, const uint16_t* indices, int index_count);

    // ---- inspection ----
    int GetRecordCount() const { return int(m_records.size()); }
    CScene* GetScene() const { return m_scene; }
    CShaderCache* GetShaderCache() const { return m_shader_cache; }
    CDecalChunkPool& GetChunkPool() { return m_pool; }
    CDecalRenderVB* GetRenderVB() const { return m_vb.get(); }
    CDecalRenderIB* GetRenderIB() const { return m_ib.get(); }
    const std::vector<t_render_decal>& GetRenderList() const { return m_render_list; }
    float GetLastUpdateTime() const { return m_last_update; }

private:
    struct t_name_less {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    // Makes both render buffers, or none (see the constructor).
    void CreateRenderBuffers(CEngineCore* core);
    // Writes the sorted render list into the buffers as atoms → 1, 0 when a buffer does not lock.
    int GenerateRAtoms(CRenderAtom* atoms, int* count, int capacity);
    // Returns the set's chunks to the pool and empties it.
    void ReleaseSet(t_node_decals* set);
    // Removes the record of the key → 1, 0 when there is none.
    int DeleteRecord(uint32_t key);
    // One record of the section: INTEGER key, INTEGER value, its set → 1; 0 with the record gone.
    int ReadRecord(CIStream* stream);
    int ReadSet(CIStream* stream, t_node_decals* set);
    int ReadChunk(CIStream* stream, t_decal_chunk* chunk);
    int WriteSet(COStream* stream, const t_node_decals& set);
    int WriteChunk(COStream* stream, const t_decal_chunk& chunk);
    // The work chunk's polygons into the group: positions through the part transform, texture
    // coordinates from the world-space positions; nothing without a group.
    void FlushPendingChunk(t_decal_group* group, const Matrix44& part_transform, const t_projection& projection);

    CScene* m_scene = nullptr;
    CShaderCache* m_shader_cache = nullptr;
    std::map<std::string, ShaderHandle, t_name_less> m_materials;
    std::unordered_map<uint32_t, std::unique_ptr<t_decal_record>> m_records;
    CDecalChunkPool m_pool;
    std::unique_ptr<CDecalRenderVB> m_vb;
    std::unique_ptr<CDecalRenderIB> m_ib;
    std::vector<t_render_decal> m_render_list;
    float m_last_update = -1.0f;
    float m_duration = 30.0f;
    t_decal_projection_work m_projection_work;
};
