/*
 * Runs the client's frame loop together with its clock, sound, camera and console output. MainLoop
 * repeats Iteration between BeginMainLoop and EndMainLoop; a Frame takes its time from
 * AdvanceClock, updates the game, renders, and then runs the deferred calls. Pause and Suspend
 * keep separate counts: a pause holds the clock while frames are still drawn, a suspend keeps
 * Iteration from running frames. Output from the game goes to the console first and then to the
 * base class, with a counter that stops the engine's echo from showing it twice.
 */
#include "game/client/client_game.h"

#include "core/server/engine_core.h"
#include "core/stats/engine_stats.h"
#include "foundation/kernel/assert.h"
#include "foundation/kernel/html_log.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/math/approach.h"
#include "foundation/os/cpu.h"
#include "foundation/os/timer.h"
#include "foundation/os/ui.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/format_args.h"
#include "game/base/game_handlers.h"
#include "game/camera/cam_1st_person.h"
#include "game/camera/cam_3rd_person.h"
#include "game/camera/camera_controller.h"
#include "game/console/game_console.h"
#include "game/input/default_bindings.h"
#include "game/music/game_music_player.h"
#include "game/music/music_sequencer.h"
#include "render/rend_device.h"
#include "sound/system/sound_system.h"

#include <x86intrin.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

CRTTI CClientGame::ms_rtti("CClientGame", sizeof(CClientGame), &CGameBase::ms_rtti);

namespace {
constexpr const char* kSource = "client_game";
// Caps how far one frame can move the clock: after a hitch of 2 seconds the game advances by 0.1.
constexpr float kMaxStep = 0.1f;
constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kClientWhite = 0xFFFFFFu;
}  // namespace

CClientGame::CClientGame(CEngineCore* core) : CGameBase(core)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"disable_ai_update", 0, CV_MEMBER_OFFSET(disable_ai_update), 4, MT_I4, MF_READ | MF_WRITE, nullptr},
        {"time_current_simstep", 0, CV_MEMBER_OFFSET(m_time_current), 4, MT_F4, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 2, kSource);
    BindVariables();
    TakeRenderSettingsFov();
    SetViewPoints(Vec3(0.0f, 100.0f, 0.0f), Vec3(0.0f, 100.0f, 100.0f));
    RegisterClientScriptFunctions();
    m_critical_section = CriticalSectionNew();
    if (!m_critical_section)
        AssertFailed(kSource, 7);
    CreateClientHandlers();
    for (int i = 0; i < GetExtInterfaceCount(); ++i) {
        std::unique_ptr<CGameExtInterface> object(GetExtInterfaceCreate(i)(this));
        // A creator may return null and is then skipped. Two objects with the same key leave the
        // later one in the map.
        if (object) {
            const uint32_t key = uint32_t(object->GetInterfaceKey());
            m_ext_interfaces[key] = std::move(object);
        }
    }
    m_console = std::make_unique<CGameConsole>(this);
    m_console->SetScript(CGameConsole::kConfigScript);
    // The player comes first because the sequencer is given a pointer to it; the destructor
    // releases them the other way round.
    m_music_player = std::make_unique<CGameMusicPlayer>(this);
    m_sequencer = std::make_unique<CMusicSequencer>(this, m_music_player.get());
    CreateInput();
    char name[64];
    std::snprintf(name, sizeof(name), "CClientGame_3rd_person_camctrl#%d", GetInstanceId());
    m_own_controller = std::make_unique<C3RDPersonCamCtrl>(name, this);
    PushCameraController(m_own_controller.get());
    GetGamesLinkList().Walk(this);
    SetScript("client_game.script");
}

CClientGame::~CClientGame()
{
    EndSimulation();
    // The list holds plain pointers, one of them to m_own_controller, so it is emptied before that
    // controller is destroyed.
    m_controllers.clear();
    ReleaseScene();
    PopClientHandlers();
    m_own_controller.reset();
    m_actions.reset();
    m_sequencer.reset();
    m_music_player.reset();
    m_input.reset();
    m_console.reset();
    // The objects leave the private event list themselves.
    m_ext_interfaces.clear();
    m_private_events.clear();
    if (m_critical_section)
        CriticalSectionFree(m_critical_section);
    ClearScriptUpdates();
}

// Binds each variable with its default. Rows are matched to the CV_ constants by position alone,
// so a new variable needs its row at the same place as its constant.
void CClientGame::BindVariables()
{
    struct t_var {
        const char* name;
        char kind;  // 'i', 'f' or 's'
        float value;
        const char* text;
    };
    static const t_var kVars[CV_COUNT] = {
        {"game_version_text", 's', 0, ""},
        {"play_music", 'i', 1, nullptr},
        {"display_editor_data", 'i', 0, nullptr},
        {"soundsystem_update_rate", 'i', 10, nullptr},
        {"simulate_low_FPS", 'i', 0, nullptr},
        {"simulated_FPS", 'i', 10, nullptr},
        {"simulate_variable_FPS", 'i', 0, nullptr},
        {"variable_FPS_min", 'i', 5, nullptr},
        {"variable_FPS_max", 'i', 10, nullptr},
        {"debug_dtime", 'f', 0.001f, nullptr},
        {"fastsim_dtime", 'f', 0.05f, nullptr},
        {"monitor_performance", 'i', 0, nullptr},
        {"log_console_output", 'i', 0, nullptr},
        {"display_AI_soundscape", 'i', 0, nullptr},
        {"display_AI_subdiv", 'i', 0, nullptr},
        {"show_fps", 'i', 0, nullptr},
        {"show_physics_stats", 'i', 0, nullptr},
        {"enable_AI_update", 'i', 1, nullptr},
        {"max_phys_CPU_load", 'f', 25, nullptr},
        {"max_AI_CPU_load", 'f', 15, nullptr},
        {"enable_physics", 'i', 1, nullptr},
        {"disable_debug_msgs", 'i', 0, nullptr},
        {"phys_sync_rendering", 'i', 0, nullptr},
        {"perf_monitor_dump", 'i', 0, nullptr},
        {"perf_monitor_scope", 's', 0, ""},
        {"perf_monitor_sortmode", 'i', 0, nullptr},
        {"damage_fx_first_interval_duration", 'f', 0.05f, nullptr},
        {"damage_fx_duration", 'f', 0.25f, nullptr},
        {"damage_fx_blur_width", 'f', 2.5f, nullptr},
        {"damage_fx_blur_bias", 'f', -0.2f, nullptr},
        {"damage_fx_blur_velocity", 'f', 4, nullptr},
        {"fovx", 'f', 45.0f, nullptr},
        {"fovy", 'f', 33.75f, nullptr},
        {"game_description", 's', 0, ""},
        {"enable_developer_keys", 'i', 1, nullptr},
        {"max_fps", 'i', 99999, nullptr},
        {"interleave_HOM_rend", 'i', 1, nullptr},
        {"mouse_sensitivity_x", 'f', 1, nullptr},
        {"mouse_sensitivity_y", 'f', 1, nullptr},
        {"mouse_inverted", 'i', 0, nullptr},
        {"time_scale", 'f', 1, nullptr},
        {"enable_fast_simulation", 'i', 0, nullptr},
    };
    for (int i = 0; i < CV_COUNT; ++i) {
        const t_var& var = kVars[i];
        // Integer defaults are kept as floats in the table and cast back. The largest, 99999, is
        // represented exactly by a float.
        if (var.kind == 's')
            m_client_vars[i].BindString(var.name, this, var.text);
        else if (var.kind == 'f')
            m_client_vars[i].BindFloat(var.name, this, var.value);
        else
            m_client_vars[i].BindInt(var.name, this, int32_t(var.value));
    }
}

namespace {

// The key after "interface": an integer item or a text of decimal digits.
bool ReadInterfaceKey(const CNTuple& path, uint32_t* key)
{
    int32_t number = 0;
    // A negative integer item wraps to a large key: -1 becomes 4294967295.
    if (path.GetInt(1, &number)) {
        *key = uint32_t(number);
        return true;
    }
    const char* text = nullptr;
    if (!path.GetString(1, &text) || !text || !*text)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul itself accepts leading blanks and signs, so the first character must be a digit.
    // "42" gives 42, while "42x", "+5" and "-1" are refused. The range check matters where
    // unsigned long is 64 bits wide.
    if (*end || value > UINT32_MAX || !std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    *key = uint32_t(value);
    return true;
}

}  // namespace

// Resolves the front of a path and reports in consumed how many items it used: 1 for "camera" or
// "console", 2 for "interface" and its key. A recognised step returns its result even if that is
// null; anything else, including a malformed key, goes to the base class.
CBaseObject* CClientGame::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    if (path.GetSize() >= 1 && path.GetString(0, &step) && step) {
        if (!std::strcmp(step, "camera")) {
            *consumed = 1;
            return GetCameraController();
        }
        if (!std::strcmp(step, "console")) {
            *consumed = 1;
            return m_console.get();
        }
        uint32_t key = 0;
        if (!std::strcmp(step, "interface") && path.GetSize() >= 2 && ReadInterfaceKey(path, &key)) {
            *consumed = 2;
            return GetExtInterface(key);
        }
    }
    return CGameBase::GetSubObject(path, consumed);
}

CBaseObject* CClientGame::GetExtInterface(uint32_t key)
{
    const auto found = m_ext_interfaces.find(key);
    return found == m_ext_interfaces.end() ? nullptr : found->second.get();
}

// The address returned is the handle that RemoveInputEvent looks for, so the container must not
// move its elements. The object is not owned.
CClientGame::t_private_event* CClientGame::QueueInputEvent(CGameExtInterface* object, int32_t kind)
{
    m_private_events.push_back({object, kind});
    return &m_private_events.back();
}

// Compares addresses without reading through node, so a pointer that is not in the list simply
// gives 0.
int CClientGame::RemoveInputEvent(t_private_event* node)
{
    for (auto it = m_private_events.begin(); it != m_private_events.end(); ++it)
        if (&*it == node) {
            m_private_events.erase(it);
            return 1;
        }
    return 0;
}

void CClientGame::DispatchPrivateEvent(const t_ext_event& event)
{
    for (auto it = m_private_events.begin(); it != m_private_events.end();) {
        // Taken before the call, so that a handler may remove its own entry while it runs.
        const auto next = std::next(it);
        if (it->kind == event.kind)
            it->object->OnEvent(&event);
        it = next;
    }
}

// Keeps the device's previous handler and user value for DetachDevice to put back. There is room
// for one set, so a device has to be detached before another is attached.
int CClientGame::AttachDevice(CRendDevice* device)
{
    m_kept_handler = device->GetWindowEventHandler();
    m_kept_user = device->GetWindowEventUserValue();
    m_device = device;
    device->SetWindowEventHandler(OnDeviceEvent, reinterpret_cast<uintptr_t>(this));
    return 1;
}

int CClientGame::DetachDevice(CRendDevice* device)
{
    device->SetWindowEventHandler(m_kept_handler, m_kept_user);
    m_kept_handler = nullptr;
    m_kept_user = 0;
    m_device = nullptr;
    return 1;
}

// ---- clock ----

void CClientGame::SetTime(float time)
{
    CGameBase::SetTime(time);
    // The fixed step's clock follows too: a level's start and a loaded save's time hold under it.
    m_time_current = m_accumulator = m_pause_time = m_fixed_step_time = time;
    // A negative value tells AdvanceClock that there is no earlier frame, so its next step is 0
    // and the real time that has passed is not added.
    m_last_real_time = -1.0f;
    // When the clock moves back, stamps in the future are pulled down with it; otherwise the
    // intervals measured from them would be negative. With a stamp of 50 and a new time of 10, the
    // stamp becomes 10; a stamp of 5 stays.
    for (float* stamp : {&m_last_update_time, &m_last_sound_update, &m_last_frame_time, &m_reset_time})
        if (*stamp > time)
            *stamp = time;
}

// Switching on starts the fixed clock at the current time. Switching off goes through SetTime, so
// the real-time clock carries on from where the fixed one stood.
int CClientGame::SetFixedTimeStep(int on, float step)
{
    m_fixed_step = step;
    m_fixed_step_on = on;
    if (on)
        m_fixed_step_time = m_time_current;
    else
        SetTime(m_time_current);
    return 1;
}

// Zero stops the clock, and a negative scale counts as zero so that time cannot run backwards.
float CClientGame::GetTimeScale()
{
    const float scale = m_client_vars[CV_TIME_SCALE].AsFloat();
    return scale > 0.0f ? scale : 0.0f;
}

// An absent handler counts as success and returns 1.
int CClientGame::RunHandler(int32_t stack, float time)
{
    CGameEventHandler* handler = GetEventHandler(stack);
    if (!handler)
        return 1;
    CGameObjectEvent event;
    event.time = time;
    return handler->Handle(&event);
}

// Pauses nest: the clock is frozen and event 15 sent on the first one, and event 16 is sent when
// the last is released. Calls in between change only the count.
void CClientGame::Pause(int pause)
{
    Print(kClientWhite, "Pause %d", pause);
    if (pause) {
        if (m_pause_count == 0) {
            // On the fixed step the paused frames show the fixed clock, which play resumes from.
            m_pause_time = m_fixed_step_on ? m_fixed_step_time : m_time_current;
            m_paused = 1;
            CGameObjectEvent event;
            event.time = m_time_current;
            event.type = 15;
            BroadcastGameEvent(&event);
        }
        ++m_pause_count;
        return;
    }
    // An unmatched release (focus gained, resize) leaves the count at 0.
    if (m_pause_count == 0)
        return;
    if (--m_pause_count == 0) {
        // Restarts the clock at the time it was frozen, so the length of the pause is not counted.
        // It comes before the broadcast, so that listeners already see the resumed time.
        SetTime(m_pause_time);
        m_paused = 0;
        CGameObjectEvent event;
        event.time = m_time_current;
        event.type = 16;
        BroadcastGameEvent(&event);
    }
}

// Nests like Pause, but acts on music, sound and the cursor lock. What the first suspend found is
// remembered, and the last release restores it.
void CClientGame::Suspend(int suspend)
{
    Print(kClientWhite, "Suspend %d", suspend);
    auto* sound = m_core ? dynamic_cast<CSoundSystem*>(m_core->GetSoundSystem()) : nullptr;
    if (suspend) {
        if (m_suspend_count == 0) {
            RunHandler(GHS_BEGIN_SUSPEND, GetRealTime());
            m_music_player->Pause();
            // A missing sound system counts as muted, which keeps the MuteSounds calls below from
            // going through a null pointer.
            m_muted_before_suspend = !sound || sound->IsMuted();
            if (!m_muted_before_suspend)
                sound->MuteSounds(1);
            m_lock_before_suspend = GetCursorLock();
            if (m_lock_before_suspend != CURSOR_UNLOCK)
                SetCursorLock(CURSOR_UNLOCK);
        }
        ++m_suspend_count;
        return;
    }
    if (m_suspend_count == 0)
        return;
    if (--m_suspend_count == 0) {
        RunHandler(GHS_END_SUSPEND, GetRealTime());
        m_music_player->Resume();
        // Sounds that were already muted before the suspend stay muted.
        if (sound && !m_muted_before_suspend)
            sound->MuteSounds(0);
        SetCursorLock(m_lock_before_suspend);
    }
}

// Only sets the flag after running the handler; MainLoop tests it between iterations, so the
// current one is completed.
void CClientGame::Quit()
{
    RunHandler(GHS_QUIT, GetRealTime());
    m_quit = 1;
}

// Returns the frame's game time and gives the step separately, because the two can differ: when
// paused or on the fixed step, the step does not say how far the returned time has moved.
float CClientGame::AdvanceClock(float* step_out)
{
    float step = 0.0f;
    if (m_paused) {
        m_time_current = m_pause_time;
        m_last_real_time = m_pause_time;
        // Time stands still here, but sound and rendering still get this small step to work with.
        step = m_client_vars[CV_DEBUG_DTIME].AsFloat();
        if (m_fixed_step_on)
            m_time_current = m_fixed_step_time;
    } else {
        const float real = GetRealTime();
        if (m_last_real_time >= 0.0f) {
            // At scale 0.5, a frame of 0.04 real seconds gives a step of 0.02. At scale 1, a frame
            // of 0.25 gives 0.25, which is then cut to 0.1.
            step = (real - m_last_real_time) * GetTimeScale();
            if (step < 0.0f)
                step = 0.0f;
            if (step > kMaxStep)
                step = kMaxStep;
        }
        // Kept apart from m_time_current, which the fixed step may replace just below.
        m_accumulator += step;
        m_time_current = m_accumulator;
        m_last_real_time = real;
        if (m_fixed_step_on) {
            // The time is taken before the increment: at 2.0 with a step of 0.04, this frame shows
            // 2.0 and the next 2.04.
            m_time_current = m_fixed_step_time;
            m_fixed_step_time += m_fixed_step;
        }
    }
    *step_out = step;
    return m_time_current;
}

// ---- loop ----

int CClientGame::MainLoop()
{
    BeginMainLoop();
    while (!m_quit) {
        Iteration();
        PostFrame(GetRealTime());
    }
    EndMainLoop();
    return 1;
}

// Must be paired with EndMainLoop, which puts back the engine's ignore_dummies value that is saved
// and overwritten here. In editor mode neither touches it.
int CClientGame::BeginMainLoop()
{
    const float real = GetRealTime();
    int32_t* ignore = m_core ? m_core->GetVarAddrs().ignore_dummies : nullptr;
    if (ignore && !GetEditorMode()) {
        m_ignore_dummies_kept = *ignore;
        *ignore = 1;
    }
    m_fixed_step_time = 0.0f;
    m_time_current = m_last_real_time = m_last_update_time = m_last_frame_time = m_reset_time = real;
    m_last_sound_update = real;
    if (m_device) {
        int width = 0, height = 0;
        m_device->GetScreenSize(&width, &height);
        SetScreenSize(width, height);
    }
    if (m_input)
        m_input->SetActive(1);
    m_fps_window_start = real;
    return 1;
}

int CClientGame::EndMainLoop()
{
    EndSimulation();
    if (m_input)
        m_input->SetActive(0);
    int32_t* ignore = m_core ? m_core->GetVarAddrs().ignore_dummies : nullptr;
    if (ignore && !GetEditorMode())
        *ignore = m_ignore_dummies_kept;
    return 1;
}

// While the device is not ready, the pass does nothing but try to recover it. Messages are pumped
// even when suspended, so the window goes on responding.
int CClientGame::Iteration()
{
    if (m_device && !m_device->IsDeviceReady()) {
        RecoverDevice();
        return 1;
    }
    if (!IsSuspended())
        Frame(m_client_vars[CV_ENABLE_FAST_SIMULATION].AsInt() > 0 ? 0 : 1);
    PumpWindowMessages();
    return 1;
}

// With render at 0 the game is updated without being drawn, except that paused frames are still
// drawn. Deferred calls run at the end even if the update was skipped.
int CClientGame::Frame(int render)
{
    m_no_render = 0;
    ClearScriptUpdates();
    float step = 0.0f;
    const float time = AdvanceClock(&step);
    int sound_due = m_paused;
    const int rate = m_client_vars[CV_SOUNDSYSTEM_UPDATE_RATE].AsInt();
    // The rate is in updates per second of game time: 10 makes sound due once more than 0.1 has
    // passed. A rate of 0, or a pause, makes it due every frame.
    if (rate != 0 && time - m_last_sound_update > 1.0f / float(rate)) {
        sound_due = 1;
        m_last_sound_update = time;
    } else if (rate == 0) {
        sound_due = 1;
    }
    if (!IsSuspended() && !m_device_lost) {
        m_last_frame_time = time;
        if (sound_due)
            TickSound(time);
        int physics_stepped = 0;
        Update(time, &physics_stepped);
        if (!m_paused && !render)
            m_no_render = 1;
        if (sound_due)
            UpdateSound(time, step);
        m_music_player->Update(time);
        if (!m_no_render && Render(time, step)) {
            PresentFrame();
            ++m_frames;
        }
    }
    RunDeferredCalls();
    if (!render && m_client_vars[CV_ENABLE_FAST_SIMULATION].AsInt() > 0)
        DrawFastForward();
    return 1;
}

void CClientGame::DrawFastForward()
{
    const double real = GetTimeSec();
    // Redraws at most every 0.1 real seconds, so that drawing takes little time from the fast
    // simulation.
    if (!m_device || real - m_fast_forward_shown <= 0.1)
        return;
    // Measured on the game clock and split into hours, minutes and seconds: 3725 is shown as
    // 1:02:05.
    const int elapsed = std::max(0, int(m_time_current - m_fast_forward_start));
    m_device->BeginScene();
    m_device->Clear(CLEAR_COLOR, 0, 0, 255, 0, 1.0f, 0);
    // True for the first half of every half second, which makes the text blink.
    if (std::fmod(real, 0.5) < 0.25)
        m_device->DrawText(0, 0, 255, 255, 255, "Fast forward %d:%02d:%02d >>", elapsed / 3600, elapsed / 60 % 60,
                           elapsed % 60);
    m_device->EndScene(0);
    PresentFrame();
    m_fast_forward_shown = real;
    ++m_frames;
}

void CClientGame::UpdateSound(float time, float step)
{
    if (auto* scene = m_core ? QueryCoreIface<CGameSceneIface>(m_core->GetScene()) : nullptr)
        scene->UpdateSoundManager(time, step);
    const float scale = GetTimeScale();
    // Slow motion draws the pitch towards the time scale. At normal or faster speed it heads back
    // to 1, so speeding up the game does not raise the pitch.
    m_sound_pitch = scale < 1.0f ? Approach(m_sound_pitch, scale, 10.0f, step) : Approach(m_sound_pitch, 1.0f, 5.0f, step);
    // The lower bound still applies at very small scales: at 0.1 the pitch stops at 0.3.
    m_sound_pitch = Clamp(m_sound_pitch, 0.3f, 2.0f);
    if (auto* sound = m_core ? dynamic_cast<CSoundSystem*>(m_core->GetSoundSystem()) : nullptr) {
        sound->SetGlobalPitch(m_sound_pitch);
        sound->Update();
    }
}

// Gives the length of a whole simulated frame: 10 FPS is 100 ms. The fixed rate wins over the
// variable one, and 0 means no sleep, as for a rate that is not positive or a range whose minimum
// is not below its maximum.
int CClientGame::GetSimulatedFrameSleepMs()
{
    if (m_client_vars[CV_SIMULATE_LOW_FPS].AsInt() > 0) {
        const int fps = m_client_vars[CV_SIMULATED_FPS].AsInt();
        return fps > 0 ? 1000 / fps : 0;
    }
    if (m_client_vars[CV_SIMULATE_VARIABLE_FPS].AsInt() > 0) {
        const int lo = m_client_vars[CV_VARIABLE_FPS_MIN].AsInt();
        const int hi = m_client_vars[CV_VARIABLE_FPS_MAX].AsInt();
        if (lo >= hi)
            return 0;
        const float fps = RandLerp(float(lo), float(hi), Random());
        return fps > 0.0f ? int(1000.0f / fps) : 0;
    }
    return 0;
}

void CClientGame::PostFrame(float real_time) { PostFrameInput(real_time); }

void CClientGame::SleepSimulatedFrame(uint32_t milliseconds) { SleepMs(milliseconds); }

int CClientGame::Update(float time, int* physics_stepped)
{
    // A new update of the running game: the once-per-frame checks (an agent placed twice in one
    // frame) and the biped's continuity count frames by it.
    ++g_GameFrameCounter;
    CGameSceneIface* scene = GetCurrentScene();
    // Measured from the previous update and not taken from AdvanceClock, so it is 0 while the
    // clock stands and physics is then skipped.
    float step = time - m_last_update_time;
    if (step < 1.0e-6f)
        step = 0.0f;
    *physics_stepped = 0;
    // Events, input and deletions are handled before physics, so the step works on the objects
    // that remain.
    if (IsSimulationStarted())
        ProcessGameEvents(time, step);
    ProcessInput(time);
    ProcessDeletions();
    UpdateLoadWindow(&m_physics_seconds, &m_physics_load, &m_physics_window_start, time);
    if (!m_paused && step > 0.0f && scene && !disable_ai_update)
        StepPhysics(scene, time, step, physics_stepped);
    UpdateSceneRenderer(time, *physics_stepped);
    // A nonzero value also means that scene is not null, because only StepPhysics sets it and that
    // call is guarded by the scene check.
    if (*physics_stepped) {
        UpdateAfterPhysics(scene, time, step);
        if (ISceneSequenceMgr* sequences = scene->GetSequenceMgr())
            sequences->Update(time);
        m_sequencer->Update(time);
    }
    if (scene)
        UpdateListener(scene, time);
    if (CPerfMonitorMgr* monitors = GetPerfMonitorMgr())
        monitors->Update(time);
    m_last_update_time = time;
    return 1;
}

// Updates the active objects and measures what each one costs. Cycle counts are gathered all the
// time, but the cost table is rebuilt only when monitoring is on and a window of kCostWindow has
// passed.
void CClientGame::UpdateGameState(float time, float step)
{
    const int monitor = m_client_vars[CV_MONITOR_PERFORMANCE].AsInt() > 0;
    const int report = time - m_cost_window_start > kCostWindow;
    if (report)
        m_cost_window_start = time;
    // A min-heap by value: at most 63 records stay after each push.
    auto greater = [](const t_cost_record& a, const t_cost_record& b) { return a.value > b.value; };
    std::vector<t_cost_record> heap;
    if (monitor && report)
        m_cost_count = 0;
    DeliverObjectEvents();
    // Rebuilt on each call from the objects that have a render script; skipped objects do not get
    // in.
    m_post_update.clear();
    GetSimulationList().ForEach([&](CGameSimObjectIface* object) {
        auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(object->GetSceneObject());
        if ((scene_iface && (scene_iface->GetFlags() & SOF_FROZEN)) || !object->IsActiveForUpdate())
            return;
        const uint64_t start = __rdtsc();
        object->PrepareUpdate();
        object->UpdateState(time, step);
        if (object->HasRenderScript())
            m_post_update.push_back(object);
        ++object->m_update_count;
        object->m_cycle_sum += __rdtsc() - start;
        if (monitor && report && object->m_update_count) {
            t_cost_record record;
            record.object = object->GetHandle();
            // The average cycles per update, divided by the window length. The counters also run
            // while monitoring is off, so the first report after switching it on averages over
            // everything since they were last cleared.
            record.value = uint32_t(float(object->m_cycle_sum / object->m_update_count) / kCostWindow);
            record.samples = object->m_update_count;
            object->m_update_count = 0;
            object->m_cycle_sum = 0;
            heap.push_back(record);
            std::push_heap(heap.begin(), heap.end(), greater);
            // The root is the cheapest record, so popping it on reaching the table size leaves the
            // costliest ones.
            if (heap.size() >= size_t(kCostTableSize)) {
                std::pop_heap(heap.begin(), heap.end(), greater);
                heap.pop_back();
            }
        }
    });
    if (monitor && report) {
        // Popping the min-heap from the back of the table leaves it largest first.
        m_cost_count = int(heap.size());
        for (int i = m_cost_count - 1; i >= 0; --i) {
            std::pop_heap(heap.begin(), heap.end(), greater);
            m_cost_table[size_t(i)] = heap.back();
            heap.pop_back();
        }
    }
}

// Returns 0 without a device, which tells Frame not to present or count the frame.
int CClientGame::Render(float time, float step)
{
    if (!m_device)
        return 0;
    return RenderScene(m_core ? m_core->GetScene() : nullptr, &m_camera, time, step);
}

// ---- deferred calls ----

void CClientGame::DeferCall(DeferredHandler handler, intptr_t argument) { m_deferred.emplace_back(handler, argument); }

void CClientGame::RunDeferredCalls()
{
    while (!m_deferred.empty()) {
        const auto call = m_deferred.front();
        // The call is copied and removed before it runs, so a handler may defer further calls.
        // Those run in this same loop, which ends only once the queue is empty.
        m_deferred.pop_front();
        call.first(call.second);
    }
}

// ---- camera ----

int CClientGame::SetCamera(const Vec3& eye, const Vec3& target, float roll)
{
    m_camera.SetLookAt(eye, target, roll, nullptr);
    return 1;
}

// The controller is not owned and must stay alive until it is popped. It is reset here, so pushing
// one again starts it afresh.
int CClientGame::PushCameraController(CCameraController* controller)
{
    m_controllers.push_back(controller);
    controller->Reset();
    return 1;
}

// Drops the pointer without deleting the controller. The one below takes over in the state it was
// left in, with no Reset.
int CClientGame::PopCameraController()
{
    if (m_controllers.empty())
        return 0;
    m_controllers.pop_back();
    return 1;
}

// An active sequence camera takes precedence, and the controller is not updated while there is
// one.
int CClientGame::OnUpdateCamera(CGameObjectEvent* event)
{
    CGameSceneIface* scene = GetCurrentScene();
    ISceneSequenceMgr* sequences = scene ? scene->GetSequenceMgr() : nullptr;
    if (ICameraDesc* active = sequences ? sequences->GetActiveCamera() : nullptr) {
        constexpr float kDegrees = 57.295776f;
        float horizontal = 0.0f, vertical = 0.0f;
        active->GetAngles(&horizontal, &vertical);
        // The angles come in radians: 0.785398 becomes 45 degrees. A horizontal angle that is not
        // positive falls back to 90, a vertical one to the horizontal result.
        const float fov_x = horizontal * kDegrees > 0.0f ? horizontal * kDegrees : 90.0f;
        const float fov_y = vertical * kDegrees > 0.0f ? vertical * kDegrees : fov_x;
        SetCamera(active->GetCameraPosition(), active->GetCameraTarget(), active->GetCameraRoll());
        m_camera.SetFovX(fov_x);
        m_camera.SetFovY(fov_y);
    } else if (CCameraController* controller = GetCameraController()) {
        controller->UpdateCamera(event ? event->time : m_time_current, &m_camera);
    }
    return 1;
}

// Coordinates are fractions from 0 to 1; anything outside is moved to the nearest edge.
void CClientGame::SetMousePosition(float x, float y)
{
    m_mouse_x = Clamp(x, 0.0f, 1.0f);
    m_mouse_y = Clamp(y, 0.0f, 1.0f);
}

// ---- console and output ----

void CClientGame::OutputLine(uint32_t colour, const char* text, int log)
{
    if (!m_console)
        return;
    // Passed as an argument to "%s", because the finished text may itself contain percent signs.
    m_console->Print(colour, "%s", text);
    // Straight into the log, also while the loop keeps the engine's own logging off.
    if (log && !m_engine_logged && m_client_vars[CV_LOG_CONSOLE_OUTPUT].AsInt() > 0)
        HtmlLog(3, 0xFF000000u | colour, "%.3f sec : %s", GetTimeSec(), text);
}

// Without a core or the variable's address, logging is taken to be on.
int CClientGame::IsEngineLogging()
{
    const int32_t* disable_logging = m_core ? m_core->GetVarAddrs().disable_logging : nullptr;
    return !disable_logging || *disable_logging == 0;
}

void CClientGame::ColoredPrintf(uint32_t argb, const char* format, ...)
{
    // The engine's lines; this game's own Error, Log and Status lines are on the console already.
    if (m_own_output)
        return;
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    // Through Print, which the game-play layer may take over; the engine logged the line itself
    // unless its logging is off.
    m_engine_logged = IsEngineLogging();
    Print(argb, "%s", text);
    // Cleared at once, so that the next direct Print is again written to the log by OutputLine.
    m_engine_logged = 0;
}

void CClientGame::BaseOutput(uint32_t colour, const char* text, EBaseOutput output)
{
    // The line is logged from here only when the engine's logging is off; otherwise it would
    // appear in the log twice.
    OutputLine(colour, text, !IsEngineLogging());
    // Makes ColoredPrintf drop what the base class echoes back. A counter and not a flag, so that
    // nested output does not lift the guard too early.
    ++m_own_output;
    if (output == BASE_ERROR)
        CGameBase::Error("%s", text);
    else if (output == BASE_LOG)
        CGameBase::Log("%s", text);
    else
        CGameBase::Status("%s", text);
    --m_own_output;
}

void CClientGame::Print(uint32_t colour, const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    OutputLine(colour, text, 1);
}

void CClientGame::PrintF(uint32_t colour, const char* text) { OutputLine(colour, text, 1); }

void CClientGame::Error(const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    BaseOutput(kRed, text, BASE_ERROR);
}

void CClientGame::Log(const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    BaseOutput(kClientWhite, text, BASE_LOG);
}

void CClientGame::Status(const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    BaseOutput(kClientWhite, text, BASE_STATUS);
}

void CClientGame::ClearConsole()
{
    if (m_console)
        m_console->Clear();
}

// Goes to the console only; unlike Print, it writes nothing to the log.
void CClientGame::PrintW(uint32_t colour, const char16_t* format, ...)
{
    if (!m_console)
        return;
    char16_t text[1024];
    CV_FORMAT_ARGS(text, format);
    m_console->PrintW(colour, u"%s", text);
}

// ---- loading and services ----

int CClientGame::OnGameMessage(int32_t message, int32_t)
{
    if (message == 17) {
        m_loading = 1;
        m_loading_stamp = 0.0f;
    } else if (message == 18) {
        m_loading = 0;
    } else if (message == 20 && m_loading_count != 0 && m_core) {
        const float now = m_core->GetTime();
        if (now - m_loading_stamp > 0.1f) {
            DrawLoadingScreen(1);
            m_loading_stamp = now;
        }
    }
    return 0;
}

int CClientGame::EnterCriticalSection()
{
    CriticalSectionEnter(m_critical_section);
    return 1;
}

int CClientGame::LeaveCriticalSection()
{
    CriticalSectionLeave(m_critical_section);
    return 1;
}

CCameraController* CClientGame::GetOwnCameraController() { return m_own_controller.get(); }

// Starts the simulation and then points the game's own camera at the player. A missing player, or
// one whose kind is neither 1 nor 2, leaves the camera without a new target.
int CClientGame::OnBeginMainLoop(CGameObjectEvent*)
{
    if (m_actions) {
        int count = 0;
        const t_input_action* bindings = GetDefaultBindings(&count);
        m_actions->SetActions(bindings, count);
    }
    BeginSimulation(0, 0);
    CGameSimObjectIface* player = FindGameObject("player");
    const int kind = player ? player->GetPlayerKind() : 0;
    if (kind != 1 && kind != 2)
        return 1;
    // The controller may be of either type, and each wants a different object: third person takes
    // the player itself, first person its scene object.
    CCameraController* own = m_own_controller.get();
    if (auto* third = dynamic_cast<C3RDPersonCamCtrl*>(own))
        third->SetTarget(player);
    else if (auto* first = dynamic_cast<C1STPersonCamCtrl*>(own))
        first->SetTarget(player->GetSceneObject());
    return 1;
}
