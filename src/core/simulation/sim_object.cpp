// CSimObject: construction, output, transitions, scheduled calls and the
// update.
#include "core/simulation/sim_object.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/limits.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/random/mt_random.h"
#include "foundation/strings/format_args.h"
#include "script/expr/expr_eval.h"

#include <strings.h>

// Runs an object's script code at the right moments of simulation time. Update drives the attached
// updaters, then the command list, then the scheduled calls, so a later stage sees what an earlier
// one changed in the same update. Transitions are evaluated by a separate call,
// EvaluateFSMTransitions. A script call made with hooks passes through PreScriptCall, which
// empties the transition list, so a handler starts with none and registers those of the state it
// enters. Done, OnDestroy and the destructor drop the command list along with its run state.
CRTTI CSimObject::ms_rtti("CSimObject", sizeof(CSimObject), &CScriptObject::ms_rtti);
CRTTI CSimObject::t_sfcall_schedule::ms_rtti("CSimObject::t_sfcall_schedule", sizeof(CSimObject::t_sfcall_schedule),
                                             nullptr);

namespace {

constexpr uint32_t kPrintRed = 0xFF0000;
constexpr uint32_t kPrintWhite = 0xFFFFFF;

}  // namespace

CSimObject::t_sfcall_schedule::t_sfcall_schedule()
{
    // "time" is declared as an int member (the records are never saved; paths read its bits).
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"func_id", 0, CV_MEMBER_OFFSET(func_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
        {"time", 0, CV_MEMBER_OFFSET(time), 4, MT_I, MF_READ | MF_WRITE, nullptr},
    };
    // The count 2 must match the entries of the table above. The flag and the table are static, so
    // all records share them.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "kernel/scene/simulation/sim_object");
}

// The list head can be taken in the initializer list because the pool members are declared before
// m_transitions and so are built first.
CSimObject::CSimObject(CEngineCore* core, CBaseObject* scene_object, CBaseObject* game)
    : CScriptObject(1), m_core(core), m_transitions(m_list_pool->Alloc()), m_game(game), m_scene_object(scene_object),
      m_scene(core ? core->GetScene() : nullptr)
{
    RegisterSimExports();
}

CSimObject::~CSimObject()
{
    ResetCmdList();
    // The list goes back by hand while the pool references, being members, still live; they are
    // released only after this body.
    m_list_pool->Free(m_transitions);
}

// ---- output ----

#define CV_SIM_OUTPUT(Name, colour, print_colour)   \
    void CSimObject::Name(const char* format, ...)  \
    {                                               \
        char text[kMessageSize];                    \
        CV_FORMAT_ARGS(text, format);               \
        OutputMessage(colour, text);                \
        Print(print_colour, "%s", text);            \
    }

// The finished text goes to Print as an argument of "%s", so a percent sign in a message such as
// "100%" is not read as a format again.
CV_SIM_OUTPUT(Error, kColourError, kPrintRed)
CV_SIM_OUTPUT(Log, kColourLog, kPrintWhite)
CV_SIM_OUTPUT(Status, kColourStatus, kPrintWhite)

// ---- script object ----

void CSimObject::Done()
{
    ResetCmdList();
}

int CSimObject::PreScriptCall()
{
    // Clearing must come before the script body runs: done afterwards, it would wipe the
    // transitions that the body has just registered.
    ResetFSMTransitions();
    return 1;
}

int CSimObject::RegisterFSMTransition(const t_script_export* predicate, t_script_params* params, CScriptBlock* first,
                                      CScriptBlock* second)
{
    static const char* const kWho = "CSimObject::RegisterFSMTransition()";
    // Refused here because Append would silently cut the list to 3: a call with 4 parameters
    // registers nothing and returns 0.
    if (params->count > t_fsm_transition::kMaxParams) {
        Error("%s: predicate has too many params , max(%d)", kWho, t_fsm_transition::kMaxParams);
        return 0;
    }
    for (int32_t i = 0; i < params->count; ++i) {
        // Only a warning: the transition is still registered, with its own copy of the text.
        if (params->values[i].type == SV_STRING)
            Error("WARNING: %s: predicate param should not be string", kWho);
    }
    m_transitions->Append(predicate, *params, first, second);
    return 1;
}

int CSimObject::GetScriptSceneObject(CBaseObject** scene_object)
{
    *scene_object = m_scene_object;
    return 1;
}

int CSimObject::EvaluateFSMTransitions()
{
    if (CScriptBlock* block = m_transitions->Select(*this))
        ExecuteScriptFunc(block, this, 1);
    return 1;
}

// ---- random numbers and events ----

float CSimObject::Rand() { return RandUnit(Random()); }

float CSimObject::Uniform(float a, float b) { return RandLerp(a, b, Random()); }

int CSimObject::OnCreate()
{
    ExecuteScriptFunc2("OnCreate", this, 1);
    return 1;
}

int CSimObject::OnDestroy()
{
    // The list is deleted before the script runs, so the OnDestroy handler already finds no
    // command list.
    ResetCmdList();
    ExecuteScriptFunc2("OnDestroy", this, 1);
    return 1;
}

// ---- the update ----

int CSimObject::Update(float time, float step)
{
    for (ISimUpdater* updater : m_updaters)
        updater->Update(time, step);
    if (m_cmd_list && !IsCmdListPaused())
        RunCmdList(time, step);
    // Coming last, this also runs calls that an updater or a command has just scheduled for a time
    // already reached.
    if (m_schedule)
        RunSchedule(time);
    return 1;
}

int CSimObject::ScheduleSFuncCall(const char* function, float time)
{
    if (!m_schedule)
        m_schedule = std::make_unique<std::vector<t_sfcall_schedule>>();
    m_schedule->emplace_back();
    m_schedule->back().func_id = function;
    m_schedule->back().time = time;
    return 1;
}

void CSimObject::RunSchedule(float time)
{
    // Only the calls scheduled before the walk: one that a running function schedules is appended
    // after them and waits for the next update, so that a function that schedules itself again
    // at or before this time cannot keep the update going.
    size_t waiting = m_schedule->size();
    // At time 5 with calls due at 3, 9 and 5, the first runs and is erased, 9 is stepped over, and
    // the last runs from index 1; waiting falls from 3 to 1 and the walk ends. Entries are reached
    // by index because a running function may append and move the vector's storage.
    for (size_t i = 0; i < waiting;) {
        if ((*m_schedule)[i].time > time) {
            ++i;
            continue;
        }
        // Taken out first, so that it never runs twice.
        const CSharedStr name = (*m_schedule)[i].func_id;
        m_schedule->erase(m_schedule->begin() + std::ptrdiff_t(i));
        --waiting;
        // The 0 asks for a call without hooks, so pending transitions survive a scheduled call,
        // unlike OnCreate.
        if (!ExecuteScriptFunc2(name.GetTextOrEmpty(), this, 0))
            Error("Unable to call scheduled sfunc \"%s\"", name.GetTextOrEmpty());
    }
    if (m_schedule->empty())
        m_schedule.reset();
}

// ---- entity events ----

int CSimObject::InvokeEntityEvent(const char* target, const char* event, const CScriptValue* params, int32_t count)
{
    CSceneIface* scene = QueryCoreIface<CSceneIface>(m_scene);
    const char* name = target ? target : "";
    CBaseObject* object = scene ? scene->FindObjectByName(name) : nullptr;
    if (!object) {
        // Reached only when the scene has no object of that name, so an object really named
        // "scene" or "self" wins over the keyword.
        if (!strcasecmp(name, "scene")) {
            object = scene ? scene->GetSceneObject() : nullptr;
        } else if (!strcasecmp(name, "self")) {
            object = m_scene_object;
        } else {
            CNTuple::t_item item;
            const bool text = EvalExpression(this, name, nullptr, &item, 0) &&
                              (item.tag == CNTuple::TAG_STRING || item.tag == CNTuple::TAG_OWNED_STRING);
            if (text && scene)
                object = scene->FindObjectByName(item.value.s);
            // Cleared only after the lookup, which still reads the string held by the item.
            item.Clear();
            if (!object) {
                Error("Error: '%s' - couldn't invoke_event '%s' in unknown object '%s'", GetName(), event, name);
                return 0;
            }
        }
    }
    auto* scene_object = QueryCoreIface<CSceneObjectIface>(object);
    CEntity* entity = scene_object ? scene_object->GetEntity() : nullptr;
    if (!entity) {
        Error("Error: '%s' - couldn't invoke_event '%s' in object '%s' - object is not entity", GetName(), event, name);
        return 0;
    }
    CScriptValue result;
    // The event's script result is dropped; the caller gets only the return value of InvokeEvent.
    return entity->InvokeEvent(event, params, count, &result, 0);
}

#undef CV_SIM_OUTPUT
