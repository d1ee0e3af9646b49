// The process start-up on a test stub and a stand-in machine: the DirectX
// check before anything starts, the checks on the device, the editor-mode
// question, the intro movie and the run of the game-play game.
#include "game/startup/corvane_main.h"

#include "foundation/kernel/kernel.h"
#include "foundation/os/ui.h"
#include "game/game_imports.h"
#include "game/startup/intro_movie.h"
#include "platform/sdl/run_switches.h"
#include "startup_fixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace startup_test {
namespace {

// A game-play game that journals what it finds while it runs.
class CJournalingGame : public IGamePlayGame {
public:
    explicit CJournalingGame(CEngineCore* core) : m_core(core) {}
    ~CJournalingGame() override { Record("game deleted"); }
    CBaseObject* GetGameObject() override { return &m_object; }
    int Execute() override
    {
        // True only if start-up has made the game's object the core's current game before it calls
        // Execute.
        const bool current = m_core->GetGame() == &m_object;
        const bool shown = (SDL_GetWindowFlags(static_cast<CPlatformWindow*>(g_main_window)->GetHandle()) &
                            SDL_WINDOW_SHOWN) != 0;
        // Each condition that holds adds its suffix, so one entry records the state at the time of
        // the call; without ", shortcut keys" the shortcuts were off during the run. The path
        // movie.log is relative, so the check needs the test's folder as the working folder.
        Record(std::string("game Execute") + (current ? ", current" : "") + (shown ? ", window shown" : "") +
               (AccessibilityShortcutKeysAllowed() ? ", shortcut keys" : "") +
               (std::filesystem::exists("movie.log") ? ", after the movie" : ""));
        // A separate entry keeps the text of the Execute entry the same with and without a watch.
        // The watch has to be set before Execute to be seen.
        if (m_watch)
            Record("game watched");
        return 1;
    }
    void SetRunWatch(IGamePlayRunWatch* watch) override { m_watch = watch; }

private:
    CEngineCore* m_core;
    CBaseObject m_object;
    IGamePlayRunWatch* m_watch = nullptr;
};

IGamePlayGame* MakeJournalingGame(CEngineCore* core)
{
    // Written before the game exists, so its absence from the journal shows that start-up stopped
    // before calling the factory.
    Record("game made");
    return new CJournalingGame(core);
}

class CorvaneMainTest : public StartupTest {
protected:
    void TearDown() override
    {
        // The factory stays set between runs, so it is cleared here; otherwise a later test that
        // expects a start without a game would make one.
        SetGamePlayGameFactory(nullptr);
        StartupTest::TearDown();
    }

    int Run() { return RunCorvane(m_stub, m_hardware); }
    // Copies the test's movie player into the working folder as movie.exe.
    void InstallMovie()
    {
        std::filesystem::copy_file(GAME_TEST_MOVIE, m_dir / kIntroMovieProgram);
        ASSERT_EQ(chmod((m_dir / kIntroMovieProgram).c_str(), 0755), 0);
    }

    CTestGameStub m_stub;
    CTestHardware m_hardware;
};

TEST_F(CorvaneMainTest, DirectXEightStopsBeforeAnythingStarts)
{
    // Version 8.1 is refused with just the message box: the journal stays empty, so no core was
    // initialized, and no kernel is left.
    m_hardware.m_major = 8;
    m_hardware.m_minor = 1;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(m_boxes.m_shown, std::vector<std::string>{"DirectX 9.0c required !"});
    EXPECT_EQ(Journal(), std::vector<std::string>{});
    EXPECT_EQ(g_kernel, nullptr);
}

TEST_F(CorvaneMainTest, ANormalStartMakesTheUserFolderAndEndsWithoutAGame)
{
    // The letter 'b' does not stop the start. With no factory set, the run goes through core,
    // launcher and device, then deletes the device before the core and returns 0.
    m_hardware.m_letter = 'b';
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"core Init (none)", "launcher", "CreateRenderDevice",
                                                   "device Init 1024x768 4 flags 0x88C window 1024x768", "LogHWCaps",
                                                   "device deleted", "core deleted"}));
    EXPECT_EQ(m_boxes.m_shown, std::vector<std::string>{}) << "no editor question with editor_mode 0";
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "xdg/Nimbrel/USERS"));
    EXPECT_EQ(m_stub.GetWindow(), nullptr);
    EXPECT_EQ(g_kernel, nullptr);
}

TEST_F(CorvaneMainTest, AFailedCheckOrAQuitEndsWithMinusOneAfterShutdown)
{
    m_hardware.m_cpu_features = 0;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(m_boxes.m_shown, std::vector<std::string>{"CPU with SSE support required"});
    EXPECT_EQ(Journal().back(), "core deleted");
    EXPECT_EQ(m_stub.GetWindow(), nullptr);
    EXPECT_EQ(g_kernel, nullptr);

    Journal().clear();
    // The value 7 passes the processor check, so the second run gets as far as the launcher. Its
    // refusal ends the run before CreateRenderDevice, and the core is still deleted.
    m_hardware.m_cpu_features = 7;
    Settings().launcher = false;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"core Init (none)", "launcher", "core deleted"}));
    EXPECT_EQ(g_kernel, nullptr);
}

TEST_F(CorvaneMainTest, EditorModeAsksAndNoEndsTheProgram)
{
    Settings().editor_mode = 1;
    SetGamePlayGameFactory(MakeJournalingGame);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(m_boxes.m_shown, std::vector<std::string>{"Run in editor mode ?"});
    EXPECT_EQ(Journal().back(), "core deleted");

    // A headless run answers Yes to the texts of GAME_MSGBOX_YES.
    Journal().clear();
    // The answers are texts separated by '|', and only the second matches the question asked here.
    // The variable has to be set before ApplyHeadlessAnswers reads it.
    CScopedEnv yes("GAME_MSGBOX_YES", "Start over ?|Run in editor mode ?");
    ApplyHeadlessAnswers(&m_boxes);
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "game made"), Journal().end());
}

TEST_F(CorvaneMainTest, AMissingMovieIsIgnored)
{
    SetGamePlayGameFactory(MakeJournalingGame);
    // Called directly first, it returns 0 without a player in the folder; the full run then still
    // reaches the game.
    EXPECT_EQ(PlayIntroMovie(), 0);
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "game deleted"), Journal().end());
}

TEST_F(CorvaneMainTest, TheMovieRunsToItsEndBeforeTheGameWithItsNameAsArgument)
{
    InstallMovie();
    SetGamePlayGameFactory(MakeJournalingGame);
    EXPECT_EQ(Run(), 0);
    // The player got its own name as its only argument, and ended before the game was made.
    EXPECT_EQ(fixture::ReadHostFile(m_dir / "movie.log"), "1\nmovie.exe\n");
    // The last five entries are enough to show the order: the game runs after the movie, then
    // game, device and core are deleted, the reverse of their making.
    const std::vector<std::string> tail(Journal().end() - 5, Journal().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"game made", "game Execute, current, window shown, after the movie",
                                              "game deleted", "device deleted", "core deleted"}));
    EXPECT_TRUE(AccessibilityShortcutKeysAllowed()) << "restored after the run";
}

TEST_F(CorvaneMainTest, TheHeadlessSwitchStartsNoMovie)
{
    // The player is installed, so that a missing movie.log comes from the switch and not from a
    // missing program.
    InstallMovie();
    CScopedEnv headless("GAME_HEADLESS", "1");
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "movie.log"));
}

TEST_F(CorvaneMainTest, TheTestSwitchesWatchTheRunAndABadOneStopsItBeforeTheGame)
{
    SetGamePlayGameFactory(MakeJournalingGame);
    auto made = [] { return std::find(Journal().begin(), Journal().end(), "game made") != Journal().end(); };
    auto watched = [] { return std::find(Journal().begin(), Journal().end(), "game watched") != Journal().end(); };
    // Unset: no watch.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(made());
    EXPECT_FALSE(watched());
    {
        Journal().clear();
        CScopedEnv frames("GAME_RUN_FRAMES", "10");
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(watched());
    }
    // One bad value per switch: a word, a negative number, zero and a path that does not exist.
    // Each gives -1 with no game made, yet the core is deleted as in a normal end.
    for (const auto& [name, value] : {std::pair{"GAME_RUN_FRAMES", "ten"}, std::pair{"GAME_MAX_FRAMES", "-5"},
                                      std::pair{"GAME_FIXED_STEP", "0"}, std::pair{"GAME_INPUT_SCRIPT", "/no/such"}}) {
        Journal().clear();
        CScopedEnv bad(name, value);
        EXPECT_EQ(Run(), -1) << name;
        EXPECT_FALSE(made()) << name;
        EXPECT_EQ(Journal().back(), "core deleted") << name;
    }
    {
        Journal().clear();
        // The second time, 0, lies before the first, 1, and the script is refused before the game
        // is made.
        fixture::WriteFile(m_dir / "bad.script", "at 1 quit\nat 0 quit\n");
        CScopedEnv script("GAME_INPUT_SCRIPT", (m_dir / "bad.script").c_str());
        EXPECT_EQ(Run(), -1);
        EXPECT_FALSE(made());
    }
}

}  // namespace
}  // namespace startup_test
