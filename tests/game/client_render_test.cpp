// The client game on the recording device: the render request (flags, the
// scene left out, the result), the post effects (damage blur, slow motion),
// the overlay pass (statistics and CPU-overload texts on the recording 2-D
// layer, the editor strip, the private event list), the debug keys, the
// device-event callback, the cursor services, the splash screen and Execute
// around the loop, on the virtual clock.
#include "game_base_fixture.h"
#include "support/game/recording_gfx2d.h"
#include "support/sound_core.h"

#include "core/stats/engine_stats.h"
#include "foundation/os/timer.h"
#include "foundation/os/ui.h"
#include "game/client/client_game.h"
#include "game/console/game_console.h"
#include "game/soundscape/ai_soundscape.h"
#include "platform/window/window_events.h"
#include "sound/null/null_sound_system.h"
#include "test_input_system.h"

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace game_test {
namespace {

using Texts = std::vector<std::string>;

// A recording device that also notes the cursor image and screenshots (saved, answering 1) and, when
// asked, moves the virtual clock by a frame of 60 Hz at each present.
class CClientRecordingDevice : public CRecordingRendDevice {
public:
    using CRecordingRendDevice::CRecordingRendDevice;
    int SetCursorImage(int hot_x, int hot_y, IDirect3DBaseTexture9*) override
    {
        m_journal.push_back("SetCursorImage " + std::to_string(hot_x) + " " + std::to_string(hot_y));
        return 1;
    }
    int SaveScreenshot(const char* path, int, int) override
    {
        m_journal.push_back(std::string("SaveScreenshot ") + path);
        return 1;
    }
    int PresentBackBuffer(int* lost) override
    {
        if (m_clock_per_present)
            AdvanceVirtualClock(1000.0 / 60.0);
        return CRecordingRendDevice::PresentBackBuffer(lost);
    }
    // Lost until CanResetDevice was asked m_lost_answers times.
    int IsDeviceReady() override { return m_lost_answers == 0; }
    int CanResetDevice() override { return m_lost_answers == 0 || --m_lost_answers == 0; }
    int m_clock_per_present = 0;
    int m_lost_answers = 0;
};

// A scene renderer that keeps every request (with its post effects) and runs the overlay on the
// device it is given, answering the result it is told.
class CRequestRecorder : public CBaseObject, public CSceneRendererIface {
public:
    explicit CRequestRecorder(CRendDevice* device) : m_device(device) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CSceneRendererIface>(this, crc, code);
    }
    int Render(t_render_request& request) override
    {
        m_requests.push_back(request);
        m_effects.push_back(request.post_effects ? *request.post_effects : std::vector<t_post_effect>());
        if (request.view_callback)
            request.view_callback->OnAfterScene(request.time, m_device);
        request.result = m_result;
        return 0;
    }
    void DrawOccluders() override {}
    void BuildOcclusionMap() override {}
    void OcclusionPrePass(IRenderCamera*, CBaseObject*) override { m_calls.push_back("pre-pass"); }
    int ResetScene() override { return 1; }
    void PreRender() override { m_calls.push_back("pre-render"); }
    void WorldMoved(float, float) override {}

    CRendDevice* m_device;
    std::vector<t_render_request> m_requests;
    std::vector<std::vector<t_post_effect>> m_effects;
    Texts m_calls;
    int32_t m_result = 0;
};

// A scene whose visitor was last hit at the time given, with the health given.
class CDamageScene : public CTestScene {
public:
    int GetVisitorDamage(float* last_damage_time, float* health) override
    {
        *last_damage_time = m_hit_time;
        *health = m_health;
        return 1;
    }
    CAISoundscape* GetAISoundscape() override { return m_soundscape; }
    float m_hit_time = -100.0f;
    float m_health = 100.0f;
    CAISoundscape* m_soundscape = nullptr;
};

// The core: memory files, the silent sound system, the recording renderer and the device.
class CRenderClientCore : public CSoundTestCore {
public:
    explicit CRenderClientCore(CRendDevice* device) : CSoundTestCore(nullptr)
    {
        m_renderer = new CRequestRecorder(device);
        m_scene_renderer = {m_renderer, m_renderer};
        auto* core_render = new CTestCoreRender;
        m_core_render = {core_render, core_render};
        m_render_device = {device, device};
        SetEditorMode(0);
    }
    ~CRenderClientCore() override { m_render_device = {}; }
    void SetEditorMode(int32_t on) { m_script_vars[CSV_EDITOR_MODE].BindInt("editor_mode", this, on); }
    int ExecuteCommand(const char* format, ...) override
    {
        m_commands.emplace_back(format);
        return 1;
    }
    CRequestRecorder* m_renderer;
    Texts m_commands;
};

// A test input system that runs a hook at each update.
class CHookedInput : public CTestInputSystem {
public:
    int Update() override
    {
        if (m_on_update)
            m_on_update();
        return 1;
    }
    std::function<void()> m_on_update;
};

// A client game whose input system is a test one and that quits after the frames it is told.
class CTestClientGame : public CClientGame {
public:
    using CClientGame::CClientGame;
    CInputSystem* GetInputSystem() override { return m_input.get(); }
    int Frame(int render) override
    {
        CClientGame::Frame(render);
        AdvanceVirtualClock(1000.0 / 60.0);
        if (m_on_frame)
            m_on_frame();
        if (m_quit_after > 0 && --m_quit_after == 0)
            Quit();
        return 1;
    }
    // The simulated frame rates' waits, noted instead of slept.
    void SleepSimulatedFrame(uint32_t milliseconds) override { m_sleeps.push_back(milliseconds); }
    std::unique_ptr<CHookedInput> m_input;
    std::function<void()> m_on_frame;
    int m_quit_after = 0;
    std::vector<uint32_t> m_sleeps;
};

std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ClientRenderTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        SetVirtualClock(1);
        m_device = std::make_unique<CClientRecordingDevice>();
        m_device->Init(800, 600, 0, 0, nullptr, nullptr);
        m_engine = std::make_unique<CRenderClientCore>(m_device.get());
        m_engine->AdoptSoundSystem(new CNULLSoundSystem(m_engine.get()));
        m_engine->SetScene(&m_scene);
        m_scripts.m_files["DATA\\SCRIPTS\\client_game.script"] = ReadSourceFile("data/DATA/SCRIPTS/client_game.script");
        m_game = std::make_unique<CTestClientGame>(m_engine.get());
        ASSERT_EQ(m_game->SetScript("client_game.script"), 1) << "the demo's client_game.script compiles";
        m_game->AttachDevice(m_device.get());
        m_game->SetOverlay2D(&m_gfx);
        m_game->SetTime(0.0f);
        m_device->ClearJournal();
    }
    void TearDown() override
    {
        m_game.reset();
        m_engine->SetScene(nullptr);
        m_engine.reset();
        m_device.reset();
        SetVirtualClock(0);
        KernelCoreTest::TearDown();
    }
    CScriptGlobalVar& Var(CClientGame::EClientVar var) { return m_game->GetClientVar(var); }
    CRequestRecorder& Renderer() { return *m_engine->m_renderer; }
    // A frame after the real time moved by the milliseconds.
    void FrameAfter(double ms)
    {
        AdvanceVirtualClock(ms);
        m_game->CClientGame::Frame(1);
    }
    // The overlay's 2-D calls of one render request.
    Texts Overlay()
    {
        m_gfx.m_calls.clear();
        m_game->RenderScene(&m_scene, m_game->GetCamera(), m_game->GetTime(), 0.0f);
        return m_gfx.m_calls;
    }
    // The kernel's console heard the line.
    bool Logged(const std::string& text) const
    {
        for (const auto& line : m_console.m_lines)
            if (line.second == text)
                return true;
        return false;
    }
    // A key event of the type (press 1, release 0) to the debug keys.
    void DebugKey(int type, int scan)
    {
        t_input_event event;
        event.type = type;
        event.w[0] = uint32_t(scan);
        m_game->OnDebugKey(&event);
    }

    CGameScriptCore m_scripts;
    std::unique_ptr<CClientRecordingDevice> m_device;
    std::unique_ptr<CRenderClientCore> m_engine;
    CDamageScene m_scene;
    CRecording2D m_gfx;
    std::unique_ptr<CTestClientGame> m_game;
};

TEST_F(ClientRenderTest, TheRequestCarriesTheCameraSceneFlagsAndOverlayAndItsResultDecidesThePresent)
{
    struct {
        int display_editor_data, editor_mode, rendering_disabled;
        uint32_t flags;
        bool scene;
    } cases[] = {
        {0, 0, 0, 7, true},   // editor data hidden
        {1, 0, 0, 3, true},
        {0, 1, 0, 3, true},
        {0, 0, 1, 7, false},  // "DisableRendering": the scene is left out
    };
    for (const auto& c : cases) {
        Var(CClientGame::CV_DISPLAY_EDITOR_DATA).SetInt(c.display_editor_data);
        m_game->SetEditorMode(c.editor_mode);
        m_game->SetRenderingDisabled(c.rendering_disabled);
        Renderer().m_requests.clear();
        EXPECT_EQ(m_game->RenderScene(&m_scene, m_game->GetCamera(), 1.0f, 0.0f), 1);
        ASSERT_EQ(Renderer().m_requests.size(), 1u);
        const t_render_request& request = Renderer().m_requests[0];
        EXPECT_EQ(request.flags, c.flags);
        EXPECT_EQ(request.b, c.scene ? reinterpret_cast<uintptr_t>(&m_scene) : 0u);
        EXPECT_EQ(request.a, reinterpret_cast<uintptr_t>(static_cast<IRenderCamera*>(m_game->GetCamera())));
        EXPECT_NE(request.view_callback, nullptr);
        EXPECT_EQ(request.core_render, m_engine->GetCoreRender());
    }
    m_game->SetEditorMode(0);
    m_game->SetRenderingDisabled(0);
    // The occlusion pre-pass runs here only when it is not interleaved with the update.
    Renderer().m_calls.clear();
    Var(CClientGame::CV_INTERLEAVE_HOM_REND).SetInt(0);
    m_game->RenderScene(&m_scene, m_game->GetCamera(), 1.0f, 0.0f);
    EXPECT_EQ(Renderer().m_calls, (Texts{"pre-pass", "pre-render"}));

    // A frame is presented and counted only when the renderer leaves the result at 0.
    FrameAfter(0.0);
    FrameAfter(16.0);
    EXPECT_EQ(m_device->Lines("Present").size(), 2u);
    const int frames = m_game->GetFrameCount();
    Renderer().m_result = 1;
    FrameAfter(16.0);
    EXPECT_EQ(m_device->Lines("Present").size(), 2u);
    EXPECT_EQ(m_game->GetFrameCount(), frames);
}

TEST_F(ClientRenderTest, SlowMotionGrowsInATenthOfASecondAndFadesInTwo)
{
    auto slow_motion = [&](float step) {
        m_game->RenderScene(&m_scene, m_game->GetCamera(), 0.0f, step);
        const auto& effects = Renderer().m_effects.back();
        return effects.empty() ? std::optional<t_post_effect>() : std::optional<t_post_effect>(effects.back());
    };
    EXPECT_FALSE(slow_motion(0.01f)) << "no record at full speed";
    Var(CClientGame::CV_TIME_SCALE).SetFloat(0.5f);
    auto record = slow_motion(0.05f);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, 1);
    EXPECT_FLOAT_EQ(record->first, -0.1f * 0.5f);  // s = 3x^2 - 2x^3 at x = 0.5
    EXPECT_FLOAT_EQ(record->second, 1.0f);
    EXPECT_FLOAT_EQ(slow_motion(0.05f)->first, -0.1f);
    EXPECT_FLOAT_EQ(slow_motion(0.05f)->first, -0.1f) << "never past full strength";
    Var(CClientGame::CV_TIME_SCALE).SetFloat(1.0f);
    EXPECT_TRUE(slow_motion(0.1f));
    EXPECT_FALSE(slow_motion(0.1f)) << "faded out after 0.2 s";
}

TEST_F(ClientRenderTest, AHitGivesTheDamageBlurScaledByHealthUntilTheEffectEnds)
{
    m_scene.m_health = 50.0f;  // factor 1 + 3 x 50 / 100
    m_scene.m_hit_time = 2.0f;
    m_game->RenderScene(&m_scene, m_game->GetCamera(), 2.01f, 0.01f);
    ASSERT_EQ(Renderer().m_effects.back().size(), 1u);
    const t_post_effect blur = Renderer().m_effects.back()[0];
    EXPECT_EQ(blur.kind, 0);
    EXPECT_FLOAT_EQ(blur.first, 2.5f * 1.0f * 2.5f);
    EXPECT_EQ(blur.zero0, 0);
    // It decays after the first interval and is gone after "damage_fx_duration".
    m_game->RenderScene(&m_scene, m_game->GetCamera(), 2.1f, 0.05f);
    ASSERT_EQ(Renderer().m_effects.back().size(), 1u);
    EXPECT_LT(Renderer().m_effects.back()[0].first, blur.first);
    m_game->RenderScene(&m_scene, m_game->GetCamera(), 2.26f, 0.05f);
    EXPECT_TRUE(Renderer().m_effects.back().empty());
}

TEST_F(ClientRenderTest, TheOverlayDrawsTheStatisticsAndOverloadTextsExactly)
{
    EXPECT_EQ(Overlay(), (Texts{"resolution 0 0"})) << "nothing but the layer's size by default";

    g_SkeletonEvalCount = 12;
    g_PhysTMChangeCount = 3456;
    g_TraceCount = 7;
    g_TraceTestCount = 8;
    Var(CClientGame::CV_SHOW_FPS).SetInt(1);
    Var(CClientGame::CV_GAME_DESCRIPTION).SetString("demo build");
    const Texts calls = Overlay();
    ASSERT_EQ(calls.size(), 3u);
    const std::regex line(
        "shadowed FF000000/FFFFFFFF (-?[0-9.]+),756 0\\.000 time, 0\\.00 fps, 1 r_frame, 12 skl, 3\\.5 K\\.p-TM, 7 TR, "
        "8 TT, ([0-9]+) allocs, ([0-9]+) alloc-d, 0\\.000 PHYS, 0\\.000 AI");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(calls[1], match, line)) << calls[1];
    // At the bottom right: the recorder's glyphs are 10 units wide.
    const size_t text_length = calls[1].size() - calls[1].find("0.000 time");
    EXPECT_FLOAT_EQ(std::stof(match[1]), 1024.0f - 10.0f * float(text_length));
    EXPECT_EQ(calls[2], "shadowed FF000000/FFFFFFFF 0,0 demo build");
    EXPECT_NE(Overlay()[1].find(" 2 r_frame,"), std::string::npos) << "the counter rises with each line";
    Var(CClientGame::CV_SHOW_FPS).SetInt(0);

    // Any load above a negative limit is an overload.
    Var(CClientGame::CV_MAX_PHYS_CPU_LOAD).SetFloat(-1.0f);
    Var(CClientGame::CV_MAX_AI_CPU_LOAD).SetFloat(-1.0f);
    EXPECT_EQ(Overlay(), (Texts{"resolution 0 0", "text FFFF0000 0,0 WARNING: Physics CPU overload: 0.0 AI CPU overload: 0.0"}));
    Var(CClientGame::CV_MAX_PHYS_CPU_LOAD).SetFloat(25.0f);
    EXPECT_EQ(Overlay(), (Texts{"resolution 0 0", "text FFFF0000 0,0 WARNING: AI CPU overload: 0.0"}));
    Var(CClientGame::CV_DISABLE_DEBUG_MSGS).SetInt(1);
    EXPECT_EQ(Overlay(), (Texts{"resolution 0 0"}));
}

TEST_F(ClientRenderTest, TheOverlayShowsTheEditorStripAndFeedsThePrivateEventList)
{
    class CRecordingInterface : public CGameExtInterface {
    public:
        using CGameExtInterface::CGameExtInterface;
        int32_t GetInterfaceKey() override { return 99; }
        int32_t OnEvent(const t_ext_event* event) override
        {
            m_events.push_back(*event);
            return 0;
        }
        std::vector<t_ext_event> m_events;
    } listener(m_game.get());
    CClientGame::t_private_event* node = m_game->QueueInputEvent(&listener, 0);
    m_game->SetTime(4.0f);
    m_game->SetEditorMode(1);
    m_game->SetEditorFocus(1);
    m_gfx.m_calls.clear();
    Renderer().m_device = m_device.get();
    m_game->RenderScene(&m_scene, m_game->GetCamera(), 4.0f, 0.0f);
    ASSERT_EQ(listener.m_events.size(), 1u);
    EXPECT_EQ(listener.m_events[0].kind, 0);
    EXPECT_FLOAT_EQ(listener.m_events[0].game_time, 4.0f);
    EXPECT_FLOAT_EQ(listener.m_events[0].overlay_time, 4.0f);
    EXPECT_EQ(listener.m_events[0].device, m_device.get());
    ASSERT_GE(m_gfx.m_calls.size(), 2u);
    EXPECT_EQ(m_gfx.m_calls[1], "rect 0,748 1024x20 80000080");
    // The text blinks with the real time: shown during the first half of every second.
    const bool first_half = GetTimeSec() - double(int64_t(GetTimeSec())) < 0.5;
    if (first_half) {
        EXPECT_EQ(m_gfx.m_calls[2], "shadowed FFFFFFFF/FF202020 0,748 Editable simulation running, press F5 to toggle "
                                    "between editor\\game input focus. Input focus [Editor]");
    }
    m_game->RemoveInputEvent(node);
}

// With "display_AI_soundscape" the overlay has the scene's soundscape draw itself; a simulated low
// frame rate waits in the overlay pass, not after every pass of the loop.
TEST_F(ClientRenderTest, TheOverlayDrawsTheAISoundscapeAndWaitsForTheSimulatedFrameRate)
{
    class CDrawnSoundscape : public CAISoundscape {
    public:
        using CAISoundscape::CAISoundscape;
        void DebugDraw(CRendDevice* device, float time) override { m_draws.emplace_back(device, time); }
        std::vector<std::pair<CRendDevice*, float>> m_draws;
    } soundscape(&m_scene);
    m_scene.m_soundscape = &soundscape;
    Renderer().m_device = m_device.get();
    m_game->SetTime(3.0f);
    Overlay();
    EXPECT_TRUE(soundscape.m_draws.empty());
    Var(CClientGame::CV_DISPLAY_AI_SOUNDSCAPE).SetInt(1);
    Overlay();
    ASSERT_EQ(soundscape.m_draws.size(), 1u);
    EXPECT_EQ(soundscape.m_draws[0].first, m_device.get());
    EXPECT_FLOAT_EQ(soundscape.m_draws[0].second, 3.0f);
    m_scene.m_soundscape = nullptr;

    Var(CClientGame::CV_SIMULATE_LOW_FPS).SetInt(1);
    Var(CClientGame::CV_SIMULATED_FPS).SetInt(20);
    m_game->PostFrame(m_game->GetRealTime());
    EXPECT_TRUE(m_game->m_sleeps.empty()) << "not after the loop's pass";
    Overlay();
    EXPECT_EQ(m_game->m_sleeps, std::vector<uint32_t>{50});
}

// Fast simulation (F4 in editor mode) renders no frames; at most every 0.1 s of real time it shows
// a blue frame with the game time run since it began, the text blinking every half second.
TEST_F(ClientRenderTest, FastSimulationShowsTheFastForwardFrame)
{
    m_engine->SetEditorMode(1);
    m_game->SetTime(10.0f);
    DebugKey(INPUT_EVENT_KEY_UP, 62);
    ASSERT_EQ(Var(CClientGame::CV_ENABLE_FAST_SIMULATION).AsInt(), 1);
    // Into the first quarter of a half second of real time.
    AdvanceVirtualClock((0.5 - std::fmod(GetTimeSec(), 0.5) + 0.01) * 1000.0);
    m_device->ClearJournal();
    m_game->CClientGame::Frame(0);
    EXPECT_EQ(m_device->Lines("Clear"), (Texts{"Clear 0x1 0 0 255 0 1 0"}));
    EXPECT_EQ(m_device->Lines("DrawText"), (Texts{"DrawText 0 0 0xFFFFFFFF Fast forward 0:00:00 >>"}));
    EXPECT_EQ(m_device->Lines("Present").size(), 1u);
    EXPECT_TRUE(Renderer().m_requests.empty()) << "no frame is rendered";

    // 61 frames of "fastsim_dtime" (0.05 s): 3 s of game time; within 0.1 s of real time nothing.
    for (int i = 0; i < 60; ++i) {
        AdvanceVirtualClock(1.0);
        m_game->CClientGame::Frame(0);
    }
    EXPECT_EQ(m_device->Lines("Present").size(), 1u);
    AdvanceVirtualClock(300.0);  // into the second quarter: no text
    m_game->CClientGame::Frame(0);
    EXPECT_EQ(m_device->Lines("Present").size(), 2u);
    EXPECT_EQ(m_device->Lines("DrawText").size(), 1u);
    AdvanceVirtualClock(200.0);
    m_game->CClientGame::Frame(0);
    EXPECT_EQ(m_device->Lines("DrawText").back(), "DrawText 0 0 0xFFFFFFFF Fast forward 0:00:03 >>");

    DebugKey(INPUT_EVENT_KEY_UP, 62);
    m_device->ClearJournal();
    AdvanceVirtualClock(200.0);
    m_game->CClientGame::Frame(0);
    EXPECT_TRUE(m_device->Lines("Clear").empty()) << "off again";
}

TEST_F(ClientRenderTest, DebugKeysActOnReleaseAndTheEditorOnesOnlyInEditorMode)
{
    // Pressing does nothing; releasing F6 saves the first screenshot of the process.
    DebugKey(INPUT_EVENT_KEY_DOWN, 64);
    EXPECT_TRUE(m_device->Lines("SaveScreenshot").empty());
    DebugKey(INPUT_EVENT_KEY_UP, 64);
    EXPECT_EQ(m_device->Lines("SaveScreenshot"), (Texts{"SaveScreenshot screenshot0.bmp"}));
    EXPECT_TRUE(Logged("Screenshot \"screenshot0.bmp\" saved"));

    // The grave accent toggles the console; F2 and F3 run the gamma commands.
    DebugKey(INPUT_EVENT_KEY_UP, 41);
    EXPECT_EQ(m_game->GetConsole()->IsShown(), 1);
    DebugKey(INPUT_EVENT_KEY_UP, 41);
    EXPECT_EQ(m_game->GetConsole()->IsShown(), 0);
    DebugKey(INPUT_EVENT_KEY_UP, 60);
    DebugKey(INPUT_EVENT_KEY_UP, 61);
    EXPECT_EQ(m_engine->m_commands, (Texts{"dec_gamma", "inc_gamma"}));

    // F4 and F8 only with the core's "editor_mode".
    DebugKey(INPUT_EVENT_KEY_UP, 62);
    DebugKey(INPUT_EVENT_KEY_UP, 66);
    EXPECT_EQ(m_game->IsFixedTimeStep(), 0);
    EXPECT_EQ(Var(CClientGame::CV_ENABLE_FAST_SIMULATION).AsInt(), 0);
    m_engine->SetEditorMode(1);
    DebugKey(INPUT_EVENT_KEY_UP, 62);
    EXPECT_EQ(m_game->IsFixedTimeStep(), 1);
    EXPECT_EQ(Var(CClientGame::CV_ENABLE_FAST_SIMULATION).AsInt(), 1);
    DebugKey(INPUT_EVENT_KEY_UP, 62);
    EXPECT_EQ(m_game->IsFixedTimeStep(), 0);
    EXPECT_EQ(Var(CClientGame::CV_ENABLE_FAST_SIMULATION).AsInt(), 0);
    DebugKey(INPUT_EVENT_KEY_UP, 66);
    EXPECT_EQ(m_game->IsFixedTimeStep(), 1);
}

TEST_F(ClientRenderTest, TheDeviceCallbackSuspendsPausesQuitsAndReappliesTheCursor)
{
    ASSERT_EQ(m_device->GetWindowEventHandler(), &CClientGame::OnDeviceEvent);
    const uintptr_t user = reinterpret_cast<uintptr_t>(m_game.get());
    m_game->SetCursor(5, 3, 4);
    m_device->ClearJournal();

    CClientGame::OnDeviceEvent(MSG_WINDOW_FOCUS_LOST, nullptr, nullptr, user);
    EXPECT_EQ(m_game->GetSuspendCount(), 1);
    EXPECT_EQ(m_game->GetPauseCount(), 1);
    CClientGame::OnDeviceEvent(MSG_DEVICE_ABOUT_TO_RESET, nullptr, nullptr, user);
    EXPECT_EQ(m_game->GetSuspendCount(), 2);
    t_window_size_record size;
    CClientGame::OnDeviceEvent(MSG_WINDOW_RESIZED, &size, nullptr, user);
    EXPECT_EQ(m_game->GetSuspendCount(), 1);
    EXPECT_EQ(m_game->GetScreenWidth(), 800);
    EXPECT_EQ(m_game->GetScreenHeight(), 600);
    EXPECT_EQ(m_device->Lines("SetCursorImage"), (Texts{"SetCursorImage 3 4"}));
    CClientGame::OnDeviceEvent(MSG_WINDOW_FOCUS_GAINED, nullptr, nullptr, user);
    EXPECT_EQ(m_game->GetSuspendCount(), 0);
    EXPECT_EQ(m_game->GetPauseCount(), 0);
    EXPECT_EQ(m_game->IsQuitting(), 0);
    CClientGame::OnDeviceEvent(MSG_WINDOW_CLOSE, nullptr, nullptr, user);
    EXPECT_EQ(m_game->IsQuitting(), 1);

    // In editor mode every event goes to the handler the device had before.
    static std::vector<int> heard;
    m_game->DetachDevice(m_device.get());
    m_device->SetWindowEventHandler([](int event, void*, CGUIWindow*, uintptr_t) { return heard.push_back(event), 7; },
                                    0);
    m_game->AttachDevice(m_device.get());
    m_game->SetEditorMode(1);
    EXPECT_EQ(CClientGame::OnDeviceEvent(MSG_WINDOW_FOCUS_LOST, nullptr, nullptr, user), 7);
    EXPECT_EQ(heard, std::vector<int>{MSG_WINDOW_FOCUS_LOST});
    EXPECT_EQ(m_game->GetSuspendCount(), 0);
    m_game->DetachDevice(m_device.get());
    EXPECT_NE(m_device->GetWindowEventHandler(), &CClientGame::OnDeviceEvent);
}

TEST_F(ClientRenderTest, AfterALostDeviceIsResetTheCursorIsSetAgain)
{
    m_game->SetCursor(6, 1, 1);
    m_device->ClearJournal();
    m_device->m_lost_answers = 2;
    EXPECT_EQ(m_game->Iteration(), 1);
    EXPECT_EQ(m_device->Lines("SetCursorImage"), (Texts{"SetCursorImage 1 1"}));
    EXPECT_TRUE(m_device->Lines("Present").empty()) << "no frame while the device was lost";
    EXPECT_TRUE(Logged("Device reseted"));
}

TEST_F(ClientRenderTest, CursorServicesAnswerOneInEditorModeAndUseTheDeviceOtherwise)
{
    EXPECT_EQ(m_game->EnableCursorRendering(1), 1);
    EXPECT_EQ(m_game->SetCursor(9, 1, 2), 1);
    m_game->DisableCursorRendering(1);
    EXPECT_EQ(GetCursorLock(), CURSOR_LOCK_MAIN_WINDOW_CENTER);
    m_game->DisableCursorRendering(0);
    EXPECT_EQ(GetCursorLock(), CURSOR_LOCK_MAIN_WINDOW_RECT);
    m_engine->SetEditorMode(1);
    m_game->DisableCursorRendering(0);
    EXPECT_EQ(GetCursorLock(), CURSOR_UNLOCK) << "the core's editor mode unlocks";
    EXPECT_EQ(m_device->Lines("SetHardwareCursor"), (Texts{"SetHardwareCursor 1"}));
    EXPECT_EQ(m_device->Lines("HideCursor"), (Texts{"HideCursor 1", "HideCursor 0", "HideCursor 0"}));

    m_device->ClearJournal();
    m_game->SetEditorMode(1);
    EXPECT_EQ(m_game->EnableCursorRendering(0), 1);
    EXPECT_EQ(m_game->SetCursor(0, 0, 0), 1);
    m_game->DisableCursorRendering(1);
    EXPECT_TRUE(m_device->m_journal.empty());
}

TEST_F(ClientRenderTest, TheSplashDrawsOnceWithoutDurationsRunsItsPhasesAndEndsOnEscape)
{
    EXPECT_EQ(m_game->ShowSplash("splash.tga", 0, 0, 0, -1, -1), 1);
    EXPECT_TRUE(m_device->Lines("Present").empty()) << "drawn once, not presented";
    EXPECT_EQ(m_device->Lines("Clear"), (Texts{"Clear 0x3 0 0 0 255 1 0"}));

    m_game->m_input = std::make_unique<CHookedInput>();
    m_device->m_clock_per_present = 1;
    m_device->ClearJournal();
    EXPECT_EQ(m_game->ShowSplash("splash.tga", 1, 2, 1, 200, 100), 0);
    const size_t frames = m_device->Lines("Present").size();
    EXPECT_GE(frames, 238u);
    EXPECT_LE(frames, 242u) << "about four seconds of frames at 60 Hz";
    EXPECT_EQ(m_game->m_input->IsActive(), 0) << "the input system as it was";

    m_device->ClearJournal();
    int presents = 0;
    m_game->m_input->m_on_update = [&] {
        if (++presents == 90)
            m_game->m_input->SetKey(1, 1);  // Escape held in the hold phase
        if (presents == 10)
            m_game->m_input->SetKey(57, 1);  // another key does not end it
    };
    EXPECT_EQ(m_game->ShowSplash("splash.tga", 1, 2, 1, -1, -1), 1);
    EXPECT_EQ(m_device->Lines("Present").size(), 90u);
}

TEST_F(ClientRenderTest, ExecuteRunsTheLoopWithLoggingOffAndPutsEverythingBack)
{
    int32_t* disable_logging = m_engine->GetVarAddrs().disable_logging;
    ASSERT_NE(disable_logging, nullptr);
    *disable_logging = 0;
    // "fovx" starts from the render settings (90 here); Execute puts it on the camera meanwhile.
    EXPECT_FLOAT_EQ(Var(CClientGame::CV_FOVX).AsFloat(), 90.0f);
    m_game->PopCameraController();  // nothing places the camera but Execute
    m_game->GetCamera()->SetFovX(30.0f);
    std::vector<int32_t> logging_in_loop;
    std::vector<float> fov_in_loop;
    m_game->m_on_frame = [&] {
        logging_in_loop.push_back(*disable_logging);
        fov_in_loop.push_back(m_game->GetCamera()->GetFovX());
    };
    m_game->m_quit_after = 3;
    EXPECT_EQ(m_game->Execute(), 1);
    EXPECT_EQ(logging_in_loop, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(fov_in_loop, (std::vector<float>{90.0f, 90.0f, 90.0f}));
    EXPECT_EQ(*disable_logging, 0);
    EXPECT_FLOAT_EQ(m_game->GetCamera()->GetFovX(), 30.0f);
    EXPECT_EQ(m_device->Lines("Present").size(), 3u);
    EXPECT_TRUE(Logged("Shutting down"));
    // The cursor was set from the default cursor and cleared, rendering switched on and off.
    EXPECT_EQ(m_device->Lines("SetHardwareCursor"), (Texts{"SetHardwareCursor 1", "SetHardwareCursor 0"}));
    EXPECT_EQ(GetCursorLock(), CURSOR_UNLOCK);
    EXPECT_EQ(m_device->GetWindowEventHandler(), &CClientGame::OnDeviceEvent) << "the attached game keeps its callback";
}

}  // namespace
}  // namespace game_test
