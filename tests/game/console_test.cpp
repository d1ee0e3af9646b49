// The console: its scroll-back, the history walk, the commands it runs itself
// and those it hands to the core's shell, and its drawing, recorded through
// a 2-D layer recorder on the recording device. Its look comes from the demo
// data's console.script.
#include "game_base_fixture.h"

#include "foundation/common/node_pool.h"
#include "game/console/game_console.h"
#include "game/console/gfx2d_printer.h"
#include "render/gfx2d/gfx2d.h"
#include "foundation/strings/wide_text.h"
#include "platform/input/dinput_keys.h"
#include "support/game/recording_gfx2d.h"

#include <fstream>
#include <sstream>

namespace game_test {
namespace {

using Texts = std::vector<std::string>;

// A core whose command shell records the lines it is given.
class CShellCore : public CEngineCore {
public:
    int ExecuteCommand(const char* format, ...) override
    {
        char line[kFormatSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_commands.emplace_back(line);
        return 1;
    }
    Texts m_commands;
};

// A game that counts Quit and whose real time the test sets.
class CConsoleGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    void Quit() override { ++m_quits; }
    float GetRealTime() override { return m_real_time; }
    int m_quits = 0;
    float m_real_time = 0.0f;
};

// A device whose texture requests are counted and answered with the handle set.
class CTextureCountingDevice : public CRecordingRendDevice {
public:
    TexHandle LoadTexture(const char* name, uint32_t) override
    {
        m_requests.emplace_back(name);
        return m_answer;
    }
    void ReleaseTexture(TexHandle handle) override { m_released.push_back(handle); }
    Texts m_requests;
    TexHandle m_answer = 0;
    std::vector<TexHandle> m_released;
};

class ConsoleTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_engine = std::make_unique<CShellCore>();
        m_game = std::make_unique<CConsoleGame>(m_engine.get());
        m_game->m_device = &m_device;
        m_console = std::make_unique<CGameConsole>(m_game.get());
    }
    void TearDown() override
    {
        m_console.reset();
        m_game.reset();
        m_engine.reset();
        KernelCoreTest::TearDown();
    }

    // Runs the demo data's console.script on the console.
    void RunDemoScript()
    {
        std::ifstream file(CORVANE_SOURCE_DIR "/data/DATA/SCRIPTS/CONFIG/CONSOLE/console.script");
        std::stringstream text;
        text << file.rdbuf();
        m_scripts.m_files["DATA\\SCRIPTS\\CONFIG\\CONSOLE\\console.script"] = text.str();
        ASSERT_EQ(m_console->SetScript(CGameConsole::kConfigScript), 1);
    }
    // Types the text and presses Enter.
    void Enter(const char* text)
    {
        for (const char* c = text; *c; ++c)
            m_console->OnKey(0, static_cast<unsigned char>(*c));
        EXPECT_EQ(m_console->OnKey(DIK_RETURN, CLineEditor::kNoChar), 1);
    }
    int Press(int scan) { return m_console->OnKey(scan, CLineEditor::kNoChar); }
    std::string Newest() const { return m_console->GetNewestLine() ? m_console->GetNewestLine()->text : ""; }
    // The recorded 2-D calls of one draw.
    Texts Draw()
    {
        CRecording2D gfx;
        m_console->Draw(&m_device, &gfx);
        return gfx.m_calls;
    }

    CGameScriptCore m_scripts;
    std::unique_ptr<CShellCore> m_engine;
    CTextureCountingDevice m_device;
    std::unique_ptr<CConsoleGame> m_game;
    std::unique_ptr<CGameConsole> m_console;
};

TEST_F(ConsoleTest, TheScrollBackKeepsTheNewestHundredLines)
{
    for (int i = 1; i <= 101; ++i)
        m_console->Print(0x00123456, "line %d\twith\na break", i);
    EXPECT_EQ(m_console->GetLineCount(), 100);
    EXPECT_EQ(Newest(), "line 101 with a break");
    EXPECT_EQ(m_console->GetNewestLine()->colour, 0xFF123456u);
    const CGameConsole::t_line* oldest = m_console->GetNewestLine();
    while (oldest->older)
        oldest = oldest->older;
    EXPECT_STREQ(oldest->text, "line 2 with a break");
    // The oldest line's node is reused: the pool holds what the console holds.
    EXPECT_EQ(CSharedNodePool<CGameConsole::t_line>::Get()->GetLiveCount(), 100);

    m_console->PrintW(0xFF00FF00, u"wide %d", 7);
    EXPECT_EQ(m_console->GetNewestLine()->is_wide, 1);
    EXPECT_EQ(WideToUtf8(m_console->GetNewestLine()->wide), "wide 7");
    m_console->Clear();
    EXPECT_EQ(m_console->GetLineCount(), 0);
    EXPECT_EQ(CSharedNodePool<CGameConsole::t_line>::Get()->GetLiveCount(), 0);
}

TEST_F(ConsoleTest, UpAndDownWalkTheHistory)
{
    Press(DIK_UP);  // an empty history: the editor has the key
    EXPECT_STREQ(m_console->GetEditor().GetText(), "");
    for (const char* command : {"one", "two", "three"})
        Enter(command);
    const struct {
        int scan;
        const char* shown;
    } kSteps[] = {{DIK_UP, "three"},  {DIK_UP, "two"},    {DIK_UP, "one"}, {DIK_UP, "one"},
                  {DIK_DOWN, "two"}, {DIK_DOWN, "three"}, {DIK_DOWN, "three"}};
    for (const auto& step : kSteps) {
        Press(step.scan);
        EXPECT_STREQ(m_console->GetEditor().GetText(), step.shown);
    }
    // Entering goes back to not browsing.
    Press(DIK_RETURN);
    EXPECT_EQ(m_console->GetHistoryIndex(), -1);
    EXPECT_EQ(m_console->GetHistoryCount(), 4);
}

TEST_F(ConsoleTest, EnteredLinesRunOnceAndEnterTheHistory)
{
    Enter("%d %s");
    EXPECT_EQ(Newest(), "%d %s");
    Enter("sndsys.ReverbOn()");
    Enter("quit");
    Enter("EXIT");
    EXPECT_EQ(m_game->m_quits, 2);
    EXPECT_EQ(m_engine->m_commands, (Texts{"%d %s", "sndsys.ReverbOn()"}));

    // "CLS" clears the scroll-back and is remembered all the same.
    Enter("CLS");
    EXPECT_EQ(m_console->GetLineCount(), 0);
    EXPECT_EQ(m_engine->m_commands.size(), 2u);
    Press(DIK_UP);
    EXPECT_STREQ(m_console->GetEditor().GetText(), "CLS");

    // The history keeps max_cmd_history commands.
    for (int i = 0; i < 40; ++i)
        Enter("x");
    EXPECT_EQ(m_console->GetHistoryCount(), 32);
}

TEST_F(ConsoleTest, DrawsRowsPromptStartTextAndEditLine)
{
    EXPECT_EQ(Draw(), Texts{});  // hidden
    m_console->Show(1);
    for (int i = 0; i < 5; ++i)
        m_console->Print(0xFF0000, "line %d", i);
    for (const char* c = "ab"; *c; ++c)
        m_console->OnKey(0, *c);
    m_game->m_real_time = 0.3f;
    m_device.ClearJournal();
    const Texts calls = Draw();

    // 30 rows of 14 units (the defaults): the five lines fill rows 0-4, the newest lowest; the
    // prompt stands on row 30. No background without a bitmap.
    const std::string start = m_game->GetStartText();
    const std::string start_x = std::to_string(int(1024 - 12 * start.size()));
    const Texts expected = {
        "resolution 0 0",
        "begin text",
        "shadowed FFFF0000/FF101010 0,56 line 4",
        "shadowed FFFF0000/FF101010 0,42 line 3",
        "shadowed FFFF0000/FF101010 0,28 line 2",
        "shadowed FFFF0000/FF101010 0,14 line 1",
        "shadowed FFFF0000/FF101010 0,0 line 0",
        "text FF202020 " + std::to_string(int(1024 - 12 * start.size() + 2)) + ",2 " + start,
        "text FFFFFFFF " + start_x + ",0 " + start,
        "text FFFFFFFF 0,420 \\",
        "end text",
        "commit",
        "shadowed FFFFFFFF/FF202020 12,420 ab",
        "shadowed FFFFFFFF/FF202020 36,420 _",
    };
    EXPECT_EQ(calls, expected);
    // Half a blink period later the cursor is off.
    m_game->m_real_time = 0.5f;
    EXPECT_EQ(Draw().back(), "shadowed FFFFFFFF/FF202020 12,420 ab");
    // Colour writes without alpha while it draws, as they were afterwards.
    EXPECT_EQ(m_device.Lines("SetRenderState 41"), (Texts{"SetRenderState 41 7", "SetRenderState 41 0", "SetRenderState 41 7", "SetRenderState 41 0"}));
    EXPECT_TRUE(m_device.m_requests.empty());
}

TEST_F(ConsoleTest, TheDemoScriptGivesABackgroundOverTwentyRows)
{
    RunDemoScript();
    m_console->Show(1);
    m_device.m_answer = 9;
    const Texts calls = Draw();
    EXPECT_EQ(m_device.m_requests, Texts{"DATA\\TEXTURES\\CONSOLE\\console_background.tga"});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "texrect 0,0 0,0-1,1 1024x294 FFFFFFFF");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "text FFFFFFFF 0,280 \\"), calls.end());
    Draw();
    EXPECT_EQ(m_device.m_requests.size(), 1u);
    m_console.reset();
    EXPECT_EQ(m_device.m_released, std::vector<TexHandle>{9});
}

TEST_F(ConsoleTest, AMissingBackgroundIsTriedOnce)
{
    RunDemoScript();
    m_console->Show(1);
    for (int i = 0; i < 3; ++i) {
        const Texts calls = Draw();
        EXPECT_EQ(calls.at(1), "begin text");
    }
    EXPECT_EQ(m_device.m_requests.size(), 1u);
    m_console.reset();
    EXPECT_TRUE(m_device.m_released.empty());
}

}  // namespace
}  // namespace game_test

namespace game_test {
namespace {

// Through the device's own 2-D layer (the demo font in a temporary working folder): the rows,
// start text, prompt and edit line become text draws between the colour-write push and pop.
TEST(ConsoleOnTheDevice, DrawsThroughTheDevicesLayer)
{
    KernelStartup();
    {
        fixture::TempDir root;
        for (const char* file : {"DATA/TEXTURES/font_english.tga", "DATA/FONTS/font_english.tab"})
            fixture::WriteFile(root / file, fixture::ReadHostFile(std::string(CORVANE_DEMO_DIR "/") + file));
        CFilesCore core(root.Path());
        core.SetTexCache("", "TEXCACHE");
        CRecordingRendDevice device(&core);
        ASSERT_EQ(device.Init(1024, 768, 0, 0, nullptr, nullptr), 1);
        ASSERT_NE(device.GetGFX2D(), nullptr);
        ASSERT_NE(device.GetGFX2D()->GetDefaultFont(), nullptr);
        CMinimalGame game(&core);
        game.m_device = &device;
        CGameConsole console(&game);
        console.Print(0xFFFFFF, "hello");
        console.Show(1);
        device.ClearJournal();
        device.m_draws.clear();
        console.Draw(&device);
        // The line with its shadow, the start text twice, the prompt (the edit line is empty and its
        // cursor blinks with the real time).
        EXPECT_GE(device.m_draws.size(), 5u);
        const Texts states = device.Lines("SetRenderState 41");
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), "SetRenderState 41 7");
    }
    KernelShutdown();
}

}  // namespace
}  // namespace game_test
