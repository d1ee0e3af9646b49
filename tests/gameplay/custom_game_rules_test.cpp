// The rules game's own state on a virtual clock: bullet time and the time
// scale, the screen plane's colours on the recording 2-D layer, the dead
// camera's fade and sweep, the on-screen timers and counters, the epilog and
// the credits through the UI, and the saved form of the rules state.
#include "game/ui_fixture.h"

#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/io/lexer.h"
#include "foundation/io/ostream.h"
#include "foundation/strings/crc32.h"
#include "game/camera/cam_3rd_person.h"
#include "gameplay/custom_game.h"
#include "support/game/recording_gfx2d.h"
#include "support/scene/recording_sound.h"

#include <cmath>
#include <numbers>
#include <sstream>

namespace ui_test {
namespace {

// The UI script: C_StopEpilog counted.
constexpr const char* kRulesUiScript = "variables V { int stops = 0; }\nC_StopEpilog { global.stops = global.stops + 1; }\n";

// The rules game on the test's real clock.
class CRulesGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    float GetRealTime() override { return m_real_time; }
    float m_real_time = 0.0f;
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
        m_sound = std::make_unique<scene_support::CRecordingSound>(m_engine.get());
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
        m_game->SetOverlay2D(&m_gfx);
    }
    void TearDown() override
    {
        m_game.reset();
        m_compiler.reset();
        m_engine.reset();
        SetPlatformServices(nullptr);
        KernelCoreTest::TearDown();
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
    // The waves the recorder was asked to make since the last call, one letter each: i the fade-in
    // ("in.wav"), o the fade-out.
    std::string Sounds()
    {
        std::string waves;
        std::istringstream lines(m_sound->Take());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("create", 0) == 0)
                waves += line.find("IN.WAV") != std::string::npos || line.find("in.wav") != std::string::npos ? 'i' : 'o';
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
    std::unique_ptr<CRulesCore> m_engine;
    std::unique_ptr<scene_support::CRecordingSound> m_sound;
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
    m_engine->m_game = m_game.get();
}

}  // namespace
}  // namespace ui_test
