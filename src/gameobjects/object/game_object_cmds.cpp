// The game object's command table, its parameter checks and the executor
// that runs the commands.
#include "gameobjects/object/game_object_cmds.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "core/shell/level_data_guard.h"
#include "foundation/cmdlist/cmd_list.h"
#include "foundation/object/sound_emitter.h"
#include "game/base/game_base.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "script/expr/expr_eval.h"
#include "script/expr/value_texts.h"
#include "sound/system/sound_system.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Maps command names to ids and wait flags for everything below. Checking goes from PrepareCommand
// through FindGameObjectCmd to CheckGameObjectCmd; running goes from CreateCmdExecutor to the
// executor's Step and RunCommand, where 1 means finished and 0 means step again. A command that
// spans several steps keeps its state in the command context, not in the executor. A new row also
// needs a case in both switches: without one the check refuses the command and RunCommand finishes
// it without doing anything.
t_cmd_table_row g_game_object_cmd_rows[] = {
    {GOC_LOOP, "loop", 0},
    {GOC_EXEC, "exec", 0},
    {GOC_INVOKE_EVENT, "invoke_event", 0},
    {GOC_WAIT, "wait", CCmdTable::kWaits},
    {GOC_SLEEP, "sleep", CCmdTable::kWaits},
    {GOC_SLEEP_RANDOM, "sleep_random", CCmdTable::kWaits},
    {GOC_PLAY_VSND, "play_vsnd", 0},
    {GOC_PLAY_VSND_WAIT, "play_vsnd_wait", CCmdTable::kWaits},
};
CCmdTable g_game_object_cmds(g_game_object_cmd_rows, int32_t(std::size(g_game_object_cmd_rows)));

// What a running command keeps in the context's scratch area beside its two names.
struct t_cmd_scratch {
    // Set on the first step of a sleep and compared with step.time on every later one.
    float wake_time;
    // Slot and serial together rebuild the emitter's handle on later steps of play_vsnd_wait.
    int32_t sound_slot;
    uint32_t sound_serial;
};
// WriteScratch copies the whole struct into the scratch area, so a field added beyond its size
// must fail the build rather than overwrite what follows.
static_assert(sizeof(t_cmd_scratch) <= sizeof(t_cmd_context::scratch), "the command state fits the scratch area");

// Copies the bytes out instead of casting the pointer, so the scratch area needs no particular
// type or alignment. Changes to the copy are lost unless WriteScratch stores them.
t_cmd_scratch ReadScratch(const t_cmd_context* context)
{
    t_cmd_scratch scratch;
    std::memcpy(&scratch, context->scratch, sizeof(scratch));
    return scratch;
}

void WriteScratch(t_cmd_context* context, const t_cmd_scratch& scratch)
{
    std::memcpy(context->scratch, &scratch, sizeof(scratch));
}

// The names of a check message: container, list, command, line.
struct t_cmd_where {
    // These are borrowed pointers, so the struct is meant to be used at once and not kept. WhereOf
    // turns null names into "", which keeps them fit for %s.
    const char* container;
    const char* list;
    const char* command;
    int32_t line;
};

t_cmd_where WhereOf(CCmdList* list, int32_t index)
{
    const char* command = list->GetCommandName(index);
    return {list->GetOwnerName() ? list->GetOwnerName() : "", list->GetName() ? list->GetName() : "",
            command ? command : "", index + 1};
}

// Like the other report helpers it returns 0, the "invalid" answer, so a check can report and fail
// in one return statement.
int ReportBadCount(CBaseObject* log, const t_cmd_where& at)
{
    log->Error("Error: Bad number of parameters in command list '%s':'%s', in command '%s' at line %d", at.container,
               at.list, at.command, at.line);
    return 0;
}

int ReportBadType(CBaseObject* log, const t_cmd_where& at)
{
    log->Error("Error: Bad type of parameters in command list '%s':'%s', in command '%s' at line %d", at.container,
               at.list, at.command, at.line);
    return 0;
}

int ReportNoObject(CBaseObject* log, const t_cmd_where& at, const char* object)
{
    log->Error("Error: Object '%s' referenced in command list '%s':'%s', in command '%s' at line %d, doesn't exists",
               object, at.container, at.list, at.command, at.line);
    return 0;
}

// The scene object a command's target names: an object of the scene, "scene" (the scene's own
// object) or "self" (the object's scene object); null for none.
CBaseObject* CmdTargetObject(CGameObject* object, const char* name)
{
    if (!name)
        return nullptr;
    // Scene objects are searched first, so an object actually named "scene" or "self" hides the
    // keyword.
    if (CSceneObject* found = object->FindSceneObject(name))
        return found;
    if (std::strcmp(name, "scene") == 0) {
        // Without a scene object of its own, the game object's own scene is used instead.
        CBaseObject* own_scene = object->GetSceneObj() ? object->GetSceneObj()->GetScene() : object->GetScene();
        auto* scene = QueryCoreIface<CSceneIface>(own_scene);
        return scene ? scene->GetSceneObject() : nullptr;
    }
    if (std::strcmp(name, "self") == 0)
        return object->GetSceneObj();
    return nullptr;
}

// Null when the object offers no scene object interface or has no entity attached; callers must
// test for it.
CEntity* EntityOf(CBaseObject* scene_object)
{
    auto* part = QueryCoreIface<CSceneObjectIface>(scene_object);
    return part ? part->GetEntity() : nullptr;
}

// Checks in order: parameter count, text types, target, target's entity, self-activation, then the
// entity's own check of the event. Each failure stops there with 0. It can also change the list,
// because an event renamed by the check is written back.
int CheckInvokeEvent(CGameObject* object, CCmdList* list, int32_t index, CBaseObject* log, const t_cmd_where& at)
{
    const char* target_name = nullptr;
    const char* event = nullptr;
    // Target and event are required; further parameters are the event's arguments, so there is no
    // upper limit here.
    if (list->GetParamCount(index) < 2)
        return ReportBadCount(log, at);
    if (!list->GetParamString(index, 0, &target_name) || !list->GetParamString(index, 1, &event) || !target_name ||
        !event)
        return ReportBadType(log, at);
    CBaseObject* target = CmdTargetObject(object, target_name);
    if (!target)
        return ReportNoObject(log, at, target_name);
    CEntity* entity = EntityOf(target);
    if (!entity) {
        log->Error("Entity \"%s\" : 'invoke event' in command list: target \"%s\" is not entity", at.container,
                   target_name);
        return 0;
    }
    CEntity* own = EntityOf(object->GetSceneObj());
    // Only "Activate" sent to the object's own entity is refused; other events to itself go on to
    // the normal check.
    if (entity == own && std::strcmp(event, "Activate") == 0) {
        log->Error("Entity \"%s\" : 'invoke event' in command list: could not call 'Activate' to itself ! Dangerous "
                   "construction !",
                   at.container);
        return 0;
    }
    const char* params = nullptr;
    // Fetches the raw parameter text, the same text RunCommand later parses into values.
    list->GetCommand(index, nullptr, nullptr, &params, nullptr);
    CEntity::t_output_target record;
    record.m_target = target_name;
    record.m_event = event;
    record.m_params = params;
    // The record is passed by pointer because the check may replace its event name, which is
    // compared with the original below.
    if (!entity->CheckInputEvent(log, own, &record, 2))
        return 0;
    // A renamed event is written back under its declared name.
    if (std::strcmp(record.m_event.GetTextOrEmpty(), event) != 0) {
        list->SetParamString(index, 1, record.m_event.GetText());
        list->Dump(index);
    }
    return 1;
}

}  // namespace

// Also 0 when there is no core, no sound system or no name, so play commands fail their check when
// no sound system is present.
int IsKnownSoundShader(CGameObject* object, const char* name)
{
    auto* sound = dynamic_cast<CSoundSystem*>(object->GetCore() ? object->GetCore()->GetSoundSystem() : nullptr);
    return sound && name && sound->GetSoundShader(name) ? 1 : 0;
}

// Gives code outside this file the same message as the built-in commands, since the helper it
// calls is local to this file.
int ReportBadCmdCount(CBaseObject* log, CCmdList* list, int32_t index)
{
    return ReportBadCount(log, WhereOf(list, index));
}

int ReportBadCmdType(CBaseObject* log, CCmdList* list, int32_t index)
{
    return ReportBadType(log, WhereOf(list, index));
}

int ReportCmdNoObject(CBaseObject* log, CCmdList* list, int32_t index, const char* object)
{
    return ReportNoObject(log, WhereOf(list, index), object ? object : "");
}

// On the first step it starts the sound; on later steps it only looks the emitter up again. A
// missing name, a sound that does not start, or wait being false finishes the command at once, so
// a list never hangs on a sound that is not there.
int StepPlayVSound(CGameObject* object, t_cmd_step& step, bool first, bool wait)
{
    t_cmd_scratch scratch = ReadScratch(step.context);
    if (first) {
        const char* text = nullptr;
        if (!step.list->GetParamString(step.index, 0, &text) || !text)
            return 1;
        CSoundEmitter* emitter = object->PlayVSound(text);
        if (!wait || !emitter)
            return 1;
        // The emitter is not owned and may be gone by the next step, so its handle is stored
        // rather than its pointer.
        scratch.sound_slot = emitter->GetRef().GetSlot();
        scratch.sound_serial = emitter->GetRef().GetSerial();
        WriteScratch(step.context, scratch);
    }
    // The emitter's handle resolves while the sound plays.
    CObjRef sound(&g_sound_emitter_family, scratch.sound_slot, scratch.sound_serial);
    return sound.Get() ? 0 : 1;
}

// A single text parameter is taken as the expression itself. Otherwise the raw parameter text is
// used, so an expression that was split into several parameters stays whole. An empty result means
// there is nothing to evaluate.
std::string WaitExpressionText(CCmdList* list, int32_t index)
{
    const char* text = nullptr;
    if (list->GetParamCount(index) == 1 && list->GetParamString(index, 0, &text) && text)
        return text;
    const char* params = nullptr;
    list->GetCommand(index, nullptr, nullptr, &params, nullptr);
    return params ? params : "";
}

// The outputs are written only on a match, so callers set them beforehand. waits receives the
// masked flag bit: test it for nonzero, not for 1.
int FindGameObjectCmd(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = g_game_object_cmds.Find(name);
    if (!row)
        return 0;
    *id = row->id;
    *waits = row->flags & CCmdTable::kWaits;
    return 1;
}

// Checks parameters without running the command, though invoke_event may rewrite its event name in
// the list. An id without a case is invalid.
int CheckGameObjectCmd(CGameObject* object, CCmdList* list, int32_t index, int32_t id, CBaseObject* log)
{
    const t_cmd_where at = WhereOf(list, index);
    const int32_t count = list->GetParamCount(index);
    const char* text = nullptr;
    float number = 0.0f;
    switch (id) {
    case GOC_LOOP:
        return count == 0 ? 1 : ReportBadCount(log, at);
    case GOC_EXEC:
        if (count != 1)
            return ReportBadCount(log, at);
        return list->GetParamString(index, 0, &text) ? 1 : ReportBadType(log, at);
    case GOC_INVOKE_EVENT:
        return CheckInvokeEvent(object, list, index, log, at);
    case GOC_WAIT:
        // An empty expression is reported as a wrong parameter count.
        return WaitExpressionText(list, index).empty() ? ReportBadCount(log, at) : 1;
    case GOC_SLEEP:
    case GOC_SLEEP_RANDOM: {
        // sleep takes one duration, sleep_random the two bounds of its draw.
        const int32_t wanted = id == GOC_SLEEP ? 1 : 2;
        if (count != wanted)
            return ReportBadCount(log, at);
        for (int32_t slot = 0; slot < wanted; ++slot) {
            // Only whether the parameter converts to a float matters here; the value is read again
            // when the command runs.
            if (!list->GetParamFloat(index, slot, &number))
                return ReportBadType(log, at);
        }
        return 1;
    }
    case GOC_PLAY_VSND:
    case GOC_PLAY_VSND_WAIT:
        if (count != 1)
            return ReportBadCount(log, at);
        if (!list->GetParamString(index, 0, &text) || !text)
            return ReportBadType(log, at);
        if (!IsKnownSoundShader(object, text)) {
            log->Error("undefined v-snd \"%s\"", text);
            return 0;
        }
        return 1;
    default:
        return 0;
    }
}

// ---- execution ----

int CGameObjectCmdExecutor::Step(t_cmd_step& step)
{
    int32_t id = -1, waits = 0;
    if (!step.list || !FindGameObjectCmd(step.list->GetCommandName(step.index), &id, &waits)) {
        if (m_wait)
            *m_wait = 0;
        return 1;
    }
    // A state of 1 marks the command's first step. It is cleared before running, so later steps
    // resume from the stored scratch instead of starting over.
    const bool first = step.context->state == 1;
    step.context->state = 0;
    const int finished = RunCommand(id, step, first);
    if (m_wait)
        *m_wait = finished ? 0 : 1;
    return finished;
}

int CGameObjectCmdExecutor::RunCommand(int32_t id, t_cmd_step& step, bool first)
{
    CCmdList* list = step.list;
    const int32_t index = step.index;
    t_cmd_context* context = step.context;
    t_cmd_scratch scratch = ReadScratch(context);
    const char* text = nullptr;
    switch (id) {
    case GOC_LOOP:
        // The executor does not jump itself; it asks whoever steps the list to restart it.
        step.restart = 1;
        return 1;
    case GOC_EXEC:
        if (list->GetParamString(index, 0, &text) && text && m_object->GetCore()) {
            // Lives until the end of this block, so it covers the whole ExecuteCommand call.
            CLevelDataGuard guard;
            // The text goes in as an argument to "%s", so a percent sign in it is not read as a
            // format.
            m_object->GetCore()->ExecuteCommand("%s", text);
        }
        return 1;
    case GOC_INVOKE_EVENT: {
        const char* target = nullptr;
        const char* event = nullptr;
        if (!list->GetParamString(index, 0, &target) || !list->GetParamString(index, 1, &event) || !target || !event)
            return 1;
        context->text[0] = target;
        context->text[1] = event;
        const char* params = nullptr;
        list->GetCommand(index, nullptr, nullptr, &params, nullptr);
        CScriptValue values[16];
        char buffer[512];
        int32_t count = 0;
        // The parsed values include target and event as the first two, so five values pass three
        // arguments on. The array holds 16, leaving room for 14 arguments. If parsing fails
        // nothing is invoked, yet the command still finishes.
        if (ParseScriptValues(params ? params : "", values, 16, buffer, sizeof(buffer), &count) && count >= 2)
            m_object->InvokeEntityEvent(context->text[0].GetText(), context->text[1].GetText(), values + 2, count - 2);
        return 1;
    }
    case GOC_WAIT: {
        // The expression is stored once and evaluated again on every step.
        if (first)
            context->text[0] = WaitExpressionText(list, index).c_str();
        CNTuple::t_item result;
        if (!EvalExpression(m_object, context->text[0].GetTextOrEmpty(), nullptr, &result, 0))
            return 1;
        // Only a boolean false keeps waiting. Any other result, such as an integer 0, ends the
        // wait, as does a failed evaluation above. The tag and value must be read before Clear.
        const bool keep_waiting = result.tag == CNTuple::TAG_BOOL && result.value.i == 0;
        result.Clear();
        return keep_waiting ? 0 : 1;
    }
    case GOC_SLEEP:
    case GOC_SLEEP_RANDOM:
        // The wake time is fixed on the first step, so sleep_random draws only once. At time 12 a
        // sleep of 2.5 stores 14.5: a step at 14.4 returns 0, one at 14.5 returns 1.
        if (first) {
            float a = 0.0f, b = 0.0f;
            float t = 0.0f;
            if (id == GOC_SLEEP) {
                if (!list->GetParamFloat(index, 0, &a))
                    return 1;
                t = a;
            } else {
                if (!list->GetParamFloat(index, 0, &a) || !list->GetParamFloat(index, 1, &b))
                    return 1;
                t = m_object->Uniform(a, b);
            }
            // Negative and NaN durations become 0, which finishes on this same step; long ones are
            // capped at 1e9.
            t = t > 0.0f ? std::min(t, 1e9f) : 0.0f;
            scratch.wake_time = step.time + t;
            WriteScratch(context, scratch);
        }
        return scratch.wake_time <= step.time ? 1 : 0;
    case GOC_PLAY_VSND:
    case GOC_PLAY_VSND_WAIT: {
        CGameBase* game = m_object->GetGameBase();
        // In fast simulation the sound is skipped and even the waiting form finishes at once. Only
        // the first step tests this, so a wait already under way still follows its sound.
        if (first && game && game->GetVar(GV_ENABLE_FAST_SIMULATION).AsInt() > 0)
            return 1;
        return StepPlayVSound(m_object, step, first, id == GOC_PLAY_VSND_WAIT);
    }
    default:
        return 1;
    }
}

// ---- the game object's side ----

ICmdExecutor* CGameObject::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    // On null the id and wait flag are left untouched, and a derived class can go on to its own
    // table.
    if (!FindGameObjectCmd(name, id, waits))
        return nullptr;
    // Made on first use and then shared by all of this object's commands. The object owns it;
    // callers must not delete it.
    if (!m_executor)
        m_executor = std::make_unique<CGameObjectCmdExecutor>(this);
    return m_executor.get();
}

int CGameObject::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    int32_t id = -1, waits = 0;
    if (!list || !FindGameObjectCmd(list->GetCommandName(index), &id, &waits))
        return CSimObject::IsValidCommand(list, index, 0);
    return CheckGameObjectCmd(this, list, index, id, log ? log : this);
}

// Goes through the virtual FindCommand, so commands of derived classes are found too. For an
// unknown command it returns null and leaves state alone.
ICmdExecutor* CGameObject::CreateCmdExecutor(const char* command, CCmdList*, int32_t, int32_t* state, int32_t* wait)
{
    int32_t id = -1, waits = 0;
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    if (!executor)
        return nullptr;
    *state = 0;
    // The executor may not exist yet when a derived class answered with its own. Step writes
    // through this pointer, so the flag must stay valid while the command runs.
    if (m_executor)
        m_executor->SetWaitFlag(wait);
    return executor;
}

// Calls the virtual PrepareCommand, so a derived class's checks apply, with errors going to this
// object.
int CGameObject::IsValidCommand(CCmdList* list, int32_t index, int32_t) { return PrepareCommand(list, index, this); }

// Checks every command instead of stopping at the first bad one, so one pass reports them all. A
// null list is invalid, an empty one valid.
int CGameObject::CheckCmdList(CCmdList* list, CBaseObject* log)
{
    if (!list)
        return 0;
    CBaseObject* out = log ? log : this;
    int valid = 1;
    for (int32_t i = 0; i < list->GetCommandCount(); ++i) {
        if (PrepareCommand(list, i, out))
            continue;
        const char* name = list->GetCommandName(i);
        out->Error("Invalid command#%d \"%s\" in \"%s\"::\"%s\"", i, name && *name ? name : "?",
                   list->GetOwnerName() ? list->GetOwnerName() : "", list->GetName() ? list->GetName() : "");
        valid = 0;
    }
    return valid;
}
