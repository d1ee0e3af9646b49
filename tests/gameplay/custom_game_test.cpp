// The game-play game as the game frame uses it: the game-flow script
// functions (bad parameters, numbers as int or float, the load and the exit
// carried out on the next frame with the UI's hooks), the start camera a
// mission begins with, the UI's questions, the
// input and overlay handlers over the client game's, and the quick save.
#include "game/ui_fixture.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/entity/entity_mgr.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/scoped_env.h"
#include "game/console/game_console.h"
#include "game/camera/camera.h"
#include "gameplay/custom_game.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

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

constexpr const char* kUiScript =
    "variables V { int menus = 0; int loaded = 0; int grabbed = 0; }\n"
    "C_MainMenu { global.menus = global.menus + 1; }\n"
    "C_LoadFinished { global.loaded = global.loaded + 1; }\n"
    "C_SetButtonForAction(int code) { global.grabbed = param.code; }\n";

// The UI core with the entity definitions of the demo data (the scene's own entity among them).
class CGameplayCore : public CUiCore {
public:
    explicit CGameplayCore(const std::string& root) : CUiCore(root), m_entities(this) {}
    CEntityMgr* GetEntityMgr() override { return &m_entities; }
    CEntityMgr m_entities;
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
        m_dde = std::make_unique<CDDE_Server>(m_engine->GetFileSystem());
        ASSERT_TRUE(m_dde->LoadDefinitions(kDDEDefinitionPattern) && m_dde->Link());
        m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_dde_messages);
        SetDDERecordService(m_records.get());
        m_game = std::make_unique<CCustomGame>(m_engine.get(), &m_draw);
        m_engine->m_game = m_game.get();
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
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_compiler->CompileFile("ui.cfg", "", "", &globals), 1);
        m_game->GetUI()->AttachScript(m_compiler.get(), std::move(globals));
        m_game->OnBeginMainLoop(nullptr);
        Errors();  // the test core's own start-up lines
    }
    void TearDown() override
    {
        m_game.reset();
        m_compiler.reset();
        SetDDERecordService(nullptr);
        m_records.reset();
        m_dde.reset();
        m_engine.reset();
        SetPlatformServices(nullptr);
        KernelCoreTest::TearDown();
    }
    int32_t Global(const char* name)
    {
        CNTuple::t_item out;
        m_game->GetUI()->ExecuteCmdString(("{ return global." + std::string(name) + "; }").c_str(), nullptr, 0, &out);
        return out.value.i;
    }
    // Calls a script function of the game → its result (an int or bool).
    int32_t Call(const char* name, std::initializer_list<CScriptValue> list)
    {
        std::vector<CScriptValue> values;
        for (const CScriptValue& value : list)
            values.push_back(value.Clone());
        const t_script_export* record = m_game->GetExportedFuncHandle(name);
        EXPECT_NE(record, nullptr) << name;
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue result;
        if (record)
            m_game->CallExportFunc(record, &params, &result);
        return result.value.i;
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
    std::unique_ptr<CSimscriptCompiler> m_compiler;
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
    EXPECT_EQ(m_game->GetProgressKeeper(), static_cast<CGameProgressKeeper*>(m_game.get()));
    EXPECT_EQ(m_game->IsGameplayRunning(), 0);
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
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
    EXPECT_NE(m_engine->GetScene(), nullptr);
    EXPECT_EQ(Global("loaded"), 1);
    EXPECT_EQ(Global("menus"), 1);
    EXPECT_EQ(Errors(), kLevelErrors);
    // Game play runs while the simulation runs and the game is not paused.
    EXPECT_EQ(m_game->IsGameplayRunning(), 1);
    m_game->Pause(1);
    EXPECT_EQ(m_game->IsGameplayRunning(), 0);
    m_game->Pause(0);

    EXPECT_EQ(Call("ExitMission", {}), 1);
    EXPECT_NE(m_engine->GetScene(), nullptr);
    m_game->Frame(1);
    EXPECT_EQ(m_engine->GetScene(), nullptr);
    EXPECT_EQ(m_game->IsGameplayRunning(), 0);
    EXPECT_EQ(Global("menus"), 2);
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
    EXPECT_EQ(Global("loaded"), 0);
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

// The quick save's engine path (backslashes only) and its file; a full disk (the temporary file on
// /dev/full) keeps the previous save and says so.
TEST_F(CustomGameTest, TheQuickSaveKeepsTheMissionUnderTheUserFolder)
{
    fixture::CScopedEnv drive("HOMEDRIVE", nullptr);
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "xdg").c_str());
    const std::string path = m_root / "xdg/Nimbrel/SAVES/quick.save";
    std::string engine_path = path;
    std::replace(engine_path.begin(), engine_path.end(), '/', '\\');
    EXPECT_EQ(m_game->GetQuickSavePath(), engine_path);
    EXPECT_EQ(m_game->ProgressSave(), 0) << "no mission";
    EXPECT_EQ(Errors(), "Quick save \"" + engine_path + "\" not written\n");

    Call("LoadMission", {CScriptValue::String("empty.scn_txt"), CScriptValue::Int(0), CScriptValue::Int(0)});
    m_game->Frame(1);
    ASSERT_EQ(m_game->ProgressSave(), 1) << Errors();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(m_game->ProgressRestore(), 1) << Errors();
    EXPECT_EQ(Errors(), std::string(kLevelErrors) + kLevelErrors) << "the mission's load and the restore";

    std::ifstream saved(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    std::filesystem::create_symlink("/dev/full", path + ".tmp");
    m_console.m_lines.clear();
    EXPECT_EQ(m_game->ProgressSave(), 0);
    ASSERT_FALSE(std::filesystem::is_symlink(path)) << "the temporary file took the old save's place";
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), before);
    std::string lines;
    for (const auto& line : m_console.m_lines)
        lines += line.second + "\n";
    EXPECT_NE(lines.find("Quick save \"" + engine_path + "\" not written"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("written at game time"), std::string::npos) << lines;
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
    m_script_core.m_files["client_game.script"] =
        "variables G { int difficulty = 1; int blood = 1; }\n"
        "C_EnableBlood { global.blood = 1; }\n"
        "C_DisableBlood { global.blood = 0; }\n";
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(m_compiler->CompileFile("client_game.script", "", "", &globals), 1);
    m_game->AttachScript(m_compiler.get(), std::move(globals));
    m_game->SetBlood(0);
    EXPECT_EQ(m_game->IsBloodEnabled(), 0);
    EXPECT_EQ(m_game->IsGoreEnabled(), 0);
    m_game->SetBlood(1);
    EXPECT_EQ(m_game->IsBloodEnabled(), 1);
    m_game->SetDifficulty(3);
    EXPECT_EQ(m_game->GetDifficulty(), 3);
    EXPECT_FLOAT_EQ(m_game->GetAmmoFactor(), 0.5f);
    m_game->SetPerLevelDifficulty(0.5f);
    EXPECT_FLOAT_EQ(m_game->GetDamageFromPlayerFactor(), 1.0f);
    EXPECT_EQ(Errors(), "");
}

}  // namespace
}  // namespace ui_test
