// The demo's intro (DATA\SCENES\intro.scn_txt of the staged demo, made by the
// demo generator) in the client game: the level read into a real scene on
// the game tests' core, which loads the demo's entity definitions as the
// engine's start-up does and compiles the demo's mission scripts; the
// scene's simulation context is the physics tests' fake, so that every client
// update (0.1 s apart) steps. The mission's "OnBegin" plays "intro": the
// client's eye follows the cinematics camera from "cam_intro_a" to
// "cam_intro_b", the music system mutes while the camera plays and unmutes
// after it, and Escape ends the intro before its end.
#include "../game/client_routing_fixture.h"
#include "support/physics/fake_sim_ctx.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/sequence/anim_sequence.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"
#include "platform/input/dinput_keys.h"
#include "scene/graph/scene.h"
#include "sound/music/music_system_impl.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace cine_test {
namespace {

constexpr float kStep = 0.1f;

std::string DemoFile(const std::string& path)
{
    std::ifstream in(std::string(CORVANE_DEMO_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real scene with the test's simulation context.
class CIntroScene : public CScene {
public:
    using CScene::CScene;
    CPhysSimCtx* GetPhysSimCtx() override { return &m_context; }
    FakeSimCtx m_context;
};

class IntroClientTest : public game_test::ClientRoutingTest {
protected:
    void SetUp() override
    {
        ClientRoutingTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        for (const char* folder : {"DATA/DDE", "DATA/ENTITIES"}) {
            std::error_code failed;
            std::filesystem::create_directories(m_root / folder, failed);
            std::filesystem::copy(std::string(CORVANE_DEMO_DIR) + "/" + folder, m_root / folder, failed);
            ASSERT_FALSE(failed) << folder << ": " << failed.message();
        }
        ASSERT_EQ(m_engine->LoadDataDefinitions(), 1) << TakeErrors();
        for (const char* script : {"intro.fsm", "mission_base.fsm"})
            m_script_core.m_files[std::string("DATA\\SCRIPTS\\MISSIONS\\") + script] =
                DemoFile(std::string("DATA/SCRIPTS/MISSIONS/") + script);
        m_script_core.m_paths_core = m_engine.get();
        m_music = std::make_unique<CMusicSystemImpl>(m_engine.get());
        m_level = std::make_unique<CIntroScene>(m_engine.get());
        m_engine->SetScene(m_level.get());
        const std::string text = DemoFile("DATA/SCENES/intro.scn_txt");
        ASSERT_FALSE(text.empty());
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("DATA\\SCENES\\intro.scn_txt", &source, nullptr, 0);
        ASSERT_EQ(m_level->Init(&stream, 1, 0), 1) << TakeErrors();
        m_sequence = dynamic_cast<CAnimationSequence*>(m_level->FindObject("intro"));
        ASSERT_NE(m_sequence, nullptr);
        for (int i = 0; i < 2; ++i) {
            auto* camera = dynamic_cast<CCameraInfo*>(m_level->FindObject(i ? "cam_intro_b" : "cam_intro_a"));
            ASSERT_NE(camera, nullptr);
            m_eyes[i] = camera->GetCameraPosition();
        }
        m_load_errors = TakeErrors();
        // As the main loop begins: the default bindings, then the simulation and the mission's
        // "OnBegin".
        m_client->SetScreenSize(64, 64);
        ASSERT_EQ(m_client->OnBeginMainLoop(nullptr), 1);
    }
    void TearDown() override
    {
        m_client->EndSimulation();
        m_engine->SetScene(m_scene.get());
        m_level.reset();
        m_music.reset();
        ClientRoutingTest::TearDown();
    }
    // One frame at the time: the update (it steps), the camera it gives and the input's end of the
    // frame (which turns the keys held into actions for the next update).
    void UpdateAt(float time)
    {
        int stepped = 0;
        m_client->Update(time, &stepped);
        ASSERT_EQ(stepped, 1);
        m_client->OnUpdateCamera(nullptr);
        m_client->PostFrame(time);
        m_muted.push_back(m_music->IsMusicMuted());
    }
    // Updates 0.1 s apart from the last time up to the time (included).
    void RunTo(float time)
    {
        while (m_time + kStep <= time + 1e-4f) {
            m_time += kStep;
            UpdateAt(m_time);
        }
    }
    Vec3 Eye() { return m_client->GetCamera()->GetPosition(); }
    // How often the music went from unmuted to muted and back.
    int Mutes() const
    {
        int mutes = 0;
        for (size_t i = 1; i < m_muted.size(); ++i)
            mutes += m_muted[i] && !m_muted[i - 1];
        return mutes;
    }

    std::unique_ptr<CMusicSystemImpl> m_music;
    std::unique_ptr<CIntroScene> m_level;
    CAnimationSequence* m_sequence = nullptr;
    Vec3 m_eyes[2];
    std::string m_load_errors;
    float m_time = 0.0f;
    std::vector<int> m_muted{0};
};

// The load's error lines but those of what the game tests' core does not give: models (no model
// cache), the soundscape's configuration script, waypoints.
std::string ErrorsBesidesTheTestCore(const std::string& errors)
{
    static const char* const kTestCore[] = {"Cannot open file: ", "Cannot load model ", "No AI-waypoints present",
                                            "WARNING: no sound obstructions exists !"};
    std::istringstream lines(errors);
    std::string line, rest;
    while (std::getline(lines, line)) {
        if (std::none_of(std::begin(kTestCore), std::end(kTestCore),
                         [&line](const char* start) { return line.rfind(start, 0) == 0; }))
            rest += line + "\n";
    }
    return rest;
}

TEST_F(IntroClientTest, TheMissionPlaysItAndTheEyeMovesFromTheFirstCameraToTheSecond)
{
    EXPECT_EQ(ErrorsBesidesTheTestCore(m_load_errors), "");
    ASSERT_TRUE(m_sequence->IsPlaying()) << "the mission's OnBegin plays the intro";
    EXPECT_GT(Vec3Length(Vec3Sub(m_eyes[1], m_eyes[0])), 1.0f);
    // The intro's first frame (the first that steps) shows the first camera and mutes the music.
    RunTo(kStep);
    EXPECT_LT(Vec3Length(Vec3Sub(Eye(), m_eyes[0])), 1e-4f);
    EXPECT_EQ(m_music->IsMusicMuted(), 1);
    // 4 s into the intro. The sequence shows 3.9 s then: the manager's first update measured no
    // time, and a frame applies the position the previous frame reached.
    RunTo(kStep + 4.0f);
    const float blend = 3.9f / 8.0f;
    const Vec3 expected = Vec3Add(m_eyes[0], Vec3Scale(Vec3Sub(m_eyes[1], m_eyes[0]), blend));
    EXPECT_LT(Vec3Length(Vec3Sub(Eye(), expected)), 1e-3f);
    // Within one step of the middle (the cameras are 8 s apart).
    const float per_step = Vec3Length(Vec3Sub(m_eyes[1], m_eyes[0])) * kStep / 8.0f;
    const Vec3 middle = Vec3Scale(Vec3Add(m_eyes[0], m_eyes[1]), 0.5f);
    EXPECT_LE(Vec3Length(Vec3Sub(Eye(), middle)), per_step + 1e-3f);
    RunTo(9.0f);
    EXPECT_LT(Vec3Length(Vec3Sub(Eye(), m_eyes[1])), 1e-4f) << "past 8 s the second camera alone";
    EXPECT_EQ(m_music->IsMusicMuted(), 1);
    RunTo(10.5f);
    EXPECT_FALSE(m_sequence->IsPlaying());
    EXPECT_EQ(m_music->IsMusicMuted(), 0);
    EXPECT_EQ(Mutes(), 1) << "muted once, unmuted once";
}

TEST_F(IntroClientTest, EscapeEndsTheIntroEarly)
{
    RunTo(2.0f);
    ASSERT_TRUE(m_sequence->IsPlaying());
    ASSERT_EQ(m_music->IsMusicMuted(), 1);
    // Held for one frame: its press reaches the sequences in the next update.
    m_input->m_keys[DIK_ESCAPE] = 0x80;
    RunTo(2.1f);
    m_input->m_keys[DIK_ESCAPE] = 0;
    RunTo(2.2f);
    EXPECT_FALSE(m_sequence->IsPlaying());
    EXPECT_LT(m_sequence->GetPosition(), 3.0f);
    EXPECT_EQ(m_music->IsMusicMuted(), 0);
    EXPECT_EQ(Mutes(), 1);
}

}  // namespace
}  // namespace cine_test
