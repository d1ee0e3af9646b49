#include "game/startup/corvane_main.h"

#include <memory>
#include <string>

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/os/ui.h"
#include "foundation/platform_services.h"
#include "game/base/game_base.h"
#include "game/client/client_game.h"
#include "game/game_imports.h"
#include "game/startup/game_stub.h"
#include "game/startup/intro_movie.h"
#include "game/startup/splash.h"
#include "game/startup/startup_checks.h"
#include "game/startup/startup_hardware.h"
#include "game/startup/test_run.h"
#include "platform/display/display_modes.h"
#include "platform/effect/fx_disk_cache.h"
#include "platform/sdl/run_switches.h"
#include "platform/sdl/sdl_platform_services.h"
#include "platform/window/platform_window.h"
#include "platform/window/splash_window.h"

namespace {

PGamePlayGameFactory g_game_play_factory = nullptr;

// The user folder, its USERS folder and the compiled-effect cache with its folder of preprocessed
// effect texts, made when missing; the effect compiler keeps its compiled shaders and texts there.
void MakeUserFolders()
{
    const std::string home = GetUserHomeDir();
    const std::string users = home + "\\USERS";
    const std::string effects = home + "\\effect_cache";
    const std::string texts = effects + "\\preprocessed";
    for (const std::string& folder : {home, users, effects, texts})
        if (!DirExists(folder.c_str()) && !MakeDirRecursive(folder.c_str()))
            DebugPrintf("Cannot create folder %s\n", folder.c_str());
    if (DirExists(effects.c_str()))
        FxSetDiskCacheFolder(HostPathNoTrailing(effects.c_str()));
    if (DirExists(texts.c_str()))
        FxSetTextCacheFolder(HostPathNoTrailing(texts.c_str()));
}

// The compiled effects shipped with the game's data (its folder "CACHE.EFFECTS", made by the build
// as the user folder's cache is made), read where the user folder's cache has no entry.
void UseShippedEffects()
{
    const char* working = GetWorkingDir();
    if (!working)
        return;
    const std::string effects = JoinRootPath(working, "CACHE.EFFECTS");
    const std::string texts = effects + "\\preprocessed";
    if (DirExists(effects.c_str()))
        FxSetShippedCacheFolder(HostPathNoTrailing(effects.c_str()));
    if (DirExists(texts.c_str()))
        FxSetShippedTextCacheFolder(HostPathNoTrailing(texts.c_str()));
}

// The test run the switches ask for, or none → false (with an Error in the log) when a switch or
// the input script is bad.
bool PrepareTestRun(CEngineCore* core, std::unique_ptr<CTestRun>* run)
{
    t_test_run_switches switches;
    std::string error;
    if (!ReadTestRunSwitches(&switches, &error)) {
        core->Error("%s", error.c_str());
        return false;
    }
    if (!switches.Any())
        return true;
    *run = std::make_unique<CTestRun>(switches);
    if (!(*run)->ReadScript(&error)) {
        core->Error("%s", error.c_str());
        return false;
    }
    if (!switches.input_script.empty())
        CClientGame::SetInputSystemCreate(CTestRun::CreateScriptedInput);
    return true;
}

// Constructs the game-play game, runs it on the core and deletes it → 0; -1 when a test switch is
// bad; 2 when a test run timed out.
int RunGamePlayGame(CGameStub& stub)
{
    CEngineCore* core = stub.GetCore();
    if (!g_game_play_factory) {
        core->Log("No game-play game in this build: the run ends after the start-up");
        // On a desktop the core's client game runs its loop until the window closes; a headless
        // run has nobody to close it and ends here.
        if (auto* client = dynamic_cast<CGameBase*>(core->GetGame()); client && !IsHeadlessRun()) {
            stub.GetWindow()->Show(1);
            client->Execute();
        }
        return 0;
    }
    std::unique_ptr<CTestRun> run;
    if (!PrepareTestRun(core, &run))
        return -1;
    std::unique_ptr<IGamePlayGame> game(g_game_play_factory(core));
    if (!game)
        AssertFailed("CorvaneGame", __LINE__);
    game->SetRunWatch(run.get());
    stub.GetWindow()->Show(1);
    AllowAccessibilityShortcutKeys(0);
    core->PushGame(game->GetGameObject());
    game->Execute();
    core->PopGame();
    AllowAccessibilityShortcutKeys(1);
    game.reset();
    CClientGame::SetInputSystemCreate(nullptr);
    if (run && run->IsTimedOut()) {
        core->Log("PT TIMEOUT");
        DebugPrintf("PT TIMEOUT after %d frames\n", run->GetFrames());
        return 2;
    }
    return 0;
}

}  // namespace

void SetGamePlayGameFactory(PGamePlayGameFactory factory)
{
    g_game_play_factory = factory;
}

int RunCorvane(CGameStub& stub, IStartupHardware& hardware)
{
    if (!CheckDirectXVersion(hardware))
        return -1;
    SetCursorPosition(0, 0);
    MakeUserFolders();
    UseShippedEffects();
    if (!IsHeadlessRun()) {
        GetSplash().LoadBitmap("splash.bmp");
        GetSplash().SetColourKey(0x808080);
    }
    if (!stub.Init(1024, 768, 1, "", 0, nullptr) || !CheckProcessorAndGraphics(stub.GetRenderDevice(), hardware) ||
        (stub.GetCore()->GetScriptVar(CSV_EDITOR_MODE).AsInt() > 0 && !QuestionBox("%s", "Run in editor mode ?"))) {
        stub.Shutdown();
        return -1;
    }
    if (!IsHeadlessSwitchOn())
        PlayIntroMovie();
    stub.GetWindow()->BringToFront();
    const int result = RunGamePlayGame(stub);
    stub.Shutdown();
    return result;
}

int CorvaneMain()
{
    InstallSdlPlatformServices();
    if (IsHeadlessRun())
        ApplyHeadlessAnswers(&GetHeadlessPlatformServices());
    CStartupHardware hardware;
    CGameStub stub;
    return RunCorvane(stub, hardware);
}
