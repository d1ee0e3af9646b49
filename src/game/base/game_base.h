// CGameBase: the running game as the engine sees it. Game objects are made
// through it by class name, enter and leave its simulation list, receive game
// events (scheduled, queued per object, broadcast) and are deleted at a safe
// point; it keeps 22 stacks of named event handlers, loads scenes, holds the
// game's configuration variables and script functions, the game utilities
// (prefabs, clones, freezing, link matrices, timed debug primitives) and the
// game-state files. The server game and the client game derive from it.
// Main thread only.
#pragma once

#include "core/lists/obj_list.h"
#include "foundation/object/event_queue.h"
#include "game/base/debug_primitives.h"
#include "game/base/game_handlers.h"
#include "game/base/sim_list.h"
#include "game/game_imports.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCamera;
class CInputSystem;
class CInputActions;
class CRendDevice;
struct CollisionContact;

// The game's configuration variables, in the order they are bound.
enum EGameVar : int32_t {
    GV_AGENT_ANIM_UPDATE_PERIOD,
    GV_SND_HEAD_PIVOT_OFFSY,
    GV_SND_WEAPON_PIVOT_OFFSY,
    GV_SND_FOOT_PIVOT_OFFSY,
    GV_TIME_SCALE,
    GV_ENABLE_DEBUG_MESSAGES,
    GV_ENABLE_FAST_SIMULATION,
    GV_DBG_TRACE_GRENADES,
    GV_DBG_TRACE_AGENTS_PATHS,
    GV_COUNT,
};

// Observers of the game's broadcast events.
class IGameObserver {
public:
    virtual ~IGameObserver() = default;
    // code 4: a broadcast game event.
    virtual void OnGameNotify(int32_t code, const CGameObjectEvent* event) = 0;
};

class CGameBase : public CScriptObject, public CGameIface {
    CV_DECLARE_RTTI()

public:
    static constexpr int kBuildNumber = 10031;
    static constexpr uint32_t kMaxGameEvents = 2048;
    static constexpr size_t kMaxObjectEvents = 256;

    explicit CGameBase(CEngineCore* core);
    ~CGameBase() override;

    // ---- identity, clocks and core ----
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // The loading-progress core event becomes loading message 20 → 1.
    int OnNotify(CCoreEvent* event) override;
    virtual CEngineCore* GetCore() { return m_core; }
    const char* GetFactoryName() const override { return "base_game"; }
    // Seconds since start + the real-time offset.
    virtual float GetRealTime();
    virtual CRendDevice* GetRenderDevice() = 0;
    int32_t GetInstanceId() const { return m_instance_id; }
    int32_t GetSerial() const { return m_serial; }
    virtual CInputSystem* GetInputSystem() { return nullptr; }
    virtual CInputActions* GetInputActions() { return nullptr; }
    // An optional owned object (deleted with the game); null in the base.
    virtual CBaseObject* GetOwnedObject() { return m_owned.get(); }
    virtual CCamera* GetCamera() = 0;
    virtual CBaseObject* GetExtInterface(uint32_t) { return nullptr; }
    virtual int Execute() = 0;
    virtual void Quit() = 0;
    virtual void Suspend(int suspend) = 0;
    virtual int IsPaused() = 0;
    virtual void Pause(int pause) = 0;
    // The core's string-table text for the key ("undefined lstr" without one).
    virtual const char16_t* GetLocalizedString(const char* key);
    const char* GetStartText() const { return m_start_text.c_str(); }
    virtual int IsSimulationStarted() { return m_simulation_started; }
    virtual int BeginSimulation(int32_t, int32_t) { return 1; }
    virtual int EndSimulation() { return 1; }
    // Real-time offset = time - seconds since start.
    virtual void SetTime(float time);
    float GetTime() override = 0;
    virtual float GetResetTime() = 0;
    virtual void ClearConsole() = 0;
    // A wide printf-style line in the colour on the game's console: nothing here (a game without a
    // console); the client game formats and adds it (never logged).
    virtual void PrintW(uint32_t, const char16_t*, ...) {}
    float GetGameTime() override { return GetTime(); }
    float GetCurrentTime() const override { return const_cast<CGameBase*>(this)->GetTime(); }
    int IsSimulationRunning() override { return m_simulation_started; }
    CBaseObject* GetUIMgr() override { return nullptr; }
    // The base game asks for no once-per-frame checks.
    int WantsFrameChecks() override { return 0; }
    // Goes to Print in the colour.
    void ColoredPrintf(uint32_t argb, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    CGameBase* GetGame() { return this; }
    CScriptGlobalVar& GetVar(EGameVar var) { return m_vars[var]; }
    // The scripts' debug verbosity ("SetDbgVerboseLevel"), 0 at start.
    int32_t GetDbgVerboseLevel() const { return m_dbg_verbose_level; }
    void SetDbgVerboseLevel(int32_t level) { m_dbg_verbose_level = level; }
    void SetEditorMode(int on) { m_editor_mode = on; }
    void SetEditorFocus(int32_t focus) { m_editor_focus = focus; }
    int GetEditorMode() const { return m_editor_mode; }
    int32_t GetEditorFocus() const { return m_editor_focus; }
    void SetScriptContext(void* context) { m_script_context = context; }
    void* GetScriptContext() const { return m_script_context; }
    // The game message handler: 0 in the base.
    virtual int OnGameMessage(int32_t message, int32_t argument);
    // The physics reports a broken pane (its scene object; the contact that broke it, null for a
    // shot or an explosion): a Status line naming the object → 1.
    virtual int OnBreakReport(CBaseObject* scene_object, const CollisionContact* contact);
    // No-ops in the base: the client game fills them.
    virtual int AddScriptUpdate(CScriptObject*, CBaseObject*) { return 1; }
    virtual int EnterCriticalSection() { return 1; }
    virtual int LeaveCriticalSection() { return 1; }

    // ---- factories and game objects ----
    // Files the factory under its name (the game owns it from then on) → 1; 0 when the name is taken.
    virtual int RegisterFactory(CGameObjectFactory* factory);
    // Drops the entry of the factory's name (the factory is not deleted) → 1; 0 when absent.
    virtual int UnregisterFactory(CGameObjectFactory* factory);
    // The factory's new object for the scene object, or null (unknown class: silently).
    virtual CGameSimObjectIface* CreateObjectByClass(const char* class_name, CBaseObject* scene_object);
    virtual int IsClassRegistered(const char* class_name);
    // Appends every registered class name in byte order.
    virtual void ListClasses(std::vector<std::string>& names);
    // A game object of the class bound to the scene object (with the script attached first when
    // named), or null: no scene object, a script that does not attach, an unknown class or an
    // object incompatible with the scene object (deleted; both errors logged).
    virtual CGameSimObjectIface* CreateGameObject(const char* class_name, CBaseObject* scene_object,
                                                  const char* script_name);
    // Appends the object to the simulation and its name map → its own OnCreate answer; 0 with an
    // error when it is simulated already.
    virtual int AddToSimulation(CGameSimObjectIface* object);
    // Detaches the object, sends kind 10 to every simulated object with notify, unlinks it → 1;
    // 0 with an error when it is not simulated.
    virtual int RemoveFromSimulation(CGameSimObjectIface* object, int notify);
    // Unlinks an object that is being deleted from the simulation list and the name map, without
    // its OnDestroy and without notices → 1; 0 when it is not simulated.
    int ForgetObject(CGameSimObjectIface* object);
    // Queues the scene object for deletion at the next ProcessDeletions → 1; 0 for a static object
    // (logged) or one already queued.
    virtual int DeleteObject(CBaseObject* scene_object, int notify);
    // Runs every queued deletion: "OnEnd" and RemoveFromSimulation for a game object, then the
    // scene deletes the scene object; the queue is emptied.
    virtual void ProcessDeletions();
    CSimulationList& GetSimulationList() { return m_sim_list; }
    // The simulated object entered under the scene-object name, or null.
    CGameSimObjectIface* FindSimulatedObject(const char* name);
    // The game object of the current scene's object of that name, or null; the scene object.
    virtual CGameSimObjectIface* FindGameObject(const char* name);
    virtual CBaseObject* FindSceneObject(const char* name);
    // Hands the time to the sequencer of every simulated animated model.
    virtual void SetAnimationTimes(float time);

    // ---- events ----
    // Posts to the game-event queue (at most 2048) → 1; 0 with "Failed to schedule game-event".
    int ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload,
                          uint32_t flags) override;
    // Delivers every queued game event due at the time → 1; FlushGameEvents delivers all at once.
    virtual int ProcessGameEvents(float time, float step);
    virtual int FlushGameEvents();
    size_t GetGameEventCount() const { return m_game_events.GetCount(); }
    // Appends (target's handle, copy of the record or zeros) → 1; 0 when 256 records are queued.
    virtual int QueueObjectEvent(CGameSimObjectIface* target, const CGameObjectEvent* event);
    // Hands every queued record to its living target's OnEvent, then empties the queue → 1.
    virtual int DeliverObjectEvents();
    size_t GetObjectEventCount() const { return m_object_events.size(); }
    // Every simulated object's OnEvent in list order, then every observer with code 4 → 1.
    virtual int BroadcastGameEvent(CGameObjectEvent* event);
    // Kind 11 / 12 with the real time and the action code, kind 13 with a copy of the 40-byte
    // input event, to every input listener.
    virtual void BroadcastInputActionBegin(int32_t action);
    virtual void BroadcastInputActionEnd(int32_t action);
    virtual void BroadcastInputEvent(const void* input_event);
    virtual void AddInputListener(CBaseObject* listener);
    virtual void RemoveInputListener(CBaseObject* listener);
    // 1 when the object is one of the input listeners.
    int IsInputListener(CBaseObject* listener);
    virtual void ClearInputListeners();
    virtual void AddObserver(IGameObserver* observer);
    virtual void RemoveObserver(IGameObserver* observer);
    // The top of the stack, or null; push; pop (→ the removed top, or null). A stack outside
    // 0-21 is a broken expectation.
    virtual CGameEventHandler* GetEventHandler(int32_t stack);
    virtual void PushEventHandler(int32_t stack, CGameEventHandler* handler);
    virtual CGameEventHandler* PopEventHandler(int32_t stack);
    // The targets of the base's handlers: 1, nothing done.
    virtual int OnBeginMainLoop(CGameObjectEvent*) { return 1; }
    virtual int OnEndMainLoop(CGameObjectEvent*) { return 1; }
    virtual int OnBeginSuspend(CGameObjectEvent*) { return 1; }
    virtual int OnEndSuspend(CGameObjectEvent*) { return 1; }
    virtual int OnQuit(CGameObjectEvent*) { return 1; }
    virtual int OnMusicFinished(CGameObjectEvent*) { return 1; }
    virtual int OnInputEvent(CGameObjectEvent*) { return 1; }
    virtual int OnInputActionBegin(CGameObjectEvent*) { return 1; }
    virtual int OnInputActionEnd(CGameObjectEvent*) { return 1; }
    virtual int OnPreRender(CGameObjectEvent*) { return 1; }
    virtual int OnPostRender(CGameObjectEvent*) { return 1; }
    virtual int OnRender(CGameObjectEvent*) { return 1; }
    virtual int OnUpdateCamera(CGameObjectEvent*) { return 1; }
    virtual int OnSceneChanged(CGameObjectEvent*) { return 1; }

    // ---- scenes ----
    // Reads DATA\SCENES\<name> (".scn_bin", ".scn_txt", ".scn_binc", case ignored) into a new
    // scene that is not made current → the scene (the caller owns it), or null: a missing file
    // silently; an unknown extension or a failed read with an error naming the file. The core's
    // current scene is the same before and after.
    virtual CBaseObject* LoadScene(const char* name);

    // ---- game utilities ----
    // The new object's name (owned by the object), or null.
    virtual const char* SpawnPrefab(const char* prefab, const char* name, const Vec3& position);
    virtual const char* CloneObject(const char* template_name, const char* ignored, const Vec3& position);
    virtual int DestroyObject(const char* name);
    // Runs the script function of the calling object's script with every simulated object
    // (name, handle) → 1, 0 without such a function.
    virtual int ScriptProcessGameObjects(CScriptObject* caller, const char* function);
    // Runs it with every object name of the current scene → 0 in any case.
    virtual int ScriptProcessSceneObjects(CScriptObject* caller, const char* function);
    // Sets (freeze) or clears flag 0x100000 on every simulated object whose scene-object name
    // (mode 0) or second name (mode 1) matches the pattern ("*" any run) → 1.
    virtual int FreezeObjects(int freeze, const char* pattern, int32_t mode);
    // The matrix of that name (3 x 4, row by row), or null; SetLinkInfo replaces it by a copy → 1.
    virtual const float* GetLinkInfo(const char* name);
    virtual int SetLinkInfo(const char* name, const float matrix[12]);
    // Timed debug primitives from the game time for the duration; ClearDebugPrimitives empties them.
    virtual void AddDebugCross(const Vec3& centre, float half_size, uint32_t colour, float duration);
    virtual void AddDebugLine(const Vec3& from, const Vec3& to, uint32_t colour, float duration);
    virtual void AddDebugBox(const t_oriented_box& box, uint32_t colour, float duration);
    virtual void ClearDebugPrimitives();
    // Draws (and expires) the debug primitives on the game's render device at the time, then sends
    // the debug-drawing module's batched lines (GuiDrawDeferredLines) to it → 1.
    virtual int DrawDebugPrimitives(float time);
    CDebugPrimitives& GetDebugPrimitives() { return m_debug_primitives; }

    // ---- game-state files ----
    // The progress keeper (null in the base); ProgressSave asks it Save(-1, 1, 0), ProgressRestore
    // Restore(0) → its answer, 0 without a keeper.
    virtual CGameProgressKeeper* GetProgressKeeper() { return nullptr; }
    virtual int ProgressSave();
    virtual int ProgressRestore();
    // Writes scene, game and simulation state into a temporary file renamed into place → 1 when
    // all three were written and the file closed with every byte; 0 without a current scene
    // (nothing written) or on any failure (the old file stays; an Error names the file).
    virtual int SaveGameState(const char* file_name);
    // Ends the simulation, makes sure a scene is current, reads scene, game and simulation state
    // → 1 when all three reads succeeded. A read that fails ends the load with no simulation
    // running: after a scene that does not read nothing more is read and the simulation does not
    // begin; after a game or simulation state that does not read the simulation ends again. The
    // scene read so far stays current (the caller lets it go).
    virtual int LoadGameState(const char* file_name);
    // The three writes and the three reads on an open stream.
    int WriteGameState(COStream* stream);
    int ReadGameState(CIStream* stream);
    // The current scene's game interface, or null.
    CGameSceneIface* GetCurrentScene();

protected:
    // Makes a new scene through the core's "scene" constructor, or null.
    CBaseObject* MakeScene();
    // Names a run-time object uniquely (retargeting its entity's outputs that name retarget_from
    // when given), stores, places and initialises it, then begins its game object: a dummy through
    // its own begin, any other by joining the simulation and running "OnBegin" → its name, or
    // null (the object deleted) when no unique name is granted.
    const char* PlaceNewObject(CGameSceneIface* scene, CBaseObject* object, const char* name, const Vec3& position,
                               const char* retarget_from);

    CEngineCore* m_core;
    std::unique_ptr<CBaseObject> m_owned;
    // The scene LoadGameState made when there was none: kept until the game goes (the core's
    // current scene is cleared then if it is this one).
    std::unique_ptr<CBaseObject> m_created_scene;
    int m_simulation_started = 0;

private:
    void RegisterScriptFunctions();
    void CreateHandlers();
    void SendToInputListeners(int32_t kind, const void* data, size_t size, int action);

    struct t_deletion {
        CObjRef scene_object;
        int notify;
    };

    std::array<CScriptGlobalVar, GV_COUNT> m_vars;
    std::map<std::string, CGameObjectFactory*> m_factories;
    CSimulationList m_sim_list;
    std::map<std::string, CGameSimObjectIface*> m_objects_by_name;
    CEventQueue m_game_events{kMaxGameEvents};
    std::vector<std::pair<CObjRef, CGameObjectEvent>> m_object_events;
    std::vector<t_deletion> m_deletions;
    CObjList* m_input_listeners = nullptr;
    std::vector<IGameObserver*> m_observers;
    std::array<std::vector<CGameEventHandler*>, GHS_COUNT> m_handler_stacks;
    std::vector<std::unique_ptr<CGameEventHandler>> m_base_handlers;
    std::string m_start_text;
    int32_t m_instance_id = 0;
    int32_t m_serial = 0;
    float m_real_time_offset = 0.0f;
    int m_editor_mode = 0;
    int32_t m_dbg_verbose_level = 0;
    int32_t m_editor_focus = 0;
    void* m_script_context = nullptr;
    std::map<std::string, std::array<float, 12>> m_link_infos;
    CDebugPrimitives m_debug_primitives;
};
