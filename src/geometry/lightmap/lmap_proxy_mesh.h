// The baked light-map geometry of light-mapped models. All of a scene's proxy
// geometry lies in a few large shared device buffers ("chunks") that
// CLMapProxyMeshMgr owns and loads from, or saves to, "lm_geometry.dat"; one
// CLMapProxyMesh names where one model part's vertices and indices lie in
// those chunks and cuts its triangles into subsets (one material on one
// light-map page each).
//
// Lifecycle: the scene's light-map manager owns the proxy-mesh manager and
// clears it before every load; proxies are read with their model's scene
// record and become usable for locking and drawing only after a successful
// Bind to the manager, which must outlive them. Vertex numbers are absolute
// within a vertex chunk; indices are 16-bit absolute vertex numbers of the
// chunk. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIBChunkAlloc;
class CIStream;
class CMesh;
class COStream;
class CRendDevice;
class CVBChunkAlloc;
struct t_ib_record;
struct t_vb_record;

// The handle family of proxy meshes (8192 slots, a serial number that is never reused in a run).
extern CObjRefFamily g_lmap_proxy_family;

class CLMapProxyMeshMgr : public CBaseObject {
public:
    // The sizes and the vertex format the light-map manager builds its chunks with (3081: position,
    // diffuse colour, texture-coordinate sets 0 and 1; 32 bytes a vertex).
    static constexpr int kVerticesPerChunk = 65535;
    static constexpr int kIndicesPerChunk = 3 * 65535;
    static constexpr uint32_t kVertexFormat = 0xC09;

    // Stores the parameters, derives the vertex size from the format, reads the device's 32-bit
    // index capability and logs the format, the vertex size and that flag.
    CLMapProxyMeshMgr(CRendDevice* device, int vertices_per_chunk, int indices_per_chunk, uint32_t format);
    // Releases every chunk.
    ~CLMapProxyMeshMgr() override;
    CLMapProxyMeshMgr(const CLMapProxyMeshMgr&) = delete;
    CLMapProxyMeshMgr& operator=(const CLMapProxyMeshMgr&) = delete;

    // Clears, then reads a "lm_geometry.dat" body → 1; 0 at a token of another kind, chunk sizes
    // other than the manager's, a wrong count or byte count, an index not below the vertices per
    // chunk or a short read (the chunks read so far stay).
    int Load(CIStream* stream);
    // Writes the body with every chunk → 1; 0 when a chunk cannot be locked or a write failed.
    int Save(COStream* stream);
    // Releases every chunk and restarts both id counters at 0.
    void Clear();

    // The device buffer of the chunk with the id, or null.
    t_vb_record* GetVBHandle(int id) const;
    t_ib_record* GetIBHandle(int id) const;
    // Locks the chunk → the address of the vertex (index), or null for an unknown id or a refused
    // lock. Unlock answers 1 also for an unknown id.
    void* LockVB(int first_vertex, int id);
    int UnlockVB(int id);
    uint16_t* LockIB(int first_index, int id);
    int UnlockIB(int id);
    // Gives a range back to the chunk; a chunk that becomes wholly free is released, and when its
    // list empties the next id of that kind restarts at 0 → 1, or 0 for an unknown id.
    int FreeVBRange(int first, int count, int id);
    int FreeIBRange(int first, int count, int id);

    int GetVBChunkCount() const;
    int GetIBChunkCount() const;
    int GetVerticesPerChunk() const { return m_vertices_per_chunk; }
    int GetIndicesPerChunk() const { return m_indices_per_chunk; }
    uint32_t GetVertexFormat() const { return m_format; }
    int GetVertexSize() const { return m_vertex_size; }
    int Has32BitIndices() const { return m_32bit_indices; }
    CRendDevice* GetDevice() const { return m_device; }

private:
    int ReadVBChunk(CIStream* stream, int id);
    int ReadIBChunk(CIStream* stream, int id);
    int WriteVBChunk(COStream* stream, int id);
    int WriteIBChunk(COStream* stream, int id);

    CRendDevice* m_device;
    int m_vertices_per_chunk;
    int m_indices_per_chunk;
    uint32_t m_format;
    int m_vertex_size;
    int m_32bit_indices = 0;
    // The chunks with their range allocators and device buffers, in id order.
    std::unique_ptr<CVBChunkAlloc> m_vb_chunks;
    std::unique_ptr<CIBChunkAlloc> m_ib_chunks;
};

class CLMapProxyMesh {
public:
    // A run of triangles with one material on one light-map page.
    struct t_subset {
        int16_t page = -1;
        int16_t tag = 0;             // carried into the render element's tag
        int16_t material = 0;        // index into the part mesh's material table
        uint16_t first_index = 0;    // counted from the proxy's first index
        uint16_t triangle_count = 0;
        uint16_t min_vertex = 0;     // lowest and highest vertex numbers used
        uint16_t max_vertex = 0;
        uint8_t flag = 0;            // stored and written back
    };
    // Flag: the proxy owns its vertex and index ranges and gives them back when destroyed.
    static constexpr uint32_t kOwnsRanges = 0x1;
    static constexpr int32_t kVersion = 4;

    // A proxy of the part mesh (null: none); the light-map vertex declaration comes from the
    // device (null: none, 0).
    CLMapProxyMesh(CMesh* mesh, CRendDevice* device);
    // Gives owned ranges back to the manager, then leaves the handle table.
    ~CLMapProxyMesh();
    CLMapProxyMesh(const CLMapProxyMesh&) = delete;
    CLMapProxyMesh& operator=(const CLMapProxyMesh&) = delete;

    // Reads a proxy-mesh record (fields absent from older versions keep their defaults) → 1; 0 at
    // a token of another kind or a negative count.
    int Read(CIStream* stream);
    // Writes the record as version 4 → 1, or 0 when a write failed.
    int Write(COStream* stream);
    // Looks up the chunks' device buffers → 1; 0 with the manager's Error when a chunk is missing
    // or a range of the proxy or of a subset lies outside its chunk.
    int Bind(CLMapProxyMeshMgr* manager);
    // The first lock of a bound proxy locks both chunks; every lock gives the address of vertex 0
    // of the vertex chunk, the vertex format and size and the address of the proxy's first index
    // → 1; 0 when unbound or a chunk refuses. read must be non-zero (internal error otherwise).
    int Lock(void** vertices, uint32_t* format, int* vertex_size, uint16_t** indices, int read);
    // The last unlock unlocks both chunks → 1; 0 when not locked.
    int Unlock();

    // Index count / 3.
    int GetTriangleCount() const { return m_index_count / 3; }
    // The first subset whose triangles hold the triangle number, or -1.
    int FindSubset(int triangle) const;

    const std::vector<t_subset>& GetSubsets() const { return m_subsets; }
    int GetVertexCount() const { return m_vertex_count; }
    int GetVertexChunk() const { return m_vertex_chunk; }
    int GetFirstVertex() const { return m_first_vertex; }
    int GetIndexCount() const { return m_index_count; }
    int GetIndexChunk() const { return m_index_chunk; }
    int GetFirstIndex() const { return m_first_index; }
    // The chunks' device buffers found by the last successful Bind, or null.
    t_vb_record* GetVB() const { return m_vb; }
    t_ib_record* GetIB() const { return m_ib; }
    CLMapProxyMeshMgr* GetManager() const { return m_manager; }
    // The part mesh while it lives, or null.
    CMesh* GetMesh() const;
    uint32_t GetVertexDecl() const { return m_vertex_decl; }
    int GetLockCount() const { return m_lock_count; }
    uint32_t GetFlags() const { return m_flags; }
    const CObjReferenceable& GetHandle() const { return m_handle; }

private:
    // Whether the proxy's ranges and its subsets' ranges lie inside the manager's chunks.
    bool RangesFit(const CLMapProxyMeshMgr* manager) const;

    CObjReferenceable m_handle;
    CObjRef m_mesh;
    CLMapProxyMeshMgr* m_manager = nullptr;
    std::vector<t_subset> m_subsets;
    int32_t m_vertex_count = 0, m_vertex_chunk = 0, m_first_vertex = 0;
    int32_t m_index_count = 0, m_index_chunk = 0, m_first_index = 0;
    t_vb_record* m_vb = nullptr;
    t_ib_record* m_ib = nullptr;
    int m_lock_count = 0;
    void* m_locked_vertices = nullptr;
    uint16_t* m_locked_indices = nullptr;
    uint32_t m_vertex_decl = 0;
    uint32_t m_flags = 0;
};
