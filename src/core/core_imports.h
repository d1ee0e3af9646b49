// What the engine core needs of later subsystems: small interfaces that they
// fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   CDDE_Interface        every carrier of data-extension values derives from the
//                         foundation's carrier base (foundation/object/dde_interface.h)
//                         and reports its class chain, most derived class first:
//                           scene object       "CSceneObject"; extra name: its entity's game class
//                           navigation graph   "CNavigGraph", "CSceneObject"; extra name as a scene object
//                           navigation node    "CNavigNode", "CSceneObject"; extra name as a scene object
//                           geometry node      "CGeometryNode", "CSceneObject"; extra name as a scene object
//                           game object        "CGameObject"; no extra name
//                           collision shape    "CPhysCDShape"; no extra name
//                           script value       "CScriptCustType" (script library); no extra name
//                           data container     its own extension list (core/datamgr); no extra name
//                         The core makes their record stores (core/dde/dde_records.h).
//   CGameIface            the games on the core's game stack (game frame)
//   component interfaces  below, one per component the core creates and calls
//   CSceneObjectIface     scene objects (scene graph; animated models: geometry objects)
//   CGameObjectIface      game objects (game objects)
//   CObjSndSpatialReqHandler, CSndListenerQuery  position sources and listeners of sounds (the
//                         core's effects, the scene's viewer), called by the sound system
//   CRayTestWorldIface    the scene's two segment ray tests over t_trace_query (scene graph)
//
// Components come two ways. Exchangeable ones (renderer backend, physics
// engine, sound system, game server and client, lip-sync manager) are made
// by the factories that the component-registration callbacks of the core
// link list register at start-up (a callback answers RegisterFactory's
// result). The others the core builds from the constructor table, filled at
// static initialisation with AddCoreConstructor: "manim_server",
// "prefab_mgr", "core_render", "scene_renderer", "anim_engine",
// "model_cache", "scene", "render_device", "texture_surface".
//
// The core asks a created component for its interface with
// QueryCoreIface<TIface>(object): the object's QueryInterface with the
// interface name's Crc32 and kCoreIfaceCode; a component answers it with
// AnswerCoreIface. Sound ids, shader and texture handles are 32-bit.
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/crc32.h"
#include "script/script_imports.h"

#include <cstdint>
#include <vector>

class CAIMaterial;
class CAnimObject;
class CAttributeSet;
class CCmdList;
class CEngineCore;
class CEntity;
class CEntityDef;
class CEntityEventRouter;
class CEventTarget;
class CIStream;
class CMAnimCtx;
class COStream;
class CSoundEmitter;
class CRenderViewCallback;
class CRefObjServer;
class IRenderCamera;
struct Matrix44;

// Second code of every component interface query.
constexpr uint32_t kCoreIfaceCode = 0x810484EA;

// The interface of that name that the object answers, or null (also for a null object).
inline void* QueryCoreIface(CBaseObject* object, const char* name)
{
    return object ? object->QueryInterface(Crc32(name), kCoreIfaceCode) : nullptr;
}

// Crc32 of the interface's name, computed when compiling (entities ask for interfaces on every
// event they route).
template <typename TIface>
inline constexpr uint32_t kCoreIfaceCrc = Crc32Const(TIface::kIfaceName);

// The interface TIface (named by TIface::kIfaceName) that the object answers, or null.
template <typename TIface>
TIface* QueryCoreIface(CBaseObject* object)
{
    return object ? static_cast<TIface*>(object->QueryInterface(kCoreIfaceCrc<TIface>, kCoreIfaceCode)) : nullptr;
}

// A component's answer to QueryInterface for one interface it offers: the interface when both
// codes name it, else null.
template <typename TIface>
void* AnswerCoreIface(TIface* iface, uint32_t crc, uint32_t code)
{
    return code == kCoreIfaceCode && crc == kCoreIfaceCrc<TIface> ? iface : nullptr;
}

// ---- the constructor table ----

// Makes a component for the core; device is the render device a texture surface is made for
// (null for every other entry) → the new object (the caller owns it), or null.
using CoreConstructor = CBaseObject* (*)(CEngineCore* core, CBaseObject* device);
// Enters the constructor under the name (static initialisation) → 1; 0 when the name is taken
// (the first entry stays).
int AddCoreConstructor(const char* name, CoreConstructor make);
// The constructor of that name, or null.
CoreConstructor FindCoreConstructor(const char* name);
// A CoreConstructor for a class made without arguments.
template <typename T>
CBaseObject* ConstructPlain(CEngineCore*, CBaseObject*)
{
    return new T;
}

// ---- component interfaces ----

// A game on the core's game stack ("CGameIface"); its console takes the engine's messages.
class CGameIface : public IGameConsole {
public:
    static constexpr const char* kIfaceName = "CGameIface";
    // The game's simulation time in seconds (its current time: entities delay outputs from it,
    // WaitUntil compares with it).
    virtual float GetGameTime() = 0;
    // The game time of the game's clock, with which a newly attached command list starts.
    virtual float GetTime() = 0;
    // 1 from the start of the client game's frame loop until it ends.
    virtual int IsSimulationRunning() = 0;
    // Queues a delayed event (due time, kind, target, 32-byte payload, flags) → 1, or 0 when the
    // game's queue refuses it.
    virtual int ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload,
                                  uint32_t flags) = 0;
    // The game's user-interface manager (the path step "ui"), or null.
    virtual CBaseObject* GetUIMgr() = 0;
    // 1 when the game asks for the once-per-frame checks (those that compare g_GameFrameCounter
    // with the frame of an earlier call, such as a skinned mesh deformed twice in one frame).
    virtual int WantsFrameChecks() = 0;
};

// The render device ("CRenderDeviceIface"), made by "render_device" and owned by the core
// render object once LogHWCaps hands it over.
class CRenderDeviceIface {
public:
    static constexpr const char* kIfaceName = "CRenderDeviceIface";
    virtual ~CRenderDeviceIface() = default;
    // Hardware instancing, and the vendor variant of it → 1 when supported.
    virtual int SupportsHWInstancing() = 0;
    virtual int SupportsATIInstancing() = 0;
    // The two shadow-map capability queries → 1 when the query succeeded, with the support of
    // 16-bit and 32-bit shadow maps.
    virtual int QueryNVShadowMaps(int32_t* smap16, int32_t* smap32) = 0;
    virtual int QueryATIShadowMaps(int32_t* smap16, int32_t* smap32) = 0;
    // Shader by name through the shader cache → a handle holding one reference (the cache's
    // stand-by shader "DATA\SHADERS\invalid_shader.shader" when the name cannot be loaded), 0
    // when not even that loads; release drops one reference (the shader goes with the last).
    virtual uint32_t LoadShader(const char* name) = 0;
    virtual void ReleaseShader(uint32_t handle) = 0;
    // The shader object a (non-zero) handle holds.
    virtual CBaseObject* GetShaderFromHandle(uint32_t handle) = 0;
    // The shader cache.
    virtual CBaseObject* GetShaderCacheObject() = 0;
    // Raises the (non-zero) handle's reference count → the handle.
    virtual uint32_t AddRefShader(uint32_t handle) = 0;
    // The custom shader of the name made by the factory (the cached one, with one more reference,
    // when the name is cached) → its handle.
    virtual uint32_t CreateCustomShader(const char* name, const char* factory) = 0;
    // Texture by name with flags → its handle, 0 on failure; release by handle.
    virtual uint32_t LoadTexture(const char* name, uint32_t flags) = 0;
    virtual void ReleaseTexture(uint32_t handle) = 0;
    // The two-value device query → its result.
    virtual int32_t QueryDevice(int32_t a, int32_t b) = 0;
    // The texture server's deferred loading with the value.
    virtual void LoadDeferredTextures(int32_t value) = 0;
    // The display object (full screen, display modes).
    virtual IDisplayDevice* GetDisplayDevice() = 0;
    // Log the contents of the texture, shader and buffer servers.
    virtual void DumpTextures() = 0;
    virtual void DumpShaders() = 0;
    virtual void DumpBuffers() = 0;
};

// The live values of the render and editor configuration variables that the core render object
// binds (each null until Init binds it); colours are 0xRRGGBB, flags 0 or 1.
struct t_core_render_settings {
    const float* clip_near = nullptr;   // "Render core\clip near"
    const float* clip_far = nullptr;    // "Render core\clip far"
    const float* fov_x = nullptr;       // "Render core\fovx", degrees
    const float* fov_y = nullptr;       // "Render core\fovy", degrees
    const int32_t* widescreen = nullptr;
    // "Render core\Debug\Display ..."
    const int32_t* display_subdivision = nullptr;
    const int32_t* display_boxes = nullptr;
    const int32_t* display_cd_shapes = nullptr;
    const int32_t* display_pivots = nullptr;
    const int32_t* display_irradiance_links = nullptr;
    // "Editor\Colors\..."
    const uint32_t* color_identifiers = nullptr;
    const uint32_t* color_bounding_boxes = nullptr;
    const uint32_t* color_shadow_boxes = nullptr;
    const uint32_t* color_oriented_boxes = nullptr;
    const uint32_t* color_links = nullptr;
    const uint32_t* color_references = nullptr;
    const uint32_t* color_pivots = nullptr;
    const uint32_t* color_volumes = nullptr;
    // "Editor\Rendering\... max dist"
    const float* links_max_dist = nullptr;
    const float* ref_links_max_dist = nullptr;
    const float* navig_nodes_max_dist = nullptr;
    const float* identifiers_max_dist = nullptr;
};

// The core render object ("CCoreRenderIface"), made by "core_render".
class CCoreRenderIface {
public:
    static constexpr const char* kIfaceName = "CCoreRenderIface";
    virtual ~CCoreRenderIface() = default;
    // → nonzero on success; 0 stops start-up.
    virtual int Init(CEngineCore* core) = 0;
    // The render device (owned from SetRenderDevice on), or null.
    virtual CBaseObject* GetRenderDevice() = 0;
    virtual void SetRenderDevice(CBaseObject* device) = 0;
    // Nonzero when the object is usable (every configuration variable bound).
    virtual int IsReady() = 0;
    // The bound configuration values, or null for an object that binds none.
    virtual const t_core_render_settings* GetSettings() { return nullptr; }
    // The horizontal and vertical field of view, in degrees.
    virtual float GetFovX() = 0;
    virtual float GetFovY() = 0;
};

// What FillRenderParams hands the core render object's two floats to.
class IRenderParamsTarget {
public:
    virtual ~IRenderParamsTarget() = default;
    virtual void SetFovX(float fov) = 0;
    virtual void SetFovY(float fov) = 0;
};

// One post effect of a render request, seven 32-bit words handed to the scene renderer: the kind
// (0 damage blur, 1 slow motion), 0, two parameters and three zeros. What the kinds mean to the
// picture is the scene renderer's.
struct t_post_effect {
    int32_t kind = 0;
    int32_t zero0 = 0;
    float first = 0.0f;
    float second = 0.0f;
    int32_t zero1[3] = {};
};
static_assert(sizeof(t_post_effect) == 28, "a post effect is seven 32-bit words");

// The render request the core hands the scene renderer: the caller's two values (the client game
// passes its camera as an IRenderCamera* and the scene, or 0 for none), the core render object,
// flags and the time; the client game adds its view callback (render/view_callback.h: the overlay
// runs in OnAfterScene) and its post-effect list, which the renderer may append to, and reads the
// result back (1: the renderer took the frame for a camera cut).
struct t_render_request {
    uintptr_t a = 0;
    uintptr_t b = 0;
    CCoreRenderIface* core_render = nullptr;
    uint32_t flags = 0;
    float time = 0.0f;
    CRenderViewCallback* view_callback = nullptr;
    std::vector<t_post_effect>* post_effects = nullptr;
    int32_t result = 0;
};

// The scene renderer ("CSceneRendererIface"), made by "scene_renderer".
class CSceneRendererIface {
public:
    static constexpr const char* kIfaceName = "CSceneRendererIface";
    virtual ~CSceneRendererIface() = default;
    // Renders the request → 0 on success; a renderer writes the request's result.
    virtual int Render(t_render_request& request) = 0;
    // Draws the occluders into the hierarchical occlusion map, then builds the map.
    virtual void DrawOccluders() = 0;
    virtual void BuildOcclusionMap() = 0;
    // The client game's frame: the occlusion pre-pass for the camera and the scene (or null), the
    // pre-render step before a request, and the world-moved notification after a physics step
    // (time, -1.0).
    virtual void OcclusionPrePass(IRenderCamera* camera, CBaseObject* scene) = 0;
    virtual void PreRender() = 0;
    virtual void WorldMoved(float time, float step) = 0;
    // Forgets the scene seen last, so that the next call detects it anew → 1.
    virtual int ResetScene() = 0;
};

// Where a sound started by PlaySoundShader is: the sound system asks it for the position and the
// object that makes the sound (the effects' CFixedSoundPosition and CObjectSoundPosition).
class CObjSndSpatialReqHandler {
public:
    virtual ~CObjSndSpatialReqHandler() = default;
    // The position of the sound for the caller's context and the shader's channel (head 0, pivot 1,
    // weapon 2, local 3, foot 4, none 9999) into *out → 1.
    virtual int GetPosition(void* context, int32_t channel, Vec3* out) = 0;
    // The object that makes the sound, or null.
    virtual CBaseObject* GetSoundObject(void* context) = 0;
};

// The listener a sound is started for (the scene's viewer).
class CSndListenerQuery {
public:
    virtual ~CSndListenerQuery() = default;
    // The listener's position into *out → 1, or 0 when there is none.
    virtual int GetListenerPos(Vec3* out) = 0;
};

// The sound system ("CSoundSystemIface"), made by the factory that "Soundsystem\soundsystem
// backend" names.
class CSoundSystemIface {
public:
    static constexpr const char* kIfaceName = "CSoundSystemIface";
    virtual ~CSoundSystemIface() = default;
    // → nonzero on success.
    virtual int Init() = 0;
    // The master volume, 0..1 → 1.
    virtual int SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // Forgets the cached occlusion results.
    virtual void ResetOcclusionCache() = 0;
    // Loads the sound at the path with the flags → its id, 0 on failure; release by id.
    virtual uint32_t CreateSoundEmitter(const char* path, uint32_t flags) = 0;
    virtual void ReleaseSound(uint32_t id) = 0;
    // Logs the loaded sounds.
    virtual void Dump() = 0;
    // Shuts the music system down (nothing without one).
    virtual void ShutdownMusic() = 0;
    // Starts the named sound shader where the source says (for the context), with gain scale and
    // offset, for the listener (null: no distance test) → its emitter, which the caller does not
    // own, or null when nothing plays (unknown shader, no source for a 3-D one, out of reach).
    virtual CSoundEmitter* PlaySoundShader(const char* name, CObjSndSpatialReqHandler* source, CBaseObject* context,
                                           float gain_scale, float gain_offset, int32_t reserved,
                                           CSndListenerQuery* listener) = 0;
};

// The renderer backend ("CRendererBackendIface"), made by the factory that "Rendering
// subsystem\renderer backend" names.
class CRendererBackendIface {
public:
    static constexpr const char* kIfaceName = "CRendererBackendIface";
    virtual ~CRendererBackendIface() = default;
    // Takes the render device (LogHWCaps) → nonzero on success.
    virtual int Init(CRenderDeviceIface* device) = 0;
    // Releases what it holds of the device (shutdown).
    virtual void Done(CRenderDeviceIface* device) = 0;
    // Forgets cached render state (ResetComponentState).
    virtual void FlushCaches() = 0;
};

// The physics engine ("CPhysicsEngineIface"), made by the factory that the core script variable
// physics_engine_factory names.
class CPhysicsEngineIface {
public:
    static constexpr const char* kIfaceName = "CPhysicsEngineIface";
    virtual ~CPhysicsEngineIface() = default;
    // Logs the physics manager's contents.
    virtual void Dump(CEngineCore* core) = 0;
};

// The prefab manager ("CPrefabMgrIface"), made by "prefab_mgr".
class CPrefabMgrIface {
public:
    static constexpr const char* kIfaceName = "CPrefabMgrIface";
    virtual ~CPrefabMgrIface() = default;
    // Loads the prefab into the scene with the flags → the new object, or null. It stays with the
    // scene unless someone deletes it: precaching does at the persistency level.
    virtual CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags) = 0;
    // Releases every prefab (shutdown).
    virtual void ReleaseAll() = 0;
};

// A prefab object that the prefab manager loaded ("CPrefabIface").
class CPrefabIface {
public:
    static constexpr const char* kIfaceName = "CPrefabIface";
    virtual ~CPrefabIface() = default;
    // Takes the value of the core's PrecachedPrefabCall → its answer.
    virtual int PrecachedCall(void* value) = 0;
};

// The animation engine ("CAnimEngineIface"), made by "anim_engine".
class CAnimEngineIface {
public:
    static constexpr const char* kIfaceName = "CAnimEngineIface";
    virtual ~CAnimEngineIface() = default;
    // Loads an animation sequence by name → its handle, 0 on failure; release by handle.
    virtual uint32_t LoadSequence(const char* name) = 0;
    virtual void ReleaseSequence(uint32_t handle) = 0;
    // Logs the loaded models.
    virtual void DumpModels() = 0;
    // The server that files meshes by name (every mesh made by a factory is constructed with it).
    virtual CRefObjServer* GetMeshServer() = 0;
};

// The model cache ("CModelCacheIface"), made by "model_cache" (geometry/model/model_cache.h):
// every model file is read once; later requests get copies of a private master.
class CModelCacheIface {
public:
    static constexpr const char* kIfaceName = "CModelCacheIface";
    virtual ~CModelCacheIface() = default;
    // The model of the name (a path below DATA\MODELS, ".mdl_bin" before ".mdl") → a new animated
    // object the caller owns (the loaded one on the first request, a copy of the master after),
    // or null when it does not load (nothing is cached then). Every request is given back with
    // Release, after the caller deleted its object or before.
    virtual CAnimObject* Get(const char* name, CEngineCore* core) = 0;
    // Gives back one request of the name → 1, the last one freeing the entry; 0 when the name is
    // not cached (nothing changes).
    virtual int Release(const char* name) = 0;
    // 1 when the name is cached or the file "DATA\MODELS\<name>" exists in the core's file
    // systems, else 0.
    virtual int Exists(const char* name) = 0;
};

// The meta-animation server ("CMAnimServerIface"), made by "manim_server" (anim/manim_ctx.h).
class CMAnimServerIface {
public:
    static constexpr const char* kIfaceName = "CMAnimServerIface";
    virtual ~CMAnimServerIface() = default;
    // The shared graph of that name with one reference more (in_folder: under DATA\MANIMATIONS,
    // else the name is the path; translate: through the resource translator), or null when it
    // cannot be read.
    virtual CMAnimCtx* Load(const char* name, int in_folder, int translate) = 0;
    // Drops one reference of a graph that Load handed out → 1; 0 for any other.
    virtual int Release(CMAnimCtx* ctx) = 0;
    // Logs the meta-animations.
    virtual void Dump() = 0;
};

// A scene ("CSceneIface"), made by "scene" for ReSaveScene; as IScriptScene it serves the
// script extension functions while it is the current scene.
class CSceneIface : public IScriptScene {
public:
    static constexpr const char* kIfaceName = "CSceneIface";
    // Reads the scene from the stream (ReSaveScene passes 1, 0) → nonzero on success.
    virtual int Read(CIStream* stream, int32_t a, int32_t b) = 0;
    // Prepares the scene for being written.
    virtual void PrepareForSave() = 0;
    // Writes the scene to the stream (ReSaveScene passes 0, 1, 0) → nonzero on success.
    virtual int Write(COStream* stream, int32_t a, int32_t b, int32_t c) = 0;
    // The visitor context (the viewer, whose position is the listener's), or null.
    virtual CSndListenerQuery* GetVisitorContext() = 0;
    // The text of the scene setting at the backslash path ("Maps\\map0"), or null when the scene
    // has none (the texture server resolves "$scenemap0" to "$scenemap7" through it).
    virtual const char* GetSettingText(const char*) { return nullptr; }
    // The scene's attribute set (the first symbol source of shader conditions), or null.
    virtual CAttributeSet* GetAttributeSet() { return nullptr; }
    // The scene object that stands for the scene itself (the entity-event target "scene"), or
    // null, also once the handle the scene keeps of it has gone stale.
    virtual CBaseObject* GetSceneObject() = 0;
    // The scene's entity event router (made by "entity_events_router" with the scene), or null.
    virtual CEntityEventRouter* GetEntityRouter() = 0;
};

// A scene object ("CSceneObjectIface") as the core's effects, entities and simulation objects
// use it. Its name, its own handle and its game object come through CBaseObject
// (scene_object_refs.h).
class CSceneObjectIface {
public:
    static constexpr const char* kIfaceName = "CSceneObjectIface";
    virtual ~CSceneObjectIface() = default;
    // The current world matrix (translation in elements 3, 7 and 11).
    virtual const Matrix44& GetWorldMatrix() = 0;
    // An animated model's AI material (named by the shader of its model's first material); null
    // for other objects or when a link is missing.
    virtual CAIMaterial* GetAIMaterial() = 0;
    // Tests the segment from → to against the object → 1 on a hit, with the AI material of the
    // hit triangle's shader (or null) in *material; 0 without a hit.
    virtual int RayTest(const Vec3& from, const Vec3& to, CAIMaterial** material) = 0;
    // The object's current world box → 1; 0 for an object without one (the base answers 0).
    virtual int GetCurrentWorldBox(Vec3* /*minimum*/, Vec3* /*maximum*/) { return 0; }
    // The entity bound to the object, or null.
    virtual CEntity* GetEntity() = 0;
    // Binds the object to the definition: a new entity of the object's entity class (its
    // create-entity operation) replaces the one it had → the entity, or null when none is made.
    virtual CEntity* SetEntity(CEntityDef* def) = 0;
};

// A game object ("CGameObjectIface") as the core's effects and entities use it.
class CGameObjectIface {
public:
    static constexpr const char* kIfaceName = "CGameObjectIface";
    virtual ~CGameObjectIface() = default;
    // The physics object's linear velocity and speed and its angular velocity and speed → 1; 0 for
    // an object without physics.
    virtual int GetVelocities(Vec3* linear, float* linear_speed, Vec3* angular, float* angular_speed) = 0;
    // Checks an entity's command list → 1 when every command is one the game object knows and
    // its parameters fit; else 0 with the reasons through the log object's Error.
    virtual int CheckCmdList(CCmdList* list, CBaseObject* log) = 0;
};

// The scene's line-trace query, filled by the caller (the 32-bit design's record of 21 words; its
// pointers are pointer-wide here). Hits go into the caller's hit records, which the scene defines.
struct t_trace_hit;
struct t_trace_query {
    static constexpr uint32_t kAnyHit = 0x4;         // any hit ends the trace
    static constexpr uint32_t kAllHits = 0x400;      // collect every hit (up to capacity)
    static constexpr uint32_t kNoDummies = 0x2000000;  // set by the trace while dummies are ignored

    const Vec3* start = nullptr;
    const Vec3* end = nullptr;
    uint32_t flags = 0;
    uint32_t required_flags2 = 0;  // second saved flag word of an object: all of these
    uint32_t excluded_flags2 = 0;  // ... none of these
    uint32_t required_flags = 0;   // saved flag word: all of these
    uint32_t excluded_flags = 0;   // ... none of these
    CBaseObject* ignored[2] = {};  // never hit
    t_trace_hit* hits = nullptr;
    int32_t capacity = 0;          // hit records at hits (collect-every-hit mode)
    int32_t count = 0;             // hits written
    int32_t pass_count[2] = {};    // material pass-through counters the geometry raises
    float radius = 0.0f;           // box traces
};

// What ballistic paths are tested against: the scene with its two segment ray tests.
class CRayTestWorldIface {
public:
    virtual ~CRayTestWorldIface() = default;
    // The scene's own ray test of the query's segment → nonzero on a hit.
    virtual int RayTest(t_trace_query& query) = 0;
    // The ray test of the scene's collision sub-object → nonzero on a hit.
    virtual int CollisionRayTest(t_trace_query& query) = 0;
};
