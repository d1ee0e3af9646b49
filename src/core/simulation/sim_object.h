// CSimObject: the script object that lives in simulation time, base of every
// game object. On top of the script object it keeps
// - scheduled script calls: functions of its script run once the simulation
//   time reaches their moment (ScheduleSFuncCall);
// - one-shot state-machine transitions (exported predicate, block if true,
//   block if false), evaluated in every update; the first that yields a block
//   runs it, and running any event handler clears the list, so that the
//   handler registers the transitions of the next state;
// - a command list that it runs command by command through the command
//   executors derived classes supply (CreateCmdExecutor);
// - the script events OnCreate and OnDestroy, entity events sent to named
//   objects, and its exported script functions.
// It is bound to the game that owns it (clock: CGameIface), to its scene
// object (name, entity: CSceneObjectIface) and to that object's scene
// (objects by name: CSceneIface). Transition records and list heads come
// from two pools that the first simulation object creates and the last frees.
#pragma once

#include "core/simulation/cmd_executor.h"
#include "core/simulation/fsm_transitions.h"
#include "foundation/cmdlist/cmd_list.h"
#include "foundation/common/node_pool.h"
#include "foundation/rtti/factory_object.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;

class CSimObject : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    using t_transition_list = CFsmTransitionList<CPooledTransitions>;

    // Bit of the flags: the command list is paused.
    static constexpr uint8_t kCmdListPaused = 0x1;
    // Version written first by WriteObject.
    static constexpr int32_t kVersion = 1;

    // A scheduled script call (registered without parent; not saved).
    class t_sfcall_schedule : public CFactoryObject {
        CV_DECLARE_RTTI()

    public:
        t_sfcall_schedule();

        CSharedStr func_id;  // the script function's name
        float time = 0.0f;   // the simulation time at which it is due
    };

    // Builds the script object with the built-in exports and this class's exports, takes the
    // shared pools and an empty transition list. The scene object and the game are not owned; the
    // scene is the scene object's (the core's current scene when it is made).
    CSimObject(CEngineCore* core, CBaseObject* scene_object, CBaseObject* game);
    // Resets the command-run state, frees the transitions and gives up the pools.
    ~CSimObject() override;
    CSimObject(const CSimObject&) = delete;
    CSimObject& operator=(const CSimObject&) = delete;

    // Output: as the base object writes it, then through Print in red (Error) or white.
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Status(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    // Resets the command-run state (the script stays until the destructor).
    void Done() override;
    const char* GetClassTag() const override { return "sim_object"; }
    // Every script call with hooks first clears the transitions → 1.
    int PreScriptCall() override;
    // Appends a transition of at most 3 parameters (a string parameter is copied, with a
    // warning) → 1; 0 with a report for more.
    int RegisterFSMTransition(const t_script_export* predicate, t_script_params* params, CScriptBlock* first,
                              CScriptBlock* second) override;
    // Game objects print on the console; a simulation object prints nothing.
    void Print(uint32_t, const char*, ...) override {}
    int GetScriptSceneObject(CBaseObject** scene_object) override;

    // SetScript(name) from the default folder.
    virtual int SetScriptFile(const char* name) { return SetScript(name); }
    // Calls the updaters, runs the command list unless it is paused, then the due scheduled calls
    // (a call scheduled while they run waits for the next update) → 1.
    virtual int Update(float time, float step);
    // The executor of the command (its name, list, index, and where the state word and the wait
    // flag live), or null: none here.
    virtual ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                            int32_t* wait);
    // SetCmdList(list, 0).
    virtual int SetCmdList(CCmdList* list) { return SetCmdList(list, 0); }
    // Asks IsValidCommand for every command, reporting each refused one → 1 when all are valid.
    virtual int ValidateCmdList(CCmdList* list, int32_t argument);
    // Whether the object knows the command: 0 here.
    virtual int IsValidCommand(CCmdList* list, int32_t index, int32_t argument);
    // The program-wide generator's next output / 4294967295: from 0 to 1, both included.
    virtual float Rand();
    // a + (b - a) * Rand().
    virtual float Uniform(float a, float b);
    // Runs the script function OnCreate with hooks → 1.
    virtual int OnCreate();
    // Resets the command-run state, then runs OnDestroy with hooks → 1.
    virtual int OnDestroy();
    // The descriptor of the schedule records.
    virtual const CRTTI* GetScheduleRTTI() const { return &t_sfcall_schedule::ms_rtti; }

    // Deletes the current list, resets the command-run state, attaches the list (owned) with the
    // next index and, when a list is given, runs it at once with the game's clock time and step 0 → 1.
    int SetCmdList(CCmdList* list, int32_t start_index);
    // Deletes the list and resets the command-run state.
    void ResetCmdList();
    // The attached list's name, or null.
    const char* GetCmdListName() const { return m_cmd_list ? m_cmd_list->GetName() : nullptr; }
    int HasCmdList() const { return m_cmd_list != nullptr; }
    // The next command's index (the running one is the index before it).
    int32_t GetCmdIndex() const { return m_next_cmd; }
    int32_t GetCmdState() const { return m_cmd_state; }
    void PauseCmdList(int pause);
    int IsCmdListPaused() const { return (m_flags & kCmdListPaused) != 0; }

    // Appends {function, due time} to the schedule (made on the first call) → 1.
    int ScheduleSFuncCall(const char* function, float time);
    // The scheduled calls in order, or null when none waits.
    const std::vector<t_sfcall_schedule>* GetSchedule() const { return m_schedule.get(); }

    void ResetFSMTransitions() { m_transitions->Clear(); }
    // Runs the block of the first transition that selects one (with hooks, so the list is cleared
    // before it runs) → 1. Game objects call it in every update before Update.
    int EvaluateFSMTransitions();
    const t_transition_list& GetTransitions() const { return *m_transitions; }

    // Invokes the event on the entity of the target: an object of the scene by name, else "scene"
    // (the scene's own object), else "self" (this object's scene object), else the text evaluated
    // as an expression whose string result names an object → the entity's answer; 0 with a report
    // when no object or no entity is found.
    int InvokeEntityEvent(const char* target, const char* event, const CScriptValue* params, int32_t count);

    // Attaches an updater (not owned) called in every update.
    void AddUpdater(ISimUpdater* updater) { m_updaters.push_back(updater); }

    // Saved form: 1, the script-object part, the list's name, next index, state word, wait flag
    // and flags. Scheduled calls and transitions are not saved.
    bool WriteObject(COStream* stream, void* context) override;
    bool ReadObject(CIStream* stream, void* context) override;
    // Attaches the saved command list again from the scene object's entity, with the executor of
    // the command that was running (it starts afresh); without one the command-run state is reset.
    int PostRead() override;

    CEngineCore* GetCore() const { return m_core; }
    CBaseObject* GetGame() const { return m_game; }
    CBaseObject* GetSceneObject() const { return m_scene_object; }
    CBaseObject* GetScene() const { return m_scene; }

private:
    void RegisterSimExports();
    // The command-run state without a list: no executor, index 0, state -1, wait 0, flags 0.
    void ClearCmdRun();
    void RunCmdList(float time, float step);
    void RunSchedule(float time);

    // The pools every simulation object shares: this object's references to them.
    CSharedNodePool<t_fsm_transition> m_transition_pool;
    CSharedNodePool<t_transition_list> m_list_pool;

    CEngineCore* m_core;
    CSharedStr m_cmd_list_name;  // only to save and restore the running list
    t_transition_list* m_transitions;
    std::vector<ISimUpdater*> m_updaters;
    std::unique_ptr<std::vector<t_sfcall_schedule>> m_schedule;
    std::unique_ptr<CCmdList> m_cmd_list;
    ICmdExecutor* m_executor = nullptr;
    int32_t m_next_cmd = 0;
    int32_t m_cmd_state = -1;
    int32_t m_wait = 0;
    uint8_t m_flags = 0;
    uint32_t m_cmd_serial = 0;  // changes whenever the list is replaced or reset
    t_cmd_context m_cmd_context;
    CBaseObject* m_game;
    CBaseObject* m_scene_object;
    CBaseObject* m_scene;
};
