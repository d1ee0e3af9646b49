// Real mixing on OpenAL Soft's loopback device: what the listener hears.
#include "openal_fixture.h"

#include "platform/eax/eax.h"
#include "sound/music/music_system_impl.h"
#include "sound/sound_imports.h"

#include <gtest/gtest.h>

namespace {

using namespace sound_test;

// Provides a one-second tone for steady levels and a 0.1-second blip whose end leaves room to
// listen for a tail.
class OpenALMixing : public SoundCoreTest {
protected:
    void SetUp() override
    {
        SoundCoreTest::SetUp();
        Write("DATA/SOUNDS/tone.wav", MakeWav(Sine(1.0f, 440.0f), 22050));
        Write("DATA/SOUNDS/blip.wav", MakeWav(Sine(0.1f, 440.0f), 22050));
    }

    // The left and right levels of a 3-D tone at the world position with min 1 and rolloff 1.
    std::pair<float, float> Heard(const Vec3& position)
    {
        // A new back-end for each position keeps earlier tones out of the measured mix.
        auto sound = MakeOpenAL();
        EXPECT_NE(sound->PlayOneShot3D("tone.wav", 0, &position, 1.0f, 100.0f, 1.0f, 1.0f, nullptr, nullptr, 0, 0),
                  nullptr);
        sound->Update();
        const std::vector<float> out = Render(*sound, 0.2f);
        return {Level(out, 0), Level(out, 1)};
    }
};

TEST_F(OpenALMixing, ATwoDimensionalOneShotIsHeard)
{
    auto sound = MakeOpenAL();
    ASSERT_NE(sound->PlayOneShot2D("tone.wav", 0, 1.0f, nullptr, 0), nullptr);
    sound->Update();
    const std::vector<float> out = Render(*sound, 0.2f);
    EXPECT_GT(Level(out, 0), 0.05f);
    EXPECT_GT(Level(out, 1), 0.05f);
}

TEST_F(OpenALMixing, PositionsPanAndDistanceAttenuates)
{
    // Negative x is the listener's left. The opposite ear must stay below one percent of the near
    // one.
    const auto [left_l, left_r] = Heard(Vec3(-3.0f, 0.0f, 0.0f));
    const auto [right_l, right_r] = Heard(Vec3(3.0f, 0.0f, 0.0f));
    EXPECT_GT(left_l, 0.01f);
    EXPECT_LT(left_r, left_l * 0.01f);
    EXPECT_GT(right_r, 0.01f);
    EXPECT_LT(right_l, right_r * 0.01f);
    const auto [near_l, near_r] = Heard(Vec3(0.0f, 2.0f, 0.0f));
    const auto [far_l, far_r] = Heard(Vec3(0.0f, 4.0f, 0.0f));
    // With min 1 and rolloff 1 the inverse distance law gives 1/2 at distance 2 and 1/4 at
    // distance 4, a ratio of 0.5. Both points lie straight ahead on y, so both ears are compared.
    EXPECT_NEAR(far_l / near_l, 0.5f, 0.02f);
    EXPECT_NEAR(far_r / near_r, 0.5f, 0.02f);
}

TEST_F(OpenALMixing, MutingSilencesAllButMusicOnceTheVolumeIsSetAgain)
{
    auto sound = MakeOpenAL();
    ASSERT_NE(sound->PlayOneShot2D("tone.wav", 0, 1.0f, nullptr, 0), nullptr);
    sound->Update();
    EXPECT_GT(Level(Render(*sound, 0.1f), 0), 0.05f);

    sound->MuteSounds(1);
    Step(*sound, 0.1f);
    // The first 0.01 s, 441 frames, is left out so that a short ramp down from the old volume does
    // not count as sound.
    EXPECT_LT(Level(Render(*sound, 0.1f), 0, size_t(0.01f * kRate)), 1e-5f);

    // The volume comes back, the mute still holds back every sound but music.
    const t_sound_id music = sound->CreateSoundEmitter2D("tone.wav", SND_MUSIC);
    ASSERT_NE(music, kNoSound);
    sound->SetPlaying(music, 1, 1);
    sound->SetVolume(0.5f);
    Step(*sound, 0.1f);
    // The music holds the first channel and the second is empty: the muted one-shot has no
    // channel, although its tone has not ended.
    EXPECT_EQ(sound->GetChannel(0).sound, music);
    EXPECT_EQ(sound->GetChannel(1).sound, kNoSound);
    const float music_alone = Level(Render(*sound, 0.1f), 0, size_t(0.01f * kRate));
    EXPECT_GT(music_alone, 0.02f);
    sound->MuteSounds(0);
    Step(*sound, 0.1f);
    // The one-shot must join in again, raising the level to more than 1.5 times that of the music
    // alone.
    EXPECT_GT(Level(Render(*sound, 0.1f), 0, size_t(0.01f * kRate)), music_alone * 1.5f);
}

TEST_F(OpenALMixing, ReverbLeavesATailUntilItIsTurnedOff)
{
    auto sound = MakeOpenAL();
    ASSERT_EQ(sound->IsEAXEnabled(), 1);
    // Frame 6615, 0.05 s after the blip's own end, so what is measured from here on is tail and
    // not the blip.
    const size_t after_blip = size_t(0.15f * kRate);
    // Reverb off (as at start): nothing after the blip.
    ASSERT_NE(sound->PlayOneShot2D("blip.wav", 0, 1.0f, nullptr, 0), nullptr);
    sound->Update();
    EXPECT_LT(Level(Play(*sound, 0.4f), 0, after_blip), 1e-4f);

    ASSERT_EQ(sound->ReverbOn(), 1);
    // The switch gets its own Update before the blip starts, so the blip is played entirely with
    // the new setting.
    sound->Update();
    ASSERT_NE(sound->PlayOneShot2D("blip.wav", 0, 1.0f, nullptr, 0), nullptr);
    sound->Update();
    const std::vector<float> with_reverb = Play(*sound, 0.4f);
    // The first window proves that the blip itself was heard; the second holds what the reverb
    // adds after it.
    EXPECT_GT(Level(with_reverb, 0, 0, after_blip), 0.05f);
    EXPECT_GT(Level(with_reverb, 0, after_blip), 0.002f);

    ASSERT_EQ(sound->ReverbOff(), 1);
    sound->Update();
    ASSERT_NE(sound->PlayOneShot2D("blip.wav", 0, 1.0f, nullptr, 0), nullptr);
    sound->Update();
    const std::vector<float> without = Play(*sound, 0.4f);
    // Checks that the blip sounded, since silence after it would prove nothing if it had never
    // played.
    EXPECT_GT(Level(without, 0, 0, after_blip), 0.05f);
    EXPECT_LT(Level(without, 0, after_blip), 1e-4f);
}

// The music runs on the test's clock: the game time of a scene.
class CClockOfTest : public ISoundMusicClock {
public:
    // The object registers itself for its lifetime and withdraws in the destructor, so the music
    // system is not left with a dangling clock.
    explicit CClockOfTest(const double& now) : m_now(now) { SetSoundMusicClock(this); }
    ~CClockOfTest() override { SetSoundMusicClock(nullptr); }
    int GetSceneGameTime(CBaseObject*, float* time) override
    {
        *time = float(m_now);
        return 1;
    }

private:
    // A reference, so each Step of the fixture is seen here without a further call.
    const double& m_now;
};

TEST_F(OpenALMixing, MusicFadesInCrossFadesAndStops)
{
    Write("DATA/SOUNDS/MUSIC/menu.ogg", fixture::ReadHostFile(CORVANE_DEMO_DIR "/DATA/SOUNDS/MUSIC/menu.ogg"));
    CClockOfTest clock(m_now);
    CBaseObject scene;
    Core()->SetScene(&scene);
    auto sound = MakeOpenAL();
    auto* music = dynamic_cast<CMusicSystemImpl*>(sound->GetMusicSystem());
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->PlayMusic("menu", 1.0f, 120), 1);
    const t_sound_id first = music->GetCurrentTrack();
    // A step of zero seconds runs Tick and Update without moving the clock, so the track is
    // started before the first render.
    Step(*sound, 0.0f);
    const std::vector<float> fade_in = Play(*sound, 1.2f);
    const size_t tenth = size_t(0.1f * kRate);
    // Compares the first 0.1 s with the 0.1 s that begins at 1.0 s, when the one-second fade is
    // over; the later one must be over three times as loud.
    EXPECT_LT(Level(fade_in, 0, 0, tenth) * 3.0f, Level(fade_in, 0, 10 * tenth, tenth));

    ASSERT_EQ(music->PlayMusic("menu", 1.0f, 120), 1);
    // Asking for the same name again still starts a new track, and the former one becomes the
    // fading track.
    EXPECT_EQ(music->GetFadingTrack(), first);
    // After 0.9 s of the one-second fade the old track still has its record; 0.2 s more passes the
    // end and the record is gone.
    Play(*sound, 0.9f);
    EXPECT_NE(sound->FindRecord(first), nullptr);
    Play(*sound, 0.2f);
    EXPECT_EQ(sound->FindRecord(first), nullptr);
    EXPECT_GT(Level(Play(*sound, 0.2f), 0), 0.01f);

    EXPECT_EQ(music->Stop(), 1);
    Step(*sound, 0.05f);
    EXPECT_LT(Level(Render(*sound, 0.1f), 0), 1e-4f);
    EXPECT_EQ(sound->GetPlayingSoundCount(), 0);
    // The scene is a local object, so the core must let go of it before it is destroyed.
    Core()->SetScene(nullptr);
}

} // namespace
