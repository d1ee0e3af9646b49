// The test run that the test switches make: the fixed step on the virtual
// clock from game time 0, the frame counts that end the run (GAME_RUN_FRAMES
// ends it, GAME_MAX_FRAMES times it out), the direct start of a scene
// (GAME_DIRECT_START), on a client game.
#include "game_base_fixture.h"
#include "support/game/music_recording_sound.h"
#include "support/sound_core.h"

#include "foundation/os/timer.h"
#include "foundation/random/mt_random.h"
#include "game/client/client_game.h"
#include "game/startup/test_run.h"

namespace game_test {
namespace {

class TestRunTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_engine = std::make_unique<CSoundTestCore>(nullptr);
        m_engine->AdoptSoundSystem(new CMusicRecordingSound(m_engine.get()));
        m_game = std::make_unique<CClientGame>(m_engine.get());
    }
    void TearDown() override
    {
        m_game.reset();
        m_engine.reset();
        SetVirtualClock(0);
        KernelCoreTest::TearDown();
    }
    // Runs frames with the run watching until the game quits or the count is reached → the frames run.
    int RunFrames(CTestRun& run, int count)
    {
        int frames = 0;
        while (frames < count && !m_game->IsQuitting()) {
            m_game->Frame(1);
            run.OnFrameEnd(m_game.get());
            ++frames;
        }
        return frames;
    }

    std::unique_ptr<CSoundTestCore> m_engine;
    std::unique_ptr<CClientGame> m_game;
};

TEST_F(TestRunTest, TheFixedStepStartsAtGameTimeZeroAndMovesTheVirtualClockByTheStepAFrame)
{
    t_test_run_switches switches;
    switches.fixed_step = 0.05f;
    CTestRun run(switches);
    m_game->SetTime(7.5f);
    run.OnMainLoopBegin(m_game.get());
    EXPECT_EQ(m_game->IsFixedTimeStep(), 1);
    const double start = GetTimeMs();
    std::vector<float> times;
    for (int i = 0; i < 4; ++i) {
        m_game->Frame(1);
        times.push_back(m_game->GetTime());
        run.OnFrameEnd(m_game.get());
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(times[size_t(i)], 0.05f * float(i), 1e-6f) << i;
    EXPECT_DOUBLE_EQ(GetTimeMs() - start, 4 * double(0.05f) * 1000.0);
    EXPECT_EQ(run.GetFrames(), 4);
    EXPECT_FALSE(m_game->IsQuitting());
}

// Two fixed-step runs draw the same random numbers whatever was drawn before them (the AI's
// choices and a bullet's spread come from the one generator); a run at real time draws on.
TEST_F(TestRunTest, AFixedStepRunDrawsTheSameRandomNumbersEveryTime)
{
    auto draws_after_begin = [this](float step, int drawn_before) {
        for (int i = 0; i < drawn_before; ++i)
            Random();
        t_test_run_switches switches;
        switches.fixed_step = step;
        CTestRun run(switches);
        run.OnMainLoopBegin(m_game.get());
        return std::vector<uint32_t>{Random(), Random(), Random()};
    };
    const std::vector<uint32_t> first = draws_after_begin(0.05f, 1);
    EXPECT_EQ(draws_after_begin(0.05f, 700), first);
    EXPECT_EQ(draws_after_begin(0.02f, 3), first);
    EXPECT_NE(draws_after_begin(0.0f, 0), first) << "a run at real time keeps its generator going";
}

TEST_F(TestRunTest, RunFramesEndTheRunAndMaxFramesTimeItOut)
{
    t_test_run_switches switches;
    switches.run_frames = 3;
    switches.max_frames = 5;
    CTestRun run(switches);
    run.OnMainLoopBegin(m_game.get());
    EXPECT_EQ(m_game->IsFixedTimeStep(), 0) << "no step asked";
    EXPECT_EQ(RunFrames(run, 10), 3);
    EXPECT_FALSE(run.IsTimedOut());

    m_game = std::make_unique<CClientGame>(m_engine.get());
    switches.run_frames = 9;
    CTestRun timed(switches);
    EXPECT_EQ(RunFrames(timed, 10), 5);
    EXPECT_TRUE(timed.IsTimedOut());
}

TEST_F(TestRunTest, TheDirectStartLoadsTheSceneAsTheLevelAndBeginsItsSimulation)
{
    EXPECT_EQ(CTestRun::LevelName("DATA\\SCENES\\demo.scn_txt"), "demo.scn_txt");
    EXPECT_EQ(CTestRun::LevelName("data/Scenes/demo.scn_txt"), "demo.scn_txt");
    EXPECT_EQ(CTestRun::LevelName("demo.scn_txt"), "demo.scn_txt");
    EXPECT_EQ(CTestRun::LevelName("DATA\\SCENES\\"), "DATA\\SCENES\\");

    fixture::TempDir data;
    fixture::WriteFile(data / "DATA/SCENES/level.scn_txt", "\"test_scene\"\n");
    m_game.reset();
    m_engine = std::make_unique<CSoundTestCore>(data.Root().c_str());
    m_engine->AdoptSoundSystem(new CMusicRecordingSound(m_engine.get()));
    m_game = std::make_unique<CClientGame>(m_engine.get());
    t_test_run_switches switches;
    switches.direct_start = "DATA\\SCENES\\level.scn_txt";
    EXPECT_TRUE(switches.Any());
    CTestRun run(switches);
    run.OnMainLoopBegin(m_game.get());
    auto* scene = dynamic_cast<CTestScene*>(m_engine->GetScene());
    ASSERT_NE(scene, nullptr) << "the level is the core's scene";
    EXPECT_EQ(scene->GetSimGame(), m_game.get()) << "its simulation began";
    EXPECT_EQ(m_game->IsFixedTimeStep(), 0);

    m_game = std::make_unique<CClientGame>(m_engine.get());
    switches.direct_start = "DATA\\SCENES\\missing.scn_txt";
    CTestRun missing(switches);
    m_console.m_lines.clear();
    missing.OnMainLoopBegin(m_game.get());
    bool reported = false;
    for (const auto& line : m_console.m_lines)
        reported |= line.second.find("GAME_DIRECT_START: scene \"DATA\\SCENES\\missing.scn_txt\" does not load") !=
                    std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(m_game->GetGameScene(), nullptr);
}

}  // namespace
}  // namespace game_test
