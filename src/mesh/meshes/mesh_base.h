// CMesh: the abstract mesh that every renderable, traceable or collidable
// piece of geometry goes through. A mesh holds vertices in an engine vertex
// format and a triangle index list (kept by the concrete class behind the
// lock operations), materials that bind a shader to a range of triangles,
// per-triangle material indices and tags, a cached bounding box and a
// collision model for ray traces and primitive queries (mesh_collision.cpp).
//
// A mesh is a CRefObj filed with its server (the animation engine's mesh
// server, CoreMeshServer) under its name on its first AddRef, and has a weak
// handle in the "mesh" family (50000 slots; a full table leaves a new mesh
// without one). The colliders that answer traces are shared by all meshes:
// the first mesh makes them, the last one deletes them. Shaders are loaded,
// referenced and released through the core (nothing without a core).
// Bad data from files (indices past the vertices, material indices past the
// materials, ranges past the index list) gets 0 and an error line naming the
// mesh. Main thread only.
#pragma once

#include "core/refobj/ref_obj.h"
#include "foundation/geometry/bounding_types.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "render/render_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCollKitMesh;
class CCollKitModel;
class CIndexBuffer;
class CIStream;
class CMeshLMapPatches;
class COStream;
class CShader;
class CVertexBuffer;
struct t_ib_record;
struct t_vb_record;

// The handle family of meshes.
extern CObjRefFamily g_mesh_family;

// The mesh server of the animation engine, or null without a core or an animation engine.
CRefObjServer* CoreMeshServer();

// Trace and query flags, shared by every trace and primitive query.
enum EMeshTraceFlags : uint32_t {
    MESH_TRACE_TWO_SIDED = 0x1,        // hits on back faces count
    MESH_TRACE_NORMAL = 0x2,           // compute the hit face's normal
    MESH_TRACE_FIRST_HIT = 0x4,        // stop at the first accepted triangle
    MESH_QUERY_IDS_ONLY = 0x8,         // primitive query: triangle identities only
    MESH_QUERY_FIRST = 0x10,           // primitive query: stop after the first triangle
    MESH_QUERY_NOCOLLISIONS = 0x40,    // primitive query: include triangles of shaders with SURFACE_NOCOLLISIONS
    MESH_TRACE_ALL_HITS = 0x80,        // ray query: every hit up to the query's capacity
    MESH_TRACE_NORMAL2 = 0x100,        // traces: compute the face normal (as 0x2)
    MESH_QUERY_UNTRANSFORMED = 0x100,  // primitive query: positions as stored
    MESH_TRACE_REVERSED = 0x200,       // the second and third corner of every triangle swap places
    MESH_QUERY_NORMALS = 0x200,        // primitive query: report the corners' normals
    MESH_TRACE_SKINNED = 0x8000,       // deformable mesh: trace the skinned positions
    MESH_TRACE_SKIP_ALPHA = 0x20000,   // ray query: skip (and count) triangles of alpha-tested or -blended shaders
    MESH_TRACE_SKIP_NO_LOF = 0x40000,  // ray query: skip (and count) triangles of SURFACE_DONT_BLOCK_LOF shaders
    MESH_TRACE_BONE = 0x200000,        // deformable mesh: report the bone weighing most on the hit triangle
};

// The most vertices a mesh with 16-bit indices holds: every index names one. The record readers
// and the merge share it.
constexpr int kMesh16BitMaxVertices = 65536;

class CMesh : public CRefObj {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kHandleSlots = 50000;

    // The options word.
    enum EOptions : uint32_t {
        OPTION_SYSTEM_MEMORY = 0x1,         // buffers in system memory
        OPTION_NO_COLLISION = 0x2,          // build no collision model after loading
        OPTION_NO_OPTIMIZE = 0x4,           // do not optimise after loading
        OPTION_NAVIGATION_MESH = 0x28,      // marks the model reader sets on "NAVIGATION_MESH" parts
        OPTION_CAMERA_MESH = 0x30,          // ... and on "CAMERA_MESH" parts
        OPTION_KEEP_MATERIAL_ORDER = 0x80,  // neither sort nor group the materials after loading
    };
    // Material groups.
    enum EGroup { GROUP_PLAIN, GROUP_CLASS1, GROUP_CLASS2, GROUP_COUNT };

    // A shader bound to a range of triangles. Pointer-wide: the 32-bit design's fourteen words
    // held the shader object in one word; here the record is name, handle, shader pointer,
    // ranges, box and class byte.
    struct t_material {
        CSharedStr name;                 // the shader path as written in the mesh record
        ShaderHandle shader_handle = 0;  // from the core's shader services
        CShader* shader = nullptr;       // the shader of that handle
        int32_t first_index = 0;         // of the material's triangles in the index list
        int32_t triangle_count = 0;
        int32_t min_vertex = 0;  // lowest and highest vertex index its triangles use
        int32_t max_vertex = 0;
        Vec3 box_min{1e9f, 1e9f, 1e9f};
        Vec3 box_max{-1e9f, -1e9f, -1e9f};
        uint8_t class_bits = 0;  // bit 0: alpha tested, bit 1: alpha blended (ClassifyMaterials)
    };

    // One run of materials drawn with one call.
    struct t_draw_batch {
        int32_t first_material = 0;
        int32_t material_count = 0;
        int32_t first_index = 0;
        int32_t triangle_count = 0;
        int32_t min_vertex = 0;
        int32_t max_vertex = 0;
    };

    // What a trace hit. The scene's hit record embeds this one first.
    struct t_trace_hit {
        Vec3 point;
        Vec3 normal;  // unit length, written only when asked (0x2, 0x100)
        float u = 0.0f, v = 0.0f;
        int32_t triangle = 0;
        uint32_t tag = 0;       // GetTriangleTag of the triangle
        int32_t sub_part = 0;   // 0, or the bone of a deformable mesh
        CMesh* mesh = nullptr;  // set by TraceLine and TraceLine2
        int32_t cleared = 0;    // set to 0 by TraceLine and TraceLine2
        // Statistics: the tree traces add the collider's triangle and node tests; the
        // brute-force traces count every triangle they test in volume_tests.
        uint32_t prim_tests = 0;
        uint32_t volume_tests = 0;
    };

    // A line trace from *start to *end.
    struct t_trace_query {
        const Vec3* start = nullptr;
        const Vec3* end = nullptr;
        uint32_t flags = 0;
        t_trace_hit* hits = nullptr;  // one record, or capacity records with MESH_TRACE_ALL_HITS
        int32_t capacity = 0;
        int32_t count = 0;               // hits written in all-hits mode
        uint32_t skipped_no_lof = 0;     // triangles MESH_TRACE_SKIP_NO_LOF skipped
        uint32_t skipped_alpha = 0;      // triangles MESH_TRACE_SKIP_ALPHA skipped
    };

    // A touched triangle of a primitive query.
    struct t_prim_triangle {
        Vec3 positions[3];
        Vec3 normals[3];  // written with MESH_QUERY_NORMALS
        int32_t triangle = 0;
        CMesh* mesh = nullptr;
        uintptr_t user_value = 0;
    };
    struct t_prim_identity {
        int32_t triangle = 0;
        CMesh* mesh = nullptr;
        uintptr_t user_value = 0;
    };
    // A sphere, box or oriented-box query; results accumulate across meshes.
    struct t_prim_query {
        t_prim_triangle* triangles = nullptr;
        t_prim_identity* identities = nullptr;  // with MESH_QUERY_IDS_ONLY
        int32_t capacity = 0;
        int32_t count = 0;
        // The primitive: kind BOUNDING_SPHERE (centre, radius), BOUNDING_AABB (min, max) or
        // BOUNDING_OBB (an ObbRecord: axis rows with the centre, half extents).
        const BoundingVolume* primitive = nullptr;
        uint32_t flags = 0;
        uint32_t prim_tests = 0;
        uint32_t volume_tests = 0;
        uintptr_t user_value = 0;   // copied to every output
        int32_t stopped = 0;        // set when MESH_QUERY_FIRST stopped the query
        const Matrix44* transform = nullptr;  // rows 0-2 place the positions; null keeps them
    };

    // A mesh filed with the server on its first reference (may be null: system-memory meshes).
    explicit CMesh(CRefObjServer* server);
    ~CMesh() override;
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    // ---- CRefObj ----
    const char* GetName() override { return m_name.GetText(); }
    // The case-sensitive Crc32 of the name, 0 without one (keys decals and fragile surfaces).
    uint32_t GetNameCRC() const { return m_name.GetCrc(); }
    int32_t GetRefCount() override { return m_ref_count; }
    void SetRefCount(int32_t count) override { m_ref_count = count; }

    // ---- contents ----
    // Releases everything of the base: materials (their shaders), tags, triangle materials, the
    // attachment, the collision model and its arrays → 1. Concrete classes free their own data
    // first.
    virtual int Clear();
    // Copies format, vertex size, matrix, names, the class-1 flag, options, materials (shaders
    // referenced again), triangle materials and tags, groups and the collision arrays → 1. The
    // source must have no collision model (assertion).
    virtual int CopyFrom(CMesh* source);
    virtual int SetName(const char* name);
    virtual const char* GetPartName() { return m_part_name.GetText(); }
    virtual int SetPartName(const char* name);
    // Reads or writes the mesh record → 1 or 0.
    virtual int Init(CIStream* stream) = 0;
    virtual int Save(COStream* stream) = 0;
    // Creates the vertex storage, the index storage (triangles = count / 3), or both → 1 or 0.
    virtual int AllocVertices(int count, uint32_t format) = 0;
    virtual int AllocIndices(int count, int use_32bit) = 0;
    virtual int Create(int vertex_count, int triangle_count, uint32_t format) = 0;
    virtual int IsDeformable() = 0;
    // Bytes the mesh holds.
    virtual int GetMemorySize() = 0;
    virtual int GetNumVertices() = 0;
    virtual int GetNumTriangles() = 0;
    // Lock flags: 0 for writing, 1 for reading. Each lock pairs with its unlock.
    virtual void* LockVertices(int* out_stride, uint32_t flags) = 0;
    virtual int UnlockVertices(uint32_t flags) = 0;
    virtual void* LockIndices(int* out_index_size, uint32_t flags) = 0;
    virtual int UnlockIndices(uint32_t flags) = 0;
    virtual uint32_t GetFVF() = 0;
    virtual int GetVertexSize();
    // The triangle's tag; 0 without tags or for a triangle outside the mesh.
    virtual uint16_t GetTriangleTag(int triangle);
    // → 1; 0 without tags or for a triangle outside the mesh.
    virtual int SetTriangleTag(int triangle, uint16_t tag);
    // Locks vertices and indices (16-bit, or 32-bit for Lock32) → 1 or 0.
    virtual int Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride,
                     uint32_t* format, uint32_t flags) = 0;
    virtual int Lock32(void** vertices, int* vertex_count, uint32_t** indices, int* index_count, int* stride,
                       uint32_t* format, uint32_t flags) = 0;
    virtual int Unlock(uint32_t flags) = 0;
    virtual void InvalidateBBox() { m_box_valid = 0; }
    // The cached box, else the box of the collision vertices (1e9 .. -1e9 without any), cached.
    virtual void GetBBox(Vec3* min, Vec3* max);
    // Whether the mesh is occluder geometry (merged into the scene's static occluder mesh); the
    // meshes of animated models answer it, no mesh here.
    virtual int IsOccluder() { return 0; }

    // ---- materials ----
    virtual int GetMaterialCount() { return int(m_materials.size()); }
    // Null for a material outside the list.
    virtual const char* GetMaterialName(int material);
    virtual void SetMaterialShaderHandle(int material, ShaderHandle handle);
    virtual void SetMaterialName(int material, const char* name);
    // Releases the old materials' shaders and takes the list; each shader is referenced once more.
    virtual void SetMaterials(const std::vector<t_material>& materials);
    // Stores one value per triangle (16 bits each) → 1; 0, keeping the old ones, for a list of
    // another length than GetNumTriangles.
    virtual int SetTriangleMaterials(const std::vector<int32_t>& materials);
    virtual int SetTriangleTags(const std::vector<int32_t>& tags);
    // Appends each material's name ("" for none).
    virtual void GetMaterialNames(std::vector<std::string>* names);
    // Creates count empty materials → 1; the mesh must have none (assertion).
    virtual int AllocMaterials(int count);

    // ---- traces (mesh_collision.cpp) ----
    // A single-hit trace from start to end through the tree → 1 on a hit.
    virtual int TraceLine2(const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit);
    // RayQuery; a hit record gets the mesh and 0 in `cleared` → 1 on a hit.
    virtual int TraceLine(t_trace_query* query);
    // The used vertices and the indices renumbered to them, positions and normals transformed by
    // the matrix (rows 0-2) → 1; 0 when the lock is refused.
    virtual int ExtractTransformed(std::vector<uint8_t>* out_vertices, int* out_vertex_count,
                                   std::vector<uint16_t>* out_indices, const Matrix44& matrix);
    virtual int Optimize() { return 1; }
    // Frees the device vertex and index buffers of the meshes that hold them; the collision model,
    // materials and counts stay, so traces and queries go on while drawing and locks find nothing
    // → 1; 0, keeping them, while a lock is open. Nothing to free here (system-memory meshes).
    virtual int ReleaseDeviceBuffers() { return 1; }
    // The vertices converted to the format into a buffer the caller owns → 1; 0 when the lock is
    // refused or the conversion fails.
    virtual int GetVerticesAs(uint32_t format, std::vector<uint8_t>* out_vertices, int* out_count);
    // The light-map UV patch set, built on the first call and kept until Clear (a mesh that
    // cannot be charted gets a set without patches).
    virtual CMeshLMapPatches* GetLMapUVPatches();
    virtual int SetUserValue(uintptr_t value);
    // Takes ownership; the previous attachment is deleted.
    virtual int SetAttachment(CBaseObject* object);
    // BuildCollisionModel's answer.
    virtual int CreateCollisionModel(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                                     int index_count);
    virtual void ReleaseCollision() { ReleaseCollisionModel(); }
    virtual int CollidePrimitive(t_prim_query* query) { return PrimitiveQuery(query); }
    // Bytes of the collision model (0 without one) and of the collision arrays.
    virtual int GetCollisionModelSize();
    virtual int GetCollisionDataSize();
    // The unpacked normals of the triangle's three render vertices; nothing for a triangle outside.
    virtual void GetTriangleNormals(int triangle, Vec3* first, Vec3* second, Vec3* third);
    virtual int BuildCollisionData(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                                   int index_count);
    // Appends the material's indices → 1; 0 for a material outside the list, a range past the
    // index list or a refused lock.
    virtual int GetMaterialIndices16(int material, std::vector<uint16_t>* indices);
    virtual int GetMaterialIndices32(int material, std::vector<uint32_t>* indices);
    // Nothing here; the deformable mesh skins itself.
    virtual void Deform(int force, int key);
    // Class bits of each material from its shader, and the three groups → 1.
    virtual int ClassifyMaterials();
    // Materials by class, then first index; triangle materials follow → 1.
    virtual int SortMaterials();
    // The readers' order: classes from the shaders, materials sorted by them, groups of the sorted
    // list → 1.
    int SortClassifiedMaterials();
    virtual int UpdateMaterialFlags();
    // Tests every triangle of the arrays (positions at index * stride; 32- or 16-bit indices)
    // → 1 on a hit.
    virtual int TraceLineBruteForce2(const void* positions, const uint32_t* indices, int stride, int triangle_count,
                                     const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit);
    virtual int TraceLineBruteForce(const void* positions, const uint16_t* indices, int stride, int triangle_count,
                                    const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit);
    // An oriented box fitted to the collision vertices (rows 0-2 unit axes with the centre in
    // elements 3, 7, 11, row 3 the half extents and 1) and their bounding sphere; either may be
    // null → 1. 0, with nothing written, for a mesh without collision vertices (an Error when
    // no box fits them).
    virtual int GetBoundingVolumes(ObbRecord* box, float sphere[4]);
    // Welds the positions (tolerance 0.001) and builds the tree over them, copies the indices and
    // packs one normal per vertex → 1 (also with a null array: nothing done). 0, with nothing
    // built and an error line naming the mesh, for an index past the vertices or a format
    // without positions.
    virtual int BuildCollisionModel(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                                    int index_count);
    virtual void ReleaseCollisionModel();
    // Tree traces and primitive queries; a mesh without a collision model answers 0, writing nothing.
    virtual int RayQuery(t_trace_query* query);
    // → 1; 0 when the output is full (what was written stays).
    virtual int PrimitiveQuery(t_prim_query* query);

    // ---- used by the readers and the renderer ----
    // The group's batches → 1; 0 when they do not fit. Group 2 is a programming error.
    int GetDrawBatches(int group, t_draw_batch* batches, int* out_count, int capacity);
    // Each material's box over its triangles' positions → 1; 0 without materials or locks.
    int ComputeMaterialBBoxes();
    // Writes the triangles material by material into destination, moves each material's first
    // index to its new place, and reorders tags and triangle materials alike → 1.
    int ReorderIndicesByMaterial(const uint16_t* source, uint16_t* destination);

    // ---- fields others read ----
    const CObjReferenceable& GetHandle() const { return m_handle; }
    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    const Matrix44& GetMatrix() const { return m_matrix; }
    void SetMatrix(const Matrix44& matrix) { m_matrix = matrix; }
    uintptr_t GetUserValue() const { return m_user_value; }
    CBaseObject* GetAttachment() const { return m_attachment.get(); }
    // The device vertex buffer of the concrete class, or null (system-memory meshes).
    t_vb_record* GetDeviceVertexBuffer() const { return m_vertex_buffer; }
    const t_material& GetMaterial(int material) const { return m_materials[size_t(material)]; }
    int GetGroupFirst(int group) const { return m_group_first[group]; }
    int GetGroupCount(int group) const { return m_group_count[group]; }
    int HasClass1Materials() const { return m_has_class1; }
    int GetTriangleMaterial(int triangle) const;
    bool HasCollisionModel() const { return m_coll_model != nullptr; }
    // The welded collision vertices and their triangles (three indices each).
    const std::vector<Vec3>& GetCollisionVertices() const { return m_coll_vertices; }
    const std::vector<uint32_t>& GetCollisionTriangles() const { return m_coll_triangles; }

protected:
    // The base's share of GetMemorySize.
    int BaseMemorySize();
    // Frees the concrete class's device buffers and forgets their records → 1; 0, keeping them,
    // when locked is set (mesh_device_buffers.cpp).
    int DropDeviceBuffers(int locked, std::unique_ptr<CVertexBuffer>& vb, std::unique_ptr<CIndexBuffer>& ib);
    // The shader of the triangle's material, or null (no triangle materials, a material index
    // outside the list, or a material without shader).
    CShader* TriangleShader(uint32_t triangle) const;
    // Fills a hit's common fields from the collision triangle (normal when asked).
    void FillHit(t_trace_hit* hit, uint32_t triangle, const Vec3& point, float u, float v, uint32_t flags,
                 const Vec3 corners[3]);
    void ReleaseMaterials();
    // The brute-force traces over indices of either width.
    template <class TIndex>
    int TraceBruteForce(const void* positions, const TIndex* indices, int stride, int triangle_count,
                        const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit);

    CObjReferenceable m_handle;
    uint32_t m_format = 0;
    int32_t m_vertex_size = 0;
    void* m_locked_vertices = nullptr;
    void* m_locked_indices = nullptr;
    int32_t m_box_valid = 0;
    Vec3 m_box_min, m_box_max;
    Matrix44 m_matrix;  // stored with the mesh, not applied by it
    CSharedStr m_name;
    CSharedStr m_part_name;
    int32_t m_ref_count = 0;
    std::vector<t_material> m_materials;
    int32_t m_group_first[GROUP_COUNT] = {-1, -1, -1};
    int32_t m_group_count[GROUP_COUNT] = {};
    std::vector<uint16_t> m_triangle_tags;
    std::vector<uint16_t> m_triangle_materials;
    t_vb_record* m_vertex_buffer = nullptr;  // the concrete class's device buffers
    t_ib_record* m_index_buffer = nullptr;
    uint32_t m_d3d_fvf = 0;
    int32_t m_has_class1 = 0;
    uint32_t m_options = 0;
    uintptr_t m_user_value = 0;  // pointer-wide: users may keep an address here
    std::unique_ptr<CBaseObject> m_attachment;
    std::unique_ptr<CMeshLMapPatches> m_lmap_patches;
    std::unique_ptr<CCollKitModel> m_coll_model;
    std::unique_ptr<CCollKitMesh> m_coll_mesh;
    std::vector<uint32_t> m_coll_triangles;
    std::vector<Vec3> m_coll_vertices;
    std::vector<uint16_t> m_packed_normals;
    std::vector<uint16_t> m_render_indices;
};
