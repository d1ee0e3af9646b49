// Tasks pushed and ended by name from scripts, the behaviour-mode events and
// the small operations metatasks use to stop tasks and reset the machine.
#include "npc/agent/custom_agent.h"

#include "npc/ai/ai_task_data.h"
#include "scene/object/scene_object.h"

#include <cstring>

namespace {

// Behaviour mode of a dead agent. Metatask codes are a separate numbering: fight is mode 4 but
// metatask 5, and death is mode 5 but metatask 6.
constexpr int32_t kDeathMode = 5;
constexpr int32_t kMaxBehaviourMode = 5;
constexpr float kLookAtBlend = 0.5f;
constexpr float kLookAtFaceBlend = 0.3f;
constexpr float kLookAtWeight = 0.333f;
constexpr int32_t kPushIdle = 1;
constexpr int32_t kPushCmdSeq = 2;
constexpr int32_t kPushAlert = 3;
constexpr int32_t kPushDanger = 4;
constexpr int32_t kPushFight = 5;
constexpr int32_t kPushDie = 6;
constexpr int32_t kTaskFireCode = 5;

// The values after the task name.
class CTaskArgs {
public:
    explicit CTaskArgs(const t_script_params& all) : m_all(all) {}
    // The task name takes the first slot: three script values mean two arguments. An empty list
    // gives 0, not -1.
    int32_t Count() const { return m_all.count > 1 ? m_all.count - 1 : 0; }
    // Shifts past the name, so At(0) is values[1]. A missing argument gives null, which makes the
    // Is... tests false without a separate count check.
    const CScriptValue* At(int32_t i) const { return i >= 0 && i < Count() ? &m_all.values[i + 1] : nullptr; }
    bool IsString(int32_t i) const { return At(i) && At(i)->type == SV_STRING && At(i)->value.s; }
    bool IsHandle(int32_t i) const { return At(i) && At(i)->type == SV_HANDLE; }
    bool IsNumber(int32_t i) const { return At(i) && (At(i)->type == SV_INT || At(i)->type == SV_FLOAT); }
    bool IsTrue(int32_t i) const { return At(i) && At(i)->type == SV_BOOL && At(i)->value.i != 0; }
    // String, Number and Object use At without testing it, so call them only after the matching
    // Is... test has succeeded.
    const char* String(int32_t i) const { return At(i)->value.s; }
    float Number(int32_t i) const { return At(i)->type == SV_INT ? float(At(i)->value.i) : At(i)->value.f; }
    // The game object of a handle value (a game object, or a scene object's), or null.
    CGameObject* Object(int32_t i) const
    {
        // The handle may be null or hold something else, and the casts then give null. A scene
        // object stands for the game object bound to it.
        auto* object = dynamic_cast<CBaseObject*>(At(i)->value.handle);
        if (auto* game_object = dynamic_cast<CGameObject*>(object))
            return game_object;
        return object ? dynamic_cast<CGameObject*>(object->GetBoundGameObject()) : nullptr;
    }

private:
    // Only a reference is kept, so the parameter list must outlive this object.
    const t_script_params& m_all;
};

// A handle value of the object (null: a null handle).
CScriptValue HandleValue(CGameObject* object) { return CScriptValue::Handle(object); }

}  // namespace

void CCustomAgent::PushTask(const char* name, const t_script_params& arguments)
{
    // Nothing can be pushed once the agent is in death mode. Since "die" sets that mode, a second
    // "die" does nothing.
    if (m_behaviour_mode == kDeathMode || !name)
        return;
    const CTaskArgs args(arguments);
    const float now = GetCurrentTime();
    // Also used for known tasks whose arguments do not fit, so this message does not always mean a
    // misspelt name.
    auto unknown = [&] { Error("Error '%s': Task \"%s\" is unknown", GetName(), name); };
    if (std::strcmp(name, "lookat") == 0) {
        if (args.Count() < 1) {
            Error("Error '%s': Task \"%s\" - Bad params count", GetName(), name);
            return;
        }
        const Vec3 weights(kLookAtWeight, kLookAtWeight, kLookAtWeight);
        if (args.IsString(0)) {
            LookAtObjectByName(args.String(0), weights, kLookAtBlend);
            // Turning the body as well needs exactly two arguments, the second being true.
            if (args.Count() == 2 && args.IsTrue(1))
                FaceToObjectByName(args.String(0), kLookAtFaceBlend, false);
        } else if (args.Count() >= 3 && args.IsNumber(0) && args.IsNumber(1) && args.IsNumber(2)) {
            // The position form takes x, y and z and an optional fourth number for the blend. The
            // message counts arguments from 1, so index 3 is reported as number 4.
            float blend = kLookAtBlend;
            if (args.Count() >= 4) {
                if (!args.IsNumber(3)) {
                    Error("Error '%s': Task \"%s\" - Bad param number %d type", GetName(), name, 4);
                    return;
                }
                blend = args.Number(3);
            }
            LookAtPosition(Vec3(args.Number(0), args.Number(1), args.Number(2)), weights, blend);
        }
    } else if (std::strcmp(name, "fight") == 0) {
        CCA_AI_Metatask_Fight::t_metatask_data data;
        bool has_target = false;
        // A name is stored as text and not looked up here, so any string counts as a target. A
        // handle counts only if it leads to a game object.
        if (args.IsString(0)) {
            data.target_id = args.String(0);
            has_target = true;
        } else if (args.IsHandle(0) && args.Object(0)) {
            data.target.Set(args.Object(0));
            has_target = true;
        }
        if (args.Count() == 2 && args.IsString(1))
            data.rear_guard_point = args.String(1);
        // Runs before the target is tested, so the senses are switched on even when the call ends
        // with the error message.
        m_custom_object->SetSensationMask(CCustomObjectIface::kSenseAll, true);
        if (has_target)
            I_AI_FSM->ScheduleMetatask(now, 0.0f, kPushFight, &data);
        else
            unknown();
    } else if (std::strcmp(name, "exec_cmd_sequence") == 0) {
        CCA_AI_Metatask_CmdSeq::t_metatask_data data;
        // One string is the sequence's id. With two, the set comes first and the sequence id moves
        // to second place.
        if (args.Count() == 1 && args.IsString(0)) {
            data.cmd_seq_id = args.String(0);
        } else if (args.Count() == 2 && args.IsString(0) && args.IsString(1)) {
            data.cmd_list_set_id = args.String(0);
            data.cmd_seq_id = args.String(1);
        } else {
            unknown();
            return;
        }
        I_AI_FSM->ScheduleMetatask(now, 0.0f, kPushCmdSeq, &data);
    } else if (std::strcmp(name, "die") == 0) {
        // Set directly and not through ChangeBehaviourMode, which would raise a mode event. From
        // here on PushTask refuses further tasks.
        SetBehaviourMode(kDeathMode);
        I_AI_FSM->ScheduleMetatask(now, 0.0f, kPushDie, nullptr);
    } else if (std::strcmp(name, "idle") == 0) {
        I_AI_FSM->ScheduleMetatask(now, 0.0f, kPushIdle, nullptr);
    } else if (std::strcmp(name, "alert") == 0) {
        CCA_AI_Metatask_Alert::t_metatask_data data;
        if (args.IsString(0))
            data.alert_src_id = args.String(0);
        else if (args.IsHandle(0) && args.Object(0))
            data.alert_src.Set(args.Object(0));
        else
            return unknown();
        I_AI_FSM->ScheduleMetatask(now, 0.0f, kPushAlert, &data);
    } else if (std::strcmp(name, "danger") == 0) {
        // Looser than "alert": no arguments at all is allowed, and so is a handle without a game
        // object, which leaves the target null. Only arguments of another type are refused.
        CCA_AI_Metatask_Danger::t_metatask_data data;
        if (args.IsString(0))
            data.target_id = args.String(0);
        else if (args.IsHandle(0))
            data.target.Set(args.Object(0));
        else if (args.Count() > 0)
            return unknown();
        I_AI_FSM->ScheduleMetatask(now, 0.0f, kPushDanger, &data);
    } else if (std::strcmp(name, "follow") == 0) {
        // A name that leads to no game object changes nothing: the former leader and the flag stay
        // as they were.
        CSceneObject* leader = args.Count() == 1 && args.IsString(0) ? FindSceneObject(args.String(0)) : nullptr;
        if (auto* object = leader ? dynamic_cast<CGameObject*>(leader->GetBoundGameObject()) : nullptr) {
            m_leader.Set(object);
            m_follow_enabled = 1;
        }
    } else if (std::strcmp(name, "aim") == 0) {
        // Here a missing or unresolved target has an effect of its own: the current aim is
        // released.
        CSceneObject* target = args.Count() == 1 && args.IsString(0) ? FindSceneObject(args.String(0)) : nullptr;
        if (auto* object = target ? dynamic_cast<CGameObject*>(target->GetBoundGameObject()) : nullptr)
            AimToObject(now, object);
        else
            ReleaseAim();
    } else {
        unknown();
    }
}

void CCustomAgent::EndTask(const char* name)
{
    if (!name) {
        return;
    } else if (std::strcmp(name, "fire") == 0) {
        EndTaskByCode(kTaskFireCode);
    } else if (std::strcmp(name, "lookat") == 0) {
        ReleaseLookAt();
        ReleaseFacing();
    } else if (std::strcmp(name, "follow") == 0) {
        // Only the flag is cleared. m_leader keeps its value, so code that wants the leader must
        // test the flag first.
        m_follow_enabled = 0;
    } else if (std::strcmp(name, "aim") == 0) {
        StopAim();
        ReleaseFacing();
    } else {
        Error("Error '%s': Task \"%s\" is unknown", GetName(), name);
    }
}

void CCustomAgent::EndTaskByCode(int32_t code)
{
    CAI_Task* task = I_AI_FSM->GetTask(code);
    // Ending a task that does not exist or is not running does nothing and is no error.
    if (task && task->m_task_enabled)
        task->Interrupt(GetCurrentTime(), false, nullptr, false);
}

// The two flags are independent. When both are set, the metatask is stopped before its tasks are
// interrupted.
void CCustomAgent::ResetAI(float now, bool stop_metatask, bool interrupt_tasks)
{
    if (stop_metatask)
        I_AI_FSM->StopActiveMetatask(now);
    if (interrupt_tasks)
        I_AI_FSM->InterruptAllTasks(now);
}

// True means the task is not running and the caller can go on. False means it is still enabled
// after the request, so the caller has to ask again later.
bool CCustomAgent::InterruptTask(CAI_Task* task, float now, CAI_Metatask* next)
{
    if (!task || !task->m_task_enabled)
        return true;
    const bool dying = next && next->GetCode() == kPushDie;
    // A task already interrupted is not asked twice, so repeated calls are harmless. Dying is the
    // exception: it sends the interrupt again, with the last argument set.
    if (dying || !task->m_task_interrupted)
        task->Interrupt(now, true, next, dying);
    return !task->m_task_enabled;
}

void CCustomAgent::ChangeBehaviourMode(int32_t mode, CGameObject* first, CGameObject* second)
{
    // SetBehaviourMode stands last because it makes the change. Asking for the current mode, a
    // number above 5 or a change it refuses therefore raises no event.
    if (mode == m_behaviour_mode || mode > kMaxBehaviourMode || !SetBehaviourMode(mode))
        return;
    // Mode 2 changes without an event. Danger passes both objects on, alert and fight only the
    // first, idle and death none.
    switch (mode) {
    case 0: m_events[EV_ON_IDLE_MODE].pcall(1, {}); break;
    case 1: m_events[EV_ON_DANGER_MODE].pcall(1, {HandleValue(first), HandleValue(second)}); break;
    case 3: m_events[EV_ON_ALERT_MODE].pcall(1, {HandleValue(first)}); break;
    case 4: m_events[EV_ON_FIGHT_MODE].pcall(1, {HandleValue(first)}); break;
    case 5: m_events[EV_ON_DEATH_MODE].pcall(1, {}); break;
    default: break;
    }
}

// Raises the second set of events, chosen by the current mode and without changing it. The handles
// are null, but their count matches the events in ChangeBehaviourMode, so handlers of both sets
// take the same arguments.
void CCustomAgent::RaiseStdBehaviourEvent()
{
    switch (m_behaviour_mode) {
    case 0: m_events[EV_ON_IDLE_STD].pcall(1, {}); break;
    case 1: m_events[EV_ON_DANGER_STD].pcall(1, {HandleValue(nullptr), HandleValue(nullptr)}); break;
    case 3: m_events[EV_ON_ALERT_STD].pcall(1, {HandleValue(nullptr)}); break;
    case 4: m_events[EV_ON_FIGHT_STD].pcall(1, {HandleValue(nullptr)}); break;
    case 5: m_events[EV_ON_DEATH_STD].pcall(1, {}); break;
    default: break;
    }
}
