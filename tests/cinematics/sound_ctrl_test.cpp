// The sound controllers with a recording sound system: the channel players'
// keys, voice lines and subtitles, jumps back and live members, the key
// check; the character sound controller's voice lines at the head, bone
// sounds and its running state.
#include "model_fixture.h"
#include "support/cinematics/recording_sound.h"
#include "support/game/minimal_game.h"

#include "cinematics/sound/ctrl_character_snd.h"
#include "cinematics/sound/ctrl_play_snd.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace cine_test {
namespace {

using cine_support::CRecordingSoundSystem;
using cine_support::t_one_shot;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// What the subtitle hook was given, with the number of one-shots started before it ran.
struct t_subtitle {
    std::string text;
    size_t shots_before;
};
// The hook is a plain function without a user pointer, so the fixture publishes its subtitle list
// and sound system through these two globals. RecordSubtitle dereferences both unchecked, so they
// must be set before the hook is installed, as SetUp does.
std::vector<t_subtitle>* g_subtitles = nullptr;
CRecordingSoundSystem* g_subtitle_sound = nullptr;

void RecordSubtitle(CBaseObject*, const char* text)
{
    g_subtitles->push_back({text, g_subtitle_sound->m_shots.size()});
}

// Fixture that puts the recorder in place of the core's sound system and runs the scene's
// simulation with a minimal game. It owns the controllers under test, at most one of each kind at
// a time.
class SoundCtrlTest : public CineModelTest {
protected:
    void SetUp() override
    {
        CineModelTest::SetUp();
        m_sound = std::make_unique<CRecordingSoundSystem>(&m_world->Core());
        // The number decides how a sound ID is played, as the tests below show: 0 is a voice line
        // with a subtitle, 1 a plain wave, 2 a shader that starts nothing. A name not listed here
        // is unknown and starts nothing either.
        m_sound->m_kinds = {{"hello", 0}, {"boom.wav", 1}, {"shader_x", 2}, {"lost.wav", 1}};
        m_world->Core().UseSoundSystem(m_sound.get());
        m_game = std::make_unique<CMinimalGame>(&m_world->Core());
        m_world->Scene().BeginSimulation(m_game.get());
        g_subtitles = &m_subtitles;
        g_subtitle_sound = m_sound.get();
        t_scene_anim_hooks hooks;
        hooks.add_subtitle = RecordSubtitle;
        SetSceneAnimHooks(hooks);
        // Drops whatever the setup logged, so that a test's own TakeErrors call sees only its own
        // messages.
        TakeErrors();
    }
    void TearDown() override
    {
        // The order matters: the hook goes first because it writes into members of this fixture,
        // then the controllers while the scene and the sound system still exist. The core lets go
        // of the recorder before it is destroyed, and the base class takes the world down last.
        SetSceneAnimHooks(t_scene_anim_hooks());
        m_player.reset();
        m_character.reset();
        m_world->Scene().BeginSimulation(nullptr);
        m_game.reset();
        // The template argument is spelled out because nullptr carries no pointer type to deduce
        // it from.
        m_world->Core().UseSoundSystem<CRecordingSoundSystem>(nullptr);
        m_sound.reset();
        CineModelTest::TearDown();
    }
    // The fixture keeps ownership. A second call destroys the earlier player, so a pointer from
    // the first call must not be used afterwards.
    CAnimCtrlPlaySnd* Player()
    {
        m_player = std::make_unique<CAnimCtrlPlaySnd>(&m_world->Scene());
        m_player->SetName("snd");
        return m_player.get();
    }
    CAnimCtrlCharacterSnd* Character(CSceneObject* target)
    {
        m_character = std::make_unique<CAnimCtrlCharacterSnd>(&m_world->Scene());
        m_character->SetName("voice");
        m_character->SetTarget(target);
        return m_character.get();
    }
    // Writes an empty file under the core's root.
    void AddFile(const std::string& relative)
    {
        const std::filesystem::path path = m_world->Folder() + "/" + relative;
        // An ofstream does not create missing folders, so they have to exist before the file is
        // opened.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "RIFF";
    }
    // Uses at(), so asking for a shot that was never started throws and fails the test instead of
    // reading past the end.
    const t_one_shot& Shot(size_t index) { return m_sound->m_shots.at(index); }

    std::unique_ptr<CRecordingSoundSystem> m_sound;
    std::unique_ptr<CMinimalGame> m_game;
    std::vector<t_subtitle> m_subtitles;
    std::unique_ptr<CAnimCtrlPlaySnd> m_player;
    std::unique_ptr<CAnimCtrlCharacterSnd> m_character;
};

// Both sound keys lie in the single step from 0 to 0.5 and on channel 2, so the wave starts first
// and the voice line then takes its place. The volume and pitch tracks of the same channel are
// keyed at 0 and hold for the whole step.
TEST_F(SoundCtrlTest, KeysCrossedInOneUpdatePlayInOrderEachReplacingTheLastOnItsChannel)
{
    CAnimCtrlPlaySnd* player = Player();
    ASSERT_TRUE(SetKey(*player, "Sound 2", 0.1f, "boom.wav"));
    ASSERT_TRUE(SetKey(*player, "Sound 2", 0.2f, "hello"));
    ASSERT_TRUE(SetKey(*player, "volume2", 0.0f, 0.5f));
    ASSERT_TRUE(SetKey(*player, "pitch2", 0.0f, 1.25f));
    player->OnPlay();
    player->UpdateAtTime(0.0f);
    EXPECT_THAT(m_sound->m_shots, IsEmpty());
    player->UpdateAtTime(0.5f);
    ASSERT_EQ(m_sound->m_shots.size(), 2u);
    EXPECT_EQ(Shot(0).three_d, 0);
    EXPECT_EQ(Shot(0).wave, "boom.wav");
    EXPECT_EQ(Shot(0).flags, 525u);
    // The replaced shot got a stop but no volume or pitch call, so the live members reach only the
    // shot left on the channel once the step's keys are done.
    EXPECT_THAT(Shot(0).calls, ElementsAre("stop")) << "the second key replaced the first";
    // A voice line's ID is turned into an upper-case path in the characters folder, while the
    // plain wave above is passed on under its own name.
    EXPECT_EQ(Shot(1).wave, "DATA\\SOUNDS\\CHARACTERS\\HELLO.WAV");
    // The voice line carries one more flag bit than the plain wave: 781 is 525 + 256.
    EXPECT_EQ(Shot(1).flags, 781u);
    EXPECT_FLOAT_EQ(Shot(1).volume, 0.5f);
    ASSERT_EQ(m_subtitles.size(), 1u);
    EXPECT_EQ(m_subtitles[0].text, "hello");
    // One shot is boom.wav, already started. A count of 2 would mean that the voice line had
    // started before its subtitle was given out.
    EXPECT_EQ(m_subtitles[0].shots_before, 1u) << "the subtitle comes before the voice line starts";
    EXPECT_THAT(Shot(1).calls, ElementsAre("volume 0.5", "pitch 1.25"));
    ASSERT_NE(player->GetChannelEmitter(2), nullptr);

    // A one-shot that ended by itself is left alone.
    m_sound->Finish(1);
    EXPECT_EQ(player->GetChannelEmitter(2), nullptr);
    player->UpdateAtTime(0.6f);
    EXPECT_THAT(Shot(1).calls, ElementsAre("volume 0.5", "pitch 1.25"));
}

// A step covers the keys from the previous time up to, but not including, the current one. The key
// at 0.5 is therefore left out of the step from 0 to 0.5 and plays in the step from 0.5 to 0.6.
TEST_F(SoundCtrlTest, AKeyAtTheCurrentTimeWaitsForTheNextUpdateAndShadersOrUnknownsPlayNothing)
{
    CAnimCtrlPlaySnd* player = Player();
    ASSERT_TRUE(SetKey(*player, "Sound 0", 0.5f, "boom.wav"));
    ASSERT_TRUE(SetKey(*player, "Sound 1", 0.2f, "shader_x"));
    ASSERT_TRUE(SetKey(*player, "Sound 3", 0.2f, "nothing known"));
    player->OnPlay();
    player->UpdateAtTime(0.0f);
    player->UpdateAtTime(0.5f);
    // The two keys at 0.2 were crossed in this step, so the empty list also shows that a shader
    // and an unknown name start nothing.
    EXPECT_THAT(m_sound->m_shots, IsEmpty());
    player->UpdateAtTime(0.6f);
    ASSERT_EQ(m_sound->m_shots.size(), 1u);
    EXPECT_EQ(Shot(0).wave, "boom.wav");
    EXPECT_THAT(m_subtitles, IsEmpty());
}

TEST_F(SoundCtrlTest, AJumpBackOrAStopSilencesEveryChannel)
{
    for (const bool stop : {false, true}) {
        // The first pass leaves four stopped shots in the record. Clearing them makes the counts
        // below stand for the current pass alone.
        m_sound->m_shots.clear();
        CAnimCtrlPlaySnd* player = Player();
        for (const char* track : {"Sound 0", "Sound 1", "Sound 2", "Sound 3"})
            ASSERT_TRUE(SetKey(*player, track, 0.1f, "boom.wav"));
        player->OnPlay();
        player->UpdateAtTime(0.0f);
        player->UpdateAtTime(0.5f);
        ASSERT_EQ(m_sound->CountAlive(), 4);
        // The jump goes back to 0.2, which is still past the keys at 0.1, so it silences the
        // channels without crossing a key again.
        if (stop)
            player->OnStop();
        else
            player->UpdateAtTime(0.2f);
        EXPECT_EQ(m_sound->CountAlive(), 0) << stop;
        for (int i = 0; i < CAnimCtrlPlaySndBase::kChannels; ++i)
            EXPECT_EQ(player->GetChannelEmitter(i), nullptr);
        // Stopped sounds are not started again until the time moves forward over their keys.
        player->UpdateAtTime(0.3f);
        // After the jump the step runs from 0.2 to 0.3 and holds no key, so the count stays at the
        // four shots of the first crossing.
        EXPECT_EQ(m_sound->m_shots.size(), 4u);
    }
}

// A key passes when its ID is known, is not a shader and has its wave file on disk. The keys below
// break these one at a time: shader_x is a shader, lost.wav is known but has no file, and "never
// heard" is not known at all.
TEST_F(SoundCtrlTest, TheCheckReportsKeysThatNameNoPlayableSound)
{
    AddFile("DATA/SOUNDS/boom.wav");
    AddFile("DATA/SOUNDS/CHARACTERS/hello.wav");
    CAnimCtrlPlaySnd* player = Player();
    ASSERT_TRUE(SetKey(*player, "Sound 0", 0.1f, "boom.wav"));
    ASSERT_TRUE(SetKey(*player, "Sound 0", 0.2f, "shader_x"));
    ASSERT_TRUE(SetKey(*player, "Sound 1", 0.1f, "hello"));
    ASSERT_TRUE(SetKey(*player, "Sound 1", 0.3f, "lost.wav"));
    ASSERT_TRUE(SetKey(*player, "Sound 1", 0.4f, "never heard"));
    EXPECT_EQ(player->ValidateSubdivMapping(0), 1) << "keys do not change the result";
    const std::string errors = TakeErrors();
    // Keys are counted from 0 and anew for each track, so shader_x on "Sound 0" and lost.wav on
    // "Sound 1" are both key#1.
    EXPECT_THAT(errors, HasSubstr("CAnimCtrlPlaySnd:snd: key#1: Undefined sound-ID \"shader_x\""));
    // The missing file gives two messages, one for the file and one for the key that names it.
    EXPECT_THAT(errors, HasSubstr("Wave file \"DATA\\SOUNDS\\lost.wav\" not found"));
    EXPECT_THAT(errors, HasSubstr("CAnimCtrlPlaySnd:snd: key#1: Undefined sound-ID \"lost.wav\""));
    EXPECT_THAT(errors, HasSubstr("CAnimCtrlPlaySnd:snd: key#2: Undefined sound-ID \"never heard\""));
    EXPECT_THAT(errors, Not(HasSubstr("\"boom.wav\"")));
    EXPECT_THAT(errors, Not(HasSubstr("\"hello\"")));
}

// The step crosses both "Say" keys, yet only the later one is spoken. A channel player would have
// started both and stopped the first.
TEST_F(SoundCtrlTest, TheCharacterSaysOnlyTheLastLineOfAnUpdateAtItsHeadAndTheLineFollowsTheHead)
{
    CAnimModel* model = Model("hero");
    CAnimCtrlCharacterSnd* voice = Character(model);
    ASSERT_TRUE(SetKey(*voice, "Say", 0.1f, "boom.wav"));
    ASSERT_TRUE(SetKey(*voice, "Say", 0.2f, "hello"));
    voice->say_volume = 3.0f;
    voice->OnPlay();
    voice->UpdateAtTime(0.0f);
    voice->UpdateAtTime(0.5f);
    ASSERT_EQ(m_sound->m_shots.size(), 1u);
    // This reference is held over the later updates, which is possible because none of them
    // crosses a key and adds a shot to the list.
    const t_one_shot& said = Shot(0);
    EXPECT_EQ(said.three_d, 1);
    EXPECT_EQ(said.wave, "DATA\\SOUNDS\\CHARACTERS\\HELLO.WAV");
    EXPECT_EQ(said.flags, 523u);
    EXPECT_FLOAT_EQ(said.position.y, 1.5f);
    EXPECT_FLOAT_EQ(said.min_dist, 100.0f);
    EXPECT_FLOAT_EQ(said.max_dist, 380.0f);
    EXPECT_FLOAT_EQ(said.rolloff, 1.0f);
    EXPECT_FLOAT_EQ(said.volume, 1.0f) << "clamped";
    ASSERT_EQ(m_subtitles.size(), 1u);
    EXPECT_EQ(m_subtitles[0].text, "hello");
    EXPECT_THAT(said.calls, ElementsAre("position 0 1.5 0", "front 0 0 1", "up 1 0 0", "cone 1.0472 3.14159 0.4"));
    voice->UpdateAtTime(0.6f);
    // The four placing calls of the first update plus the same number from this one make eight.
    EXPECT_EQ(said.calls.size(), 8u) << "placed again every update";
    voice->UpdateAtTime(0.05f);
    EXPECT_FALSE(said.alive) << "a jump back stops the line";
}

// The "PlaySound" track takes its bone from playsnd_channel at the time a key is crossed. Changing
// the member between the two keys thus sends the second one to another bone.
TEST_F(SoundCtrlTest, BodySoundsPlayAtTheChannelsBoneOrReportTheBoneMissing)
{
    CAnimModel* model = Model("hero");
    CAnimCtrlCharacterSnd* voice = Character(model);
    ASSERT_TRUE(SetKey(*voice, "PlaySound", 0.1f, "boom.wav"));
    ASSERT_TRUE(SetKey(*voice, "PlaySound", 0.2f, "boom.wav"));
    voice->playsnd_channel = 2;
    voice->min_radius = 5.0f;
    voice->max_radius = 50.0f;
    // A volume below the range is raised to 0, the counterpart of the 3.0 cut to 1.0 for the voice
    // line.
    voice->volume = -1.0f;
    // OnActivate sets the controller running just as OnPlay does in the other tests.
    voice->OnActivate();
    voice->UpdateAtTime(0.0f);
    // Stops between the keys at 0.1 and 0.2, so only the first one plays with channel 2.
    voice->UpdateAtTime(0.15f);
    ASSERT_EQ(m_sound->m_shots.size(), 1u);
    EXPECT_EQ(Shot(0).flags, 514u);
    EXPECT_EQ(Shot(0).wave, "boom.wav");
    EXPECT_FLOAT_EQ(Shot(0).position.x, 0.4f) << "the right hand";
    EXPECT_FLOAT_EQ(Shot(0).min_dist, 5.0f);
    EXPECT_FLOAT_EQ(Shot(0).max_dist, 50.0f);
    EXPECT_FLOAT_EQ(Shot(0).volume, 0.0f);
    // The model gives no bone for channel 3, so crossing the key at 0.2 logs an error and starts
    // no sound.
    voice->playsnd_channel = 3;
    voice->UpdateAtTime(0.25f);
    EXPECT_EQ(m_sound->m_shots.size(), 1u);
    EXPECT_THAT(TakeErrors(), HasSubstr("voice: Unable to get bone TM for channel#3"));
}

// Until it is started, the controller ignores updates altogether: the volume key at 0 is not
// applied and the member keeps its 1.0. The same two updates after OnPlay both speak the line and
// write 0.25.
TEST_F(SoundCtrlTest, WhileNotRunningTheCharacterControllerDoesNothingNotEvenItsTracks)
{
    CAnimModel* model = Model("hero");
    CAnimCtrlCharacterSnd* voice = Character(model);
    ASSERT_TRUE(SetKey(*voice, "Say", 0.1f, "hello"));
    ASSERT_TRUE(SetKey(*voice, "volume", 0.0f, 0.25f));
    voice->UpdateAtTime(0.0f);
    voice->UpdateAtTime(0.5f);
    EXPECT_THAT(m_sound->m_shots, IsEmpty());
    EXPECT_FLOAT_EQ(voice->volume, 1.0f) << "the track was not written";
    voice->OnPlay();
    voice->UpdateAtTime(0.0f);
    voice->UpdateAtTime(0.5f);
    EXPECT_EQ(m_sound->m_shots.size(), 1u);
    EXPECT_FLOAT_EQ(voice->volume, 0.25f);
    // OnStop silences the line and also ends the running state, so going over the key once more
    // adds no second shot.
    voice->OnStop();
    EXPECT_FALSE(Shot(0).alive);
    voice->UpdateAtTime(0.0f);
    voice->UpdateAtTime(0.5f);
    EXPECT_EQ(m_sound->m_shots.size(), 1u);
}

TEST_F(SoundCtrlTest, TheCharacterCheckReportsUnknownLinesAndSounds)
{
    AddFile("DATA/SOUNDS/CHARACTERS/hello.wav");
    CAnimModel* model = Model("hero");
    CAnimCtrlCharacterSnd* voice = Character(model);
    ASSERT_TRUE(SetKey(*voice, "Say", 0.1f, "hello"));
    ASSERT_TRUE(SetKey(*voice, "Say", 0.2f, "shader_x"));
    // No file is written for boom.wav in this test, and its key#0 is still expected to pass.
    ASSERT_TRUE(SetKey(*voice, "PlaySound", 0.1f, "boom.wav"));
    ASSERT_TRUE(SetKey(*voice, "PlaySound", 0.2f, "quiet"));
    EXPECT_EQ(voice->ValidateSubdivMapping(0), 1);
    const std::string errors = TakeErrors();
    EXPECT_THAT(errors, HasSubstr("CAnimCtrlCharacterSnd:voice: key#1: Undefined snd-ID \"shader_x\""));
    EXPECT_THAT(errors, HasSubstr("CAnimCtrlCharacterSnd:voice: key#1: Undefined snd-ID \"quiet\""));
    // Covers the first key of both tracks at once, as each track counts from 0.
    EXPECT_THAT(errors, Not(HasSubstr("key#0")));
    voice->SetTarget(nullptr);
    EXPECT_EQ(voice->ValidateSubdivMapping(0), 0) << "an unresolved target fails the check";
}

}  // namespace
}  // namespace cine_test
