// Placed sounds, sound cues, the scene sound manager and the sound-system
// proxy against a recording sound system: what each pushes to the sound
// system and when, the cues' slots, fades and random draws with a seeded
// generator, the manager's gate and suspension, and paths and commands.
#include "scene_fixture.h"

#include "core/translator/resource_translator.h"
#include "foundation/random/mt_random.h"
#include "scene/helper/sndsys_proxy.h"
#include "scene/sound/scene_snd_mgr.h"
#include "scene/sound/sound.h"
#include "scene/sound/sound_cue.h"
#include "script/object/script_value.h"
#include "support/scene/recording_sound.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <memory>
#include <string>

namespace scene_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The defaults show up in the expected logs: min_r 1 and max_r 50 give "distances 1 1 50" for a
// sound whose params were not written.
const char* const kExtensions =
    "extend CSceneObject { }\n"
    "struct SoundParams { STRING wave = \"\"; FLOAT min_r = 1.0; FLOAT max_r = 50.0; FLOAT attenuation = 1.0;"
    " FLOAT volume = 1.0; UINT32 flags = 0; };\n"
    "extend CSound { SoundParams params; }\n";
const char* const kEntities = "sound_cue\n{\n}\nsys_sndsys\n{\n}\n";

// The text "%.7g" makes of the float.
std::string Number(float value)
{
    // Seven significant digits with sign, point and exponent stay well under 32 characters. For
    // example, 6.2831855f becomes "6.283185".
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", double(value));
    return text;
}

class SceneSoundTest : public SceneObjectTest {
protected:
    // The definitions and the sound file come before the objects that use them, and the engine
    // gets its translator and sound system before the manager is made. The last call drops errors
    // from the set-up, so that a test can compare its own with "".
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(kExtensions), 1);
        ASSERT_EQ(DefineEntities(kEntities), 1);
        // Defines the sound info "hit" with the snd_3d flag, which
        // ASoundInfoNamesAShaderAndIsNotCloned looks up by name.
        fixture::WriteFile(m_root / "DATA/SOUNDS/test.vsnd_def", "hit\n{\n    wave \"FX\\\\hit.wav\"\n    snd_3d\n}\n");
        m_translator = std::make_unique<CResourceTranslator>(m_engine.get());
        m_engine->m_translator = m_translator.get();
        m_sound = std::make_unique<scene_support::CRecordingSound>(m_engine.get());
        m_engine->m_sound = m_sound.get();
        m_scene->MakeSoundMgr();
        m_mgr = m_scene->GetSoundMgr();
        TakeErrors();
    }
    void TearDown() override
    {
        // The objects go first, newest to oldest, because a deleted sound still calls release on
        // the sound system. The loop ends only because Destroy takes the object out of m_owned.
        while (!m_owned.empty())
            Destroy(m_owned.back().get());
        // The engine holds plain pointers to objects this fixture owns, so each pointer is cleared
        // before its object is freed.
        m_engine->m_sound = nullptr;
        m_sound.reset();
        m_engine->m_translator = nullptr;
        m_translator.reset();
        SceneObjectTest::TearDown();
    }

    // A sound with a params record naming the wave, made and started by its first update.
    CSound* MakeSound(const char* name, const char* wave)
    {
        CSound* sound = Make<CSound>(name);
        sound->OnEntityBound();
        EXPECT_TRUE(Write(sound, "wave", wave));
        sound->Update(m_sound.get(), 0.0f, 0.0f);  // the written wave asks for a reload
        return sound;
    }
    static bool Write(CBaseObject* object, const char* path, const char* text)
    {
        t_value value;
        value.tuple.SetString(0, text);
        return object->WriteCVar(*CPath(path), value.tuple);
    }
    static bool Write(CBaseObject* object, const char* path, float number)
    {
        t_value value;
        value.tuple.SetFloat(0, number);
        return object->WriteCVar(*CPath(path), value.tuple);
    }
    // This has its own name because an int passed to Write would convert to float and be stored as
    // a number, not as a bool.
    static bool WriteBool(CBaseObject* object, const char* path, int flag)
    {
        t_value value;
        value.tuple.SetBool(0, flag);
        return object->WriteCVar(*CPath(path), value.tuple);
    }
    // A path from the object through its sub-objects, as the core walks it.
    bool WritePath(CBaseObject* start, const char* path, const char* text)
    {
        // Goes through the engine and not through WriteCVar on the object, so that a path such as
        // "snd.0.chance" can reach a cue's slot.
        t_value value;
        value.tuple.SetString(0, text);
        return m_engine->WriteCVarValue(*CPath(path), value.tuple, start) != 0;
    }
    bool WritePath(CBaseObject* start, const char* path, float number)
    {
        t_value value;
        value.tuple.SetFloat(0, number);
        return m_engine->WriteCVarValue(*CPath(path), value.tuple, start) != 0;
    }
    // Runs the manager's update at the game time.
    void UpdateAt(float time)
    {
        // The game clock is set along with the manager's argument because Activate and Deactivate
        // take their time from the game, not from a parameter.
        m_game->m_time = time;
        m_mgr->Update(time, 0.0f);
    }

    // The fixture owns the translator and the sound system, while m_mgr is borrowed from the scene
    // and never freed here.
    std::unique_ptr<CResourceTranslator> m_translator;
    std::unique_ptr<scene_support::CRecordingSound> m_sound;
    CSceneSndMgr* m_mgr = nullptr;
};

// ---- placed sounds ----

TEST_F(SceneSoundTest, AnEmptyWaveMakesNoSoundAndPlayStillAnswersTrue)
{
    CSound* sound = MakeSound("quiet", "");
    EXPECT_EQ(sound->GetEmitter(), kNoSound);
    CScriptObject* holder = sound->GetScriptHolder();
    const t_script_export* play = holder->GetExportedFuncHandle("Play");
    ASSERT_NE(play, nullptr);
    CScriptValue values[1] = {CScriptValue::Bool(1)};
    t_script_params params{values, 1};
    CScriptValue result;
    ASSERT_EQ(holder->CallExportFunc(play, &params, &result), 1);
    // Play answers 1 although there is no emitter to start, and the empty log below shows that
    // nothing reached the sound system.
    EXPECT_EQ(result.value.i, 1);
    ASSERT_NE(holder->GetExportedFuncHandle("Mute"), nullptr);
    EXPECT_EQ(m_sound->Take(), "");
}

TEST_F(SceneSoundTest, ReloadMakesTheSoundPushesItsParametersAndLoopsIt)
{
    CSound* sound = MakeSound("wind", "AMBIENT\\wind.wav");
    const std::string full = Number(6.2831855f);
    // The number after the arrow is the new sound's id, which the following lines repeat. A sound
    // that is not directional gets a zero orientation and a full-circle cone of 2π radians with
    // outer gain 1. The last 1 of the play line is the loop flag.
    EXPECT_EQ(m_sound->Take(), "create DATA\\SOUNDS\\AMBIENT\\wind.wav 2 -> 1\n"
                               "position 1 0 0 0\n"
                               "distances 1 1 50\n"
                               "volume 1 1\n"
                               "rolloff 1 1\n"
                               "orientation 1 0 0 0 / 0 0 0\n"
                               "cone 1 " + full + " " + full + " 1\n"
                               "play 1 1 1\n");
    EXPECT_EQ(sound->IsMuted(), 0);
    EXPECT_EQ(sound->IsEnabled(), 1);
    // Muted at load: made but not started.
    CSound* muted = Make<CSound>("muted");
    muted->OnEntityBound();
    ASSERT_TRUE(WriteBool(muted, "init_muted", 1));
    ASSERT_TRUE(Write(muted, "wave", "a.wav"));
    // Emptying the log here leaves only what OnLoaded pushes. This is the second sound made, so a
    // start would read "play 2 1".
    m_sound->Take();
    muted->OnLoaded();
    EXPECT_THAT(m_sound->Take(), Not(HasSubstr("play 2 1")));
    EXPECT_EQ(muted->IsPlaying(), 0);
}

TEST_F(SceneSoundTest, StreamingRecreatesAtTheNextUpdateWhileMinRActsAtOnce)
{
    CSound* sound = MakeSound("wind", "wind.wav");
    UpdateAt(1.0f);
    m_sound->Take();
    ASSERT_TRUE(Write(sound, "min_r", 4.0f));
    // No update runs between the write and this check, so the new radius is pushed by the write
    // itself.
    EXPECT_EQ(m_sound->Take(), "distances 1 4 50\n");
    ASSERT_TRUE(WriteBool(sound, "streaming", 1));
    EXPECT_EQ(m_sound->Take(), "");
    UpdateAt(1.2f);
    const std::string lines = m_sound->Take();
    // The old sound is released before its replacement is created, and the replacement gets a new
    // id, 2. Its distances still show the min_r of 4 written earlier.
    EXPECT_THAT(lines, HasSubstr("release 1\ncreate DATA\\SOUNDS\\wind.wav 3 -> 2\n"));
    EXPECT_THAT(lines, HasSubstr("distances 2 4 50\n"));
    UpdateAt(1.4f);
    EXPECT_EQ(m_sound->Take(), "") << "nothing changed since";
}

TEST_F(SceneSoundTest, OnlyADirectionalSoundTakesItsConeAndFacing)
{
    CSound* sound = MakeSound("horn", "horn.wav");
    ASSERT_TRUE(Write(sound, "cone_inner_angle", 90.0f));
    ASSERT_TRUE(Write(sound, "cone_outer_gain", 0.25f));
    m_sound->Take();
    UpdateAt(1.0f);
    const std::string full = Number(6.2831855f);
    // The written angle and gain are held back while the sound is not directional: the cone stays
    // a full circle with gain 1.
    EXPECT_THAT(m_sound->Take(), HasSubstr("cone 1 " + full + " " + full + " 1\n"));
    ASSERT_TRUE(WriteBool(sound, "directional", 1));
    UpdateAt(1.2f);
    const std::string lines = m_sound->Take();
    EXPECT_THAT(lines, HasSubstr("orientation 1 0 0 1 / 0 1 0\n"));
    // Angles are written in degrees and pushed in radians, so 90 becomes about 1.5708. The outer
    // angle was never written and stands at 360.
    EXPECT_THAT(lines, HasSubstr("cone 1 " + Number(90.0f * 0.017453294f) + " " + Number(360.0f * 0.017453294f) +
                                 " 0.25\n"));
}

TEST_F(SceneSoundTest, AMovedParentPushesThePositionAtTheNextUpdateBehindTheGate)
{
    CSceneObject* cart = Make("cart");
    CSound* sound = MakeSound("bell", "bell.wav");
    ASSERT_EQ(cart->AddChild(sound, nullptr), 1);
    UpdateAt(0.25f);
    m_sound->Take();
    Matrix44 moved;
    moved.SetTranslationMatrix(Vec3(5.0f, 0.0f, -2.0f));
    cart->SetLocalTM(moved, 1);
    UpdateAt(0.3f);
    UpdateAt(0.35f);
    // The manager runs only when more than 0.1 s has passed since its last run. A refused update
    // must not move that time: 0.4 is 0.15 s after 0.25 and passes, but would be only 0.05 s after
    // 0.35.
    EXPECT_EQ(m_sound->Take(), "") << "0.05 s and exactly 0.1 s after the last update: nothing";
    UpdateAt(0.4f);
    EXPECT_THAT(m_sound->Take(), HasSubstr("position 1 5 0 -2\n"));
    EXPECT_EQ(sound->GetWorldPosition().x, 5.0f);
}

TEST_F(SceneSoundTest, ASoundInfoNamesAShaderAndIsNotCloned)
{
    CSound* sound = MakeSound("bell", "bell.wav");
    ASSERT_TRUE(Write(sound, "sound_info", "hit"));
    ASSERT_NE(sound->GetSoundInfo(), nullptr);
    EXPECT_EQ(sound->GetShaderFlags(), uint32_t(SND_3D));
    sound->ai_outer_r = 12.0f;
    std::unique_ptr<CSceneObject> clone(sound->Clone(m_scene.get()));
    auto* copy = dynamic_cast<CSound*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSoundInfo(), nullptr);
    // The outer radius is copied with the clone, unlike the sound info: 12 is the value set on the
    // original, not the max_r default of 50.
    EXPECT_EQ(copy->GetMaxDistance(), 12.0f);
    EXPECT_NE(copy->GetEmitter(), kNoSound) << "the clone reloads from its copied params";
    EXPECT_EQ(TakeErrors(), "");
    // The write itself succeeds even for an unknown name; the failure shows as a cleared info and
    // an error message.
    ASSERT_TRUE(Write(sound, "sound_info", "nothing"));
    EXPECT_EQ(sound->GetSoundInfo(), nullptr);
    EXPECT_THAT(TakeErrors(), HasSubstr("undefined v-snd info \"nothing\""));
    clone.reset();
}

TEST_F(SceneSoundTest, RewindIsACommandAndDeletingReleasesTheSound)
{
    CSound* sound = MakeSound("bell", "bell.wav");
    m_sound->Take();
    CNTuple::t_item arg_items[1], result_items[1];
    // The argument tuple has a count of zero, so its one item is only storage. The result tuple
    // has room for the single answer.
    CNTuple args(arg_items, 0), result(result_items, 1);
    ASSERT_TRUE(sound->CVarCall(*CPath("Rewind"), args, result));
    int32_t answer = 0;
    EXPECT_TRUE(result.GetInt(0, &answer));
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(m_mgr->GetSoundCount(), 1);
    Destroy(sound);
    // The log is read once, after the deletion, so it holds the rewind and the release in that
    // order.
    EXPECT_EQ(m_sound->Take(), "rewind 1\nrelease 1\n");
    EXPECT_EQ(m_mgr->GetSoundCount(), 0);
}

// ---- the manager ----

TEST_F(SceneSoundTest, TheManagerWaitsForASuspendedSoundSystemAndSuspendsAndResumesAll)
{
    CSound* sound = MakeSound("bell", "bell.wav");
    auto* cue = Make<CSoundCue>("amb");
    EXPECT_EQ(m_mgr->AddCue(cue), 0) << "the cue joined when it was made";
    m_sound->m_suspended = 1;
    UpdateAt(1.0f);
    // -1 is the value before any update has run. An update refused by a suspended sound system
    // leaves it there, so the second call at the same time 1.0 still passes the gate.
    EXPECT_EQ(m_mgr->GetLastUpdate(), -1.0f);
    m_sound->m_suspended = 0;
    UpdateAt(1.0f);
    EXPECT_EQ(m_mgr->GetLastUpdate(), 1.0f);

    cue->Activate();
    m_sound->Take();
    m_mgr->SuspendAll();
    // Only the placed sound is released, as the cue has no slot with a sound. The cue turns to
    // fading out instead of stopping at once.
    EXPECT_EQ(m_sound->Take(), "release 1\n");
    EXPECT_EQ(sound->IsPlaying(), 0);
    EXPECT_EQ(cue->GetState(), CSoundCue::CUE_FADING_OUT);
    m_mgr->ResumeAll();
    // Suspending gave up id 1, so resuming has to create the sound again and receives id 2.
    EXPECT_THAT(m_sound->Take(), HasSubstr("create DATA\\SOUNDS\\bell.wav 2 -> 2\n"));
    EXPECT_EQ(cue->GetState(), CSoundCue::CUE_FADING_IN);
    EXPECT_EQ(cue->IsActive(), 1);
}

// ---- cues ----

class SoundCueTest : public SceneSoundTest {
protected:
    void SetUp() override
    {
        SceneSoundTest::SetUp();
        // Both generators get the same seed, so m_draws replays what the cue will draw from
        // g_random. This comes after the base set-up, so draws made there could not shift the
        // sequence. A test must call Draw() once for each draw of the cue, in the cue's order.
        g_random.Seed(20261214);
        g_random.Reload();
        m_draws.Seed(20261214);
        m_draws.Reload();
    }
    // The next draw as the cue takes it.
    float Draw() { return float(double(m_draws.RandInt()) * (1.0 / 4294967296.0)); }

    CMTRandom m_draws;
};

TEST_F(SoundCueTest, SlotPathsTakeIndicesZeroToSevenOnly)
{
    auto* cue = Make<CSoundCue>("amb");
    const struct {
        const char* path;
        // The paths reached show that case is ignored and hexadecimal is read. 4294967296 is 2^32,
        // which would wrap to slot 0 in 32 bits and must be refused instead.
        bool reached;
    } cases[] = {{"snd.0.chance", true}, {"SND.7.chance", true}, {"snd.0x3.chance", true},
                 {"snd.8.chance", false}, {"snd.-1.chance", false}, {"snd.1x.chance", false},
                 {"snd.4294967296.chance", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WritePath(cue, c.path, 0.5f), c.reached);
    }
    EXPECT_EQ(cue->GetSlot(0).chance, 0.5f);
    EXPECT_EQ(cue->GetSlot(3).chance, 0.5f);
    EXPECT_EQ(cue->GetSlot(7).chance, 0.5f);
    // Slot 1 is untouched, so "snd.1x" was not read as index 1 with the rest dropped.
    EXPECT_EQ(cue->GetSlot(1).chance, 0.0f);
}

TEST_F(SoundCueTest, ASureSlotStartsAtTheFirstUpdateLoopsAndIsNotRestartedWhilePlaying)
{
    auto* cue = Make<CSoundCue>("amb");
    ASSERT_TRUE(WritePath(cue, "snd.0.sound_id", "AMBIENT\\birds.wav"));
    ASSERT_TRUE(WritePath(cue, "snd.0.chance", 1.0f));
    ASSERT_TRUE(WritePath(cue, "snd.0.min_volume", 0.5f));
    m_game->m_time = 3.0f;
    CNTuple::t_item arg_items[1], result_items[1];
    CNTuple args(arg_items, 0), result(result_items, 1);
    ASSERT_TRUE(cue->CVarCall(*CPath("Activate"), args, result));
    EXPECT_THAT(TakeErrors(), HasSubstr("ACTIVATE c_time = 3.000"));
    UpdateAt(3.5f);
    EXPECT_EQ(cue->GetState(), CSoundCue::CUE_ON) << "no fade-in time: on at once";
    // The sound starts at volume 0, and the next update raises it. The slot's chance of 1 makes it
    // loop; the 0.99 slot in ReversedTimeoutsAreOrderedForTheDrawAndReported logs "play 1 1 0".
    EXPECT_EQ(m_sound->Take(), "create2d DATA\\SOUNDS\\AMBIENT\\birds.wav 4 -> 1\nvolume 1 0\nplay 1 1 1\n");
    Draw();                                        // chance
    // The timeout draw is taken even for an empty range, so skipping it here would put the volume
    // out of step.
    Draw();                                        // timeout (0 to 0)
    const float volume = 0.5f + 0.5f * Draw();     // between 0.5 and 1
    EXPECT_EQ(cue->GetSlot(0).current_volume, volume);
    // The next start is the time now plus the drawn timeout plus a fixed 2 s: 3.5 + 0 + 2 = 5.5.
    EXPECT_EQ(cue->GetSlot(0).next_time, 3.5f + 0.0f + 2.0f);
    UpdateAt(3.7f);
    char expected[64];
    // The pushed volume is the cue's level, 1 here, times the slot's drawn volume. No create line
    // appears, since the slot is already playing.
    std::snprintf(expected, sizeof expected, "volume 1 %g\n", double(1.0f * volume * 1.0f));
    EXPECT_EQ(m_sound->Take(), expected);
    ASSERT_TRUE(cue->CVarCall(*CPath("Deactivate"), args, result));
    EXPECT_THAT(TakeErrors(), HasSubstr("DEACTIVATE c_time = 3.700"));
}

TEST_F(SoundCueTest, NoOverlapOnEverySlotLetsOneSlotPlayAtATime)
{
    auto* cue = Make<CSoundCue>("amb");
    for (const char* slot : {"snd.0.", "snd.1.", "snd.2."}) {
        ASSERT_TRUE(WritePath(cue, (std::string(slot) + "sound_id").c_str(), "a.wav"));
        ASSERT_TRUE(WritePath(cue, (std::string(slot) + "chance").c_str(), 1.0f));
        t_value flag;
        flag.tuple.SetBool(0, 1);
        ASSERT_TRUE(m_engine->WriteCVarValue(*CPath((std::string(slot) + "no_overlap").c_str()), flag.tuple, cue));
    }
    cue->Activate();
    for (float time : {1.0f, 1.2f, 1.4f}) {
        UpdateAt(time);
        int playing = 0;
        // m_playing maps each sound's id to its playing flag, so the sum counts the sounds now
        // playing.
        for (const auto& [id, plays] : m_sound->m_playing)
            playing += plays;
        EXPECT_EQ(playing, 1) << time;
    }
    m_sound->m_playing.begin()->second = 0;  // the first one ended
    UpdateAt(1.6f);
    // The ended sound has not been released yet, so it counts as live next to the one another slot
    // was now free to start.
    EXPECT_EQ(m_sound->LiveCount(), 2);
}

TEST_F(SoundCueTest, FadingOutFromFullLevelFallsHalfPerSecondAndReleasesAtTheEnd)
{
    auto* cue = Make<CSoundCue>("amb");
    ASSERT_TRUE(WritePath(cue, "snd.0.sound_id", "a.wav"));
    ASSERT_TRUE(WritePath(cue, "snd.0.chance", 1.0f));
    cue->m_fade_out_time = 2.0f;
    m_game->m_time = 0.0f;
    cue->Activate();
    UpdateAt(1.0f);
    EXPECT_EQ(cue->GetLevel(), 1.0f);
    // The clock is moved without an update, so the fade begins at 2.0. With a fade of 2 s, the
    // level at 2.5 is 1 - 0.5 / 2 = 0.75, and it reaches 0 at 4.0.
    m_game->m_time = 2.0f;
    cue->Deactivate();
    const struct {
        float time;
        float level;
    } steps[] = {{2.5f, 0.75f}, {3.0f, 0.5f}, {3.5f, 0.25f}};
    for (const auto& step : steps) {
        UpdateAt(step.time);
        EXPECT_FLOAT_EQ(cue->GetLevel(), step.level) << step.time;
        EXPECT_EQ(cue->GetState(), CSoundCue::CUE_FADING_OUT);
    }
    // The sound is kept through the whole fade and released only when the cue turns idle.
    EXPECT_EQ(m_sound->LiveCount(), 1);
    UpdateAt(4.0f);
    EXPECT_EQ(cue->GetState(), CSoundCue::CUE_IDLE);
    EXPECT_EQ(m_sound->LiveCount(), 0) << "every slot's sound released";
    EXPECT_EQ(cue->GetSlot(0).next_time, -1.0f);
}

TEST_F(SoundCueTest, ReversedTimeoutsAreOrderedForTheDrawAndReported)
{
    auto* cue = Make<CSoundCue>("amb");
    ASSERT_TRUE(WritePath(cue, "snd.2.sound_id", "a.wav"));
    ASSERT_TRUE(WritePath(cue, "snd.2.chance", 0.99f));
    ASSERT_TRUE(WritePath(cue, "snd.2.min_timeout", 8.0f));
    ASSERT_TRUE(WritePath(cue, "snd.2.max_timeout", 4.0f));
    ASSERT_TRUE(WritePath(cue, "snd.5.sound_id", "MISSING\\nothing.wav"));
    cue->active = 1;  // written directly: full level without a fade
    UpdateAt(1.0f);
    // Slots 0 and 1 have no sound id and take no draws, so the first two draws belong to slot 2.
    const float chance = Draw();
    ASSERT_LT(chance, 0.99f) << "the seed's first draw starts the slot";
    // The limits 8 and 4 are swapped for the draw, which gives 4 plus up to 4 more seconds. The
    // stored values stay reversed, so Validate still reports them.
    const float timeout = 4.0f + 4.0f * Draw();
    EXPECT_EQ(cue->GetSlot(2).next_time, 1.0f + timeout + 2.0f);
    EXPECT_EQ(m_sound->Take(), "create2d DATA\\SOUNDS\\a.wav 4 -> 1\nvolume 1 0\nplay 1 1 0\n");
    EXPECT_EQ(cue->Validate(m_scene.get()), 0);
    const std::string errors = TakeErrors();
    EXPECT_THAT(errors, HasSubstr("CSoundCue: \"amb\": invalid timeouts"));
    // Slot 5 has a chance of 0 and was never started; its missing file comes to light only through
    // Validate.
    EXPECT_THAT(errors, HasSubstr("CSoundCue: \"amb\": invalid sound ID \"MISSING\\nothing.wav\""));
}

TEST_F(SoundCueTest, AFailedSlotIsRetriedOnlyWhileTheGameIsNotRunning)
{
    auto* cue = Make<CSoundCue>("amb");
    ASSERT_TRUE(WritePath(cue, "snd.0.sound_id", "a.wav"));
    ASSERT_TRUE(WritePath(cue, "snd.0.chance", 1.0f));
    cue->active = 1;
    m_sound->m_refuse = 1;
    // Called directly and not through the manager, because the last argument, which tells whether
    // the game is running, is what this test varies.
    cue->Update(1.0f, 0.0f, 1);
    EXPECT_TRUE(cue->GetSlot(0).failed);
    m_sound->Take();
    cue->Update(1.2f, 0.0f, 1);
    EXPECT_EQ(m_sound->Take(), "") << "kept failures are not tried again";
    cue->Update(1.4f, 0.0f, 0);
    // m_refuse is still set, so the log line shows a new attempt and not a sound that was made.
    EXPECT_THAT(m_sound->Take(), HasSubstr("create2d"));
}

// ---- the sound-system proxy ----

TEST_F(SceneSoundTest, TheProxyHandsPathsAndCommandsToTheSoundSystem)
{
    auto* proxy = NewSceneObject<CProxySndSys>(m_scene.get());
    ASSERT_NE(proxy, nullptr);
    // Handing the proxy to m_owned lets TearDown destroy it with the other objects.
    m_owned.emplace_back(proxy);
    m_scene->Store(proxy);
    EXPECT_STREQ(proxy->GetName(), "sndsys");
    // Masking and then comparing with both flags fails if either one is missing; a plain non-zero
    // test would pass with one.
    EXPECT_EQ(proxy->GetSysFlags() & (SCENE_OBJECT_LOCK_TRANSFORM | SCENE_OBJECT_DONT_SAVE),
              uint32_t(SCENE_OBJECT_LOCK_TRANSFORM | SCENE_OBJECT_DONT_SAVE));
    ASSERT_NE(proxy->GetEntity(), nullptr);
    t_value value;
    value.tuple.SetBool(0, 1);
    // The path starts at the scene, finds the proxy by its name and ends in the sound system's own
    // enable_test, which the next line reads directly.
    ASSERT_EQ(m_engine->WriteCVarValue(*CPath("obj.sndsys.enable_test"), value.tuple, m_scene.get()), 1);
    EXPECT_EQ(m_sound->enable_test, 1);
    CNTuple::t_item arg_items[1], result_items[1];
    CNTuple args(arg_items, 0), result(result_items, 1);
    EXPECT_TRUE(proxy->CVarCall(*CPath("ReverbOn"), args, result)) << "a sound-system command";
    m_engine->m_sound = nullptr;
    EXPECT_FALSE(proxy->ReadCVar(*CPath("enable_test"), value.tuple)) << "no sound system: 0";
    EXPECT_FALSE(proxy->CVarCall(*CPath("ReverbOn"), args, result));
    // Put back because TearDown destroys the objects before it clears this pointer itself.
    m_engine->m_sound = m_sound.get();
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
}  // namespace scene_test
