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
#include "foundation/object/base_object.h"
#include "foundation/strings/crc32.h"
#include "script/script_imports.h"

#include <cstdint>

class CEngineCore;
class CEventTarget;
class CIStream;
class COStream;

// Second code of every component interface query.
constexpr uint32_t kCoreIfaceCode = 0x810484EA;

// The interface of that name that the object answers, or null (also for a null object).
inline void* QueryCoreIface(CBaseObject* object, const char* name)
{
    return object ? object->QueryInterface(Crc32(name), kCoreIfaceCode) : nullptr;
}

// The interface TIface (named by TIface::kIfaceName) that the object answers, or null.
template <typename TIface>
TIface* QueryCoreIface(CBaseObject* object)
{
    return static_cast<TIface*>(QueryCoreIface(object, TIface::kIfaceName));
}

// A component's answer to QueryInterface for one interface it offers: the interface when both
// codes name it, else null.
template <typename TIface>
void* AnswerCoreIface(TIface* iface, uint32_t crc, uint32_t code)
{
    return code == kCoreIfaceCode && crc == Crc32(TIface::kIfaceName) ? iface : nullptr;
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
    // The game's simulation time in seconds.
    virtual float GetGameTime() = 0;
    // 1 from the start of the client game's frame loop until it ends.
    virtual int IsSimulationRunning() = 0;
    // Queues a delayed event (due time, kind, target, 32-byte payload, flags) → 1, or 0 when the
    // game's queue refuses it.
    virtual int ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload,
                                  uint32_t flags) = 0;
    // The game's user-interface manager (the path step "ui"), or null.
    virtual CBaseObject* GetUIMgr() = 0;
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
    // Shader by name → its handle, 0 on failure; release by handle.
    virtual uint32_t LoadShader(const char* name) = 0;
    virtual void ReleaseShader(uint32_t handle) = 0;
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
    // Nonzero when the object is usable.
    virtual int IsReady() = 0;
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

// The render request the core hands the scene renderer: the caller's two values, the core
// render object, flags and the time.
struct t_render_request {
    uintptr_t a = 0;
    uintptr_t b = 0;
    CCoreRenderIface* core_render = nullptr;
    uint32_t flags = 0;
    float time = 0.0f;
};

// The scene renderer ("CSceneRendererIface"), made by "scene_renderer".
class CSceneRendererIface {
public:
    static constexpr const char* kIfaceName = "CSceneRendererIface";
    virtual ~CSceneRendererIface() = default;
    // Renders the request → 0 on success.
    virtual int Render(const t_render_request& request) = 0;
    // Draws the occluders into the hierarchical occlusion map, then builds the map.
    virtual void DrawOccluders() = 0;
    virtual void BuildOcclusionMap() = 0;
};

// The sound system ("CSoundSystemIface"), made by the factory that "Soundsystem\soundsystem
// backend" names.
class CSoundSystemIface {
public:
    static constexpr const char* kIfaceName = "CSoundSystemIface";
    virtual ~CSoundSystemIface() = default;
    // → nonzero on success.
    virtual int Init() = 0;
    // The master volume, 0..1.
    virtual void SetVolume(float volume) = 0;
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
    // Loads the prefab into the scene with the flags → the new object (deleted by whoever
    // releases it), or null.
    virtual CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags) = 0;
    // Releases every prefab (shutdown).
    virtual void ReleaseAll() = 0;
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
};

// The meta-animation server ("CMAnimServerIface"), made by "manim_server".
class CMAnimServerIface {
public:
    static constexpr const char* kIfaceName = "CMAnimServerIface";
    virtual ~CMAnimServerIface() = default;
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
};
