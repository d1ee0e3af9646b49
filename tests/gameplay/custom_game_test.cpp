// The rules game as the game frame uses it: the game-flow script functions
// (bad parameters, numbers as int or float), the requests carried out on the
// next frame with the UI's hooks, the press-fire screen and the loading
// screen, the start camera a mission begins with, the UI's questions, the
// input and overlay handlers over the client game's, saves (F5 / F9, quick
// and auto saves, the game-state block, a save's load, the options in the
// profile) and the core's factory.
#include "game/ui_fixture.h"
#include "support/script/call_export.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/entity/entity_mgr.h"
#include "foundation/os/host_path.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/scoped_env.h"
#include "game/console/game_console.h"
#include "game/camera/camera.h"
#include "game/camera/camera_controller.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"
#include "gameplay/passive/custom_passive_object.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "sound/system/music_system.h"
#include "support/game/recording_gfx2d.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/box_node.h"
#include "support/scene/recording_sound.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ui_test {
namespace {

// What a level of helpers reports on loading before navigation and mapped objects exist (the
// level has no group of sound obstructions either).
const char* const kLevelErrors =
    "No AI-waypoints present\nWARNING: no sound obstructions exists !\nnode#0: is empty leaf\nnode#0: is empty "
    "leaf\nCScene::Init: invalid scene subdivision\n";

// The game menus raised are kept as digits, menu + 1 each (C_GameMenu 1 then 2: 23).
constexpr const char* kUiScript =
    "variables V { int menus = 0; int loaded = 0; int grabbed = 0; int game_menus = 0; int credits = 0;\n"
    "              int epilogs = 0; int complete = 0; int complete_answer = 0; int wrap = -1; }\n"
    "C_MainMenu { global.menus = global.menus + 1; }\n"
    "C_LoadFinished { global.loaded = global.loaded + 1; }\n"
    "C_GameMenu(int menu) { global.game_menus = global.game_menus * 10 + param.menu + 1; }\n"
    "C_RunCredits { global.credits = global.credits + 1; }\n"
    "C_RunEpilog { global.epilogs = global.epilogs + 1; }\n"
    "C_MissionComplete(int chapter, int level) {\n"
    "    global.complete = param.chapter * 10 + param.level; return global.complete_answer; }\n"
    "LoadMissionWrap(int map) { global.wrap = param.map; }\n"
    "C_SetButtonForAction(int code) { global.grabbed = param.code; }\n";

// The game's own script: the events of the press-fire screen kept as digits in their order, the
// blood events.
constexpr const char* kGameScript =
    "variables G { int difficulty = 1; int blood = 1; int music_type = 0; float last_attack_to_player_time = 0;\n"
    "              int events = 0; int ends = 0; int sound_option_sounds = 1; int sound_option_music = 1;\n"
    "              int sound_option_use_eax = 1; float sound_option_environment_sounds_volume = 1;\n"
    "              float sound_option_voices_volume = 1; int subtitles = 1; int autoswap = 0;\n"
    "              int mouse_inverted = 0; }\n"
    "C_EnableBlood { global.blood = 1; }\n"
    "C_DisableBlood { global.blood = 0; }\n"
    "C_BeginPlayMusic { global.events = global.events * 10 + 1; }\n"
    "C_SetMasterMusicVolume { global.events = global.events * 10 + 2; }\n"
    "C_SetPerLevelDifficulty { global.events = global.events * 10 + 3; }\n"
    "OnSimulationEnd { global.ends = global.ends + 1; }\n";

// The rules game with the test's real clock and a start hook that may ask for a save.
class CFlowGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    int BeginSimulation(int32_t time, int32_t from_save) override
    {
        const int started = CCustomGame::BeginSimulation(time, from_save);
        if (m_save_at_start)
            GetProfile()->RequestSave(-1, 0, 1);
        return started;
    }
    float GetRealTime() override { return m_real_time; }
    // The actions that reach the client game (its camera controller and the player) are kept.
    int OnInputActionBegin(CGameObjectEvent* event) override
    {
        if (const auto* action = static_cast<const t_input_action*>(GetEventPointer(event)))
            m_client_actions.push_back(action->action);
        return CCustomGame::OnInputActionBegin(event);
    }
    int LoadGameState(const char* file_name) override
    {
        m_auto_while_loading = IsLoadingAutoSave();
        return CCustomGame::LoadGameState(file_name);
    }
    int m_save_at_start = 0;
    int m_auto_while_loading = -1;
    std::vector<int32_t> m_client_actions;
    float m_real_time = 0.0f;
};

// A scene renderer that keeps the scene of every request (null: the scene is not drawn).
class CSceneRecorder : public CSceneRendererIface {
public:
    int Render(t_render_request& request) override
    {
        m_scenes.push_back(reinterpret_cast<CBaseObject*>(request.b));
        return 0;
    }
    void DrawOccluders() override {}
    void BuildOcclusionMap() override {}
    void OcclusionPrePass(IRenderCamera*, CBaseObject*) override {}
    void PreRender() override {}
    void WorldMoved(float, float) override {}
    int ResetScene() override { return 1; }
    std::vector<CBaseObject*> m_scenes;
};

// The UI core with the entity definitions of the demo data (the scene's own entity among them).
class CGameplayCore : public CUiCore {
public:
    explicit CGameplayCore(const std::string& root) : CUiCore(root), m_entities(this) {}
    CEntityMgr* GetEntityMgr() override { return &m_entities; }
    CSoundSystemIface* GetSoundSystem() override { return m_sound; }
    CSceneRendererIface* GetSceneRenderer() override { return &m_renderer; }
    CEntityMgr m_entities;
    CSoundSystemIface* m_sound = nullptr;  // the test's, or none
    CSceneRecorder m_renderer;
};

// A music player that records its mutes as "mute <flag> <fade>" lines.
class CFadeMusic : public CMusicSystem {
public:
    int Update(float, float) override { return 1; }
    int Stop() override { return 1; }
    int PlayMusic(const char*, float, int32_t) override { return 1; }
    int MuteMusic(int32_t flag, float fade) override
    {
        char line[64];
        std::snprintf(line, sizeof(line), "mute %d %.2f", flag, fade);
        m_lines.push_back(line);
        return m_muted = flag, 1;
    }
    int IsMusicMuted() override { return m_muted; }
    void SetMusicVolume(float) override {}
    float GetMusicVolume() override { return 1.0f; }
    std::vector<std::string> m_lines;
    int32_t m_muted = 0;
};

// The silent sound system keeping what the game's options set: the mute flag (m_suspended), the
// volumes and the environmental audio; its music player records its fades.
class CSettingsSound : public scene_support::CRecordingSound {
public:
    using CRecordingSound::CRecordingSound;
    CMusicSystem* GetMusicSystem() override { return &m_music; }
    CFadeMusic m_music;
    int MuteSounds(int flag) override { return m_suspended = flag, 1; }
    int SetVolume(float volume) override { return m_master = volume, 1; }
    float GetVolume() override { return m_master; }
    int SetVoicesVolume(float volume) override { return m_voices = volume, 1; }
    int SetEnviVolume(float volume) override { return m_environment = volume, 1; }
    void EnableEAX() override { m_eax = 1; }
    void DisableEAX() override { m_eax = 0; }
    float m_master = 1.0f, m_voices = 1.0f, m_environment = 1.0f;
    int m_eax = 1;
};

// A device whose screenshots write "grab <n>" at the path, or fail.
class CGrabDevice : public CRecordingRendDevice {
public:
    int SaveScreenshot(const char* path, int, int) override
    {
        if (m_fail)
            return 0;
        fixture::WriteFile(HostPath(path), "grab " + std::to_string(++m_grabs));
        return 1;
    }
    int m_fail = 0;
    int m_grabs = 0;
};

class CustomGameTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        SetPlatformServices(&m_services);
        std::ifstream entities(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef");
        std::ostringstream definitions;
        definitions << entities.rdbuf();
        fixture::WriteFile(m_root / "DATA/ENTITIES/system.edef", definitions.str());
        m_engine = std::make_unique<CGameplayCore>(m_root.Root());
        ASSERT_EQ(m_engine->m_entities.ParseFile("DATA\\ENTITIES\\system.edef"), 1);
        // The factories the scene's set-up makes its subdivision, router and visitor context with.
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        // The record service scene objects read their data extensions with (none defined).
        fixture::WriteFile(m_root / "DATA/DDE/none.dde", "");
        fixture::WriteFile(m_root / "DATA/TEXTURES/white.tga", "");
        m_dde = std::make_unique<CDDE_Server>(m_engine->GetFileSystem());
        ASSERT_TRUE(m_dde->LoadDefinitions(kDDEDefinitionPattern) && m_dde->Link());
        m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_dde_messages);
        SetDDERecordService(m_records.get());
        std::ifstream scene(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/SCENES/empty.scn_txt");
        std::ostringstream text;
        text << scene.rdbuf();
        fixture::WriteFile(m_root / "DATA/SCENES/empty.scn_txt", text.str());
        m_script_core.m_files["ui.cfg"] = kUiScript;
        // The configuration of the soundscape the scene makes.
        std::ifstream soundscape(std::string(CORVANE_SOURCE_DIR) +
                                 "/data/DATA/SCRIPTS/CONFIG/AISOUNDSCAPE/ai_soundscape.script");
        std::ostringstream config;
        config << soundscape.rdbuf();
        m_script_core.m_files["DATA\\SCRIPTS\\CONFIG\\AISOUNDSCAPE\\ai_soundscape.script"] = config.str();
        m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
        MakeGame(nullptr);
        Errors();  // the test core's own start-up lines
    }
    // A new game whose main loop begins, in direct-start mode with the scene file given.
    void MakeGame(const char* direct_start)
    {
        m_game.reset();
        m_game = std::make_unique<CFlowGame>(m_engine.get(), &m_draw);
        m_engine->m_game = m_game.get();
        Errors();  // the client game's settings files, which the test core lacks
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_compiler->CompileFile("ui.cfg", "", "", &globals), 1);
        m_game->GetUI()->AttachScript(m_compiler.get(), std::move(globals));
        if (direct_start)
            m_game->SetDirectStartFile(direct_start);
        m_game->OnBeginMainLoop(nullptr);
    }
    void TearDown() override
    {
        m_game.reset();
        m_game_compiler.reset();
        m_compiler.reset();
        SetDDERecordService(nullptr);
        m_records.reset();
        m_dde.reset();
        m_engine.reset();
        SetPlatformServices(nullptr);
        KernelCoreTest::TearDown();
    }
    int32_t Global(const char* name, CScriptObject* script = nullptr)
    {
        CNTuple::t_item out;
        script = script ? script : m_game->GetUI();
        script->ExecuteCmdString(("{ return global." + std::string(name) + "; }").c_str(), nullptr, 0, &out);
        return out.value.i;
    }
    CFlowGame* Flow() { return static_cast<CFlowGame*>(m_game.get()); }
    void AttachGameScript()
    {
        // A compiler of its own: the UI's script stays with the first.
        m_script_core.m_files["client_game.script"] = kGameScript;
        m_game_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_game_compiler->CompileFile("client_game.script", "", "", &globals), 1);
        m_game->AttachScript(m_game_compiler.get(), std::move(globals));
    }
    // An input action of the code through the game's action-begin handler → its answer.
    int Action(int32_t code)
    {
        t_input_action action;
        action.action = code;
        const t_input_action* pointer = &action;
        CGameObjectEvent event;
        std::memcpy(event.payload, &pointer, sizeof(pointer));
        return m_game->GetEventHandler(GHS_INPUT_ACTION_BEGIN)->Handle(&event);
    }
    // "LoadMission" of the empty level, its frame, then fire.
    void Play()
    {
        Call("LoadMission", {CScriptValue::String("empty.scn_txt"), CScriptValue::Int(1), CScriptValue::Int(2)});
        m_game->Frame(1);
        ASSERT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE);
        Action(CCustomGame::kFireAction);
        ASSERT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
        Errors();
    }
    // Calls a script function of the game → its result (an int or bool).
    int32_t Call(const char* name, std::initializer_list<CScriptValue> list)
    {
        return CallExportByName(*m_game, name, list).value.i;
    }
    std::string Errors()
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            if (line.first == kColourError)
                all += line.second + "\n";
        m_console.m_lines.clear();
        return all;
    }

    fixture::TempDir m_root;
    CHeadlessPlatformServices m_services;
    CRecordingDraw m_draw;
    game_test::CGameScriptCore m_script_core;
    std::unique_ptr<CSimscriptCompiler> m_compiler, m_game_compiler;
    std::unique_ptr<CGameplayCore> m_engine;
    std::unique_ptr<CDDE_Server> m_dde;
    CBaseObject m_dde_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    std::unique_ptr<CCustomGame> m_game;
};

TEST_F(CustomGameTest, TheMainLoopStartsTheUIWithItsMainMenu)
{
    EXPECT_EQ(Global("menus"), 1);
    EXPECT_EQ(m_game->GetUIMgr(), m_game->GetUI());
    EXPECT_EQ(QueryCoreIface<CGamePlayIface>(m_game.get()), static_cast<CGamePlayIface*>(m_game.get()));
    EXPECT_EQ(m_game->GetPlayerProfile(), static_cast<CPlayerProfileIface*>(m_game->GetProfile()));
    EXPECT_EQ(m_game->GetProgressKeeper(), static_cast<CGameProgressKeeper*>(m_game->GetProfile()));
    EXPECT_EQ(m_game->IsGameplayRunning(), 0);
}

TEST_F(CustomGameTest, AMissingWhiteTextureIsReportedAndTheMainLoopGoesOn)
{
    std::filesystem::remove(m_root / "DATA/TEXTURES/white.tga");
    MakeGame(nullptr);
    EXPECT_EQ(Errors(), "Texture \"DATA\\TEXTURES\\white.tga\" does not load: the screen plane goes without it\n");
    EXPECT_EQ(Global("menus"), 1);
}

TEST_F(CustomGameTest, LoadMissionTakesNumbersAsIntOrFloatAndLoadsOnTheNextFrame)
{
    EXPECT_EQ(Call("LoadMission", {CScriptValue::String("empty.scn_txt"), CScriptValue::Float(2.0f),
                                   CScriptValue::Int(1)}),
              1);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_LOAD_MISSION);
    EXPECT_EQ(m_game->GetChapter(), 2);
    EXPECT_EQ(m_game->GetLevel(), 1);
    EXPECT_EQ(m_engine->GetScene(), nullptr) << "not before the next frame";

    m_game->Frame(1);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE);
    EXPECT_NE(m_engine->GetScene(), nullptr);
    EXPECT_EQ(Global("game_menus"), 2) << "C_GameMenu 1 as the scene loaded";
    EXPECT_EQ(Global("loaded"), 0);
    EXPECT_EQ(Global("menus"), 1);
    EXPECT_EQ(Errors(), kLevelErrors);
    // Game play runs only with a player in the level: not behind the press-fire screen, and on
    // this level without a player not after fire either.
    EXPECT_EQ(m_game->IsGameplayRunning(), 0);
    Action(CCustomGame::kFireAction);
    EXPECT_EQ(Global("game_menus"), 23);
    EXPECT_EQ(m_game->IsGameplayRunning(), 0) << "a level without a player";

    EXPECT_EQ(Call("ExitMission", {}), 1);
    EXPECT_NE(m_engine->GetScene(), nullptr);
    m_game->Frame(1);
    EXPECT_EQ(m_engine->GetScene(), nullptr);
    EXPECT_EQ(m_game->IsGameplayRunning(), 0);
    EXPECT_EQ(Global("menus"), 2);
}

// Each request made in a running level, carried out on the next frame (the credits on the one
// after): the UI script's hooks that ran, and the level gone or kept.
TEST_F(CustomGameTest, TheRequestsOfARunningLevelRunOnTheNextFrame)
{
    const struct {
        const char* what;
        std::vector<const char*> calls;  // script functions of the game, in order
        int32_t answer;                  // what C_MissionComplete answers
        int frames;
        const char* global;  // the UI global that shows the request ran, and its value
        int32_t value;
        int32_t menus;  // C_MainMenu raised
        bool level_kept;
    } kCases[] = {
        {"exit", {"ExitMission"}, 0, 1, "credits", 0, 1, false},
        {"exit with credits", {"ScheduleCredits", "ExitMission"}, 0, 2, "credits", 1, 1, false},
        {"the schedule is used up", {"ExitMission"}, 0, 1, "credits", 0, 1, false},
        {"mission complete, refused", {"MissionComplete"}, 0, 1, "complete", 12, 1, false},
        {"mission complete, accepted", {"MissionComplete"}, 1, 1, "complete", 12, 0, false},
        {"epilog", {"ScheduleEpilog"}, 0, 1, "epilogs", 1, 0, true},
        {"the later request wins", {"ScheduleEpilog", "ExitMission"}, 0, 1, "epilogs", 0, 1, false},
    };
    for (const auto& test : kCases) {
        Play();
        m_game->GetUI()->ExecuteCmdString(("{ global.credits = 0; global.complete = 0; global.epilogs = 0; "
                                           "global.complete_answer = " + std::to_string(test.answer) + "; }")
                                              .c_str(),
                                          nullptr, 0, nullptr);
        const int32_t menus = Global("menus");
        for (const char* call : test.calls)
            EXPECT_EQ(Call(call, {}), 1) << test.what;
        EXPECT_NE(m_engine->GetScene(), nullptr) << test.what << ": not before the next frame";
        m_game->Frame(1);
        if (test.frames == 2) {
            EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_CREDITS) << test.what;
            EXPECT_EQ(Global("credits"), 0) << test.what;
            m_game->Frame(1);
        }
        EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE) << test.what;
        EXPECT_EQ(Global(test.global), test.value) << test.what;
        EXPECT_EQ(Global("menus") - menus, test.menus) << test.what;
        EXPECT_EQ(m_engine->GetScene() != nullptr, test.level_kept) << test.what;
        EXPECT_EQ(Errors(), "") << test.what;
    }

    // A save index without a record changes nothing: the level plays on.
    Play();
    m_game->RequestLoadSave(-1);
    m_game->Frame(1);
    EXPECT_NE(m_engine->GetScene(), nullptr);
    EXPECT_EQ(m_game->IsPaused(), 0);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);

    // A map handed to the UI script once the level has ended.
    Play();
    EXPECT_EQ(Call("EnforcedMapLoad", {CScriptValue::Int(7)}), 1);
    m_game->Frame(1);
    EXPECT_EQ(Global("wrap"), 7);
    EXPECT_EQ(m_engine->GetScene(), nullptr);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
}

// A save asked for while the level starts is written in the load's frame, after the start; one
// asked for during play is written by the next update (in the frame's update, before physics).
TEST_F(CustomGameTest, ASaveAskedForDuringTheLevelStartIsWrittenInTheSameFrame)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    Flow()->m_save_at_start = 1;
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    ASSERT_NE(m_game->GetProfile()->GetSaveFileName(2), nullptr) << "the auto save";
    EXPECT_TRUE(std::filesystem::exists(HostPath(m_game->GetProfile()->GetSaveFileName(2))));
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE);
    Action(CCustomGame::kFireAction);

    ASSERT_EQ(m_game->GetProfile()->RequestSave(3, 0, 0), 1);
    EXPECT_EQ(m_game->GetProfile()->GetNumberedSaveCount(), 0) << "not before the update";
    EXPECT_EQ(m_game->ProcessGameEvents(1.0f, 0.1f), 1);
    ASSERT_NE(m_game->GetProfile()->GetSaveFileName(3), nullptr);
    EXPECT_TRUE(std::filesystem::exists(HostPath(m_game->GetProfile()->GetSaveFileName(3))));
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
}

// Direct start: the level loads as the main loop begins, the next frame passes the press-fire
// screen without input, and leaving the level either way ends the main loop.
TEST_F(CustomGameTest, ADirectStartPlaysAtOnceAndItsEndQuits)
{
    for (const char* ending : {"ExitMission", "MissionComplete"}) {
        MakeGame("empty.scn_txt");
        EXPECT_EQ(Global("game_menus"), 23) << "C_GameMenu 1 and 2 as the level loads";
        EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE);
        m_game->Frame(1);
        EXPECT_EQ(Global("game_menus"), 233) << "the press-fire screen's C_GameMenu 2";
        EXPECT_EQ(m_game->IsPaused(), 0);
        EXPECT_EQ(m_game->IsQuitting(), 0);
        Call(ending, {});
        m_game->Frame(1);
        EXPECT_EQ(m_game->IsQuitting(), 1) << ending;
        EXPECT_EQ(Global("menus"), 0) << ending;
        EXPECT_EQ(m_engine->GetScene(), nullptr) << ending;
    }
    Errors();
    MakeGame("none.scn_txt");
    EXPECT_EQ(Errors(), "Direct start: scene \"none.scn_txt\" does not load\n");
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
}

// Behind the press-fire screen every action is swallowed but fire, which starts play: C_GameMenu
// 2, pause left, the fresh level's music and difficulty events in their order. The per-level
// factor is kept across levels.
TEST_F(CustomGameTest, ThePressFireScreenWaitsForFire)
{
    AttachGameScript();
    EXPECT_EQ(Call("SetPerLevelDifficulty", {CScriptValue::Float(0.5f)}), 1);
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    for (int32_t code : {0, 1, CCustomGame::kFireAction - 1, CCustomGame::kFireAction + 1}) {
        EXPECT_EQ(Action(code), 1) << code;
        EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE) << code;
    }
    EXPECT_EQ(m_game->IsPaused(), 1);
    EXPECT_EQ(Global("events", m_game.get()), 0);
    EXPECT_EQ(Action(CCustomGame::kFireAction), 1);
    EXPECT_EQ(Global("game_menus"), 23);
    EXPECT_EQ(Global("events", m_game.get()), 123);
    EXPECT_EQ(m_game->IsPaused(), 0);
    CCustomGameSettings& settings = m_game->GetSettings();
    EXPECT_EQ(settings.Var(CCustomGameSettings::CGV_MUSIC_TYPE).AsInt(), 1);
    EXPECT_EQ(settings.Var(CCustomGameSettings::CGV_LAST_ATTACK_TO_PLAYER_TIME).AsFloat(), -1000.0f);
    EXPECT_NE(std::find(m_engine->m_commands.begin(), m_engine->m_commands.end(),
                        "normal_camera_mode_new_nonintepolating"),
              m_engine->m_commands.end());

    Call("ExitMission", {});
    m_game->Frame(1);
    EXPECT_EQ(Global("ends", m_game.get()), 1) << "OnSimulationEnd";
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    Action(CCustomGame::kFireAction);
    EXPECT_FLOAT_EQ(m_game->GetPlayerDamageFactor(), 0.12f * 0.5f);
    Errors();
}

// Neither the fire that passes the press-fire screen nor any action while the level is paused (the
// in-level menu over it) reaches the client game and its player; Escape in play pauses the level and
// raises the in-level menu (C_GameMenu 3), once; the menu's "Pause(FALSE)" plays on.
TEST_F(CustomGameTest, EscapeInPlayOpensTheInLevelMenuAndAPausedLevelTakesNoAction)
{
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    for (int32_t code : {CCustomGame::kEscapeAction, CCustomGame::kFireAction})
        Action(code);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
    EXPECT_EQ(Flow()->m_client_actions, std::vector<int32_t>{}) << "Escape and the fire of the press-fire screen";
    EXPECT_EQ(Global("game_menus"), 23);

    Action(CCustomGame::kFireAction);
    EXPECT_EQ(Flow()->m_client_actions, std::vector<int32_t>{CCustomGame::kFireAction}) << "fire in play";
    Flow()->m_client_actions.clear();
    Action(CCustomGame::kEscapeAction);
    EXPECT_EQ(m_game->IsPaused(), 1);
    EXPECT_EQ(Global("game_menus"), 234);
    for (int32_t code : {CCustomGame::kFireAction, CCustomGame::kEscapeAction, int32_t(191)})
        Action(code);
    EXPECT_EQ(Flow()->m_client_actions, std::vector<int32_t>{}) << "actions over the paused level";
    EXPECT_EQ(Global("game_menus"), 234) << "the menu opens once";
    EXPECT_EQ(CallExportByName(*m_game, "Pause", {CScriptValue::Bool(0)}).value.i, 1);
    EXPECT_EQ(m_game->IsPaused(), 0);
    Action(CCustomGame::kFireAction);
    EXPECT_EQ(Flow()->m_client_actions, std::vector<int32_t>{CCustomGame::kFireAction}) << "play goes on";
    EXPECT_EQ(Errors(), kLevelErrors);
}

// The load pauses music and sounds; fire resumes what the load paused, the music over 1.5 s, and
// leaves muted what was muted before.
TEST_F(CustomGameTest, ThePressFireScreenResumesTheAudioTheLoadPaused)
{
    const struct {
        int32_t music_muted, sounds_muted;
        std::vector<std::string> fades;
        int sounds_after;
    } kCases[] = {
        {0, 0, {"mute 1 0.00", "mute 0 1.50"}, 0},
        {1, 0, {"mute 1 0.00"}, 0},
        {0, 1, {"mute 1 0.00", "mute 0 1.50"}, 1},
    };
    for (const auto& test : kCases) {
        CSettingsSound sound(m_engine.get());
        m_engine->m_sound = &sound;
        sound.m_music.m_muted = test.music_muted;
        sound.m_suspended = test.sounds_muted;
        Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
        m_game->Frame(1);
        EXPECT_EQ(sound.m_music.m_muted, 1);
        EXPECT_EQ(sound.m_suspended, 1) << "the load mutes the sounds";
        Action(CCustomGame::kFireAction);
        EXPECT_EQ(sound.m_music.m_lines, test.fades) << test.music_muted << test.sounds_muted;
        EXPECT_EQ(sound.m_music.m_muted, test.music_muted);
        EXPECT_EQ(sound.m_suspended, test.sounds_after);
        Call("ExitMission", {});
        m_game->Frame(1);
        m_engine->m_sound = nullptr;
    }
    Errors();
}

// The scene is drawn only while a level plays with no request pending but a save: not behind the
// press-fire screen, nor when a request is about to end the level.
TEST_F(CustomGameTest, TheSceneIsDrawnOnlyWhileALevelPlays)
{
    CRecordingRendDevice device;
    std::vector<CBaseObject*>& scenes = m_engine->m_renderer.m_scenes;
    const auto drawn = [&] {
        scenes.clear();
        m_game->Render(0.0f, 0.0f);
        return scenes.size() == 1 && scenes[0] && scenes[0] == m_engine->GetScene();
    };
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    ASSERT_NE(m_engine->GetScene(), nullptr);
    m_game->AttachDevice(&device);
    EXPECT_FALSE(drawn()) << "behind the press-fire screen";
    Action(CCustomGame::kFireAction);
    EXPECT_TRUE(drawn());
    m_game->RequestSave(3, 0, 0);
    EXPECT_TRUE(drawn()) << "a save pending";
    m_game->RequestExitMission();
    EXPECT_FALSE(drawn()) << "the exit pending";
    EXPECT_EQ(m_game->IsRenderingDisabled(), 0);
    m_game->SetRenderingDisabled(1);
    m_game->RequestSave(3, 0, 0);
    EXPECT_FALSE(drawn()) << "rendering switched off";
    EXPECT_EQ(m_game->IsRenderingDisabled(), 1);
    m_game->SetRenderingDisabled(0);
    Errors();
}

// The loading screen: the title and the pulsing "loading" line while a level loads, the
// press-fire line behind it; its own frame clears to the loading colour.
TEST_F(CustomGameTest, TheLoadingScreenDrawsTheTitleAndItsLine)
{
    CRecording2D gfx;
    CRecordingRendDevice device;
    m_game->SetOverlay2D(&gfx);
    m_game->AttachDevice(&device);
    m_engine->m_strings.m_texts = {
        {"STR_LOADING", u"Loading"}, {"STR_PRESS_FIRE", u"Press fire"}, {"T1", u"Chapter"}, {"T2", u"Dock"}};
    m_game->GetUI()->SetLoadingScreen("none.tga", "T1", "T2");
    const struct {
        float real_time;
        const char* line;
    } kCases[] = {
        {0.0f, "text 95BEBDB2 449,685 Loading"},
        {1.5707964f, "text C7BEBDB2 449,685 Loading"},
        {3.1415927f, "text F9BEBDB2 449,685 Loading"},
    };
    for (const auto& test : kCases) {
        Flow()->m_real_time = test.real_time;
        gfx.m_calls.clear();
        EXPECT_EQ(m_game->DrawLoadingScreen(0), 1);
        EXPECT_NE(std::find(gfx.m_calls.begin(), gfx.m_calls.end(), "text FFBEBDB2 386,99 Chapter - Dock"),
                  gfx.m_calls.end());
        EXPECT_NE(std::find(gfx.m_calls.begin(), gfx.m_calls.end(), test.line), gfx.m_calls.end())
            << test.real_time;
    }
    EXPECT_TRUE(device.Lines("Clear").empty());
    m_game->DrawLoadingScreen(1);
    EXPECT_EQ(device.Lines("Clear"), std::vector<std::string>{"Clear 0x3 61 85 55 255 1 0"});

    m_game->DetachDevice(&device);
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    gfx.m_calls.clear();
    CGameObjectEvent event;
    EXPECT_EQ(m_game->GetEventHandler(GHS_POST_RENDER)->Handle(&event), 1);
    EXPECT_NE(std::find(gfx.m_calls.begin(), gfx.m_calls.end(), "text FFBEBDB2 422,685 Press fire"),
              gfx.m_calls.end());
    m_game->SetOverlay2D(nullptr);
    Errors();
}

// Line queries on the empty level with boxes along x: the player's box (saved flag 0x800000)
// blocks sight only in mode 1; a wall blocks both unless it is ignored; a shot finds the nearest.
TEST_F(CustomGameTest, SightLinesPassThePlayerOnlyInMode0)
{
    const Vec3 eye(0.0f, 0.5f, 0.5f), target(20.0f, 0.5f, 0.5f);
    EXPECT_EQ(m_game->TestVisibilityLine(0, nullptr, eye, nullptr, target), 0) << "no scene";
    Play();
    auto* scene = dynamic_cast<CScene*>(m_engine->GetScene());
    ASSERT_NE(scene, nullptr);
    const auto box = [&](const char* name, float x, uint32_t flags) {
        auto* node = NewSceneObject<scene_support::CBoxNode>(scene);
        node->SetName(name);
        node->SetBox(Vec3(x, 0.0f, 0.0f), Vec3(x + 1.0f, 1.0f, 1.0f));
        node->SetSysFlags(flags);
        EXPECT_EQ(scene->AddObject(node), 1);
        node->EstablishSceneLinks();  // into the level's subdivision
        return node;
    };
    box("player", 4.0f, 0x800000);
    // Every query counts one call of its AI counter, refused modes and queries without a scene too.
    const CPerfMonitor* counter = GetPerfMonitorMgr()->Find("CCustomGame_TestVisibilityLine", "AI");
    ASSERT_NE(counter, nullptr);
    const uint32_t samples = counter->m_samples;
    const struct {
        int32_t mode;
        int32_t clear;
    } kPlayerOnly[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}};
    for (const auto& test : kPlayerOnly)
        EXPECT_EQ(m_game->TestVisibilityLine(test.mode, nullptr, eye, nullptr, target), test.clear) << test.mode;
    EXPECT_EQ(counter->m_samples, samples + 4);
    CBaseObject* wall = box("wall", 8.0f, 0);
    EXPECT_EQ(m_game->TestVisibilityLine(0, nullptr, eye, nullptr, target), 0);
    EXPECT_EQ(m_game->TestVisibilityLine(0, nullptr, eye, wall, target), 1);

    CBaseObject* hit = nullptr;
    Vec3 point;
    ASSERT_EQ(m_game->RayQueryHit(eye, Vec3(1.0f, 0.0f, 0.0f), 20.0f, nullptr, &hit, &point), 1);
    ASSERT_NE(dynamic_cast<CSceneObject*>(hit), nullptr);
    EXPECT_STREQ(dynamic_cast<CSceneObject*>(hit)->GetName(), "player");
    EXPECT_FLOAT_EQ(point.x, 4.0f);
    Errors();
}

// The use pick along the camera's view on the empty level: the first box the ray meets counts, and
// only when a usable passive object is bound to it; an ignored box lets the ray through.
TEST_F(CustomGameTest, TheUsePickAnswersTheFirstHitOnlyWhenItIsAUsablePassiveObject)
{
    EXPECT_EQ(m_game->PickUsableObject(20.0f, nullptr), nullptr) << "no scene";
    Play();
    auto* scene = dynamic_cast<CScene*>(m_engine->GetScene());
    ASSERT_NE(scene, nullptr);
    std::vector<std::unique_ptr<CCustomPassiveObject>> passives;
    const auto box = [&](const char* name, float x, int usable) {
        auto* node = NewSceneObject<scene_support::CBoxNode>(scene);
        node->SetName(name);
        node->SetBox(Vec3(x, 0.0f, 0.0f), Vec3(x + 1.0f, 1.0f, 1.0f));
        EXPECT_EQ(scene->AddObject(node), 1);
        node->EstablishSceneLinks();
        if (usable >= 0) {
            auto& passive = passives.emplace_back(std::make_unique<CCustomPassiveObject>(m_game.get(), node));
            passive->Global(CCustomPassiveObject::PG_USABLE_OBJECT).BindInt("usable_object", passive.get(), usable);
            node->BindGameObject(passive.get());
        }
        return node;
    };
    CSceneObject* plain = box("plain", 4.0f, -1);
    CSceneObject* used_up = box("used_up", 8.0f, 0);
    CSceneObject* lever = box("lever", 12.0f, 1);
    CCamera* camera = m_game->GetCamera();
    camera->SetLookAt(Vec3(0.0f, 0.5f, 0.5f), Vec3(20.0f, 0.5f, 0.5f), 0.0f, nullptr);
    EXPECT_EQ(m_game->PickUsableObject(20.0f, nullptr), nullptr) << "a box without a game object first";
    EXPECT_EQ(m_game->PickUsableObject(20.0f, plain), nullptr) << "then a passive object that is not usable";
    EXPECT_EQ(m_game->PickUsableObject(20.0f, used_up), nullptr) << "one ignored object only";
    camera->SetLookAt(Vec3(10.0f, 0.5f, 0.5f), Vec3(20.0f, 0.5f, 0.5f), 0.0f, nullptr);
    EXPECT_EQ(m_game->PickUsableObject(3.0f, nullptr), passives[1].get());
    EXPECT_EQ(m_game->PickUsableObject(1.5f, nullptr), nullptr) << "beyond the distance";
    camera->SetLookAt(Vec3(10.0f, 0.5f, 0.5f), Vec3(0.0f, 0.5f, 0.5f), 0.0f, nullptr);
    EXPECT_EQ(m_game->PickUsableObject(20.0f, nullptr), nullptr) << "looking back at the used-up one";
    for (CSceneObject* node : {used_up, lever})
        node->BindGameObject(nullptr);
    Errors();
}

// The game-play cameras: a bad kind or id 0 is refused; the controller the game pushed is popped
// before the next, and by PopCustomCamera.
TEST_F(CustomGameTest, TheCustomCameraReplacesTheOneTheGamePushed)
{
    Play();
    auto* scene = dynamic_cast<CScene*>(m_engine->GetScene());
    ASSERT_NE(scene, nullptr);
    auto* target = dynamic_cast<CSceneObject*>(scene->CreateByFactory("helper"));
    ASSERT_NE(target, nullptr);
    target->SetName("target");
    target->SetId(5);
    ASSERT_EQ(scene->AddObject(target), 1);
    CCameraController* const before = m_game->GetCameraController();
    EXPECT_EQ(m_game->SetCustomCamera(3, 5), 0);
    EXPECT_EQ(m_game->SetCustomCamera(-1, 5), 0);
    EXPECT_EQ(m_game->SetCustomCamera(0, 0), 0);
    EXPECT_EQ(m_game->GetCameraController(), before);
    const char* const kNames[3] = {"CCustomGame_3rd_person_camctrl_#", "CCustomGame_1st_person_camctrl_#",
                                   "CCustomGame_follow_camera_#"};
    for (int32_t kind : {2, 0, 1}) {
        ASSERT_EQ(m_game->SetCustomCamera(kind, 5), 1) << kind;
        ASSERT_NE(m_game->GetCameraController(), before);
        EXPECT_EQ(std::string(m_game->GetCameraController()->GetName()).rfind(kNames[kind], 0), 0u) << kind;
    }
    EXPECT_EQ(m_game->PopCustomCamera(), 1);
    EXPECT_EQ(m_game->GetCameraController(), before) << "each controller popped before the next";
    EXPECT_EQ(m_game->PopCustomCamera(), 0);
    Errors();
}

// The sound options write their globals and reach the sound system when there is one; without
// one the volumes answer 1 and game sounds count as played, at the game's point.
TEST_F(CustomGameTest, TheSoundOptionsWriteTheirGlobalsAndReachTheSoundSystem)
{
    AttachGameScript();
    EXPECT_FLOAT_EQ(m_game->GetMasterVolume(), 1.0f);
    EXPECT_FLOAT_EQ(m_game->GetMusicVolume(), 1.0f);
    EXPECT_EQ(m_game->PlaySoundAt("none", Vec3(1.0f, 2.0f, 3.0f)), 1);
    Vec3 point;
    m_game->GetListenerPoint()->GetPosition(nullptr, 0, &point);
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_EQ(point.z, 3.0f);
    m_game->SetSoundsEnabled(0);
    EXPECT_EQ(m_game->GetSoundsEnabled(), 0);

    CSettingsSound sound(m_engine.get());
    m_engine->m_sound = &sound;
    m_game->SetSoundsEnabled(0);
    EXPECT_EQ(sound.m_suspended, 1);
    m_game->SetSoundsEnabled(1);
    EXPECT_EQ(sound.m_suspended, 0);
    EXPECT_EQ(m_game->GetSoundsEnabled(), 1);
    m_game->SetEaxEnabled(0);
    EXPECT_EQ(sound.m_eax, 0);
    EXPECT_EQ(m_game->GetEaxEnabled(), 0);
    m_game->SetMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(m_game->GetMasterVolume(), 0.25f);
    m_game->SetEnvironmentVolume(0.5f);
    m_game->SetVoicesVolume(0.75f);
    EXPECT_FLOAT_EQ(sound.m_environment, 0.5f);
    EXPECT_FLOAT_EQ(sound.m_voices, 0.75f);
    EXPECT_FLOAT_EQ(m_game->GetEnvironmentVolume(), 0.5f);
    EXPECT_FLOAT_EQ(m_game->GetVoicesVolume(), 0.75f);
    m_game->SetMusicEnabled(0);
    EXPECT_EQ(m_game->GetMusicEnabled(), 0);
    if (CMusicSystem* music = sound.GetMusicSystem()) {
        EXPECT_EQ(music->IsMusicMuted(), 1);
    }
    m_engine->m_sound = nullptr;
    Errors();
}

TEST_F(CustomGameTest, AMissionBeginsLookingFromItsStartCamera)
{
    Call("LoadMission", {CScriptValue::String("empty.scn_txt"), CScriptValue::Int(0), CScriptValue::Int(0)});
    m_game->Frame(1);
    auto* scene = dynamic_cast<CScene*>(m_engine->GetScene());
    ASSERT_NE(scene, nullptr);
    Errors();
    const Vec3 before = m_game->GetCamera()->GetPosition();
    EXPECT_EQ(m_game->StartView(), 0) << "a level without a start camera";
    EXPECT_EQ(m_game->GetCamera()->GetPosition().x, before.x);

    // A placed "camera_start" at (1, 2, 3) whose z axis points along -x.
    auto* start = dynamic_cast<CSceneObject*>(scene->CreateByFactory("helper"));
    ASSERT_NE(start, nullptr);
    start->SetName("camera_start");
    Matrix44 placement;
    placement.SetIdentity();
    const float axes[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};  // x, y, z axes as columns
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            placement.m[4 * row + column] = axes[column][row];
    placement.m[3] = 1.0f, placement.m[7] = 2.0f, placement.m[11] = 3.0f;
    start->SetLocalTM(placement, 0);
    ASSERT_EQ(scene->AddObject(start), 1);
    EXPECT_EQ(m_game->StartView(), 1);
    const Vec3 eye = m_game->GetCamera()->GetPosition();
    const Vec3 direction = Vec3GetNormalized(m_game->GetCamera()->GetDirection());
    EXPECT_NEAR(eye.x, 1.0f, 1e-5f);
    EXPECT_NEAR(eye.y, 2.0f, 1e-5f);
    EXPECT_NEAR(eye.z, 3.0f, 1e-5f);
    EXPECT_NEAR(direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
}

TEST_F(CustomGameTest, BadParametersAndMissingScenesAreReportedAndGoBackToTheMenu)
{
    EXPECT_EQ(Call("LoadMission", {CScriptValue::Int(3), CScriptValue::Int(0), CScriptValue::Int(0)}), 0);
    EXPECT_EQ(Call("LoadMission", {CScriptValue::String("empty.scn_txt"), CScriptValue::String("x"),
                                   CScriptValue::Int(0)}),
              0);
    EXPECT_EQ(Call("LoadMission", {CScriptValue::String("empty.scn_txt"), CScriptValue::Int(0),
                                   CScriptValue::Bool(1)}),
              0);
    EXPECT_EQ(Errors(), "Error: Script function \"LoadMission\" - bad param 0 type\n"
                        "Error: Script function \"LoadMission\" - bad param 1 type\n"
                        "Error: Script function \"LoadMission\" - bad param 2 type\n");
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);

    // Chapter and level may be left out (0); a later request replaces an earlier one; a scene that
    // does not load goes back to the menu.
    Call("ExitMission", {});
    EXPECT_EQ(Call("LoadMission", {CScriptValue::String("none.scn_txt")}), 1);
    m_game->Frame(1);
    EXPECT_EQ(Errors(), "Mission \"none.scn_txt\" does not load\n");
    EXPECT_EQ(Global("menus"), 2);
    EXPECT_EQ(Global("game_menus"), 0);
    EXPECT_EQ(m_engine->GetScene(), nullptr);
}

TEST_F(CustomGameTest, RawInputGoesToTheUIFirstAndTheOverlayDrawsIt)
{
    EXPECT_STREQ(m_game->GetEventHandler(GHS_INPUT_EVENT)->GetName(), "CCustomGameOnCustomInputEvent");
    EXPECT_STREQ(m_game->GetEventHandler(GHS_POST_RENDER)->GetName(), "CCustomGameOnCustomPostRender");
    m_game->GetUI()->SetInputMode(CUIMgr::MODE_GRAB_ACTION_CODE);
    t_input_event input;
    input.type = INPUT_EVENT_KEY_DOWN;
    input.w[0] = 41;
    const t_input_event* pointer = &input;
    CGameObjectEvent event;
    std::memcpy(event.payload, &pointer, sizeof(pointer));
    m_game->GetEventHandler(GHS_INPUT_EVENT)->Handle(&event);
    EXPECT_EQ(Global("grabbed"), 41);

    m_draw.Take();
    EXPECT_EQ(m_game->GetEventHandler(GHS_POST_RENDER)->Handle(&event), 1);
    EXPECT_FALSE(m_draw.Take().empty()) << "the UI drew its frame";
}

// F5 and F9 go through the profile: without a level, behind the press-fire screen and in a level
// without a player (this one) the quick save is refused; the quick load only behind the press-fire
// screen. A numbered save goes under the user folder's saves; a full disk (the temporary file on
// /dev/full) keeps the previous save and its record and says so.
TEST_F(CustomGameTest, QuickSavesAreRefusedWithoutAPlayerAndAFullDiskKeepsTheOldSave)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    CCustomGameProfile* profile = m_game->GetProfile();
    profile->SetClock([] {
        std::tm moment{};
        moment.tm_year = 106, moment.tm_mon = 2, moment.tm_mday = 2, moment.tm_hour = 9, moment.tm_min = 5;
        moment.tm_sec = 3;
        return moment;
    });
    EXPECT_EQ(m_game->ProgressSave(), 0) << "no mission";
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    EXPECT_EQ(m_game->ProgressSave(), 0) << "behind the press-fire screen";
    EXPECT_EQ(m_game->ProgressRestore(), 0);
    Action(CCustomGame::kFireAction);
    Errors();
    EXPECT_EQ(m_game->ProgressSave(), 0) << "no player";
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);

    ASSERT_EQ(profile->RequestSave(3, 0, 0), 1);
    ASSERT_EQ(m_game->ProcessGameEvents(1.0f, 0.1f), 1);
    const std::string engine_path = profile->GetSavesFolder() + "\\save_2006_3_2_9_5_3.save";
    ASSERT_STREQ(profile->GetSaveFileName(3), engine_path.c_str());
    const std::string path = HostPath(engine_path.c_str());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path).parent_path().parent_path() / "player_profile"));

    std::ifstream saved(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The next save of that second is named "_2": its temporary file is the full disk.
    std::filesystem::create_symlink("/dev/full", path.substr(0, path.size() - 5) + "_2.save.tmp");
    m_console.m_lines.clear();
    ASSERT_EQ(profile->RequestSave(3, 0, 0), 1);
    m_game->ProcessGameEvents(2.0f, 0.1f);
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), before);
    EXPECT_STREQ(profile->GetSaveFileName(3), engine_path.c_str()) << "the record stays";
    EXPECT_NE(Errors().find("not written"), std::string::npos);
    EXPECT_EQ(profile->LoadSave(3), 1);
    m_game->Frame(1);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE) << Errors();
    EXPECT_EQ(Global("loaded"), 1) << "C_LoadFinished";
    Errors();
}

// An accepted auto save shows the UI's game-saved message until its timeout has passed in game
// time.
TEST_F(CustomGameTest, AnAutoSaveShowsTheGameSavedMessageUntilItsTimeout)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/saved.ui", "label {\n    ID saved_msg \"\"\n}\n");
    MakeGame(nullptr);
    m_script_core.m_files["client_game.script"] =
        "variables G { string on_screen_msg_game_saved_id = \"saved_msg\"; "
        "float on_screen_msg_game_saved_timeout = 2; }\n";
    m_game_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(m_game_compiler->CompileFile("client_game.script", "", "", &globals), 1);
    m_game->AttachScript(m_game_compiler.get(), std::move(globals));
    CUICtrlBase* message = m_game->GetUI()->GetControl("saved_msg");
    ASSERT_NE(message, nullptr);
    message->SetVisible(0, 0.0f);

    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    Action(CCustomGame::kFireAction);
    ASSERT_EQ(Call("AutoSave", {}), 1) << Errors();
    EXPECT_TRUE(message->IsVisible());
    const float saved = m_game->GetTime();
    m_game->ProcessGameEvents(saved + 1.9f, 0.1f);
    EXPECT_TRUE(message->IsVisible());
    m_game->ProcessGameEvents(saved + 2.0f, 0.1f);
    EXPECT_FALSE(message->IsVisible());
    EXPECT_NE(m_game->GetProfile()->GetSaveFileName(2), nullptr);
    Errors();
}

// The moment of the test's saves: 2006-03-02 09:05, the second given.
std::tm SaveMoment(int second)
{
    std::tm moment{};
    moment.tm_year = 106, moment.tm_mon = 2, moment.tm_mday = 2, moment.tm_hour = 9, moment.tm_min = 5;
    moment.tm_sec = second;
    return moment;
}

// Three quick saves seconds apart: the first one's save and picture go, indices 0 and 1 are the
// third and the second. Three more in one second keep names of their own, so that the newest is
// never the file its replaced record deletes.
TEST_F(CustomGameTest, QuickSavesKeepTheNewestTwoWithTheirPictures)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    CCustomGameProfile* profile = m_game->GetProfile();
    int second = 1;
    profile->SetClock([&second] { return SaveMoment(second); });
    Play();
    CGrabDevice device;
    m_game->AttachDevice(&device);
    const auto quick_save = [&] {
        EXPECT_EQ(profile->RequestSave(-1, 1, 0), 1);
        EXPECT_EQ(m_game->ProcessGameEvents(1.0f, 0.1f), 1);
        return std::string(profile->GetSaveFileName(0));
    };
    std::vector<std::string> files;
    for (second = 1; second <= 3; ++second)
        files.push_back(quick_save());
    EXPECT_FALSE(std::filesystem::exists(HostPath(files[0].c_str())));
    EXPECT_FALSE(std::filesystem::exists(HostPath(SaveImageName(files[0]).c_str())));
    EXPECT_EQ(profile->GetSaveFileName(0), files[2]);
    EXPECT_EQ(profile->GetSaveFileName(1), files[1]);
    for (const auto& [file, picture] : {std::pair{files[1], "grab 2"}, std::pair{files[2], "grab 3"}}) {
        EXPECT_TRUE(std::filesystem::exists(HostPath(file.c_str()))) << file;
        EXPECT_EQ(fixture::ReadHostFile(HostPath(SaveImageName(file).c_str())), picture) << file;
    }
    EXPECT_EQ(std::string(profile->GetSaveImageName(0)), SaveImageName(files[2]));

    // A grab that fails leaves the save without a picture (the menus' stand-by one shows), never
    // with the grab an earlier save left behind.
    const std::string grabbed = HostPath((profile->GetSavesFolder() + "\\tmp_screenshot.jpg").c_str());
    fixture::WriteFile(grabbed, "an older grab");
    device.m_fail = 1;
    second = 4;
    const std::string unpictured = quick_save();
    EXPECT_EQ(std::string(profile->GetSaveImageName(0)), SaveImageName(unpictured)) << "the record names it";
    EXPECT_FALSE(std::filesystem::exists(HostPath(SaveImageName(unpictured).c_str())));
    EXPECT_FALSE(std::filesystem::exists(grabbed));
    device.m_fail = 0;

    second = 9;
    std::vector<std::string> same;
    for (int i = 0; i < 3; ++i)
        same.push_back(quick_save());
    EXPECT_EQ(same[0].substr(same[0].size() - 24), "save_2006_3_2_9_5_9.save");
    EXPECT_NE(same[1], same[0]);
    EXPECT_NE(same[2], same[1]);
    EXPECT_TRUE(std::filesystem::exists(HostPath(same[2].c_str()))) << "the newest save was deleted";
    EXPECT_TRUE(std::filesystem::exists(HostPath(same[1].c_str())));
    EXPECT_EQ(profile->GetSaveFileName(0), same[2]);
    EXPECT_EQ(Errors(), "");
    m_game->DetachDevice(&device);
}

// An auto save asked for by a script during play gives the audio back once written; one asked for
// by a level's start leaves it to the press-fire screen.
TEST_F(CustomGameTest, AnAutoSaveDuringPlayResumesTheAudio)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    CSettingsSound sound(m_engine.get());
    m_engine->m_sound = &sound;
    Play();
    ASSERT_EQ(sound.m_music.m_muted, 0);
    ASSERT_EQ(Call("AutoSave", {}), 1);
    EXPECT_EQ(sound.m_music.m_muted, 1);
    EXPECT_EQ(sound.m_suspended, 1);
    m_game->ProcessGameEvents(1.0f, 0.1f);
    ASSERT_NE(m_game->GetProfile()->GetSaveFileName(2), nullptr);
    EXPECT_EQ(sound.m_music.m_muted, 0) << "the music stayed paused for the rest of the level";
    EXPECT_EQ(sound.m_suspended, 0);

    Flow()->m_save_at_start = 1;
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    EXPECT_EQ(sound.m_music.m_muted, 1) << "behind the press-fire screen";
    EXPECT_EQ(sound.m_suspended, 1);
    Action(CCustomGame::kFireAction);
    EXPECT_EQ(sound.m_music.m_muted, 0);
    EXPECT_EQ(sound.m_suspended, 0);
    m_engine->m_sound = nullptr;
    Errors();
}

// Two save requests before one update (the level script's auto save and a menu's numbered save):
// the audio the first paused is given back once the save is written; music the player had
// switched off stays off.
TEST_F(CustomGameTest, TwoSaveRequestsInOneUpdateGiveTheAudioBack)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    CSettingsSound sound(m_engine.get());
    m_engine->m_sound = &sound;
    Play();
    for (const int32_t music_off : {0, 1}) {
        sound.m_music.m_muted = music_off;
        ASSERT_EQ(Call("AutoSave", {}), 1);
        ASSERT_EQ(m_game->GetProfile()->RequestSave(3, 0, 0), 1);
        m_game->ProcessGameEvents(1.0f, 0.1f);
        EXPECT_NE(m_game->GetProfile()->GetSaveFileName(3), nullptr) << "the later request is written";
        EXPECT_EQ(sound.m_music.m_muted, music_off) << "the music stayed paused for the rest of the level";
        EXPECT_EQ(sound.m_suspended, 0);
    }
    m_engine->m_sound = nullptr;
    Errors();
}

// A save asked for while no level runs (the main menu's saves table, the console) is refused with
// its reason and pauses nothing; a save request that another request replaces before the update
// gives the audio back at once, so that the load that follows resumes it at its press-fire screen.
TEST_F(CustomGameTest, ASaveWithoutALevelIsRefusedAndAReplacedOneGivesTheAudioBack)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    CSettingsSound sound(m_engine.get());
    m_engine->m_sound = &sound;
    m_console.m_lines.clear();
    EXPECT_EQ(m_game->GetProfile()->RequestSave(3, 0, 0), 0) << "at the main menu";
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
    EXPECT_EQ(sound.m_music.m_muted, 0);
    EXPECT_EQ(sound.m_suspended, 0);
    const auto logged = [&](const std::string& text) {
        return std::any_of(m_console.m_lines.begin(), m_console.m_lines.end(),
                           [&](const auto& line) { return line.second.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Save refused: no level is running"));

    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    m_game->Frame(1);
    EXPECT_EQ(m_game->GetProfile()->RequestSave(3, 0, 0), 0) << "behind the press-fire screen";
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE);
    Action(CCustomGame::kFireAction);
    ASSERT_EQ(sound.m_music.m_muted, 0) << "the level plays with music";

    ASSERT_EQ(Call("AutoSave", {}), 1);
    EXPECT_EQ(sound.m_music.m_muted, 1);
    Call("LoadMission", {CScriptValue::String("empty.scn_txt")});
    EXPECT_EQ(sound.m_music.m_muted, 0) << "the replaced save gives the music back";
    EXPECT_EQ(sound.m_suspended, 0);
    m_game->Frame(1);
    Action(CCustomGame::kFireAction);
    EXPECT_EQ(sound.m_music.m_muted, 0) << "the next level plays without music";
    EXPECT_EQ(sound.m_suspended, 0);
    EXPECT_EQ(m_game->GetProfile()->GetSaveFileName(2), nullptr) << "the replaced save is not written";
    m_engine->m_sound = nullptr;
    Errors();
}

// A damaged save (cut to half, cut to 16 bytes, 32 bytes overwritten in its middle) loaded during
// play starts no level: no simulation and no scene stay, the audio is as before the load, one
// Error names the file and the main menu is back, from which the next mission plays with music.
TEST_F(CustomGameTest, ADamagedSaveStartsNoLevelAndReturnsToTheMenuWithTheAudioAsItWas)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    CSettingsSound sound(m_engine.get());
    m_engine->m_sound = &sound;
    Play();
    ASSERT_EQ(m_game->GetProfile()->RequestSave(3, 0, 0), 1);
    m_game->ProcessGameEvents(1.0f, 0.1f);
    ASSERT_NE(m_game->GetProfile()->GetSaveFileName(3), nullptr);
    const std::string file = m_game->GetProfile()->GetSaveFileName(3);
    const std::string path = HostPath(file.c_str());
    const std::string whole = fixture::ReadHostFile(path);
    ASSERT_GT(whole.size(), 128u);
    const size_t middle = whole.size() / 2;
    const struct {
        const char* what;
        std::string bytes;
    } kDamages[] = {
        {"cut to half", whole.substr(0, middle)},
        {"cut to 16 bytes", whole.substr(0, 16)},
        {"32 bytes overwritten in the middle",
         whole.substr(0, middle) + std::string(32, '\x5A') + whole.substr(middle + 32)},
    };
    for (const auto& damage : kDamages) {
        fixture::WriteFile(path, damage.bytes);
        const int32_t menus = Global("menus");
        ASSERT_EQ(m_game->GetProfile()->LoadSave(3), 1) << damage.what;
        m_game->Frame(1);
        EXPECT_EQ(m_game->IsSimulationStarted(), 0) << damage.what;
        EXPECT_EQ(m_engine->GetScene(), nullptr) << damage.what << ": a half-read level stayed";
        EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE) << damage.what;
        EXPECT_EQ(m_game->IsPaused(), 0) << damage.what;
        EXPECT_EQ(sound.m_music.m_muted, 0) << damage.what;
        EXPECT_EQ(sound.m_suspended, 0) << damage.what;
        EXPECT_EQ(Global("menus") - menus, 1) << damage.what << ": the main menu";
        std::istringstream errors(Errors());
        int naming = 0;
        for (std::string line; std::getline(errors, line);)
            naming += line.find(file) != std::string::npos;
        EXPECT_EQ(naming, 1) << damage.what;

        Play();
        EXPECT_EQ(sound.m_music.m_muted, 0) << damage.what << ": the next mission plays with music";
        EXPECT_EQ(sound.m_suspended, 0) << damage.what;
    }
    m_engine->m_sound = nullptr;
}

// The saves table of a menu shows a save asked for through it once the save is written, in the
// update after the request, without the menu being filled again.
TEST_F(CustomGameTest, ASavesTableShowsTheNewSaveOnceItIsWritten)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/saves.ui",
                       "label { ID row_0 \"\" }\nlabel { ID row_1 \"\" }\n"
                       "table { ID saves_table \"\" RowCount 2 \"\" { (Items) { (a) Item row_0 \"\" } "
                       "{ (b) Item row_1 \"\" } } }\n");
    MakeGame(nullptr);
    auto* table = dynamic_cast<CUICtrlTable*>(m_game->GetUI()->GetControl("saves_table"));
    ASSERT_NE(table, nullptr) << Errors();
    Play();
    ASSERT_EQ(m_game->GetUI()->ExecuteCmdString("{ InitSavesFromProfile(\"saves_table\", TRUE); }", nullptr, 0), 1);
    ASSERT_EQ(table->GetRowCount(), 4) << "two quick saves, the auto save, the empty slot";
    ASSERT_EQ(m_game->GetUI()->ExecuteCmdString("{ SaveToSlot(\"saves_table\", 3); }", nullptr, 0), 1);
    EXPECT_EQ(m_game->GetProfile()->GetNumberedSaveCount(), 0) << "not before the update";
    m_game->ProcessGameEvents(1.0f, 0.1f);
    ASSERT_NE(m_game->GetProfile()->GetSaveDescription(3), nullptr);
    ASSERT_EQ(table->GetRowCount(), 5) << "the new save's row and the empty slot after it";
    EXPECT_EQ(table->GetRow(3), std::u16string(m_game->GetProfile()->GetSaveDescription(3)));
    Errors();
}

// The game-state block in text form, and its read: the rules state, the HUD's records and the
// game time come back, script-driven slow motion ends; another token where one is expected is
// a syntax error.
TEST_F(CustomGameTest, TheGameStateBlockCarriesTheRulesStateTheHUDAndTheTime)
{
    Play();
    m_game->AddScreenTimer("clock", "countdown", 0, 30.0f, 1);
    m_game->GetHUD()->WriteObjective("STR_50", 0.0f, 3);
    m_game->SetCustomTimeScale(0.5f);
    ASSERT_EQ(m_game->IsUsingCustomTimeScale(), 1);
    m_game->SetTime(42.5f);
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_TRUE(m_game->WriteObject(&out, nullptr));
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    const std::string text(reinterpret_cast<const char*>(data), length);
    EXPECT_EQ(text.rfind("\"game_state\"\n{\n", 0), 0u) << text;
    const size_t time_at = text.find("\n// sim time\n");
    ASSERT_NE(time_at, std::string::npos) << text;
    EXPECT_FLOAT_EQ(std::stof(text.substr(time_at + 13)), 42.5f);
    EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");

    const auto read = [&](const std::string& bytes) {
        CSourceMem source;
        source.SetData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        CIStream in;
        in.OpenSource("state", &source, &g_TextLexer, 0);
        return m_game->ReadObject(&in, nullptr);
    };
    m_game->RemoveScreenTimers();
    m_game->GetHUD()->Reset();
    m_game->SetTime(1.0f);
    ASSERT_TRUE(read(text)) << Errors();
    EXPECT_NE(m_game->FindTimer(NameCrc("clock")), nullptr);
    EXPECT_EQ(m_game->GetHUD()->GetObjectives().status, 3);
    EXPECT_FLOAT_EQ(m_game->GetTime(), 42.5f);
    EXPECT_EQ(m_game->IsUsingCustomTimeScale(), 0) << "slow motion survived the load";
    EXPECT_EQ(Errors(), "");

    const struct {
        const char* from;
        const char* to;
    } breaks[] = {{"\"game_state\"\n{", "\"game_state\"\n("}, {"\n// sim time\n", "\n// sim time\n\"x\" "},
                  {"\"game_state\"", "game_state 1"}};
    for (const auto& broken : breaks) {
        std::string bad = text;
        bad.replace(bad.find(broken.from), std::strlen(broken.from), broken.to);
        EXPECT_FALSE(read(bad)) << broken.to;
        EXPECT_EQ(Errors(), "CCustomGame::Init: syntax error\n") << broken.to;
    }
}

// Loading a save keeps difficulty, subtitles and autoswap, and raises the blood event as it was
// before the load; the auto flag of the record is set only while the file is read.
TEST_F(CustomGameTest, LoadingASaveKeepsTheOptionsAndFlagsTheAutoSaveWhileReading)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    AttachGameScript();
    Play();
    m_game->GetProfile()->SetCurrentMission(4, 1);
    ASSERT_EQ(Call("AutoSave", {}), 1);
    m_game->ProcessGameEvents(1.0f, 0.1f);
    ASSERT_NE(m_game->GetProfile()->GetSaveFileName(2), nullptr);
    m_game->GetProfile()->SetCurrentMission(0, 0);
    m_game->SetDifficulty(2);
    m_game->SetSubtitles(0);
    m_game->SetAutoswap(1);
    m_game->SetBlood(0);
    ASSERT_EQ(m_game->IsBloodEnabled(), 0);
    EXPECT_EQ(m_game->IsLoadingAutoSave(), 0);

    ASSERT_EQ(m_game->GetProfile()->LoadSave(2), 1);
    m_game->Frame(1);
    EXPECT_EQ(Flow()->m_auto_while_loading, 1);
    EXPECT_EQ(m_game->IsLoadingAutoSave(), 0);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE) << Errors();
    EXPECT_EQ(Global("loaded"), 1);
    EXPECT_EQ(m_game->GetDifficulty(), 2);
    EXPECT_EQ(m_game->GetSubtitles(), 0);
    EXPECT_EQ(m_game->GetAutoswap(), 1);
    EXPECT_EQ(m_game->IsBloodEnabled(), 0) << "the file's blood setting came back";
    EXPECT_EQ(m_game->GetChapter(), 4);
    EXPECT_EQ(m_game->GetLevel(), 1);
    Errors();
}

// The options go into the profile and come back through the game's setters (blood as 0 or 1).
TEST_F(CustomGameTest, TheProfileCarriesTheOptions)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    AttachGameScript();
    m_game->SetDifficulty(3);
    m_game->SetSubtitles(0);
    m_game->SetAutoswap(1);
    m_game->GetSettings().Var(CCustomGameSettings::CGV_BLOOD).SetInt(2);
    m_game->SetEnvironmentVolume(0.25f);
    m_game->GetClientVar(CClientGame::CV_MOUSE_INVERTED).SetInt(1);
    ASSERT_EQ(m_game->GetProfile()->SaveProfile(), 1);

    m_game->SetDifficulty(0);
    m_game->SetSubtitles(1);
    m_game->SetAutoswap(0);
    m_game->SetBlood(0);
    m_game->SetEnvironmentVolume(1.0f);
    m_game->GetClientVar(CClientGame::CV_MOUSE_INVERTED).SetInt(0);
    ASSERT_EQ(m_game->GetProfile()->LoadProfile(), 1);
    EXPECT_EQ(m_game->GetDifficulty(), 3);
    EXPECT_EQ(m_game->GetSubtitles(), 0);
    EXPECT_EQ(m_game->GetAutoswap(), 1);
    EXPECT_EQ(m_game->GetSettings().Var(CCustomGameSettings::CGV_BLOOD).AsInt(), 1) << "blood 2 is written as 1";
    EXPECT_FLOAT_EQ(m_game->GetEnvironmentVolume(), 0.25f);
    EXPECT_EQ(m_game->GetClientVar(CClientGame::CV_MOUSE_INVERTED).AsInt(), 1);
    EXPECT_EQ(Errors(), "");
}

TEST_F(CustomGameTest, AsTheKernelsGameItsLoggedConsoleLinesAreNotHandedBackToIt)
{
    // The output channels hand a logged line to the kernel's game, which prints it on its console:
    // the running game is that game, and must not take its own line again (it did, without end).
    m_core.m_game = m_game.get();
    m_game->GetClientVar(CClientGame::CV_LOG_CONSOLE_OUTPUT).SetInt(1);
    m_game->Print(0xFFFFFF, "once");
    EXPECT_STREQ(m_game->GetConsole()->GetNewestLine()->text, "once");
    m_core.m_game = &m_console;
}

// The settings read the game's own script: the blood events answered there set "blood", and the
// difficulty written through the game selects the tables' column.
TEST_F(CustomGameTest, TheGamesOwnScriptHoldsTheSettings)
{
    AttachGameScript();
    m_game->SetBlood(0);
    EXPECT_EQ(m_game->IsBloodEnabled(), 0);
    EXPECT_EQ(m_game->IsGoreEnabled(), 0);
    m_game->SetBlood(1);
    EXPECT_EQ(m_game->IsBloodEnabled(), 1);
    m_game->SetDifficulty(3);
    EXPECT_EQ(m_game->GetDifficulty(), 3);
    EXPECT_FLOAT_EQ(m_game->GetAmmoFactor(), 0.5f);
    // The characters' hands read the factor through the game's interface.
    auto* rules = QueryCoreIface<CCustomGameIface>(m_game.get());
    ASSERT_NE(rules, nullptr);
    EXPECT_FLOAT_EQ(rules->GetAmmoFactor(), 0.5f);
    m_game->SetPerLevelDifficulty(0.5f);
    EXPECT_FLOAT_EQ(m_game->GetDamageFromPlayerFactor(), 1.0f);
    EXPECT_EQ(Errors(), "");
}

// The core makes the rules game by its factory name too.
TEST_F(CustomGameTest, TheCoreMakesTheRulesGameByItsFactoryName)
{
    std::unique_ptr<CFactoryObject> made(m_engine->CreateObject(CCustomGame::kFactoryName));
    auto* game = dynamic_cast<CCustomGame*>(made.get());
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->GetFactoryName(), "custom_game_client");
    made.reset();
    Errors();
}

}  // namespace
}  // namespace ui_test
