// CAnimObject: the animated, renderable instance behind every model of the
// game (props, characters, weapons, the sky). It places meshes (parts) on the
// bones of its sequencer's skeleton, keeps a bone hierarchy with cached
// boxes, bone attachments of other animated objects, distance LODs and the
// visibility distance, and answers boxes, render atoms, line traces and
// collision queries on the current pose.
//
// Lifecycle: made empty (it takes a slot of the handle family "anim_object",
// 50000 slots; a full table leaves it without a handle and logs an Error);
// filled by Init from a model stream (anim_object_file.cpp: LoadModelFile,
// CreateFromModelFile), by Clone or by CreateFromMeshes; Clear (called by the
// destructor) releases meshes, parts, hierarchy, LODs and the sequencer.
// Every query that needs the pose calls the sequencer's AccessMatrixCache(1)
// first. Main thread only: a trace keeps its scratch in the object.
#pragma once

#include "anim/anim_sequencer.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/geometry/bounding_types.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "mesh/mesh_imports.h"
#include "mesh/meshes/mesh_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAnimObject;
class CEngineCore;
class CIStream;
class CMotionMixer;
class CRendDevice;
class COStream;

// The handle family of animated objects.
extern CObjRefFamily g_anim_object_family;

class CAnimObjectPartVisitor;
struct CRenderAtomRequest;

// What a collision query reports for each overlapping part (query flag REPORT_PARTS).
class IAnimCollidePartSink {
public:
    virtual ~IAnimCollidePartSink() = default;
    // → non-zero to stop the query.
    virtual int OnCollidePart(uintptr_t value1, uintptr_t value2, CMesh* mesh, uintptr_t extra) = 0;
};

// A collision query against one animated object, filled by the caller: the primitive in world
// space with the object's world matrix; the object sets the working primitive and matrix per part.
struct t_anim_collide_query {
    enum EFlags : uint32_t {
        BOX = 0x1,               // the primitive against the object's box
        PART_BOXES = 0x2,        // against the parts' meshes' oriented boxes
        MESHES = 0xC,            // against the parts' meshes (rigid ones)
        LOAD_BOX = 0x20,         // BOX uses the box computed at loading
        SKIP_SPECIAL = 0x80,     // navigation and camera meshes are skipped
        REPORT_PARTS = 0x1000000 // PART_BOXES reports every overlapping part to the sink
    };
    uint32_t flags = 0;
    BoundingVolume primitive;       // world space: sphere, axis-aligned or oriented box
    Matrix44 object_tm;             // the object's world matrix
    BoundingVolume work_primitive;  // the primitive in the space being tested
    Matrix44 work_tm;               // that space's world matrix
    CMesh::t_prim_query* mesh_query = nullptr;  // MESHES: handed to each part mesh
    int32_t result = 0;
    int32_t stop = 0;
    uint32_t tests = 0;
    IAnimCollidePartSink* sink = nullptr;
    uintptr_t value1 = 0, value2 = 0, extra = 0;
};

// Where CAnimObject::ReportPartMeshObjects hands the objects attached to part meshes.
class IAnimPartObjectSink {
public:
    virtual ~IAnimPartObjectSink() = default;
    // One object attached to a part's mesh, with the part's world matrix (object × part).
    virtual void ReportPartObject(CBaseObject* object, const Matrix44& world) = 0;
};

// It is the mesh library's part source of the triangle walk (MeshForEachTriangle).
class CAnimObject : public CBaseObject, public IMeshPartSource {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kHandleSlots = 50000;

    // Object flags (m_flags).
    enum EFlags : uint32_t {
        FLAG_SKINNED = 0x1,          // a part has a deformable mesh
        FLAG_TRACE_ONLY_PARTS = 0x2, // traces test only parts with PART_TRACE_ONLY
        FLAG_OCCLUSION_MESH = 0x8,   // a part mesh carries an attached object
        FLAG_NO_CD_SHAPES = 0x10,    // the configuration said "no_cd_shapes"
        FLAG_TIME_FROZEN = 0x20,     // SetTime does nothing
    };
    // Part flags.
    enum EPartFlags : uint32_t {
        PART_DISABLED = 0x1,
        PART_NOT_VISITED = 0x2,
        PART_TRACE_ONLY = 0x4,
        PART_NAVIGATION = 0x8,
    };

    struct t_node;
    struct t_part {
        int32_t index = 0;
        CSharedStr name;
        CSharedStr mesh_name;
        CMesh* mesh = nullptr;           // one reference held
        t_anim_bone* bone = nullptr;     // null when the skeleton has no bone of the name
        Matrix44 local;
        Matrix44 inv_local;
        int32_t local_is_identity = 1;
        uint32_t m_flags = 0;
        t_node* node = nullptr;
    };
    struct t_node {
        uint32_t m_flags = 0;  // bit 0: box valid
        t_anim_bone* bone = nullptr;
        t_part* part = nullptr;
        Vec3 box_min, box_max;
        std::vector<std::unique_ptr<t_node>> children;
    };
    struct t_bone_attachment {
        CAnimObject* object = nullptr;  // not owned
        t_anim_bone* bone = nullptr;
        Matrix44 offset;
    };
    struct t_lod {
        std::unique_ptr<CAnimObject> object;
        float distance = 0.0f;
    };

    explicit CAnimObject(CEngineCore* core);
    ~CAnimObject() override;
    CAnimObject(const CAnimObject&) = delete;
    CAnimObject& operator=(const CAnimObject&) = delete;

    // Releases attachments, meshes, parts, hierarchy, LODs, mixer and sequencer.
    void Clear();

    // ---- model streams and files (anim_object_file.cpp) ----
    // Reads a model stream into the empty object → 1; 0 with an Error (syntax errors name the
    // line); the object may then be partly filled and is only fit for deletion.
    int Init(CIStream* stream, int load_flag);
    // Writes the model stream (version 7) → 1 or 0.
    int Write(COStream* stream);
    // Loads the model file (prefix: "DATA\MODELS\" is put in front) → the object, or null. A text
    // model is written beside itself as ".mdl_bin" through a temporary file (converted 1); the
    // text file is kept. Paths with a ".." part or (prefixed) absolute ones are refused.
    static CAnimObject* LoadModelFile(const char* path, CEngineCore* core, int prefix, int* converted,
                                      int load_flag);
    // ".mdl_bin" first, then ".mdl"; the prefix is added unless the path starts with DATA\MODELS.
    static CAnimObject* CreateFromModelFile(const char* path, CEngineCore* core);
    // Reads the model's ".cfg" (visibility distance, LODs, "no_cd_shapes") → 1; 0 without one.
    int LoadConfig(const char* model_path);
    // Refuses a model path with a ".." part or an absolute start → 1 when it is safe.
    static int IsSafeModelPath(const char* path);

    // ---- queries ----
    CAnimSequencer* GetSequencer() { return m_sequencer.get(); }
    CEngineCore* GetCore() const { return m_core; }
    // The object's mixer, made on the first call by the core factory "motion_mixer"; null with an
    // Error when the core has no such factory.
    CMotionMixer* GetMotionMixer();
    void GetBoneNames(std::vector<std::string>* names);
    const char* GetRootBoneName();
    void SetMaxVisibilityDist(float distance) { max_visibility_dist = distance; }
    float GetMaxVisibilityDist() const { return max_visibility_dist; }
    int WasDrawn();
    // The sequencer's cache-valid flag; its evaluation count into *out when given.
    int GetPoseCacheState(int32_t* out_count);
    int SetTimeFrozen(int frozen);
    void GetRootMatrix(Matrix44* out);
    int32_t GetMemSize();
    t_part* FindPartByName(const char* name);
    // The part using the mesh, searched in LODs and bone attachments too; null when none.
    t_part* FindPartByKey(const CMesh* mesh);
    t_node* FindNodeByBone(const t_anim_bone* bone);
    void CollectMeshNames(std::vector<std::string>* names);
    void SetPartEnabled(t_part* part, int enable, int subtree);
    void SetNodeEnabled(t_node* node, int enable);
    void DeformSkinnedParts();
    // Frees the device buffers of the meshes of navigation parts (PART_NAVIGATION); their
    // collision models stay for the queries.
    void ReleaseNavigationBuffers();
    // Null when the bone does not exist.
    t_bone_attachment* AddBoneAttachment(CAnimObject* child, const Matrix44& offset, const char* bone_name);
    void RemoveBoneAttachment(t_bone_attachment* attachment);
    const std::vector<std::unique_ptr<t_bone_attachment>>& GetBoneAttachments() const { return m_attachments; }
    // Depth first: EnterNode, then VisitPart for parts without PART_NOT_VISITED, then the
    // children; then every bone attachment with parent × bone × offset → 1.
    int VisitParts(CAnimObjectPartVisitor* visitor, void* user, const Matrix44* parent);
    // ---- IMeshPartSource ----
    // AccessMatrixCache(1) of the sequencer and of the bone-attached objects' sequencers.
    void MakeBoneMatricesCurrent() override;
    // Every visited part with a mesh and a bone, attachments included: node = attachment placement
    // × bone matrix (the bone matrix for the object's own parts), local = the part's local matrix.
    void VisitParts(const t_visit& visit) override;
    // Changed: 1 when the sequencer took a new time; the frame box is invalidated when the time
    // moved more than 0.1 from the last invalidation → 1.
    int SetTime(float time, int* changed);
    void InvalidatePoseCache();
    int GetPartBox(t_node* node, Vec3* min, Vec3* max);
    int GetNodeBox(t_node* node, Vec3* min, Vec3* max);
    // 1 when computed now, 0 when cached; never fails (unit box without parts).
    int GetFrameAABB(Vec3* min, Vec3* max);
    // The bone matrix × local (the bone matrix alone for an identity local).
    Matrix44 PartMatrix(const t_part* part) const;
    // Shared cleanup of a mesh reference.
    static void ReleaseMesh(CMesh* mesh);

    // ---- render atoms (anim_object_render.cpp) ----
    // Resets the request's count, poses the bone-attached objects (unless RATOM_ANIMATIONS_FROZEN)
    // and collects the atoms → 1; 0 when the atom array ran full (what was written stays).
    int GetRenderAtoms(CRenderAtomRequest* request, const Matrix44& matrix);
    // Visibility distance, LOD, then the hierarchy and the attachments → 1, or 0 when full.
    int CollectAtoms(CRenderAtomRequest* request, const Matrix44& matrix);
    // The LOD for the distance: -1 without LODs or below every switch distance; the last for a
    // negative distance (or not a number).
    int SelectLod(float distance);
    // The LOD object of the index, or null.
    CAnimObject* GetLodObject(int index);
    // 1 when the node's projected size is below the request's detail threshold.
    int DetailCullNode(CRenderAtomRequest* request, t_node* node, const Matrix44& matrix);
    // The meshes that fill the depth buffer before the scene: every rigid mesh of a drawable part,
    // with its world matrix (object matrix × part matrix).
    void ListMeshesForZFill(const Matrix44& matrix, std::vector<std::pair<CMesh*, Matrix44>>* out);
    // With FLAG_OCCLUSION_MESH: every object attached to a part's mesh (CMesh::GetAttachment)
    // to the sink with object matrix × part matrix, on the current pose → 1 (at once without it).
    int ReportPartMeshObjects(IAnimPartObjectSink* sink, const Matrix44& matrix);
    // 1 when a part mesh carries an occluder object (FLAG_OCCLUSION_MESH).
    int HasOcclusionMesh() const { return (m_flags & FLAG_OCCLUSION_MESH) ? 1 : 0; }

    // ---- traces and collision queries (anim_object_trace.cpp) ----
    // Trace flags of TraceLine (the rest go to the meshes).
    enum ETraceFlags : uint32_t {
        TRACE_FIRST_HIT = 0x4,
        TRACE_BOX_ONLY = 0x10,
        TRACE_DISABLED_PARTS = 0x800,
        TRACE_NO_TRACE_ONLY_PARTS = 0x8000,
    };
    // The segment (model space) against the parts on the current pose → 1 on a hit (the nearest
    // to p0, or the first in hierarchy order with TRACE_FIRST_HIT) with the result filled; 0
    // leaves the result but its counters untouched. Not re-entrant on one object.
    int TraceLine(const Vec3& p0, const Vec3& p1, uint32_t flags, CMesh::t_trace_hit* result);
    // TraceLine of a world-space segment, brought into model space by the inverse world matrix.
    int LightTrace(const Vec3& p0, const Vec3& p1, const Matrix44& world, uint32_t flags,
                   CMesh::t_trace_hit* result);
    // Answers the query by its flags → 1 (the answer is in query->result).
    int Collide(t_anim_collide_query* query);

    // ---- copies, merges and debug views (anim_object_clone.cpp) ----
    // An independent instance: its own sequencer and skinned meshes, the same rigid meshes, the
    // LODs cloned; not the motion mixer nor the bone attachments.
    CAnimObject* Clone();
    // A one-bone object around the single mesh (its name the skeleton's, the bone's and the
    // part's; a registered skeleton of the name is reused) → it; null unless exactly one mesh.
    static CAnimObject* CreateFromMeshes(CEngineCore* core, const std::vector<CMesh*>& meshes, const char* name);
    // The boxes of every node with a valid box, children first.
    void DrawNodeBoxes(CRendDevice* device, uint32_t colour);
    // The material names of the named part's mesh appended → 1; 0 without such a part.
    int CollectPartMaterialNames(const char* part_name, std::vector<std::string>* names);
    // Each collision shape in list order through the shape service, in the colour (ARGB), under
    // the device's current transform; nothing without shapes or without a service.
    void DrawCollisionShapes(CRendDevice* device, uint32_t colour);
    // Hands every collision shape back to the shape service and drops the list.
    void ReleaseCDShapes();
    // The collision shapes (the physics engine's, see anim_imports.h); empty when the model has none.
    const std::vector<CBaseObject*>& GetCDShapes() const { return m_cd_shapes; }

    // "skeleton" → the sequencer's skeleton (consumed 1); else the base step.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    const std::vector<std::unique_ptr<t_part>>& GetParts() const { return m_parts; }
    const std::vector<CMesh*>& GetMeshes() const { return m_meshes; }
    t_node* GetRoot() { return m_root.get(); }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const std::vector<t_lod>& GetLods() const { return m_lods; }
    void GetLoadBox(Vec3* min, Vec3* max) const { *min = m_load_box_min, *max = m_load_box_max; }
    const CObjReferenceable& GetHandle() const { return m_handle; }

    float max_visibility_dist = 1e9f;

protected:
    // One shape entry of a model stream (name and body) → 1 (kept, or dropped when unusable),
    // -1 when the engine makes no shapes (the body skipped), 0 on a wrong token.
    int ReadCDShape(CIStream* stream, const std::string& prefix, const std::map<std::string, CMesh*>& meshes);
    int TraceNode(t_node* node, const Vec3& p0, const Vec3& p1);
    int IsTraced(const t_part* part) const;
    int CollideNode(t_node* node, t_anim_collide_query* query);
    int CollidePart(t_node* node, t_anim_collide_query* query);
    int OverlapParts(t_node* node, t_anim_collide_query* query);
    // The part's world matrix of the query (object × part) and the primitive in its space.
    Matrix44 QueryPartSpace(const t_part* part, const t_anim_collide_query* query, BoundingVolume* out);
    int CollectNodeAtoms(t_node* node, CRenderAtomRequest* request, const Matrix44& matrix);
    int CollectAttachmentAtoms(CRenderAtomRequest* request, const Matrix44& matrix);
    int AddSubsetAtoms(CRenderAtomRequest* request, CMesh* mesh, const Matrix44& world, int substitute);
    int AddMeshAtom(CRenderAtomRequest* request, CMesh* mesh, const Matrix44& world);
    // The node for the named bone and its subtree, from the sequencer's child names → 1; 0 when the
    // sequencer does not know a name.
    int BuildHierarchy(t_node* node, const char* bone_name);
    t_node* FindNodeIn(t_node* node, const t_anim_bone* bone);
    int VisitNode(t_node* node, CAnimObjectPartVisitor* visitor, void* user, const Matrix44* parent);
    // A value unique among live objects and mesh copies, for deformable mesh names.
    static uint32_t NextIdentity();
    // "%08X_" of NextIdentity.
    static std::string IdentityPrefix();

    CEngineCore* m_core;
    CObjReferenceable m_handle;
    std::unique_ptr<CAnimSequencer> m_sequencer;
    std::unique_ptr<CMotionMixer> m_motion_mixer;
    std::unique_ptr<t_node> m_root;
    std::vector<std::unique_ptr<t_part>> m_parts;
    std::vector<std::unique_ptr<t_bone_attachment>> m_attachments;
    std::vector<CMesh*> m_meshes;
    std::vector<CBaseObject*> m_cd_shapes;  // the shape service's shapes, one reference each
    uint32_t m_flags = 0;
    float m_pose_time = -1e9f;
    Vec3 m_load_box_min, m_load_box_max;
    Vec3 m_frame_box_min, m_frame_box_max;
    int32_t m_frame_box_valid = 0;
    std::vector<t_lod> m_lods;
    uint32_t m_trace_flags = 0;
    CMesh::t_trace_hit* m_trace_result = nullptr;
    double m_trace_best = 0.0;
};

// What CAnimObject::VisitParts calls.
class CAnimObjectPartVisitor {
public:
    virtual ~CAnimObjectPartVisitor() = default;
    // 0 aborts the walk of the hierarchy (bone attachments are still visited).
    virtual int VisitPart(CAnimObject::t_part* part, void* user, const Matrix44* parent) = 0;
    // 0 skips the node, its part and its subtree.
    virtual int EnterNode(CAnimObject::t_node* node, void* user) = 0;
};

// Merges the visible parts of placed objects into one mesh wrapped in a new one-bone object.
class CAnimObjectMerger : public CBaseObject {
public:
    // A part collected for merging.
    struct t_record {
        CAnimObject* object = nullptr;
        CMesh* mesh = nullptr;
        Matrix44 world;
    };
    using t_input = std::pair<CAnimObject*, Matrix44>;

    explicit CAnimObjectMerger(CEngineCore* core) : m_core(core) {}
    // Every visited part with a mesh of every input, with input world × bone × local, in order.
    void CollectParts(const std::vector<t_input>& inputs, std::vector<t_record>* out);
    // The merged object, or null: more vertices than the limit in mode 1, a failed mesh merge, or
    // more than one merged mesh (which CreateFromMeshes does not take).
    CAnimObject* Merge(const std::vector<t_input>& inputs, uint32_t vertex_format, const char* name, int mode,
                       int vertex_limit);
    int32_t GetVertexLimit() const { return m_vertex_limit; }

private:
    CEngineCore* m_core;
    int32_t m_vertex_limit = 65535;
};
