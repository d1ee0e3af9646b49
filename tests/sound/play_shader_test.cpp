// PlaySoundShader against a recording back-end: the exact one-shot calls and
// emitter pitch it makes, the choice of waves, the distance test against the
// listener, random gain and pitch, its refusals and the hand-off to the AI
// soundscape.
#include "sound_fixture.h"

#include "sound/sound_imports.h"

#include <set>

namespace sound_test {
namespace {

// Plays small sound shaders through PlaySoundShader and checks what reaches the one-shot calls of
// a recording back-end. The fixture writes these shaders to the data folder before it makes the
// sound system, because the system loads the folder while it is constructed. Tests then play by
// name, directly or through Play, and read the newest call through Last. A position source, a
// listener and an AI hand-off made for the tests supply the remaining inputs or note what they
// were given.
const char* kShaders = "click { wave \"UI\\\\click.wav\" snd_2d gain 0.8 high_priority }\n"
                       "hit { wave a.wav wave b.wav snd_3d min_dist 2 max_dist 40 att 1.5 gain 0.5 channel weapon }\n"
                       "one_wave { wave a.wav snd_3d rnd_gain -1 0.5 rnd_freq 1.2 0.8 }\n"
                       "reversed { wave a.wav rnd_gain 0.8 0.2 }\n"
                       "no_dims { wave a.wav streaming }\n"
                       "silent { snd_3d }\n"
                       "heard { wave a.wav snd_3d max_dist 50 ai_snd 5 30 0.2 1 alarm }\n"
                       "ai_zero { wave a.wav snd_3d ai_snd 5 0 0.2 1 alarm }\n"
                       "ai_2d { wave a.wav snd_2d ai_snd 5 30 0.2 1 alarm }\n";

// Records what it is handed.
class CHandoffRecorder : public ISoundAIHandoff {
public:
    // Stores the shader's address rather than a copy, so a test can compare it with what
    // GetSoundShader returns. The entry is usable only while the sound system keeps that shader.
    void OnSoundShaderPlayed(const Vec3& position, const CSoundSystem::t_sound_shader& shader,
                             CBaseObject* source) override
    {
        m_seen.push_back({position, &shader, source});
    }
    struct t_seen {
        Vec3 position;
        const CSoundSystem::t_sound_shader* shader;
        CBaseObject* source;
    };
    std::vector<t_seen> m_seen;
};

class PlayShaderTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Has to come before MakeSound: a file written after the constructor has run would not be
        // loaded.
        Write("DATA/SOUNDS/test.vsnd_def", kShaders);
        // The core owns the system, so this pointer is good until the base TearDown resets the
        // core.
        m_sound = &MakeSound<CRecordingSoundSystem>();
        // Any parse error in kShaders stops the test here; otherwise a broken shader would look
        // like one that refused to play.
        ASSERT_EQ(TakeErrors(), "");
    }
    void TearDown() override
    {
        // A recorder local to a test body is already destroyed at this point, so its pointer is
        // taken out before the core shuts down.
        SetSoundAIHandoff(nullptr);
        SoundTest::TearDown();
    }
    // Plays the shader from the test position for the listener (null: none) with scale 1, offset 0.
    CSoundEmitter* Play(const char* name, CSndListenerQuery* listener = nullptr)
    {
        return m_sound->PlaySoundShader(name, &m_position, nullptr, 1.0f, 0.0f, 0, listener);
    }
    // Needs at least one recorded call, since back() on an empty vector is undefined. The
    // reference goes stale when another play grows the vector.
    const CRecordingSoundSystem::t_one_shot& Last() const { return m_sound->m_played.back(); }

    CRecordingSoundSystem* m_sound = nullptr;
    CTestPosition m_position;
    CTestListener m_listener;
};

TEST_F(PlayShaderTest, A3DShaderStartsAOneShotWithItsSettings)
{
    CBaseObject context;
    m_position.m_position = {1.0f, 2.0f, 3.0f};
    // The upper-case name finds the shader "hit", so the lookup ignores case. The 7 passed here
    // appears in none of the arguments checked below.
    CSoundEmitter* emitter = m_sound->PlaySoundShader("HIT", &m_position, &context, 2.0f, 0.25f, 7, nullptr);
    ASSERT_NE(emitter, nullptr);
    ASSERT_EQ(m_sound->m_played.size(), 1u);
    const auto& shot = Last();
    EXPECT_TRUE(shot.is_3d);
    EXPECT_TRUE(shot.wave == "a.wav" || shot.wave == "b.wav") << shot.wave;
    EXPECT_EQ(shot.flags, uint32_t(SND_3D));
    EXPECT_EQ(shot.position.x, 1.0f);
    EXPECT_EQ(shot.position.y, 2.0f);
    EXPECT_EQ(shot.position.z, 3.0f);
    EXPECT_EQ(shot.min_dist, 2.0f);
    EXPECT_EQ(shot.max_dist, 40.0f);
    EXPECT_EQ(shot.rolloff, 1.5f);
    // Random gain 1 times shader gain 0.5 times scale 2, plus offset 0.25, gives 1.25: the offset
    // is added after the scaling and the sum is not capped at 1.
    EXPECT_EQ(shot.volume, 1.0f * 0.5f * 2.0f + 0.25f);
    EXPECT_FALSE(shot.duration_out);
    EXPECT_EQ(shot.owner, nullptr);
    EXPECT_EQ(shot.reserved, 1);
    EXPECT_EQ(shot.loop, 0);
    EXPECT_EQ(shot.pitch, 1.0f) << "no rnd_freq: pitch 1";
    EXPECT_EQ(m_position.m_context, &context);
    EXPECT_EQ(m_position.m_channel, SND_CHANNEL_WEAPON);
}

TEST_F(PlayShaderTest, A2DShaderAndOneWithoutDimensionStartHeadRelativeOneShots)
{
    // The null position source is accepted because a 2-D shader needs no place, and the listener
    // passed along changes nothing.
    ASSERT_NE(m_sound->PlaySoundShader("click", nullptr, nullptr, 0.5f, 0.1f, 0, &m_listener), nullptr);
    const auto& click = Last();
    EXPECT_FALSE(click.is_3d);
    EXPECT_EQ(click.wave, "UI\\click.wav");
    EXPECT_EQ(click.flags, uint32_t(SND_2D | SND_HIGH_PRIORITY));
    EXPECT_EQ(click.volume, 0.8f * 0.5f + 0.1f);
    EXPECT_FALSE(click.duration_out);
    EXPECT_EQ(click.loop, 0);
    EXPECT_EQ(click.pitch, 1.0f);
    EXPECT_EQ(m_position.m_channel, -1) << "a 2-D shader asks no position";

    m_listener.m_position = {1e6f, 0.0f, 0.0f};
    ASSERT_NE(Play("no_dims", &m_listener), nullptr) << "no distance test for 2-D";
    EXPECT_FALSE(Last().is_3d);
    // With neither snd_2d nor snd_3d in the shader no dimension bit is added, yet the 2-D call is
    // the one used.
    EXPECT_EQ(Last().flags, uint32_t(SND_STREAMING));
}

TEST_F(PlayShaderTest, WavesGainAndPitchAreDrawnAsTheShaderSays)
{
    std::set<std::string> hit_waves;
    // Both start outside the range 0.2 to 0.8, on the far side, so the first draw replaces them.
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        Play("hit");
        hit_waves.insert(Last().wave);
        Play("one_wave");
        EXPECT_EQ(Last().wave, "a.wav");
        EXPECT_EQ(Last().volume, 1.0f) << "rnd_gain with a negative end gives gain 1";
        // rnd_freq is written as 1.2 0.8, so the larger end comes first here too.
        EXPECT_GE(Last().pitch, 0.8f);
        EXPECT_LE(Last().pitch, 1.2f);
        Play("reversed");
        lowest = std::min(lowest, Last().volume);
        highest = std::max(highest, Last().volume);
    }
    EXPECT_EQ(hit_waves, (std::set<std::string>{"a.wav", "b.wav"}));
    EXPECT_GE(lowest, 0.2f);
    EXPECT_LE(highest, 0.8f);
    // The lowest tenth is a sixth of the 0.6 wide range. With even draws, 200 misses in a row have
    // a chance of about 1 in 10^16, so this does not fail by luck.
    EXPECT_LT(lowest, 0.3f) << "the range (0.8, 0.2) is drawn from in either order";
    EXPECT_GT(highest, 0.7f);
}

TEST_F(PlayShaderTest, A3DSoundBeyondMaxDistFromTheListenerIsNotStarted)
{
    const struct {
        Vec3 at;
        int listener_answers;
        bool plays;
    } cases[] = {
        {{40.0f, 0.0f, 0.0f}, 1, true},
        {{0.0f, 24.0f, 32.0f}, 1, true},  // exactly 40 away
        {{40.001f, 0.0f, 0.0f}, 1, false},
        {{0.0f, 0.0f, -41.0f}, 1, false},
        {{1e6f, 0.0f, 0.0f}, 0, true},  // a listener without a position tests nothing
    };
    for (const auto& c : cases) {
        // Emptied for each case so that the size below counts this case's call alone.
        m_sound->m_played.clear();
        m_position.m_position = c.at;
        m_listener.m_answers = c.listener_answers;
        CSoundEmitter* emitter = Play("hit", &m_listener);
        EXPECT_EQ(emitter != nullptr, c.plays) << c.at.x << " " << c.at.y << " " << c.at.z;
        EXPECT_EQ(m_sound->m_played.size(), c.plays ? 1u : 0u);
    }
    m_position.m_position = {1e6f, 0.0f, 0.0f};
    EXPECT_NE(Play("hit"), nullptr) << "without a listener nothing is culled";
}

TEST_F(PlayShaderTest, NothingPlaysForUnknownEmptyOrUnplaceableShaders)
{
    EXPECT_EQ(Play("unknown"), nullptr);
    EXPECT_EQ(Play("silent"), nullptr);
    // A 3-D shader without a position source cannot be placed, so it is refused before the
    // back-end is called.
    EXPECT_EQ(m_sound->PlaySoundShader("hit", nullptr, nullptr, 1.0f, 0.0f, 0, nullptr), nullptr);
    EXPECT_TRUE(m_sound->m_played.empty());
    // Set only after the check for no calls, because the recorder notes a call even when it
    // refuses it. That is also why Last is valid below.
    m_sound->m_refuse = true;
    EXPECT_EQ(Play("hit"), nullptr) << "the back-end's refusal is passed on";
    EXPECT_EQ(Last().pitch, 0.0f) << "no pitch without an emitter";
}

TEST_F(PlayShaderTest, OnlyShadersWithAnAIMaximumDistanceGoToTheSoundscape)
{
    Play("heard");  // no hand-off installed: nothing to tell
    CHandoffRecorder recorder;
    SetSoundAIHandoff(&recorder);
    CBaseObject source;
    m_position.m_object = &source;
    m_position.m_position = {5.0f, 6.0f, 7.0f};
    Play("heard");
    Play("ai_zero");
    Play("hit");
    Play("ai_2d");
    m_position.m_position = {100.0f, 0.0f, 0.0f};
    // 100 from the listener at the origin is beyond this shader's max_dist of 50. The hand-off
    // therefore follows a successful start, not the mere request.
    Play("heard", &m_listener);  // out of reach: not started, not heard
    // Of the five plays made with the recorder installed, only the first counts: the others have
    // an AI maximum of 0, no ai_snd, a 2-D sound or too great a distance.
    ASSERT_EQ(recorder.m_seen.size(), 1u);
    EXPECT_EQ(recorder.m_seen[0].shader, m_sound->GetSoundShader("heard"));
    EXPECT_EQ(recorder.m_seen[0].source, &source);
    EXPECT_EQ(recorder.m_seen[0].position.x, 5.0f);
    EXPECT_EQ(recorder.m_seen[0].position.z, 7.0f);
}

} // namespace
} // namespace sound_test
