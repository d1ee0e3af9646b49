// CScene's construction, set-up and tear-down, and the core's "scene".
#include "scene/graph/scene.h"

#include "core/attribute/attr_set.h"
#include "core/attribute/attribute.h"
#include "core/core_imports.h"
#include "core/entity/entity_event_router.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/rtti/link_lists.h"
#include "game/soundscape/ai_soundscape.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "scene/graph/particle_sys_mgr.h"
#include "scene/lighting/light_mgr.h"
#include "scene/lighting/light_env.h"
#include "scene/object/scene_proxy_obj.h"
#include "scene/sound/scene_snd_mgr.h"
#include "scene/scene_imports.h"
#include "scene/sky/sky_dome.h"
#include "scene/subdivision/scene_subdivision.h"
#include "script/script_imports.h"

#include <cinttypes>

// Both constructors hand this family to m_ref together with the kMaxScenes bound.
CObjRefFamily g_scene_family("scenes");

namespace {

// The running number of the scenes set up in this process.
int32_t g_scene_instances = 0;

// The core's product of the factory when it is a TObject, else null (the wrong product deleted).
template <typename TObject>
TObject* MakeCoreObject(CEngineCore* core, const char* factory)
{
    // A null core or an unknown product both end as null: dynamic_cast passes null through, and
    // deleting null does nothing.
    CFactoryObject* made = core ? core->CreateObject(factory) : nullptr;
    auto* object = dynamic_cast<TObject*>(made);
    if (!object)
        delete made;
    return object;
}

// The scene of the core's constructor table, or null (with an Error) when the handle table is full.
CBaseObject* ConstructScene(CEngineCore* core, CBaseObject*)
{
    auto* scene = new CScene(core);
    if (scene->HasHandle())
        return scene;
    // The message goes out through the scene itself, so it must come before the delete. The
    // constructor skipped SetUp for lack of a handle, so m_objects is null and the destructor has
    // nothing to tear down.
    scene->Error("CScene: no scene handle left (at most %u scenes)", CScene::kMaxScenes);
    delete scene;
    return nullptr;
}

// The initialiser runs for its side effect, entering "scene" in the core's constructor table at
// start-up; the value itself is not read.
[[maybe_unused]] const int g_scene_setup_registered = AddCoreConstructor("scene", ConstructScene);

}  // namespace

// Gives the scene its reference, observers and default settings but does not call SetUp, so
// m_objects stays null until someone does.
CScene::CScene(CEngineCore* core, t_bare)
    : CLayerManager(core), m_ref(g_scene_family, kMaxScenes, this), m_observers(std::make_unique<CObserverMgr>())
{
    ResetSettings();
}

// The events are bound before SetUp, whose last step sets the scene's script. Without a handle the
// scene stays bare, which ConstructScene checks for.
CScene::CScene(CEngineCore* core) : CScene(core, t_bare{})
{
    static const char* const kEvents[] = {"OnLoaded", "OnCreate", "OnBegin", "OnEnd"};
    for (int i = 0; i < 4; ++i)
        m_events[i].Bind(kEvents[i], this);
    if (HasHandle())
        SetUp();
}

CScene::~CScene()
{
    // A non-null m_objects marks a scene that is set up. Done resets it, so a scene already
    // destroyed explicitly is not torn down twice.
    if (m_objects)
        Destroy();
}

// Builds the scene's parts in a fixed order; Done releases them. The result is that of
// LoadSceneScript, so 0 means that no script was set, not that the scene is unusable, and the
// constructor ignores it.
int CScene::SetUp()
{
    SetDefaultLayer();
    Log("CScene create 0x%08" PRIXPTR, reinterpret_cast<uintptr_t>(this));
    RegisterScriptFunctions();
    m_sky_dome.reset(NewSceneObject<CSkyDome>(this));
    m_busy = 0;
    m_anim_seq_mgr.reset();
    m_waypoints = CObjRef();
    // Destroy drops the observer manager, so a scene set up again after it needs a new one; on the
    // first set-up the constructor's is kept.
    if (!m_observers)
        m_observers = std::make_unique<CObserverMgr>();
    m_version = kWrittenVersion;
    m_header_value = 0;
    // The first scene gets 0, the next 1. Nothing lowers the counter, so a scene that is set up
    // again takes a new number.
    m_instance = g_scene_instances++;
    m_name = "Unnamed";
    m_info.clear();
    ResetSettings();
    // The store must exist before the sound proxy is added near the end of this method.
    m_objects = std::make_unique<CSceneObjects>(this);
    m_subdivision.reset(MakeCoreObject<CSceneSubdivision>(GetCore(), "scene_subdiv_daabb"));
    CV_ASSERT(m_subdivision);
    m_kept_list = AllocObjList();
    CV_ASSERT(GetSceneLinkList().Walk(this) == 0);
    MakeSimCtx();
    m_ai_sectors.reset(MakeSceneService(SCENE_SERVICE_AI_SECTORS, this));
    m_light_maps.reset(MakeSceneService(SCENE_SERVICE_LIGHT_MAPS, this));
    MakeLightMgr();
    m_light_env = std::make_unique<CLightEnv>(this);
    m_psys_mgr = std::make_unique<CParticleSysMgr>(this);
    m_ai_soundscape = std::make_unique<CAISoundscape>(this);
    MakeSoundMgr();
    m_proxy.reset(NewSceneObject<CSceneProxyObj>(this));
    if (m_proxy)
        m_proxy->SetName("scene");
    m_decals.reset(MakeSceneService(SCENE_SERVICE_DECALS, this));
    m_fragile.reset(MakeSceneService(SCENE_SERVICE_FRAGILE, this));
    m_router.reset(MakeCoreObject<CEntityEventRouter>(GetCore(), CEntityEventRouter::kFactoryName));
    m_actuators.reset(CreateByFactory("actuator_mgr"));
    m_ai_scene.reset(CreateByFactory("ai_scene"));
    m_fight_mgr.reset(CreateByFactory("ai_fight_manager"));
    m_visitor.reset(MakeCoreObject<CSceneVisitorCtx>(GetCore(), "scene_visitor_ctx"));
    // Called for its side effect: the manager was reset above, so this makes a fresh one.
    GetAnimSeqMgr();
    // A product that is no scene object, or that the store refuses, is deleted here; an accepted
    // one is left to the store.
    if (CBaseObject* proxy = CreateByFactory("sndsys_proxy")) {
        auto* object = dynamic_cast<CSceneObject*>(proxy);
        if (!object || !m_objects->AddObject(object))
            delete proxy;
    }
    return LoadSceneScript();
}

CBaseObject* CScene::GetSkyDome() { return m_sky_dome.get(); }
void CScene::MakeSoundMgr() { m_snd_mgr = std::make_unique<CSceneSndMgr>(this); }

// Leaves m_sim_ctx as it is when there is no core, no physics engine or an engine of another
// class; dynamic_cast turns a null engine into a null object, so one test covers these cases.
void CScene::MakeSimCtx()
{
    CEngineCore* core = GetCore();
    CPhysicsEngineIface* engine = core ? core->GetPhysics() : nullptr;
    auto* object = dynamic_cast<CBaseObject*>(engine);
    if (!object || !IsKindOfClass(object->GetRTTI(), "CPhysicsSim"))
        return;  // the core's stand-in simulates nothing
    m_sim_ctx.reset(MakeSceneSimCtx(object));
    if (m_sim_ctx)
        m_sim_ctx->SetScene(this);
}

// An empty script setting is replaced by the base script, in the setting too where its attribute
// exists, so later reads see the name in use.
int CScene::LoadSceneScript()
{
    const char* name = m_settings->GetString(kScriptSetting);
    if (!name || !*name) {
        if (CAttribute* setting = m_settings->FindAttributeByPath(kScriptSetting)) {
            t_attr_values values;
            values.text = kBaseScript;
            setting->SetValue1(values);
        }
        name = kBaseScript;
    }
    // The copy keeps the name independent of the settings' own text while the script is looked up
    // and set.
    const std::string script = name;
    IScriptCore* scripts = GetScriptCore();
    // The folder is added only for this check: "MISSIONS\mission_base.fsm" is opened as
    // "DATA\SCRIPTS\MISSIONS\mission_base.fsm", while SetScript gets the bare name.
    if (!scripts || !scripts->OpenScriptSource(("DATA\\SCRIPTS\\" + script).c_str())) {
        Log("CScene: no scene script \"%s\"", script.c_str());
        ReleaseScript();
        return 0;
    }
    return SetScript(script.c_str());
}

void CScene::MakeLightMgr() { m_light_mgr = std::make_unique<CLightMgr>(this); }

void CScene::DropLightMgr() { m_light_mgr.reset(); }

// Makes the manager on first use. If the factory gives nothing the member stays null, and the next
// call tries again.
CBaseObject* CScene::GetAnimSeqMgr()
{
    if (!m_anim_seq_mgr)
        m_anim_seq_mgr.reset(CreateByFactory("anim_seq_mgr"));
    return m_anim_seq_mgr.get();
}

ISceneSequenceMgr* CScene::GetSequenceMgr() { return QueryCoreIface<ISceneSequenceMgr>(GetAnimSeqMgr()); }

// Releases what SetUp made but leaves the observers, factories and layers to Destroy. The objects
// go before the subdivision and the managers, so those still exist while the objects are deleted.
void CScene::Done()
{
    if (CEngineCore* core = GetCore())
        core->ResetComponentState();  // the renderer back end and the sound system let go of it
    FreeObjList(m_kept_list);
    ReleaseTerrainBlendMap();
    // The objects are deleted while m_objects still points to the store; unique_ptr's reset clears
    // the pointer before it deletes, so code reached from a deletion inside the reset would find
    // null.
    if (m_objects)
        m_objects->DeleteAllObjects();
    m_objects.reset();
    m_subdivision.reset();
    m_anim_seq_mgr.reset();
    m_visitor.reset();
    m_proxy.reset();
    m_sky_dome.reset();
    m_ai_sectors.reset();
    m_light_maps.reset();
    m_light_mgr.reset();
    m_light_env.reset();
    m_psys_mgr.reset();
    m_snd_mgr.reset();
    m_decals.reset();
    m_actuators.reset();
    m_fragile.reset();
    m_ai_scene.reset();
    m_fight_mgr.reset();
    m_ai_soundscape.reset();
    m_router.reset();
    m_sim_ctx.reset();
    m_waypoints = CObjRef();
    m_name.clear();
    m_info.clear();
    m_params.clear();
}

// The full tear-down: the prefabs are released while the scene's objects and services still stand,
// then Done runs, and the observers, factories and layers go last.
void CScene::Destroy()
{
    Log("CScene destroy 0x%08" PRIXPTR, reinterpret_cast<uintptr_t>(this));
    CEngineCore* core = GetCore();
    if (CPrefabMgrIface* prefabs = core ? core->GetPrefabMgr() : nullptr)
        prefabs->ReleaseAll();
    Done();
    // Checked after Done, so the dump shows only what is still registered once the objects and
    // services are gone. It goes to the core, or to the scene itself when there is no core.
    if (m_observers && !m_observers->IsEmpty())
        m_observers->Dump(core ? static_cast<CBaseObject*>(core) : this);
    m_observers.reset();
    DeleteSceneFactories();
    DeleteAllLayers();
}
