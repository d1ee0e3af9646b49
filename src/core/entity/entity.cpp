// CEntity: construction, the data it carries, and the firing of events and
// output targets (at once or delayed).
#include "core/entity/entity.h"

#include "core/entity/entity_delayed_event.h"
#include "core/entity/entity_event_router.h"
#include "core/entity/entity_world.h"
#include "core/server/engine_core.h"
#include "foundation/object/event_queue.h"
#include "foundation/perf/perf_monitor.h"
#include "script/expr/value_texts.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

// constinit has the family ready before dynamic initialisation starts, so an entity built by
// another static object can already register with it.
constinit CObjRefFamily g_entity_family("entities");

CRTTI CEntity::t_pending_event::ms_rtti("CEntity::t_pending_event", sizeof(CEntity::t_pending_event),
                                        &CSerializableObject::ms_rtti);

namespace {

// The number of a "$input[N]" reference (what follows the number is not checked) → true, or
// false for any other text.
bool InputReference(const char* text, int32_t* index)
{
    // "$input[2]" gives 2, and so does "$input[2" without the bracket. A negative number is
    // accepted too, so callers must check the range against their parameter count.
    return text && text[0] == '$' && std::sscanf(text, "$input[%d", index) == 1;
}

// The game time a target delayed by the milliseconds comes due: strictly after now, also where
// the float cannot tell now + delay from now (else an output that delays into itself would be
// delivered again and again within one update of the game's queue).
float DueTime(float now, float delay)
{
    // The delay is in milliseconds. At 100000 s neighbouring floats lie about 0.0078 apart, so
    // adding 1 ms gives 100000 again; nextafter then moves the due time one step on.
    const float due = now + delay / 1000.0f;
    return due > now ? due : std::nextafter(now, std::numeric_limits<float>::infinity());
}

void SetBoolResult(CScriptValue* result, int32_t truth)
{
    if (result)
        *result = CScriptValue::Bool(truth);
}

}  // namespace

CEntity::t_pending_event::t_pending_event()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"event_id", 0, CV_MEMBER_OFFSET(event_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE | MF_SERIALISE,
         nullptr},
        {"s_time", 0, CV_MEMBER_OFFSET(s_time), 4, MT_T4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"c_output_idx", 0, CV_MEMBER_OFFSET(c_output_idx), 4, MT_I, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"params", 0, CV_MEMBER_OFFSET(params), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE | MF_SERIALISE,
         nullptr},
    };
    // The 4 is the number of rows above and must change with them. m_delayed has no row: it points
    // to a live object, while the event name, time, output index and parameter text describe the
    // record without pointers.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 4, "kernel/entity/entity");
}

// m_ref registers this entity with the family. Code that runs handlers copies that handle first
// and asks it afterwards whether the entity still exists.
CEntity::CEntity(CEntityDef* def, CBaseObject* owner)
    : m_ref(g_entity_family, kFamilyCapacity, this), m_def(def), m_owner(owner)
{
}

CEntity::~CEntity() { Clear(); }

void* CEntity::QueryInterface(uint32_t crc, uint32_t code) { return AnswerCoreIface<CEntity>(this, crc, code); }

// ---- data ----

CEntity::t_output* CEntity::FindEvent(const char* name) const
{
    // A null name finds nothing, although AddTarget files a null event under the empty name.
    auto found = name ? m_outputs.find(name) : m_outputs.end();
    return found == m_outputs.end() ? nullptr : found->second.get();
}

CEntity::t_cmd_list* CEntity::FindCmdList(const char* name) const
{
    auto found = name ? m_cmd_lists.find(name) : m_cmd_lists.end();
    return found == m_cmd_lists.end() ? nullptr : found->second.get();
}

// Each call builds a new CCmdList and keeps no pointer to it, so the caller has to take charge of
// the result. An unknown name gives null.
CCmdList* CEntity::CreateCmdList(const char* name)
{
    t_cmd_list* list = FindCmdList(name);
    if (!list)
        return nullptr;
    auto* made = new CCmdList(GetName(), list->m_name.GetText());
    for (const auto& command : list->m_commands)
        made->AddCommand(command.get());
    return made;
}

// The first target of an event creates its output and looks up the event definition once; later
// ones are appended. The returned pointer survives growth of the vector, because each target is
// allocated separately, but not ClearLinks.
CEntity::t_output_target* CEntity::AddTarget(const char* event, const char* target, const char* input_event)
{
    auto& output = m_outputs[event ? event : ""];
    if (!output) {
        output = std::make_unique<t_output>();
        output->m_name = TextOrUnset(event);
        output->m_event_def = m_def ? m_def->FindEvent(event) : nullptr;
    }
    output->m_targets.push_back(std::make_unique<t_output_target>());
    t_output_target* added = output->m_targets.back().get();
    added->m_target = TextOrUnset(target);
    added->m_event = TextOrUnset(input_event);
    return added;
}

CEntity::t_cmd_list* CEntity::AddCmdList(const char* name)
{
    auto& list = m_cmd_lists[name ? name : ""];
    if (!list) {
        list = std::make_unique<t_cmd_list>();
        list->m_name = TextOrUnset(name);
    }
    return list.get();
}

void CEntity::ClearLinks()
{
    m_outputs.clear();
    m_cmd_lists.clear();
    // Tells a ProcessEvent loop further up the stack that its output and target pointers are gone.
    // Any new code that frees outputs must raise the serial as well.
    ++m_links_serial;
}

void CEntity::Clear()
{
    // The qualified call runs this class's version whatever a derived class defines; the
    // destructor comes through here too.
    CEntity::ClearLinks();
    // Each pass must shorten the list, so the loop depends on the delayed event's destructor
    // removing its record. front() is read anew because no iterator to the removed record would
    // stay valid.
    while (!m_pending.empty()) {
        // Deleting the delayed event (cancelled if still queued) takes its record out.
        if (CEntityDelayedEvent* delayed = m_pending.front()->m_delayed)
            delete delayed;
        else
            m_pending.pop_front();
    }
}

void CEntity::RemovePending(const t_pending_event* pending)
{
    // Matches by address and frees the record, so the caller's pointer is dead afterwards. A
    // record that is not in the list changes nothing.
    m_pending.remove_if([pending](const std::unique_ptr<t_pending_event>& entry) { return entry.get() == pending; });
}

// Replaces the definition, outputs and command lists with deep copies. The owner stays as it is,
// and pending delayed outputs of either entity are not carried over: this one's are cancelled, the
// other's stay there.
void CEntity::CopyFrom(const CEntity& other)
{
    // Clear would otherwise destroy the very links that are about to be copied.
    if (&other == this)
        return;
    Clear();
    m_def = other.m_def;
    for (const auto& [name, output] : other.m_outputs) {
        auto copy = std::make_unique<t_output>();
        copy->m_name = output->m_name;
        // Busy marks a firing in progress on the source. Copied along, it would block the new
        // output for good, since no loop would clear it. Other flags stay, so a fire-once target
        // that has fired counts as fired in the copy.
        copy->m_flags = output->m_flags & ~TARGET_BUSY;
        copy->m_event_def = output->m_event_def;
        for (const auto& target : output->m_targets) {
            copy->m_targets.push_back(std::make_unique<t_output_target>(*target));
            copy->m_targets.back()->m_flags &= ~TARGET_BUSY;
        }
        m_outputs.emplace(name, std::move(copy));
    }
    for (const auto& [name, list] : other.m_cmd_lists) {
        auto copy = std::make_unique<t_cmd_list>();
        copy->m_name = list->m_name;
        for (const auto& command : list->m_commands)
            copy->m_commands.push_back(std::make_unique<t_cmd_record>(*command));
        m_cmd_lists.emplace(name, std::move(copy));
    }
}

// Lets outputs that named another entity name this one. With the old name "door_a" on entity
// "door_b", a target "door_a" becomes "door_b" and other targets keep their names.
void CEntity::RetargetOutputs(const char* old_name)
{
    const CSharedStr old_text(old_name);
    // An empty old name would match the targets whose name is unset and point them at this entity.
    if (old_text.IsEmpty())
        return;
    const CSharedStr own_name(GetName());
    for (auto& [name, output] : m_outputs) {
        for (auto& target : output->m_targets) {
            if (target->m_target == old_text)
                target->m_target = own_name;
        }
    }
}

// ---- properties and configuration paths ----

namespace {

// The text of a path of exactly one text element, or null.
const char* SingleName(const CNTuple& path)
{
    const char* name = nullptr;
    return path.GetSize() == 1 && path.GetString(0, &name) ? name : nullptr;
}

}  // namespace

int CEntity::GetPropertyBool(const char* name, int32_t* value) const
{
    const CEntityDef::t_property* property = m_def ? m_def->FindProperty(name) : nullptr;
    CNTuple::t_item item;
    CNTuple tuple(&item, 1);
    // The declared type is checked before the read, so a property of another type answers 0
    // without being read.
    return property && property->m_type == CEntityDef::PT_BOOL && m_def->ReadProperty(name, m_owner, tuple) &&
           tuple.GetInt(0, value);
}

int CEntity::GetPropertyString(const char* name, std::string* text) const
{
    const CEntityDef::t_property* property = m_def ? m_def->FindProperty(name) : nullptr;
    CNTuple::t_item item;
    CNTuple tuple(&item, 1);
    // Both the declared type and the tag of the item read must be a string; otherwise the caller's
    // text is left untouched. The text is copied out below while the local tuple still exists.
    if (!property || property->m_type != CEntityDef::PT_STRING || !m_def->ReadProperty(name, m_owner, tuple) ||
        (item.tag != CNTuple::TAG_STRING && item.tag != CNTuple::TAG_OWNED_STRING))
        return 0;
    *text = item.value.s ? item.value.s : "";
    return 1;
}

bool CEntity::ReadCVar(const CNTuple& path, CNTuple& value)
{
    const char* name = SingleName(path);
    return name && m_def && m_def->ReadProperty(name, m_owner, value);
}

bool CEntity::WriteCVar(const CNTuple& path, CNTuple& value)
{
    const char* name = SingleName(path);
    // A path that is not one single name writes nothing and still answers true, unlike ReadCVar,
    // which answers false for it.
    if (!name)
        return true;
    return m_def && m_def->WriteProperty(name, m_owner, value);
}

// Fires the event named by a one-element path. False means an unsuitable path or parameters that
// could not be converted; an unknown event answers true and leaves the result tuple alone.
bool CEntity::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* name = SingleName(path);
    if (!name)
        return false;
    const CEntityDef::t_event* event = m_def ? m_def->FindEvent(name) : nullptr;
    if (!event)
        return true;
    CScriptValue values[kMaxCallParams];
    const int32_t count = args.GetSize();
    if (count > kMaxCallParams || !args.ToScriptValues(values, kMaxCallParams)) {
        Error("%s: error processing event \"%s\" params", "CEntity::CVarCall", name);
        return false;
    }
    CScriptValue out;
    ProcessEvent(event, values, count, &out, 0);
    // ProcessEvent leaves out unset when this entity is deleted on the way, hence the type check
    // and the 0. Only locals and the caller's tuple are used from here on.
    if (result.GetSize() >= 1)
        result.SetBool(0, out.type == SV_BOOL ? out.value.i : 0);
    return true;
}

int CEntity::CallOwnerCVar(const CNTuple& path, const CScriptValue* params, int32_t count, CScriptValue* result)
{
    if (!m_owner || !g_EngineCore)
        return 0;
    // The items live in a fixed array of kMaxParams on the stack, so a larger count must stop
    // before the tuple is built.
    if (count > kMaxParams) {
        Error("MAX_CVAR_CALL_PARAMS overflow");
        return 0;
    }
    CNTuple::t_item items[kMaxParams];
    CNTuple args(items, count);
    bool plain = true;
    // The range test relies on the order of the SV_ codes: the types a tuple can take must stay
    // contiguous from SV_STRING to SV_HANDLE.
    for (int32_t i = 0; i < count; ++i)
        plain = plain && params[i].type >= SV_STRING && params[i].type <= SV_HANDLE;
    if (!plain || !args.FromScriptValues(params, count)) {
        Error("Error converting cvar_call params");
        return 0;
    }
    CNTuple::t_item out_item;
    CNTuple out(&out_item, 1);
    if (!g_EngineCore->CoreCVarCall(path, args, out, m_owner))
        return 0;
    if (result)
        result->FromItem(out_item);
    return 1;
}

// ---- firing ----

int CEntity::InvokeEvent(const char* event, const CScriptValue* params, int32_t count, CScriptValue* result,
                         int32_t trace)
{
    CV_PERF_MONITOR("CEntity_InvokeEvent", "Entity");
    if (trace)
        Log("InvokeEvent(): \"%s\"::\"%s\"", GetName(), event ? event : "");
    // Only events of the definition fire. AddTarget accepts other names, but outputs filed under
    // them are not reached from here.
    const CEntityDef::t_event* known = m_def ? m_def->FindEvent(event) : nullptr;
    if (!known)
        return 0;
    ProcessEvent(known, params, count, result, trace);
    return 1;
}

// Runs the script handler, then the ntuple handler, then the outputs in order of registration. A
// failing handler is reported and the rest still runs; handler results are dropped. The result
// becomes true only if a target's script block returned a nonzero int or bool, and it is not
// written when the entity dies midway.
void CEntity::ProcessEvent(const CEntityDef::t_event* event, const CScriptValue* params, int32_t count,
                           CScriptValue* result, int32_t trace)
{
    // A handler or a target may delete this entity (its owner went): nothing here is touched after that.
    const CObjRef self(m_ref);
    CGameIface* game = CurrentGameIface();
    const bool running = game && game->IsSimulationRunning();
    const char* name = event->m_name.GetTextOrEmpty();
    if (!event->m_script_handler.IsEmpty()) {
        const char* handler = event->m_script_handler.GetText();
        if (trace)
            Log("Calling event script handler \"%s\" (\"%s\")", handler, GetScriptName());
        CScriptValue handler_result;
        if (!ExecScriptFunc(handler, params, count, &handler_result))
            Error("%s: \"%s\" error invoking script handler \"%s\" for event \"%s\"", "CEntity::ProcessEvent",
                  GetName(), handler, name);
        if (!self.Get())
            return;
    }
    if (event->m_ntuple_handler) {
        if (trace)
            Log("Calling event ntuple handler");
        CScriptValue handler_result;
        if (!CallOwnerCVar(event->m_ntuple_handler->View(), params, count, &handler_result))
            Error("%s: \"%s\" error invoking ntuple handler for event \"%s\"", "CEntity::ProcessEvent", GetName(), name);
        if (!self.Get())
            return;
    }
    int32_t accumulated = 0;
    if (t_output* output = FindEvent(name)) {
        if (trace)
            Log("processing %d registered outputs", int(output->m_targets.size()));
        // Stops cycles: if A's event fires B's and that fires A's again, the inner call finds the
        // output busy and answers false. The handlers above have run by then, so the guard covers
        // only the outputs.
        if (output->m_flags & TARGET_BUSY) {
            SetBoolResult(result, 0);
            return;
        }
        output->m_flags |= TARGET_BUSY;
        // Compared after each call that can run foreign code. A changed value means ClearLinks has
        // freed output and target, so neither may be touched again.
        const uint32_t serial = m_links_serial;
        // The size is read on each pass, so targets appended to this output while it fires are
        // reached in the same run.
        for (size_t index = 0; output && index < output->m_targets.size(); ++index) {
            t_output_target* target = output->m_targets[index].get();
            if ((target->m_flags & TARGET_DISABLED) ||
                ((target->m_flags & TARGET_FIRE_ONCE) && (target->m_flags & TARGET_FIRED)))
                continue;
            if (!target->m_condition.empty()) {
                int32_t truth = 0;
                const int evaluated = EvalCondition(target->m_condition.c_str(), params, count, &truth);
                if (!self.Get())
                    return;
                if (serial != m_links_serial)
                    break;
                // A condition that cannot be evaluated is reported and the target fires all the
                // same; only one that evaluates to false skips it.
                if (!evaluated)
                    Error("%s: \"%s\" - unable to evaluate output condition \"%s\"", "CEntity::ProcessEvent",
                          GetName(), target->m_condition.c_str());
                else if (!truth)
                    continue;
            }
            // With the simulation stopped or without an owner, a delayed target fires at once.
            if (target->m_delay >= kMinDelay && running && m_owner) {
                // Only scene objects can delay; for other owners the error is logged and the
                // target fires immediately.
                if (QueryCoreIface<CSceneObjectIface>(m_owner)) {
                    DelayTarget(output, target, int32_t(index), params, count,
                                DueTime(game->GetGameTime(), target->m_delay));
                    continue;
                }
                Error("Cannot delay non-sceneobject entity event \"%s\"::\"%s\" -> \"%s\"", GetName(), name,
                      target->m_target.GetTextOrEmpty());
            }
            const int fired = ProcessEventTarget(output, target, params, count, &accumulated, trace);
            if (!self.Get())
                return;
            if (serial != m_links_serial)
                break;
            // A traced call does not use up a fire-once target, so it can be tried out repeatedly.
            if (fired && !trace && (target->m_flags & TARGET_FIRE_ONCE))
                target->m_flags |= TARGET_FIRED;
        }
        // After ClearLinks the output no longer exists, so the flag may be cleared only while the
        // serial is unchanged.
        if (serial == m_links_serial)
            output->m_flags &= ~TARGET_BUSY;
    }
    SetBoolResult(result, accumulated);
}

int CEntity::DelayTarget(t_output* output, t_output_target* target, int32_t index, const CScriptValue* params,
                         int32_t count, float due)
{
    char text[2048];
    // The parameters are kept as text, because the caller's values need not exist any more when
    // the output comes due. If they cannot be formatted, the output is dropped and not fired at
    // once.
    if (!FormatScriptValues(params, count, text, sizeof(text))) {
        Error("%s: error converting event params to str", "CEntity::ProcessEvent");
        return 0;
    }
    auto pending = std::make_unique<t_pending_event>();
    pending->event_id = output->m_name;
    pending->s_time = due;
    pending->c_output_idx = index;
    pending->params = text;
    return SchedulePending(std::move(pending), output, target);
}

int CEntity::SchedulePending(std::unique_ptr<t_pending_event> pending, t_output* output,
                             t_output_target* target)
{
    CGameIface* game = CurrentGameIface();
    if (!game)
        return 0;
    // The raw pointer is taken before the move empties pending. The entity's list owns the record
    // from then on; record and delayed event know each other, so either can be found from the
    // other.
    t_pending_event* record = pending.get();
    auto* delayed = new CEntityDelayedEvent;
    record->m_delayed = delayed;
    m_pending.push_back(std::move(pending));
    delayed->Init(this, record);
    uint8_t payload[CEventQueue::kPayloadSize] = {};
    const CEntityDelayedEvent::t_payload words{output, target};
    // Two pointers are copied bytewise, since a byte array promises no alignment for them.
    // t_payload must fit into kPayloadSize.
    std::memcpy(payload, &words, sizeof(words));
    if (game->ScheduleGameEvent(record->s_time, CEntityDelayedEvent::kKind, delayed, payload,
                                CEventQueue::kDestroyTarget))
        return 1;
    // The message reads the record, so it has to come before the delete, which takes the record
    // out of m_pending.
    Error("%s: \"%s\" - the game refused the delayed output \"%s\"::\"%s\" at %.3f", "CEntity::ProcessEvent",
          GetName(), record->event_id.GetTextOrEmpty(), target->m_target.GetTextOrEmpty(), double(record->s_time));
    delete delayed;
    return 0;
}

// Runs the target's script block first, then invokes its event on the entity it names. The answer
// 1 means that an entity was found and the call was made, even if that entity did not know the
// event.
int CEntity::ProcessEventTarget(const t_output* output, t_output_target* target, const CScriptValue* params,
                                int32_t count, int32_t* accumulator, int32_t trace)
{
    if (!target->m_script.empty()) {
        CScriptValue value;
        if (!ExecScriptBlock(target->m_script.c_str(), &value))
            Error("%s: \"%s\" - error executing script block \"%s\"", "CEntity::ProcessEventTarget", GetName(),
                  target->m_script.c_str());
        else if ((value.type == SV_INT || value.type == SV_BOOL) && value.value.i != 0)
            *accumulator = 1;
    }
    if (target->m_target.IsEmpty() || target->m_event.IsEmpty())
        return 0;
    const char* target_name = target->m_target.GetText();
    const char* event = target->m_event.GetText();
    if (trace)
        Log("Processing output \"%s\"::\"%s\"(%s) , condition \"%s\", script \"%s\" , delay %.3f. fire-once %d",
            target_name, event, target->m_params.GetTextOrEmpty(), target->m_condition.c_str(),
            target->m_script.c_str(), double(target->m_delay), (target->m_flags & TARGET_FIRE_ONCE) ? 1 : 0);
    CEntity* entity = FindTargetEntity(target_name, params, count);
    if (!entity) {
        Error("%s: cannot find target entity \"%s\"", "CEntity::ProcessEventTarget", target_name);
        return 0;
    }
    // Copies, so that the texts outlive a target that the invocation takes away.
    const std::string target_text = target_name;
    const std::string source_event = output->m_name.GetTextOrEmpty();
    CScriptValue result;
    int invoked;
    if (!target->m_params.IsEmpty()) {
        // The copy holds the parameter text while target may disappear during the invocation.
        const CSharedStr text = target->m_params;
        CScriptValue values[kMaxParams];
        char buffer[512];
        int32_t parsed = 0;
        if (!ParseScriptValues(text.GetText(), values, kMaxParams, buffer, sizeof(buffer), &parsed)) {
            Error("%s: \"%s\" - error processing params \"%s\"", "CEntity::ProcessEventTarget", GetName(),
                  text.GetText());
            return 0;
        }
        for (int32_t i = 0; i < parsed; ++i) {
            int32_t input = 0;
            // Replaces whole-value references: parsed values {"$input[1]", 7} with params {"a",
            // "b"} become {"b", 7}. Other strings pass unchanged.
            if (values[i].type != SV_STRING || !InputReference(values[i].value.s, &input))
                continue;
            // One index out of range abandons the whole target, without a message, before anything
            // is invoked.
            if (input < 0 || input >= count)
                return 0;
            values[i] = params[input].Clone();
        }
        invoked = entity->InvokeEvent(target->m_event.GetText(), values, parsed, &result, trace);
    } else {
        const CSharedStr event_name = target->m_event;
        invoked = entity->InvokeEvent(event_name.GetText(), params, count, &result, trace);
    }
    // The invocation may have deleted this entity and the target, so the message uses only the
    // local copies.
    if (!invoked)
        Error("%s: error invoking event \"%s\"::\"%s\"", "CEntity::ProcessEventTarget", target_text.c_str(),
              source_event.c_str());
    return 1;
}

// Resolves "scene" in any letter case first, then "$input[N]", then a plain name. A name taken
// from a parameter goes directly to the lookup: a parameter holding "scene" or another "$input[N]"
// is treated as an ordinary name.
CEntity* CEntity::FindTargetEntity(const char* name, const CScriptValue* params, int32_t count)
{
    CSceneIface* scene = CurrentSceneIface();
    if (!name)
        return nullptr;
    if (!strcasecmp(name, "scene"))
        return scene ? EntityOfObject(scene->GetSceneObject()) : nullptr;
    int32_t input = 0;
    if (InputReference(name, &input)) {
        if (input < 0 || input >= count) {
            Error("%s: %s: invalid dynamic param index %d\\%d", "CEntity::FindTargetEntity", name, input, count);
            return nullptr;
        }
        const CScriptValue& value = params[input];
        if (value.type == SV_HANDLE)
            return nullptr;
        if (value.type != SV_STRING) {
            Error("%s: %s: invalid dynamic param type", "CEntity::FindTargetEntity", name);
            return nullptr;
        }
        name = value.value.s;
        if (!name)
            return nullptr;
    }
    if (!scene)
        return nullptr;
    // The router has precedence; the scene's search by object name is used only when the router is
    // absent or does not know the name.
    if (CEntityEventRouter* router = scene->GetEntityRouter()) {
        if (CEntity* routed = router->Find(name))
            return routed;
    }
    return EntityOfObject(scene->FindObjectByName(name));
}
