// The client game's clock (first step, time scale, clamping, backward jumps,
// the sound-system schedule, fixed step), nesting pause and suspend, the
// deferred calls, the end of the loop, the camera-controller stack and the
// console output, on the virtual clock with a recording sound system.
#include "game_base_fixture.h"
#include "support/game/music_recording_sound.h"
#include "support/html_log_lines.h"
#include "support/sound_core.h"

#include "foundation/kernel/html_log.h"
#include "foundation/os/timer.h"
#include "foundation/os/ui.h"
#include "foundation/strings/wide_text.h"
#include "game/camera/camera_controller.h"
#include "game/client/client_game.h"
#include "game/console/game_console.h"
#include "game/music/game_music_player.h"

#include <fstream>
#include <set>
#include <sstream>

namespace game_test {
namespace {

constexpr const char* kScript = "client_test.script";
constexpr const char* kScriptText =
    "variables ClientGame {\n"
    " float time_scale = 1.0;\n"
    " int soundsystem_update_rate = 10;\n"
    " int log_console_output = 0;\n"
    " int monitor_performance = 0;\n"
    " int simulate_low_FPS = 0;\n"
    " int simulated_FPS = 10;\n"
    " int simulate_variable_FPS = 0;\n"
    " int variable_FPS_min = 5;\n"
    " int variable_FPS_max = 10;\n"
    "}\n"
    "OnCreate {\n}\n";

// A client game that counts the frames the sound system was due in.
class CCountingClientGame : public CClientGame {
public:
    using CClientGame::CClientGame;
    void UpdateSound(float time, float step) override
    {
        ++m_sound_updates;
        CClientGame::UpdateSound(time, step);
    }
    int m_sound_updates = 0;
};

// The recording sound system with a mute that answers what was set.
class CMutingSound : public CMusicRecordingSound {
public:
    using CMusicRecordingSound::CMusicRecordingSound;
    int MuteSounds(int flag) override
    {
        ++m_mute_calls;
        m_muted = flag;
        return 1;
    }
    int IsMuted() override { return m_muted; }
    int m_muted = 0;
    int m_mute_calls = 0;
};

class ClientGameTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        SetVirtualClock(1);
        m_engine = std::make_unique<CSoundTestCore>(nullptr);
        m_sound = new CMutingSound(m_engine.get());
        m_engine->AdoptSoundSystem(m_sound);
        m_game = std::make_unique<CCountingClientGame>(m_engine.get());
        m_scripts.m_files[std::string("DATA\\SCRIPTS\\") + kScript] = kScriptText;
        ASSERT_EQ(m_game->SetScript(kScript), 1);
        m_game->SetTime(0.0f);
    }
    void TearDown() override
    {
        m_game.reset();
        m_engine.reset();
        SetVirtualClock(0);
        KernelCoreTest::TearDown();
    }
    void SetFloat(CClientGame::EClientVar var, float value) { m_game->GetClientVar(var).SetFloat(value); }
    void SetInt(CClientGame::EClientVar var, int value) { m_game->GetClientVar(var).SetInt(value); }
    // One frame after the real time moved by the milliseconds.
    float FrameAfter(double ms)
    {
        AdvanceVirtualClock(ms);
        m_game->Frame(1);
        return m_game->GetTime();
    }

    CGameScriptCore m_scripts;
    std::unique_ptr<CSoundTestCore> m_engine;
    CMutingSound* m_sound = nullptr;
    std::unique_ptr<CCountingClientGame> m_game;
};

TEST_F(ClientGameTest, TheClockScalesClampsAndNeverRunsBackwards)
{
    // The first frame only notes the real time; the next moves by the elapsed time.
    EXPECT_FLOAT_EQ(FrameAfter(0.0), 0.0f);
    EXPECT_NEAR(FrameAfter(20.0), 0.02f, 1e-4f);
    // Time scale 2 doubles the step, but never beyond 0.1 s.
    SetFloat(CClientGame::CV_TIME_SCALE, 2.0f);
    EXPECT_NEAR(FrameAfter(20.0), 0.06f, 1e-4f);
    EXPECT_NEAR(FrameAfter(500.0), 0.16f, 1e-4f);
    // Time scale 0 (or below) freezes the game time.
    SetFloat(CClientGame::CV_TIME_SCALE, 0.0f);
    EXPECT_NEAR(FrameAfter(50.0), 0.16f, 1e-4f);
    SetFloat(CClientGame::CV_TIME_SCALE, -1.0f);
    EXPECT_NEAR(FrameAfter(50.0), 0.16f, 1e-4f);
    // A backward jump of the real time gives a step of 0.
    SetFloat(CClientGame::CV_TIME_SCALE, 1.0f);
    EXPECT_NEAR(FrameAfter(-300.0), 0.16f, 1e-4f);
    EXPECT_NEAR(FrameAfter(10.0), 0.17f, 1e-4f);
}

TEST_F(ClientGameTest, TheSoundSystemRunsAtItsRateAndTheFixedStepReplacesRealTime)
{
    // 10 updates a second at 60 frames a second: about every sixth frame.
    FrameAfter(0.0);
    for (int i = 0; i < 120; ++i)
        FrameAfter(1000.0 / 60.0);
    EXPECT_GE(m_game->m_sound_updates, 16);
    EXPECT_LE(m_game->m_sound_updates, 20);
    // Rate 0: every frame.
    SetInt(CClientGame::CV_SOUNDSYSTEM_UPDATE_RATE, 0);
    m_game->m_sound_updates = 0;
    for (int i = 0; i < 10; ++i)
        FrameAfter(1000.0 / 60.0);
    EXPECT_EQ(m_game->m_sound_updates, 10);

    // Fixed step: one step per frame whatever the real time does.
    const float start = m_game->GetTime();
    m_game->SetFixedTimeStep(1, 0.25f);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), start);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), start + 0.25f);
    EXPECT_FLOAT_EQ(FrameAfter(5000.0), start + 0.5f);
    // A time the game sets (a level's start, a loaded save's game time) moves the fixed clock too,
    // and a pause around it keeps it.
    m_game->SetTime(7.0f);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), 7.0f);
    m_game->Pause(1);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), 7.25f);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), 7.25f);
    m_game->Pause(0);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), 7.25f);
    EXPECT_FLOAT_EQ(FrameAfter(1.0), 7.5f);
    // Leaving it re-bases the real-time clock on the game time.
    m_game->SetFixedTimeStep(0, 0.25f);
    FrameAfter(0.0);
    EXPECT_NEAR(FrameAfter(10.0), 7.51f, 1e-4f);
}

TEST_F(ClientGameTest, PauseNestsAndUnmatchedReleasesKeepTheCountsAtZero)
{
    FrameAfter(0.0);
    FrameAfter(50.0);
    const float paused_at = m_game->GetTime();
    m_game->Pause(1);
    m_game->Pause(1);
    FrameAfter(50.0);
    m_game->Pause(0);
    EXPECT_TRUE(m_game->IsPaused());
    EXPECT_FLOAT_EQ(FrameAfter(50.0), paused_at);
    m_game->Pause(0);
    EXPECT_FALSE(m_game->IsPaused());
    EXPECT_FLOAT_EQ(m_game->GetTime(), paused_at);
    EXPECT_NEAR(FrameAfter(30.0), paused_at, 1e-4f);  // re-based: the first frame only notes
    EXPECT_NEAR(FrameAfter(30.0), paused_at + 0.03f, 1e-4f);

    // Focus gained and resize send unmatched releases: the next Pause(1) and Suspend(1) still act.
    m_game->Pause(0);
    m_game->Suspend(0);
    EXPECT_EQ(m_game->GetPauseCount(), 0);
    EXPECT_EQ(m_game->GetSuspendCount(), 0);
    m_game->Pause(1);
    EXPECT_TRUE(m_game->IsPaused());
    m_game->Suspend(1);
    EXPECT_TRUE(m_game->IsSuspended());
    m_game->Suspend(0);
    EXPECT_FALSE(m_game->IsSuspended());
    // Every change was printed on the console.
    EXPECT_STREQ(m_game->GetConsole()->GetNewestLine()->text, "Suspend 0");
}

// A suspended game is silent and lets the cursor go; the last release brings back what was.
TEST_F(ClientGameTest, SuspendMutesTheSoundAndFreesTheCursorUntilTheLastRelease)
{
    const struct {
        int muted, lock;
    } cases[] = {{0, CURSOR_LOCK_MAIN_WINDOW_RECT}, {1, CURSOR_LOCK_MAIN_WINDOW_CENTER}, {0, CURSOR_UNLOCK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.muted) + " " + std::to_string(c.lock));
        m_sound->m_muted = c.muted;
        m_sound->m_mute_calls = 0;
        SetCursorLock(c.lock);
        m_game->Suspend(1);
        m_game->Suspend(1);
        EXPECT_EQ(m_sound->m_muted, 1);
        EXPECT_EQ(GetCursorLock(), CURSOR_UNLOCK);
        m_game->Suspend(0);
        EXPECT_EQ(m_sound->m_muted, 1) << "still suspended";
        m_game->Suspend(0);
        EXPECT_EQ(m_sound->m_muted, c.muted);
        EXPECT_EQ(m_sound->m_mute_calls, c.muted ? 0 : 2);
        EXPECT_EQ(GetCursorLock(), c.lock);
    }
    SetCursorLock(CURSOR_UNLOCK);
}

// The console takes its look from CONFIG\CONSOLE\console.script when the game makes it.
TEST_F(ClientGameTest, TheConsoleRunsItsConfigurationScript)
{
    std::ifstream file(CORVANE_SOURCE_DIR "/data/DATA/SCRIPTS/CONFIG/CONSOLE/console.script");
    std::stringstream text;
    text << file.rdbuf();
    m_scripts.m_files["DATA\\SCRIPTS\\CONFIG\\CONSOLE\\console.script"] = text.str();
    CClientGame game(m_engine.get());
    const CScriptVariable* rows = game.GetConsole()->GetGlobalValue("console_rows");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->m_value.i, 20);
    EXPECT_EQ(game.GetConsole()->GetGlobalValue("draw_background")->m_value.i, 1);
}

int g_calls = 0;
CClientGame* g_game = nullptr;
void CountCall(intptr_t argument) { g_calls += int(argument); }
void DeferAnother(intptr_t) { g_game->DeferCall(CountCall, 10); }
void QuitCall(intptr_t) { g_game->Quit(); }

TEST_F(ClientGameTest, DeferredCallsRunInOrderTheSameFrameAndQuitEndsTheLoopAfterIt)
{
    g_game = m_game.get();
    g_calls = 0;
    m_game->DeferCall(CountCall, 1);
    m_game->DeferCall(DeferAnother, 0);
    FrameAfter(10.0);
    EXPECT_EQ(g_calls, 11);
    FrameAfter(10.0);
    EXPECT_EQ(g_calls, 11);

    // A quit during a frame lets that frame complete (its later deferred call runs), then the loop ends.
    m_game->DeferCall(QuitCall, 0);
    m_game->DeferCall(CountCall, 100);
    EXPECT_EQ(m_game->MainLoop(), 1);
    EXPECT_EQ(g_calls, 111);
    EXPECT_TRUE(m_game->IsQuitting());
}

TEST_F(ClientGameTest, SimulatedFrameRatesOfZeroSleepNothing)
{
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 0);
    SetInt(CClientGame::CV_SIMULATE_LOW_FPS, 1);
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 100);
    SetInt(CClientGame::CV_SIMULATED_FPS, 0);
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 0);
    SetInt(CClientGame::CV_SIMULATED_FPS, -5);
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 0);
    SetInt(CClientGame::CV_SIMULATE_LOW_FPS, 0);
    SetInt(CClientGame::CV_SIMULATE_VARIABLE_FPS, 1);
    const int sleep = m_game->GetSimulatedFrameSleepMs();
    EXPECT_GE(sleep, 100);
    EXPECT_LE(sleep, 200);
    // Equal limits, and limits of 0, do nothing.
    SetInt(CClientGame::CV_VARIABLE_FPS_MIN, 10);
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 0);
    SetInt(CClientGame::CV_VARIABLE_FPS_MIN, 0);
    SetInt(CClientGame::CV_VARIABLE_FPS_MAX, 0);
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 0);
    SetInt(CClientGame::CV_VARIABLE_FPS_MIN, -10);
    EXPECT_EQ(m_game->GetSimulatedFrameSleepMs(), 0);
}

// A controller that counts resets and camera updates.
class CCountingController : public CCameraController {
public:
    using CCameraController::CCameraController;
    void Reset() override { ++resets; }
    void UpdateCamera(float time, CCamera* camera) override
    {
        ++updates;
        camera->SetPosition(Vec3(time, 0, 0));
    }
    int resets = 0;
    int updates = 0;
};

TEST_F(ClientGameTest, TheTopCameraControllerPlacesTheCameraAndIsTheCameraPath)
{
    CCountingController lower("client_test_lower#1", m_game.get());
    CCountingController upper("client_test_upper#1", m_game.get());
    // The game's own third-person controller is on the stack from the start.
    ASSERT_NE(m_game->GetOwnCameraController(), nullptr);
    EXPECT_EQ(m_game->GetCameraController(), m_game->GetOwnCameraController());
    m_game->PushCameraController(&lower);
    m_game->PushCameraController(&upper);
    EXPECT_EQ(lower.resets, 1);
    EXPECT_EQ(upper.resets, 1);
    CGameObjectEvent event;
    event.time = 3.0f;
    m_game->OnUpdateCamera(&event);
    EXPECT_EQ(upper.updates, 1);
    EXPECT_EQ(lower.updates, 0);
    EXPECT_FLOAT_EQ(m_game->GetCamera()->GetPosition().x, 3.0f);

    CNTuple::t_item* items = nullptr;
    CNTuple* path = CNTuple::FromPath("camera", &items);
    int32_t consumed = 0;
    EXPECT_EQ(m_game->GetSubObject(*path, &consumed), &upper);
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(m_game->PopCameraController(), 1);
    EXPECT_EQ(m_game->GetSubObject(*path, &consumed), &lower);
    m_game->PopCameraController();
    CNTuple::DestroyPath(path, items);
}

TEST_F(ClientGameTest, ConsoleLinesReachTheLogOnlyWhenAskedAndAreNotFormattedTwice)
{
    m_console.m_lines.clear();
    m_game->Print(0x00FF00, "plain %d", 1);
    EXPECT_STREQ(m_game->GetConsole()->GetNewestLine()->text, "plain 1");
    EXPECT_TRUE(m_console.m_lines.empty());
    // With "log_console_output" a line goes straight into the HTML log, in its colour.
    fixture::TempDir dir;
    ASSERT_TRUE(OpenHtmlLog((dir / "log.htm").c_str()));
    m_game->Print(0x00FF00, "not logged");
    SetInt(CClientGame::CV_LOG_CONSOLE_OUTPUT, 1);
    m_game->Print(0x00FF00, "logged");
    // A wide line goes to the console only, whatever "log_console_output" says.
    m_game->PrintW(0x0000FF, u"wide %d %s", 2, u"lines");
    EXPECT_EQ(m_game->GetConsole()->GetNewestLine()->is_wide, 1);
    EXPECT_EQ(WideToUtf8(m_game->GetConsole()->GetNewestLine()->wide), "wide 2 lines");
    OpenHtmlLog(nullptr);
    const auto logged = test_support::ReadHtmlLogLines((dir / "log.htm").c_str());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text, "logged");
    EXPECT_EQ(logged[0].colour, 0xFF00FF00u);
    EXPECT_TRUE(m_console.m_lines.empty()) << "not handed to the engine's output";

    // An error text with "%" goes through unchanged, in red on the console.
    m_game->Error("%s", "100% wrong %d");
    EXPECT_STREQ(m_game->GetConsole()->GetNewestLine()->text, "100% wrong %d");
    EXPECT_EQ(m_game->GetConsole()->GetNewestLine()->colour, 0xFFFF0000u);
    m_game->SetMousePosition(1.5f, -0.25f);
    EXPECT_FLOAT_EQ(m_game->GetMouseX(), 1.0f);
    EXPECT_FLOAT_EQ(m_game->GetMouseY(), 0.0f);
}

// A simulated object without a scene object whose update costs work in proportion to its weight.
class CWeightedObject : public CBaseObject, public CGameSimObjectIface {
public:
    explicit CWeightedObject(int weight) : m_weight(weight) {}
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return 1; }
    int OnCreate(CGameBase*) override { return 1; }
    void OnDestroy(CGameBase*) override {}
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent&) override { return 1; }
    int OnInputAction(const CGameObjectEvent&) override { return 1; }
    void RunScriptEvent(const char*) override {}
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 0; }
    int IsActiveForUpdate() override { return m_active; }
    void UpdateState(float, float) override
    {
        ++m_updates;
        volatile double sink = 0;
        for (int i = 0; i < m_weight * 2000; ++i)
            sink = sink + double(i);
    }
    int HasRenderScript() override { return m_weight == 1; }
    int m_weight;
    int m_active = 1;
    int m_updates = 0;
};

TEST_F(ClientGameTest, TheCostTableKeepsTheSixtyThreeMostExpensiveLargestFirstEveryTwoSeconds)
{
    std::vector<std::unique_ptr<CWeightedObject>> objects;
    for (int i = 0; i < 100; ++i) {
        objects.push_back(std::make_unique<CWeightedObject>(i));
        m_game->GetSimulationList().Append(objects.back().get());
    }
    objects[5]->m_active = 0;
    SetInt(CClientGame::CV_MONITOR_PERFORMANCE, 1);
    m_game->UpdateGameState(2.5f, 0.1f);
    int count = 0;
    const CClientGame::t_cost_record* table = m_game->GetCostTable(&count);
    ASSERT_EQ(count, 63);
    for (int i = 1; i < count; ++i)
        EXPECT_GE(table[i - 1].value, table[i].value);
    EXPECT_EQ(table[0].samples, 1u);
    // 63 distinct objects (which ones depends on the machine's timing).
    std::set<void*> distinct;
    for (int i = 0; i < count; ++i)
        distinct.insert(table[i].object.Get());
    EXPECT_EQ(distinct.size(), 63u);
    EXPECT_EQ(objects[5]->m_updates, 0);
    EXPECT_EQ(objects[4]->m_updates, 1);
    ASSERT_EQ(m_game->GetPostUpdateList().size(), 1u);
    EXPECT_EQ(m_game->GetPostUpdateList()[0], objects[1].get());

    // Within the window the table stands; the next report counts both updates.
    m_game->UpdateGameState(3.0f, 0.1f);
    EXPECT_EQ(m_game->GetCostTable(&count)[0].samples, 1u);
    m_game->UpdateGameState(4.6f, 0.1f);
    EXPECT_EQ(m_game->GetCostTable(&count)[0].samples, 2u);
    for (auto& object : objects)
        m_game->GetSimulationList().Remove(object.get());
}

TEST_F(ClientGameTest, AFinishedTrackGivesWayToTheStackedOneElseStartsAgain)
{
    m_sound->SetTrack("DATA\\MUSIC\\a.ogg", 2.0f);
    m_sound->SetTrack("DATA\\MUSIC\\b.ogg", 2.0f);
    CGameMusicPlayer* player = m_game->GetMusicPlayer();
    ASSERT_EQ(player->PushAndPlay("DATA\\MUSIC\\a.ogg"), 1);
    ASSERT_EQ(player->PushAndPlay("DATA\\MUSIC\\b.ogg"), 1);
    m_sound->Take();
    EXPECT_EQ(m_game->OnMusicFinished(nullptr), 1);
    EXPECT_EQ(player->GetCurrentName(), "DATA\\MUSIC\\a.ogg");
    EXPECT_EQ(player->GetStackCount(), 0);
    m_sound->Take();
    m_game->OnMusicFinished(nullptr);
    EXPECT_EQ(player->GetCurrentName(), "DATA\\MUSIC\\a.ogg");
    const std::vector<std::string> restarted = m_sound->Take("rewind");
    EXPECT_EQ(restarted.size(), 1u) << "the track starts again";
}

}  // namespace
// An external interface of the tests: enters itself in the private event list and counts the
// overlay records it receives; every live one is listed so the tests can reach it.
class CTestExtInterface : public CGameExtInterface {
public:
    static constexpr int32_t kKey = 0x7E57;
    explicit CTestExtInterface(CClientGame* game) : CGameExtInterface(game)
    {
        m_node = game->QueueInputEvent(this, 0);
    }
    ~CTestExtInterface() override { m_game->RemoveInputEvent(m_node); }
    int32_t GetInterfaceKey() override { return kKey; }
    int32_t OnEvent(const t_ext_event* event) override
    {
        ++events;
        last_time = event->overlay_time;
        return 0;
    }
    CClientGame::t_private_event* m_node;
    int events = 0;
    float last_time = 0.0f;
};
const int g_test_ext_registered = RegisterExtInterface(
    [](CClientGame* game) -> CGameExtInterface* { return new CTestExtInterface(game); });

TEST_F(ClientGameTest, ExternalInterfacesAreMadeFromTheRegistrationListAndTakeOverlayEvents)
{
    ASSERT_EQ(g_test_ext_registered, 1);
    auto* ext = dynamic_cast<CTestExtInterface*>(m_game->GetExtInterface(CTestExtInterface::kKey));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->GetGame(), m_game.get());
    EXPECT_EQ(m_game->GetExtInterface(CTestExtInterface::kKey + 1), nullptr);

    // "interface" and the key reach it as a configuration path.
    CNTuple::t_item* items = nullptr;
    CNTuple* path = CNTuple::FromPath("interface.32343", &items);
    int32_t consumed = 0;
    EXPECT_EQ(m_game->GetSubObject(*path, &consumed), ext);
    EXPECT_EQ(consumed, 2);
    CNTuple::DestroyPath(path, items);

    // Entries of kind 0 receive the overlay record, in list order; others and removed ones not.
    CTestExtInterface other(m_game.get());
    CClientGame::t_private_event* kind1 = m_game->QueueInputEvent(&other, 1);
    t_ext_event event;
    event.overlay_time = 2.5f;
    m_game->DispatchPrivateEvent(event);
    EXPECT_EQ(ext->events, 1);
    EXPECT_FLOAT_EQ(ext->last_time, 2.5f);
    EXPECT_EQ(other.events, 1);
    EXPECT_EQ(m_game->RemoveInputEvent(kind1), 1);
    EXPECT_EQ(m_game->RemoveInputEvent(kind1), 0);
    EXPECT_EQ(m_game->RemoveInputEvent(other.m_node), 1);
    other.m_node = nullptr;
    m_game->DispatchPrivateEvent(event);
    EXPECT_EQ(ext->events, 2);
    EXPECT_EQ(other.events, 1);
}

}  // namespace game_test
