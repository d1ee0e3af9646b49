/*
 * Runs the game headless on a scratch copy of a demo directory, so that a caller can step frames
 * and read the picture back. The constructor prepares the copy, the environment and the clock
 * before it starts the game; if starting fails, m_game stays null and the frame methods do
 * nothing. After the frames have run, Finish copies the back buffer and presents, and Pixels reads
 * that copy, so Finish has to come first. The working directory, the environment and the virtual
 * clock belong to the whole process, so two engines alive at once would disturb each other.
 */
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "foundation/os/timer.h"
#include "foundation/random/mt_random.h"
#include "game/client/client_game.h"
#include "game/startup/game_stub.h"
#include "game/startup/test_run.h"
#include "platform/d3d9/d3d9.h"
#include "platform/sdl/run_switches.h"
#include "platform/sdl/sdl_platform_services.h"
#include "platform/window/platform_window.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Changes the first occurrence only, and leaves the text as it is when there is none.
void Replace(std::string* text, const std::string& from, const std::string& to)
{
    const size_t at = text->find(from);
    if (at != std::string::npos)
        text->replace(at, from.size(), to);
}

} // namespace

CDemoEngine::CDemoEngine(const char* demo_dir, const std::vector<std::string>& core_vars, float fixed_step)
    : m_fixed_step(fixed_step)
{
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-demo-XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, which is why the template is a
    // modifiable string.
    if (!mkdtemp(templ.data()))
        std::abort();
    m_dir = templ;
    std::filesystem::copy(demo_dir, m_dir / "demo", std::filesystem::copy_options::recursive);
    // Profiles lying in the source directory must not influence the run.
    std::filesystem::remove_all(m_dir / "demo/PROFILES");
    const std::filesystem::path ini_path = m_dir / "demo/core.ini";
    std::stringstream ini;
    ini << std::ifstream(ini_path).rdbuf();
    std::string text = ini.str();
    Replace(&text, "\"xres\" 1024", "\"xres\" " + std::to_string(kWidth));
    Replace(&text, "\"yres\" 768", "\"yres\" " + std::to_string(kHeight));
    // The reading stream was a temporary and is closed by now, so the file can be rewritten in
    // place.
    std::ofstream(ini_path, std::ios::binary) << text;
    if (!core_vars.empty()) {
        const std::filesystem::path exec_path = m_dir / "demo/core.exec";
        std::stringstream exec;
        exec << std::ifstream(exec_path).rdbuf();
        std::string lines;
        for (const std::string& line : core_vars)
            lines += "    " + line + "\n";
        text = exec.str();
        // Last in the block: a name declared twice takes its later value.
        const size_t block_end = text.find("\n}", text.find("variables Core {\n"));
        // The position found is the line break before the closing brace, so inserting one
        // character later puts the new lines directly above the brace. If the block is missing,
        // both searches fail and the text is written back unchanged.
        if (block_end != std::string::npos)
            text.insert(block_end + 1, lines);
        std::ofstream(exec_path, std::ios::binary) << text;
    }
    // The variables are set before Start because the libraries read them while they initialise.
    // The data directory lies inside the scratch directory, so it is removed along with it.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("GAME_HEADLESS", "1", 1);
    setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
    char cwd[4096];
    m_old_cwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    // The level and the configuration are found relative to the working directory, so the engine
    // cannot continue without this change.
    if (chdir((m_dir / "demo").c_str()) != 0)
        std::abort();
    // Switched on before Start, so that startup and the warm-up frames already run on the virtual
    // clock.
    if (m_fixed_step > 0.0f)
        SetVirtualClock(1);
    Start();
}

// Tears down from the inside out: the surfaces before their device, the game's loop before the
// stub that holds the core, and the scratch directory last.
CDemoEngine::~CDemoEngine()
{
    if (m_copy)
        m_copy->Release();
    if (m_back)
        m_back->Release();
    if (m_game) {
        m_game->EndMainLoop();
        m_game->ExecuteEnd();
        m_game->DetachDevice(m_stub->GetRenderDevice());
    }
    if (m_stub)
        m_stub->Shutdown();
    m_stub.reset();
    // The process leaves the scratch directory before deleting it. The removal takes an error code
    // because a destructor must not throw.
    if (chdir(m_old_cwd.c_str()) != 0)
        std::abort();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    if (m_fixed_step > 0.0f)
        SetVirtualClock(0);
}

// Each early return leaves m_game null, which the frame methods and the destructor check. The
// order matters: the platform services come before the stub, and the device is attached before the
// main loop begins.
void CDemoEngine::Start()
{
    if (InstallSdlPlatformServices() != 1)
        return;
    ApplyHeadlessAnswers(&GetHeadlessPlatformServices());
    m_stub = std::make_unique<CGameStub>();
    if (m_stub->Init(kWidth, kHeight, 1, "", 0, nullptr) != 1)
        return;
    auto* client = dynamic_cast<CClientGame*>(m_stub->GetCore()->GetGame());
    if (!client)
        return;
    client->AttachDevice(m_stub->GetRenderDevice());
    client->ExecuteBegin();
    client->BeginMainLoop();
    m_game = client;
    // The main loop's begin started a simulation without a level: it ends before the level loads,
    // as a mission's load ends the one before, so that the level's own begin runs (its mission's
    // "OnBegin" among it).
    m_game->EndSimulation();
    // One fixed seed for the game's draws (the AI's choices, a bullet's spread), as a fixed-step run
    // of the game takes; a run repeats exactly only with a fixed step as well (see the constructor).
    g_random.Seed(CTestRun::kFixedStepSeed);
    g_random.Reload();
    int loaded = 0;
    if (!m_game->LoadLevel("demo.scn_txt", &loaded, nullptr)) {
        m_game = nullptr;
        return;
    }
    m_game->BeginSimulation(0, 0);
    if (m_fixed_step > 0.0f)
        m_game->SetFixedTimeStep(1, m_fixed_step);
    // The warm-up passes run before the start time is taken, so times measured from it leave them
    // out.
    RunFrames(kWarmUpPasses);
    m_start_time = m_game->GetTime();
    IDirect3DDevice9* d3d = Device()->GetD3DDevice();
    // The call adds a reference to the back buffer, which the destructor gives back.
    d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_back);
    if (!m_back)
        return;
    // The copy takes the back buffer's own format (the layer's is A8R8G8B8): a copy of another
    // format is refused, and the frame would be neither waited for nor read.
    D3DSURFACE_DESC desc;
    m_back->GetDesc(&desc);
    d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &m_copy, nullptr);
}

CEngineCore* CDemoEngine::Core() const
{
    return m_stub ? m_stub->GetCore() : nullptr;
}

CScene* CDemoEngine::Scene() const
{
    return m_game && Core() ? dynamic_cast<CScene*>(Core()->GetScene()) : nullptr;
}

void CDemoEngine::RunFrames(int count)
{
    if (m_game)
        RunGameFrames(m_game, count, [this] { AdvanceClock(); });
}

void CDemoEngine::AdvanceClock() const
{
    // The clock takes a thousand times the step, so a step of 0.02 moves it by 20.
    if (m_fixed_step > 0.0f)
        AdvanceVirtualClock(double(m_fixed_step) * 1000.0);
}

// The condition is tested before each pass, so the result may be 0 and is never above most. The
// fast-simulation variable stays on through the last pass, unlike in RunGameFrames.
int CDemoEngine::RunFramesWhile(int most, const std::function<bool()>& going, const std::function<void()>& each)
{
    if (!m_game)
        return 0;
    CScriptGlobalVar& fast = m_game->GetClientVar(CClientGame::CV_ENABLE_FAST_SIMULATION);
    fast.SetInt(1);
    int passes = 0;
    for (; passes < most && going(); ++passes) {
        m_game->Iteration();
        m_game->PostFrame(m_game->GetRealTime());
        AdvanceClock();
        if (each)
            each();
    }
    fast.SetInt(0);
    return passes;
}

// Only the last pass runs with the fast-simulation variable off: a count of 3 sets it to 1, 1, 0,
// and a count of 1 just to 0.
void RunGameFrames(CClientGame* game, int count, const std::function<void()>& each)
{
    CScriptGlobalVar& fast = game->GetClientVar(CClientGame::CV_ENABLE_FAST_SIMULATION);
    for (int i = 0; i < count; ++i) {
        fast.SetInt(i + 1 < count ? 1 : 0);
        game->Iteration();
        game->PostFrame(game->GetRealTime());
        if (each)
            each();
    }
    fast.SetInt(0);
}

CRendDevice* CDemoEngine::Device() const
{
    return m_stub ? m_stub->GetRenderDevice() : nullptr;
}

CHLSL_Renderer* CDemoEngine::Renderer() const
{
    return m_stub ? dynamic_cast<CHLSL_Renderer*>(m_stub->GetCore()->GetRenderer()) : nullptr;
}

void CDemoEngine::Finish()
{
    // The copy is taken before Present, since the contents of a back buffer are not guaranteed
    // afterwards. m_read remembers whether it worked, so Pixels does not hand out an older frame.
    m_read = m_back && m_copy && Device()->GetD3DDevice()->GetRenderTargetData(m_back, m_copy) == D3D_OK;
    int lost = 0;
    Device()->Present(&lost);
}

// Returns an empty vector when Finish has not copied a frame or the lock fails.
std::vector<uint32_t> CDemoEngine::Pixels() const
{
    std::vector<uint32_t> pixels;
    D3DLOCKED_RECT locked;
    if (!m_read || m_copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return pixels;
    pixels.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // The pitch is in bytes and may be larger than a row of pixels, so rows are located by it
        // and packed tightly into the result. With a pitch of 4096, row 2 starts 2048 pixels into
        // the surface.
        const auto* row = static_cast<const uint32_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch) / 4;
        std::copy(row, row + kWidth, pixels.begin() + std::ptrdiff_t(y) * kWidth);
    }
    m_copy->UnlockRect();
    return pixels;
}
