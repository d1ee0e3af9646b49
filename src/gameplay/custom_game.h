// CCustomGame: the game-play game as far as the game frame asks for it (the
// game rules grow it): a client game that owns the one UI manager, routes raw
// input, input actions and the overlay through the UI (its handlers on
// stacks 6, 7 and 8 over the client game's, and on stack 10 after the
// post-render hook below), starts the UI and raises its main menu as the main
// loop begins (or, when a test run's direct start already began a level, the
// UI's load-finished hook, as after a mission load), answers the UI's game-play questions (running = simulation
// running and not paused; no player profile), loads and leaves missions on
// script request at the start of the next frame, and keeps the player's
// progress in one quick save under the user folder.
//
// The process start-up makes it through the factory this library installs
// (SetGamePlayGameFactory) and runs it (IGamePlayGame).
#pragma once

#include "game/client/client_game.h"
#include "game/game_imports.h"
#include "gameplay/custom_game_profile.h"
#include "gameplay/custom_game_settings.h"

#include <memory>
#include <string>

class CCustomHUD;
class CUIMgr;
class IUIDraw;

class CCustomGame : public CClientGame,
                    public IGamePlayGame,
                    public CGamePlayIface,
                    public CGameProgressKeeper {
    CV_DECLARE_RTTI()

public:
    // The pending game-flow request, carried out at the start of the next frame.
    enum ERequest { REQUEST_NONE = 0, REQUEST_EXIT_MISSION = 1, REQUEST_LOAD_MISSION = 2 };
    // The quick save, under the user folder.
    static constexpr const char* kQuickSave = "SAVES\\quick.save";

    // The client game, the UI manager (drawing through the draw given, else the core's device),
    // the script functions "LoadMission" and "ExitMission", and the four handlers pushed.
    explicit CCustomGame(CEngineCore* core, IUIDraw* ui_draw = nullptr);
    ~CCustomGame() override;

    // ---- as the start-up runs it ----
    CBaseObject* GetGameObject() override { return this; }
    int Execute() override { return CClientGame::Execute(); }
    void SetRunWatch(IGamePlayRunWatch* watch) override { m_run_watch = watch; }

    // ---- the game ----
    // Also answers CGamePlayIface.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // The UI manager (also the core's path step "ui").
    CBaseObject* GetUIMgr() override;
    CUIMgr* GetUI() { return m_ui.get(); }
    CGameProgressKeeper* GetProgressKeeper() override { return this; }
    // The run watch's begin, the default bindings to the action map, then the UI's Init and main
    // menu → 1 (no simulation begins before a mission loads; a level the run watch started shows
    // from its start view, StartView).
    int OnBeginMainLoop(CGameObjectEvent* event) override;
    // The pending request, the client game's frame, then the run watch's frame end → 1.
    int Frame(int render) override;

    // ---- game flow ----
    // A later request replaces one not yet carried out.
    void RequestLoadMission(const char* scene, int32_t chapter, int32_t level);
    void RequestExitMission();
    int32_t GetRequest() const { return m_request; }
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
    float GetAmmoFactor() { return m_settings.GetAmmoFactor(); }
    void SetPerLevelDifficulty(float factor) { m_settings.SetPerLevelDifficulty(factor); }
    void SetDifficulty(int32_t difficulty) { m_settings.Var(CCustomGameSettings::CGV_DIFFICULTY).SetInt(difficulty); }
    int32_t GetDifficulty() { return m_settings.Var(CCustomGameSettings::CGV_DIFFICULTY).AsInt(); }
    int IsBloodEnabled() { return m_settings.IsBloodEnabled(); }
    int IsGoreEnabled() { return m_settings.IsGoreEnabled(); }
    // Raises C_EnableBlood (on) or C_DisableBlood on the game's own script, whose answers set
    // "blood"; the global itself is not written here.
    void SetBlood(int on);

    // Written by whatever attacks the player; feeds the automatic music.
    void SetLastAttackToPlayerTime(float time)
    {
        m_settings.Var(CCustomGameSettings::CGV_LAST_ATTACK_TO_PLAYER_TIME).SetFloat(time);
    }
    // One step of the automatic music at the game time: its event raised on the game's own script.
    void UpdateMusic(float time);

    // ---- the UI's questions ----
    // Nothing: there is no player to update.
    void OnUIClick() override {}
    int IsGameplayRunning() override { return IsSimulationStarted() && !IsPaused(); }
    CPlayerProfileIface* GetPlayerProfile() override { return m_profile.get(); }
    // The owned profile.
    CCustomGameProfile* GetProfile() { return m_profile.get(); }

    // ---- progress keeper (F5 saves, F9 restores) ----
    // Writes the quick save and logs the file and the game time → 1; 0 with an Error.
    int Save(int32_t slot, int32_t a, int32_t b) override;
    // Loads the quick save and logs the file and the game time → 1; 0 with an Error.
    int Restore(int32_t slot) override;
    // <user folder>\SAVES\quick.save, with backslashes only.
    std::string GetQuickSavePath() const;

    // ---- the handlers' targets ----
    // Raw input and actions: the UI first, else the client game's own handling.
    int OnCustomInputEvent(CGameObjectEvent* event);
    int OnCustomInputActionBegin(CGameObjectEvent* event);
    int OnCustomInputActionEnd(CGameObjectEvent* event);
    // The post-render hook below first; when it answers 1 the UI draws with the game time.
    int OnCustomPostRender(CGameObjectEvent* event);

private:
    void RegisterCustomScriptFunctions();
    // Carries out the pending request.
    void RunRequest();
    // Ends the simulation and lets the mission's scene go.
    void EndMission();

    CCustomGameSettings m_settings;
    std::unique_ptr<CCustomGameProfile> m_profile;
    std::unique_ptr<CUIMgr> m_ui;
    std::unique_ptr<CCustomHUD> m_hud;
    std::vector<std::pair<int32_t, std::unique_ptr<CGameEventHandler>>> m_handlers;
    IGamePlayRunWatch* m_run_watch = nullptr;
    int32_t m_request = REQUEST_NONE;
    std::string m_mission_scene;
    // When the automatic music fell silent.
    float m_music_silence_start = 0.0f;
};
