// The demo's menu sequence on the OpenAL back-end's loopback device: the
// sequencer plays DATA\MUSIC\menu_loop.ogg (which the stream opener finds
// under DATA\SOUNDS) and hears it, and its second pass starts when the first
// has ended.
#include "music_fixture.h"

#include "sound/openal/openal_sound_system.h"

#include <cmath>

namespace game_test {
namespace {

constexpr int kRate = 44100;

class MusicOnOpenAL : public KernelCoreTest {
protected:
    // Mixes the seconds in steps of 0.05 s, updating sound, player and sequencer after each →
    // the root-mean-square level of the left channel.
    float Play(COpenALSoundSystem& sound, CGameMusicPlayer& player, CMusicSequencer& sequencer, float seconds)
    {
        const int32_t frames = kRate / 20;
        std::vector<float> samples(size_t(frames) * 2);
        double sum = 0.0;
        long count = 0;
        for (float done = 0.0f; done < seconds - 1e-4f; done += 0.05f) {
            EXPECT_EQ(sound.RenderLoopback(samples.data(), frames), 1);
            for (int32_t i = 0; i < frames; ++i, ++count)
                sum += double(samples[size_t(i) * 2]) * samples[size_t(i) * 2];
            m_now += 0.05;
            m_game->m_real_time = float(m_now);
            sound.Tick(-1.0f, -1.0f);
            sound.Update();
            player.Update(float(m_now));
            sequencer.Update(float(m_now));
        }
        return count ? float(std::sqrt(sum / double(count))) : 0.0f;
    }

    double m_now = 10.0;
    std::unique_ptr<CLockingGame> m_game;
};

TEST_F(MusicOnOpenAL, TheMenuSequencePlaysTheDemoLoop)
{
    CSoundTestCore core(CORVANE_DEMO_DIR "/");
    auto* sound = new COpenALSoundSystem(&core);
    core.AdoptSoundSystem(sound);
    sound->UseLoopback(kRate);
    sound->SetTimeSource([this] { return m_now; });
    ASSERT_EQ(sound->Init(), 1);
    sound->Tick(-1.0f, -1.0f);
    m_game = std::make_unique<CLockingGame>(&core);
    {
        CGameMusicPlayer player(m_game.get());
        CMusicSequencer sequencer(m_game.get(), &player);
        ASSERT_EQ(sequencer.PlaySequence("menu.seq", 0), 1);
        EXPECT_GT(Play(*sound, player, sequencer, 0.5f), 0.01f);
        ASSERT_EQ(sequencer.GetState(), CMusicSequencer::SEQ_PLAYING);
        const t_music_track& track = sequencer.GetCurrent()->tracks.at(0);
        EXPECT_EQ(track.repeat, 2);
        EXPECT_NEAR(track.duration, 2.0f, 0.05f);
        EXPECT_EQ(player.GetCurrentName(), "DATA\\MUSIC\\menu_loop.ogg");
        Play(*sound, player, sequencer, 2.0f);
        EXPECT_EQ(track.passes, 1);
        EXPECT_GT(Play(*sound, player, sequencer, 0.5f), 0.01f);
    }
    m_game.reset();
}

}  // namespace
}  // namespace game_test
