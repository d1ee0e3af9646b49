// The A3D back-end on the scripted provider: Init's log, mute and streamer,
// its failures, the one-shot limits, shared samples and streamed keys, the
// release of ended and inaudible one-shots, durations, the clamps, the sample
// cache and the dumps; without a provider Init fails.
#include "a3d_fake.h"
#include "sound_fixture.h"

#include "core/cvar/cvar.h"
#include "foundation/math/matrix44.h"
#include "foundation/ntuple/ntuple.h"
#include "sound/a3d/a3d_sound_system.h"
#include "support/script/memory_script_core.h"

#include <gmock/gmock.h>

namespace sound_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// No CFakeA3d member here, so this fixture installs no provider; that is why it stays apart from
// A3DTest.
class A3DNoProviderTest : public SoundTest {};

TEST_F(A3DNoProviderTest, InitFailsWithTheErrorNameAndCreationRefusesANullOutput)
{
    CA3DSoundSystem& sound = MakeSound<CA3DSoundSystem>();
    EXPECT_EQ(sound.Init(), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CA3DSoundSystem::Init():: A3DERROR_UNKNOWN"));
    EXPECT_EQ(sound.CreateSoundEmitter("a.wav", 0), kNoSound);
    EXPECT_EQ(A3dCreate(kA3dFeatures, nullptr), kA3dPointer);
    // Class-not-registered has no text of its own and falls to the unknown name, the same one
    // found in Init's message above.
    EXPECT_STREQ(A3dErrorName(kA3dClassNotRegistered), "A3DERROR_UNKNOWN");
    EXPECT_STREQ(A3dErrorName(kA3dIncorrectFormat), "A3DERROR_INCORRECT_FORMAT_SPECIFIED");
}

// m_fake is a member, so the provider is installed when the fixture is constructed, before SetUp
// and before a test can call Init.
class A3DTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // 4410 bytes of 16-bit mono are 2205 samples, which at 22050 per second last the 0.1 s
        // that the one-shot tests expect.
        Write("DATA/SOUNDS/a.wav", MakeWavBytes(1, 22050, 16, 4410));
        Write("DATA/SOUNDS/b.wav", MakeWavBytes(1, 22050, 16, 4410));
        Write("DATA/SOUNDS/stereo.wav", MakeWavBytes(2, 22050, 16, 2 * 22050 * 4));
        Write("DATA/SOUNDS/norate.wav", MakeWavBytes(2, 0, 16, 400));
        Core().ReplaceFactory("music_system", [] { return new CTestMusicSystem; });
    }
    // Forgets the calls Init made, so a test sees just its own in m_fake.calls; the voices are
    // kept, so the streamer's still counts in LiveVoices. EXPECT is used because ASSERT cannot
    // leave a function that returns a value.
    CA3DSoundSystem& Start()
    {
        CA3DSoundSystem& sound = MakeSound<CA3DSoundSystem>();
        EXPECT_EQ(sound.Init(), 1);
        m_fake.calls.clear();
        return sound;
    }
    // The cast holds because the sources come from CFakeA3d::Add; an id without a record gives
    // null.
    CFakeVoice* VoiceOf(CA3DSoundSystem& sound, t_sound_id id)
    {
        CA3DSoundSystem::t_record* record = sound.FindRecord(id);
        return record ? static_cast<CFakeVoice*>(record->source) : nullptr;
    }
    CFakeA3d m_fake;
};

TEST_F(A3DTest, InitLogsCapsAndSettingsStartsTheStreamerAndStaysMuted)
{
    CA3DSoundSystem& sound = MakeSound<CA3DSoundSystem>();
    ASSERT_EQ(sound.Init(), 1);
    const std::string log = TakeLines();
    // The caps lines echo the fake's answers: its first caps field is 1 for hardware and 0 for
    // software, printed as A3D HW and as a question mark.
    for (const char* line :
         {"--------- A3D HW caps ---------", "Device          : A3D HW", "Max 3D buffers  : 24",
          "--------- A3D SW caps ---------", "Device          : ?", "Max sample rate : 96000", "Max HW sources -1",
          "Max non-looping emitters 32", "HPS cache size 3 MB", "Num fallback sources 32",
          "A3D: occlusions supported", "Aureal 3D sound system initialized.", "Starting \"sys_streamer.wav\"",
          "A3D ready"})
        EXPECT_THAT(log, HasSubstr(line));
    // The fake denies reflections and the hardware source setting is -1, so neither line may
    // appear.
    EXPECT_THAT(log, Not(HasSubstr("1st reflections")));
    EXPECT_THAT(log, Not(HasSubstr("Setting max 3D HW sources")));
    // The fake starts with fallback -1 and scale 0, so these values must have been set by Init.
    EXPECT_EQ(m_fake.fallback, 32);
    EXPECT_FLOAT_EQ(m_fake.scale, 1.0f);

    CFakeVoice* streamer = VoiceOf(sound, sound.GetSystemStreamer());
    ASSERT_NE(streamer, nullptr);
    EXPECT_TRUE(streamer->streamed && streamer->playing && streamer->looping);
    EXPECT_EQ(streamer->mode, 32);

    // Init leaves the system muted, and a muted system reports volume 0 until MuteSounds(0) brings
    // back 1.
    EXPECT_EQ(sound.IsMuted(), 1);
    EXPECT_FLOAT_EQ(sound.GetVolume(), 0.0f);
    sound.MuteSounds(0);
    EXPECT_FLOAT_EQ(sound.GetVolume(), 1.0f);
    // Setting a volume takes effect even after muting: 3.0 is clamped and reads back as 1.0, not
    // as the muted 0.0.
    sound.MuteSounds(1);
    sound.SetVolume(3.0f);
    EXPECT_FLOAT_EQ(sound.GetVolume(), 1.0f);
    sound.SetVolume(0.25f);
    EXPECT_FLOAT_EQ(sound.GetVolume(), 0.25f);

    Matrix44 world;
    world.SetIdentity();
    // The translation sits in elements 3, 7 and 11, so the listener's z is 6; the identity
    // rotation leaves the front vector pointing along +z.
    world.m[3] = 4.0f, world.m[7] = 5.0f, world.m[11] = 6.0f;
    EXPECT_EQ(sound.SetListener(&world), 1);
    EXPECT_FLOAT_EQ(m_fake.listener[2], 6.0f);
    EXPECT_FLOAT_EQ(m_fake.front[2], 1.0f);
}

TEST_F(A3DTest, InitFailuresAreReportedByName)
{
    const struct {
        const char* call;
        int result;
        const char* error;
    } cases[] = {
        {"Create", 0, "CA3DSoundSystem::Init():: A3DERROR_MEMORY_ALLOCATION"},
        {"SetCooperativeLevel", 0, "A3DError: A3DERROR_MEMORY_ALLOCATION"},
        {"Start", 0, "A3DError: A3DERROR_MEMORY_ALLOCATION"},
        {"GetListener", 0, "A3DError: A3DERROR_MEMORY_ALLOCATION"},
        // A streamer that cannot open leaves sound 0 behind, and Init still succeeds.
        {"OpenStream", 1, "cannot open \"DATA\\SOUNDS\\sys_streamer.wav\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        m_fake.fail = {c.call};
        auto sound = std::make_unique<CA3DSoundSystem>(&Core());  // this test's own, not the core's
        EXPECT_EQ(sound->Init(), c.result);
        EXPECT_THAT(TakeErrors(), HasSubstr(c.error));
        sound.reset();
        EXPECT_EQ(m_fake.LiveVoices(), 0);
    }
}

// A normal one-shot is refused once more than 32 are alive, so the count can reach 33 without high
// priority. The 3-D and 2-D rounds each start from an empty list.
TEST_F(A3DTest, OneShotLimitsExemptHighPriority)
{
    CA3DSoundSystem& sound = Start();
    const Vec3 at{1.0f, 2.0f, 3.0f};
    auto play3d = [&](uint32_t flags) {
        return sound.PlayOneShot3D("a.wav", flags, &at, 1.0f, 10.0f, 1.0f, 1.0f, nullptr, nullptr, 0, 0);
    };
    for (int i = 0; i < 32; ++i)
        ASSERT_NE(play3d(0), nullptr);
    EXPECT_NE(play3d(0), nullptr);  // 32 alive: the 33rd is accepted
    // With 33 alive, middle priority gets no exemption; high priority does and brings the count to
    // 32 + 1 + 1 = 34.
    EXPECT_EQ(play3d(SND_MIDDLE_PRIORITY), nullptr);
    EXPECT_NE(play3d(SND_HIGH_PRIORITY), nullptr);
    EXPECT_EQ(sound.GetOneShotCount(), 34);

    sound.ReleaseOneShots();
    auto play2d = [&](uint32_t flags) { return sound.PlayOneShot2D("b.wav", flags, 1.0f, nullptr, 0); };
    for (int i = 0; i < 33; ++i)
        ASSERT_NE(play2d(0), nullptr);
    EXPECT_EQ(play2d(0), nullptr);
    EXPECT_NE(play2d(SND_HIGH_PRIORITY), nullptr);
}

// Two one-shots of one file get separate duplicates of the sample's source, so their gains can
// differ while the wave data is shared.
TEST_F(A3DTest, OneShotsShareTheSampleAndAreConfigured)
{
    CA3DSoundSystem& sound = Start();
    float duration = -1.0f;
    CSoundEmitter* first = sound.PlayOneShot2D("a.wav", 0, 0.5f, &duration, 0);
    CSoundEmitter* second = sound.PlayOneShot2D("a.wav", 0, 2.0f, nullptr, 0);
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(duration, 0.1f);
    CA3DSoundSystem::t_sample* sample = sound.FindSample("DATA\\SOUNDS\\a.wav");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->ref_count, 2);
    CFakeVoice* one = VoiceOf(sound, first->GetSoundId());
    CFakeVoice* two = VoiceOf(sound, second->GetSoundId());
    ASSERT_TRUE(one && two && one != two);
    EXPECT_TRUE(one->duplicate && two->duplicate && one->two_d && one->mode == 32 && one->playing);
    EXPECT_FLOAT_EQ(one->gain, 0.5f);
    EXPECT_FLOAT_EQ(two->gain, 1.0f);
    EXPECT_FLOAT_EQ(one->priority, 0.5f);
    EXPECT_EQ(sound.GetCacheCount(), 0);  // normal-priority 2-D sounds stay out of the cache

    const Vec3 at{1.0f, 2.0f, 3.0f};
    // The minimum distance of 5.0 lies above the maximum of 2.0, so near drops to 2.0 and far
    // becomes 2.0 + 0.01. High priority raises the source priority from 0.5 to 1.0.
    CSoundEmitter* shot =
        sound.PlayOneShot3D("b.wav", SND_HIGH_PRIORITY, &at, 5.0f, 2.0f, 0.5f, 1.0f, nullptr, nullptr, 0, 0);
    ASSERT_NE(shot, nullptr);
    CFakeVoice* voice = VoiceOf(sound, shot->GetSoundId());
    EXPECT_FLOAT_EQ(voice->position[2], 3.0f);
    EXPECT_FLOAT_EQ(voice->near, 2.0f);
    EXPECT_FLOAT_EQ(voice->far, 2.01f);
    EXPECT_FLOAT_EQ(voice->priority, 1.0f);
    EXPECT_FLOAT_EQ(voice->rolloff, 0.5f);
    EXPECT_EQ(sound.GetCacheCount(), 1);
    EXPECT_EQ(sound.FindSample("DATA\\SOUNDS\\b.wav")->ref_count, 2);  // the sound and the cache
}

// Streamed samples are not shared: a running number after the name gives each stream its own key,
// so the same file can stream twice.
TEST_F(A3DTest, CompressedFilesMustStreamAndStreamedKeysAreNumbered)
{
    CA3DSoundSystem& sound = Start();
    // The refusal must not use up a number, as the next stream still gets 1.
    EXPECT_EQ(sound.CreateSoundEmitter("MUSIC\\song.mp3", 0), kNoSound);
    EXPECT_THAT(TakeErrors(), HasSubstr("currently MP3 files must be streamed (\"MUSIC\\song.mp3\")"));

    const t_sound_id mp3 = sound.CreateSoundEmitter("MUSIC\\song.MP3", SND_STREAMING);
    const t_sound_id wav1 = sound.CreateSoundEmitter2D("a.wav", SND_STREAMING | SND_A3D_STREAMING);
    const t_sound_id wav2 = sound.CreateSoundEmitter2D("a.wav", SND_STREAMING | SND_A3D_STREAMING);
    ASSERT_TRUE(mp3 && wav1 && wav2);
    EXPECT_FLOAT_EQ(sound.GetSoundDuration(mp3), 7.5f);  // the stream's own duration
    EXPECT_NE(sound.FindSample("MUSIC\\song.MP3_1"), nullptr);
    EXPECT_NE(sound.FindSample("a.wav_2"), nullptr);  // the streamer took 0
    EXPECT_NE(sound.FindSample("a.wav_3"), nullptr);
    EXPECT_FALSE(VoiceOf(sound, wav1)->duplicate);

    TakeLines();
    sound.Dump();
    const std::string dump = TakeLines();
    EXPECT_THAT(dump, HasSubstr("------ CA3DSoundSystem dump ------"));
    EXPECT_THAT(dump, HasSubstr("\"a.wav_2\", 1 ref-cnt, 0 kB"));
    // The streamer, the mp3 and two wavs make 4; they count 0 kB because the fake sets a size in
    // LoadWave and Duplicate but not in OpenStream.
    EXPECT_THAT(dump, HasSubstr("4 loaded sample(s), taking 0 kB"));  // with the streamer's
    EXPECT_THAT(dump, HasSubstr("0 one-shot emitter(s)"));

    sound.ReleaseSound(wav1);
    EXPECT_EQ(sound.FindSample("a.wav_2"), nullptr);
}

// Each row changes the fake's state after its sound has started, then one Update decides. The
// audibility limit lies between two rows: 0.006 is kept and 0.005 is released.
TEST_F(A3DTest, UpdateReleasesEndedInaudibleAndFlaggedOneShots)
{
    CA3DSoundSystem& sound = Start();
    const struct {
        float level;
        bool ended, stop_and_release, released;
    } cases[] = {
        {1.0f, false, false, false}, {0.006f, false, false, false}, {0.005f, false, false, true},
        {1.0f, true, false, true},   {1.0f, false, true, true},
    };
    std::vector<t_sound_id> ids;
    for (const auto& c : cases) {
        CSoundEmitter* emitter = sound.PlayOneShot2D("a.wav", 0, 1.0f, nullptr, 0);
        ASSERT_NE(emitter, nullptr);
        ids.push_back(emitter->GetSoundId());
        CFakeVoice* voice = VoiceOf(sound, ids.back());
        voice->level = c.level;
        voice->playing = !c.ended;
        if (c.stop_and_release)
            emitter->StopAndRelease();
    }
    EXPECT_EQ(sound.Update(), 1);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(sound.FindRecord(ids[i]) == nullptr, cases[i].released) << i;
    EXPECT_EQ(sound.GetOneShotCount(), 2);
    EXPECT_EQ(m_fake.calls.back(), "Commit");
}

TEST_F(A3DTest, DurationsAndClamps)
{
    CA3DSoundSystem& sound = Start();
    const t_sound_id stereo = sound.CreateSoundEmitter("stereo.wav", 0);
    const t_sound_id norate = sound.CreateSoundEmitter("norate.wav", 0);
    // Duration is data bytes over bytes per second: 176400 / (22050 * 2 * 2) = 2.0. The file with
    // rate 0 would divide by zero and must give 0.0 instead.
    EXPECT_FLOAT_EQ(sound.GetSoundDuration(stereo), 2.0f);
    EXPECT_FLOAT_EQ(sound.GetSoundDuration(norate), 0.0f);
    CFakeVoice* voice = VoiceOf(sound, stereo);
    EXPECT_FLOAT_EQ(voice->gain, 1.0f);

    // Far is the maximum plus 0.01, capped at 1e9; near is the minimum, held between 0.001 and the
    // maximum. So 20 and 10 give 10 and 10.01.
    const struct {
        float min_dist, max_dist, near, far;
    } distances[] = {{1.0f, 10.0f, 1.0f, 10.01f}, {20.0f, 10.0f, 10.0f, 10.01f}, {0.0f, 2e9f, 0.001f, 1e9f}};
    for (const auto& d : distances) {
        sound.SetSoundDistances(stereo, d.min_dist, d.max_dist);
        EXPECT_FLOAT_EQ(voice->near, d.near);
        EXPECT_FLOAT_EQ(voice->far, d.far);
    }
    const struct {
        float in, clamped;
    } pitches[] = {{-1.0f, 0.0f}, {2.0f, 2.0f}, {5000.0f, 999.0f}}, volumes[] = {{-1.0f, 0.0f}, {0.3f, 0.3f},
                                                                                 {4.0f, 1.0f}};
    for (const auto& p : pitches) {
        sound.SetSoundPitch(stereo, p.in);
        EXPECT_FLOAT_EQ(sound.GetSoundPitch(stereo), p.clamped);
    }
    for (const auto& v : volumes) {
        sound.SetSoundVolume(stereo, v.in);
        EXPECT_FLOAT_EQ(voice->gain, v.clamped);
    }

    // Angles go in as radians. An inner of 2.0 is wider than the outer 1.0 and is cut to it, so
    // both reach the voice as 1 rad = 57.295776 degrees.
    EXPECT_EQ(sound.SetSoundCone(stereo, 2.0f, 1.0f, 0.25f), 1);
    EXPECT_FLOAT_EQ(voice->cone[0], 57.295776f);  // inner: the smaller angle, in degrees
    EXPECT_FLOAT_EQ(voice->cone[1], 57.295776f);
    float inner = 0.0f, outer = 0.0f, gain = 0.0f;
    // The limits are 0 and 9999 radians; the outer is compared with a tolerance because it went to
    // degrees and back.
    sound.SetSoundCone(stereo, -1.0f, 20000.0f, 0.5f);
    EXPECT_EQ(sound.GetSoundCone(stereo, &inner, &outer, &gain), 1);
    EXPECT_FLOAT_EQ(inner, 0.0f);
    EXPECT_NEAR(outer, 9999.0f, 0.01f);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    EXPECT_EQ(sound.SetSoundCone(12345, 1.0f, 1.0f, 1.0f), 0);
}

// A full sound table refuses the next sound as the OpenAL back-end does, and hands back the
// duplicate source and the sample reference that sound took.
TEST_F(A3DTest, AFullSoundTableRefusesTheNextSoundAndGivesBackWhatItTook)
{
    CA3DSoundSystem& sound = Start();
    const int sounds = 65534;  // the streamer holds the table's last record
    for (int i = 0; i < sounds; ++i)
        ASSERT_NE(sound.CreateSoundEmitter("a.wav", 0), kNoSound) << i;
    // Taken with the table full: the refused sound must release the duplicate it made for this
    // count to stay equal.
    const int live = m_fake.LiveVoices();
    EXPECT_EQ(sound.CreateSoundEmitter("a.wav", 0), kNoSound);
    EXPECT_THAT(TakeErrors(), HasSubstr("no room for another sound"));
    EXPECT_EQ(m_fake.LiveVoices(), live);
    EXPECT_EQ(sound.FindSample("a.wav")->ref_count, sounds);
    // No one-shot is alive here, so the one-shot limit cannot be the cause; the null comes from
    // the full table.
    EXPECT_EQ(sound.PlayOneShot2D("a.wav", SND_HIGH_PRIORITY, 1.0f, nullptr, 0), nullptr);
}

// Done lets every sound go, also the scene sounds their owners still hold, before their samples.
TEST_F(A3DTest, DoneReleasesTheSourcesOfSceneSoundsStillHeld)
{
    CA3DSoundSystem& sound = Start();
    const t_sound_id scene = sound.CreateSoundEmitter("a.wav", 0);
    const t_sound_id flat = sound.CreateSoundEmitter2D("b.wav", 0);
    const t_sound_id streamed = sound.CreateSoundEmitter2D("a.wav", SND_STREAMING | SND_A3D_STREAMING);
    ASSERT_TRUE(scene && flat && streamed);
    sound.Done();
    EXPECT_EQ(m_fake.LiveVoices(), 0);
    for (const t_sound_id id : {scene, flat, streamed})
        EXPECT_EQ(sound.FindRecord(id), nullptr);
}

// A budget of 2048 MB or more holds samples (computed in 64 bits); the emitter of a one-shot tells
// no duration (0.0), which the one-shot operation hands out instead.
TEST_F(A3DTest, ALargeCacheBudgetCachesAndOneShotEmittersTellNoDuration)
{
    // Has to exist before Start, since Init reads the cache size from it. 4096 MB is 2^32 bytes,
    // which would be 0 in 32 bits and leave no room for a sample.
    CMemoryScriptCore configuration("variables A3D { int cache_size = 4096; }\n");  // its server is current
    CA3DSoundSystem& sound = Start();
    EXPECT_THAT(TakeLines(), HasSubstr("HPS cache size 4096 MB"));
    const Vec3 at{0.0f, 0.0f, 0.0f};
    float duration = -1.0f;
    CSoundEmitter* shot = sound.PlayOneShot3D("a.wav", 0, &at, 1.0f, 2.0f, 1.0f, 1.0f, &duration, nullptr, 0, 0);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(sound.GetCacheCount(), 1);
    EXPECT_FLOAT_EQ(duration, 0.1f);
    EXPECT_EQ(shot->GetDuration(), 0.0f);
    // The configuration is a local and dies at the end of this body, earlier than the fixture's
    // members; sound and shot must not be used after the reset.
    m_core.reset();  // the sound system's script goes back to the server before the server goes
}

// global_eq and n_fallback_srcs reach A3D by path, clamped on the way in.
TEST_F(A3DTest, TheEqualiserAndFallbackSourcesAreReflectedMembers)
{
    MakeSound<CA3DSoundSystem>().Init();
    CCVar eq("sndsys.global_eq"), fallback("sndsys.n_fallback_srcs");
    EXPECT_EQ(fallback.GetInt(-1), 32) << "Init's num_fallback_sources";
    // The first pair lies in range; the others show the limits, 0 to 1 for the equaliser and 0 to
    // 128 for the sources.
    const struct {
        float eq;
        int32_t fallback;
        float eq_set;
        int32_t fallback_set;
    } cases[] = {{0.25f, 64, 0.25f, 64}, {3.0f, 500, 1.0f, 128}, {-1.0f, -5, 0.0f, 0}};
    for (const auto& c : cases) {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, c.eq);
        EXPECT_EQ(Core().WriteCVarValue(eq.GetPath(), value), 1);
        value.SetInt(0, c.fallback);
        EXPECT_EQ(Core().WriteCVarValue(fallback.GetPath(), value), 1);
        EXPECT_FLOAT_EQ(m_fake.equalizer, c.eq_set);
        EXPECT_EQ(m_fake.fallback, c.fallback_set);
        EXPECT_FLOAT_EQ(eq.GetFloat(-1.0f), c.eq_set);
        EXPECT_EQ(fallback.GetInt(-1), c.fallback_set);
    }
}

// Two samples take 2.5 MB and fit; a third makes 3.75 MB and forces one out.
TEST_F(A3DTest, TheCacheEvictsTheLeastRecentlyUsedOverItsBudget)
{
    // Three samples of 1.25 MB against the default 3 MB budget.
    for (const char* name : {"x", "y", "z"})
        Write(std::string("DATA/SOUNDS/") + name + ".wav", MakeWavBytes(1, 22050, 16, 1310720));
    CA3DSoundSystem& sound = Start();
    const Vec3 at{0.0f, 0.0f, 0.0f};
    // Playing x again leaves y as the oldest entry when z arrives.
    for (const char* name : {"x.wav", "y.wav", "x.wav", "z.wav"})
        ASSERT_NE(sound.PlayOneShot3D(name, 0, &at, 1.0f, 2.0f, 1.0f, 1.0f, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(sound.GetCacheCount(), 2);
    EXPECT_EQ(sound.GetCacheMemSize(), 2 * 1310720);
    EXPECT_FALSE(sound.FindSample("DATA\\SOUNDS\\y.wav")->cached);  // y was least recently used
    TakeLines();
    sound.DumpCache();
    const std::string dump = TakeLines();
    EXPECT_THAT(dump, HasSubstr("------ HPS cache dump ------"));
    // The newest entry is listed first. z is held by its one-shot and the cache, x by two
    // one-shots and the cache.
    EXPECT_THAT(dump, HasSubstr("0000 : \"DATA\\SOUNDS\\z.wav\" , 1310720 size, 2 ref_cnt"));
    EXPECT_THAT(dump, HasSubstr("0001 : \"DATA\\SOUNDS\\x.wav\" , 1310720 size, 3 ref_cnt"));
    EXPECT_THAT(dump, HasSubstr("2 cached entries"));
    EXPECT_THAT(dump, HasSubstr("taking 2560 kB"));

    // With the one-shots gone x falls from 3 references to the cache's 1, and y, already evicted,
    // has none left and is removed.
    sound.ReleaseOneShots();
    EXPECT_EQ(sound.FindSample("DATA\\SOUNDS\\y.wav"), nullptr);  // only the cache kept it
    EXPECT_EQ(sound.FindSample("DATA\\SOUNDS\\x.wav")->ref_count, 1);
}

} // namespace
} // namespace sound_test
