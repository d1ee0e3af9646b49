// The OpenAL back-end's set-up, waves, cache, sound records and commands.
#include "openal_fixture.h"

#include "core/attribute/attr_set.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/sound_emitter.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// POSIX leaves the declaration of environ to the program. The child process test copies it so that
// the child gets the parent's environment.
extern char** environ;

namespace {

using namespace sound_test;

// Gives each test two half-second waves at 22050 Hz with different pitches, written before any
// sound system is made.
class OpenALBackend : public SoundCoreTest {
protected:
    void SetUp() override
    {
        SoundCoreTest::SetUp();
        Write("DATA/SOUNDS/tone.wav", MakeWav(Sine(0.5f, 440.0f), 22050));
        Write("DATA/SOUNDS/other.wav", MakeWav(Sine(0.5f, 660.0f), 22050));
    }

    // Gives 0 for a stale id and for a record without a wave. Two ids that both fail would
    // therefore compare equal, so a caller has to check the ids first.
    ALuint BufferOf(COpenALSoundSystem& sound, t_sound_id id)
    {
        const COpenALSoundSystem::t_emitter* record = sound.FindRecord(id);
        return record && record->wave ? record->wave->wave.buffer : 0;
    }
};

TEST_F(OpenALBackend, InitLogsTheDeviceAndTakesEAXOnEFX)
{
    auto sound = MakeOpenAL();
    EXPECT_EQ(sound->GetChannelCount(), 128);
    EXPECT_EQ(sound->GetEAXVersion(), 4);
    // Only the fixed beginnings are compared, because device, vendor and extension texts depend on
    // the machine. What counts is that they appear in this order.
    EXPECT_TRUE(InOrder(LogTexts(), {"OpenAL sound system init", "OpenAL soundsystem: opened ",
                                     "OpenAL soundsystem: renderer: OpenAL Soft (", "OpenAL soundsystem: vendor  : ",
                                     "OpenAL soundsystem: ext     : ", "OpenAL soundsystem: using EAX4.0 (ALC_EXT_EFX)",
                                     "OpenAL soundsystem: 128 sources allocated, 128 3D channels"}));
    ALint model = 0;
    // Asks through the system's own function table, so the query goes to the library that the
    // system loaded.
    sound->GetTable()->alGetIntegerv(AL_DISTANCE_MODEL, &model);
    EXPECT_EQ(model, AL_INVERSE_DISTANCE_CLAMPED);
}

TEST_F(OpenALBackend, TheLibraryIsAPlainFileNameFromTheRootFolderOrTheSystem)
{
    struct t_case {
        const char* dll;
        int init;
    };
    // A copy in the root folder is taken before the system's search; the stub has no
    // alSpeedOfSound, so taking it fails.
    Write("libopenal_stub_copy.so", fixture::ReadHostFile(OPENAL_STUB_LIBRARY));
    // The third and fourth names hold a folder part and are refused for it, whether or not a
    // library exists there. The empty name fails as well.
    const t_case cases[] = {{"libopenal.so.1", 1},
                            {"libopenal_stub_copy.so", 0},
                            {"../libopenal.so.1", 0},
                            {"/usr/lib/x86_64-linux-gnu/libopenal.so.1", 0},
                            {"", 0}};
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.dll);
        // The setting is read while the system is being set up, so the file is written anew before
        // each MakeOpenAL. The -1 below shows whether the call filled in init at all.
        WriteOpenALConfig(std::string("string openal_dll = \"") + c.dll + "\";");
        int init = -1;
        auto sound = MakeOpenAL(&init);
        EXPECT_EQ(init, c.init);
        if (!c.init) {
            EXPECT_TRUE(Logged("OpenAL soundsystem: unable to load "));
        }
    }
}

TEST_F(OpenALBackend, ThePreferredDeviceOpensUnlessHardwareMixingTakesTheDefault)
{
    // OpenAL Soft's null driver names its one device "No Output".
    WriteOpenALConfig("int enable_hw_mixing_all_devices = 1;\nstring preferred_device_ID = \"No Output\";");
    {
        // The block ends this system's life before the second one opens the device.
        COpenALSoundSystem preferred(Core());
        ASSERT_EQ(preferred.Init(), 1);
        EXPECT_TRUE(InOrder(LogTexts(), {"OpenAL sound system init", "OpenAL soundsystem: opened device \"No Output\"",
                                         "OpenAL soundsystem: opened "}));
        EXPECT_FALSE(Logged("Using HW sound mixing"));
    }
    *static_cast<int32_t*>(Core()->GetAttributes()->GetValueAddress("Soundsystem\\hw mixing")) = 1;
    COpenALSoundSystem mixing(Core());
    ASSERT_EQ(mixing.Init(), 1);
    // The log still holds the first system's lines. Since an "init" line is required after the
    // first system's "opened device", it can only be the second one's, and the default device
    // after it is the second system's choice.
    EXPECT_TRUE(InOrder(LogTexts(), {"OpenAL soundsystem: opened device \"No Output\"", "OpenAL sound system init",
                                     "Using HW sound mixing", "OpenAL soundsystem: using default device"}));
}

TEST_F(OpenALBackend, MaxSourcesAbove128AllocatesAt128)
{
    // A larger wish is not an error: 200 is cut to 128 and the set-up goes on.
    WriteOpenALConfig("int max_sources = 200;");
    auto sound = MakeOpenAL();
    EXPECT_EQ(sound->GetChannelCount(), 128);
}

// The device allows three sources (OpenAL Soft's configuration, read once per process): the
// check runs in a child process of this test program with ALSOFT_CONF set.
TEST_F(OpenALBackend, ADeviceWithTooFewSourcesFailsInit)
{
    // The test body runs in two processes. The variable is set only in the child's environment, so
    // the child takes this branch and the parent skips it to do the spawning.
    if (std::getenv("CORVANE_SOUND_CHILD")) {
        // The child's device has 3 sources and at least 4 are asked for, so Init must answer 0;
        // the message names both numbers.
        WriteOpenALConfig("int min_sources = 4;");
        int init = -1;
        auto refused = MakeOpenAL(&init);
        EXPECT_EQ(init, 0);
        EXPECT_TRUE(Logged("OpenAL soundsystem: device does not have enough sources 3\\4"));
        refused.reset();
        // Ends the child's run here; going on would make it spawn a child of its own.
        return;
    }
    const std::string conf = HostFile("alsoft.conf");
    Write("alsoft.conf", "[general]\nsources = 3\n");
    // Must name this suite and test exactly, or the child would not run the check. It also keeps
    // the other tests out of the child.
    const std::string filter = "--gtest_filter=OpenALBackend.ADeviceWithTooFewSourcesFailsInit";
    // These strings own the text that env points into, so the vector must stay alive and unchanged
    // until posix_spawn has returned.
    std::vector<std::string> env_text = {"CORVANE_SOUND_CHILD=1", "ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=null"};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (std::string& text : env_text)
        env.push_back(text.data());
    // The environment array has no count; a null pointer marks its end.
    env.push_back(nullptr);
    char self[4096];
    // readlink writes no terminating zero. One byte is held back from the size so that the zero
    // below fits even when the path fills the buffer.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself and not -1, so 0 is the one good result.
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Both parts are needed: a child killed by a signal has no exit status, and gtest exits with a
    // nonzero status when a check fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's check failed";
}

TEST_F(OpenALBackend, TwoSoundsOfOneWaveShareItsBuffer)
{
    auto sound = MakeOpenAL();
    // A bare name is completed with the sound folder and case is ignored, so this, the full
    // upper-case path and "TONE.WAV" all lead to one wave. The sounds stay separate and have
    // different ids.
    const t_sound_id a = sound->CreateSoundEmitter("tone.wav", 0);
    const t_sound_id b = sound->CreateSoundEmitter("DATA\\SOUNDS\\TONE.WAV", 0);
    ASSERT_NE(a, kNoSound);
    ASSERT_NE(b, kNoSound);
    EXPECT_NE(a, b);
    EXPECT_EQ(BufferOf(*sound, a), BufferOf(*sound, b));
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);
    EXPECT_FLOAT_EQ(sound->GetSoundDuration(a), 0.5f);
    EXPECT_NE(sound->CreateSoundEmitter("TONE.WAV", 0), kNoSound);
    EXPECT_EQ(sound->CreateSoundEmitter("tone.mp3", 0), kNoSound);
    EXPECT_EQ(sound->CreateSoundEmitter("missing.wav", 0), kNoSound);
    // Neither the .mp3 name nor the missing file leaves a wave behind, so a failed create has
    // nothing to clean up.
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);
}

TEST_F(OpenALBackend, WithoutACacheAWaveGoesWithItsLastSound)
{
    WriteOpenALConfig("int cache_size = 0;");
    auto sound = MakeOpenAL();
    const t_sound_id a = sound->CreateSoundEmitter("tone.wav", 0);
    const t_sound_id b = sound->CreateSoundEmitter("tone.wav", 0);
    EXPECT_EQ(sound->GetCacheCount(), 0);
    // The wave is counted by its users: b still holds it, so it stays loaded. Releasing b drops
    // the last count, and with a cache size of 0 nothing else keeps it.
    sound->ReleaseSound(a);
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);
    sound->ReleaseSound(b);
    EXPECT_EQ(sound->GetLoadedWaveCount(), 0);
    EXPECT_EQ(sound->GetCacheMemSize(), 0);
    // The ids are stale now: every operation answers 0 and does nothing.
    EXPECT_EQ(sound->SetPlaying(a, 1, 0), 0);
    EXPECT_EQ(sound->IsSoundPlaying(b), 0);
    EXPECT_EQ(sound->GetSoundDuration(a), 0.0f);
    // Releasing an id twice has no effect, so a late release cannot take a sound that belongs to
    // someone else.
    sound->ReleaseSound(a);
}

TEST_F(OpenALBackend, TheCacheKeepsRecentWavesWithinItsBudget)
{
    // 1 MB of cache; big.wav (1.3 MB) never fits, two 0.6 MB waves do not fit together.
    Write("DATA/SOUNDS/big.wav", MakeWav(Sine(30.0f, 100.0f), 22050));
    // 14 seconds at 22050 Hz in 16-bit mono make 617400 bytes, the 602 kB of the log lines. With
    // tone.wav's 22050 bytes one of them fits in 1 MB, but two do not.
    Write("DATA/SOUNDS/mid1.wav", MakeWav(Sine(14.0f, 100.0f), 22050));
    Write("DATA/SOUNDS/mid2.wav", MakeWav(Sine(14.0f, 200.0f), 22050));
    WriteOpenALConfig("int cache_size = 1;\nint verbose = 1;");
    auto sound = MakeOpenAL();
    // The only sound is released at once, so whatever is still loaded afterwards is held by the
    // cache alone.
    sound->ReleaseSound(sound->CreateSoundEmitter("tone.wav", 0));
    EXPECT_EQ(sound->GetCacheCount(), 1);
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);  // the cache holds it

    const t_sound_id big = sound->CreateSoundEmitter("big.wav", 0);
    ASSERT_NE(big, kNoSound);
    EXPECT_EQ(sound->GetCacheCount(), 1);  // not cached, nothing evicted for it
    EXPECT_EQ(sound->GetLoadedWaveCount(), 2);
    // A wave too big for the cache plays like any other. The sound gets its channel in Update, not
    // in SetPlaying, hence the call before the channel is read.
    sound->SetPlaying(big, 1, 0);
    sound->Update();
    EXPECT_EQ(sound->GetChannel(0).sound, big);
    sound->ReleaseSound(big);
    // The big wave goes with its sound because the cache never held it, and tone.wav is the one
    // left.
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);

    sound->ReleaseSound(sound->CreateSoundEmitter("mid1.wav", 0));
    EXPECT_EQ(sound->GetCacheCount(), 2);
    sound->ReleaseSound(sound->CreateSoundEmitter("mid2.wav", 0));  // evicts tone, then mid1
    // Removing tone.wav is not enough: mid1 and mid2 together are still 1234800 bytes against
    // 1048576. The oldest entries go one after another until the new wave fits.
    EXPECT_EQ(sound->GetCacheCount(), 1);
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);
    EXPECT_TRUE(Logged("OpenAL soundsystem: evict cache item \"DATA\\SOUNDS\\tone.wav\", 21 kB"));
    EXPECT_TRUE(Logged("OpenAL soundsystem: evict cache item \"DATA\\SOUNDS\\mid1.wav\", 602 kB"));
    EXPECT_TRUE(Logged("OpenAL soundsystem: caching \"DATA\\SOUNDS\\mid2.wav\", 602 kB, cache size 602 kB"));
    EXPECT_TRUE(Logged("OpenAL soundsystem: \"DATA\\SOUNDS\\big.wav\" loaded in "));

    // With no sound left, the ref_cnt of 1 in both lists is the cache's own hold on mid2.
    sound->Dump();
    EXPECT_TRUE(InOrder(LogTexts(), {"OpenAL soundsystem: soundsystem dump",
                                     "--------- OpenAL soundsystem: wave cache ---------",
                                     "\"DATA\\SOUNDS\\mid2.wav\", ref_cnt 1, 602 kB", "1 cached waves taking 602 kB",
                                     "--------- Loaded waves ---------",
                                     "wave \"DATA\\SOUNDS\\mid2.wav\", freq 22050 Hz, size 602 kB, ref_cnt 1",
                                     "1 loaded waves taking 602 kB, 0 playing sounds, 0 one-shot sounds"}));
}

TEST_F(OpenALBackend, PrecachingLoadsAWaveIntoTheCacheOnce)
{
    auto sound = MakeOpenAL();
    EXPECT_EQ(sound->PrecacheSound(nullptr), 0);
    EXPECT_EQ(sound->PrecacheSound("tone.wav"), 1);
    EXPECT_EQ(sound->GetCacheCount(), 1);
    // The second call, in other letter case, finds the cached wave and also answers 1. The answer
    // thus means that the wave is there, not that it was loaded just now.
    EXPECT_EQ(sound->PrecacheSound("TONE.wav"), 1);
    EXPECT_EQ(sound->GetLoadedWaveCount(), 1);
    EXPECT_EQ(sound->PrecacheSound("missing.wav"), 0);
}

TEST_F(OpenALBackend, OggWavesDecodeWholeUnlessTheyHaveMoreThanTwoChannels)
{
    Write("DATA/SOUNDS/stereo.ogg", MakeOgg(Sine(0.5f, 440.0f, 22050, 2), 22050, 2));
    Write("DATA/SOUNDS/three.ogg", MakeOgg(Sine(0.5f, 440.0f, 22050, 3), 22050, 3));
    auto sound = MakeOpenAL();
    const t_sound_id stereo = sound->CreateSoundEmitter2D("stereo.ogg", 0);
    ASSERT_NE(stereo, kNoSound);
    // The record is looked up for its wave's format: two channels decode to 16-bit stereo. A file
    // with three is refused with a log line and gives no sound.
    const COpenALSoundSystem::t_emitter* record = sound->FindRecord(stereo);
    EXPECT_EQ(record->wave->wave.format, AL_FORMAT_STEREO16);
    EXPECT_NEAR(sound->GetSoundDuration(stereo), 0.5f, 0.001f);
    EXPECT_EQ(sound->CreateSoundEmitter2D("three.ogg", 0), kNoSound);
    EXPECT_TRUE(Logged("OpenAL soundsystem: unsupported channel count in \"DATA\\SOUNDS\\three.ogg\""));
}

TEST_F(OpenALBackend, AOneShotAskedToLoopPlaysOnceAndIsReleased)
{
    auto sound = MakeOpenAL();
    const Vec3 at(0.0f, 1.0f, 0.0f);
    float duration = 0.0f;
    CSoundEmitter* emitter =
        sound->PlayOneShot3D("tone.wav", 0, &at, 1.0f, 50.0f, 1.0f, 1.0f, &duration, nullptr, 0, 1);
    ASSERT_NE(emitter, nullptr);
    EXPECT_FLOAT_EQ(duration, 0.5f);
    EXPECT_FLOAT_EQ(emitter->GetDuration(), 0.5f);
    const COpenALSoundSystem::t_emitter* record = sound->FindRecord(emitter->GetSoundId());
    ASSERT_NE(record, nullptr);
    // The loop request is dropped when the one-shot is made. A looping one would never end and so
    // never be released by itself.
    EXPECT_EQ(record->flags & COpenALSoundSystem::REC_LOOPING, 0u);
    EXPECT_EQ(sound->GetOneShotCount(), 1);
    // The handle does not keep the emitter alive; it reads null once the object is gone. The raw
    // pointer must not be used after that, so the checks below go through the handle.
    const CObjRef handle(emitter->GetRef());
    sound->Update();
    // After the wave's own length the one-shot is still counted, and 0.2 seconds later it is gone.
    // The release follows in a later update, not at the exact end of the sound.
    Play(*sound, 0.5f, 0.1f);
    EXPECT_EQ(sound->GetOneShotCount(), 1);
    EXPECT_NE(handle.Get(), nullptr);
    Play(*sound, 0.2f, 0.1f);
    EXPECT_EQ(sound->GetOneShotCount(), 0);
    EXPECT_EQ(handle.Get(), nullptr);
}

TEST_F(OpenALBackend, MutingThenSettingTheVolumeRestoresTheListenerGain)
{
    auto sound = MakeOpenAL();
    float gain = -1.0f;
    sound->MuteSounds(1);
    sound->GetTable()->alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    // Setting a volume writes the listener gain directly, even while muted: the gain becomes 0.5
    // though IsMuted still answers 1. Code that must stay silent cannot rely on the mute flag
    // after a SetVolume.
    sound->SetVolume(0.5f);
    sound->GetTable()->alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(sound->IsMuted(), 1);
    EXPECT_EQ(sound->GetVolume(), 0.5f);
    sound->MuteSounds(0);
    sound->GetTable()->alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
}

TEST_F(OpenALBackend, SoundsKeepTheirParametersInOpenALAxes)
{
    auto sound = MakeOpenAL();
    const t_sound_id id = sound->CreateSoundEmitter("tone.wav", 0);
    const Vec3 position(1.0f, 2.0f, 3.0f);
    const Vec3 front(0.0f, 1.0f, 0.0f);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(sound->SetSoundPosition(id, &position), 1);
    EXPECT_EQ(sound->SetSoundOrientation(id, &front, &up), 1);
    EXPECT_EQ(sound->SetSoundCone(id, 1.0f, 2.0f, 0.25f), 1);
    const COpenALSoundSystem::t_emitter* record = sound->FindRecord(id);
    // The engine has z up and OpenAL has y up, so the two are swapped when stored: (1, 2, 3)
    // becomes (1, 3, 2). Front along y ends up in z, and up along z ends up in y.
    EXPECT_EQ(record->position.y, 3.0f);
    EXPECT_EQ(record->position.z, 2.0f);
    EXPECT_EQ(record->direction.z, 1.0f);
    EXPECT_EQ(record->up.y, 1.0f);
    // Cone angles come in as radians and are kept in degrees, as OpenAL wants them: 1 radian is
    // about 57.2958. GetSoundCone converts back, hence the small tolerance below.
    EXPECT_FLOAT_EQ(record->cone_inner, 57.295776f);
    float inner = 0.0f, outer = 0.0f, outer_gain = 0.0f;
    EXPECT_EQ(sound->GetSoundCone(id, &inner, &outer, &outer_gain), 1);
    EXPECT_NEAR(inner, 1.0f, 1e-6f);
    EXPECT_NEAR(outer, 2.0f, 1e-6f);
    EXPECT_EQ(outer_gain, 0.25f);
    EXPECT_EQ(sound->GetSoundLevel(id), 0.0f);
    // Answers 1 for a valid sound although nothing is rewound; the log line is the only sign of
    // that.
    EXPECT_EQ(sound->RewindSound(id), 1);
    EXPECT_TRUE(Logged("OpenAL soundsystem: rewind currently not supported"));

    Matrix44 listener;
    listener.SetIdentity();
    listener.SetTranslation(Vec3(4.0f, 5.0f, 6.0f));
    sound->SetListener(&listener);
    float x, y, z;
    sound->GetListenerPosition(&x, &y, &z);
    // The getter gives the position in the engine's axes, as it was set, while OpenAL holds the
    // swapped one: its y is the engine's z, 6.
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(z, 6.0f);
    ALfloat al[3];
    sound->GetTable()->alGetListener3f(AL_POSITION, &al[0], &al[1], &al[2]);
    EXPECT_EQ(al[1], 6.0f);
}

TEST_F(OpenALBackend, CommandsSetTheVolumesAndRefuseWrongParameters)
{
    auto sound = MakeOpenAL();
    struct t_case {
        const char* command;
        std::vector<float> floats;
        std::vector<int32_t> ints;
        bool ok;
    };
    // The refused rows come after the accepted ones on purpose of the checks below: a refused call
    // that still changed something would spoil the values 0.25, 0.75 or the mute.
    const t_case cases[] = {
        {"SetGlobalVolume", {0.25f}, {}, true}, {"SetVoicesVolume", {0.5f}, {}, true},
        {"SetEnviVolume", {0.75f}, {}, true},   {"MuteSounds", {}, {1}, true},
        {"SetGlobalVolume", {}, {}, false},     {"SetEnviVolume", {0.1f, 0.2f}, {}, false},
        {"MuteSounds", {}, {}, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.command);
        CNTuple::t_item path_items[1], arg_items[4], result_items[1];
        CNTuple path(path_items, 1);
        path.SetString(0, c.command);
        // Floats are placed before integers. No row has both, so a command that mixed them would
        // need its parameters in that order.
        CNTuple args(arg_items, int32_t(c.floats.size() + c.ints.size()));
        int32_t i = 0;
        for (float f : c.floats)
            args.SetFloat(i++, f);
        for (int32_t n : c.ints)
            args.SetInt(i++, n);
        CNTuple result(result_items, 1);
        EXPECT_EQ(sound->CVarCall(path, args, result), c.ok);
    }
    // The global volume is kept in the core's variable, so it is read there, while the other two
    // are asked of the sound system.
    EXPECT_EQ(*Core()->GetVarAddrs().volume, 0.25f);
    EXPECT_EQ(sound->GetVoicesVolume(), 0.5f);
    EXPECT_EQ(sound->GetEnviVolume(), 0.75f);
    EXPECT_EQ(sound->IsMuted(), 1);
    CNTuple::t_item path_items[1], result_items[1];
    CNTuple path(path_items, 1);
    path.SetString(0, "GetGlobalVolume");
    // A command without parameters gets a tuple with no storage and a count of 0, and the answer
    // still has its own slot.
    CNTuple none(nullptr, 0);
    CNTuple result(result_items, 1);
    ASSERT_TRUE(sound->CVarCall(path, none, result));
    float volume = 0.0f;
    EXPECT_TRUE(result.GetFloat(0, &volume));
    // The system is muted at this point, yet the command answers 0.25: it reports the volume that
    // was set, not what can be heard.
    EXPECT_EQ(volume, 0.25f);
}

} // namespace
