// CEngineCore: the one core object of the engine, reached by every subsystem
// through g_EngineCore. It is a script object (type "core") with the
// configuration of core.ini in the attribute set "Core", the core script
// variables, the factories that components register under their names, the
// core-event broadcast and masked notifications, the stacks of game servers
// and games, the current scene, and the walk of dotted configuration paths
// into any engine object. Components are created by start-up; until then
// their accessors answer null.
#pragma once

#include "core/attribute/attr_set.h"
#include "core/core_imports.h"
#include "core/events/core_event.h"
#include "core/events/event_registry.h"
#include "core/events/masked_list.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAIMaterialMgr;
class CDCMgr;
class CDDE_Server;
class CEffectEvents;
class CEntityMgr;
class CFactory;
class CIStream;
class CMultiFileSystem;
class CNetDrv;
class COStream;
class CResourceTranslator;
class CScriptCmdInterface;
class CScriptServer;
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

class CEngineCore : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    // A component the core owns: the created object (what paths reach and what goes at shutdown)
    // and the interface the core calls it through.
    template <typename TIface>
    struct t_component {
        CBaseObject* object = nullptr;
        TIface* iface = nullptr;
    };

    // Sets g_EngineCore, resets the engine statistics, registers the core.ini variables in the
    // attribute set "Core" and binds the core script variables with their defaults.
    CEngineCore();
    // Deletes the registered factories, empties the event registries and clears g_EngineCore.
    ~CEngineCore() override;
    CEngineCore(const CEngineCore&) = delete;
    CEngineCore& operator=(const CEngineCore&) = delete;

    const char* GetClassTag() const override { return "core"; }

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
    // The attribute set "Core" (GetAttributeSet is the same).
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
    // The core's commands: "DumpSysHeap" and "SetProcessAffinity" (one int mask) put 1 into result
    // item 0 and give 1; other names go to the script object's path call.
    virtual int OnCVarCall(const CNTuple& path, CNTuple& args, CNTuple& result);
    // One path step: a text item naming a component ("game", "scene", "core", "db", "ext",
    // "renderer", "phys", "ui", "attr", "sndsys", "rdevice", "srenderer", "lipsync"; letter case
    // ignored) gives it with 1 consumed; "game" and "ui" with an empty game stack and any other
    // element go to the base step.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    // ---- factories (the core owns registered factories and deletes those left at the end) ----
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
    CResourceTranslator* m_resource_translator = nullptr;
    CEntityMgr* m_entity_mgr = nullptr;
    CAIMaterialMgr* m_material_mgr = nullptr;
    CBaseObject* m_aux_object = nullptr;
    CBaseObject* m_game_database = nullptr;
    CBaseObject* m_lipsync_mgr = nullptr;

    std::vector<CBaseObject*> m_servers;
    std::vector<CBaseObject*> m_games;

    std::map<std::string, CFactory*> m_factories;  // byte order
    CEventListenerRegistry m_listeners;
    CMaskedNotifyList m_masked;

    std::unique_ptr<CAttributeSet> m_attributes;
    CScriptGlobalVar m_script_vars[CSV_COUNT];
    t_core_var_addrs m_vars{};

private:
    // Follows the path's steps from the start object (null: the core), advancing the view past
    // what each step consumed → the object the walk ends on.
    CBaseObject* WalkPath(CNTuple& rest, CBaseObject* start);
    // The registrations of the constructor.
    void RegisterCoreIniVars();
    void BindScriptVars();
};

// The core, from its construction to its destruction; null otherwise.
extern CEngineCore* g_EngineCore;
