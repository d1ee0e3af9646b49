// What the scene graph needs of later subsystems: operations of its own
// classes that they answer. Tests fill them in themselves.
//
// The imports and who fills them in:
//   CGeometryNode (object/geometry_node.h)  the geometry objects: local bounds, the line test
//                         (RayPick), the collision of a query primitive, the physics switch, and
//                         what lower subsystems reach through the node: its mesh parts
//                         (VisitMeshParts, CollideParts), its light-map proxies (GetLightMapNode,
//                         an ILightMapNodeSet below), its animated object (GetAnimObject), its
//                         model reference and data (WriteModelRef, WriteModelData) and its collision
//                         shapes (DrawDebugShapes); the base answers "nothing" to these
//   INodeBinding (object/node_binding.h)    animated models (animation's bone interface):
//                         CSceneObject::CreateNodeBinding of a parent answers the binding of a named
//                         node, null by default (the link is then refused)
//   navigation nodes      CSceneObject::GetNavigGraphName answers the node's graph (null for every
//                         other object) so that targets are written "ngraph$<graph>$<node>";
//                         the graphs answer INavigGraphNodes: CScene::NavigNodeForName finds a node
//                         through it, and ResolveSceneLinks binds every node's own targets
//   game objects          the game's CGameSimObjectIface (game/game_imports.h): the scene object
//                         calls OnSObjCreated, OnSObjDestroyed, OnSetTransform (new and old local
//                         matrix), Validate and ScriptEventsRanThisStart; the game object is a
//                         CSimObject (core) whose script runs "OnCreate" and "OnDestroy", made by
//                         the current game's factory map (CGameBase::CreateObjectByClass)
//   agents                game objects of class "CAgent" or derived are flagged SO_AGENT on load
//                         (class test by name)
//   per-scene services    CSceneService, made for each scene set-up by the creation hook that
//                         navigation (the AI sector subdivision), the light maps, the decals and
//                         the fragile surfaces set with SetSceneServiceHook at start-up; without
//                         a hook the service is absent: its section is skipped on reading with
//                         one log line and not written, its set-up and post-load steps skipped
//   decal atoms           the decal service answers IDecalAtomSource: the scene renderer ages the
//                         decals once a frame, the render back end asks for the atoms of the decals
//                         on the parts it drew (CScene::GetDecals); without the service a
//                         "scene_decals" section is consumed by SkipDecalSection
//   AI waypoints          navigation's waypoint set answers IAIWaypointSet: a load keeps the set
//                         named "ai_waypoints" that answers it (CScene::GetAIWaypoints) and
//                         prepares its waypoints; CheckConsistency asks IsNavigationReady
//   legacy actuators     the physics plug-in's actuator manager (the scene's "actuator_mgr",
//                         made at set-up) answers CActuatorMgrIface: a load converts the legacy
//                         actuators through it after the objects' post-load steps
//   AI sectors and agents navigation's AI sector subdivision (the scene's AI sector service)
//                         answers IAISectorSubdiv: sectors by exact name and the zone each one
//                         holds; agents answer IAIAgentInfo (kind flag, owner) to the zones
//   physics               the core's physics engine is asked for the simulation context when the
//                         class registry says it is a "CPhysicsSim": through the hook the physics
//                         library sets with SetSceneSimCtxHook (it calls CPhysicsSim::CreateSimCtx);
//                         without the hook, and with the default engine, there is none; the
//                         context's object states go through SetSceneSimStateHooks (the context's
//                         SaveObjectStates and LoadObjectStates), set with it
//   models (ISceneModel)  the animation library's model files: the sky dome asks the loader set
//                         with SetSceneModelLoader for its dome model (the library registers
//                         LoadSceneModelFromAnimObject when the core starts); without a loader
//                         there is no model and the sky yields no render atoms
//   spot shadow masks     the render back end's CDynamicShadowMaskMgr, made for each scene's light
//                         manager by the hook it sets with SetShadowMaskMgrHook; without the hook
//                         the manager has none
#pragma once

#include "game/game_imports.h"
#include "mesh/meshes/mesh_base.h"
#include "scene/object/geometry_node.h"
#include "scene/object/node_binding.h"

#include <cstdint>

class CEngineCore;
class CIStream;
class CObjList;
class COStream;
class CPhysSimCtx;
class CRendDevice;
class CScene;
class IDirect3DBaseTexture9;
struct t_vb_record;
struct CRenderAtom;
struct CRenderAtomRequest;

// The light-map node set of a model (the light maps answer it through
// CGeometryNode::GetLightMapNode): one light-map proxy mesh per light-mapped
// part, found by the part's name and addressed by its index in the set. The
// world render subdivision draws a light-mapped part from its proxy's
// geometry and elements instead of the part's own mesh. Main thread only.
class ILightMapNodeSet {
public:
    // A proxy's geometry while acquired: three 16-bit vertex indices a triangle; the last word is
    // the proxy's own.
    struct t_geometry {
        const void* vertices = nullptr;
        int32_t vertex_count = 0;
        const uint16_t* indices = nullptr;
        int32_t index_count = 0;
        int32_t stride = 0;
        uint32_t format = 0;
        uintptr_t extra = 0;
    };
    // The proxy vertex format and stride.
    static constexpr uint32_t kProxyFormat = 0xC09;
    static constexpr int32_t kProxyStride = 32;

    virtual ~ILightMapNodeSet() = default;
    // The proxy of the part of that name (compared exactly: letter case counts), or -1.
    virtual int FindProxy(const char* part_name) = 0;
    // Whether the proxy index still names a proxy of the set.
    virtual int IsProxyValid(int proxy) = 0;
    virtual int GetProxyTriangleCount(int proxy) = 0;
    virtual int GetProxyVertexCount(int proxy) = 0;
    // Fills the geometry of the proxy → 1, or 0; each acquisition pairs with a release.
    virtual int AcquireGeometry(int proxy, t_geometry* out) = 0;
    virtual int ReleaseGeometry(int proxy) = 0;
    // The element the proxy assigns to its triangle.
    virtual int GetTriangleElement(int proxy, int triangle) = 0;
    // The element table: the material of the proxy's element, or null.
    virtual const CMesh::t_material* GetElementMaterial(int proxy, int element) = 0;
    // The proxy's device vertex buffer (null without one) and its engine vertex format.
    virtual t_vb_record* GetVertexBuffer(int proxy) = 0;
    virtual uint32_t GetVertexFormat(int proxy) = 0;
    // The light-map pages of the proxy's element ("diff", "indirect"; null when missing).
    virtual void GetPageTextures(int proxy, int element, IDirect3DBaseTexture9* out[2]) = 0;
    // The set's per-frame flags word (bit 0x1: the world visible set's tag within a frame).
    virtual uint32_t& FrameFlags() = 0;
};

// A service a later library makes for each scene and the scene owns.
class CSceneService : public CBaseObject {
public:
    // Reads the body of the service's section (merge 1: a merge load, whose body the service
    // consumes without taking it) → 1; 0 on a syntax error.
    virtual int ReadSection(CIStream* stream, int32_t merge) = 0;
    // Writes the section's name and body → 1; a service without a section writes nothing.
    virtual int WriteSection(COStream* /*stream*/) { return 1; }
    // The post-load step of the service (the AI sectors build, the light maps finish) → 1.
    virtual int AfterLoad() { return 1; }
    // Forgets what the service computed (the light maps: their files no longer match, so the
    // next save writes them all anew).
    virtual void Reset() {}
    // Drops cached render state (the renderer's FlushCaches); nothing by default.
    virtual void FlushCaches() {}
    // Prints what the service holds into the object's log (the renderer's "LMgrInfo"); nothing
    // by default.
    virtual void PrintInfo(CBaseObject* /*out*/) {}
};

// One visible mesh the renderer draws: the node, the mesh and the mesh's current world matrix
// (rows 0-2 of the row-major matrix, translation in 3, 7, 11).
struct t_decal_visible_part {
    CBaseObject* node = nullptr;
    CMesh* mesh = nullptr;
    float world[12] = {};
};

// What the renderers ask of the scene's decal service (the decal system answers it).
class IDecalAtomSource {
public:
    virtual ~IDecalAtomSource() = default;
    // Ages the decals: the scene renderer calls it once a frame with the frame time → 1.
    virtual int UpdateDecals(float now) = 0;
    // Writes at most capacity atoms (one per material, in ascending order of the material handles,
    // world-space geometry in the decal system's own buffers) for the decals on the visible parts
    // at atoms and their number at *count; a part's decals are handed out once in the frame → 1,
    // 0 when the system's buffers could not be filled (count 0).
    virtual int GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms, int* count,
                                int capacity, int32_t frame) = 0;
};

enum ESceneService : int32_t {
    SCENE_SERVICE_AI_SECTORS,  // section none; built after a fresh load
    SCENE_SERVICE_LIGHT_MAPS,  // "scene_lmaps"
    SCENE_SERVICE_DECALS,      // "scene_decals"
    SCENE_SERVICE_FRAGILE,     // no section
    kSceneServiceCount
};

// Consumes the body of a "scene_lmaps" section without keeping it: INTEGER io_ver, n_pages,
// sizeu, sizev, STRING prefix, n_pages STRING page names, STRING geometry name and, from io_ver 2,
// INTEGER n_lights with n_lights (STRING name, INTEGER value) pairs → 1; 0 at the first token of
// the wrong kind or a negative count. The light maps' merge skip, and the scene's without them.
int SkipLightMapSection(CIStream* stream);

// Consumes the body of a "scene_decals" section without keeping it: INTEGER version, chunk
// vertices, chunk indices, vertex format, record count R, then R records (INTEGER key, INTEGER
// value, INTEGER set version, INTEGER group count, per group STRING material and INTEGER chunk
// count, per chunk INTEGER vertex size, index size, vertex count, index count and the raw
// vertices and indices) → 1; 0 at the first token of the wrong kind or a negative count or size.
// The decal system's merge skip, and the scene's without it.
int SkipDecalSection(CIStream* stream);

// Makes the service for the scene → the new service (the scene owns it), or null.
using SceneServiceHook = CSceneService* (*)(CScene* scene);
// Sets the hook of the service (null: the service is absent) → the previous hook.
SceneServiceHook SetSceneServiceHook(ESceneService service, SceneServiceHook hook);
// The service made by its hook for the scene, or null without a hook.
CSceneService* MakeSceneService(ESceneService service, CScene* scene);

// The context's object states in the "scene_physsim" section: the physics library's
// SaveObjectStates and LoadObjectStates, reached through these hooks so that the scene library
// makes no call that an optimiser could bind to the physics library's own bodies.
using SceneSimStateWriter = int (*)(CPhysSimCtx* ctx, COStream* stream, CScene* scene);
using SceneSimStateReader = int (*)(CPhysSimCtx* ctx, CIStream* stream, CScene* scene);
// Sets both hooks (null: none).
void SetSceneSimStateHooks(SceneSimStateWriter write, SceneSimStateReader read);
// The writer's and the reader's answer → 1 on success; 0 without the hook.
int WriteSceneSimState(CPhysSimCtx* ctx, COStream* stream, CScene* scene);
int ReadSceneSimState(CPhysSimCtx* ctx, CIStream* stream, CScene* scene);

// Asks the physics engine (a CPhysicsSim by the class registry) for a new simulation context →
// the context (the scene owns it), or null.
using SceneSimCtxHook = CPhysSimCtx* (*)(CBaseObject* engine);
// Sets the hook (null: no context) → the previous hook.
SceneSimCtxHook SetSceneSimCtxHook(SceneSimCtxHook hook);
// The hook's context for the engine, or null without a hook.
CPhysSimCtx* MakeSceneSimCtx(CBaseObject* engine);

// A model the scene draws without a scene object of its own (the sky dome's).
class ISceneModel {
public:
    virtual ~ISceneModel() = default;
    // Fills the request with the model's render atoms for the world matrix → 1; 0 when the atom
    // array ran full (what was written stays).
    virtual int GetRenderAtoms(CRenderAtomRequest* request, const Matrix44& world) = 0;
};

// Loads the model file of the engine path (".mdl_bin" tried before ".mdl") → the model (the
// caller owns it), or null with the reason logged.
using SceneModelLoader = ISceneModel* (*)(const char* path, CEngineCore* core);
// Sets the loader (null: none) → the previous loader.
SceneModelLoader SetSceneModelLoader(SceneModelLoader loader);
// The loader's model of the path, or null without a loader.
ISceneModel* LoadSceneModel(const char* path, CEngineCore* core);

class CAISector;
class CSceneObject;

// What zones need of the AI sector subdivision (navigation's): its sectors by name and the zone
// handle each sector keeps. The scene's AI sector service answers it; none until navigation.
// The scene's actuator manager: replaces the first-generation actuators of the jobs the second
// generation took over by their new nodes, then rebuilds every second-generation actuator.
class CActuatorMgrIface {
public:
    static constexpr const char* kIfaceName = "CActuatorMgrIface";
    virtual ~CActuatorMgrIface() = default;
    // → 1; 0 when the scene has no object store.
    virtual int ConvertLegacyActuators() = 0;
};

class IAISectorSubdiv {
public:
    virtual ~IAISectorSubdiv() = default;
    // The sector whose name equals the text exactly (case-sensitive), or null; null for a null text.
    virtual CAISector* FindSector(const char* name) = 0;
    // Stores the handle of the zone that claimed the sector (an empty handle clears it).
    virtual void SetSectorZone(CAISector* sector, const CObjRef& zone) = 0;
    // The handle of the zone that claimed the sector (empty when none).
    virtual CObjRef GetSectorZone(CAISector* sector) = 0;
    // The debug view of the sectors on the device (the client game's "display_AI_subdiv");
    // nothing by default.
    virtual void Draw(CRendDevice* /*device*/) {}
};

// The waypoint set a scene keeps for its AI (the object named "ai_waypoints"): navigation's
// CWaypointData answers it through QueryInterface (QueryCoreIface). The scene's load prepares
// every waypoint of it; its consistency check asks whether the navigation data is complete.
class IAIWaypointSet {
public:
    static constexpr const char* kIfaceName = "IAIWaypointSet";
    virtual ~IAIWaypointSet() = default;
    // The number of waypoints (indices 0 .. count - 1).
    virtual int GetWaypointCount() = 0;
    // Readies the waypoint of that index for a new level: the object attached to it is cleared.
    virtual void PrepareWaypoint(int index) = 0;
    // 1 when the set's navigation data (neighbour lists, visibility table) is complete.
    virtual int IsNavigationReady() = 0;
};

// What the scene asks of a navigation graph (navigation's CNavigGraph answers it through
// QueryInterface, QueryCoreIface): its nodes, which the scene's object store does not hold, by
// name for "ngraph$<graph>$<node>" references and all of them for binding their own references.
class INavigGraphNodes {
public:
    static constexpr const char* kIfaceName = "INavigGraphNodes";
    virtual ~INavigGraphNodes() = default;
    // The graph's node of exactly that name (case-sensitive), or null; null for a null name.
    virtual CSceneObject* NodeForName(const char* name) = 0;
    // Appends every node of the graph (in name order) → the list.
    virtual CObjList* ListNodes(CObjList* list) = 0;
};

// What zones read of an AI agent.
class IAIAgentInfo {
public:
    virtual ~IAIAgentInfo() = default;
    // Bit 2 of the agent's flag word: set for the player.
    virtual int GetKindFlag() = 0;
    // The scene object the agent belongs to, or null.
    virtual CSceneObject* GetOwner() = 0;
};

// The render back end's dynamic spot shadow-mask manager of one scene's light manager.
class CDynamicShadowMaskMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Forgets every mask it assigned.
    virtual void Reset() = 0;
};

// Makes the manager for the scene → the new manager (the light manager owns it), or null.
using ShadowMaskMgrHook = CDynamicShadowMaskMgr* (*)(CScene* scene);
// Sets the hook (null: none) → the previous hook.
ShadowMaskMgrHook SetShadowMaskMgrHook(ShadowMaskMgrHook hook);
// The hook's manager for the scene, or null without a hook.
CDynamicShadowMaskMgr* MakeShadowMaskMgr(CScene* scene);
