// CClientGame: the game that runs inside the process ("game_client"): a game
// base with a screen, a player and a clock. It owns the console, the camera and
// the camera-controller stack, the music player and sequencer, the frame clock
// (time scale, clamped steps, nesting pause and suspend, fixed step), the
// deferred-call queue and the critical section it offers to other objects.
// The game-play game derives from it and overrides the frame and its hooks.
#pragma once

#include "foundation/common/node_pool.h"
#include "foundation/os/threads.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "game/client/game_ext_interface.h"
#include "game/input/input_actions.h"
#include "game/input/input_system.h"
#include "game/console/gfx2d_printer.h"
#include "game/input/input_records.h"
#include "render/rend_device.h"
#include "render/view_callback.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

class C3RDPersonCamCtrl;
class CCameraController;
class CClientGame;
class CGameConsole;
class CGameMusicPlayer;
class CMusicSequencer;

// The action map's press or release handler of the client game (update, input and services
// part): a named object that hands each queued record to the game.
class CClientActionHandler : public IInputActionHandler {
public:
    CClientActionHandler(const char* name, CClientGame* game, int press) : m_name(name), m_game(game), m_press(press) {}
    void OnAction(const t_input_action* record) override;
    const char* GetName() const { return m_name; }

private:
    const char* m_name;
    CClientGame* m_game;
    int m_press;
};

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
    // Suspending also pauses the music, mutes the sound system (unless muted already) and frees
    // the cursor lock; the last release restores all three.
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
    // calls, and while fast simulation runs without rendering the fast-forward display → 1.
    virtual int Frame(int render);
    // After every pass: the input's part (PostFrameInput).
    virtual void PostFrame(float real_time);
    // Waits the milliseconds of a simulated low frame rate (the overlay pass asks).
    virtual void SleepSimulatedFrame(uint32_t milliseconds);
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
    // RenderScene of the core's current scene with the game's camera: 0 without a device (nothing
    // presented).
    virtual int Render(float time, float step);
    // The sound system's part of a frame when it is due: the scene's sound manager, then pitch and update.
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
    // The engine's lines the kernel hands to the game's console (logged with "log_console_output"
    // only while the engine's own logging is off, so a line reaches the log once).
    void ColoredPrintf(uint32_t argb, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void ClearConsole() override;
    // Formats into 1024 wide characters and adds the line to the console (not logged); nothing
    // without a console.
    void PrintW(uint32_t colour, const char16_t* format, ...) override;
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
    // Direct-start mode with the scene file: a game that runs its own level flow takes the name
    // → 1; 0 here, and the caller loads and begins the level itself.
    virtual int SetDirectStartFile(const char*) { return 0; }
    int EnterCriticalSection() override;
    int LeaveCriticalSection() override;
    CGameMusicPlayer* GetMusicPlayer() { return m_music_player.get(); }
    CMusicSequencer* GetMusicSequencer() { return m_sequencer.get(); }
    CScriptGlobalVar& GetClientVar(EClientVar var) { return m_client_vars[var]; }
    float GetSoundPitch() const { return m_sound_pitch; }
    int GetFrameCount() const { return m_frames; }

    // ---- update, input and services part ----
    // Makes the input system of a new client game (null: none).
    using InputSystemCreate = CInputSystem* (*)(CClientGame* game);
    // Installs the maker (null: the default, the platform input of the main window; without a main
    // window the game has neither input system nor action map).
    static void SetInputSystemCreate(InputSystemCreate create);
    CInputSystem* GetInputSystem() override { return m_input.get(); }
    CInputActions* GetInputActions() override { return m_actions.get(); }
    // The oldest device event → 1 (0: none). A mouse move is scaled by the screen size, noted as
    // the last movement and becomes the cursor position (clamped; the event keeps its values).
    virtual int PollInputEvent(t_input_event* event, int remove);
    // Every device event to the console (while shown) or the InputEvent handler, then to
    // OnDebugKey; then the action map's queued presses and releases to their handlers.
    virtual void ProcessInput(float time);
    // A press (action 10004 to the scene's running sequences first) and a release, each to its
    // handler with the game time.
    virtual void InputActionBegin(const t_input_action* record);
    virtual void InputActionEnd(const t_input_action* record);
    // The default hooks: the top camera controller, then the input listeners → 0, 1, 1.
    int OnInputEvent(CGameObjectEvent* event) override;
    int OnInputActionBegin(CGameObjectEvent* event) override;
    int OnInputActionEnd(CGameObjectEvent* event) override;
    // The music track ended: the previous track of the player's stack, else the track again → 1.
    int OnMusicFinished(CGameObjectEvent* event) override;
    // The input part of PostFrame: the devices sampled, the action map evaluated (not while the
    // console is shown), message 14 once the mouse rested more than 0.0325 s of real time.
    void PostFrameInput(float real_time);
    void SetScreenSize(int width, int height);
    int GetScreenWidth() const { return m_screen_width; }
    int GetScreenHeight() const { return m_screen_height; }
    // The record of a handler event: the pointer its payload carries.
    static const void* GetEventPointer(const CGameObjectEvent* event);

    // The simulation of the current scene: Algorithms of the begin and end; a running simulation
    // answers 0 to a second begin.
    int BeginSimulation(int32_t time, int32_t skip_begin_events) override;
    int EndSimulation() override;
    // Loads DATA\SCENES\<name> as the game's own scene (messages 17, 20, 18; the loading count
    // raised meanwhile) → 1; 0 with the previous scene left in place. The scene is also handed out
    // when asked for; the flag tells whether it was made (always 1 on success).
    virtual int LoadLevel(const char* name, int* loaded, CBaseObject** scene);
    // Loads a game state as a level load goes (messages 17, 20 and 18, the loading count raised
    // meanwhile, cursor rendering off); the scene it leaves current becomes the game's own when
    // the load made it → the base's answer.
    int LoadGameState(const char* file_name) override;
    // Runs the loop on a game state: ExecuteBegin, BeginMainLoop, LoadGameState, Iteration until
    // the quit flag, EndMainLoop, ExecuteEnd → 1; 0 when the state does not load (the loop is
    // ended again at once). The started-from-state flag is set meanwhile.
    virtual int RunStateLoop(const char* file_name);
    // Keeps a scene the game does not own and makes it current → 1.
    virtual int SetGameScene(CBaseObject* scene);
    // Deletes the kept scene when the game owns it; forgets it and both flags → 1.
    virtual int ReleaseScene();
    CBaseObject* GetGameScene() const { return m_game_scene; }
    int IsStartedFromState() const { return m_started_from_state; }
    void SetStartedFromState(int on) { m_started_from_state = on; }
    // The camera from the scene's "camera_start" camera object → 1; 0 (camera unchanged) without one.
    virtual int SetCameraFromStart(CBaseObject* scene);
    // The time of every simulated animated model.
    virtual void SetObjectTimes(float time);
    // Keeps the object's position and that position plus its direction → the object's answer.
    virtual int SetViewPoint(CBaseObject* object);
    void SetViewPoints(const Vec3& position, const Vec3& ahead);
    const Vec3& GetViewPoint(int index) const { return m_view_points[index & 1]; }
    // With a script nothing; otherwise the object's handle joins the per-frame script-update list.
    int AddScriptUpdate(CScriptObject* script, CBaseObject* object) override;
    // Sends a game event of kind 14 with the time to every live object of that list.
    void SendScriptUpdates(float time);
    void ClearScriptUpdates();
    int GetScriptUpdateCount() const;
    int IsRenderingDisabled() const { return m_rendering_disabled; }
    void SetRenderingDisabled(int on) { m_rendering_disabled = on; }
    // The loads of the last window, as fractions of game time (physics step, state update).
    float GetPhysicsLoad() const { return m_physics_load; }
    float GetStateLoad() const { return m_state_load; }
    int IsDisableAIUpdate() const { return disable_ai_update; }
    void SetDisableAIUpdate(int on) { disable_ai_update = on; }

    // The Render game event: nothing here → 1.
    virtual int OnClientRender(CGameObjectEvent*) { return 1; }
    // ---- device, rendering and overlay (the device and rendering part) ----
    // Execute's set-up and tear-down for callers that drive the loop themselves (the device must be
    // held already) → 1.
    int ExecuteBegin();
    int ExecuteEnd();
    // ExecuteBegin, MainLoop, ExecuteEnd → the loop's result.
    int RunMainLoopWith();
    // The game's device-event callback; the user value is the game.
    static int OnDeviceEvent(int event, void* data, CGUIWindow* window, uintptr_t user);
    // Waits while the device stays lost (333 ms sleeps serving messages), then resets it and
    // re-applies the cursor and its lock.
    void RecoverDevice();
    int IsDeviceLost() const { return m_device_lost; }
    // Fills the render request (camera, scene, render settings, the overlay, post effects, flags 3,
    // +4 while editor data is hidden) and hands it to the scene renderer → 1 when the request's
    // result is 0.
    virtual int RenderScene(CBaseObject* scene, CCamera* camera, float time, float step);
    const t_render_request& GetRenderRequest() const { return m_render_request; }
    const std::vector<t_post_effect>& GetPostEffects() const { return m_post_effects; }
    float GetSlowMotion() const { return m_slow_motion; }
    // The overlay pass (the view callback's second operation): texts, the scene's AI soundscape
    // with "display_AI_soundscape", console, debug drawing, the frame rate and the simulated low
    // frame rates.
    virtual void DrawOverlay(float time, CRendDevice* device);
    // The debug keys, on key releases only.
    virtual void OnDebugKey(const t_input_event* event);
    float GetFps() const { return m_fps; }
    // The 2-D layer the overlay draws with: the device's unless one is given (null: the device's).
    void SetOverlay2D(IGFX2DConsole* gfx) { m_overlay_2d = gfx; }
    IGFX2DConsole* GetOverlay2D() const { return m_overlay_2d; }
    // Console visibility and drawing (nothing without a console or device).
    void ShowConsole(int show);
    void DrawConsole();
    // Cursor: in editor mode these answer 1 and do nothing; without a device 0 / nothing.
    int EnableCursorRendering(int enable);
    void DisableCursorRendering(int disable);
    // Keeps the cursor (re-applied after a reset and a resize) and hands it to the device.
    int SetCursor(TexHandle texture, int hot_x, int hot_y);
    // The picture "DATA\TEXTURES\<name>" faded in, held and faded out (seconds of real time;
    // width and height -1: the whole virtual screen); all three 0: drawn once, not presented.
    // Escape held ends it at once → 1; 0 when it ran to its end.
    int ShowSplash(const char* name, float fade_in, float show, float fade_out, int width, int height);

protected:
    // The time scale as the clock uses it: "time_scale" when above 0, else 0.
    float GetTimeScale();
    // Runs the handler on top of the stack with the time → its answer (1 without a handler).
    int RunHandler(int32_t stack, float time);
    // One frame at the time for the measured frame rate: the frames over the window's length once
    // the window is longer than 0.1 s.
    void UpdateFrameRate(float time);

private:
    void BindVariables();
    // Moves the game time by the real time (or the fixed step) → the step.
    float AdvanceClock(float* sound_due);
    // The line on the console; with log and "log_console_output" also in the HTML log.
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
    int m_muted_before_suspend = 0;  // the sound system was muted when the suspend began
    int m_lock_before_suspend = 0;   // the cursor lock when the suspend began
    float m_mouse_x = 0.0f;
    float m_mouse_y = 0.0f;
    int m_frames = 0;
    int m_ignore_dummies_kept = 0;

    // ---- update, input and services part ----
    struct t_script_update_node {
        CObjRef object;
        t_script_update_node* next;
    };
    void RegisterClientScriptFunctions();
    void CreateClientHandlers();
    void CreateInput();
    void PopClientHandlers();
    void StepPhysics(CGameSceneIface* scene, float time, float step, int* physics_stepped);
    // The physics update of the objects and the scene, then the timed state update.
    void UpdateAfterPhysics(CGameSceneIface* scene, float time, float step);
    // The camera (unless the editor has the focus), then the scene's listener.
    void UpdateListener(CGameSceneIface* scene, float time);
    // A load window: when more than 0.333 s have passed, the load is seconds / elapsed.
    static void UpdateLoadWindow(double* seconds, float* load, float* window_start, float time);

    int32_t disable_ai_update = 0;
    std::unique_ptr<CInputSystem> m_input;
    std::unique_ptr<CInputActions> m_actions;
    CClientActionHandler m_press_handler{"CClientGameInputActionBegin", this, 1};
    CClientActionHandler m_release_handler{"CClientGameInputActionEnd", this, 0};
    std::vector<std::unique_ptr<CGameEventHandler>> m_client_handlers;
    CSharedNodePool<t_script_update_node> m_script_update_pool;
    t_script_update_node* m_script_updates = nullptr;
    CBaseObject* m_game_scene = nullptr;
    int m_scene_not_owned = 0;
    int m_started_from_state = 0;
    int m_rendering_disabled = 0;
    Vec3 m_view_points[2];
    int m_screen_width = 0;
    int m_screen_height = 0;
    float m_last_mouse_move = 0.0f;
    int m_mouse_moved = 0;
    double m_physics_seconds = 0.0;
    double m_state_seconds = 0.0;
    float m_physics_load = 0.0f;
    float m_state_load = 0.0f;
    float m_physics_window_start = 0.0f;
    float m_state_window_start = 0.0f;
    uint64_t m_last_state_cycles = 0;

    // ---- device, rendering and overlay (the device and rendering part) ----
    class COverlayView : public CRenderViewCallback {
    public:
        explicit COverlayView(CClientGame* game) : m_game(game) {}
        void OnBeforeScene(float, CRendDevice*) override {}
        void OnAfterScene(float time, CRendDevice* device) override { m_game->DrawOverlay(time, device); }

    private:
        CClientGame* m_game;
    };
    // The sound system's volume and tick of a frame it is due in (before Update).
    void TickSound(float time);
    // Fast simulation without rendering: at most every 0.1 s of real time, a blue frame with the
    // game time run since fast forward began, blinking.
    void DrawFastForward();
    // Presents the rendered frame; a lost device sets the device-lost flag.
    void PresentFrame();
    // Dispatches the window messages (waiting for one first while suspended).
    void PumpWindowMessages();
    void LoadExecuteTextures();
    void ReleaseExecuteTextures();
    void SetFullscreenFromConfig(int fullscreen);
    void ReapplyCursor();
    void UpdatePostEffects(float time, float step);
    // Update's part of the scene renderer: the world moved after a physics step, the occlusion
    // pre-pass when it is interleaved with the update.
    void UpdateSceneRenderer(float time, int physics_stepped);
    void DrawStatistics(IGFX2DConsole* gfx, CRendDevice* device);
    int ReadCoreEditorMode();
    // The camera's fields of view and the defaults of "fovx" and "fovy" from the render settings.
    void TakeRenderSettingsFov();
    // "Debug\disable logging" is off (or not bound).
    int IsEngineLogging();
    // This game's own Error, Log or Status line: on the console (and in the log as OutputLine puts
    // it while the engine's logging is off), then through the base output, whose hand-back to this
    // console is dropped.
    enum EBaseOutput { BASE_ERROR, BASE_LOG, BASE_STATUS };
    void BaseOutput(uint32_t colour, const char* text, EBaseOutput output);

    RendWindowEventHandler m_kept_handler = nullptr;
    uintptr_t m_kept_user = 0;
    TexHandle m_cursor_texture = 0;  // kept by SetCursor
    int m_cursor_hot_x = 0;
    int m_cursor_hot_y = 0;
    TexHandle m_default_cursor = 0;
    TexHandle m_loading_bar = 0;
    float m_kept_fov_x = 0.0f;
    float m_kept_fov_y = 0.0f;
    int32_t m_disable_logging_kept = 0;
    COverlayView m_overlay_view{this};
    IGFX2DConsole* m_overlay_2d = nullptr;
    t_render_request m_render_request;
    std::vector<t_post_effect> m_post_effects;
    float m_damage_value = 0.0f;
    float m_damage_velocity = 0.0f;
    float m_damage_remaining = 0.0f;
    float m_slow_motion = 0.0f;
    int m_stats_lines = 0;
    int m_fps_frames = 0;
    float m_fps = 0.0f;
    float m_fps_window_start = 0.0f;
    float m_fast_forward_start = 0.0f;     // game time when fast simulation began
    double m_fast_forward_shown = -1.0e9;  // real time of the last fast-forward display
    int m_own_output = 0;
    int m_engine_logged = 0;
};
