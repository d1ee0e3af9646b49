// CClientGame: the game that runs inside the process ("game_client"): a game
// base with a screen, a player and a clock. It owns the console, the camera and
// the camera-controller stack, the music player and sequencer, the frame clock
// (time scale, clamped steps, nesting pause and suspend, fixed step), the
// deferred-call queue and the critical section it offers to other objects.
// The game-play game derives from it and overrides the frame and its hooks.
#pragma once

#include "foundation/os/threads.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "game/client/game_ext_interface.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

class C3RDPersonCamCtrl;
class CCameraController;
class CGameConsole;
class CGameMusicPlayer;
class CMusicSequencer;

class CClientGame : public CGameBase {
    CV_DECLARE_RTTI()

public:
    // The configuration variables, bound in this order (script globals of the game).
    enum EClientVar {
        CV_GAME_VERSION_TEXT,
        CV_PLAY_MUSIC,
        CV_DISPLAY_EDITOR_DATA,
        CV_SOUNDSYSTEM_UPDATE_RATE,
        CV_SIMULATE_LOW_FPS,
        CV_SIMULATED_FPS,
        CV_SIMULATE_VARIABLE_FPS,
        CV_VARIABLE_FPS_MIN,
        CV_VARIABLE_FPS_MAX,
        CV_DEBUG_DTIME,
        CV_FASTSIM_DTIME,
        CV_MONITOR_PERFORMANCE,
        CV_LOG_CONSOLE_OUTPUT,
        CV_DISPLAY_AI_SOUNDSCAPE,
        CV_DISPLAY_AI_SUBDIV,
        CV_SHOW_FPS,
        CV_SHOW_PHYSICS_STATS,
        CV_ENABLE_AI_UPDATE,
        CV_MAX_PHYS_CPU_LOAD,
        CV_MAX_AI_CPU_LOAD,
        CV_ENABLE_PHYSICS,
        CV_DISABLE_DEBUG_MSGS,
        CV_PHYS_SYNC_RENDERING,
        CV_PERF_MONITOR_DUMP,
        CV_PERF_MONITOR_SCOPE,
        CV_PERF_MONITOR_SORTMODE,
        CV_DAMAGE_FX_FIRST_INTERVAL_DURATION,
        CV_DAMAGE_FX_DURATION,
        CV_DAMAGE_FX_BLUR_WIDTH,
        CV_DAMAGE_FX_BLUR_BIAS,
        CV_DAMAGE_FX_BLUR_VELOCITY,
        CV_FOVX,
        CV_FOVY,
        CV_GAME_DESCRIPTION,
        CV_ENABLE_DEVELOPER_KEYS,
        CV_MAX_FPS,
        CV_INTERLEAVE_HOM_REND,
        CV_MOUSE_SENSITIVITY_X,
        CV_MOUSE_SENSITIVITY_Y,
        CV_MOUSE_INVERTED,
        CV_TIME_SCALE,
        CV_ENABLE_FAST_SIMULATION,
        CV_COUNT,
    };

    // One record of the per-object cost table: the object, its cycles per update per second of
    // the report window, its update count.
    struct t_cost_record {
        CObjRef object;
        uint32_t value = 0;
        uint32_t samples = 0;
    };
    static constexpr int kCostTableSize = 64;
    static constexpr float kCostWindow = 2.0f;

    // A deferred call: handler and its pointer-wide argument.
    using DeferredHandler = void (*)(intptr_t argument);

    // Builds the console, the camera (fields of view from "Render core\fovx" / "fovy"), the music
    // player and sequencer and the critical section; the controller stack starts empty.
    explicit CClientGame(CEngineCore* core);
    ~CClientGame() override;

    const char* GetFactoryName() const override { return "game_client"; }
    // "camera" leads to the top camera controller, "console" to the console, "interface" and a key
    // to that external interface; else the base's.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    // The device link: taken at Execute or given by AttachDevice; not owned.
    CRendDevice* GetRenderDevice() override { return m_device; }
    // Makes the device the game's device link → 1; DetachDevice clears it → 1.
    int AttachDevice(CRendDevice* device);
    int DetachDevice(CRendDevice* device);

    // ---- clock ----
    // The game time of this frame (time_current_simstep).
    float GetTime() override { return m_time_current; }
    float GetResetTime() override { return m_reset_time; }
    // The real-time offset, game time, accumulator and pause base become the time; the last real
    // time -1; the later time stamps are lowered to it.
    void SetTime(float time) override;
    // Fixed step on: the fixed-step time starts at the game time; off: SetTime(game time) → 1.
    int SetFixedTimeStep(int on, float step);
    int IsFixedTimeStep() const { return m_fixed_step_on; }
    // Nesting pause and suspend ("Pause %d" / "Suspend %d" on the console); an unmatched release
    // leaves its count at 0.
    void Pause(int pause) override;
    int IsPaused() override { return m_paused; }
    void Suspend(int suspend) override;
    int IsSuspended() { return m_suspend_count > 0; }
    int GetPauseCount() const { return m_pause_count; }
    int GetSuspendCount() const { return m_suspend_count; }
    // Runs the Quit handler with the real time and sets the quit flag.
    void Quit() override;
    int IsQuitting() const { return m_quit; }

    // ---- loop ----
    int Execute() override;
    // BeginMainLoop; Iteration and PostFrame until the quit flag; EndMainLoop → 1.
    virtual int MainLoop();
    // Reads the real time into every time stamp; keeps "Editor\Ignore dummies" (set to 1 outside
    // editor mode) → 1.
    virtual int BeginMainLoop();
    // EndSimulation; restores "Editor\Ignore dummies" → 1.
    virtual int EndMainLoop();
    // One frame unless suspended → 1.
    virtual int Iteration();
    // One frame: the clock, the sound-system schedule, Update, the music, Render, the deferred
    // calls → 1.
    virtual int Frame(int render);
    // After every pass: the simulated low frame rate (a rate at or below 0 sleeps nothing).
    virtual void PostFrame(float real_time);
    // Game events, deletions and the game objects' update → 1 (physics_stepped cleared).
    virtual int Update(float time, int* physics_stepped);
    // Delivers the object events, then runs every simulated, active, unfrozen object's update,
    // summing its cycles; with "monitor_performance" the cost table is refreshed every 2 s of game
    // time with at most 63 objects, most expensive first.
    virtual void UpdateGameState(float time, float step);
    const t_cost_record* GetCostTable(int* count) const
    {
        *count = m_cost_count;
        return m_cost_table.data();
    }
    // The objects whose render-time script function runs in the overlay pass.
    const std::vector<CGameSimObjectIface*>& GetPostUpdateList() const { return m_post_update; }
    // Draws the frame: 0 here without a device (nothing presented).
    virtual int Render(float time, float step);
    // The sound system's part of a frame (volume, tick, pitch, update) when it is due.
    virtual void UpdateSound(float time, float step);
    // Milliseconds the simulated frame rate asks to sleep after a frame (0: none).
    int GetSimulatedFrameSleepMs();

    // ---- deferred calls ----
    // Appended in order; Frame runs them all, including those queued while they run.
    void DeferCall(DeferredHandler handler, intptr_t argument);
    void RunDeferredCalls();

    // ---- camera ----
    CCamera* GetCamera() override { return &m_camera; }
    // The camera from eye, target and roll → 1.
    int SetCamera(const Vec3& eye, const Vec3& target, float roll);
    // Pushes and resets the controller, which becomes current → 1.
    int PushCameraController(CCameraController* controller);
    // Pops the current controller → 1, 0 when the stack is empty.
    int PopCameraController();
    CCameraController* GetCameraController() { return m_controllers.empty() ? nullptr : m_controllers.back(); }
    // The game's own third-person controller ("CClientGame_3rd_person_camctrl#<instance id>"),
    // made and pushed by the constructor.
    CCameraController* GetOwnCameraController();
    // The main loop begins: a game object "player" of player kind 1 or 2 becomes the target of the
    // game's own controller (a third-person one follows the game object, a first-person one its
    // scene object) → 1.
    int OnBeginMainLoop(CGameObjectEvent* event) override;
    // The camera-update hook: the top controller places the camera at the event's time → 1.
    int OnUpdateCamera(CGameObjectEvent* event) override;

    // ---- input state ----
    float GetMouseX() const { return m_mouse_x; }
    float GetMouseY() const { return m_mouse_y; }
    // The normalised cursor position, each clamped to [0, 1].
    void SetMousePosition(float x, float y);

    // ---- console and output ----
    // Adds the line to the console in the colour; with "log_console_output" also to the log.
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    // The text as one console line, not formatted again.
    void PrintF(uint32_t colour, const char* text);
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Status(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void ClearConsole() override;
    CGameConsole* GetConsole() { return m_console.get(); }

    // ---- external interfaces and the private event list ----
    // The external interface kept under the key, or null.
    CBaseObject* GetExtInterface(uint32_t key) override;
    // One entry of the private event list: the object and the kind of event it takes.
    struct t_private_event {
        CGameExtInterface* object;
        int32_t kind;
    };
    // Appends the entry → its node, which stays valid until it is removed.
    t_private_event* QueueInputEvent(CGameExtInterface* object, int32_t kind);
    // Removes the entry of the node → 1 (0 for a node not in the list).
    int RemoveInputEvent(t_private_event* node);
    // Hands the record to the OnEvent of every entry of that kind, in list order; an entry may
    // remove itself meanwhile.
    void DispatchPrivateEvent(const t_ext_event& event);

    // ---- loading and services ----
    // 17 loading begins, 18 ends, 20 progress (loading screen at most every 0.1 s of core time) → 0.
    int OnGameMessage(int32_t message, int32_t argument) override;
    void ChangeLoadingCount(int raise) { m_loading_count += raise ? 1 : -1; }
    int IsLoading() const { return m_loading; }
    // The loading screen: nothing here; the game-play layer draws it → 1.
    virtual int DrawLoadingScreen(int) { return 1; }
    int EnterCriticalSection() override;
    int LeaveCriticalSection() override;
    CGameMusicPlayer* GetMusicPlayer() { return m_music_player.get(); }
    CMusicSequencer* GetMusicSequencer() { return m_sequencer.get(); }
    CScriptGlobalVar& GetClientVar(EClientVar var) { return m_client_vars[var]; }
    float GetSoundPitch() const { return m_sound_pitch; }
    int GetFrameCount() const { return m_frames; }

protected:
    // The time scale as the clock uses it: "time_scale" when above 0, else 0.
    float GetTimeScale();
    // Runs the handler on top of the stack with the time → its answer (1 without a handler).
    int RunHandler(int32_t stack, float time);

private:
    void BindVariables();
    // Moves the game time by the real time (or the fixed step) → the step.
    float AdvanceClock(float* sound_due);
    void OutputLine(uint32_t colour, const char* text, int log);

    std::array<CScriptGlobalVar, CV_COUNT> m_client_vars;
    std::map<uint32_t, std::unique_ptr<CGameExtInterface>> m_ext_interfaces;
    std::list<t_private_event> m_private_events;
    std::unique_ptr<CGameConsole> m_console;
    std::unique_ptr<CGameMusicPlayer> m_music_player;
    std::unique_ptr<CMusicSequencer> m_sequencer;
    CCamera m_camera;
    std::vector<CCameraController*> m_controllers;
    std::unique_ptr<C3RDPersonCamCtrl> m_own_controller;
    std::deque<std::pair<DeferredHandler, intptr_t>> m_deferred;
    std::array<t_cost_record, kCostTableSize> m_cost_table;
    int m_cost_count = 0;
    float m_cost_window_start = 0.0f;
    std::vector<CGameSimObjectIface*> m_post_update;
    t_critical_section* m_critical_section = nullptr;
    CRendDevice* m_device = nullptr;

    float m_time_current = 0.0f;
    float m_accumulator = 0.0f;
    float m_last_real_time = -1.0f;
    float m_last_update_time = 0.0f;
    float m_last_sound_update = 0.0f;
    float m_last_frame_time = 0.0f;
    float m_reset_time = 0.0f;
    int m_fixed_step_on = 0;
    float m_fixed_step = 0.001f;
    float m_fixed_step_time = 0.0f;
    float m_pause_time = 0.0f;
    int m_pause_count = 0;
    int m_paused = 0;
    int m_suspend_count = 0;
    int m_quit = 0;
    int m_device_lost = 0;
    int m_no_render = 0;
    int m_loading = 0;
    int m_loading_count = 0;
    float m_loading_stamp = 0.0f;
    float m_sound_pitch = 1.0f;
    float m_mouse_x = 0.0f;
    float m_mouse_y = 0.0f;
    int m_frames = 0;
    int m_ignore_dummies_kept = 0;
};
