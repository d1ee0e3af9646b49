// CQuorvCDShapeRigid: the plug-in's rigid collision shape, an ordered list of placed primitives
// (boxes, spheres, cylinders, capsules, cones, vertical wall quads, triangle meshes) kept as
// ShapeRecords in the pool of the physics engine that made it (quorv_shape_records.h). For
// collisions and traces the list is compiled on demand into one CompiledShape block (Build, in
// quorv_cd_shape_build.cpp), which bodies, the narrow phase and the traces read directly.
//
// Lifecycle: made by CQuorvPhysicsEngine::CreateCDShape (or the factory "quorv_cd_shape_rigid",
// which takes the core's quorv engine as owner), which gives it a head record; filled by the add
// operations (each drops the tree); compiled by GetTree or Build, and the block stays valid until
// the next add, AddCopy, Invalidate, Build, Clear or destruction. Clear gives every record back
// and takes a new head: the shape is empty and usable. An engine destroyed before its shapes
// releases their records (ReleaseRecords): such a shape keeps no primitive and refuses adds.
// Ordinals address primitives in insertion order; an ordinal at or beyond the count finds nothing.
// A walk over the records uses the cursor of the head record: per-ordinal access and the compile
// do not nest on one shape. Main thread only.
#pragma once

#include "physics/iface/phys_shape.h"
#include "quorv/shape/quorv_shape_records.h"

#include <cstdint>
#include <memory>

class CQuorvPhysicsEngine;
struct t_trace_query;

class CQuorvCDShapeRigid : public CPhysCDShapeRigid {
    CV_DECLARE_RTTI()

public:
    static constexpr int kMaxMeshes = 8;
    // Bytes a primitive occupies in the pool, as the 32-bit design counted them.
    static constexpr int kRecordBytes = 116;
    // Words of the scratch block.
    static constexpr int kScratchWords = 13;
    // Bucket limit of the compiled tree.
    static constexpr int kBucketLimit = 10;

    // Takes a head record from the owner's pool; the owner must be given (the engine does).
    explicit CQuorvCDShapeRigid(CQuorvPhysicsEngine* owner);
    // Releases every record (and mesh array) without taking a new head.
    ~CQuorvCDShapeRigid() override;

    // ---- the base's slots ----
    // Primitive count x 116.
    int GetPrimitiveDataSize() override { return m_primCount * kRecordBytes; }
    // Traces the query's segment (shape frame) through the compiled tree → 1 with the hit record
    // filled (position, face, material, object words), 0 without a tree or a hit (record untouched).
    int TraceSegment(t_trace_query* query) override;
    int GetPrimitiveCount() override { return m_primCount; }
    int AddBox(const Vec3* size) override;
    int AddSphere(float radius) override;
    int AddCylinder(float radius, float height) override;
    int AddCone(float radius, float ignored, float height) override;
    // One mesh from indexed vertices (format 8) → its ordinal; -1 with an Error naming the shape,
    // nothing added, for a ninth mesh, fewer than three indices, an index outside the vertex_count
    // vertices or another format. Each triangle's flags word is the mesh's triangle tag.
    int AddMesh(const Vec3* vertices, int vertex_count, int format, const int32_t* indices, int index_count,
                CMesh* mesh, int extra) override;
    // A mesh from 48-byte triangle records (the last partial record ignored) → its ordinal; tags get
    // index 0 and mesh slot 0 (material bytes and flags kept), every code word is the triangle's;
    // -1 with an Error for fewer than 48 bytes. Takes no mesh slot.
    int AddMeshTriangles(const void* records, unsigned bytes) override;
    // ECDShapePrimKind: box 0, sphere 1, cylinder 2, cone 3, mesh 5; 6 for others or none.
    int GetPrimitiveKind(int index) override;
    // The getters answer 0 for a primitive of another kind or none.
    int GetBoxSize(int index, Vec3* size) override;
    int GetSphereRadius(int index, float* radius) override;
    int GetCylinder(int index, float* radius, float* height) override;
    int GetCone(int index, float* radius, float* ignored, float* height) override;
    // Not supported: -1.
    int AddMeshAlt(const Vec3*, int, int, const int32_t*, int, CMesh*, int) override;
    // 48 x the triangle count of a mesh primitive, else 0.
    int GetMeshTriangleDataSize(int index) override;
    // Copies a mesh primitive's triangle records → 1; 0 for another kind.
    int GetMeshTriangleData(int index, void* out) override;
    int GetMeshTriangleCount(int index, int* out) override;
    // A mesh triangle's vertices (mesh frame) → 1; 0 for another kind or a triangle index outside
    // the mesh.
    int GetMeshTriangle(int index, int triangle, float* out) override;
    // The transform is stored as given; the tree stays until Invalidate or Build.
    int SetPrimitiveTM(int index, const Matrix44* tm) override;
    int GetPrimitiveTM(int index, Matrix44* out) override;
    // The low 16 bits of the material word → 1; 0 without the primitive.
    int SetPrimitiveMaterial(int index, int material) override;
    // The low 16 bits; 0xFFFF (-1) without the primitive.
    int16_t GetPrimitiveMaterial(int index) override;
    // The tree's bounds (GetBounds).
    int GetTreeBounds(Vec3* minimum, Vec3* maximum) override { return GetBounds(minimum, maximum); }
    // Gives every record back and takes a new head: an empty, usable shape (meshes bound by Read
    // are forgotten too). Nothing more once the engine is gone.
    void Clear() override;

    // ---- own operations ----
    // Appends a copy of the source's primitive (words 0-26) → the new ordinal; -1 (nothing added,
    // the tree dropped all the same) without such a primitive. A mesh's triangles are copied and
    // take a mesh slot of their own (the source slot's mesh); -1 with an Error when none is left.
    int AddCopy(CQuorvCDShapeRigid* source, int index);
    int AddCapsule(float radius, float height);
    int AddWall(const Vec3* p0, const Vec3* p1, float height);
    // Change the last added primitive → 1; 0 for an empty shape.
    int SetLastFlags(uint32_t flags);
    int SetLastTM(const Matrix44* tm);
    int SetLastMaterial(int material);

    // The compiled block, built when there is none; null when the build fails.
    const CompiledShape* GetTree();
    // The scratch block, made when there is none (only while a tree exists); null otherwise.
    int32_t* GetScratch();
    // The tree's bounds → 1; 0 (outputs untouched) without a tree (none is built).
    int GetBounds(Vec3* minimum, Vec3* maximum);
    // The axis-aligned box around the tree's bounds under the 3x4 rows of the matrix → 1; 0 without
    // a tree.
    int GetTransformedBounds(const float* matrix, Vec3* minimum, Vec3* maximum);
    // Centre and half extents (6 floats) of those boxes → 1; 0 without a tree.
    int GetBoundsBox(float* box);
    int GetTransformedBoundsBox(const float* matrix, float* box);
    // Frees the tree and the scratch block.
    void Invalidate();
    void FreeTree();
    // Compiles the primitives into a new tree → 1; 0 (no tree) for a released or empty shape or a
    // failed build.
    int Build();
    void FreeScratch();
    // A new scratch block (contents undefined) → 1; 0 without a tree.
    int CreateScratch();

    // Writes the winning record's identification into the query's hit record: face index (a
    // triangle's tag index, else -1), material index (the tag's material byte), the mesh and the
    // word after it null and 0 → 1. The world ray cast stores the object hit afterwards.
    static int FillTraceHit(const int32_t* record, t_trace_query* query);

    // The record of an ordinal (a walk with the head's cursor), or null; valid until the next add.
    ShapeRecord* GetPrim(int index);
    // The last added record, or null.
    ShapeRecord* GetLastPrim();
    // Gives every record back without taking a new head (destruction; the engine's end): no owner
    // and no head afterwards.
    void ReleaseRecords();

    CQuorvPhysicsEngine* GetOwner() const { return m_owner; }
    int GetHead() const { return m_head; }
    int GetMeshCount() const { return m_meshCount; }
    CMesh* GetMesh(int slot) const { return slot >= 0 && slot < m_meshCount ? m_meshes[slot] : nullptr; }
    int GetMeshOrdinal(int slot) const { return slot >= 0 && slot < m_meshCount ? m_meshOrdinals[slot] : -1; }
    // The pool's array of the owner, or null when the shape is released.
    CShapeRecordPool* Pool() const;

    // The link-time registration of the factory "quorv_cd_shape_rigid".
    static int RegisterFactory(CEngineCore* core);

private:
    // A record with the code, the parameters and the identity transform (flags, material and
    // reserved 0).
    static ShapeRecord NewRecord(int32_t code, const float* params, int count);
    // Appends the record (Invalidate first) → its ordinal; -1 with an Error on a released shape.
    int Append(const ShapeRecord& record);
    // A triangle array for a mesh add, or null with an Error (a released shape, no memory).
    std::unique_ptr<t_triangle_record[]> NewTriangles(int32_t count);
    // Appends a mesh record owning the triangles → its ordinal.
    int AppendMesh(std::unique_ptr<t_triangle_record[]> triangles, int32_t count);
    // Whether the shape holds its head (an Error saying why not when `what` is given).
    bool HasHead(const char* what);
    // The record of the ordinal when it has the code, else null.
    ShapeRecord* PrimOfCode(int index, int32_t code);
    const char* NameText() { return GetName() ? GetName() : ""; }
    // Writes the compiled records of every primitive into buffer → the words written.
    int32_t CompileRecords(int32_t* buffer, int* records, int* weight);
    // The serialised tree over `count` compiled records, after the block's head, made by the
    // engine's builder → 1; 0 (block empty) when the builder makes none.
    int BuildTree(const int32_t* records, int count, std::unique_ptr<int32_t[]>* block);

    CQuorvPhysicsEngine* m_owner;
    int32_t m_head = -1;
    int32_t m_primCount = 0;
    CMesh* m_meshes[kMaxMeshes] = {};
    int32_t m_meshOrdinals[kMaxMeshes] = {};
    int32_t m_meshCount = 0;
    std::unique_ptr<int32_t[]> m_tree;
    std::unique_ptr<int32_t[]> m_scratch;
};

inline CRTTI CQuorvCDShapeRigid::ms_rtti("CQuorvCDShapeRigid", sizeof(CQuorvCDShapeRigid), &CPhysCDShapeRigid::ms_rtti);
