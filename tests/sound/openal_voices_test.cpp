// Voice management of the OpenAL back-end: which sounds get channels, their
// priorities, the end of one-shots and scene sounds, streamed sounds, EAX
// reverb and the hearable-sound list, with the test's clock.
#include "openal_fixture.h"

#include "foundation/object/sound_emitter.h"
#include "platform/eax/eax.h"
#include "platform/eax/eax_mapping.h"
#include "sound/sound_imports.h"

#include <gtest/gtest.h>

namespace {

using namespace sound_test;

// Adds two tones, 1 s and 0.25 s long, and helpers that start a sound, find its channel and read a
// reverb value. The channel checks depend on Update, which hands the channels out, so tests call
// it or Step between a change and the check.
class OpenALVoices : public SoundCoreTest {
protected:
    void SetUp() override
    {
        SoundCoreTest::SetUp();
        Write("DATA/SOUNDS/tone.wav", MakeWav(Sine(1.0f, 440.0f), 22050));
        Write("DATA/SOUNDS/short.wav", MakeWav(Sine(0.25f, 440.0f), 22050));
    }

    // A playing looping 3-D scene sound at the world position (min 1, max 1000, rolloff 1).
    t_sound_id Looping(COpenALSoundSystem& sound, const Vec3& position, const char* wave = "tone.wav")
    {
        // The sound is marked as playing here but has no channel until the next Update.
        const t_sound_id id = sound.CreateSoundEmitter(wave, 0);
        EXPECT_NE(id, kNoSound);
        sound.SetSoundPosition(id, &position);
        sound.SetSoundDistances(id, 1.0f, 1000.0f);
        sound.SetPlaying(id, 1, 1);
        return id;
    }

    // The channel that plays the sound, or -1.
    static int32_t ChannelOf(COpenALSoundSystem& sound, t_sound_id id)
    {
        // Free channels hold kNoSound, so passing that id would find a free channel and not report
        // -1.
        for (int32_t i = 0; i < sound.GetChannelCount(); ++i) {
            if (sound.GetChannel(i).sound == id)
                return i;
        }
        return -1;
    }

    static int32_t SlotInt(COpenALSoundSystem& sound, uint32_t property)
    {
        // EAXGet answers 0 on success. A failed read marks the test as failed and returns 0.
        int32_t value = 0;
        EXPECT_EQ(sound.EAXGet(&kEAX40FXSlot0, property, 0, &value, sizeof(value)), 0);
        return value;
    }
};

TEST_F(OpenALVoices, TheLoudestAndNewestKeepTheChannelsAndAReturningSoundRestartsAtItsOffset)
{
    // The configuration has to be on disk before MakeOpenAL initialises the back-end; the channel
    // count below shows that it was read.
    WriteOpenALConfig("int max_sources = 2;\nint min_sources = 1;");
    auto sound = MakeOpenAL();
    ASSERT_EQ(sound->GetChannelCount(), 2);
    const t_sound_id near = Looping(*sound, Vec3(0.0f, 2.0f, 0.0f));
    const t_sound_id middle = Looping(*sound, Vec3(0.0f, 4.0f, 0.0f));
    const t_sound_id far = Looping(*sound, Vec3(0.0f, 8.0f, 0.0f));
    // Set while the sound waits without a channel, to be used when it gets one.
    sound->SetSoundStartOffset(far, 0.5f);
    Step(*sound, 0.1f);
    EXPECT_GE(ChannelOf(*sound, near), 0);
    EXPECT_GE(ChannelOf(*sound, middle), 0);
    EXPECT_EQ(ChannelOf(*sound, far), -1);
    // All three count as playing, though two have channels: losing a channel does not stop a
    // sound.
    EXPECT_EQ(sound->GetPlayingSoundCount(), 3);

    // The far sound comes closest: it takes the middle one's channel and starts at its offset.
    const Vec3 closest(0.0f, 1.0f, 0.0f);
    // At distance 1, its min distance, the sound has full gain. The near one at 2 has 1/2 and the
    // middle one at 4 has 1/4, so with equal ages the middle one is the weakest and gives way.
    sound->SetSoundPosition(far, &closest);
    Step(*sound, 0.1f);
    const int32_t channel = ChannelOf(*sound, far);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(ChannelOf(*sound, middle), -1);
    EXPECT_GE(ChannelOf(*sound, near), 0);
    float offset = 0.0f;
    // Nothing has been rendered since the sound got its channel, and the loopback device moves on
    // only when rendered, so the source still stands at its start: 0.5 s, without the 0.1 s it
    // spent unheard.
    sound->GetTable()->alGetSourcef(sound->GetChannel(channel).source, AL_SEC_OFFSET, &offset);
    EXPECT_NEAR(offset, 0.5f, 0.01f);
    EXPECT_EQ(sound->FindChannelIdx(far), channel);
    EXPECT_EQ(sound->FindChannelIdx(middle), -1);
}

TEST_F(OpenALVoices, DistanceLimitsChannelsExceptForHeadRelativeSounds)
{
    auto sound = MakeOpenAL();
    const t_sound_id beyond_1500 = sound->CreateSoundEmitter("tone.wav", 0);
    // Beyond 1500 but well inside the sound's own max distance of 5000, so it is the general limit
    // that is tested here.
    const Vec3 far(1600.0f, 0.0f, 0.0f);
    sound->SetSoundPosition(beyond_1500, &far);
    sound->SetSoundDistances(beyond_1500, 1.0f, 5000.0f);
    sound->SetPlaying(beyond_1500, 1, 1);
    const t_sound_id beyond_max = sound->CreateSoundEmitter("tone.wav", 0);
    // The other limit: 20 is close, but past this sound's max distance of 10.
    const Vec3 twenty(20.0f, 0.0f, 0.0f);
    sound->SetSoundPosition(beyond_max, &twenty);
    sound->SetSoundDistances(beyond_max, 1.0f, 10.0f);
    sound->SetPlaying(beyond_max, 1, 1);
    const t_sound_id within = Looping(*sound, Vec3(1400.0f, 0.0f, 0.0f));
    // Looping sets a max distance of 1000, which would shut out a sound at 1400. It is raised
    // before the first Update, leaving 1500 as the limit that matters.
    sound->SetSoundDistances(within, 1.0f, 5000.0f);
    const t_sound_id head = sound->CreateSoundEmitter2D("tone.wav", 0);
    // The same position that costs the first sound its channel must not matter for a head-relative
    // one.
    sound->SetSoundPosition(head, &far);
    sound->SetPlaying(head, 1, 1);
    Step(*sound, 0.1f);
    EXPECT_EQ(ChannelOf(*sound, beyond_1500), -1);
    EXPECT_EQ(ChannelOf(*sound, beyond_max), -1);
    EXPECT_GE(ChannelOf(*sound, within), 0);
    EXPECT_GE(ChannelOf(*sound, head), 0);
}

// The expected scores follow from two halves, one for gain and one for age. A new sound at volume
// 0.5 scores 0.25 + 0.5 = 0.75 of the full priority; a full one whose age term has halved scores
// 0.5 + 0.25 = 0.75; a very old one keeps 0.5.
TEST_F(OpenALVoices, PrioritiesScoreGainAndAge)
{
    auto sound = MakeOpenAL();
    // New and fully audible: the full score; head-relative sounds score their volume wherever the
    // listener is.
    const t_sound_id full = sound->CreateSoundEmitter2D("tone.wav", 0);
    sound->SetPlaying(full, 1, 1);
    const t_sound_id half = sound->CreateSoundEmitter2D("tone.wav", 0);
    sound->SetSoundVolume(half, 0.5f);
    sound->SetPlaying(half, 1, 1);
    Matrix44 listener;
    listener.SetIdentity();
    listener.SetTranslation(Vec3(500.0f, 0.0f, 0.0f));
    sound->SetListener(&listener);
    // Update without a Step leaves the clock where it was, so both sounds have age zero and the
    // scores can be compared exactly.
    sound->Update();
    const auto& heard = sound->GetHearableSounds();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].sound, full);
    EXPECT_EQ(heard[0].priority, COpenALSoundSystem::kFullPriority);
    EXPECT_EQ(heard[1].priority, int32_t(0.75 * COpenALSoundSystem::kFullPriority));

    // Half a second later the age term has fallen to about half (fast exponential); a sound
    // playing for 20 minutes scores its gain alone.
    Step(*sound, 0.462f);
    // The full sound still comes first: it has aged to about 0.75, while the one at half volume is
    // down to about 0.5.
    const int32_t aged = sound->GetHearableSounds()[0].priority;
    EXPECT_NEAR(double(aged) / COpenALSoundSystem::kFullPriority, 0.75, 0.02);
    Step(*sound, 1200.0f);
    // The age term must have vanished completely, as the comparison is exact.
    EXPECT_EQ(sound->GetHearableSounds()[0].priority, COpenALSoundSystem::kFullPriority / 2);
}

TEST_F(OpenALVoices, AnEndedOneShotIsReleasedAndAnEndedSceneSoundOnlyStops)
{
    auto sound = MakeOpenAL();
    CSoundEmitter* one_shot = sound->PlayOneShot2D("short.wav", 0, 1.0f, nullptr, 0);
    ASSERT_NE(one_shot, nullptr);
    // The reference turns null once the emitter is deleted, so its end can be checked without
    // touching the pointer, which is dangling by then.
    const CObjRef handle(one_shot->GetRef());
    const t_sound_id scene = sound->CreateSoundEmitter2D("short.wav", 0);
    sound->SetPlaying(scene, 1, 0);
    sound->Update();
    // Three steps render 0.3 s, enough to run past the end of the 0.25-second sound.
    Play(*sound, 0.3f, 0.1f);
    sound->Update();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(sound->GetOneShotCount(), 0);
    EXPECT_EQ(sound->IsSoundPlaying(scene), 0);
    // The scene sound's id belongs to its owner, so the record stays and the sound can be started
    // again; the one-shot has no such owner and goes by itself.
    EXPECT_NE(sound->FindRecord(scene), nullptr);
    EXPECT_EQ(ChannelOf(*sound, scene), -1);
    // The owner starts it again.
    EXPECT_EQ(sound->SetPlaying(scene, 1, 0), 1);
    sound->Update();
    EXPECT_GE(ChannelOf(*sound, scene), 0);
    // Releasing takes effect within the call: channel and record are gone with no Update between.
    sound->ReleaseSound(scene);
    EXPECT_EQ(ChannelOf(*sound, scene), -1);
    EXPECT_EQ(sound->FindRecord(scene), nullptr);
}

TEST_F(OpenALVoices, StopAndReleaseAndReleaseOneShotsFreeOneShotsAtOnce)
{
    auto sound = MakeOpenAL();
    CSoundEmitter* first = sound->PlayOneShot2D("tone.wav", 0, 1.0f, nullptr, 0);
    CSoundEmitter* second = sound->PlayOneShot2D("tone.wav", 0, 1.0f, nullptr, 0);
    // References are taken while both emitters are alive, since the raw pointers cannot be used
    // once the emitters are released.
    const CObjRef first_ref(first->GetRef());
    const CObjRef second_ref(second->GetRef());
    sound->Update();
    // This release is checked after an Update, and the second one-shot must survive it.
    EXPECT_EQ(first->StopAndRelease(), 1);
    sound->Update();
    EXPECT_EQ(first_ref.Get(), nullptr);
    EXPECT_NE(second_ref.Get(), nullptr);
    // Here the checks follow directly: emitters, count and channels must all be cleared by the
    // call itself.
    sound->ReleaseOneShots();
    EXPECT_EQ(second_ref.Get(), nullptr);
    EXPECT_EQ(sound->GetOneShotCount(), 0);
    for (int32_t i = 0; i < sound->GetChannelCount(); ++i)
        EXPECT_EQ(sound->GetChannel(i).sound, kNoSound);
}

TEST_F(OpenALVoices, ALoopingStreamedTrackNeverGoesSilent)
{
    // A one-second track played for 3 s passes its loop point more than once, which is where a gap
    // would show.
    Write("DATA/SOUNDS/MUSIC/loop.ogg", MakeOgg(Sine(1.0f, 330.0f), 22050));
    auto sound = MakeOpenAL();
    const t_sound_id track = sound->CreateSoundEmitter2D("MUSIC\\loop.ogg", SND_STREAMING | SND_MUSIC);
    ASSERT_NE(track, kNoSound);
    sound->SetPlaying(track, 1, 1);
    sound->Update();
    // Each part renders 0.1 s with no Update in between, so the queued buffers have to last at
    // least that long.
    const std::vector<float> out = Play(*sound, 3.0f, 0.1f);
    // A window of 0.01 s holds about three periods of the 330 Hz tone. Its level therefore stays
    // well above zero wherever the window falls, and even a short gap is caught.
    const size_t window = size_t(0.01f * kRate);
    for (size_t at = 0; at + window <= out.size() / 2; at += window)
        ASSERT_GT(Level(out, 0, at, window), 0.01f) << "silent at " << double(at) / kRate << " s";
    EXPECT_EQ(sound->IsSoundPlaying(track), 1);
}

// Reaching the end of the file is not the end of the sound, because decoded buffers may still be
// waiting to play.
TEST_F(OpenALVoices, AStreamedSoundEndsAfterItsLastQueuedBufferPlayed)
{
    Write("DATA/SOUNDS/once.ogg", MakeOgg(Sine(0.5f, 330.0f), 22050));
    auto sound = MakeOpenAL();
    const t_sound_id id = sound->CreateSoundEmitter2D("once.ogg", SND_STREAMING);
    sound->SetPlaying(id, 1, 0);
    sound->Update();
    const std::vector<float> out = Play(*sound, 0.4f, 0.1f);
    // The last 0.05 s of the 0.4 s rendered must be audible, close to the end of the 0.5-second
    // file.
    EXPECT_GT(Level(out, 0, size_t(0.35f * kRate)), 0.05f);
    EXPECT_EQ(sound->IsSoundPlaying(id), 1);
    // This makes 0.8 s in all, past the end, so the sound must have stopped and returned its
    // channel.
    Play(*sound, 0.4f, 0.1f);
    EXPECT_EQ(sound->IsSoundPlaying(id), 0);
    EXPECT_EQ(ChannelOf(*sound, id), -1);
}

TEST_F(OpenALVoices, AStreamThatDeliversNothingGivesItsChannelBack)
{
    // A valid header with a data size of 0: the sound can be created, but its stream never yields
    // a sample.
    Write("DATA/SOUNDS/empty.wav", MakeWav({}, 22050));
    auto sound = MakeOpenAL();
    const t_sound_id looping = sound->CreateSoundEmitter2D("empty.wav", SND_STREAMING);
    const t_sound_id once = sound->CreateSoundEmitter2D("empty.wav", SND_STREAMING);
    ASSERT_NE(looping, kNoSound);
    // The looping case is the delicate one: going back to the start yields nothing either, so it
    // has to stop as well instead of waiting for data.
    sound->SetPlaying(looping, 1, 1);
    sound->SetPlaying(once, 1, 0);
    CSoundEmitter* one_shot = sound->PlayOneShot2D("empty.wav", SND_STREAMING, 1.0f, nullptr, 0);
    ASSERT_NE(one_shot, nullptr);
    // A few updates must be enough to notice the empty streams; nothing is rendered meanwhile.
    for (int i = 0; i < 3; ++i)
        Step(*sound, 0.1f);
    EXPECT_EQ(ChannelOf(*sound, looping), -1);
    EXPECT_EQ(ChannelOf(*sound, once), -1);
    EXPECT_EQ(sound->IsSoundPlaying(looping), 0);
    EXPECT_EQ(sound->GetOneShotCount(), 0);
}

TEST_F(OpenALVoices, ReverbSettingsReadBackAsEAXValues)
{
    auto sound = MakeOpenAL();
    // -10000 millibels is the bottom of the EAX range, so the slot is silent until reverb is
    // turned on.
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_ROOM), -10000);
    // The answer is 0 here as well as for the unknown and the null name below, so success has to
    // be read from the slot. The capitals show that case does not matter, as other tests ask for
    // "cave".
    EXPECT_EQ(sound->SetReverbPreset("CAVE", 0.5f, 3.0f), 0);
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_ENVIRONMENT), 8);
    // Level 0.5 is halfway through the range from -10000 to 2000 millibels: -4000.
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_REVERB), -4000);
    float decay = 0.0f;
    EXPECT_EQ(sound->EAXGet(&kEAX40FXSlot0, EAX_SLOT_DECAY_TIME, 0, &decay, sizeof(decay)), 0);
    EXPECT_EQ(decay, 3.0f);
    // Choosing a preset also makes the slot audible, with no ReverbOn needed.
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_ROOM), -1000);

    // The name must match as a whole; a near miss is logged and changes nothing that later checks
    // rely on.
    EXPECT_EQ(sound->SetReverbPreset("caves", 0.5f, 3.0f), 0);
    EXPECT_TRUE(Logged("undefined reverb preset \"caves\""));
    EXPECT_EQ(sound->SetReverbPreset(nullptr, 0.5f, 3.0f), 0);
    EXPECT_EQ(sound->SetDecayTime(50.0f), 1);
    EXPECT_EQ(sound->EAXGet(&kEAX40FXSlot0, EAX_SLOT_DECAY_TIME, 0, &decay, sizeof(decay)), 0);
    // The request for 50 s is accepted but limited to 20, the longest decay time EAX allows.
    EXPECT_EQ(decay, 20.0f);
    EXPECT_EQ(sound->SetReverbationLevel(-1.0f), 1);
    // A negative level does not go below the range: it selects 200 millibels.
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_REVERB), 200);
    EXPECT_EQ(sound->ReverbOff(), 1);
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_ROOM), -10000);

    // Disabled: the operations answer as without EAX until it is enabled again.
    sound->DisableEAX();
    // While disabled, ReverbOn reports 0 and leaves the room value at silence.
    EXPECT_EQ(sound->ReverbOn(), 0);
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_ROOM), -10000);
    sound->EnableEAX();
    EXPECT_EQ(sound->ReverbOn(), 1);
}

// What the EAX stand-in sends to EFX: a preset's reverb values in the effect of slot 0 (read back
// from OpenAL Soft), and every property set through EAXSet reads back through EAXGet.
TEST_F(OpenALVoices, AnEAXPresetReachesTheEFXReverbAndPropertiesRoundTrip)
{
    auto sound = MakeOpenAL();
    CEAXOnEFX* efx = sound->GetEAXOnEFX();
    ASSERT_NE(efx, nullptr);
    // The effect functions belong to an extension, so they are fetched by name and can be null;
    // the test cannot go on without both.
    auto get_float = sound->GetTable()->GetProc<LPALGETEFFECTF>("alGetEffectf");
    auto get_int = sound->GetTable()->GetProc<LPALGETEFFECTI>("alGetEffecti");
    ASSERT_TRUE(get_float && get_int);
    auto effect = [&](ALenum parameter) {
        // None of the expected values is negative, so a read that wrote nothing cannot pass for a
        // right one.
        float value = -1.0f;
        get_float(efx->GetEffect(), parameter, &value);
        return value;
    };
    ALint type = 0;
    get_int(efx->GetEffect(), AL_EFFECT_TYPE, &type);
    // The AL_EAXREVERB parameters read below apply to this effect type and not to the standard
    // reverb.
    EXPECT_EQ(type, AL_EFFECT_EAXREVERB);

    ASSERT_EQ(sound->SetReverbPreset("cave", 0.5f, 3.0f), 0);
    sound->Update();
    const EFXEAXREVERBPROPERTIES& cave = *EAXEnvironment(8);
    // The first nine values come straight from environment 8. The last two are the call's own
    // arguments and replace those of the environment: -4000 millibels is 10^(-4000/2000) = 0.01,
    // and the decay time is 3 s.
    const struct {
        ALenum parameter;
        float expected;
    } preset[] = {
        {AL_EAXREVERB_DENSITY, cave.flDensity},
        {AL_EAXREVERB_DIFFUSION, cave.flDiffusion},
        {AL_EAXREVERB_GAIN, cave.flGain},
        {AL_EAXREVERB_GAINHF, cave.flGainHF},
        {AL_EAXREVERB_DECAY_HFRATIO, cave.flDecayHFRatio},
        {AL_EAXREVERB_REFLECTIONS_GAIN, cave.flReflectionsGain},
        {AL_EAXREVERB_REFLECTIONS_DELAY, cave.flReflectionsDelay},
        {AL_EAXREVERB_LATE_REVERB_DELAY, cave.flLateReverbDelay},
        {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, cave.flAirAbsorptionGainHF},
        {AL_EAXREVERB_LATE_REVERB_GAIN, 0.01f},  // level 0.5: -4000 mB
        {AL_EAXREVERB_DECAY_TIME, 3.0f},
    };
    for (const auto& p : preset)
        EXPECT_NEAR(effect(p.parameter), p.expected, 1e-5f) << std::hex << p.parameter;

    // Each property through the stand-in's own EAXSet, back through the back-end's EAXGet and, for
    // the slot's values, in the effect; the environment first, as it replaces the others.
    IEAXProperties& properties = *efx;
    const uint32_t environment = 12;
    ASSERT_EQ(properties.EAXSet(&kEAX40FXSlot0, EAX_SLOT_ENVIRONMENT, 0, &environment, 4), 0);
    EXPECT_EQ(SlotInt(*sound, EAX_SLOT_ENVIRONMENT), 12);
    // Read without an Update in between, so setting a property must reach the effect directly.
    EXPECT_NEAR(effect(AL_EAXREVERB_DENSITY), EAXEnvironment(12)->flDensity, 1e-5f);
    // The expected gains follow 10^(mB/2000): -2500 gives 10^-1.25, about 0.0562, and 150 gives
    // 10^0.075, about 1.1885.
    const struct {
        uint32_t property;
        int32_t value;
        ALenum parameter;
        float expected;
    } slot[] = {
        {EAX_SLOT_ROOM, -2500, AL_EAXREVERB_GAIN, 0.0562341f},
        {EAX_SLOT_REVERB, 150, AL_EAXREVERB_LATE_REVERB_GAIN, 1.1885022f},
    };
    for (const auto& p : slot) {
        ASSERT_EQ(properties.EAXSet(&kEAX40FXSlot0, p.property, 0, &p.value, 4), 0);
        EXPECT_EQ(SlotInt(*sound, p.property), p.value);
        EXPECT_NEAR(effect(p.parameter), p.expected, 1e-5f);
    }
    // Decay time is a float in seconds and needs no conversion, so it is checked apart from the
    // integer properties above.
    const float decay = 7.5f;
    ASSERT_EQ(properties.EAXSet(&kEAX40FXSlot0, EAX_SLOT_DECAY_TIME, 0, &decay, 4), 0);
    float read = 0.0f;
    EXPECT_EQ(sound->EAXGet(&kEAX40FXSlot0, EAX_SLOT_DECAY_TIME, 0, &read, sizeof(read)), 0);
    EXPECT_EQ(read, 7.5f);
    EXPECT_NEAR(effect(AL_EAXREVERB_DECAY_TIME), 7.5f, 1e-5f);
    // Source properties are addressed by the OpenAL source name. The channel has its source
    // although no sound plays on it.
    const ALuint source = sound->GetChannel(0).source;
    // These two belong to the source and not to the slot, so they are checked by reading back and
    // not in the slot's effect.
    for (const uint32_t property : {EAX_SOURCE_OCCLUSION, EAX_SOURCE_OBSTRUCTION}) {
        const int32_t value = -3000;
        ASSERT_EQ(properties.EAXSet(&kEAX40Source, property, source, &value, 4), 0);
        int32_t back = 0;
        EXPECT_EQ(sound->EAXGet(&kEAX40Source, property, source, &back, sizeof(back)), 0);
        EXPECT_EQ(back, value);
    }
}

// A new 3-D scene sound is heard near where it plays before its owner sets distances: it takes the
// distances of the shader that plays its wave, else a shader's defaults.
TEST_F(OpenALVoices, ANewSceneSoundIsHeardNearItsPositionWithItsShadersDistances)
{
    // The shader has to exist before the sound is created, as the new emitter takes its distances
    // from it.
    Write("DATA/SOUNDS/near.vsnd_def", "near_tone { wave \"tone.wav\" min_dist 2 max_dist 50 snd_3d }\n");
    auto sound = MakeOpenAL();
    // tone.wav is played by the shader above; no shader here plays short.wav, so it gets the
    // defaults 10 and 100.
    const struct {
        const char* wave;
        float min_dist, max_dist;
    } cases[] = {{"tone.wav", 2.0f, 50.0f}, {"short.wav", 10.0f, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wave);
        const t_sound_id id = sound->CreateSoundEmitter(c.wave, 0);
        COpenALSoundSystem::t_emitter* record = sound->FindRecord(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->min_dist, c.min_dist);
        EXPECT_EQ(record->max_dist, c.max_dist);
        // Five units away is inside the max distance of both cases, so both must be audible.
        const Vec3 at(0.0f, 5.0f, 0.0f);
        sound->SetSoundPosition(id, &at);
        sound->SetPlaying(id, 1, 1);
        // The gain is already above zero before any Update has run.
        EXPECT_GT(sound->CalcAudibleGain(*record, COpenALSoundSystem::kPriorityLimit), 0.0f);
        Step(*sound, 0.05f);
        EXPECT_GE(ChannelOf(*sound, id), 0);
        // The record pointer must not be used after this; releasing also keeps the sound out of
        // the next case.
        sound->ReleaseSound(id);
    }
}

TEST_F(OpenALVoices, WithoutEAXTheReverbOperationsAnswerAsEAXOff)
{
    WriteOpenALConfig("int enable_eax = 0;");
    auto sound = MakeOpenAL();
    EXPECT_EQ(sound->GetEAXVersion(), -1);
    // Enabling cannot bring back what the configuration has switched off.
    sound->EnableEAX();
    EXPECT_EQ(sound->IsEAXEnabled(), 0);
    EXPECT_EQ(sound->ReverbOn(), 0);
    // Turning reverb off answers 1 even so, since off is the state already reached, while the
    // calls that would change the reverb answer 0.
    EXPECT_EQ(sound->ReverbOff(), 1);
    EXPECT_EQ(sound->SetReverbationLevel(0.5f), 0);
    EXPECT_EQ(sound->SetDecayTime(1.0f), 0);
    EXPECT_EQ(sound->SetReverbPreset("cave", 0.5f, 1.0f), 0);
    int32_t value = 0;
    // Any non-zero answer is a failure; without EAX there is no slot to read.
    EXPECT_NE(sound->EAXGet(&kEAX40FXSlot0, EAX_SLOT_ROOM, 0, &value, sizeof(value)), 0);
    EXPECT_FALSE(Logged("using EAX"));
}

// The 2-D layer's text operations as calls.
class CRecordingText2D : public ISoundText2D {
public:
    void SetResolution(CRendDevice*, float w, float h) override { Add("resolution " + Num(w) + " " + Num(h)); }
    void BeginTextRendering(CRendDevice*) override { Add("begin"); }
    void Print(CRendDevice*, uint32_t colour, float x, float y, float gw, float gh, const char* text) override
    {
        Add("print " + Hex(colour) + " " + Num(x) + "," + Num(y) + " " + Num(gw) + "x" + Num(gh) + " " + text);
    }
    void PrintWithShadow(CRendDevice*, uint32_t colour, uint32_t shadow, float x, float y, float gw, float gh,
                         const char* text) override
    {
        Add("shadow " + Hex(colour) + " " + Hex(shadow) + " " + Num(x) + "," + Num(y) + " " + Num(gw) + "x" +
            Num(gh) + " " + text);
    }
    void EndTextRendering(CRendDevice*) override { Add("end"); }
    void Commit(CRendDevice*) override { Add("commit"); }

    // The calls in the order they arrived, so a test can compare the whole sequence at once and
    // not just the text.
    std::vector<std::string> m_calls;

private:
    void Add(const std::string& call) { m_calls.push_back(call); }
    static std::string Num(float v)
    {
        // The %g format drops trailing zeros, so 10 reads "10" and 36.5 reads "36.5" in the
        // expected strings.
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(v));
        return text;
    }
    static std::string Hex(uint32_t v)
    {
        // Always eight digits, with leading zeros, so colours compare as plain text.
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", v);
        return text;
    }
};

TEST_F(OpenALVoices, TheHearableListIsDrawnThroughTheTextLayer)
{
    auto sound = MakeOpenAL();
    sound->DrawHearableSounds(10, 20, nullptr);  // no text layer: nothing happens
    CRecordingText2D text;
    // The layer is a local object; it is registered for the one drawing call and withdrawn before
    // it goes out of scope.
    SetSoundText2D(&text);
    const t_sound_id id = sound->CreateSoundEmitter2D("tone.wav", 0);
    sound->SetPlaying(id, 1, 1);
    sound->Update();
    // The sound started at the Update before, so a step of 0.25 s gives the "time 0.250" of the
    // entry.
    Step(*sound, 0.25f);
    sound->DrawHearableSounds(10, 20, nullptr);
    SetSoundText2D(nullptr);
    char entry[200];
    // The entry sits 16.5 below the heading at y 20, which is 1.1 times the glyph height of 15.
    // The priority is shown as a fraction of the full one and is computed from the live list, as
    // it falls with age.
    std::snprintf(entry, sizeof(entry),
                  "shadow FFFFFFFF 80808080 10,36.5 10x15 priority %.3f, emitter 0x%08X, \"DATA\\SOUNDS\\tone.wav\", "
                  "time 0.250",
                  double(sound->GetHearableSounds()[0].priority) / COpenALSoundSystem::kFullPriority, id);
    // The order matters too: the resolution is set before the text begins, and the commit comes
    // after the end.
    const std::vector<std::string> expected = {
        "resolution 0 0", "begin", "print FFFFFFFF 10,20 10x15 1 hearable soudns", entry, "end", "commit"};
    EXPECT_EQ(text.m_calls, expected);
}

} // namespace
