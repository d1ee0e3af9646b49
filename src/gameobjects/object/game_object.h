// CGameObject ("game_base"): the behaviour the game attaches to one placed
// scene object. It is a simulation object (script, scheduled calls,
// transitions, command lists) that also knows its game and scene object,
// receives engine events directly (OnEvent) or queued (PostEvent, delivered
// in posting order by ProcessPostedEvents from nodes of one pool that every
// game object shares), passes contacts, game codes and physics impacts to
// its script, estimates its own velocity, plays sound shaders at its place,
// owns auto-load resources (loaded at OnCreate, unloaded at OnDestroy), logs
// with the game time and its name, and runs its eight commands and 39 script
// functions. Every game-object class derives from it. Main thread only.
#pragma once

#include "core/simulation/sim_object.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/dde_interface.h"
#include "game/game_imports.h"
#include "gameobjects/object_events.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCustomObjectIface;
class CGameBase;
class CGameObjectCmdExecutor;
class CObjSndSpatialReqHandler;
class CSceneObject;
class CSoundEmitter;
struct t_phys_game_event;

class CGameObject : public CSimObject, public CDDE_Interface, public CGameSimObjectIface {
    CV_DECLARE_RTTI()

public:
    class CAutoLoadRes;

    // Every formatted text (output, timed lines, debug text) is cut to this many bytes.
    static constexpr size_t kTextSize = 1024;
    // Velocity samples are at least this far apart (seconds).
    static constexpr float kVelocityPeriod = 0.05f;
    // Impacts at or below this strength do no damage.
    static constexpr float kImpactThreshold = 20.0f;
    // ClassifyWhichSide: closer to the plane than this counts as on it.
    static constexpr float kSideTolerance = 0.05f;

    // A queued event with its link; the nodes come from one pool all game objects share.
    struct t_posted_event {
        CGameObjectEvent event;
        t_posted_event* next = nullptr;
    };
    // A gate asked with the update's time before each update: 0 skips the update.
    using UpdateFilter = std::function<int(float time)>;
    // Accepts a game object for CollectObjectsInSphere.
    using ObjectFilter = std::function<bool(CGameObject* object)>;

    // Takes the handle, binds the eight script handles, draws the instance words and registers the
    // script functions. The game and the scene object are not owned.
    CGameObject(CGameBase* game, CSceneObject* scene_object);
    // Unlinks the object from the game's simulation list first when it is still there (no
    // OnDestroy), then unloads and deletes its owned resources and drops its posted events.
    ~CGameObject() override;

    using CSimObject::OnCreate;
    using CSimObject::OnDestroy;

    // ---- base object ----
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    CDDE_Interface* GetDDEInterface() override { return this; }
    // "sobj" → the scene object; "sfunc" and "cfunc" end the path here (0 consumed); others go to
    // the simulation object.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    CBaseObject* GetBoundSceneObject() const override { return CSimObject::GetSceneObject(); }
    // Output cut to kTextSize bytes; Log and Status also go to the game console.
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Status(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // The game's console in the colour.
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    // The scene object's name ("" without one).
    const char* GetName() const override;
    // The game's simulation time (0 without a game).
    float GetCurrentTime() const override;

    // ---- data extensions ("CGameObject") ----
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CGameObject"; }

    // ---- class identity ----
    virtual const char* GetClassId() const { return "game_base"; }
    // Class code (0 here) and game-class code (-1 here).
    virtual int RTTI() { return 0; }
    virtual int GameRTTI() { return -1; }
    virtual std::string GetEditorCategory() { return std::string(); }
    // "%s%s" of the two texts (null as empty), owned by the caller.
    static std::string ConcatCategory(const char* a, const char* b);

    // ---- the game and the scene ----
    CGameBase* GetGameBase() const { return m_game_base; }
    CSceneObject* GetSceneObj() const { return m_scene_obj; }
    // The game while its simulation has not started / only while it has; else null.
    CGameBase* GetGameChecked() const;
    CGameBase* GetGameIfFlagged() const;
    // 1 while the object is in the game's simulation list.
    int IsInSimulation() { return GetSimNode() != nullptr; }
    // The object of that name in this object's scene (the core's current scene without a scene
    // object), or, for a name "ngraph$<graph>$<node>", that graph's node; null when none; its
    // game object, or null.
    CSceneObject* FindSceneObject(const char* name);
    CGameSimObjectIface* FindGameObjectById(const char* name);

    // ---- update ----
    // Filter, velocity sample, transitions, then the simulation object's update → its result; 0
    // when the filter or a transition stops the update.
    virtual int OnUpdate(float time, float step);
    // The physics update after a physics step → 1 here.
    virtual int PhysicsUpdate(float time, float step);
    // Per-frame game-state work of derived classes → 1 here.
    virtual int UpdateGameState() { return 1; }
    void SetUpdateFilter(UpdateFilter filter) { m_update_filter = std::move(filter); }

    // ---- events ----
    // Dispatch by type → 1 when consumed: 1, 2 nothing; 3 / 4 "OnSObjBeginContact" /
    // "OnSObjEndContact" (name, game object, scene object); 11 keeps the action code (not
    // consumed); 23 PhysImpactDamage (not consumed); 26 "OnEvent" with the code.
    int OnEvent(const CGameObjectEvent& event) override;
    // Copies the event to the tail of the posted list (no allocation once the pool is warm) → 1.
    int PostEvent(const CGameObjectEvent& event);
    // Delivers the posted events in order, including those posted meanwhile; the list ends empty.
    int ProcessPostedEvents();
    int GetPostedEventCount() const;
    // Strength above 20: "C_EvalPhysImpact" (mass A, mass B, strength); a float answer above 0
    // becomes a type-24 event to OnEvent with the damage in payload word 1 → 1.
    int PhysImpactDamage(const t_phys_game_event& impact);
    // The input action last delivered (type 11), -1 none; the action InputActionBegin waits for.
    int32_t GetLastInputAction() const { return m_last_input_action; }
    // "InputActionBegin": waits for the action as an input listener of the game → 1 once it came.
    int InputActionBegin(int32_t action);

    // ---- geometry ----
    // A rotation whose forward column is dir, right (0,1,0) x dir and up dir x right (normalised),
    // no translation → 1; 0 when dir is (nearly) along y.
    static int MatrixFromDir(const Vec3& dir, Matrix44* out);
    // Faces horizontally from the object toward the point, translation the point → 1.
    int MatrixToPoint(const Vec3& point, Matrix44* out);
    // The other object's side of this object's plane along axis (0 right, 1 up, 2 forward): -1, 0
    // (within 0.05) or 1.
    int ClassifyWhichSide(CGameObject* other, int axis);
    // Appends the game objects of the scene objects in the sphere that the filter accepts (all
    // without one) → 1; 0 without a scene subdivision.
    int CollectObjectsInSphere(const Vec3& centre, float radius, std::vector<CGameObject*>* out,
                               const ObjectFilter& filter = nullptr);
    // The scene object's world matrix (identity without one).
    const Matrix44& GetWorldMatrix() const;

    // ---- velocity estimate ----
    float EstimatedVelocityMag() const;
    void EstimatedVelocity(Vec3* out) const;
    void ResetVelocityEstimate();
    void EnableVelocityEstimate(int enable);
    int GetVelocitySampleCount() const { return m_velocity_samples; }

    // ---- output ----
    // "%.3f : \"%s\" : %s" with the game time, the name and the message, to Error / Log.
    void TimedError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TimedLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The text at (x, y) in the colour through the render device's 2-D layer (glyphs 20 x 25).
    void DebugText(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 5, 6)));

    // ---- scripts and sounds ----
    // Runs the function of the script of the game object by id → 1; 0 when either is missing.
    int ExecuteScriptFunction(const char* object_id, const char* function);
    // The spatial-sound handler every game object shares.
    CObjSndSpatialReqHandler* GetSndSpatialReqHandler();
    // Plays the sound shader at this object → the emitter (not owned), or null (no sound system,
    // nothing plays).
    CSoundEmitter* PlayVSound(const char* name);

    // ---- auto-load resources ----
    // Makes the core's component of the factory id; accepted only when it is a CAutoLoadRes: owned,
    // named, given the file and listed → 1; else "RegAutoLoadRes: \"%s\" - invalid factory ID" → 0.
    int RegAutoLoadRes(const char* factory_id, const char* name, const char* file);
    // The resource registered under the name, or null.
    CAutoLoadRes* FindAutoLoadRes(const char* name) const;
    const std::vector<CAutoLoadRes*>& GetAutoLoadList() const { return m_autoload_list; }

    // ---- commands ----
    // The executor of the command of this class's table (id and wait flag written), else the
    // parent's answer (null here).
    virtual ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits);
    // 1 when command index of the list is valid for this class; else 0 with the reason through
    // the log object's Error (silently for a name no class knows).
    virtual int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log);
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;
    int IsValidCommand(CCmdList* list, int32_t index, int32_t argument) override;

    // ---- the game's view (CGameSimObjectIface) ----
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return 1; }
    // Runs the script's "OnCreate", resolves the event functions, resets the velocity estimate,
    // loads the auto-load resources → 1; 0 when the script's start fails.
    int OnCreate(CGameBase* game) override;
    // Unloads the auto-load resources, then the script's "OnDestroy".
    void OnDestroy(CGameBase* game) override;
    int IsSceneExtension() override { return 0; }
    int OnInputAction(const CGameObjectEvent& event) override { return OnEvent(event); }
    void RunScriptEvent(const char* name) override;
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return CSimObject::GetSceneObject(); }
    CScriptObject* GetScriptObject() override { return this; }
    int QuerySphere(const Vec3& centre, float radius, CObjList* list) override;
    int GetDebugText(std::string* text, uint32_t*) override;
    // The custom-object part of game-play classes; null here.
    virtual CCustomObjectIface* GetCustomObject() { return nullptr; }
    // Posted events, then UpdateGameState; the update; the physics update.
    void PrepareUpdate() override;
    void UpdateState(float time, float step) override { OnUpdate(time, step); }
    void UpdatePhysics(float time, float step) override { PhysicsUpdate(time, step); }
    int HasRenderScript() override { return m_event_funcs[EF_RENDER] != nullptr; }
    void RunRenderScript(CGameBase* game) override;
    int ScriptEventsRanThisStart() override { return m_started; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList* list, CBaseObject* log) override;

    // ---- the program-wide instance list ----
    uint32_t GetInstanceWord(int i) const { return m_instance_id[i & 1]; }
    // The living game object with those two words, or null.
    static CGameObject* FindByInstanceId(uint32_t first, uint32_t second);

protected:
    // The event functions looked up at OnCreate.
    enum EEventFunc { EF_BEGIN_CONTACT, EF_END_CONTACT, EF_RENDER, EF_SOBJ_BEGIN_CONTACT, EF_SOBJ_END_CONTACT,
                      EF_EVENT, EF_COUNT };
    CScriptBlock* GetEventFunc(EEventFunc which) const { return m_event_funcs[which]; }
    // A class whose sounds sit elsewhere hands its own shared handler (agents).
    void SetSndSpatialReqHandler(std::shared_ptr<CObjSndSpatialReqHandler> handler)
    {
        m_snd_handler = std::move(handler);
    }

private:
    friend class CAutoLoadRes;
    void RegisterGameObjectExports();
    void TakeVelocitySample(float time);
    void DropPostedEvents();
    // Runs "OnSObjBeginContact" / "OnSObjEndContact" for the scene object of the payload.
    void RunContactEvent(t_sfunc& handle, const CGameObjectEvent& event);

    CGameBase* m_game_base;
    CSceneObject* m_scene_obj;
    UpdateFilter m_update_filter;
    std::vector<CAutoLoadRes*> m_autoload_list;
    std::map<std::string, CAutoLoadRes*> m_autoload_map;
    // Bound to "OnBegin", "OnEnd", "OnBeginContact", "OnEndContact", "OnSObjBeginContact",
    // "OnSObjEndContact", "OnEvent", "C_EvalPhysImpact".
    t_sfunc m_on_begin, m_on_end, m_on_begin_contact, m_on_end_contact, m_on_sobj_begin_contact,
        m_on_sobj_end_contact, m_on_event, m_eval_phys_impact;
    std::unique_ptr<CGameObjectCmdExecutor> m_executor;
    uint32_t m_instance_id[2] = {0, 0};
    CGameObject* m_instance_prev = nullptr;
    CGameObject* m_instance_next = nullptr;
    CScriptBlock* m_event_funcs[EF_COUNT] = {};
    Vec3 m_last_position;
    Vec3 m_velocity;
    float m_last_sample_time = -1.0f;
    int32_t m_velocity_samples = 0;
    int m_velocity_enabled = 0;
    int m_started = 0;
    int32_t m_last_input_action = -1;
    int32_t m_wait_input_action = -1;
    int m_listening = 0;          // added to the game's input listeners by InputActionBegin
    int m_was_listening = 0;      // already a listener before (it stays one)
    t_posted_event* m_posted_head = nullptr;
    t_posted_event* m_posted_tail = nullptr;
    CSharedNodePool<t_posted_event> m_event_pool;
    std::shared_ptr<CObjSndSpatialReqHandler> m_snd_handler;
};

// The game object bound to a placed object: null for none, or when what is bound is no game object.
inline CGameObject* BoundGameObjectOf(CBaseObject* placed)
{
    return placed ? dynamic_cast<CGameObject*>(placed->GetBoundGameObject()) : nullptr;
}
