// The NPC's AI state machine: CAI_FSM owns one metatask per code (the
// character's overall duty: idle, command sequence, alert, danger, fight,
// dying, threat reaction; at most one active) and one task per code (the
// concrete actions, any number running side by side, a task may start
// others as its children). Metatask changes are requested with
// ScheduleMetatask and taken over in Update, which steps at most every 0.05 s
// of game time unless forced; tasks that end during a pass make the pass run
// again (for their parent) up to 32 times and within 0.05 s of game time.
//
// CAI_FSM, CAI_Metatask and CAI_Task are registered records; the CCA_ kinds
// bind them to their CCustomAgent. CCA_AI_FSM makes the objects of each code
// through one table; codes whose class is not built yet get a placeholder
// that never takes over (metatask) or never starts (task). The machine's
// saved form: INTEGER 1, the metatask count, per metatask its INTEGER code and
// record, the same for tasks, then the machine's own members; a read never
// creates or deletes objects and fails on any non-integer count or code, or
// on a code the machine does not hold. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/rtti/rtti.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <map>
#include <memory>

class CAI_FSM;
class CCustomAgent;

// Handles to metatasks come from a family of their own.
extern CObjRefFamily g_ai_metatask_family;

class CAI_Metatask : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kFamilyCapacity = 4096;
    // Deactivate's answers.
    enum EDeactivate : int32_t { E_DEACT_STOPPED = 0, E_DEACT_LATER = 1, E_DEACT_REFUSED = 2 };

    CAI_Metatask(CAI_FSM* fsm, int32_t code, const char* name);
    ~CAI_Metatask() override = default;

    // One step of the active metatask.
    virtual void Update(float now, float dt) = 0;
    // Asked when this is the requested metatask → true when it took over; on false *drop = 1 drops
    // the request.
    virtual bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) = 0;
    // The request's parameter record (the kind's own); ignored here.
    virtual void SetData(float /*now*/, CBaseObject* /*data*/) {}
    // Make way for next (null: stopped by the machine); *result one of EDeactivate.
    virtual void Deactivate(float now, CAI_Metatask* next, int32_t* result) = 0;
    virtual const char* GetDescription() { return " "; }

    int32_t GetCode() const { return m_code; }
    const char* GetName() const { return m_name.GetTextOrEmpty(); }
    CAI_FSM* GetFSM() const { return m_fsm; }
    // A task of the machine, or null.
    class CAI_Task* GetTask(int32_t code) const;
    CObjRef GetRef() const { return CObjRef(m_ref); }

protected:
    CAI_FSM* m_fsm;
    int32_t m_code;
    CSharedStr m_name;

private:
    CObjReferenceable m_ref;
};

class CAI_Task : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CAI_Task(CAI_FSM* fsm, int32_t code, const char* name);
    ~CAI_Task() override = default;

    // Starts the task: the parents stored, the state flags cleared, interruption allowed → true.
    // A kind calls this first and sets m_task_enabled itself when it accepts; false refuses.
    virtual bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag);
    // Requests the end: records the outcome and the time; the kind decides when it stops.
    virtual void Interrupt(float now, bool success, CAI_Metatask* next, bool dying);
    virtual void EnableInterrupt(bool /*enable*/) {}
    // One step of the running task.
    virtual void FSM_Update(float now, float dt) = 0;
    // Ends the task with the outcome → true.
    virtual bool Finish(float now, bool success);
    virtual bool QueryHook(int32_t /*a*/, int32_t /*b*/) { return true; }
    // The bid for selection by the fight metatask.
    virtual float GetTaskPriority(float /*now*/) { return 0.0f; }
    // Whether a running task may be replaced now.
    virtual bool CanSwitch(float /*now*/, int32_t /*reason*/) { return false; }
    virtual void SetSelectionMemory(float /*a*/, float /*b*/) {}
    virtual void GetSelectionMemory(float* a, float* b);
    // base · clamp(weight) · nearness to the position of the agent and of the opponent · recovery
    // since the last unsuccessful end; within [base · 0.05⁴, base] for a positive base.
    virtual float CalcTaskPriority(float now, const Vec3& position, float base, float weight, float own_range,
                                   float opponent_range, float recovery_time);

    CAI_Metatask* GetParentMetatask() const;
    CAI_Task* GetTask(int32_t code) const;
    void SetEnableInterrupt(bool enable) { m_enable_interrupt = enable; }

    int32_t GetCode() const { return m_code; }
    const char* GetName() const { return m_name.GetTextOrEmpty(); }
    CAI_FSM* GetFSM() const { return m_fsm; }

    int32_t m_parent_metatask_code = 0;
    int32_t m_parent_task_code = 0;
    int32_t m_task_enabled = 0;
    int32_t m_task_interrupted = 0;
    int32_t m_task_finished = 0;
    int32_t m_task_successful = 0;
    int32_t m_enable_interrupt = 1;
    int32_t m_last_decision_success_flag = 1;
    float m_last_decision_time = -12.0f;

protected:
    // The distances CalcTaskPriority weighs: agent and opponent to the position (opponent < 0: none).
    virtual void PriorityDistances(const Vec3& position, float* own, float* opponent);

    CAI_FSM* m_fsm;
    int32_t m_code;
    CSharedStr m_name;
};

class CAI_FSM : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr float kStepInterval = 0.05f;
    static constexpr int kMaxPasses = 32;
    static constexpr int32_t kMetataskCount = 7;
    static constexpr int32_t kTaskCount = 17;
    // Codes the machine itself treats specially.
    static constexpr int32_t kMetaCmdSeq = 2;
    static constexpr int32_t kMetaDie = 6;
    static constexpr int32_t kTaskDamageReaction = 15;
    static constexpr int32_t kTaskFlashReaction = 16;

    CAI_FSM();
    ~CAI_FSM() override;
    CAI_FSM(const CAI_FSM&) = delete;
    CAI_FSM& operator=(const CAI_FSM&) = delete;

    // Creates metatasks 1-7 and tasks 1-17, each kept under the code it reports.
    virtual void Init() = 0;
    // The per-frame step → true.
    virtual bool Update(float now, float dt, bool force) = 0;
    virtual CAI_Metatask* CreateMetatask(int32_t code) = 0;
    virtual CAI_Task* CreateTask(int32_t code) = 0;

    // Requests the metatask (0 → false, nothing done); its SetData gets data. While the command
    // sequence runs the switch waits for the next update (→ true), else a forced Update runs now.
    bool ScheduleMetatask(float now, float dt, int32_t code, CBaseObject* data);
    // Deactivates the active metatask (its answer not examined); always clears the request.
    void StopActiveMetatask(float now);
    // Interrupt (now, false, null, false) of every running task in ascending code order.
    void InterruptAllTasks(float now);
    CAI_Metatask* GetMetatask(int32_t code) const;
    CAI_Task* GetTask(int32_t code) const;
    CAI_Metatask* GetActiveMetatask() const { return m_active_metatask_code ? GetMetatask(m_active_metatask_code) : nullptr; }
    // Deletes every metatask, then every task.
    void DeleteAll();

    bool WriteObject(COStream* stream, void* context) override;
    bool ReadObject(CIStream* stream, void* context) override;
    // The active metatask's and every running task's PostRead → 0 at the first failure.
    int PostRead() override;

    int32_t m_active_metatask_code = 0;
    int32_t m_next_metatask_code = 0;
    float m_last_update_time = -1.0f;

protected:
    // Keeps the object under the code it reports (a present code's object is replaced).
    void AdoptMetatask(CAI_Metatask* metatask);
    void AdoptTask(CAI_Task* task);

    std::map<int32_t, std::unique_ptr<CAI_Metatask>> m_metatasks;
    std::map<int32_t, std::unique_ptr<CAI_Task>> m_tasks;
};

// ---- the agent-bound kinds ----

class CCA_AI_Metatask : public CAI_Metatask {
public:
    CCA_AI_Metatask(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
        : CAI_Metatask(fsm, code, name), m_agent(agent) {}
    int PostRead() override { return 1; }
    // The move-to came near its target (now); the idle and threat-reaction metatasks react.
    virtual void OnMoveNearTarget(float /*now*/) {}
    CCustomAgent* GetAgent() const { return m_agent; }

protected:
    // The take-over handshake: the active metatask (when there is one) is asked to make way for
    // this one → true when it stopped; false when it asks to wait (*drop 0) or refused for good
    // (*drop 1).
    bool AskToTakeOver(float now, CAI_Metatask* current, int32_t* drop);
    // TryActivate at the agent's time, step 0 and no active metatask → 1 when it took over; 0
    // without an agent.
    int RestartAtAgentTime();

    CCustomAgent* m_agent;
};

class CCA_AI_Task : public CAI_Task {
public:
    CCA_AI_Task(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
        : CAI_Task(fsm, code, name), m_agent(agent) {}
    void SetSelectionMemory(float a, float b) override;
    void GetSelectionMemory(float* a, float* b) override;
    CCustomAgent* GetAgent() const { return m_agent; }

protected:
    void PriorityDistances(const Vec3& position, float* own, float* opponent) override;

    CCustomAgent* m_agent;
    float m_selection_memory[2] = {-100.0f, 0.0f};
};

class CCA_AI_FSM : public CAI_FSM {
public:
    explicit CCA_AI_FSM(CCustomAgent* agent) : m_agent(agent) {}
    void Init() override;
    bool Update(float now, float dt, bool force) override;
    // The code's object from the table; null for another code.
    CAI_Metatask* CreateMetatask(int32_t code) override;
    CAI_Task* CreateTask(int32_t code) override;
    CCustomAgent* GetAgent() const { return m_agent; }

    // The names of the codes 1-7 and 1-17 (null outside).
    static const char* MetataskName(int32_t code);
    static const char* TaskName(int32_t code);

private:
    // One pass: the active metatask (when it may act), then every running task → true when a task
    // ended that asks for another pass.
    bool RunPass(float now, float dt, bool can_act);

    CCustomAgent* m_agent;
};
