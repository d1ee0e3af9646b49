// CCustomGame: the rules game. A client game that owns the one UI manager,
// the player profile and the HUD, binds the rules' script globals on its own
// script, and runs a mission's flow: script functions and menus set one
// pending game-flow request that the next frame carries out before the
// client game's frame (load, exit, mission complete, a map handed to the UI
// script, a save load, credits, epilog), a save asked for during an update is
// written before the next one, a level starts and ends with the rules state,
// and a loaded level waits paused behind the press-fire screen, which the
// loading screen draws, until the fire action. Input goes through the UI
// first (its handlers on stacks 6, 7 and 8 over the client game's, and on
// stack 10 after the post-render hook below). It answers the UI's game-play
// questions (running = an unpaused level with a live player in control); its profile keeps
// the save records and answers F5 / F9 as the progress keeper.
//
// The process start-up makes it through the factory this library installs
// (SetGamePlayGameFactory) and runs it (IGamePlayGame); the core knows it as
// "custom_game_client" too.
#pragma once

#include "core/effects/sound_positions.h"
#include "game/client/client_game.h"
#include "game/game_imports.h"
#include "gameobjects/gameobjects_imports.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/ai/custom_fight_manager.h"
#include "gameplay/custom_game_profile.h"
#include "gameplay/custom_game_records.h"
#include "gameplay/custom_game_settings.h"
#include "npc/npc_imports.h"

#include <memory>
#include <string>
#include <vector>

class C1STPersonCamCtrl;
class C3RDPersonCamCtrl;
class CCameraController;
class CCustomHUD;
class CFollowCamCtrl;
class CMusicSystem;
class CSoundEmitter;
class CSoundSystem;
class CUICtrlBase;
struct t_trace_hit;
class CUIMgr;
class IUIDraw;

class CCustomGame : public CClientGame,
                    public IGamePlayGame,
                    public CGamePlayIface,
                    public CCustomGameIface,
                    public IGameTimeScale {
    CV_DECLARE_RTTI()

public:
    // The pending game-flow request, carried out at the start of the next frame.
    enum ERequest {
        REQUEST_NONE = 0,
        REQUEST_EXIT_MISSION = 1,
        REQUEST_LOAD_MISSION = 2,
        REQUEST_MISSION_COMPLETE = 3,
        REQUEST_ENFORCED_MAP_LOAD = 4,
        REQUEST_LOAD_SAVE = 5,
        REQUEST_CREDITS = 6,
        REQUEST_EPILOG = 7,
        REQUEST_SAVE = 8,
        REQUEST_PRESS_FIRE = 9
    };
    // The action code that passes the press-fire screen.
    static constexpr int32_t kFireAction = 2000;
    // The action code of Escape: in play it opens the in-level menu.
    static constexpr int32_t kEscapeAction = 10004;
    // C_GameMenu's moments: 0 a saved game runs, 1 a mission's scene has loaded, 2 play starts, 3 the
    // in-level menu opens over the paused level.
    static constexpr int32_t kGameMenuInLevel = 3;
    // The picture of a save, and the file GrabScreen writes it to (under the user folder).
    static constexpr int kSavePictureWidth = 512;
    static constexpr int kSavePictureHeight = 384;
    static constexpr const char* kGrabbedPicture = "%s\\SAVES\\tmp_screenshot.jpg";

    // The client game, the UI manager (drawing through the draw given, else the core's device),
    // the 42 script functions (custom_game_exports.cpp), and the four handlers pushed.
    explicit CCustomGame(CEngineCore* core, IUIDraw* ui_draw = nullptr);
    ~CCustomGame() override;

    // The core's factory of the rules game.
    static constexpr const char* kFactoryName = "custom_game_client";
    const char* GetFactoryName() const override { return kFactoryName; }

    // ---- as the start-up runs it ----
    CBaseObject* GetGameObject() override { return this; }
    int Execute() override { return CClientGame::Execute(); }
    void SetRunWatch(IGamePlayRunWatch* watch) override { m_run_watch = watch; }

    // ---- the game ----
    // Also answers CGamePlayIface, CCustomGameIface and IGameTimeScale (the controlled agent's slow motion).
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // The UI manager (also the core's path step "ui").
    CBaseObject* GetUIMgr() override;
    CUIMgr* GetUI() { return m_ui.get(); }
    CGameProgressKeeper* GetProgressKeeper() override { return m_profile.get(); }
    // The run watch's begin, the UI's Init, the profile and its bindings to the action map; then
    // the direct-start level behind the press-fire screen (0 when it does not load), else the main
    // menu (a loaded state: C_GameMenu 0) → 1.
    int OnBeginMainLoop(CGameObjectEvent* event) override;
    // The pending request, the client game's frame, then the run watch's frame end → 1. In
    // direct-start mode a level waiting behind the press-fire screen is passed as fire would.
    int Frame(int render) override;
    // The client game's render, with the scene drawn only while a level plays with no request
    // pending but a save (behind the press-fire screen and the loading screen it is not drawn).
    int Render(float time, float step) override;
    // The per-update rules step: a pending save, the automatic music (unless paused), the
    // press-fire screen's progress notification, then the base.
    int ProcessGameEvents(float time, float step) override;
    // Level start: the loading counter raised around the client game's start (0 when it fails),
    // C_EnableBlood when "blood" is set, the HUD's Init.
    int BeginSimulation(int32_t time, int32_t from_save) override;
    // Level end (nothing without a running level): "OnSimulationEnd" on the game's own script, the
    // HUD's Done, the client game's end, the music stopped, the profile written → 1.
    int EndSimulation() override;
    // Releases the white texture, then the base.
    int OnEndMainLoop(CGameObjectEvent* event) override;
    // The loading screen over the 2-D layer: the own-frame flag clears and presents a frame.
    int DrawLoadingScreen(int own_frame) override;
    // Direct-start mode with a scene file, or with a scene already in memory → 1.
    int SetDirectStartFile(const char* name) override;
    int SetDirectStartScene(CBaseObject* scene);
    int IsDirectStart() const { return m_direct_start; }

    // ---- the AI scene, the "board" and "player" paths (custom_game_board.cpp) ----
    // The current scene's AI scene, or null without a scene.
    CCustomAIScene* GetAIScene() override;
    // The current scene's fight manager, or null.
    CCustomFightManager* GetFightManager() override;
    // That AI scene's player, or null.
    CGameObject* GetPlayer() override;
    // The path step "player" leads to GetPlayer (none without a player), so that the HUD's bars
    // and gauges name the player's values whatever its object is called; other steps go to the
    // client game.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // "board.<name>" reads the blackboard entry by its kind (a missing one as the int 0); other
    // paths go to the client game.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    // "board.<name>" stores an int, a bool or a float as it comes, the texts "true" and "false" as
    // bools and any other text as the entry's own copy (made when missing); false without an AI
    // scene or for another kind.
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;

    // ---- game flow ----
    // A later request replaces one not yet carried out (a save replaced gives back the audio its
    // request paused).
    void RequestLoadMission(const char* scene, int32_t chapter, int32_t level);
    void RequestExitMission() { ReplaceRequest(REQUEST_EXIT_MISSION); }
    void RequestMissionComplete() { ReplaceRequest(REQUEST_MISSION_COMPLETE); }
    // The map number goes to the UI script's "LoadMissionWrap" once the level has ended.
    void RequestEnforcedMapLoad(int32_t map);
    // The save of the index (-1 stands for index 1) replaces the level.
    void RequestLoadSave(int32_t index);
    // A save written during the next update (the profile's accepted request): whether music and
    // sounds were paused is kept and both are paused until the save is written → 1. A second
    // request before that update keeps what the first found (its own pause is not the player's).
    // Refused (0, the reason logged) while no level runs and while the level waits behind its
    // press-fire screen.
    int RequestSave(int32_t slot, int quick, int autosave);
    // The credits follow the next exit.
    void ScheduleCredits() { m_credits_scheduled = 1; }
    void ScheduleEpilog() { ReplaceRequest(REQUEST_EPILOG); }
    int32_t GetRequest() const { return m_request; }
    // Writes the requested save under a new name in <user folder>\saves, resumes the audio the
    // request paused (an auto save within a level start leaves it to the press-fire screen), and
    // replaces the record's files and the record → 1 when written.
    int SaveGame(int within_level_start = 0);
    // Renders one frame without the overlay and writes it as the save picture, an older one removed
    // first → the device's answer (0: no picture).
    int GrabScreen();
    // The auto flag of the save being read, while LoadGameState reads it; else 0.
    int IsLoadingAutoSave() const { return m_loading_auto_save; }
    // The game-state block of a save: "game_state", "{", the script object, the HUD, "// sim
    // time", the game time, "}". A read that finds another token logs
    // "CCustomGame::Init: syntax error"; the time read becomes the game time and ends
    // script-driven slow motion.
    bool WriteObject(COStream* stream, void* context) override;
    bool ReadObject(CIStream* stream, void* context) override;
    // F5 / F9 through the profile: a quick save is refused while no level plays, behind the
    // press-fire screen, without a scene or a player, or while the player's control is off, and
    // shows the game-saved message once accepted; a quick load is refused behind the press-fire
    // screen.
    int ProgressSave() override;
    int ProgressRestore() override;
    // With a direct-start scene in memory: that scene, not from a save; else the scene file loaded
    // → 1 with the scene the core's current one.
    int LoadSceneForStart(const char* name, CBaseObject** scene, int* from_save);
    // Lets the game's scene go and clears the core's current scene → 1 when there was one.
    int UnloadScene();
    const std::string& GetMissionScene() const { return m_mission_scene; }
    // The profile's current mission, which LoadMission sets.
    int32_t GetChapter() const { return m_profile->GetCurrentChapter(); }
    int32_t GetLevel() const { return m_profile->GetCurrentLevel(); }

    // The camera of a mission that has just begun: the level's camera object "camera_start"
    // (SetCameraFromStart), else its placed object of that name, looking from it along its z
    // axis → 1; 0 (the camera as it was) without either.
    int StartView();

    // ---- settings (the script globals of the game's own script) ----
    CCustomGameSettings& GetSettings() { return m_settings; }
    // The owned HUD.
    CCustomHUD* GetHUD() { return m_hud.get(); }
    // The difficulty factors of the current difficulty and the per-level factor.
    float GetDamageFromPlayerFactor() { return m_settings.GetDamageFromPlayerFactor(); }
    float GetPlayerDamageFactor() { return m_settings.GetPlayerDamageFactor(); }
    float GetRecoilFactor() { return m_settings.GetRecoilFactor(); }
    float GetAmmoFactor() override { return m_settings.GetAmmoFactor(); }
    void SetPerLevelDifficulty(float factor) { m_settings.SetPerLevelDifficulty(factor); }
    void SetDifficulty(int32_t difficulty) { m_settings.Var(CCustomGameSettings::CGV_DIFFICULTY).SetInt(difficulty); }
    int32_t GetDifficulty() { return m_settings.Var(CCustomGameSettings::CGV_DIFFICULTY).AsInt(); }
    int IsBloodEnabled() { return m_settings.IsBloodEnabled(); }
    int IsGoreEnabled() { return m_settings.IsGoreEnabled(); }
    // Raises C_EnableBlood (on) or C_DisableBlood on the game's own script, whose answers set
    // "blood"; the global itself is not written here.
    void SetBlood(int on);

    // Written by whatever attacks the player; feeds the automatic music.
    void SetLastAttackToPlayerTime(float time) override
    {
        m_settings.Var(CCustomGameSettings::CGV_LAST_ATTACK_TO_PLAYER_TIME).SetFloat(time);
    }
    // One step of the automatic music at the game time: its event raised on the game's own script.
    void UpdateMusic(float time);

    // ---- line queries through the current scene (none: false, no object) ----
    // The sight line start → end past the two objects: mode 0 passes the player's objects (saved
    // flag 0x800000), mode 1 does not; other modes answer 0 → 1 when nothing blocks it.
    int TestVisibilityLine(int32_t mode, CBaseObject* ignored1, const Vec3& start, CBaseObject* ignored2,
                           const Vec3& end, t_trace_hit* hit = nullptr);
    // TestVisibilityLine for the game-play objects' sight tests.
    bool IsSightLineFree(int32_t mode, CBaseObject* ignored1, const Vec3& start, CBaseObject* ignored2,
                         const Vec3& end) override
    {
        return TestVisibilityLine(mode, ignored1, start, ignored2, end) != 0;
    }
    // A shot from start along the direction over the length past the object → 1 with the object
    // hit and the world point.
    int RayQueryHit(const Vec3& start, const Vec3& direction, float length, CBaseObject* ignored,
                    CBaseObject** object, Vec3* point);
    // The scene object's look line: from its position raised by the height along its z axis over
    // the length → 1 when something is hit; the start and the direction are given back.
    int TestLineFromObject(int32_t mode, CBaseObject* object, float height, float length, t_trace_hit* hit,
                           Vec3* direction, Vec3* start);
    // The camera's ray through the screen's centre over the distance, past the object → the
    // object it hits first when that is a usable game-play passive object, else null.
    CGameObject* PickUsableObject(float distance, CBaseObject* ignored);

    // ---- the game-play cameras ----
    // Pops the controller the game pushed, then pushes the third-person (kind 0) or first-person
    // (1) controller on the agent of the scene object with the id, or the follow controller (2)
    // on that object → 1; another kind or id 0 → 0.
    int SetCustomCamera(int32_t kind, uint32_t id);
    // Pops the controller the game pushed (when still on top) → 1; 0 when it pushed none.
    int PopCustomCamera();

    // ---- pictures ----
    static constexpr int32_t kScopeCount = 3;
    // The sniper scope view of the index 0..2 (loaded at the first level start), else 0.
    TexHandle GetSniperScopeTexture(int32_t index) const;
    // The screen plane's white texture (loaded as the main loop begins), or 0.
    TexHandle GetWhiteTexture() const { return m_white_texture; }

    // ---- options the profile sets: each writes its script global and applies the value to the
    // sound system at once when there is one ----
    // Sounds off mutes the sound system's effects; music off mutes the music (no fade).
    void SetSoundsEnabled(int on);
    void SetMusicEnabled(int on);
    void SetEaxEnabled(int on);
    int GetSoundsEnabled() { return m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_SOUNDS).AsInt(); }
    int GetMusicEnabled() { return m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_MUSIC).AsInt(); }
    int GetEaxEnabled() { return m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_USE_EAX).AsInt(); }
    // The master and music volumes live in the sound system alone (1.0 without one).
    void SetMasterVolume(float volume);
    float GetMasterVolume();
    void SetMusicVolume(float volume);
    float GetMusicVolume();
    void SetEnvironmentVolume(float volume);
    void SetVoicesVolume(float volume);
    float GetEnvironmentVolume()
    {
        return m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_ENVIRONMENT_SOUNDS_VOLUME).AsFloat();
    }
    float GetVoicesVolume() { return m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_VOICES_VOLUME).AsFloat(); }
    void SetSubtitles(int32_t on) { m_settings.Var(CCustomGameSettings::CGV_SUBTITLES).SetInt(on); }
    int32_t GetSubtitles() { return m_settings.Var(CCustomGameSettings::CGV_SUBTITLES).AsInt(); }
    void SetAutoswap(int32_t on) { m_settings.Var(CCustomGameSettings::CGV_AUTOSWAP).SetInt(on); }
    int32_t GetAutoswap() { return m_settings.Var(CCustomGameSettings::CGV_AUTOSWAP).AsInt(); }

    // ---- game sounds ----
    // The point game sounds play at.
    CFixedSoundPosition* GetListenerPoint() { return &m_sound_position; }
    // Moves the point there and plays the sound shader at it → 1 when it started or there is no
    // sound system.
    int PlaySoundAt(const char* name, const Vec3& position);
    // Plays the sound shader at the point → as PlaySoundAt.
    int PlayGameSound(const char* name);
    // As PlaySoundAt → the length in seconds of the sound that started (0 when none did, or the
    // back-end does not know it).
    float PlayTimedSoundAt(const char* name, const Vec3& position);

    // ---- bullet time, the screen plane and the dead camera (custom_game_effects.cpp) ----
    using t_bullet_time_ctx = CCustomGameBulletTimeCtx;
    using t_screen_plane_interpolate_ctx = CCustomGameScreenPlaneCtx;
    using t_dead_camera_ctx = CCustomGameDeadCameraCtx;
    using t_cg_screen_timer_ctx = CCustomGameScreenTimerCtx;
    using t_cg_screen_counter_ctx = CCustomGameScreenCounterCtx;
    // Bullet time is off and the reserve is above 0.
    int CanStartBulletTime() const { return !m_bullet_time.active && m_bullet_time.timeout > 0.0f; }
    // On: the scale starts sliding down, "bullet_time_fadein" plays; off: "time_scale" and the
    // working scale 1.0, "bullet_time_fadeout" plays. Nothing when already in that state.
    void SetBulletTime(int on);
    int IsBulletTime() const { return m_bullet_time.active ? 1 : 0; }
    // The reserve over "bullet_time_max_duration".
    float GetBulletTimeFraction();
    // The reserve in seconds, clamped to 0.."bullet_time_max_duration".
    void SetBulletTimeReserve(float seconds);
    float GetBulletTimeReserve() const { return m_bullet_time.timeout; }
    float GetBulletTimeScale() const { return m_bullet_time.working_scale; }
    // Script-driven slow motion: at or below 0.999 bullet time goes on without consuming the
    // reserve and "time_scale" takes the scale (until the next update slides it); above, it ends.
    void SetCustomTimeScale(float scale) override;
    int IsUsingCustomTimeScale() const { return m_use_custom_time_scale ? 1 : 0; }
    // One update on game time: the refill while off, the slide and the consumption while on.
    void UpdateBulletTime(float time, float dt);
    // A full-screen colour (0xRRGGBB) fading in, holding and fading out (seconds); a plane started
    // over a shown one begins at its strength.
    void StartScreenPlane(uint32_t colour, float max_alpha, float fade_in, float hold, float fade_out, int flash);
    // 1 with the plane's flash flag while a plane is shown.
    int IsScreenPlaneActive(int* flash) const;
    // The plane is drawn while the game is paused too (never cleared).
    void SetScreenPlaneIgnorePause() { m_screen_plane_interpolate.ignore_pause = 1; }
    // Draws the plane at the game time (its strength kept in act_alpha); a plane whose fade-out
    // (0.01 s or more) is over ends.
    void RenderScreenPlane(float time);
    const t_screen_plane_interpolate_ctx& GetScreenPlane() const { return m_screen_plane_interpolate; }
    // The colour of "dead_camera_color" fades in over a quarter of the duration, holds and fades
    // out over the duration; the pitch sweeps from the pushed controller's pitch to -80 degrees.
    void BeginDeadCamera(float duration);
    // The pushed third-person controller flies freely (mode 1); the sweep ends.
    void StopDeadCamera();
    void UpdateDeadCamera(float time);
    const t_dead_camera_ctx& GetDeadCamera() const { return m_dead_camera_ctx; }

    // ---- on-screen timers and counters (custom_game_timers.cpp); keys are NameCrc of names ----
    // The timer of the name, made with the next display slot unless it exists (then unchanged);
    // null for a null name.
    t_cg_screen_timer_ctx* AddScreenTimer(const char* name, const char* type, int up, float duration, int show);
    t_cg_screen_counter_ctx* AddScreenCounter(const char* name, const char* type, int up, uint32_t target,
                                              int show_target);
    // The counter "dead_bodies" of type "death".
    t_cg_screen_counter_ctx* RunBodyCounter(int up, uint32_t target, int show_target);
    // Counts one body when that counter exists and is active.
    void IncrementBodyCounter() override;
    // Adds to the count of the counter of the name; nothing without one.
    void AddToCounter(const char* name, int32_t amount);
    // Remove the record → 1 (the later display slots move down one), 0 when there is none.
    int RemoveTimer(uint32_t key);
    int RemoveCounter(uint32_t key);
    int RemoveBodyCounter();
    t_cg_screen_timer_ctx* FindTimer(uint32_t key);
    t_cg_screen_counter_ctx* FindCounter(uint32_t key);
    // At most one timer fires per update (its name to the level's "OnScreenTimer"); only when none
    // fires, at most one counter ("OnScreenBodyCounter" / "OnScreenCounter").
    void UpdateScreenTimers(float time);
    void RemoveScreenTimers();
    // Runs the event with the value on the current scene's level object (its entity); nothing
    // without one.
    virtual void InvokeLevelEvent(const char* event, const CScriptValue& value);
    CCustomGameTimerMap& GetTimerMap() { return m_timers; }
    CCustomGameCounterMap& GetCounterMap() { return m_counters; }

    // ---- epilog and credits (custom_game_epilog.cpp) ----
    // The epilog's clock starts (real time) with the paragraphs' durations.
    void StartEpilog();
    // One step: the paragraph of the moment into "CGUI_EPILOG_TEXT" with its fade; after the last
    // C_StopEpilog.
    void RenderEpilog();
    float GetEpilogDuration(int32_t paragraph) const;
    // The credit lines from "STR_CREDITS_%d"; the scroll starts at the game time.
    void PrepareCredits();
    // One frame of the scroll through the UI's render queue; once all has left the top it restarts.
    void RenderCredits();
    int32_t GetCreditsLineCount() const { return int32_t(m_credits.size()); }
    float GetCreditsScrollStart() const { return m_credits_start; }

    // ---- the UI's questions ----
    // A dialog took a mouse click: the player ignores mouse-bound actions from now for a moment.
    void OnUIClick() override;
    // The player's "m_bullet_time_enabled"; 0 without a player.
    int IsPlayerBulletTimeEnabled();
    // A level's play runs: its simulation runs unpaused on a current scene, and the AI scene's
    // player has control and is alive.
    int IsGameplayRunning() override;
    // The scene-object name of GetPlayer, or null.
    const char* GetPlayerName() override;
    CPlayerProfileIface* GetPlayerProfile() override { return m_profile.get(); }
    // The owned profile.
    CCustomGameProfile* GetProfile() { return m_profile.get(); }
    // The profile's bindings (at most 100) to the client game's action map.
    void HandBindingsToInput();

    // ---- the handlers' targets ----
    // Raw input and actions: the UI first, else the client game's own handling. Behind the
    // press-fire screen every action is swallowed; fire passes it.
    int OnCustomInputEvent(CGameObjectEvent* event);
    int OnCustomInputActionBegin(CGameObjectEvent* event);
    int OnCustomInputActionEnd(CGameObjectEvent* event);
    // The post-render hook below first; when it answers 1 the UI draws with the game time.
    int OnCustomPostRender(CGameObjectEvent* event);

private:
    CSoundEmitter* StartGameSound(CSoundSystem* sound, const char* name);
    void RegisterScriptFunctions();
    // The request becomes the pending one; a save it replaces gives back the audio it paused.
    void ReplaceRequest(int32_t request);
    // Carries out the pending request.
    void RunRequest();
    void RunLoadMission();
    void RunMissionComplete();
    void RunLoadSave();
    // Leaves pause, ends the simulation and lets the mission's scene go.
    void EndLevel();
    // The level's simulation runs and is not paused (Escape opens the in-level menu then).
    int IsLevelPlaying() { return IsSimulationStarted() && !IsPaused(); }
    // Pauses the game behind the press-fire screen (request 9), the loading counter raised.
    void FinishLoad();
    // Music and sounds paused, each remembering whether it was paused already / resumed unless it was.
    void PauseAudio();
    void ResumeAudio();
    // The audio the pending save's request paused resumes (no fade) unless it was paused before.
    void ResumeSaveAudio();
    // Fire on the press-fire screen: play starts.
    void PassPressFire();
    // Escape in play: the level pauses and the UI shows its in-level menu (C_GameMenu 3); the menu's
    // own actions resume ("Pause(FALSE)") or leave the mission ("ExitMission").
    void OpenGameMenu();
    // 1 while a playing sequence's camera holds the view (Escape skips it then, no menu opens).
    int CutsceneHoldsView();
    CSoundSystem* GetGameSoundSystem();
    CMusicSystem* GetGameMusicSystem();
    void CreateCustomCameras();
    // The UI control named by "on_screen_msg_game_saved_id" shown until the game time plus
    // "on_screen_msg_game_saved_timeout" / hidden once that time is reached.
    void ShowGameSavedMessage();
    void UpdateGameSavedMessage(float time);
    // The reflected members of the rules state, and the rules state as a level starts.
    void AttachRulesMembers();
    void ResetRulesState();
    // The event on the level object's entity with the name as its one parameter (a number when it
    // reads as one) → 0 when the name does not convert.
    int RaiseLevelEvent(const char* event, const char* name);
    // The white texture; a missing file is reported and the game goes on without it.
    void LoadWhiteTexture();
    // The scope views not loaded yet / all of them released.
    void LoadScopeTextures();
    void ReleaseScopeTextures();

    CCustomGameSettings m_settings;
    std::unique_ptr<CCustomGameProfile> m_profile;
    std::unique_ptr<CUIMgr> m_ui;
    std::unique_ptr<CCustomHUD> m_hud;
    std::vector<std::pair<int32_t, std::unique_ptr<CGameEventHandler>>> m_handlers;
    IGamePlayRunWatch* m_run_watch = nullptr;
    int32_t m_request = REQUEST_NONE;
    int32_t m_request_argument = 0;
    std::string m_mission_scene;
    int m_direct_start = 0;
    std::string m_direct_start_file;
    CBaseObject* m_direct_start_scene = nullptr;
    int m_credits_scheduled = 0;
    int m_from_save = 0;
    int m_music_was_paused = 0;
    int m_sounds_were_paused = 0;
    // The pending save: its kind and slot, and whether the audio was paused before its request.
    struct t_save_request {
        int quick = 0;
        int autosave = 0;
        int32_t slot = -1;
        int music_was_paused = 0;
        int sounds_were_paused = 0;
    } m_save_request;
    int m_grabbing = 0;
    int m_loading_auto_save = 0;
    TexHandle m_white_texture = 0;
    CFixedSoundPosition m_sound_position{Vec3(0.0f, 0.0f, 0.0f)};
    // The rules state (reflected: the bullet-time reserve as "bullet_time", the rest saved).
    int32_t m_use_custom_time_scale = 0;
    CCustomGameTimerMap m_timers;
    CCustomGameCounterMap m_counters;
    t_screen_plane_interpolate_ctx m_screen_plane_interpolate;
    t_dead_camera_ctx m_dead_camera_ctx;
    t_bullet_time_ctx m_bullet_time;
    // The epilog (real time) and the credits (game time).
    float m_epilog_start = 0.0f;
    int32_t m_epilog_paragraph = -1;
    float m_epilog_durations[4] = {};
    struct t_credits_line {
        std::u16string text;
        int has_text = 0;  // 0: an empty line
        int heading = 0;
    };
    std::vector<t_credits_line> m_credits;
    float m_credits_start = 0.0f;
    std::unique_ptr<C3RDPersonCamCtrl> m_3rd_person_camera;
    std::unique_ptr<C1STPersonCamCtrl> m_1st_person_camera;
    std::unique_ptr<CFollowCamCtrl> m_follow_camera;
    CCameraController* m_pushed_camera = nullptr;
    CUICtrlBase* m_saved_message = nullptr;
    float m_saved_message_hide = 0.0f;
    TexHandle m_scope_textures[kScopeCount] = {};
    // When the automatic music fell silent.
    float m_music_silence_start = 0.0f;
};
