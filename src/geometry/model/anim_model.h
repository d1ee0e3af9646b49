// CAnimModel: the scene node that places one model in the world (props,
// buildings, characters, vehicles): an animated object loaded from a model
// file through the model cache, with its sub-material table and its
// light-map node, its physics object and its animation container. Scene files name
// it by the factory "model"; its record names the model file.
//
// Lifecycle: made by the factory or by Clone and named "CAnimModel_0x%08X"
// with a per-process counter; Init reads the record and loads the model (a
// model that does not load falls back to a recorded substitute, then to
// "SYSTEM\mdl_not_loaded.mdl_bin"; without even that the node keeps no model
// and answers every query harmlessly); the renderer asks it for render atoms
// each pass; LoadModel may replace the model at any time, giving the old
// one's cache reference back first; the destructor releases everything the
// node owns. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/strings/shared_str.h"
#include "render/render_types.h"
#include "scene/object/geometry_node.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAnimSequencer;
class CMeshLMap;
class CModelLightNode;
class IMeshLightNode;
class CModelAnimContainer;
class CPhysObjBase;
class CPhysSimCtx;
class CShader;
class CModelCacheIface;
class CNTuple;
class CSubMatTable;
struct CRenderAtom;
struct CRenderAtomRequest;

// The world matrix of a wind-swayed model (SYS_WIND_SWAY) at the time, with the scene's
// "Vegetation\amplitude" and "Vegetation\spatial freq": turned by noise of its position and time.
Matrix44 ApplyWindSway(const Matrix44& world, float time, float amplitude, float frequency);

class CAnimModel : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "model";
    static constexpr int32_t kRecordVersion = 5;
    static constexpr int32_t kOldestVersion = 3;
    // The model a node takes when its own and every substitute fail to load.
    static constexpr const char* kNotLoadedModel = "SYSTEM\\mdl_not_loaded.mdl_bin";
    // The name written for a node without a model name.
    static constexpr const char* kDummyModel = "dummy.mdl";
    // Run-time state bits of the node.
    enum ERtFlags : uint32_t {
        RT_OCCLUDER_MODEL = 0x1000,     // the model has an occlusion mesh
        RT_PHYSICS_DISABLED = 0x200,    // "disable_physics": a static physics object
        RT_NO_DEFAULT_ANIM = 0x100,     // the default animation is not started
        RT_WIREFRAME = 0x40000,
        RT_HIGHLIGHT_RED = 0x80000,
        RT_AI_MARKED = 0x10000000,
    };
    // Persistent flags the model reads.
    enum ESysFlags : uint32_t {
        SYS_LIGHT_ENV_NON_BLOCKER = 0x2000,
        SYS_NO_LINE_OF_SIGHT_BLOCK = 0x800000,  // line-of-sight traces pass through
        SYS_WIND_SWAY = 0x1000000,
        SYS_PHYS_FLAG2_CLEAR = 0x10,    // a static body without a record still clears flag 2
        SYS_NEVER_PHYSICAL = 0x200000,
        SYS_FORCED_PHYSICS = 0x20000000,  // a switched-on dynamic body whatever the record says
    };
    // Trace-query flags the model reads.
    static constexpr uint32_t kTraceBox = 0x400000;
    static constexpr uint32_t kTraceLineOfSight = 0x20000;
    // Built-in (debug) shader indices.
    enum EDebugShader : int {
        DEBUG_SHADER_LOD0 = 2,
        DEBUG_SHADER_PHYS_WORLD = 6,
        DEBUG_SHADER_PHYS_ANIMBODY = 7,
        DEBUG_SHADER_PHYS_RIGIDBODY = 8,
        DEBUG_SHADER_PHYS_SOBSTACLE = 9,
        DEBUG_SHADER_PHYS_RAGDOLL = 10,
        DEBUG_SHADER_PHYS_CAR = 11,
        DEBUG_SHADER_WIREFRAME = 12,
        DEBUG_SHADER_RED = 13,
        DEBUG_SHADER_GREEN = 14,
        DEBUG_SHADER_BLUE = 15,
        kBatchColours = 7,  // red, green, blue, cyan, magenta, yellow, white: 13-19
    };

    explicit CAnimModel(CScene* scene);
    ~CAnimModel() override;

    // ---- scene-object and geometry-node operations ----
    const char* GetFactoryName() const override { return kFactoryName; }
    int GetHelperType() override { return 1; }
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // The model name, a clone of the other model's animated object (when it is a model), then the
    // geometry node's copy → 1; 0 when the clone fails.
    int CopyFrom(CSceneObject* other) override;
    // The model node record (any version from 3 to 5) and the model → 1; 0 with
    // "CAnimModel::Init: syntax error".
    int Init(CIStream* stream) override;
    // The model node record, version 5, with the light-map node when there is one → 1; 0 when the
    // stream refuses.
    int WriteRecord(COStream* stream) override;
    // The animated object's box (a unit box without a model), widened around an agent.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // The trace of the query's segment: box traces against the world box enlarged by the radius,
    // else the animated object in node space → 1 on a hit (recorded in the first hit record).
    int RayPick(t_trace_query& query) override;
    // The segment against the animated object's parts (the first record gets the nearest part hit
    // in world space) → 1 with the hit part's bone name in *bone (null when the part has no bone);
    // 0 without a model or a hit.
    int TracePartBone(t_trace_query& query, const char** bone) override;
    // Answers the query's request in its result: 0x1 the primitive against the model's box, 0x2 the
    // exact test against its parts, 0x4 the touched triangles into the query's contacts (result 1
    // when there are any) → 1; result 0 without a model.
    int CollideShape(t_collide_query& query) override;
    int VisitMeshParts(IMeshPartVisitor* visitor) override;
    int CollideParts(const ObbRecord& box, std::vector<t_part_triangle>* out) override;
    CAnimObject* GetAnimObject() override { return m_anim_obj; }
    // The animated object's collision shapes under the node's world matrix → 1; 0 without a
    // device, an animated object or shapes.
    int DrawDebugShapes(CRendDevice* device, uint32_t colour) override;
    int WriteModelRef(COStream* stream, int binarized) override;
    int WriteModelData(COStream* stream) override { return WriteAnimObject(stream); }
    int IsOccluderModel() override;
    ILightMapNodeSet* GetLightMapNode() override;
    CMeshLMap* GetMeshLMap() const { return m_lmap_node.get(); }
    // The node as the light-geometry interactions read it (the dynamic spot lights of the light
    // buffer light its triangles); it lives as long as the node.
    IMeshLightNode* GetMeshLightNode();
    // The binding of the bone of that name (its matrix in model space), or null.
    std::unique_ptr<INodeBinding> CreateNodeBinding(const char* node_name) override;
    // The AI material of the shader of the first material of the model's first mesh, or null.
    CAIMaterial* GetAIMaterial() override;
    // The model checks (the '$' name fails), then the scene object's → 1 when all pass.
    int ValidateSubdivMapping(int32_t arg) override;
    int OnLoaded() override;
    // Binds the light-map node's proxies to the scene's light-map manager (when both exist).
    void PostSceneLoad() override;
    void SetAnimationTime(float time) override { SetAnimTime(time); }
    // The sequencer's pose state: the number of pose evaluations into *value (the animation stamp
    // of shadow and light caches), 1 answered while the pose is current; the geometry node's answer
    // without a model or sequencer.
    int GetAnimState(int32_t* value) override;
    // With an occlusion mesh: the objects on the parts' meshes under world x part matrix → 1.
    int GatherOccluders(std::vector<t_occluder>* list) override;

    // ---- debug drawing, all under the node's world matrix; 0 without a device or a model ----
    // The animated object's node boxes in white → 1.
    int DrawDebug(CRendDevice* device);
    // The node boxes and the skeleton's bones in the colour → 1.
    int DrawDebugEx(CRendDevice* device, uint32_t colour);
    // The node boxes of the animated objects on the model's bones, each where its bone holds it,
    // in the colour → 1.
    int DrawDebugAttachments(CRendDevice* device, uint32_t colour);

    // ---- render atoms ----
    // The model's atoms for the request (debug override, sway, batch colours) → the animated
    // object's answer: 0 when they do not fit. Without a model: count 0, 1.
    int GetRenderAtoms(CRenderAtomRequest* request) override;
    // The atoms of the last GetRenderAtoms when it ran for this frame, else null.
    CRenderAtom* GetCachedRenderAtoms(int32_t frame, int32_t* count) override;
    // Forgets the kept atoms.
    void ResetCachedState() override;
    CSubMatTable* GetSubMatTable() override { return m_sub_mat_table.get(); }
    // Takes the table (the previous one is destroyed) → 1.
    int SetSubMatTable(CSubMatTable* table) override;

    // ---- the model's own operations ----
    // LoadModel; otherwise the recorded substitute, else the stand-by model (recorded as the
    // substitute) → 1; 0 when nothing loads.
    int SetModel(const char* name);
    // The animated-object block of the node's model → 1; 0 without a model or when it fails.
    int WriteAnimObject(COStream* stream);
    int32_t GetMemSize();
    const char* GetModelName() const { return m_model_name.GetText(); }
    // Appends the mesh of every part that has one → 1.
    int GetMeshes(std::vector<CMesh*>* meshes);
    // Hides or shows the part (mode non-zero: its node and everything below) → 1; 0 without the
    // model or the part.
    int SetPartVisible(const char* part_name, int visible, int mode);
    int IsPartVisible(const char* part_name, int* visible);
    // The bone's model-space matrix (times the world matrix with world set) → 1; 0 without model
    // or bone.
    int GetBoneTM(const char* bone_name, Matrix44* out, int world);
    // The sequencer's root matrix times the world matrix (identity without a model) → 1.
    int GetRootTM(Matrix44* out);
    int HasModel() const { return m_anim_obj != nullptr; }
    // The number of distinct material names over the model's meshes.
    int CountMaterials();
    void SetModelName(const char* name) { m_model_name = CSharedStr(name); }
    // Adds the material names of every part's mesh → 1.
    int GetMaterialNames(std::set<std::string>* names);
    // Appends every texture name of the shaders of the model's sub-meshes not yet in the list → 1.
    int GetTextureNames(std::vector<std::string>* names);
    CAnimSequencer* GetSequencer();
    // Stores t when it differs from the last by more than 0.0001 (the cached atoms go); the animated
    // object always takes the time → its answer.
    int SetAnimTime(float time);
    // The sequencer's playback speed → 1.
    int SetAnimSpeed(float speed);
    // The model of that name from the model cache replaces the node's → 1; 0 keeps the node as it
    // was.
    int LoadModel(const char* name);

    // ---- physics and the animation container ----
    // The node's physics object from its physics record (kind 3 without one) through the scene's
    // simulation context → 1; nothing without a context or a model, with one already, or for a
    // node that is never physical (SYS_NEVER_PHYSICAL). A failure is reported and leaves the node
    // without physics.
    int CreatePhysics();
    // Destroys the physics object through the scene's simulation context → 1.
    int ReleasePhysics();
    // The record's read makes the physics object before the scene links the node to its parent,
    // at the node's local matrix: once linked (OnLoaded), the object of a node with a parent goes
    // to the node's world matrix → the object's answer; 1 without object or parent.
    int PlaceLinkedPhysics();
    // The node's own physics object, else the one its game object bound to it.
    CBaseObject* GetPhysObject() override;
    // A physics object that the node's game object made, owns and places (a car's) answers for the
    // node (pushes, the "physics" sub-object) while the node has none of its own; the node never
    // moves or destroys it. Null unbinds it.
    void BindGamePhysObject(CPhysObjBase* object) { m_game_phys_obj = object; }
    // The scene-object step, then the new matrix goes to the physics object → its answer.
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    // An edited physics record takes effect: the physics object is made anew (not while CopyFrom
    // copies the records: the copy keeps the clone of the source's object).
    void OnDDEChanged() override;
    // The physics debug shader of the physics object's kind and state → 1; 0 with both null
    // when none applies.
    int GetPhysDebugShader(ShaderHandle* handle, CShader** shader);
    // The container of the model's meta-animations, or null.
    CModelAnimContainer* GetAnimContainer() const { return m_anim_container.get(); }

    float anim_frame_time = -1.0f;

    // The reflected members "anim_frame_time" (a number) and "disable_physics" (a bool on
    // RT_PHYSICS_DISABLED): direction 0 reads into the value → 1; 0 for another selector or a value
    // of the wrong kind.
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);

protected:
    // Takes an animated object the node owns itself (not the model cache's) as its model, dropping
    // the one it had; null leaves it without a model.
    void AdoptModel(CAnimObject* object);

private:
    // The model file of the record's path: ".mdl_bin", then ".mdl", then the base of a '$' variant.
    std::string ResolveModelFile(const char* path);
    // LoadModel of the name, else a recorded substitute, else the stand-by model (recorded) → 1; 0
    // with an Error when nothing loads.
    int LoadModelWithFallback(const char* name);
    // Gives the model back to the cache (or deletes it) and forgets it.
    void DropModel();
    // The record's body after the version: the geometry node, the path, the version's extra items.
    int ReadRecordBody(CIStream* stream, int32_t version);
    // The record with the factory name in front: version 5, the path, 0 and no light-map node.
    int WriteRecordWithPath(COStream* stream, const char* path);
    CModelCacheIface* Cache();
    // The core's built-in shader of the index and its handle (null and 0 for a negative index).
    void GetDebugShader(int index, CShader** shader, ShaderHandle* handle);
    int ChooseDebugShader(const CRenderAtomRequest* request);
    // The physics object of the kind (its body created, shaped and placed), or null.
    CPhysObjBase* MakePhysObject(CPhysSimCtx* context, int kind, int32_t option_flags);
    // The first collision shape on the body, else (when asked) the fitted box → 1; 0 reported.
    int ShapePhysObject(CPhysObjBase* object, CBaseObject* shape, int fit_box, int kind);
    // In place of this node's physics object: a clone of the source's in this scene's context,
    // owned by this node (none without either).
    void CopyPhysicsFrom(CAnimModel* source);
    // The physics debug shader's index for the physics object (-1 for none).
    int PhysDebugShaderIndex();
    // Runs the drawing with the node's world matrix pushed on the device and the bones posed → 1;
    // 0 (nothing drawn) without a device or a model.
    template <typename TDraw>
    int DrawUnderWorld(CRendDevice* device, TDraw draw);

    CAnimObject* m_anim_obj = nullptr;
    std::unique_ptr<CMeshLMap> m_lmap_node;
    std::unique_ptr<CModelLightNode> m_light_node;
    CSharedStr m_model_name;
    int32_t m_from_cache = 0;
    std::string m_cache_name;  // the name the cache gave the model under (it takes it back by name)
    float m_anim_time = 1.0f;
    std::unique_ptr<CSubMatTable> m_sub_mat_table;
    CPhysObjBase* m_phys_obj = nullptr;  // made and destroyed by the scene's simulation context
    CPhysObjBase* m_game_phys_obj = nullptr;  // the game object's (BindGamePhysObject)
    std::unique_ptr<CModelAnimContainer> m_anim_container;
    bool m_copying = false;  // CopyFrom runs: the copied records do not rebuild the cloned physics
    int32_t m_cached_frame = 0;
    CRenderAtom* m_cached_atoms = nullptr;
    int32_t m_cached_count = 0;
};
