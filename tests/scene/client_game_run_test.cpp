// The client game for real: the engine started as corvane starts it (window
// on the offscreen driver, the Direct3D device, the silent sound system, the
// stand-in scene renderer) in a temporary copy of the demo data with the
// core's "editor_mode" on, so the demo textures are converted on first use.
// Sixty frames on the virtual clock; the console's area of the back buffer is
// black until the grave key, pressed and released through SDL's event queue,
// reaches the game, and shows the console after. The game's own third-person
// controller in its free mode flies along its view with the up arrow held.
#include "../foundation/fs_fixture.h"
#include "../foundation/scoped_env.h"

#include "core/server/engine_core.h"
#include "foundation/os/timer.h"
#include "game/client/client_game.h"
#include "game/console/game_console.h"
#include "game/startup/game_stub.h"
#include "platform/d3d9/d3d9.h"
#include "platform/sdl/run_switches.h"
#include "platform/sdl/sdl_platform_services.h"
#include "platform/window/platform_window.h"
#include "render/render_fixture.h"

#include <unistd.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class ClientGameRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(CORVANE_DEMO_DIR, m_dir / "demo", std::filesystem::copy_options::recursive);
        // The silent sound system in place of the OpenAL one the demo names.
        const std::string ini_path = m_dir / "demo/core.ini";
        std::stringstream ini;
        ini << std::ifstream(ini_path).rdbuf();
        std::string text = ini.str();
        const size_t at = text.find("\"soundsys_openal\"");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 17, "\"soundsys_null\"");
        std::ofstream(ini_path, std::ios::binary) << text;
        char cwd[4096];
        m_old_cwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        ASSERT_EQ(chdir((m_dir / "demo").c_str()), 0);
    }
    void TearDown() override
    {
        SetVirtualClock(0);
        if (chdir(m_old_cwd.c_str()) != 0)
            std::abort();
    }

    // Starts the engine as corvane does, with the core's editor mode on, and the client game's
    // loop on the device → the game, or null.
    CClientGame* Start(CGameStub& stub)
    {
        if (InstallSdlPlatformServices() != 1)
            return nullptr;
        ApplyHeadlessAnswers(&GetHeadlessPlatformServices());
        if (stub.Init(1024, 768, 1, "", 0, nullptr) != 1)
            return nullptr;
        CEngineCore* core = stub.GetCore();
        core->GetScriptVar(CSV_EDITOR_MODE).SetInt(1);
        auto* game = dynamic_cast<CClientGame*>(core->GetGame());
        if (!game)
            return nullptr;
        SetVirtualClock(1);
        game->AttachDevice(stub.GetRenderDevice());
        game->ExecuteBegin();
        game->BeginMainLoop();
        return game;
    }
    void Stop(CGameStub& stub, CClientGame* game)
    {
        game->EndMainLoop();
        game->ExecuteEnd();
        game->DetachDevice(stub.GetRenderDevice());
        stub.Shutdown();
    }

    fixture::TempDir m_dir;
    fixture::CScopedEnv m_video{"SDL_VIDEODRIVER", "offscreen"};
    fixture::CScopedEnv m_headless{"GAME_HEADLESS", "1"};
    fixture::CScopedEnv m_xdg{"XDG_DATA_HOME", (m_dir / "xdg").c_str()};
    std::string m_old_cwd;
};

// Whether any pixel of the rectangle [x0, x1) x [y0, y1) is not black.
bool AnyLitPixel(const std::vector<uint32_t>& pixels, int width, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu)
                return true;
    return false;
}

// A key pressed or released on the main window, through SDL's event queue as the player's
// keyboard would: the window's pump and the input system take it from there.
void PushKey(CGameStub& stub, SDL_Scancode scancode, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(stub.GetWindow()->GetHandle());
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// One pass of the main loop on the virtual clock.
void LoopPass(CClientGame* game)
{
    AdvanceVirtualClock(1000.0 / 60.0);
    game->Iteration();
    game->PostFrame(game->GetRealTime());
}

TEST_F(ClientGameRunTest, SixtyFramesShowTheConsoleAfterTheGraveKey)
{
    CGameStub stub;
    CClientGame* game = Start(stub);
    ASSERT_NE(game, nullptr);
    CRendDevice* device = stub.GetRenderDevice();
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    // The console's rows cover the top of the screen.
    const int console_bottom = game->GetScreenHeight() / 4;
    std::vector<uint32_t> before, after;
    int width = 0;
    // The grave key pressed after frame 29 and released after frame 30.
    for (int frame = 0; frame < 60; ++frame) {
        LoopPass(game);
        if (frame == 29) {
            before = render_test::ReadBackBuffer(d3d, &width);
            EXPECT_EQ(game->GetConsole()->IsShown(), 0);
            PushKey(stub, SDL_SCANCODE_GRAVE, true);
        } else if (frame == 30) {
            PushKey(stub, SDL_SCANCODE_GRAVE, false);
        }
    }
    after = render_test::ReadBackBuffer(d3d, &width);
    // The first frame is a camera cut, which the client does not present.
    EXPECT_EQ(game->GetFrameCount(), 59);
    EXPECT_EQ(game->GetConsole()->IsShown(), 1);
    Stop(stub, game);

    ASSERT_GT(width, 0);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_FALSE(AnyLitPixel(before, width, 0, 0, width, console_bottom)) << "black before the key";
    EXPECT_TRUE(AnyLitPixel(after, width, 0, 0, width, console_bottom)) << "the console after the key";
}

TEST_F(ClientGameRunTest, TheFreeThirdPersonCameraFliesTenUnitsPerSecondOnTheDevice)
{
    CGameStub stub;
    CClientGame* game = Start(stub);
    ASSERT_NE(game, nullptr);
    // The camera is placed only while there is a scene: the demo level.
    ASSERT_EQ(game->LoadLevel("empty.scn_txt", nullptr, nullptr), 1);
    // "camera" leads to the game's own third-person controller; its "mode" 1 is the free camera.
    CNTuple::t_item* camera_items = nullptr;
    CNTuple* camera_path = CNTuple::FromPath("camera", &camera_items);
    int32_t consumed = 0;
    CBaseObject* controller = game->GetSubObject(*camera_path, &consumed);
    CNTuple::DestroyPath(camera_path, camera_items);
    ASSERT_NE(controller, nullptr);
    CNTuple::t_item* mode_items = nullptr;
    CNTuple* mode_path = CNTuple::FromPath("mode", &mode_items);
    CNTuple& value = CNTuple::GetScratch();
    value.SetInt(0, 1);
    EXPECT_TRUE(controller->WriteCVar(*mode_path, value));
    CNTuple::DestroyPath(mode_path, mode_items);

    const float step = 1.0f / 30.0f;
    game->SetFixedTimeStep(1, step);
    LoopPass(game);
    const Vec3 start = game->GetCamera()->GetPosition();
    const Vec3 direction = game->GetCamera()->GetDirection();
    const int frames = game->GetFrameCount();
    // Held from the next frame on (the pump and the input system take one pass) for 30 frames.
    PushKey(stub, SDL_SCANCODE_UP, true);
    for (int frame = 0; frame < 31; ++frame)
        LoopPass(game);
    const Vec3 moved = Vec3Sub(game->GetCamera()->GetPosition(), start);
    EXPECT_EQ(game->GetFrameCount(), frames + 31) << "every frame rendered and presented";
    PushKey(stub, SDL_SCANCODE_UP, false);
    LoopPass(game);
    Stop(stub, game);

    const float along = Vec3Dot(moved, Vec3GetNormalized(direction));
    EXPECT_NEAR(along, 10.0f, 10.0f * step + 1e-3f) << "10 units per second of held game time";
    EXPECT_NEAR(Vec3Length(moved), std::fabs(along), 1e-3f) << "along the view direction";
}

}  // namespace
