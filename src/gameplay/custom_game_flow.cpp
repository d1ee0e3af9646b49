// CCustomGame: the game flow of a mission. Script functions and menus set one
// pending request; Frame carries it out before the client game's frame, so
// that no scene goes away in the middle of a script call. A level loads,
// starts, waits paused behind the press-fire screen until fire, and ends.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "game/input/input_actions.h"
#include "game/ui/ui_mgr.h"
#include "gameplay/hud/custom_hud.h"
#include "gameplay/player/custom_player.h"
#include "sound/system/music_system.h"
#include "sound/system/sound_system.h"

namespace {

// The most bindings the profile hands to the action map.
constexpr int32_t kMaxFlowBindings = 100;
// The client game's loading-progress notification.
constexpr int32_t kFlowLoadingProgress = 20;
// The fade-in of the music the load paused.
constexpr float kFlowMusicFadeIn = 1.5f;
// The camera mode set as play starts.
constexpr const char* kFlowPlayCameraCommand = "normal_camera_mode_new_nonintepolating";
// The log lines of the flow's steps (a request carried out, play starting, the in-level menu).
constexpr uint32_t kFlowLogColour = 0xFFFFFF;

}  // namespace

// ---- main loop and frame ----

int CCustomGame::OnBeginMainLoop(CGameObjectEvent*)
{
    if (m_run_watch)
        m_run_watch->OnMainLoopBegin(this);
    if (!m_ui->Init())
        Error("The UI does not start: \"%s\" does not load", CUIMgr::kScript);
    m_profile->LoadProfile();
    HandBindingsToInput();
    if (IsStartedFromState()) {
        m_ui->CallGameMenu(0);
    } else if (m_direct_start) {
        CBaseObject* scene = nullptr;
        int from_save = 0;
        if (!LoadSceneForStart(m_direct_start_file.c_str(), &scene, &from_save)) {
            Error("Direct start: scene \"%s\" does not load", m_direct_start_file.c_str());
            return 0;
        }
        m_ui->CallGameMenu(1);
        BeginSimulation(0, 0);
        StartView();
        m_ui->CallGameMenu(2);
        FinishLoad();
    } else {
        m_ui->CallMainMenu();
    }
    LoadWhiteTexture();
    return 1;
}

void CCustomGame::HandBindingsToInput()
{
    if (CInputActions* actions = GetInputActions()) {
        t_input_action bindings[kMaxFlowBindings];
        actions->SetActions(bindings, m_profile->GetBindings(bindings, kMaxFlowBindings));
    }
}

int CCustomGame::Frame(int render)
{
    if (m_direct_start && m_request == REQUEST_PRESS_FIRE)
        PassPressFire();
    RunRequest();
    CClientGame::Frame(render);
    if (m_run_watch)
        m_run_watch->OnFrameEnd(this);
    return 1;
}

int CCustomGame::Render(float time, float step)
{
    // The client game's rendering-disabled flag leaves the scene out of the frame; the overlay
    // (the loading screen among it) is still drawn.
    const int without_scene = !IsSimulationStarted() ||
                              (m_request != REQUEST_NONE && m_request != REQUEST_SAVE) ||
                              (m_grabbing && m_save_request.autosave);
    const int disabled = IsRenderingDisabled();
    if (without_scene)
        SetRenderingDisabled(1);
    const int rendered = CClientGame::Render(time, step);
    SetRenderingDisabled(disabled);
    return rendered;
}

int CCustomGame::ProcessGameEvents(float time, float step)
{
    if (m_request == REQUEST_SAVE) {
        SaveGame();
        m_request = REQUEST_NONE;
    }
    if (!IsPaused()) {
        if (CCustomAIScene* ai_scene = GetAIScene())
            ai_scene->Update(time, step);
        UpdateScreenTimers(time);
        UpdateBulletTime(time, step);
        UpdateDeadCamera(time);
        UpdateMusic(time);
        UpdateGameSavedMessage(time);
    }
    if (m_request == REQUEST_PRESS_FIRE)
        OnGameMessage(kFlowLoadingProgress, 0);
    return CClientGame::ProcessGameEvents(time, step);
}

// ---- requests ----

void CCustomGame::RequestLoadMission(const char* scene, int32_t chapter, int32_t level)
{
    ReplaceRequest(REQUEST_LOAD_MISSION);
    m_mission_scene = scene ? scene : "";
    m_profile->SetCurrentMission(chapter, level);
}

void CCustomGame::RequestEnforcedMapLoad(int32_t map)
{
    ReplaceRequest(REQUEST_ENFORCED_MAP_LOAD);
    m_request_argument = map;
}

void CCustomGame::RequestLoadSave(int32_t index)
{
    ReplaceRequest(REQUEST_LOAD_SAVE);
    m_request_argument = index;
}

void CCustomGame::ReplaceRequest(int32_t request)
{
    // The save that will not be written gives the audio back as its request found it: left paused,
    // the next load would take the pause for the player's own and keep it for the whole level.
    if (m_request == REQUEST_SAVE && request != REQUEST_SAVE)
        ResumeSaveAudio();
    m_request = request;
}

void CCustomGame::RunRequest()
{
    // Each request carried out leaves its line in the log: what the flow did, and when.
    static const char* const kRequestNames[] = {"idle",   "exit mission", "load mission", "mission complete",
                                                "enforced map load", "load save", "credits", "epilog"};
    if (m_request > REQUEST_NONE && m_request < REQUEST_SAVE)
        Print(kFlowLogColour, "Game flow: request %d (%s) at game time %.3f", int(m_request),
              kRequestNames[m_request], double(GetTime()));
    switch (m_request) {
    case REQUEST_EXIT_MISSION:
        EndLevel();
        if (m_credits_scheduled) {
            m_ui->CallMainMenu();
            m_credits_scheduled = 0;
            m_request = REQUEST_CREDITS;
            return;
        }
        if (m_direct_start)
            Quit();
        else
            m_ui->CallMainMenu();
        m_request = REQUEST_NONE;
        return;
    case REQUEST_LOAD_MISSION:
        RunLoadMission();
        break;
    case REQUEST_MISSION_COMPLETE:
        RunMissionComplete();
        return;
    case REQUEST_ENFORCED_MAP_LOAD:
        EndLevel();
        m_request = REQUEST_NONE;
        m_ui->RunLoadMissionWrap(m_request_argument);
        return;
    case REQUEST_LOAD_SAVE:
        RunLoadSave();
        break;
    case REQUEST_CREDITS:
        m_ui->CallRunCredits();
        m_request = REQUEST_NONE;
        return;
    case REQUEST_EPILOG:
        m_ui->CallRunEpilog();
        m_request = REQUEST_NONE;
        StartEpilog();
        return;
    default:
        return;
    }
    if (m_request != REQUEST_PRESS_FIRE)
        m_request = REQUEST_NONE;
}

void CCustomGame::RunLoadMission()
{
    PauseAudio();
    m_settings.Var(CCustomGameSettings::CGV_MUSIC_TYPE).SetInt(0);
    if (m_mission_scene.empty()) {
        m_ui->CallMainMenu();
        return;
    }
    // A level still running ends first: its simulation could not begin again over it.
    if (IsSimulationStarted())
        EndLevel();
    if (IsPaused())
        Pause(0);
    CBaseObject* scene = nullptr;
    int from_save = 0;
    if (!LoadSceneForStart(m_mission_scene.c_str(), &scene, &from_save)) {
        Error("Mission \"%s\" does not load", m_mission_scene.c_str());
        m_ui->CallMainMenu();
        return;
    }
    m_ui->CallGameMenu(1);
    if (!from_save) {
        BeginSimulation(0, 0);
        StartView();
        const int32_t chapter = GetChapter();
        const int32_t level = GetLevel();
        if (m_ui->CallKeepPersistentInventory(chapter, level) && m_profile->HasInventory(chapter, level))
            m_profile->ApplyInventory(dynamic_cast<CCustomPlayer*>(GetPlayer()), chapter, level);
    }
    // The level's start asked for a save (an auto save): it is written now, after the start.
    if (m_request == REQUEST_SAVE)
        SaveGame(1);
    FinishLoad();
}

void CCustomGame::RunMissionComplete()
{
    if (IsPaused())
        Pause(0);
    const int32_t chapter = GetChapter();
    const int32_t level = GetLevel();
    int32_t next_chapter = 0;
    int32_t next_level = 0;
    m_profile->ComputeNextMission(&next_chapter, &next_level);
    m_profile->StoreInventory(dynamic_cast<CCustomPlayer*>(GetPlayer()), next_chapter, next_level);
    EndSimulation();
    UnloadScene();
    if (m_direct_start) {
        Quit();
        m_request = REQUEST_NONE;
        return;
    }
    if (!m_ui->CallMissionComplete(chapter, level)) {
        m_ui->CallMainMenu();
        m_request = REQUEST_NONE;
        return;
    }
    // The script normally asks for the next mission; left as it was, the completion would repeat
    // every frame.
    if (m_request == REQUEST_MISSION_COMPLETE)
        m_request = REQUEST_NONE;
}

void CCustomGame::RunLoadSave()
{
    const int32_t index = m_request_argument == -1 ? m_profile->GetQuickSaveCount(0) - 1 : m_request_argument;
    const t_save_record* found = m_profile->GetSaveRecord(index);
    // Without a record nothing happens: the audio is paused only for a load that will resume it.
    if (!found || found->save_file_name.empty())
        return;
    const t_save_record record = *found;
    const std::string& path = record.save_file_name;
    PauseAudio();
    m_ui->CallSetLoadingScreen(m_direct_start ? -2 : record.chapter_idx, m_direct_start ? 0 : record.chapter_level_idx);
    EndLevel();
    // A save never changes these options.
    CScriptGlobalVar& difficulty = m_settings.Var(CCustomGameSettings::CGV_DIFFICULTY);
    CScriptGlobalVar& subtitles = m_settings.Var(CCustomGameSettings::CGV_SUBTITLES);
    CScriptGlobalVar& autoswap = m_settings.Var(CCustomGameSettings::CGV_AUTOSWAP);
    const int32_t kept[3] = {difficulty.AsInt(), subtitles.AsInt(), autoswap.AsInt()};
    const int blood = IsBloodEnabled();
    m_loading_auto_save = record.auto_save_flag;
    const int loaded = LoadGameState(path.c_str());
    m_loading_auto_save = 0;
    difficulty.SetInt(kept[0]);
    subtitles.SetInt(kept[1]);
    autoswap.SetInt(kept[2]);
    SetBlood(blood);
    if (!loaded) {
        // Nothing of a save that does not read stays: not the level it began to make, not the
        // pause of the audio; the player is back at the main menu.
        EndLevel();
        m_ui->ReleaseLoadingScreen();
        ResumeAudio();
        Error("Save \"%s\" does not load; back to the main menu", path.c_str());
        m_ui->CallMainMenu();
        return;
    }
    m_profile->SetCurrentMission(record.chapter_idx, record.chapter_level_idx);
    Print(0xFFFFFF, "Save \"%s\" loaded at game time %.3f", path.c_str(), GetTime());
    m_ui->CallLoadFinished();
    FinishLoad();
}

// ---- level start and end ----

int CCustomGame::BeginSimulation(int32_t time, int32_t from_save)
{
    LoadScopeTextures();
    ChangeLoadingCount(1);
    OnGameMessage(kFlowLoadingProgress, 0);
    m_from_save = from_save;
    m_saved_message = nullptr;
    m_saved_message_hide = 0.0f;
    ResetRulesState();
    // The HUD reads its layout before the simulation starts, and its pictures (with the scope
    // pictures) load now, with the level: a picture first loaded while the simulation runs costs a
    // frame of play and is logged as a "PERFORMANCE WARNING".
    m_hud->Init();
    if (CEngineCore* core = GetCore())
        core->LoadDeferredTextures(0);
    if (!CClientGame::BeginSimulation(time, from_save)) {
        ChangeLoadingCount(0);
        return 0;
    }
    if (m_settings.Var(CCustomGameSettings::CGV_BLOOD).AsInt())
        ExecuteScriptFunc2("C_EnableBlood", this, 0);
    if (CCustomAIScene* ai_scene = GetAIScene())
        ai_scene->BeginSimulation();
    if (CCustomFightManager* fight_manager = GetFightManager())
        fight_manager->OnSimulationBegin();
    ChangeLoadingCount(0);
    return 1;
}

int CCustomGame::EndSimulation()
{
    if (!IsSimulationStarted())
        return 1;
    RemoveScreenTimers();
    ExecuteScriptFunc2("OnSimulationEnd", this, 0);
    m_hud->Done();
    CClientGame::EndSimulation();
    if (CCustomAIScene* ai_scene = GetAIScene())
        ai_scene->EndSimulation(GetCurrentTime());
    if (CCustomFightManager* fight_manager = GetFightManager())
        fight_manager->OnSimulationEnd();
    if (CMusicSystem* music = GetGameMusicSystem())
        music->Stop();
    m_profile->SaveProfile();
    return 1;
}

void CCustomGame::EndLevel()
{
    if (IsPaused())
        Pause(0);
    EndSimulation();
    UnloadScene();
}

int CCustomGame::LoadSceneForStart(const char* name, CBaseObject** scene, int* from_save)
{
    *from_save = 0;
    *scene = nullptr;
    if (m_direct_start && m_direct_start_scene) {
        SetGameScene(m_direct_start_scene);
        if (GetCore())
            GetCore()->SetScene(m_direct_start_scene);
        *scene = m_direct_start_scene;
        return 1;
    }
    int loaded = 0;
    return LoadLevel(name, &loaded, scene);
}

int CCustomGame::UnloadScene()
{
    if (!GetGameScene())
        return 0;
    ReleaseScene();
    if (GetCore())
        GetCore()->SetScene(nullptr);
    return 1;
}

int CCustomGame::SetDirectStartFile(const char* name)
{
    m_direct_start = 1;
    m_direct_start_file = name ? name : "";
    m_direct_start_scene = nullptr;
    return 1;
}

int CCustomGame::SetDirectStartScene(CBaseObject* scene)
{
    m_direct_start = 1;
    m_direct_start_scene = scene;
    return scene ? 1 : 0;
}

// ---- the press-fire screen and the audio around a load ----

void CCustomGame::FinishLoad()
{
    Pause(1);
    ChangeLoadingCount(1);
    m_request = REQUEST_PRESS_FIRE;
    OnGameMessage(kFlowLoadingProgress, 0);
}

void CCustomGame::PassPressFire()
{
    m_request = REQUEST_NONE;
    Print(kFlowLogColour, "Game flow: play starts at game time %.3f", double(GetTime()));
    if (GetCore())
        GetCore()->ExecuteCommand("%s", kFlowPlayCameraCommand);
    ChangeLoadingCount(0);
    m_ui->CallGameMenu(2);
    m_ui->ReleaseLoadingScreen();
    if (IsPaused())
        Pause(0);
    CScriptGlobalVar& music_type = m_settings.Var(CCustomGameSettings::CGV_MUSIC_TYPE);
    if (m_from_save) {
        static const char* const kResume[] = {"C_BeginPlayMusic", "C_PlayAmbientMusic", "C_PlayActionMusic",
                                              "C_StopActionMusic"};
        const int32_t type = music_type.AsInt();
        if (type >= 0 && type < 4)
            ExecuteScriptFunc2(kResume[type], this, 0);
    } else {
        music_type.SetInt(1);
        SetLastAttackToPlayerTime(-1000.0f);
        for (const char* event : {"C_BeginPlayMusic", "C_SetMasterMusicVolume", "C_SetPerLevelDifficulty"})
            ExecuteScriptFunc2(event, this, 0);
    }
    ResumeAudio();
}

void CCustomGame::OpenGameMenu()
{
    Print(kFlowLogColour, "Game flow: the in-level menu at game time %.3f", double(GetTime()));
    Pause(1);
    m_ui->CallGameMenu(kGameMenuInLevel);
}

void CCustomGame::PauseAudio()
{
    CSoundSystem* sound = GetGameSoundSystem();
    CMusicSystem* music = GetGameMusicSystem();
    m_music_was_paused = music && music->IsMusicMuted();
    if (music)
        music->MuteMusic(1, 0.0f);
    m_sounds_were_paused = sound && sound->IsMuted();
    if (sound)
        sound->MuteSounds(1);
}

void CCustomGame::ResumeAudio()
{
    CSoundSystem* sound = GetGameSoundSystem();
    CMusicSystem* music = GetGameMusicSystem();
    if (music && !m_music_was_paused)
        music->MuteMusic(0, kFlowMusicFadeIn);
    if (sound && !m_sounds_were_paused)
        sound->MuteSounds(0);
}
