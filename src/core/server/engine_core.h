// CEngineCore: the one core object of the engine, reached by every subsystem
// through g_EngineCore. It is a script object (type "core") with the
// configuration of core.ini in the attribute set "Core", the core script
// variables, the factories that components register under their names, the
// core-event broadcast and masked notifications, the stacks of game servers
// and games, the current scene, and the walk of dotted configuration paths
// into any engine object. Init brings the components up in a fixed order and
// Done takes them down again; until Init creates a component its accessor
// answers null. Between Init's log opening and the end of Done the core is
// the kernel's core (output channels), the script library's core and the
// file systems' owner.
#pragma once

#include "core/attribute/attr_set.h"
#include "core/core_imports.h"
#include "core/events/core_event.h"
#include "core/events/event_registry.h"
#include "core/events/masked_list.h"
#include "core/lists/obj_list.h"
#include "core/server/core_links.h"
#include "foundation/core_imports.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/net/netdrv.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct t_fs_file;

class CAIMaterialMgr;
class CDCMgr;
class CDDE_RecordService;
class CDDE_Server;
class CEffectEvents;
class CEntityMgr;
class CFactory;
class CMultiFileSystem;
class CResourceTranslator;
class CScriptCmdInterface;
class CScriptServer;
class CShader;
class CShell;
class CStringTable;

// The core script variables, in registration order.
enum ECoreScriptVar : int32_t {
    CSV_GAME_CLIENT_FACTORY,
    CSV_GAME_SERVER_FACTORY,
    CSV_PHYSICS_ENGINE_FACTORY,
    CSV_HLSL_SHADERS_CACHE,
    CSV_HLSL_CSHADERS_CACHE,
    CSV_MDL_CACHE,
    CSV_TEX_CACHE,
    CSV_CACHE_FOLDER,
    CSV_FONT_BITMAP,
    CSV_FONT_CHARSET,
    CSV_UNIVERSE_EXT_X,
    CSV_UNIVERSE_EXT_Y,
    CSV_UNIVERSE_EXT_Z,
    CSV_NUM_SUBDIV_X,
    CSV_NUM_SUBDIV_Y,
    CSV_NUM_SUBDIV_Z,
    CSV_MAX_VISIBILITY_DIST,
    CSV_EDITOR_MODE,
    CSV_DISPLAY_R_STATS,
    CSV_COLORIZE_PHYS_OBJS,
    CSV_COLORIZE_AI_OBJS,
    CSV_DBG_VIS_OBJ_FLAGS,
    CSV_PRINT_PERF_INFO,
    CSV_DISABLE_ANIMATIONS,
    CSV_DISABLE_DMESHES,
    CSV_HOM_SIZEX,
    CSV_HOM_SIZEY,
    CSV_HOM_ENABLED,
    CSV_HOM_ENABLE_STATS_OPT,
    CSV_USE_MANAGED_RES_LIMIT,
    CSV_ALTERNATE_SCRIPT_PATH,
    CSV_VERBOSE,
    CSV_COUNT,
};

// Live values of core.ini that other subsystems keep instead of asking by key; each points into
// the attribute set "Core" and stays valid for the core's life.
struct t_core_var_addrs {
    int32_t* disable_logging;
    int32_t* disable_game_console_logging;
    int32_t* max_scene_objects;
    int32_t* max_game_objects;
    char** alternate_datapath;
    int32_t* editor_mode;
    int32_t* show_ai_materials;
    int32_t* show_lods;
    int32_t* managed_textures;
    int32_t* max_texsize;
    int32_t* disable_distance_culling;
    int32_t* disable_lods;
    int32_t* disable_dmeshes;
    float* volume;
    float* music_volume;
    int32_t* ignore_dummies;
};

class CEngineCore : public CScriptObject, public ICoreDataPaths {
    CV_DECLARE_RTTI()

public:
    // A component the core owns: the created object (what paths reach and what goes at shutdown)
    // and the interface the core calls it through.
    template <typename TIface>
    struct t_component {
        CBaseObject* object = nullptr;
        TIface* iface = nullptr;
    };

    // Resource types of the precache registry, and its levels; level 2 is the persistency level,
    // the only one whose prefabs are released.
    enum EPrecacheType : int32_t {
        PRECACHE_SHADER,
        PRECACHE_TEXTURE,
        PRECACHE_SOUND,
        PRECACHE_PREFAB,
        PRECACHE_ANIMATION,
        PRECACHE_SCRIPT,
        PRECACHE_TYPE_COUNT
    };
    static constexpr int32_t kPrecacheLevels = 3;
    static constexpr int32_t kPersistencyLevel = 2;

    // The core script event handlers, by CallCoreScriptEvent index.
    enum ECoreScriptEvent : int32_t { CSE_ON_CREATE, CSE_ON_DESTROY, CSE_ON_DEVICE_INIT, CSE_ON_DEVICE_RELEASE, CSE_COUNT };

    // Most bytes of a formatted command line or log line (terminator included); longer texts are cut.
    static constexpr int kFormatSize = 2048;
    // The renderer backend the shipped core.ini names: it stands in for a configured name that
    // no factory has.
    static constexpr const char* kShippedRenderer = "renderer_hlsl";

    // Sets g_EngineCore, resets the engine statistics, registers the core.ini variables in the
    // attribute set "Core" and binds the core script variables with their defaults, creates the
    // string table, detects the processor features, registers the core's script functions
    // (core_script_funcs.cpp: "Precache", "LoadStringTable", "MessageDlg", "ConfirmDlg", "Exit",
    // "GenerateCharSet", "ProcessCmdAliasDEFs", "SpawnProcess") after the base ones and loads the
    // user list "users.ini" of the working folder (its first name is the user; "Default User"
    // without one, and an Error when the file cannot be read).
    CEngineCore();
    // Runs Done, then clears the user list.
    ~CEngineCore() override;
    CEngineCore(const CEngineCore&) = delete;
    CEngineCore& operator=(const CEngineCore&) = delete;

    const char* GetClassTag() const override { return "core"; }

    // ---- start-up and shutdown ----
    // Brings the engine up in the working folder (two ignored values, an opaque context kept
    // as it is, and a user name that overrides the user list's, or null) → 1; 0 with an Error
    // when a step cannot go on (the components made so far stay until Done).
    virtual int Init(int32_t unused_a, int32_t unused_b, void* context, const char* user_name);
    // Takes the engine down in the fixed order (the factories after everything they made),
    // writes core.ini back to the profile folder when start-up got that far, and clears the
    // kernel's core and g_EngineCore. A second call does nothing.
    void Done() override;
    // Logs the render device's capabilities, hands the device (which the core render object owns
    // from now on) to the core render object and the renderer backend, runs "OnDeviceInit" and
    // posts DeviceReady → 1. 0 when the object is no render device (not taken), or when the
    // renderer backend does not start (the device stays taken): the start-up cannot go on.
    virtual int LogHWCaps(CBaseObject* device);
    // Runs the cached core script function of the index with the core as its object; nothing
    // when the core script has none.
    virtual void CallCoreScriptEvent(int32_t index);
    void* GetContext() const { return m_context; }

    // ---- components (null until start-up creates them) ----
    virtual CBaseObject* GetGameDatabase() { return m_game_database; }
    // The core render object; asserts when there is none.
    virtual CCoreRenderIface* GetCoreRender();
    // The render device, owned by the core render object; null without one.
    virtual CRenderDeviceIface* GetRenderDevice() { return m_render_device.iface; }
    // The scene renderer; asserts when there is none.
    virtual CSceneRendererIface* GetSceneRenderer();
    virtual CNetDrv* GetNetDrv() { return m_net_drv; }
    virtual CSoundSystemIface* GetSoundSystem() { return m_sound_system.iface; }
    virtual CEffectEvents* GetEffectEvents() { return m_effect_events; }
    virtual CAnimEngineIface* GetAnimEngine() { return m_anim_engine.iface; }
    virtual CScriptCmdInterface* GetScriptCmdInterface() { return m_script_cmd_interface; }
    virtual CPrefabMgrIface* GetPrefabMgr() { return m_prefab_mgr.iface; }
    virtual CScriptServer* GetScriptServer() { return m_script_server; }
    virtual CRendererBackendIface* GetRenderer() { return m_renderer.iface; }
    // The attribute set "Core" (GetAttributeSet is the same); null after Done.
    virtual CAttributeSet* GetAttributes() { return m_attributes.get(); }
    CAttributeSet* GetAttributeSet() { return GetAttributes(); }
    virtual CStringTable* GetStringTable() { return m_string_table; }
    virtual CBaseObject* GetModelCache() { return m_model_cache; }
    virtual CDDE_Server* GetDDEServer() { return m_dde_server; }
    virtual CMAnimServerIface* GetMAnimServer() { return m_manim_server.iface; }
    virtual CPhysicsEngineIface* GetPhysics() { return m_physics.iface; }
    virtual CDCMgr* GetDCMgr() { return m_dc_mgr; }
    virtual CShell* GetShell() { return m_shell; }
    virtual CResourceTranslator* GetResourceTranslator() { return m_resource_translator; }
    virtual CEntityMgr* GetEntityMgr() { return m_entity_mgr; }
    virtual CAIMaterialMgr* GetMaterialMgr() { return m_material_mgr; }
    virtual CBaseObject* GetAuxObject() { return m_aux_object; }
    // May stay null: the lip-sync manager is optional.
    virtual CBaseObject* GetLipSyncMgr() { return m_lipsync_mgr; }
    virtual CMultiFileSystem* GetFileSystem() { return m_file_system; }

    // ---- folders, user and machine ----
    // The working folder at start-up (no trailing separator unless it is a root), "" before Init.
    virtual const char* GetRootDir() { return m_root_dir.c_str(); }
    // The home folder joined with "USERS" and the user name.
    virtual std::string GetUserDir();
    // The root folder joined with "PROFILES" and the host name.
    virtual std::string GetProfilePath();
    // The user-name override passed to Init when there is one, else the user list's first name.
    virtual const char* GetUserName();
    // The network driver's host name; "unknown" without a network driver.
    virtual const char* GetHostName();
    // "Data\alternate datapath" (the file systems' second folder), "" for none.
    const char* GetAlternateDataPath() override;
    // Seconds since program start.
    virtual float GetTime();
    virtual int ClearFrameValue();
    virtual int32_t GetFrameValue() { return m_frame_value; }

    // ---- the current scene and the stacks (neither owned) ----
    // Stores the scene (or null) and posts SceneChanged → 1.
    virtual int SetScene(CBaseObject* scene);
    virtual CBaseObject* GetScene() { return m_scene; }
    // Puts the object on top → 1.
    virtual int PushServer(CBaseObject* server);
    // Removes the top → 1; 0 and nothing changed when the stack is empty.
    virtual int PopServer();
    // The top, or null.
    virtual CBaseObject* GetServer() { return m_servers.empty() ? nullptr : m_servers.back(); }
    virtual int PushGame(CBaseObject* game);
    virtual int PopGame();
    virtual CBaseObject* GetGame() { return m_games.empty() ? nullptr : m_games.back(); }
    virtual CBaseObject* GetCurrentGame() { return GetGame(); }
    // The top game's time and its simulation-running flag; 0 without a game.
    virtual float GetGameFloat();
    virtual int32_t GetGameInt();

    // ---- commands and logging (formatted into kFormatSize bytes, longer texts cut) ----
    // Hands the command line to the command shell as plain text → its result; 0 (reported)
    // while there is no shell.
    virtual int ExecuteCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the line as a Log message.
    virtual void LogF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- render devices and rendering ----
    // A new render device made for the core → the caller owns it until LogHWCaps takes it; null
    // without a "render_device" constructor.
    virtual CBaseObject* CreateRenderDevice();
    // A new texture surface of the device (the caller owns it), or null.
    virtual CBaseObject* CreateTextureSurface(CBaseObject* device);
    // Draws the occluders and builds the occlusion map while no game simulation runs, then has
    // the scene renderer render the request (a, b, the core render object, flags | 2, the time)
    // → 1, or 0 when the scene renderer reports failure.
    virtual int RenderScene(uintptr_t a, uintptr_t b, uint32_t flags);
    // → 1; asserts when the core render object exists and is not ready.
    virtual int CheckCoreRender();
    // The device query of the two values into *result → 1; 0 without a render device.
    virtual int QueryDevice(int32_t a, int32_t b, int32_t* result);
    // Hands the core render object's two fields of view to the target (nothing without one).
    virtual void FillRenderParams(IRenderParamsTarget* target);
    // The render device's deferred texture loading with the value (nothing without a device).
    virtual void LoadDeferredTextures(int32_t value);
    // Flushes the renderer backend's caches and the sound system's occlusion cache → 1.
    virtual int ResetComponentState();

    // ---- shaders: the render device's shader cache (null, 0 or nothing without a device) ----
    // The shader object the handle holds, or null for a null handle.
    virtual CBaseObject* GetShaderFromHandle(uint32_t handle);
    virtual CBaseObject* GetShaderCache();
    // The handle with one more reference (0 for a null handle).
    virtual uint32_t AddRefShader(uint32_t handle);
    // A handle with one reference (the cache's stand-by shader when the name cannot be loaded).
    virtual uint32_t LoadShader(const char* name);
    // Drops one reference of the handle.
    virtual void ReleaseShader(uint32_t handle);
    // The cache's custom shader of the name made by the factory.
    virtual uint32_t CreateCustomShader(const char* name, const char* factory);

    // ---- debug shaders and the white texture (LogHWCaps loads them, Done releases them) ----
    static constexpr int kDebugShaderCount = 23;
    // Releases the set, then loads every debug shader in index order with LoadShader.
    void LoadDebugShaders();
    // Releases every held debug shader and clears the set.
    void ReleaseDebugShaders();
    // Releases the held white texture, then loads "DATA\TEXTURES\white.tga" with flags 8.
    void LoadWhiteTexture();
    void ReleaseWhiteTexture();
    // The debug shader of the index (its object, its handle); null or 0 out of range or unloaded.
    CBaseObject* GetDebugShader(int index) const;
    uint32_t GetDebugShaderHandle(int index) const;
    uint32_t GetWhiteTexture() const { return m_white_texture; }
    // Whether objects whose senses are marked are drawn so (the player sets it with its control).
    void SetDrawSensationMarked(int32_t on) { m_draw_sensation_marked = on; }
    int32_t GetDrawSensationMarked() const { return m_draw_sensation_marked; }

    // ---- system materials: render materials the engine's own drawing takes by slot ----
    // A material: its shader handle and the shader (resolved by whoever sets the slot).
    struct t_system_material {
        uint32_t shader_ref = 0;
        CShader* shader = nullptr;
    };
    // The slots. The six debug tints colour the leaves of subdivided draw meshes by node index.
    enum ESystemMaterial : int32_t {
        SYSTEM_MATERIAL_DEBUG_TINT0 = 0,
        SYSTEM_MATERIAL_DEBUG_TINT_COUNT = 6,
        SYSTEM_MATERIAL_COUNT = 6
    };
    // The material of the slot, or null when the slot is unset or out of range.
    const t_system_material* GetSystemMaterial(int slot) const;
    // Copies the material into the slot (null clears it); a slot out of range is ignored.
    void SetSystemMaterial(int slot, const t_system_material* material);

    // ---- files: the layered file system and the disk ----
    // The whole file, read through the layered file system, and its size → the buffer (owned by
    // the caller), or null with an Error when the file is missing or reads short. With
    // `file_time`, also the last-write time of the file read as GetFileTime gives it (0 for an
    // archive member), taken from the open file.
    virtual std::unique_ptr<uint8_t[]> LoadFile(const char* name, int32_t* size, uint64_t* file_time = nullptr);
    // The layered file system's open (null without it), close, read (-1 without it) and size
    // (-1 without it).
    virtual t_fs_file* FsOpen(const char* name, const char* mode);
    virtual void FsClose(t_fs_file* file);
    virtual int32_t FsRead(t_fs_file* file, void* buffer, int32_t size);
    virtual int32_t FsSize(t_fs_file* file);
    // The last-write time of the file on disk in 100-ns steps since 1601 → 1; 0 and 0 when the
    // file cannot be read.
    virtual int GetFileTime(const char* path, uint64_t* time);
    // Searches the path (wildcards match) under the root folder, else under "Data\alternate
    // datapath" (a host-absolute or drive path as it is) → 1 and the first entry's last-write
    // time in seconds since 1970, else 0.
    virtual int FindFile(const char* path, int64_t* time);
    // Removes the file from the disk → 1, or 0.
    virtual int DeleteFile(const char* path);

    // ---- token streams (the caller owns the stream; null when it cannot be opened) ----
    // Uncompressed through the layered file system, compressed (LZW) straight from the disk; no
    // lexer is set.
    virtual std::unique_ptr<CIStream> CreateIStream(const char* name, int binary, int compressed);
    std::unique_ptr<CIStream> CreateIStreamText(const char* name) { return CreateIStream(name, 0, 0); }
    std::unique_ptr<CIStream> CreateIStreamBin(const char* name) { return CreateIStream(name, 1, 0); }
    // A new disk file for the binarized form, through the LZW encoder when compressed.
    virtual std::unique_ptr<COStream> CreateOStream(const char* name, int compressed);
    // A new disk file for the text form.
    virtual std::unique_ptr<COStream> CreateTextOStream(const char* name);

    // ---- precaching (EPrecacheType, levels 0 to kPrecacheLevels - 1) ----
    // Loads the resource through its component and keeps it under the name at the type and level
    // → 1, also when it was kept already (loaded once per type and level); 0 when the loader fails.
    // Without the component it needs (shaders and textures: the render device; a prefab: the
    // prefab manager and a current scene), and for a type or level out of range, an Error "Cannot
    // precache resource %s(\"%s\"): ..." ("device not ready" for the render device) → 0.
    // Sounds load from "<root>\DATA\SOUNDS\<name>"; a script keeps its compiled script only.
    virtual int Precache(const char* name, int32_t type, int32_t level);
    // ReleasePrecached for the six types of the level → 1.
    virtual int ReleasePrecachedLevel(int32_t level);
    // Releases and forgets every resource of the type and level → 1; prefabs below the
    // persistency level give "Prefabs can be cached only in \"PERSISTENCY_LEVEL\" mode" → 0.
    // A resource whose component is gone is only forgotten.
    virtual int ReleasePrecached(int32_t type, int32_t level);
    // The value handed to the prefab kept under the name at the persistency level → its answer;
    // 0 for a name not kept there or a prefab without CPrefabIface.
    virtual int PrecachedPrefabCall(const char* name, void* value);
    // The number of resources kept at the type and level (0 out of range).
    int32_t GetPrecachedCount(int32_t type, int32_t level) const;

    // ---- records and processes ----
    // An empty list from the core's pool of temporary lists; give it back with FreeRecord.
    virtual CObjList* AllocRecord() { return m_record_pool.AllocList(); }
    virtual void FreeRecord(CObjList* record) { m_record_pool.FreeList(record); }
    const CObjListPool& GetRecordPool() const { return m_record_pool; }
    // Runs the command line (split into arguments, no shell) as a child, waits for it and logs
    // its output, chunk by chunk as the pipe delivered it → 1 when the child started, else 0.
    virtual int RunProcess(const char* command_line, uintptr_t unused = 0);
    // The network connection the core holds (closed by Done), or null.
    CNetDrv::t_connection* GetConnection() const { return m_connection; }
    void SetConnection(CNetDrv::t_connection* connection) { m_connection = connection; }

    // ---- scenes ----
    // Reads the binarized, LZW-compressed scene file from disk into a new scene (the current
    // scene meanwhile) and writes it to the target under the root folder, compressed when mode
    // is set → the write's result; 0 with an Error when a file cannot be opened or the read fails.
    virtual int ReSaveScene(const char* source, const char* target, int32_t mode);

    // ---- configuration ----
    // Reads core.ini from the opened stream into "Core" → 1; 0 with an Error naming the file and
    // the line when it does not read to its end (what was read before stays applied).
    virtual int ReadCoreIni(CIStream* stream);
    // Writes "Core" in the stream's form → 1, or 0 when the stream refuses.
    virtual int WriteCoreIni(COStream* stream);
    const t_core_var_addrs& GetVarAddrs() const { return m_vars; }
    CScriptGlobalVar& GetScriptVar(ECoreScriptVar var) { return m_script_vars[var]; }
    // The core script variable of that name, or null.
    CScriptGlobalVar* FindScriptVar(const char* name);

    // ---- configuration paths (dotted, each element a text item) ----
    // The walk starts at the start object (null: the core), asks each object's GetSubObject for
    // the next one and applies the operation with the rest of the path to the object it ends on;
    // the caller's path view is left as it was. Each is counted on its "CVar" performance counter.
    // Reads item 0 of value → 1 or 0.
    virtual int ReadCVarValue(const CNTuple& path, CNTuple& value, CBaseObject* start = nullptr);
    // Writes item 0 of value → 1 or 0.
    virtual int WriteCVarValue(const CNTuple& path, CNTuple& value, CBaseObject* start = nullptr);
    // Calls the command the path names (the core's own through OnCVarCall) → 1 or 0. Named apart
    // from the script object's CVarCall, whose four-argument form takes the object to run for.
    virtual int CoreCVarCall(const CNTuple& path, CNTuple& args, CNTuple& result, CBaseObject* start = nullptr);
    // The address and member type code of the member the path names, or null.
    virtual void* GetCVarAddr(const CNTuple& path, int32_t* type, CBaseObject* start = nullptr);
    // The core's commands: "ReSaveScene" (source, target, int mode: its result into item 0),
    // "DumpSysHeap" and "SetProcessAffinity" (one int mask) put their result into item 0 and give
    // 1 (0 for arguments of another number or kind); other names go to the script object's path call.
    virtual int OnCVarCall(const CNTuple& path, CNTuple& args, CNTuple& result);
    // One path step: a text item naming a component ("game", "scene", "core", "db", "ext",
    // "renderer", "phys", "ui", "attr", "sndsys", "rdevice", "srenderer", "lipsync"; letter case
    // ignored) gives it with 1 consumed; "game" and "ui" with an empty game stack and any other
    // element go to the base step.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    // ---- factories (the core owns registered factories and deletes them at shutdown) ----
    // Stores the factory under its name → 1; 0 and nothing changed when the name is taken.
    virtual int RegisterFactory(CFactory* factory);
    // Removes the factory's entry (the factory is not deleted) → 1; 0 when it is not the factory
    // registered under its name.
    virtual int UnregisterFactory(CFactory* factory);
    // The object the named factory creates (it knows its factory), or null, without a message,
    // when no factory has the name.
    virtual CFactoryObject* CreateObject(const char* name);
    // Appends every registered name in byte order → 1.
    virtual int ListFactories(std::vector<std::string>& names);
    int32_t GetFactoryCount() const { return int32_t(m_factories.size()); }

    // ---- core events ----
    // Hands the event to every registered listener (see CEventListenerRegistry) → 1.
    virtual int PostEvent(CCoreEvent* event, uint32_t value = 0);
    // → 1, or 0 when the object is already registered; the core itself is refused (0): its own
    // hook re-posts every event.
    virtual int AddEventListener(CBaseObject* object, uint32_t value = 0);
    // → 1, or 0 when the object is not registered.
    virtual int RemoveEventListener(CBaseObject* object);
    virtual void NotifyMasked(uint32_t mask, uint32_t value) { m_masked.Notify(mask, value); }
    virtual int AddMaskedListener(CMaskedListener* listener) { return m_masked.Add(listener); }
    virtual int RemoveMaskedListener(CMaskedListener* listener) { return m_masked.Remove(listener); }
    // An event handed to the core is posted to all listeners → 1.
    int OnNotify(CCoreEvent* event) override;
    // Code 2 posts DeviceLost, code 3 DeviceReset → 1; any other code 0.
    int OnDeviceNotify(int* code) override;

protected:
    // Components, each null until start-up creates it; the core owns all but the scene.
    CMultiFileSystem* m_file_system = nullptr;
    t_component<CCoreRenderIface> m_core_render;
    t_component<CRenderDeviceIface> m_render_device;  // owned by the core render object
    t_component<CSceneRendererIface> m_scene_renderer;
    CShell* m_shell = nullptr;
    CNetDrv* m_net_drv = nullptr;
    t_component<CSoundSystemIface> m_sound_system;
    CEffectEvents* m_effect_events = nullptr;
    CBaseObject* m_scene = nullptr;
    CScriptCmdInterface* m_script_cmd_interface = nullptr;
    CScriptServer* m_script_server = nullptr;
    t_component<CPrefabMgrIface> m_prefab_mgr;
    t_component<CAnimEngineIface> m_anim_engine;
    t_component<CRendererBackendIface> m_renderer;
    CStringTable* m_string_table = nullptr;
    CBaseObject* m_model_cache = nullptr;
    CDDE_Server* m_dde_server = nullptr;
    t_component<CMAnimServerIface> m_manim_server;
    t_component<CPhysicsEngineIface> m_physics;
    CDCMgr* m_dc_mgr = nullptr;
    CDDE_RecordService* m_dde_records = nullptr;  // installed for every carrier while it lives
    CResourceTranslator* m_resource_translator = nullptr;
    CEntityMgr* m_entity_mgr = nullptr;
    CAIMaterialMgr* m_material_mgr = nullptr;
    CBaseObject* m_aux_object = nullptr;
    CBaseObject* m_game_database = nullptr;
    CBaseObject* m_lipsync_mgr = nullptr;
    CBaseObject* m_reserved_slot = nullptr;  // cleared by start-up, never filled

    std::vector<CBaseObject*> m_servers;
    std::vector<CBaseObject*> m_games;
    CBaseObject* m_game_server = nullptr;  // owned, made at start-up
    CBaseObject* m_game_client = nullptr;  // owned, made at start-up
    int32_t m_frame_value = 0;

    std::map<std::string, CFactory*> m_factories;  // byte order
    CEventListenerRegistry m_listeners;
    CMaskedNotifyList m_masked;

    std::unique_ptr<CAttributeSet> m_attributes;
    CNetDrv::t_connection* m_connection = nullptr;
    void* m_context = nullptr;
    std::string m_root_dir;
    std::string m_user_name;
    std::string m_user_override;  // empty: none
    t_sfunc m_script_events[CSE_COUNT];
    CObjListPool m_record_pool{CObjListPool::kCoreBlockSize};
    t_render_request m_render_request;  // the one request RenderScene hands the scene renderer

    CScriptGlobalVar m_script_vars[CSV_COUNT];
    t_core_var_addrs m_vars{};
    uint32_t m_debug_shader_handles[kDebugShaderCount] = {};
    CBaseObject* m_debug_shaders[kDebugShaderCount] = {};
    uint32_t m_white_texture = 0;
    int32_t m_draw_sensation_marked = 0;
    t_system_material m_system_materials[SYSTEM_MATERIAL_COUNT] = {};
    bool m_system_material_set[SYSTEM_MATERIAL_COUNT] = {};

    // One kept resource of the precache registry; the handle is pointer-wide (an object or a
    // compiled script, or a 32-bit id of its component).
    struct t_precached {
        int32_t type;
        uintptr_t handle;
    };
    std::map<std::string, t_precached> m_precache[PRECACHE_TYPE_COUNT][kPrecacheLevels];  // byte order

private:
    friend class CCoreKernelLink;
    friend class CCoreScriptLink;

    // Follows the path's steps from the start object (null: the core), advancing the view past
    // what each step consumed → the object the walk ends on.
    CBaseObject* WalkPath(CNTuple& rest, CBaseObject* start);
    // The registrations of the constructor. Run again, it puts every registered core.ini default
    // back in place (the live addresses stay).
    void RegisterCoreIniVars();
    void BindScriptVars();
    void RegisterCoreScriptFuncs();

    // Precaching in parts (core_precache.cpp): the loader of a type → the handle, 0 on failure;
    // the release of one entry; the release of one map; and shutdown's release of every map
    // (prefabs below the persistency level stay with their scene), without a message.
    uintptr_t LoadPrecached(const char* name, int32_t type);
    void ReleasePrecachedEntry(const t_precached& entry);
    void ReleasePrecachedMap(int32_t type, int32_t level);
    void ReleaseAllPrecached();

    // Start-up in parts (core_startup.cpp), each → 1 to go on, 0 to stop.
    int StartLog();
    int StartFileSystems();
    // core.ini of the profile folder, else of the root folder; one that does not read to its end
    // is reported and gives way to the next, and without a readable one the defaults stay (an
    // Error says so). Notes whether the settings came from a file.
    void ReadCoreIniFile();
    // The renderer backend's factory name: the configured one, or, when no factory has that name
    // and one has kShippedRenderer, that one (with an Error; the setting then holds it).
    const char* ChooseRenderer();
    int StartScripting();
    int RegisterComponentFactories();
    int CreateComponents();
    int CreateSoundSystem();
    // The sound system of the named factory, initialised → 1; 0 when its Init failed (the object
    // is deleted); -1 without such a factory or interface.
    int StartSoundSystem(const char* name);
    // The object of the named factory with its interface into out → 1; 0 with an Error naming
    // the component (what) and the factory when there is no such factory or interface.
    template <typename TIface>
    int MakeFromFactory(const char* what, const char* name, t_component<TIface>& out);
    // The same through the constructor table.
    template <typename TIface>
    int MakeFromConstructor(const char* what, const char* name, t_component<TIface>& out);
    // An object of the named factory for an optional component (null without the factory) and
    // one required for the named component (null with an Error).
    CBaseObject* MakeObject(const char* name);
    CBaseObject* MakeRequired(const char* what, const char* name);
    // An object of the named constructor, or null with an Error naming the component.
    CBaseObject* MakeConstructed(const char* what, const char* name);
    // Component interface of an object made for the named component → it, or null with an Error.
    void* RequireIface(CBaseObject* object, const char* what, const char* name, const char* iface);

    // Shutdown in parts (core_shutdown.cpp).
    void WriteCoreIniFile();
    // Takes down the record store of every carrier and uninstalls the record service.
    void StopDataRecords();
    void DeleteComponents();

    // Sets the core's script to core.exec of the profile folder, else of the root folder.
    void SetCoreScript();
    // Compiles the file (folder\file) privately and runs its block for the core with the
    // file's own global variables → the run's result; 0 when the file is missing, does not
    // compile or has no such block.
    int RunScriptFile(const char* file, const char* block, const char* folder);
    // The candidate disk paths of an engine path: as it is when host-absolute or a drive path,
    // else under the root folder; then under "Data\alternate datapath" when set.
    std::vector<std::string> DiskCandidates(const char* path);

    CCoreKernelLink m_kernel_link{*this};
    CCoreScriptLink m_script_link{*this};
    std::string m_start_time;       // asctime of the start, without its line break
    std::string m_refused_factory;  // the last name RegisterFactory refused
    bool m_done = false;
    // core.ini goes back to the profile folder only after a start-up that ran to its end on
    // settings read from a core.ini: a failed start, or one on the defaults alone, writes nothing,
    // so that the files it found (or restored ones) decide the next start.
    bool m_started = false;
    bool m_settings_read = false;
};

// The core, from its construction to its destruction; null otherwise.
extern CEngineCore* g_EngineCore;

// The file time (GetFileTime: 100-ns steps since 1601-01-01 UTC) of 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Most characters of a command line that "SpawnProcess" runs.
constexpr int kSpawnLineMax = 2047;
// The command line of "SpawnProcess" from its arguments, separated by single blanks: strings as
// they are, floats "%.3f", bools "TRUE" or "FALSE", ints in decimal, object handles "0x" and the
// pointer's 16 hexadecimal digits, anything else "?" → 1; 0 when it is longer than
// kSpawnLineMax (a cut line would run another command than the script built).
int BuildSpawnCommandLine(const t_script_params* params, std::string& line);

// Joins a root folder and the rest with one backslash, none when the root already ends in a
// separator (a drive or the host root).
std::string JoinRootPath(const std::string& root, const char* rest);
