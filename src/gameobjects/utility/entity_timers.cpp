// The entity-system timers: scheduling, receivers, firing, script functions
// and factories.
#include "gameobjects/utility/entity_timers.h"

#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "script/expr/value_texts.h"

#include <string>
#include <vector>

// Fires entity and script events at intervals, driven by the update call of two kinds of game
// object. The plain timer calls its own script's OnTimer after a fixed or random interval. The
// dynamic one keeps a table of named receivers, each with its own period, and invokes an event on
// the entity of each one that is due. Both first schedule and then fire, so nothing fires until an
// interval has been set up, and both run the base update even when disabled.
CRTTI CEntitySysHelper_Base::ms_rtti("CEntitySysHelper_Base", sizeof(CEntitySysHelper_Base), &CGameObject::ms_rtti);
CRTTI CEntitySysTimer::ms_rtti("CEntitySysTimer", sizeof(CEntitySysTimer), &CEntitySysHelper_Base::ms_rtti);
CRTTI CEntitySystemDTimer::ms_rtti("CEntitySystemDTimer", sizeof(CEntitySystemDTimer),
                                   &CEntitySysHelper_Base::ms_rtti);

namespace {

// The variable is there for its initialiser, which hands over the registering function during
// static initialisation; its value is not read.
[[maybe_unused]] const int g_timer_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CEntitySysTimer>(game, "ENTITY_HELPER_TIMER"); });
[[maybe_unused]] const int g_dtimer_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CEntitySystemDTimer>(game, "ENTITY_HELPER_DTIMER"); });

// A numeric script value (int accepted) → 1 and the float.
int TimerNumberOf(const CScriptValue& value, float* out)
{
    if (value.type == SV_FLOAT)
        *out = value.value.f;
    else if (value.type == SV_INT)
        *out = float(value.value.i);
    else
        return 0;
    return 1;
}

int AddReceiverScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    // The function is registered as variadic, so the argument types are checked here. A bad
    // argument leaves the answer at 0, while the handler itself still returns 1.
    for (int32_t i = 0; i < 3; ++i) {
        if (!ScriptParamIs(object, params, i, SV_STRING, "AddReceiver"))
            return 1;
    }
    float period = 0.0f;
    // The count is tested first so that values[3] is not read when fewer than four arguments came.
    // A whole number such as 2 is taken as 2.0.
    if (params->count < 4 || !TimerNumberOf(params->values[3], &period)) {
        object->Error("Error: Script function \"%s\" - bad param %d type", "AddReceiver", 3);
        return 1;
    }
    result->value.i = static_cast<CEntitySystemDTimer*>(object)->AddReceiver(
        params->values[0].value.s, params->values[1].value.s, params->values[2].value.s, period);
    return 1;
}

int RemoveReceiverScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = ScriptParamIs(object, params, 0, SV_STRING, "RemoveReceiver")
                          ? static_cast<CEntitySystemDTimer*>(object)->RemoveReceiver(params->values[0].value.s)
                          : 0;
    return 1;
}

}  // namespace

// ---- the timer ----

CEntitySysTimer::CEntitySysTimer(CGameBase* game, CSceneObject* scene_object)
    : CEntitySysHelper_Base(game, scene_object)
{
    // Bound with 0, so this timer waits to be enabled, whereas the dynamic timer binds the same
    // name with 1.
    m_enabled.BindInt("enabled", this, 0);
    m_random.BindInt("random", this, 0);
    m_period.BindFloat("period", this, 1.0f);
    m_rnd_period_min.BindFloat("rnd_period_min", this, 1.0f);
    m_rnd_period_max.BindFloat("rnd_period_max", this, 9.0f);
    m_on_timer.Bind("OnTimer", this);
}

int CEntitySysTimer::OnCreate(CGameBase* game)
{
    // Marks the timer as unscheduled, so a new start does not reuse a time left from an earlier
    // run.
    m_next_time = -1.0f;
    return CGameObject::OnCreate(game);
}

void CEntitySysTimer::Schedule(float now)
{
    // A random interval is drawn afresh for each firing. With bounds 1 and 9, a draw of 4.5 at
    // time 20 gives 24.5.
    const float interval = m_random.IsNonZero() ? Uniform(m_rnd_period_min.AsFloat(), m_rnd_period_max.AsFloat())
                                                : m_period.AsFloat();
    m_next_time = now + interval;
}

int CEntitySysTimer::OnUpdate(float time, float step)
{
    if (m_enabled.IsNonZero()) {
        // Catches the -1 set at creation. With a period of 1, a first update at 10.0 schedules
        // 11.0, and an update at 11.02 fires and schedules 12.02, so lateness is not made up.
        if (!(m_next_time > 0.0f))
            Schedule(time);
        if (time >= m_next_time) {
            m_on_timer.pcall(1, {CScriptValue::Handle(this)});
            // Reads the variables again after the call, so a period that OnTimer has set by then
            // already counts for the next interval.
            Schedule(time);
        }
    }
    return CGameObject::OnUpdate(time, step);
}

// ---- the dynamic timer ----

CEntitySystemDTimer::CEntitySystemDTimer(CGameBase* game, CSceneObject* scene_object)
    : CEntitySysHelper_Base(game, scene_object)
{
    m_enabled.BindInt("enabled", this, 1);
    RegisterExportFunc("AddReceiver", AddReceiverScriptFunc, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("RemoveReceiver", RemoveReceiverScriptFunc, SV_BOOL, SV_PARAMS_VARIADIC);
}

int CEntitySystemDTimer::AddReceiver(const char* name, const char* event, const char* params, float period)
{
    const std::string key = name ? name : "";
    // A name can be registered once; a second request changes nothing in the existing receiver,
    // which must be removed first to get a new event or period.
    if (m_receivers.count(key)) {
        TimedLog("%s: receiver \"%s\" already registered", "CEntitySystemDTimer::AddReceiver", key.c_str());
        return 0;
    }
    auto receiver = std::make_unique<t_receiver>();
    receiver->name = key.c_str();
    // The object is looked up only at this point. If it does not exist yet, the handle stays
    // empty, and TargetEntity does not search for the name again.
    if (CSceneObject* target = FindSceneObject(key.c_str()))
        receiver->target = CObjRef(*target->GetSceneObjectRef());
    receiver->event = event;
    receiver->params = params;
    receiver->period = period;
    m_receivers.emplace(key, std::move(receiver));
    return 1;
}

// Erasing also frees the receiver, so a pointer obtained from FindReceiver must not be used
// afterwards.
int CEntitySystemDTimer::RemoveReceiver(const char* name) { return m_receivers.erase(name ? name : "") ? 1 : 0; }

const CEntitySystemDTimer::t_receiver* CEntitySystemDTimer::FindReceiver(const char* name) const
{
    auto found = m_receivers.find(name ? name : "");
    return found == m_receivers.end() ? nullptr : found->second.get();
}

int CEntitySystemDTimer::OnUpdate(float time, float step)
{
    if (m_enabled.IsNonZero()) {
        // An event may add or remove receivers, its own among them: the names are taken first, and
        // a due receiver is scheduled again before it fires from a copy.
        std::vector<std::string> names;
        names.reserve(m_receivers.size());
        for (const auto& entry : m_receivers)
            names.push_back(entry.first);
        for (const std::string& name : names) {
            // Looked up again for each name because an earlier event in this pass may have removed
            // it. One added during the pass waits for the next update.
            const auto found = m_receivers.find(name);
            if (found == m_receivers.end())
                continue;
            t_receiver& receiver = *found->second;
            // A negative time means not scheduled yet, and this branch never fires. With a period
            // of 2, a receiver first seen at 10.0 is due at 12.0; fired at 12.1, it is next due at
            // 14.1.
            if (receiver.next_time < 0.0f) {
                receiver.next_time = time + receiver.period;
            } else if (receiver.next_time <= time) {
                receiver.next_time = time + receiver.period;
                Fire(t_receiver(receiver));
            }
        }
    }
    return CGameObject::OnUpdate(time, step);
}

void CEntitySystemDTimer::OnDestroy(CGameBase* game)
{
    // Cleared so that receivers of this run are not carried into a later start.
    m_receivers.clear();
    CGameObject::OnDestroy(game);
}

CEntity* CEntitySystemDTimer::TargetEntity(const t_receiver& receiver)
{
    // A live handle decides alone, even when its object has no entity. The name matters only once
    // the handle gives nothing.
    if (auto* target = static_cast<CBaseObject*>(receiver.target.Get())) {
        auto* scene_object = QueryCoreIface<CSceneObjectIface>(target);
        return scene_object ? scene_object->GetEntity() : nullptr;
    }
    // Any other receiver without a live target is passed over silently and stays in the table. The
    // std::string makes this a comparison of text, not of pointers.
    if (receiver.name.GetTextOrEmpty() != std::string("scene"))
        return nullptr;
    CEngineCore* core = GetCore();
    auto* scene = QueryCoreIface<CSceneIface>(core ? core->GetScene() : nullptr);
    auto* own = QueryCoreIface<CSceneObjectIface>(scene ? scene->GetSceneObject() : nullptr);
    CEntity* entity = own ? own->GetEntity() : nullptr;
    if (!entity)
        TimedError("Target %s doesn't exist", receiver.name.GetTextOrEmpty());
    return entity;
}

void CEntitySystemDTimer::Fire(const t_receiver& receiver)
{
    CEntity* entity = TargetEntity(receiver);
    if (!entity)
        return;
    CScriptValue values[kMaxParams];
    char buffer[kParamBuffer];
    int32_t count = 0;
    const char* text = receiver.params.GetText();
    // Null or empty parameter text skips the parser and invokes the event with a count of 0. Text
    // that fails to parse stops the event, so it never runs with half-read values.
    if (text && *text && !ParseScriptValues(text, values, kMaxParams, buffer, sizeof(buffer), &count)) {
        TimedError("Dynamic Timer '%s': - error processing params \"%s\"", GetName(), text);
        return;
    }
    CScriptValue result;
    if (!entity->InvokeEvent(receiver.event.GetTextOrEmpty(), values, count, &result, 0))
        TimedError("Dynamic Timer '%s': error invoking event '%s'::'%s'", GetName(), receiver.name.GetTextOrEmpty(),
                   receiver.event.GetTextOrEmpty());
}
