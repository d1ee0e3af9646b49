// CScene: the running world. It is the layer manager and the error output of
// its objects, owns the object store, the spatial subdivision, the list pool
// its queries take object lists from, the observer links between its
// objects, the settings and water parameters, the factories of its objects
// and plug-ins (byte-wise names), its named parameters and every per-scene
// service it has: the physics simulation context, the AI soundscape, the
// entity events router, the visitor context, the particle-system manager,
// the sound manager (CSceneSndMgr, run through UpdateSoundManager), the
// stored sound-system proxy "sndsys", the proxy object "scene"
// (CSceneProxyObj), the sky dome, the light manager and light environment,
// and the services that later libraries make through scene_imports.h. It reads
// and writes scene files and the simulation state of saved games, and runs
// its script ("Scripts\script") with the events "OnLoaded", "OnCreate",
// "OnBegin" and "OnEnd"; scripts spawn particle systems and effects through
// its functions "SpawnPSys", "SpawnLinkedPSys", "SpawnFlashLight" and
// "SpawnExplosionFX". The game reaches it as CGameSceneIface, the ballistic
// solver as CRayTestWorldIface, configuration paths through "obj", "node"
// and "subdiv".
//
// Lifecycle: constructed on the core (registered in the handle table of at
// most 128 scenes, then set up: "CScene create 0x..."), loaded (a fresh load
// destroys the content and sets it up again), destroyed ("CScene destroy
// 0x..."). A derived scene made with the bare constructor keeps its objects
// itself and has only the layers, settings and factories (tests). Main
// thread only.
#pragma once

#include "core/lists/obj_list.h"
#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "foundation/object/observer_mgr.h"
#include "game/game_imports.h"
#include "scene/graph/layers.h"
#include "scene/graph/scene_settings.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CAISoundscape;
class CBlendMap;
class CAttributeSet;
class CLightMgr;
class CMesh;
class CParticleSysMgr;
class CSphericalHarmonics;
class CEntityEventRouter;
class CLightEnv;
class CSceneFactory;
class CSceneObject;
class CSceneObjects;
class CSceneService;
class CSceneSndMgr;
class IAISectorSubdiv;
class IAIWaypointSet;
class CSceneSubdivision;
class CSceneVisitorCtx;
class CSkyDome;
struct t_collide_query;
struct t_trace_query;

// Reads a "{" and consumes tokens up to the matching "}" → 1; 0 at the end of the stream or when
// the first token is no "{".
int SkipSection(CIStream* stream);

// One hit of the scene's game-play queries (CScene::t_ray_hit; the npc library's boundary names it
// too): the point, the surface normal, the triangle and mesh (-1 and null when the object names
// none), the bone of the hit model part (empty when none is named) and the object.
struct t_ray_hit {
    Vec3 pos;
    Vec3 normal;
    int32_t tri = -1;
    CMesh* mesh = nullptr;
    char bone[40] = {};
    CSceneObject* obj = nullptr;
};

// The handle family of scenes; a table of kMaxScenes slots.
extern CObjRefFamily g_scene_family;

class CScene : public CLayerManager, public CGameSceneIface, public CRayTestWorldIface {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kWrittenVersion = 15;
    static constexpr int32_t kOldestVersion = 5;
    static constexpr uint32_t kMaxScenes = 128;
    // Progress notification code of the current game's OnGameMessage.
    static constexpr int32_t kLoadProgressMessage = 18;
    // The script a fresh set-up loads, and the setting naming the scene's script.
    static constexpr const char* kBaseScript = "MISSIONS\\mission_base.fsm";
    static constexpr const char* kScriptSetting = "Scripts\\script";
    // The scene's query counters (ResetQueryStats clears them all).
    enum EQueryCounter : int32_t {
        QUERY_ANY_HIT_TRACES,
        QUERY_TRACES,
        QUERY_COLLIDES,
        QUERY_COLLIDED_LISTS,
        kQueryCounters = 12
    };

    // Registered in the scene handle table, then set up (a scene the table refuses stays bare:
    // HasHandle answers 0 and the "scene" constructor deletes it).
    explicit CScene(CEngineCore* core);
    // Destroy, then out of the handle table.
    ~CScene() override;
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    int HasHandle() const { return m_ref.GetSerial() != 0; }
    const CObjReferenceable& GetRef() const { return m_ref; }

    // ---- set-up and tear-down ----
    // The content from scratch (the steps of a new scene) → 1 when the base script loaded.
    int SetUp();
    // Tears the content down (services, store, subdivision, settings).
    void Done() override;
    // "CScene destroy 0x...", the prefab manager reset, Done, the observer links, the factories
    // and the layers.
    void Destroy();

    // ---- objects ----
    // The stored object of that name, or null.
    virtual CSceneObject* ObjectForName(const char* name);
    // The object ObjectForName finds when its kind (GetSceneObjectType) and helper kind
    // (GetHelperType) are those asked, else null; a bare scene answers through its own lookup.
    CSceneObject* ObjectForNameTypeRTTI(const char* name, int kind, int sub_kind);
    // The navigation node of that name in the navigation graph of that name, or null.
    virtual CSceneObject* NavigNodeForName(const char* graph, const char* node);
    // Appends every stored object in store order.
    virtual void ListObjects(CObjList* list);
    // Takes the object out of the store (it stays alive) → 1; 0 when it was not stored.
    int RemoveObject(CBaseObject* object) override;
    // The spatial subdivision the objects map themselves into, or null while there is none.
    virtual CSceneSubdivision* GetSubdivision() { return m_subdivision.get(); }
    // The object store (null for a bare scene).
    CSceneObjects* GetObjects() const { return m_objects.get(); }
    // FindObject: the stored object of that name; null for a null name.
    CSceneObject* FindObject(const char* name) { return name ? ObjectForName(name) : nullptr; }
    // The stored object of that id, or null.
    CSceneObject* FindObjectById(uint32_t id);
    // The editor's current selection: the first listed object with SCENE_OBJECT_SELECTED, or null.
    CSceneObject* GetSelection();
    // The entity of the stored object of that name, or null.
    CEntity* FindEntity(const char* name);
    // The waypoint set found by the last load ("ai_waypoints"), or null (also once it is gone).
    virtual CSceneObject* GetLevelObject();
    // The same set as the AI reaches it, or null without one.
    IAIWaypointSet* GetAIWaypoints();

    CObjListPool& GetListPool() { return m_list_pool; }
    CObjListPool* GetObjListPool() { return &m_list_pool; }
    CObserverMgr& GetObserverMgr() { return *m_observers; }

    // ---- file and header ----
    // Reads a scene file (bit 0 of parts: the "scene_objects" section; merge: added to the
    // content) → 1; 0 with "CScene::Init: syntax error" or the version message.
    int Init(CIStream* stream, int32_t parts, int32_t merge);
    // Writes the scene file → 1 when the store's sections were written.
    int Write(COStream* stream, int32_t models_only, int32_t binarized_models, int32_t selected_only) override;
    // Binds the parents and reference targets the loaded records named.
    void ResolveSceneLinks();
    const char* GetName() const override { return m_name.c_str(); }
    const char* GetInfo() const { return m_info.c_str(); }
    // The stream the scene was loaded from, or null.
    const char* GetFileName() const { return m_file_name.empty() ? nullptr : m_file_name.c_str(); }
    uint32_t GetSceneFlags() const { return m_flags; }
    int32_t GetVersion() const { return m_version; }
    int32_t GetHeaderValue() const { return m_header_value; }
    int32_t GetInstanceNumber() const { return m_instance; }
    // The subdivision's bounds → 1; 0 without a subdivision.
    int GetSubdivisionBounds(Vec3* min, Vec3* max);
    int GetWorldBounds(Vec3* min, Vec3* max) { return GetSubdivisionBounds(min, max); }

    // ---- settings, factories and parameters ----
    // The settings "scene_properties".
    CAttributeSet* GetSettings() const { return m_settings.get(); }
    // The light-map service ("scene_lmaps"), or null when the light-map library made none.
    CSceneService* GetLightMaps() const { return m_light_maps.get(); }
    // The decal service ("scene_decals"), or null when the decal library made none.
    virtual CSceneService* GetDecals() const { return m_decals.get(); }
    // The fragile-surface service, or null when the geometry library made none.
    CSceneService* GetFragile() const { return m_fragile.get(); }
    t_scene_water& GetWater() { return m_water; }

    // Takes the factory under the name it reports → 1; 0 (the caller keeps it, the first stays)
    // when the name is taken or there is no factory.
    int RegisterSceneFactory(CSceneFactory* factory);
    // Deletes the factory of that name → 1; 0 when there is none.
    int UnregisterSceneFactory(CSceneFactory* factory);
    // The product of the factory of exactly that name, made for this scene; null without one.
    CBaseObject* CreateByFactory(const char* name);
    // The plug-ins the set-up made by the factory names "ai_scene" and "ai_fight_manager" (the
    // scene owns them), or null when no factory of that name was registered.
    CBaseObject* GetAIScenePlugin() const { return m_ai_scene.get(); }
    CBaseObject* GetFightManagerPlugin() const { return m_fight_mgr.get(); }
    // 1 when a factory of exactly that name is registered (nothing is made).
    int HasSceneFactory(const char* name) const { return name && m_factories.count(name) ? 1 : 0; }
    // Deletes every factory.
    void DeleteSceneFactories();

    // The parameter's text (byte-wise names), null when missing.
    const char* GetSceneParam(const char* name) const;
    // Sets or adds the parameter → 1.
    int SetSceneParam(const char* name, const char* text);

    // ---- model substitutes: the models chosen in place of ones that did not load ----
    // The substitute recorded for the model name (compared without regard to case and slash
    // direction), or null; null for a null name.
    const char* FindModelSubstitute(const char* name) const;
    // Records (or replaces) the substitute for the model name → 1; 0 for a null or empty name or
    // substitute.
    int RecordModelSubstitute(const char* name, const char* substitute);
    // The scene's vegetation maps, the newest first: a map joins when it is made and leaves when it
    // is destroyed (the list does not own them).
    void AddVegetationMap(CSceneObject* map) { m_vegetation_maps.insert(m_vegetation_maps.begin(), map); }
    void RemoveVegetationMap(CSceneObject* map) { std::erase(m_vegetation_maps, map); }
    const std::vector<CSceneObject*>& GetVegetationMaps() const { return m_vegetation_maps; }

    // An empty list from the pool.
    CObjList* AllocObjList() { return m_list_pool.AllocList(); }
    // Gives the list back to the pool and clears the caller's pointer.
    void FreeObjList(CObjList*& list);
    // Counts the trace (any-hit traces in g_TraceTestCount and the first counter, others in
    // g_TraceCount and the second) and runs the subdivision's line trace → whether it hit; 0
    // without a subdivision.
    int TraceLine(t_trace_query& trace);
    // Answers both traces as two TraceLine calls would (and counts them as two), in one walk of the
    // subdivision when both are nearest-hit traces of the same segment → nothing: each query's
    // count says whether it hit (0 without a subdivision).
    void TraceLinePair(t_trace_query& first, t_trace_query& second);
    int32_t GetTraceCount(int any_hit) const { return m_query_counts[any_hit ? QUERY_ANY_HIT_TRACES : QUERY_TRACES]; }
    int32_t GetQueryCount(EQueryCounter counter) const { return m_query_counts[counter]; }
    void ResetQueryStats();
    // ---- game-play queries (scene_ray_queries.cpp) ----
    using t_ray_hit = ::t_ray_hit;
    // The trace kinds of RayQuery.
    enum ERayKind : int32_t {
        RAY_FIRST_HIT = 0,      // the nearest hit; shoot-through surfaces are passed and counted
        RAY_AGENT_PRECISE = 1,  // the same, the hit model's parts traced again to name the bone
        RAY_MULTI_HIT = 2,      // every hit on the segment up to the capacity, nearest first
    };
    // The query words of the kinds and the saved flags every kind excludes (hidden, dummies).
    static constexpr uint32_t kRayFirstHitFlags = 0x40003;  // two-sided, normals, line of fire
    static constexpr uint32_t kRayMultiHitFlags = 0x403;    // two-sided, normals, every hit
    static constexpr uint32_t kRayExcludedFlags = 0x44;
    // Traces start → end by kind, never hitting the ignored object (may be null), into the hit
    // records (at least one; the capacity bounds the multi-hit kind) → the number of records
    // written, 0 without a hit. *passed (when given) gets the surfaces the trace passed through
    // (the query's two pass counters).
    // A trace of the caller's own along the same segment (alongside, may be null) is answered with
    // the query's first trace, in the same walk where both are nearest-hit traces, as TraceLine
    // would answer it.
    int RayQuery(const Vec3& start, const Vec3& end, ERayKind kind, CBaseObject* ignored, t_ray_hit* hits,
                 int32_t capacity, int32_t* passed = nullptr, t_trace_query* alongside = nullptr);
    // The same with a query word and excluded saved flags of the caller's own: the nearest hit,
    // or with 0x400 every hit up to the capacity, nearest first.
    int RayQuery(const Vec3& start, const Vec3& end, uint32_t flags, uint32_t excluded, CBaseObject* ignored,
                 t_ray_hit* hits, int32_t capacity, int32_t* passed = nullptr, t_trace_query* alongside = nullptr);
    // Appends the objects whose current boxes the sphere touches, in the subdivision's order →
    // how many were appended (0 without a subdivision or for a negative radius).
    int SphereQuery(const Vec3& point, float radius, std::vector<CSceneObject*>* out);
    // What SweptSphereQuery hands each object it hits: 0 stops the query.
    using SweptFilter = int (*)(CSceneObject* object, void* context);
    // The objects that a sphere of the radius swept from start to end touches (their world boxes
    // grown by the radius), one record each at the point the sweep enters them, in the
    // subdivision's order, at most the capacity; hidden objects, dummies and the left-out one
    // (may be null) are skipped; the filter (may be null) sees each hit after it is recorded →
    // the number of records.
    int SweptSphereQuery(const Vec3& start, const Vec3& end, float radius, CBaseObject* left_out,
                         SweptFilter filter, void* context, t_ray_hit* hits, int32_t capacity);

    // Counts the query and runs the subdivision's collision gathering → its answer (1 without a
    // subdivision, nothing gathered).
    virtual int Collide(t_collide_query& query);
    // The query against the list's geometry nodes in list order instead of the tree: the
    // ignored object, hidden layers and objects that miss a non-zero required mask (any bit) or
    // show an excluded bit are skipped, then those whose current box the primitive touches go
    // to the node's collision (0 stops) and are collected as the tree's collecting modes do
    // (a full array stops) → 1.
    virtual int CollideObjectList(CObjList* list, t_collide_query& query);
    // The empty box: min (1e9, 1e9, 1e9), max (-1e9, -1e9, -1e9).
    static void GetBounds(Vec3* min, Vec3* max);

    // 0 when the flag is set and the value is nonzero; otherwise stores the value → 1.
    int SetBusy(int32_t value);
    // Adds 2 to the visit stamp and answers it.
    int32_t NextVisitStamp() { return m_visit_stamp += 2; }

    // ---- services ----
    CPhysSimCtx* GetPhysSimCtx() override { return m_sim_ctx.get(); }
    CAISoundscape* GetAISoundscape() override { return m_ai_soundscape.get(); }
    // The AI sector subdivision's Draw, when there is one.
    void DrawAISubdiv(CRendDevice* device) override;
    CEntityEventRouter* GetEntityRouter() override { return m_router.get(); }
    CSceneVisitorCtx* GetVisitorCtx() const { return m_visitor.get(); }
    // The animation-sequence manager, made by the factory "anim_seq_mgr" on first request.
    CBaseObject* GetAnimSeqMgr();
    // The manager's sequence interface (made on first request), or null without one.
    ISceneSequenceMgr* GetSequenceMgr() override;
    // The proxy helper "scene" (it carries the scene's own entity), or null.
    CSceneObject* GetProxyObject() const { return m_proxy.get(); }
    // The particle systems' manager (null for a bare scene).
    virtual CParticleSysMgr* GetParticleSysMgr() const { return m_psys_mgr.get(); }
    // The light environment: the light-environment samples, their tree and the irradiance cache
    // (null for a bare scene).
    virtual CLightEnv* GetLightEnv() { return m_light_env.get(); }
    // The sky dome (a CSkyDome made in the set-up), or null.
    virtual CBaseObject* GetSkyDome();
    // The lights' manager (null for a bare scene until MakeLightMgr).
    CLightMgr* GetLightMgr() const { return m_light_mgr.get(); }
    // The sound manager of the scene's sounds and cues (null for a bare scene).
    CSceneSndMgr* GetSoundMgr() const { return m_snd_mgr.get(); }

    // ---- utilities ----
    // Writes the whole scene (header value 1) to the path, in place once complete, then the
    // model files of the animated models into the folder, both binarized or text as asked →
    // the scene writer's answer (0 when the file cannot be written).
    int SaveWithModelFiles(const char* path, const char* folder, int32_t binarized);
    // A new scene on the same core holding clones of every stored object but the sound-system
    // proxy, which its own set-up makes (not mapped); an
    // object that refuses is left out with "Cannot clone object \"%s\"" → the new scene (the
    // caller owns it).
    virtual CScene* Clone();
    // Path steps: "obj" name (the proxy for "scene" in any case, else the stored object), "node"
    // graph node, "subdiv"; anything else, too few steps or a failed lookup: null, 0 consumed.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // The packed setting as red, green, blue and alpha in 0-1 and its intensity.
    void GetSunColor(float* r, float* g, float* b, float* a, float* intensity);
    void GetSkyColor(float* r, float* g, float* b, float* a, float* intensity);
    // The settings' sun direction (the way the light travels), normalised.
    Vec3 GetSunDirection();
    // The scene's spherical-harmonics defaults: every channel cleared; no lighting data (0), and
    // lighting at a point (1).
    virtual int GetSHLighting(CSphericalHarmonics* sh);
    virtual int GetSHLightingAt(CSphericalHarmonics* sh);

    // ---- checks ----
    // Every stored object's validation (and the proxy's entity) → 1 when all pass.
    int ValidateObjects(CBaseObject* arg);
    // The consistency checks ("Scene consistency checks:") → 1 and "OK", else 0.
    int CheckConsistency();
    // The AI sector subdivision (the AI sector service when it answers IAISectorSubdiv), or null.
    virtual IAISectorSubdiv* GetAISectors();
    // The light-map files no longer match the scene: the next save writes them all anew under
    // the scene file's current name (the light-map service's Reset; nothing without one).
    virtual void InvalidateLightMaps();

    // ---- script ----
    // Runs the scene script's event ("OnLoaded", "OnCreate", "OnBegin", "OnEnd"; argument null:
    // none); a missing event function is no error.
    void RunSceneScriptEvent(const char* name, const int32_t* argument) override;

    // ---- CSceneIface ----
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    int Read(CIStream* stream, int32_t parts, int32_t merge) override { return Init(stream, parts, merge); }
    void PrepareForSave() override {}
    CSndListenerQuery* GetVisitorContext() override;
    const char* GetSettingText(const char* path) override;
    CAttributeSet* GetAttributeSet() override { return m_settings.get(); }
    CBaseObject* GetSceneObject() override;
    CBaseObject* FindObjectByName(const char* name) override;
    CBaseObject* CreateObject(const char* factory_name) override { return CreateByFactory(factory_name); }
    void AddNewObject(CBaseObject* object, const char* name) override;

    // ---- CGameSceneIface ----
    int InitSimulationState(CIStream* stream) override;
    int WriteSimulationState(COStream* stream) override;
    int MakeUniqueName(const char* name, std::string* unique) override;
    int AddObject(CBaseObject* object) override;
    void ListObjects(std::vector<CBaseObject*>& objects) override;
    void DeleteObject(CBaseObject* object) override;
    // A clone of the stored scene object made for this scene, or null.
    CBaseObject* CloneObject(CBaseObject* object) override;
    int BeginSimulation(CGameBase* game) override;
    CGameBase* GetSimGame() override { return m_sim_game; }
    void UpdatePhysicsObjects(float time, float step) override;
    void SetListener(const Vec3& position, const Vec3& direction) override;
    // The sound manager's update.
    void UpdateSoundManager(float time, float step) override;
    void ListSoundObjects(std::vector<CSceneSoundIface*>& sounds) override;
    int GetVisitorDamage(float* last_damage_time, float* health) override;

    // ---- CRayTestWorldIface ----
    int RayTest(t_trace_query& query) override { return TraceLine(query); }
    int CollisionRayTest(t_trace_query& query) override { return TraceLine(query); }

protected:
    struct t_bare {};
    // The layer-manager part, the settings and water parameters at their defaults and nothing
    // else: a derived scene keeps its objects itself.
    CScene(CEngineCore* core, t_bare);

    // New settings with their defaults (a refused entry is fatal), the water defaults, stamp 0.
    void ResetSettings();
    // A new light manager replaces the scene's (the set-up's step; a bare scene's own choice).
    void MakeLightMgr();
    // Deletes the light manager (after every light).
    void DropLightMgr();
    // A new sound manager (a bare scene's sounds and cues join it when it exists before them).
    void MakeSoundMgr();

private:
    // Fresh-load steps of the reader.
    int ReadHeader(CIStream* stream, int32_t merge, int* script_loaded);
    int ReadSections(CIStream* stream, int32_t parts, int32_t merge, double started);
    int ReadSection(CIStream* stream, const char* name, int32_t parts, int32_t merge);
    void RunPostLoadSteps(int32_t merge, int script_loaded, double started);
    int WriteSections(COStream* stream, int32_t models_only, int32_t binarized_models, int32_t selected_only);
    // The "terrain_blendmap" body into the core render object's shared map, of which the scene
    // then holds a reference (skipped without a render device) → 1; 0 when it does not read.
    int ReadTerrainBlendMap(CIStream* stream);
    // The section when the render object has a map → 1; 0 when its write fails.
    int WriteTerrainBlendMap(COStream* stream);
    void ReleaseTerrainBlendMap();
    // The current game's progress notification.
    void NotifyProgress();
    // A service section nobody reads: skipped by the skip (a braced block by default) with one
    // log line.
    int SkipAbsentSection(CIStream* stream, const char* name, int (*skip)(CIStream*) = SkipSection);
    // The physics engine's simulation context for this scene, or null.
    void MakeSimCtx();
    // Clears SO_JUST_LOADED on every stored object; with a hook, the hook runs on the flagged
    // ones first (→ 0 when one answers 0).
    int ForJustLoaded(int (*hook)(CSceneObject*));
    void ClearJustLoaded();
    // The scene script named by the setting (empty: the base script) → 1 when it loaded.
    int LoadSceneScript();
    void RegisterScriptFunctions();
    // The packed colour setting and the intensity setting as five floats.
    void GetPackedColor(const char* colour, const char* intensity, float* r, float* g, float* b, float* a,
                        float* value);

    CObjReferenceable m_ref;
    std::string m_file_name;
    std::string m_name = "Unnamed";
    std::string m_info;
    uint32_t m_flags = 0;
    int32_t m_version = kWrittenVersion;
    int32_t m_header_value = 0;
    int32_t m_instance = 0;
    std::unique_ptr<CAttributeSet> m_settings;
    t_scene_water m_water;
    std::unordered_map<std::string, std::unique_ptr<CSceneFactory>> m_factories;
    std::unordered_map<std::string, std::string> m_params;
    std::unordered_map<std::string, std::string> m_model_substitutes;  // by the folded name
    std::vector<CSceneObject*> m_vegetation_maps;  // before the objects: they leave it as they go
    int32_t m_busy = 0;
    int32_t m_visit_stamp = 0;
    int32_t m_query_counts[kQueryCounters] = {};
    CObjListPool m_list_pool{CObjListPool::kSceneBlockSize};
    std::unique_ptr<CObserverMgr> m_observers;
    std::unique_ptr<CSceneObjects> m_objects;
    std::unique_ptr<CSceneSubdivision> m_subdivision;
    CObjList* m_kept_list = nullptr;
    std::unique_ptr<CPhysSimCtx> m_sim_ctx;
    std::unique_ptr<CSceneService> m_ai_sectors;
    std::unique_ptr<CSceneService> m_light_maps;
    std::unique_ptr<CLightMgr> m_light_mgr;
    std::unique_ptr<CSceneService> m_decals;
    std::unique_ptr<CSceneService> m_fragile;
    std::unique_ptr<CLightEnv> m_light_env;
    std::unique_ptr<CParticleSysMgr> m_psys_mgr;
    std::unique_ptr<CSceneSndMgr> m_snd_mgr;
    std::unique_ptr<CAISoundscape> m_ai_soundscape;
    std::unique_ptr<CSceneObject> m_proxy;
    std::unique_ptr<CSkyDome> m_sky_dome;
    std::unique_ptr<CEntityEventRouter> m_router;
    std::unique_ptr<CBaseObject> m_actuators;
    std::unique_ptr<CBaseObject> m_ai_scene;
    std::unique_ptr<CBaseObject> m_fight_mgr;
    std::unique_ptr<CSceneVisitorCtx> m_visitor;
    std::unique_ptr<CBaseObject> m_anim_seq_mgr;
    CObjRef m_waypoints;
    CBlendMap* m_terrain_blend_map = nullptr;  // a reference of the core render object's map
    CGameBase* m_sim_game = nullptr;
    t_sfunc m_events[4];
};
