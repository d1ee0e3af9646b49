// CGameBase: construction, teardown, clocks, core events and handler stacks.
#include "game/base/game_base.h"

#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/timer.h"
#include "game/input/input_system.h"
#include "game/util/localized_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

CRTTI CGameBase::ms_rtti("CGameBase", sizeof(CGameBase), &CScriptObject::ms_rtti);

namespace {

int32_t g_game_instances = 0;  // raised by each construction, lowered by each destruction
int32_t g_game_serials = 0;    // only ever raised

struct t_var_default {
    const char* name;
    int is_float;
    float value;
};
// Rows must follow the order of the GV_ enumerators, because the constructor binds row i to
// m_vars[i]. A missing row would be zero-filled and leave a null name.
constexpr t_var_default kVarDefaults[GV_COUNT] = {
    {"agent_anim_update_period", 1, 0.04f}, {"snd_def_head_pivot_offsy", 1, 18.0f},
    {"snd_def_weapon_pivot_offsy", 1, 12.0f}, {"snd_def_foot_pivot_offsy", 1, 1.0f},
    {"time_scale", 1, 1.0f},                 {"enable_debug_messages", 0, 0.0f},
    {"enable_fast_simulation", 0, 0.0f},     {"dbg_trace_grenades", 0, 0.0f},
    {"dbg_trace_agents_paths", 0, 0.0f},
};

}  // namespace

CGameBase::CGameBase(CEngineCore* core) : m_core(core)
{
    for (int i = 0; i < GV_COUNT; ++i) {
        if (kVarDefaults[i].is_float)
            m_vars[i].BindFloat(kVarDefaults[i].name, this, kVarDefaults[i].value);
        else
            m_vars[i].BindInt(kVarDefaults[i].name, this, int32_t(kVarDefaults[i].value));
    }
    m_object_events.reserve(128);
    if (m_core)
        m_input_listeners = m_core->AllocRecord();
    // The instance id is the number of games alive at this moment and can repeat: after games 0
    // and 1, destroying 0 and making another gives id 1 again. The serial would be 2.
    m_instance_id = g_game_instances++;
    m_serial = g_game_serials++;

    char text[128];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64];
    // asctime_r needs a buffer of at least 26 bytes and ends its text with a newline, so
    // m_start_text ends with one too.
    std::snprintf(text, sizeof(text), "build#%d, started %s", kBuildNumber, asctime_r(&local, date));
    m_start_text = text;

    // The base handlers are on their stacks before the core is given this object as a listener.
    CreateHandlers();
    if (m_core)
        m_core->AddEventListener(this);
    RegisterScriptFunctions();
}

CGameBase::~CGameBase()
{
    // Unregistering comes first so that the core sends no event to a partly destroyed game.
    if (m_core)
        m_core->RemoveEventListener(this);
    m_objects_by_name.clear();
    m_owned.reset();
    // Only a scene this game created is withdrawn from the core; one set by someone else stays. It
    // must happen before the scene is deleted, or the core would keep a pointer to freed memory.
    if (m_core && m_created_scene && m_core->GetScene() == m_created_scene.get())
        m_core->SetScene(nullptr);
    m_created_scene.reset();
    if (m_core && m_input_listeners)
        m_core->FreeRecord(m_input_listeners);
    m_input_listeners = nullptr;
    // Each base stack loses its top entry, which is the base handler provided that handlers pushed
    // later have been popped already. The stacks hold plain pointers, so this precedes the
    // deletion of the handlers.
    for (int stack = 0; stack < GHS_BASE_COUNT; ++stack)
        PopEventHandler(stack);
    m_base_handlers.clear();
    m_deletions.clear();
    for (auto& entry : m_factories)
        delete entry.second;
    m_factories.clear();
    --g_game_instances;
    m_game_events.Clear();
    m_debug_primitives.Clear();
}

void CGameBase::CreateHandlers()
{
    using H = CMemberEventHandler<CGameBase>;
    struct t_entry {
        const char* name;
        H::t_operation operation;
    };
    // The position in the table is the stack number, so the rows must follow the order of the GHS_
    // values.
    static const t_entry kHandlers[GHS_BASE_COUNT] = {
        {"CGameBaseOnBeginMainLoop", &CGameBase::OnBeginMainLoop},
        {"CGameBaseOnEndMainLoop", &CGameBase::OnEndMainLoop},
        {"CGameBaseOnBeginSuspend", &CGameBase::OnBeginSuspend},
        {"CGameBaseOnEndSuspend", &CGameBase::OnEndSuspend},
        {"CGameBaseOnQuit", &CGameBase::OnQuit},
        {"CGameBaseOnMusicFinished", &CGameBase::OnMusicFinished},
        {"CGameBaseOnInputEvent", &CGameBase::OnInputEvent},
        {"CGameBaseOnInputActionBegin", &CGameBase::OnInputActionBegin},
        {"CGameBaseOnInputActionEnd", &CGameBase::OnInputActionEnd},
        {"CGameBaseOnPreRender", &CGameBase::OnPreRender},
        {"CGameBaseOnPostRender", &CGameBase::OnPostRender},
        {"CGameBaseOnRender", &CGameBase::OnRender},
        {"CGameBaseOnUpdateCamera", &CGameBase::OnUpdateCamera},
        {"CGameBaseOnSceneChanged", &CGameBase::OnSceneChanged},
    };
    for (int stack = 0; stack < GHS_BASE_COUNT; ++stack) {
        // m_base_handlers owns the handler while the stack borrows its pointer, which stays valid
        // when the vector grows because only the unique_ptr moves.
        m_base_handlers.push_back(std::make_unique<H>(kHandlers[stack].name, this, kHandlers[stack].operation));
        PushEventHandler(stack, m_base_handlers.back().get());
    }
}

void* CGameBase::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CGameIface>(this, crc, code);
}

CBaseObject* CGameBase::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    // Step names are case-sensitive. The path ("obj", "crate") consumes two items and gives null
    // if no such object exists, without asking the base class; "obj" with no text after it does go
    // to the base class.
    if (path.GetSize() >= 1 && path.GetString(0, &step) && step) {
        if (!std::strcmp(step, "input_sys")) {
            *consumed = 1;
            return GetInputSystem();
        }
        const char* name = nullptr;
        if (!std::strcmp(step, "obj") && path.GetSize() >= 2 && path.GetString(1, &name)) {
            *consumed = 2;
            CGameSimObjectIface* object = FindGameObject(name);
            return object ? object->GetObject() : nullptr;
        }
    }
    return CScriptObject::GetSubObject(path, consumed);
}

int CGameBase::OnNotify(CCoreEvent* event)
{
    // A null event is accepted, and the result of OnGameMessage is ignored: the answer is 1 in
    // every case.
    if (event && event->Is(CE_LOADING_PROGRESS))
        OnGameMessage(20, 0);
    return 1;
}

int CGameBase::OnGameMessage(int32_t, int32_t) { return 0; }

int CGameBase::OnBreakReport(CBaseObject* scene_object, const CollisionContact*)
{
    const char* name = scene_object ? scene_object->GetSceneObjectName() : nullptr;
    Status("break reported by \"%s\"", name ? name : "");
    return 1;
}

float CGameBase::GetRealTime() { return float(GetTimeSec()) + m_real_time_offset; }

// Stores the difference to the timer instead of the time itself, so the clock keeps running. With
// the timer at 100, SetTime(5) stores -95, and at timer 103 GetRealTime gives 8.
void CGameBase::SetTime(float time) { m_real_time_offset = time - float(GetTimeSec()); }

// The leading :: reaches the free function, which the member of the same name would otherwise
// hide.
const char16_t* CGameBase::GetLocalizedString(const char* key) { return ::GetLocalizedString(m_core, key); }

void CGameBase::ColoredPrintf(uint32_t argb, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" so that percent signs in it are not taken as format
    // codes again.
    Print(argb, "%s", text);
}

CGameEventHandler* CGameBase::GetEventHandler(int32_t stack)
{
    CV_ASSERT(stack >= 0 && stack < GHS_COUNT);
    // The handler pushed last is the current one; those below it wait until it is popped.
    return m_handler_stacks[stack].empty() ? nullptr : m_handler_stacks[stack].back();
}

void CGameBase::PushEventHandler(int32_t stack, CGameEventHandler* handler)
{
    CV_ASSERT(stack >= 0 && stack < GHS_COUNT && handler);
    // The stack does not own the handler: whoever pushes it must keep it alive until it is popped,
    // and PopEventHandler hands it back without deleting it.
    m_handler_stacks[stack].push_back(handler);
}

CGameEventHandler* CGameBase::PopEventHandler(int32_t stack)
{
    CV_ASSERT(stack >= 0 && stack < GHS_COUNT);
    if (m_handler_stacks[stack].empty())
        return nullptr;
    CGameEventHandler* top = m_handler_stacks[stack].back();
    m_handler_stacks[stack].pop_back();
    return top;
}
