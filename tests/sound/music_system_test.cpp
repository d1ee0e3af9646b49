// The music system against a sound system that records what is done with its
// sounds, on a clock the test sets.
#include "sound_fixture.h"

#include "core/events/core_event.h"
#include "foundation/ntuple/ntuple.h"
#include "sound/music/music_system_impl.h"
#include "sound/sound_imports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using namespace sound_test;

// The silent back-end keeping its scene sounds: the path and flags they were made with, whether
// they play and loop, their volume, and which are released.
class CTrackRecordingSoundSystem : public CNULLSoundSystem {
public:
    // CreateSoundEmitter2D fills this by position from {path, flags}, so those two must stay first
    // and in that order. The remaining fields take their defaults, and a new track therefore
    // counts as unreleased, not playing and at volume 1 until the music system says otherwise.
    struct t_track {
        std::string path;
        uint32_t flags = 0;
        int playing = 0;
        int loop = 0;
        float volume = 1.0f;
        bool released = false;
    };

    using CNULLSoundSystem::CNULLSoundSystem;
    // The base class answers 1 here and its tick leaves the music alone. With 0, the inherited
    // Tick also updates the music, which the fades below depend on.
    int IsNullSystem() override { return 0; }
    // Ids count up from 1 and are not reused, so a released track keeps its record and can still
    // be looked up. A refusal returns before the increment and uses up no id.
    t_sound_id CreateSoundEmitter2D(const char* path, uint32_t flags) override
    {
        if (m_refuse)
            return kNoSound;
        m_tracks[++m_last] = {path, flags};
        return m_last;
    }
    // The map's operator[] adds a default record for an id that was never handed out, so a stray
    // call does not fail here. It would only show as a record with an empty path.
    int SetPlaying(t_sound_id id, int play, int loop) override
    {
        m_tracks[id].playing = play;
        m_tracks[id].loop = loop;
        return 1;
    }
    void SetSoundVolume(t_sound_id id, float volume) override { m_tracks[id].volume = volume; }
    void ReleaseSound(t_sound_id id) override { m_tracks[id].released = true; }

    std::map<t_sound_id, t_track> m_tracks;
    t_sound_id m_last = 0;
    bool m_refuse = false;
};

// The game time of every scene.
class CSettableMusicClock : public ISoundMusicClock {
public:
    // The clock is installed globally by address, so the destructor has to take it out again. It
    // sets nullptr instead of an earlier clock, which means two of these must not overlap in
    // lifetime.
    CSettableMusicClock() { SetSoundMusicClock(this); }
    ~CSettableMusicClock() override { SetSoundMusicClock(nullptr); }
    int GetSceneGameTime(CBaseObject*, float* time) override
    {
        *time = m_time;
        return 1;
    }
    // The start value must be far from the core's own time in a fresh test: the last test tells
    // the two time sources apart by it.
    float m_time = 50.0f;
};

// The clock and the scene are members, so they exist before SetUp makes the sound system and
// outlive TearDown. The music system belongs to the sound system, and m_music is only a borrowed
// pointer to it.
class MusicSystemTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        m_sound = &MakeSound<CTrackRecordingSoundSystem>();
        // With a scene set, the music takes its time from the settable clock; without one it would
        // run on the core's time and the fades could not be stepped.
        Core().SetScene(&m_scene);
        m_music = dynamic_cast<CMusicSystemImpl*>(m_sound->GetMusicSystem());
        ASSERT_NE(m_music, nullptr);
        // Drops whatever the set-up logged, so that a test can compare the whole log text exactly.
        TakeLines();
    }
    void TearDown() override
    {
        // The core holds the address of a member of this fixture, so it is detached before the
        // base class tears down.
        Core().SetScene(nullptr);
        SoundTest::TearDown();
    }

    // Moves the clock and ticks the sound system (which updates the music).
    void At(float time)
    {
        // The clock is moved before the tick because the music update reads it; the other way
        // round, each fade would be worked out for the previous time.
        m_clock.m_time = time;
        m_sound->Tick(time, 0.0f);
    }
    // References into a std::map stay valid when other tracks are added, so a test may hold one
    // across a later PlayMusic.
    CTrackRecordingSoundSystem::t_track& Track(t_sound_id id) { return m_sound->m_tracks[id]; }

    CSettableMusicClock m_clock;
    CBaseObject m_scene;
    CTrackRecordingSoundSystem* m_sound = nullptr;
    CMusicSystemImpl* m_music = nullptr;
};

TEST_F(MusicSystemTest, TracksAreLoopingStreamedMusicUnderTheMusicFolder)
{
    struct t_case {
        const char* name;
        const char* path;
    };
    // The name goes under the music folder and gets .ogg only when it has no extension: "menu" and
    // "menu.ogg" give the same path, while "boss.mp3" keeps its own ending and its subfolder.
    const t_case cases[] = {{"menu", "DATA\\SOUNDS\\MUSIC\\menu.ogg"},
                            {"menu.ogg", "DATA\\SOUNDS\\MUSIC\\menu.ogg"},
                            {"LEVEL1\\boss.mp3", "DATA\\SOUNDS\\MUSIC\\LEVEL1\\boss.mp3"}};
    for (const t_case& c : cases) {
        ASSERT_EQ(m_music->PlayMusic(c.name, 0.0f, 120), 1);
        const CTrackRecordingSoundSystem::t_track& track = Track(m_music->GetCurrentTrack());
        EXPECT_EQ(track.path, c.path);
        // The flags are compared as one whole value, so a flag gained or lost in the music system
        // fails here.
        EXPECT_EQ(track.flags, 0x24Du);
        EXPECT_EQ(track.playing, 1);
        EXPECT_EQ(track.loop, 1);
        // The system reports the name as the caller gave it, not the path built from it.
        EXPECT_EQ(m_music->GetTrackName(), c.name);
    }
    EXPECT_EQ(TakeLines(), "");
    // A BPM of 0 only draws a warning. The track plays all the same and the answer is still 1.
    ASSERT_EQ(m_music->PlayMusic("menu", 0.0f, 0), 1);
    EXPECT_EQ(TakeLines(), "WARNING: PlayMusic(): \"menu\" BPM not specified !\n");

    // When the back-end refuses, the answer is 0 and no track is current, although "menu" was
    // playing just before: the old track is not brought back.
    m_sound->m_refuse = true;
    EXPECT_EQ(m_music->PlayMusic("missing", 0.0f, 120), 0);
    EXPECT_EQ(m_music->GetCurrentTrack(), kNoSound);
    // The message is matched letter for letter, its spelling included, so changing the text in the
    // music system means changing it here and in the search below.
    EXPECT_EQ(TakeErrors(), "CMusicSystemImpl: cannto play music \"DATA\\SOUNDS\\MUSIC\\missing.ogg\"\n");
    m_sound->m_refuse = false;
    // The back-end accepts any path again at this point, so the 0 for an 800-character name comes
    // from the music system itself. Only part of the message is searched for.
    EXPECT_EQ(m_music->PlayMusic(std::string(800, 'x').c_str(), 0.0f, 120), 0);
    EXPECT_NE(TakeErrors().find("cannto play music"), std::string::npos);
}

TEST_F(MusicSystemTest, ANewTrackFadesInWhileTheOldOneFadesOut)
{
    At(10.0f);
    m_music->PlayMusic("first", 0.0f, 120);
    const t_sound_id first = m_music->GetCurrentTrack();
    At(10.1f);
    EXPECT_EQ(Track(first).volume, 1.0f);  // fade 0: full volume at the next update

    // The new volume reaches the playing track at once, with no tick in between.
    m_music->SetMusicVolume(0.8f);
    EXPECT_EQ(Track(first).volume, 0.8f);
    m_music->PlayMusic("second", 2.0f, 120);
    const t_sound_id second = m_music->GetCurrentTrack();
    // The fade starts at 10.1 and lasts 2 seconds, with the new track silent until the next
    // update. At 10.6 a quarter has passed (0.5 / 2), so the old track has 0.75 and the new one
    // 0.25 of the music volume 0.8.
    EXPECT_EQ(Track(second).volume, 0.0f);
    EXPECT_EQ(m_music->GetFadingTrack(), first);
    At(10.6f);
    EXPECT_FLOAT_EQ(Track(first).volume, 0.8f * 0.75f);
    EXPECT_FLOAT_EQ(Track(second).volume, 0.8f * 0.25f);
    // Exactly 2 seconds after the start the old track is released. The new one is checked for its
    // full volume an update later, where the comparison can be exact.
    At(12.1f);
    EXPECT_TRUE(Track(first).released);
    EXPECT_EQ(m_music->GetFadingTrack(), kNoSound);
    At(12.2f);
    EXPECT_EQ(Track(second).volume, 0.8f);

    // Fade 0 cuts the playing track at once.
    m_music->PlayMusic("third", 0.0f, 120);
    EXPECT_TRUE(Track(second).released);
    // An empty name only fades the track out.
    const t_sound_id third = m_music->GetCurrentTrack();
    EXPECT_EQ(m_music->PlayMusic("", 1.0f, 120), 1);
    EXPECT_EQ(m_music->GetCurrentTrack(), kNoSound);
    EXPECT_EQ(m_music->GetFadingTrack(), third);
    EXPECT_EQ(m_music->GetTrackName(), "");
    // The fade-out began at 12.2 and takes 1 second, so 13.3 lies just past its end and the track
    // has been released.
    At(13.3f);
    EXPECT_TRUE(Track(third).released);
}

TEST_F(MusicSystemTest, WhileMutedTheOldTrackIsCutAndTheNewOneStartsSilent)
{
    At(5.0f);
    m_music->PlayMusic("first", 0.0f, 120);
    const t_sound_id first = m_music->GetCurrentTrack();
    m_music->MuteMusic(1, 0.0f);
    EXPECT_EQ(m_music->IsMusicMuted(), 1);
    // Unmuted, a fade of 3 seconds would keep the first track alive as the fading one. Under mute
    // there is nothing to hear, and it is released in the call itself.
    m_music->PlayMusic("second", 3.0f, 120);
    EXPECT_TRUE(Track(first).released);
    const t_sound_id second = m_music->GetCurrentTrack();
    EXPECT_EQ(Track(second).volume, 0.0f);
    // One second into a fade of 3 the volume would be a third; the mute holds it at 0.
    At(6.0f);
    EXPECT_EQ(Track(second).volume, 0.0f);
    // Stop clears the mute as well as releasing the track, so music started afterwards is not
    // silenced by an earlier MuteMusic.
    m_music->Stop();
    EXPECT_TRUE(Track(second).released);
    EXPECT_EQ(m_music->IsMusicMuted(), 0);
}

TEST_F(MusicSystemTest, CutScenesFadeTheMusicOutAndBackOverHalfASecond)
{
    At(20.0f);
    m_music->PlayMusic("menu", 0.0f, 120);
    const t_sound_id track = m_music->GetCurrentTrack();
    At(20.1f);
    EXPECT_EQ(Track(track).volume, 1.0f);
    const uint8_t* started = CoreEventIdBytes(CE_ANIM_SEQUENCES_STARTED);
    const uint8_t kStarted[8] = {0x03, 0xE1, 0x58, 0xE8, 0x8B, 0x72, 0xDC, 0x59};
    // Ties the literal bytes to the named core event before they are used. If the id ever changed,
    // the test would stop here instead of failing later on the volumes.
    ASSERT_EQ(std::memcmp(started, kStarted, 8), 0);
    CCoreEvent start(kStarted);
    // Nothing calls MuteMusic here: the music system hears the event as a listener of the core and
    // mutes itself.
    Core().PostEvent(&start);
    EXPECT_EQ(m_music->IsMusicMuted(), 1);
    // The mute began at 20.1, so 20.35 is 0.25 of 0.5 seconds and gives half volume. At 20.7 the
    // fade, due to end at 20.6, is over.
    At(20.35f);
    EXPECT_FLOAT_EQ(Track(track).volume, 0.5f);
    At(20.7f);
    EXPECT_EQ(Track(track).volume, 0.0f);
    const uint8_t kStopped[8] = {0x56, 0x58, 0x1A, 0x4F, 0x73, 0x85, 0x4B, 0x4B};
    CCoreEvent stop(kStopped);
    Core().PostEvent(&stop);
    // The way back starts from the time of the stop event, 20.7, and again is half done after 0.25
    // seconds; 21.3 is past its end at 21.2.
    At(20.95f);
    EXPECT_FLOAT_EQ(Track(track).volume, 0.5f);
    At(21.3f);
    EXPECT_EQ(Track(track).volume, 1.0f);
}

TEST_F(MusicSystemTest, AnUnmuteDuringAFadeInGovernsUntilItEnds)
{
    At(0.0f);
    m_music->PlayMusic("menu", 4.0f, 120);
    const t_sound_id track = m_music->GetCurrentTrack();
    At(1.0f);
    EXPECT_FLOAT_EQ(Track(track).volume, 0.25f);
    // From here two fades overlap: the fade-in from 0 to 4 and the unmute from 1 to 3. The unmute
    // replaces the fade-in's value and is not multiplied with it; at 1.5 a product would be 0.25 *
    // 0.375, about 0.09, instead of 0.25.
    m_music->MuteMusic(0, 2.0f);
    At(1.5f);
    EXPECT_FLOAT_EQ(Track(track).volume, 0.25f);  // (1.5 - 1) / 2 of the way up
    At(3.0f);
    EXPECT_FLOAT_EQ(Track(track).volume, 1.0f);
    // When the unmute is over, the volume falls back from 1 to the fade-in's 0.875, since that
    // fade has half a second left.
    At(3.5f);
    EXPECT_FLOAT_EQ(Track(track).volume, 3.5f / 4.0f);  // the fade-in again
    At(4.5f);
    EXPECT_EQ(Track(track).volume, 1.0f);
}

TEST_F(MusicSystemTest, ItListensToTheCoreWhileItLives)
{
    EXPECT_EQ(Core().AddEventListener(m_music), 0);  // registered already
    auto* other = new CMusicSystemImpl(&Core());
    // Nothing here registered the new object, so an answer of 1 means its constructor did. It is
    // then added again to give the destructor an entry to remove.
    EXPECT_EQ(Core().RemoveEventListener(other), 1);
    EXPECT_EQ(Core().AddEventListener(other), 1);
    delete other;
    // The 0 shows that the destructor removed the entry; otherwise the core would go on sending
    // events to a deleted object.
    EXPECT_EQ(Core().RemoveEventListener(other), 0);
}

TEST_F(MusicSystemTest, CommandsAnswerAndRefuseWrongParameters)
{
    // A parameter: 's' text, 'f' float, 'i' int.
    struct t_arg {
        char kind;
        const char* text;
        float real;
        int32_t whole;
    };
    struct t_case {
        const char* command;
        std::vector<t_arg> args;
        bool ok;
        // Whether the error line is expected, kept apart from ok because the two refusals differ:
        // a known command with wrong parameters logs the line, an unknown one such as "Louder" is
        // refused silently.
        bool invalid;
    };
    const t_arg menu{'s', "menu", 0.0f, 0}, zero{'f', nullptr, 0.0f, 0}, half{'f', nullptr, 0.5f, 0},
        one{'i', nullptr, 0.0f, 1}, bpm{'i', nullptr, 0.0f, 120}, three{'i', nullptr, 0.0f, 3};
    // The order of the rows matters. GetMusicVolume must follow the accepted SetMusicVolume to
    // read 0.5, and the state checked after the loop comes from the one accepted MuteMusic. The
    // BPM of PlayMusic may be left out, the fade may not.
    const t_case cases[] = {
        {"PlayMusic", {menu, zero, bpm}, true, false}, {"PlayMusic", {menu, zero}, true, false},
        {"PlayMusic", {menu}, false, true},            {"PlayMusic", {three, zero}, false, true},
        {"MuteMusic", {one, half}, true, false},       {"MuteMusic", {half, half}, false, true},
        {"MuteMusic", {one}, false, true},             {"SetMusicVolume", {half}, true, false},
        {"SetMusicVolume", {}, false, true},           {"GetMusicVolume", {}, true, false},
        {"Louder", {}, false, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.command);
        // The tuples work on these arrays, which must live as long as they do; four argument slots
        // cover the longest row, which has three.
        CNTuple::t_item path_items[1], arg_items[4], result_items[1];
        CNTuple path(path_items, 1);
        path.SetString(0, c.command);
        CNTuple args(arg_items, int32_t(c.args.size()));
        for (size_t i = 0; i < c.args.size(); ++i) {
            const t_arg& arg = c.args[i];
            if (arg.kind == 's')
                args.SetString(int32_t(i), arg.text);
            else if (arg.kind == 'f')
                args.SetFloat(int32_t(i), arg.real);
            else
                args.SetInt(int32_t(i), arg.whole);
        }
        CNTuple result(result_items, 1);
        EXPECT_EQ(m_music->CVarCall(path, args, result), c.ok);
        EXPECT_EQ(TakeErrors(), c.invalid ? "CMusicSystemImpl: CVarCall : invalid params\n" : "");
        TakeLines();
        // The getter puts a float into the result, while the other accepted commands put a true
        // there. A refused command's result is not looked at.
        if (std::string(c.command) == "GetMusicVolume") {
            float volume = 0.0f;
            EXPECT_TRUE(result.GetFloat(0, &volume));
            EXPECT_EQ(volume, 0.5f);
        } else if (c.ok) {
            int32_t answer = 0;
            EXPECT_TRUE(result.GetBool(0, &answer));
            EXPECT_EQ(answer, 1);
        }
    }
    // Still muted by {one, half}: the refused MuteMusic calls after it changed nothing.
    EXPECT_EQ(m_music->IsMusicMuted(), 1);
}

TEST_F(MusicSystemTest, WithoutASceneTheMusicRunsOnTheCoresTime)
{
    Core().SetScene(nullptr);
    const float before = Core().GetTime();
    const float music = m_music->GetMusicTime();
    // The core's time is read first, so the music time cannot be smaller; the one-second margin
    // allows for the time between the two calls.
    EXPECT_GE(music, before);
    EXPECT_LT(music - before, 1.0f);
    EXPECT_NE(music, m_clock.m_time);
}

} // namespace
