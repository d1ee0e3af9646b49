// The rules game's own state on a virtual clock: bullet time and the time
// scale, the screen plane's colours on the recording 2-D layer, the dead
// camera's fade and sweep, the on-screen timers and counters, the epilog and
// the credits through the UI, and the saved form of the rules state.
#include "game/ui_fixture.h"
#include "support/script/call_export.h"

#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/io/lexer.h"
#include "foundation/io/ostream.h"
#include "foundation/strings/crc32.h"
#include "game/camera/cam_3rd_person.h"
#include "game/ui/ui_ctrl_text.h"
#include "gameplay/custom_game.h"
#include "gameplay/player/custom_player.h"
#include "render/texture_fixture.h"
#include "support/game/recording_gfx2d.h"
#include "support/scene/recording_sound.h"
#include "support/scene/test_scene.h"

#include <cmath>
#include <numbers>
#include <sstream>

namespace ui_test {
namespace {

// The UI script: C_StopEpilog counted.
constexpr const char* kRulesUiScript = "variables V { int stops = 0; }\nC_StopEpilog { global.stops = global.stops + 1; }\n";

// The rules game on the test's real clock; the level's events are kept as "event value" lines
// (a number as %g, a text quoted).
class CRulesGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    float GetRealTime() override { return m_real_time; }
    void InvokeLevelEvent(const char* event, const CScriptValue& value) override
    {
        char line[256];
        if (value.type == SV_STRING)
            std::snprintf(line, sizeof(line), "%s \"%s\"", event, value.value.s);
        else
            std::snprintf(line, sizeof(line), "%s %g", event,
                          value.type == SV_FLOAT ? double(value.value.f) : double(value.value.i));
        m_level_events.push_back(line);
        if (m_forget_on_event)
            RemoveScreenTimers();  // as a level script resetting what it hears of
        CCustomGame::InvokeLevelEvent(event, value);
    }
    CCustomAIScene* GetAIScene() override { return m_ai_scene; }
    float m_real_time = 0.0f;
    CCustomAIScene* m_ai_scene = nullptr;  // the level's AI scene (none: no level)
    std::vector<std::string> m_level_events;
    int m_forget_on_event = 0;
};

// The silent sound system keeping the one-shot sounds as "wave x y z" lines.
class CRulesSound : public scene_support::CRecordingSound {
public:
    using CRecordingSound::CRecordingSound;
    CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t, const Vec3* position, float, float, float, float, float*,
                                 CBaseObject*, int32_t, int) override
    {
        char line[256];
        std::snprintf(line, sizeof(line), "%s %g %g %g", wave, double(position->x), double(position->y),
                      double(position->z));
        m_shots.push_back(line);
        return nullptr;
    }
    std::vector<std::string> m_shots;
};

// The UI core whose sound system is the test's recorder.
class CRulesCore : public CUiCore {
public:
    explicit CRulesCore(const std::string& root) : CUiCore(root), m_translator(this) {}
    CSoundSystemIface* GetSoundSystem() override { return m_sound; }
    CResourceTranslator* GetResourceTranslator() override { return &m_translator; }
    CSoundSystemIface* m_sound = nullptr;
    CResourceTranslator m_translator;  // the sound shaders' files
};

class CustomGameRulesTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        SetPlatformServices(&m_services);
        m_engine = std::make_unique<CRulesCore>(m_root.Root());
        m_sound = std::make_unique<CRulesSound>(m_engine.get());
        m_engine->m_sound = m_sound.get();
        fixture::WriteFile(m_root / "DATA/SOUNDS/rules.vsnd_def",
                           "bullet_time_fadein { wave in.wav snd_3d }\nbullet_time_fadeout { wave out.wav snd_3d }\n");
        ASSERT_EQ(m_sound->ParseSoundShaderFile("DATA\\SOUNDS\\rules.vsnd_def"), 1);
        fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/epilog.ui",
                           "paragraph {\n    ID CGUI_EPILOG_TEXT \"\"\n}\n");
        m_script_core.m_files["ui.cfg"] = kRulesUiScript;
        m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
        m_game = std::make_unique<CRulesGame>(m_engine.get(), &m_draw);
        m_engine->m_game = m_game.get();
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_compiler->CompileFile("ui.cfg", "", "", &globals), 1);
        m_game->GetUI()->AttachScript(m_compiler.get(), std::move(globals));
        ASSERT_TRUE(m_game->GetUI()->Init());
        AttachGameScript(*m_game);
        m_console.m_lines.clear();  // the start-up's lines
        m_game->SetOverlay2D(&m_gfx);
    }
    void TearDown() override
    {
        m_game.reset();
        m_game_compilers.clear();
        m_compiler.reset();
        m_engine.reset();
        SetPlatformServices(nullptr);
        KernelCoreTest::TearDown();
    }
    // The game's own script holds "time_scale"; the rules' globals keep their defaults.
    void AttachGameScript(CCustomGame& game)
    {
        m_script_core.m_files["client_game.script"] = "variables G { float time_scale = 1; }\n";
        // A compiler of its own (and per game): the UI's script keeps its function table.
        m_game_compilers.push_back(std::make_unique<CSimscriptCompiler>(&m_script_core));
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_game_compilers.back()->CompileFile("client_game.script", "", "", &globals), 1);
        game.AttachScript(m_game_compilers.back().get(), std::move(globals));
    }
    float TimeScale() { return m_game->GetClientVar(CClientGame::CV_TIME_SCALE).AsFloat(); }
    // Steps the rules on the virtual clock: the game time moves by dt each update.
    void Step(float dt, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_game->SetTime(m_game->GetTime() + dt);
            m_game->ProcessGameEvents(m_game->GetTime(), dt);
        }
    }
    // The one-shot sounds since the last call, one letter each: i the fade-in ("in.wav"), o the
    // fade-out.
    std::string Sounds()
    {
        std::string waves;
        for (const std::string& shot : m_sound->m_shots)
            waves += shot.rfind("in.wav", 0) == 0 ? 'i' : 'o';
        m_sound->m_shots.clear();
        return waves;
    }
    int32_t UiGlobal(const char* name)
    {
        CNTuple::t_item out;
        m_game->GetUI()->ExecuteCmdString(("{ return global." + std::string(name) + "; }").c_str(), nullptr, 0, &out);
        return out.value.i;
    }

    fixture::TempDir m_root;
    CHeadlessPlatformServices m_services;
    CRecordingDraw m_draw;
    CRecording2D m_gfx;
    game_test::CGameScriptCore m_script_core;
    std::unique_ptr<CSimscriptCompiler> m_compiler;
    std::vector<std::unique_ptr<CSimscriptCompiler>> m_game_compilers;
    std::unique_ptr<CRulesCore> m_engine;
    std::unique_ptr<CRulesSound> m_sound;
    std::unique_ptr<CRulesGame> m_game;
};

// Written in the form given (binary: binarized) by the writer.
template <typename TWrite>
std::string RulesWritten(int binary, TWrite write)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    EXPECT_TRUE(write(&out));
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Read back in the form given by the reader → its answer.
template <typename TRead>
bool RulesRead(const std::string& bytes, int binary, TRead read)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    if (!in.OpenSource("rules", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return false;
    return read(&in);
}

// The whole rules state written with the game travels into a fresh game, in both forms.
TEST_F(CustomGameRulesTest, TheRulesStateRoundTripsWithTheGame)
{
    m_game->AddScreenTimer("defence", "countdown", 0, 90.0f, 1);
    m_game->AddScreenTimer("17", "clock", 1, 5.0f, 0);
    m_game->AddScreenCounter("guards", "kills", 1, 6, 1)->cnt = 4;
    m_game->RunBodyCounter(0, 3, 0);
    m_game->BeginDeadCamera(4.0f);
    m_game->StartScreenPlane(0x123456, 0.75f, 1.0f, 2.0f, 3.0f, 1);
    m_game->SetBulletTimeReserve(2.5f);
    for (int binary : {0, 1}) {
        const std::string bytes = RulesWritten(binary, [&](COStream* out) { return m_game->Write(out, nullptr); });
        CRulesGame copy(m_engine.get(), &m_draw);
        AttachGameScript(copy);
        ASSERT_TRUE(RulesRead(bytes, binary, [&](CIStream* in) { return copy.Read(in, nullptr); })) << binary;
        EXPECT_EQ(RulesWritten(binary, [&](COStream* out) { return copy.Write(out, nullptr); }), bytes) << binary;
        ASSERT_NE(copy.FindTimer(NameCrc("DEFENCE")), nullptr);
        EXPECT_STREQ(copy.FindTimer(NameCrc("defence"))->id.GetText(), "defence");
        EXPECT_EQ(copy.FindTimer(NameCrc("17"))->idx, 1u);
        EXPECT_EQ(copy.FindCounter(NameCrc("guards"))->cnt, 4);
        EXPECT_EQ(copy.GetScreenPlane().color, 0x123456u);
        EXPECT_EQ(copy.GetScreenPlane().t3, 6.0f);
        EXPECT_EQ(copy.GetDeadCamera().duration, 4.0f);
        EXPECT_EQ(copy.GetBulletTimeReserve(), 2.5f);
    }
}

// Bullet time with the default globals on game time: the refill, the slide of the scale, the
// reserve running out; script-driven slow motion does not consume it; a level start ends it.
TEST_F(CustomGameRulesTest, BulletTimeSpendsAndRefillsItsReserveOnGameTime)
{
    m_game->SetBulletTimeReserve(0.0f);
    EXPECT_EQ(m_game->CanStartBulletTime(), 0);
    Step(0.5f, 59);
    EXPECT_LT(m_game->GetBulletTimeReserve(), 3.95f) << "29.5 s";
    Step(0.5f);
    EXPECT_NEAR(m_game->GetBulletTimeReserve(), 4.0f, 1e-4f) << "30 s";
    EXPECT_NEAR(m_game->GetBulletTimeFraction(), 1.0f, 1e-4f);
    Step(0.5f);
    EXPECT_EQ(m_game->GetBulletTimeReserve(), 4.0f) << "never above the maximum";

    m_game->GetListenerPoint()->SetPosition(Vec3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(m_game->CanStartBulletTime(), 1);
    m_game->SetBulletTime(1);
    EXPECT_EQ(Sounds(), "i");
    m_game->SetBulletTime(1);
    EXPECT_EQ(Sounds(), "") << "already on";
    Step(0.25f, 2);
    EXPECT_EQ(m_game->GetBulletTimeScale(), 0.5f) << "0.5 s";
    EXPECT_EQ(TimeScale(), 0.5f);
    Step(0.25f);
    EXPECT_EQ(m_game->GetBulletTimeScale(), 0.25f) << "0.75 s";
    EXPECT_EQ(TimeScale(), 0.25f);
    Step(0.25f, 12);
    EXPECT_EQ(m_game->IsBulletTime(), 1) << "3.75 s";
    EXPECT_EQ(Sounds(), "");
    Step(0.25f);
    EXPECT_EQ(m_game->IsBulletTime(), 0) << "4 s";
    EXPECT_EQ(m_game->GetBulletTimeReserve(), 0.0f);
    EXPECT_EQ(TimeScale(), 1.0f);
    EXPECT_EQ(m_sound->m_shots, std::vector<std::string>{"out.wav 1 2 3"}) << "at the game's sound point";
    m_sound->m_shots.clear();

    // Script-driven: on at once without the reserve; the next update slides from 1.0.
    m_game->SetBulletTimeReserve(2.0f);
    m_game->SetCustomTimeScale(0.5f);
    EXPECT_EQ(m_game->IsBulletTime(), 1);
    EXPECT_EQ(m_game->IsUsingCustomTimeScale(), 1);
    EXPECT_EQ(TimeScale(), 0.5f);
    Step(0.1f);
    EXPECT_NEAR(TimeScale(), 0.9f, 1e-5f);
    Step(0.1f, 20);
    EXPECT_EQ(m_game->GetBulletTimeReserve(), 2.0f);
    m_game->SetCustomTimeScale(1.0f);
    EXPECT_EQ(m_game->IsBulletTime(), 0);
    EXPECT_EQ(m_game->IsUsingCustomTimeScale(), 0);
    EXPECT_EQ(TimeScale(), 1.0f);
    EXPECT_EQ(Sounds(), "io");

    // A level start refills the reserve and ends the plane, bullet time and the custom scale.
    m_game->SetCustomTimeScale(0.5f);
    m_game->StartScreenPlane(0xFF0000, 0.5f, 0.1f, 1.0f, 1.0f, 0);
    m_game->BeginSimulation(0, 0);
    EXPECT_EQ(m_game->IsBulletTime(), 0);
    EXPECT_EQ(m_game->IsUsingCustomTimeScale(), 0);
    EXPECT_EQ(m_game->IsScreenPlaneActive(nullptr), 0);
    EXPECT_EQ(m_game->GetBulletTimeReserve(), 4.0f);
}

// The plane's quad on the recording 2-D layer at times after its start, with the fade-in 0.1 s,
// the hold 1 s and the fade-out as given.
TEST_F(CustomGameRulesTest, APlayerWithoutBulletTimeEndsItAndADialogClickBlocksItsMouse)
{
    EXPECT_EQ(m_game->IsPlayerBulletTimeEnabled(), 0) << "no player";
    scene_support::CTestScene scene;
    CCustomAIScene ai_scene(&scene);
    m_game->m_ai_scene = &ai_scene;
    std::unique_ptr<CSceneObject> placed(NewSceneObject<CSceneObject>(&scene));
    ASSERT_NE(placed, nullptr);
    placed->SetName("hero");
    {
        CCustomPlayer player(m_game.get(), placed.get());
        ASSERT_TRUE(ai_scene.RegisterCustomObject(&player, 0.0f, 0.0f));
        EXPECT_EQ(m_game->IsPlayerBulletTimeEnabled(), 1);
        m_game->SetBulletTimeReserve(2.0f);
        m_game->SetBulletTime(1);
        Step(0.25f);
        EXPECT_EQ(m_game->IsBulletTime(), 1);
        player.m_bullet_time_enabled = 0;
        EXPECT_EQ(m_game->IsPlayerBulletTimeEnabled(), 0);
        Step(0.25f);
        EXPECT_EQ(m_game->IsBulletTime(), 0);
        EXPECT_EQ(m_game->GetBulletTimeReserve(), 4.0f) << "refilled";
        EXPECT_EQ(TimeScale(), 1.0f);
        m_game->OnUIClick();
        EXPECT_EQ(player.m_act_mode.block_mouse, 1);
        EXPECT_EQ(player.m_act_mode.block_time, m_game->GetTime());
        ai_scene.UnregisterCustomObject("hero");
    }
    m_game->m_ai_scene = nullptr;
}

TEST_F(CustomGameRulesTest, TheScreenPlaneFadesInHoldsAndFadesOut)
{
    const struct {
        uint32_t colour;
        int flash;
        float fade_out;
        float at;
        const char* quad;  // null: nothing drawn
        int active;        // after the draw
    } kCases[] = {
        {0xFF0000, 0, 1.0f, 0.5f, "7FFF0000", 1},
        {0xFF0000, 1, 1.0f, 0.5f, "7F7F7F7F", 1},
        {0xFF0000, 0, 1.0f, 0.05f, "3FFF0000", 1},
        {0x00FF00, 0, 1.0f, 1.6f, "3F00FF00", 1},
        {0xFF0000, 0, 1.0f, 2.1f, nullptr, 0},
        {0xFF0000, 0, 0.0f, 100.0f, "7FFF0000", 1},
    };
    for (const auto& test : kCases) {
        m_game->BeginSimulation(0, 0);  // no plane shown before
        m_game->SetTime(10.0f);
        m_game->StartScreenPlane(test.colour, 0.5f, 0.1f, 1.0f, test.fade_out, test.flash);
        int flash = -1;
        EXPECT_EQ(m_game->IsScreenPlaneActive(&flash), 1);
        EXPECT_EQ(flash, test.flash);
        m_gfx.m_calls.clear();
        m_game->RenderScreenPlane(10.0f + test.at);
        const std::vector<std::string> expected =
            test.quad ? std::vector<std::string>{"resolution 0 0", "texrect 0,0 0,0-1,1 1024x768 " + std::string(test.quad),
                                                 "commit"}
                      : std::vector<std::string>{};
        EXPECT_EQ(m_gfx.m_calls, expected) << test.at;
        EXPECT_EQ(m_game->IsScreenPlaneActive(nullptr), test.active) << test.at;
    }

    // A plane started over one shown at 0.5 begins its fade-in there.
    m_game->StartScreenPlane(0x0000FF, 1.0f, 1.0f, 1.0f, 1.0f, 0);
    m_gfx.m_calls.clear();
    m_game->RenderScreenPlane(m_game->GetTime());
    m_game->RenderScreenPlane(m_game->GetTime() + 0.5f);
    EXPECT_EQ(m_gfx.m_calls[1], "texrect 0,0 0,0-1,1 1024x768 7F0000FF");
    EXPECT_EQ(m_gfx.m_calls[4], "texrect 0,0 0,0-1,1 1024x768 BF0000FF");

    // While paused only an active plane with the ignore-pause flag is drawn.
    m_game->Pause(1);
    m_gfx.m_calls.clear();
    m_game->RenderScreenPlane(m_game->GetTime() + 1.5f);
    EXPECT_TRUE(m_gfx.m_calls.empty());
    m_game->SetScreenPlaneIgnorePause();
    m_game->RenderScreenPlane(m_game->GetTime() + 1.5f);
    EXPECT_EQ(m_gfx.m_calls.size(), 3u);
    m_game->BeginSimulation(0, 0);
    m_gfx.m_calls.clear();
    m_game->RenderScreenPlane(m_game->GetTime() + 1.5f);
    EXPECT_TRUE(m_gfx.m_calls.empty()) << "ended";
    m_game->Pause(0);
}

// The dead camera: its colour fade, the sweep of the pushed third-person controller to -80
// degrees (clamped there by the controller), and its free flight once stopped.
TEST_F(CustomGameRulesTest, TheDeadCameraFadesAndSweepsThePushedController)
{
    ASSERT_EQ(m_game->SetCustomCamera(0, 5), 1);
    auto* camera = dynamic_cast<C3RDPersonCamCtrl*>(m_game->GetCameraController());
    ASSERT_NE(camera, nullptr);
    camera->SetPitch(0.0f);
    m_game->SetTime(20.0f);
    m_game->BeginDeadCamera(4.0f);
    const CCustomGame::t_screen_plane_interpolate_ctx& plane = m_game->GetScreenPlane();
    EXPECT_EQ(plane.color, 0xCF0000u);
    EXPECT_EQ(plane.max_alpha, 1.0f);
    EXPECT_EQ(plane.t1, 21.0f);
    EXPECT_EQ(plane.t2, 25.0f);
    EXPECT_EQ(plane.t3, 29.0f);
    EXPECT_EQ(plane.flash, 0u);
    EXPECT_EQ(m_game->GetDeadCamera().active, 1u);
    constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
    Step(2.0f);
    EXPECT_NEAR(camera->GetPitch(), std::max(-40.0f * kRadians, camera->GetMinPitch()), 1e-5f);
    Step(2.0f);
    EXPECT_NEAR(camera->GetPitch(), std::max(-80.0f * kRadians, camera->GetMinPitch()), 1e-5f);
    EXPECT_EQ(camera->GetMode(), 0);
    m_game->StopDeadCamera();
    EXPECT_EQ(camera->GetMode(), 1);
    EXPECT_EQ(m_game->GetDeadCamera().active, 0u);
    camera->SetPitch(0.0f);
    Step(1.0f);
    EXPECT_EQ(camera->GetPitch(), 0.0f) << "the sweep ended";
    m_game->PopCustomCamera();
}

// Timers and counters: the first of a name stays, display slots stay dense, one record fires
// per update (timers first, lower key first), the level hears the name as a number when it reads
// as one, and a name that does not convert keeps its timer, inactive.
TEST_F(CustomGameRulesTest, TimersAndCountersFireOnePerUpdate)
{
    m_game->SetTime(1.0f);
    CCustomGame::t_cg_screen_timer_ctx* first = m_game->AddScreenTimer("alpha", "countdown", 0, 10.0f, 1);
    m_game->SetTime(2.0f);
    EXPECT_EQ(m_game->AddScreenTimer("ALPHA", "other", 1, 99.0f, 0), first);
    EXPECT_EQ(first->start_time, 1.0f);
    EXPECT_EQ(first->duration, 10.0f);
    m_game->AddScreenTimer("beta", "countdown", 0, 10.0f, 1);
    m_game->AddScreenTimer("gamma", "countdown", 0, 10.0f, 1);
    EXPECT_EQ(m_game->RemoveTimer(NameCrc("alpha")), 1);
    EXPECT_EQ(m_game->RemoveTimer(NameCrc("alpha")), 0);
    EXPECT_EQ(m_game->FindTimer(NameCrc("beta"))->idx, 0u);
    EXPECT_EQ(m_game->FindTimer(NameCrc("gamma"))->idx, 1u);
    m_game->RemoveScreenTimers();

    // Two timers and a counting-down counter due at once: the timers on consecutive updates,
    // lower key first, then the counter.
    m_game->SetTime(0.0f);
    const bool twelve_first = NameCrc("12") < NameCrc("34");
    m_game->AddScreenTimer("12", "t", 0, 1.0f, 1);
    m_game->AddScreenTimer("34", "t", 0, 1.0f, 1);
    m_game->AddScreenCounter("guards", "kills", 0, 7, 1);
    Step(1.0f);
    Step(1.0f);
    EXPECT_NE(m_game->FindCounter(NameCrc("guards")), nullptr) << "waits while timers fire";
    Step(1.0f);
    EXPECT_EQ(m_game->FindCounter(NameCrc("guards")), nullptr);
    EXPECT_TRUE(m_game->GetTimerMap().m_records.empty());
    EXPECT_EQ(m_game->m_level_events,
              (std::vector<std::string>{twelve_first ? "OnScreenTimer 12" : "OnScreenTimer 34",
                                        twelve_first ? "OnScreenTimer 34" : "OnScreenTimer 12",
                                        "OnScreenCounter \"guards\""}));
    m_game->m_level_events.clear();

    // A name that does not convert to one value: the timer stays, inactive, and fires no more.
    m_game->AddScreenTimer("x y", "t", 0, 1.0f, 1);
    Step(1.0f, 2);
    EXPECT_TRUE(m_game->m_level_events.empty());
    ASSERT_NE(m_game->FindTimer(NameCrc("x y")), nullptr);
    EXPECT_EQ(m_game->FindTimer(NameCrc("x y"))->active, 0u);

    // A counter counting down raised to 3 waits until it is back at 0; one counting up fires at
    // its target; the body counter counts only while it runs.
    m_game->AddScreenCounter("doors", "d", 0, 5, 0);
    m_game->AddToCounter("DOORS", 3);
    m_game->AddToCounter("none", 3);
    Step(1.0f);
    EXPECT_TRUE(m_game->m_level_events.empty());
    m_game->AddToCounter("doors", -3);
    Step(1.0f);
    m_game->IncrementBodyCounter();
    m_game->RunBodyCounter(1, 2, 1);
    m_game->IncrementBodyCounter();
    Step(1.0f);
    m_game->FindCounter(NameCrc("dead_bodies"))->active = 0;
    m_game->IncrementBodyCounter();
    EXPECT_EQ(m_game->FindCounter(NameCrc("dead_bodies"))->cnt, 1);
    m_game->FindCounter(NameCrc("dead_bodies"))->active = 1;
    m_game->IncrementBodyCounter();
    Step(1.0f);
    EXPECT_EQ(m_game->m_level_events,
              (std::vector<std::string>{"OnScreenCounter \"doors\"", "OnScreenBodyCounter \"dead_bodies\""}));
    EXPECT_EQ(m_game->RemoveBodyCounter(), 0);

    // The level's handler may remove the very records while it runs.
    m_game->m_forget_on_event = 1;
    m_game->AddScreenTimer("gone", "t", 0, 0.0f, 1);
    m_game->AddScreenCounter("also gone", "c", 1, 0, 1);
    Step(1.0f, 2);
    EXPECT_TRUE(m_game->GetTimerMap().m_records.empty());
}

// A saved count drives the container read: a bad version, a negative count, a count beyond the
// records that follow and a broken record fail, keeping only the records read whole; keys may come
// as reals (truncated); a read replaces the whole map.
TEST_F(CustomGameRulesTest, AContainerReadFailsCleanlyOnABadCountOrRecord)
{
    m_game->AddScreenTimer("a", "t", 0, 5.0f, 1);
    m_game->AddScreenTimer("b", "t", 1, 6.0f, 0);
    const std::string text = RulesWritten(0, [&](COStream* out) { return m_game->GetTimerMap().Write(out, nullptr); });
    const std::string body = text.substr(text.find('\n', text.find('\n') + 1));  // after the version and count
    const uint32_t first_key = m_game->GetTimerMap().m_records.begin()->first;
    const struct {
        std::string bytes;
        bool read;
        size_t kept;
    } kCases[] = {
        {text, true, 2},
        {"0 2" + body, false, 0},
        {"1 -1" + body, false, 0},
        {"1 2147483647" + body, false, 2},
        {"1 3" + body, false, 2},
        {"1 0", true, 0},
        {"1 1 " + std::to_string(first_key) + ".75 { 2 \"CCustomGame::t_cg_screen_timer_ctx\" 0 }", false, 0},
        {"1 1 " + std::to_string(int32_t(first_key)) + ".75" + body.substr(body.find('\n', 1)), true, 1},
    };
    for (const auto& test : kCases) {
        CCustomGameTimerMap map;
        map.m_records[99];  // replaced by every read
        EXPECT_EQ(RulesRead(test.bytes, 0, [&](CIStream* in) { return map.Read(in, nullptr); }), test.read)
            << test.bytes;
        EXPECT_EQ(map.m_records.size(), test.kept) << test.bytes;
        EXPECT_EQ(map.m_records.count(99), 0u) << test.bytes;
    }
    // The same record read back through the binarized form, key by key.
    const std::string binary =
        RulesWritten(1, [&](COStream* out) { return m_game->GetTimerMap().Write(out, nullptr); });
    CCustomGameTimerMap map;
    ASSERT_TRUE(RulesRead(binary, 1, [&](CIStream* in) { return map.Read(in, nullptr); }));
    ASSERT_EQ(map.m_records.size(), 2u);
    EXPECT_EQ(map.m_records.at(NameCrc("b")).up_flag, 1u);
    EXPECT_EQ(map.m_records.at(NameCrc("b")).duration, 6.0f);
}

// The epilog: 0.08 s per character, an empty paragraph skipped, the fade-in winning over an
// overlapping fade-out, the control's text key set only as the paragraph changes, and
// C_StopEpilog after the fourth.
TEST_F(CustomGameRulesTest, TheEpilogFadesItsParagraphsOneAfterAnother)
{
    m_engine->m_strings.m_texts = {{"STR_STORY_27", std::u16string(50, u'a')},
                                   {"STR_STORY_28", std::u16string(25, u'b')},
                                   {"STR_STORY_29", u""},
                                   {"STR_STORY_30", std::u16string(10, u'c')}};
    // Request 7 starts the epilog on the next frame.
    m_game->m_real_time = 100.0f;
    m_game->ScheduleEpilog();
    m_game->Frame(1);
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
    const float kExpected[4] = {4.0f, 2.0f, 0.0f, 0.8f};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(m_game->GetEpilogDuration(i), kExpected[i], 1e-5f) << i;
    auto* text = dynamic_cast<CUICtrlParagraph*>(m_game->GetUI()->GetControl("CGUI_EPILOG_TEXT"));
    ASSERT_NE(text, nullptr);
    const struct {
        float at;          // seconds after the start
        const char* key;
        uint32_t colour;   // alpha over 0xFCD03F
    } kCases[] = {
        {0.0f, "STR_STORY_27", 0x00FCD03F},
        {0.75f, "STR_STORY_27", 0x7FFCD03F},
        {2.0f, "STR_STORY_27", 0xFFFCD03F},
        {3.25f, "STR_STORY_27", 0x7FFCD03F},
        {4.75f, "STR_STORY_28", 0x7FFCD03F},  // 0.75 s in: the fade-in wins over the fade-out
        {6.5f, "STR_STORY_30", 0x55FCD03F},   // 29 is empty: skipped
    };
    for (const auto& test : kCases) {
        m_game->m_real_time = 100.0f + test.at;
        m_game->RenderEpilog();
        EXPECT_EQ(text->GetTextColor(), test.colour) << test.at;
        EXPECT_EQ(text->GetTextKey(), test.key) << test.at;
    }
    // The key is written only when the paragraph changes.
    text->SetText("kept");
    m_game->m_real_time = 106.75f;
    m_game->RenderEpilog();
    EXPECT_EQ(text->GetTextKey(), "kept");
    EXPECT_EQ(UiGlobal("stops"), 0);
    m_game->m_real_time = 107.0f;
    m_game->RenderEpilog();
    EXPECT_EQ(UiGlobal("stops"), 1);
    EXPECT_EQ(text->GetTextKey(), "kept");
}

// The credits: markers, the line limit, centred lines with 1.5 x height spacing as they scroll
// up on game time, and the restart once everything has left (at once without any line).
TEST_F(CustomGameRulesTest, TheCreditsScrollTheirLinesUpAndStartAgain)
{
    m_engine->m_strings.m_texts = {{"STR_CREDITS_0", u"code_h"}, {"STR_CREDITS_1", u"CODE_H"},
                                   {"STR_CREDITS_2", u"Team"},   {"STR_CREDITS_3", u"CODE_L"},
                                   {"STR_CREDITS_4", u"Ann"},    {"STR_CREDITS_6", u"never read"}};
    m_game->SetTime(5.0f);
    m_game->PrepareCredits();
    EXPECT_EQ(m_game->GetCreditsLineCount(), 3) << "a heading, an empty line, a line";
    CUIRenderQueue* queue = m_game->GetUI()->GetQueue();
    ASSERT_NE(queue, nullptr);
    const auto drawn = [&] {
        std::vector<std::string> lines;
        for (const CUIRenderQueue::t_text& text : queue->GetTexts()) {
            char line[128];
            std::snprintf(line, sizeof(line), "%08X %g,%g %gx%g", text.colour, double(text.x), double(text.y),
                          double(text.width), double(text.height));
            lines.push_back(line);
        }
        queue->Render();  // forgets them
        return lines;
    };
    m_game->SetTime(10.0f);  // 200 units up
    m_game->RenderCredits();
    // "Team" as a heading (22 x 28, 4 x 22 wide), then 28 x 1.5 + 22 x 1.5 down "Ann" (17 x 22).
    EXPECT_EQ(drawn(), (std::vector<std::string>{"FFFCD03F 468,568 22x28", "FFFCD03F 486.5,643 17x22"}));
    m_game->SetTime(5.0f + 768.0f / 40.0f + 0.5f);  // the heading 20 units above the top: still drawn
    m_game->RenderCredits();
    EXPECT_EQ(drawn().size(), 2u);
    m_game->SetTime(24.95f);  // the heading 30 units above the top: gone; "Ann" still on
    m_game->RenderCredits();
    EXPECT_EQ(drawn().size(), 1u);
    m_game->SetTime(40.0f);  // all gone: the scroll starts again from the bottom
    m_game->RenderCredits();
    EXPECT_TRUE(drawn().empty());
    m_game->SetTime(45.0f);
    m_game->RenderCredits();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"FFFCD03F 468,568 22x28", "FFFCD03F 486.5,643 17x22"}));

    // At most credits_max_lines keys are read: 0 to 999, never 1000.
    m_engine->m_strings.m_texts.clear();
    for (int i = 0; i <= 1000; ++i)
        m_engine->m_strings.m_texts["STR_CREDITS_" + std::to_string(i)] = u"x";
    m_game->PrepareCredits();
    EXPECT_EQ(m_game->GetCreditsLineCount(), 1000);

    // No keys at all: nothing drawn, and the scroll restarts every frame.
    m_engine->m_strings.m_texts.clear();
    m_game->PrepareCredits();
    m_game->SetTime(60.0f);
    m_game->RenderCredits();
    EXPECT_EQ(m_game->GetCreditsScrollStart(), 60.0f);
}

// The rules' script functions: their parameters checked in order (numbers as ints or floats),
// and what a few of them start.
TEST_F(CustomGameRulesTest, TheRulesScriptFunctionsCheckTheirParameters)
{
    const auto call = [&](const char* name, std::initializer_list<CScriptValue> list) {
        return CallExportByName(*m_game, name, list).value.i;
    };

    using V = CScriptValue;
    EXPECT_EQ(call("RunOnScreenCounter", {V::String("c"), V::Bool(1), V::Bool(1), V::String("t"), V::Bool(1)}), 0);
    EXPECT_EQ(call("RunOnScreenTimer", {V::String("t"), V::Bool(0), V::Int(3)}), 0);
    EXPECT_EQ(call("Flashbang", {V::Int(1), V::Int(1), V::String("x")}), 0);
    EXPECT_EQ(call("BeginDeadCamera", {}), 0);
    std::string errors;
    for (const auto& line : m_console.m_lines)
        if (line.first == kColourError)
            errors += line.second + "\n";
    m_console.m_lines.clear();
    EXPECT_EQ(errors, "Error: Script function \"RunOnScreenCounter\" - bad param 2 type\n"
                      "Error: Script function \"RunOnScreenTimer\" - bad param 3 type\n"
                      "Error: Script function \"Flashbang\" - bad param 2 type\n"
                      "Error: Script function \"BeginDeadCamera\" - bad param 0 type\n");
    EXPECT_TRUE(m_game->GetTimerMap().m_records.empty());
    EXPECT_TRUE(m_game->GetCounterMap().m_records.empty());

    EXPECT_EQ(call("RunOnScreenTimer", {V::String("t"), V::Bool(0), V::Int(3), V::String("clock"), V::Bool(1)}), 1);
    EXPECT_EQ(m_game->FindTimer(NameCrc("t"))->duration, 3.0f);
    EXPECT_EQ(m_game->FindTimer(NameCrc("t"))->tkn_type, NameCrc("clock"));
    EXPECT_EQ(call("RunOnScreenBodyCounter", {V::Bool(1), V::Float(4.0f), V::Bool(1)}), 1);
    EXPECT_EQ(call("AddOnScreenCounter", {V::String("dead_bodies"), V::Int(2)}), 1);
    EXPECT_EQ(m_game->FindCounter(NameCrc("dead_bodies"))->cnt, 2);
    EXPECT_EQ(call("ResetOnScreenBodyCounter", {}), 1);
    EXPECT_EQ(call("ResetOnScreenTimer", {V::String("T")}), 1);
    EXPECT_TRUE(m_game->GetTimerMap().m_records.empty());
    EXPECT_TRUE(m_game->GetCounterMap().m_records.empty());

    // Flashbang (255, 255, 255, 0.1, 0.5, 1): white at full strength after 0.1 s.
    m_game->SetTime(3.0f);
    EXPECT_EQ(call("Flashbang", {V::Int(255), V::Int(255), V::Int(255), V::Float(0.1f), V::Float(0.5f), V::Int(1)}), 1);
    m_gfx.m_calls.clear();
    m_game->RenderScreenPlane(3.1f);
    ASSERT_EQ(m_gfx.m_calls.size(), 3u);
    EXPECT_EQ(m_gfx.m_calls[1], "texrect 0,0 0,0-1,1 1024x768 FFFFFFFF");
    // BeginDeadCamera: 5 s unless exactly a second parameter, a number, is given.
    EXPECT_EQ(call("BeginDeadCamera", {V::String("x"), V::String("y")}), 1);
    EXPECT_EQ(m_game->GetDeadCamera().duration, 5.0f);
    EXPECT_EQ(call("BeginDeadCamera", {V::String("x"), V::Int(2)}), 1);
    EXPECT_EQ(m_game->GetDeadCamera().duration, 2.0f);
    EXPECT_EQ(call("StopDeadCamera", {}), 1);
    EXPECT_EQ(m_game->GetDeadCamera().active, 0u);
    m_game->SetBulletTimeReserve(1.0f);
    EXPECT_EQ(call("AddBulletTimeValue", {V::Float(10.0f)}), 1);
    EXPECT_EQ(m_game->GetBulletTimeReserve(), 4.0f);
    EXPECT_EQ(call("FlashbangIgnorePause", {}), 1);
    EXPECT_EQ(m_game->GetScreenPlane().ignore_pause, 1);
}

// The plane on a headless Direct3D device: the hold frame over black is half red.
class ScreenPlanePixelsTest : public render_test::FilesDeviceTest {};

TEST_F(ScreenPlanePixelsTest, TheHoldFrameOverBlackReadsBackHalfRed)
{
    MakeDevice();
    ASSERT_EQ(render_test::MissingDrawOperation(m_device.get()), "");
    WriteFlat("DATA/TEXTURES/white.tga", 4, 4, 0xFFFFFFFF);
    CRecordingDraw draw;
    CCustomGame game(m_core.get(), &draw);
    game.AttachDevice(m_device.get());
    game.OnBeginMainLoop(nullptr);  // the white texture
    ASSERT_NE(game.GetWhiteTexture(), 0u);
    game.SetTime(0.0f);
    game.StartScreenPlane(0xFF0000, 0.5f, 0.1f, 1.0f, 1.0f, 0);
    m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, 0);
    m_device->Begin2D();
    game.RenderScreenPlane(0.5f);
    m_device->End2D();
    int width = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
    ASSERT_EQ(width, 64);
    for (const size_t at : {size_t(0), size_t(32 * 64 + 32), pixels.size() - 1}) {
        const uint32_t pixel = pixels[at];
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), 127, 2) << std::hex << pixel;
        EXPECT_EQ(pixel & 0xFFFF, 0u) << std::hex << pixel;
    }
    game.OnEndMainLoop(nullptr);
    game.DetachDevice(m_device.get());
    TakeLines();
}

// "board" paths reach the AI scene's blackboard: written texts "true" and "false" read back as
// bools, other texts as the entry's own copy, numbers by their kind, a missing entry as the int 0.
TEST_F(CustomGameRulesTest, BoardPathsReadAndWriteTheBlackboard)
{
    auto path = [](const char* text) {
        CNTuple::t_item* items = nullptr;
        return std::shared_ptr<CNTuple>(CNTuple::FromPath(text, &items), [items](CNTuple* tuple) {
            CNTuple::DestroyPath(tuple, items);
        });
    };
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    EXPECT_FALSE(m_game->ReadCVar(*path("board.alarm"), value));  // no level, no blackboard

    scene_support::CTestScene scene;
    CCustomAIScene ai_scene(&scene);
    m_game->m_ai_scene = &ai_scene;
    ASSERT_TRUE(m_game->ReadCVar(*path("board.never"), value));
    EXPECT_EQ(item.tag, CNTuple::TAG_INT);
    EXPECT_EQ(item.value.i, 0);

    char text[] = "patrol";
    struct {
        const char* name;
        void (*set)(CNTuple&, char*);
        int32_t tag;
    } const cases[] = {
        {"board.alarm", [](CNTuple& v, char*) { v.SetString(0, "true"); }, CNTuple::TAG_BOOL},
        {"BOARD.calm", [](CNTuple& v, char*) { v.SetString(0, "false"); }, CNTuple::TAG_BOOL},
        {"board.route", [](CNTuple& v, char* t) { v.SetString(0, t); }, CNTuple::TAG_STRING},
        {"board.wave", [](CNTuple& v, char*) { v.SetInt(0, 3); }, CNTuple::TAG_INT},
        {"board.timer", [](CNTuple& v, char*) { v.SetFloat(0, 2.5f); }, CNTuple::TAG_FLOAT},
        {"board.flag", [](CNTuple& v, char*) { v.SetBool(0, 1); }, CNTuple::TAG_BOOL},
    };
    for (const auto& c : cases) {
        c.set(value, text);
        ASSERT_TRUE(m_game->WriteCVar(*path(c.name), value)) << c.name;
        item.tag = CNTuple::TAG_EMPTY;
        ASSERT_TRUE(m_game->ReadCVar(*path(c.name), value)) << c.name;
        EXPECT_EQ(item.tag, c.tag) << c.name;
    }
    text[0] = 'X';  // the entry keeps its own copy
    ASSERT_TRUE(m_game->ReadCVar(*path("board.route"), value));
    EXPECT_STREQ(item.value.s, "patrol");
    ASSERT_TRUE(m_game->ReadCVar(*path("board.alarm"), value));
    EXPECT_EQ(item.value.i, 1);
    ASSERT_TRUE(m_game->ReadCVar(*path("board.calm"), value));
    EXPECT_EQ(item.value.i, 0);
    ASSERT_TRUE(m_game->ReadCVar(*path("board.timer"), value));
    EXPECT_FLOAT_EQ(item.value.f, 2.5f);
    // A text over an earlier text replaces it.
    value.SetString(0, "retreat");
    ASSERT_TRUE(m_game->WriteCVar(*path("board.route"), value));
    EXPECT_STREQ(ai_scene.GetBoardValue("route")->value.value.s, "retreat");
    m_game->m_ai_scene = nullptr;
}

}  // namespace

}  // namespace ui_test
