// The music player and sequencer against the recording sound system: passes,
// fades, pauses, interludes, the end check, the sequence files' errors and
// the critical section around every sound call (checked after every test).
#include "music_fixture.h"

#include "sound/null/null_sound_system.h"

#include <algorithm>

namespace game_test {
namespace {

using Lines = std::vector<std::string>;

// One track "a.ogg" of 2 s with the repeat count, a fade-out of 0.5 s and a pause of 1 s.
std::string OneTrack(int repeat) { return "{ 1 \"a.ogg\" " + std::to_string(repeat) + " 0 0 0.5 1.0 }"; }

// Keeps the value of each event in order, so a test can check both how often the player called
// back and with what.
class CEndCounter : public IMusicPlayerCallback {
public:
    void OnPlayerEvent(int32_t value) override { m_values.push_back(value); }
    std::vector<int32_t> m_values;
};

TEST_F(MusicTest, PlayerPlaysAStreamed2DTrackInsideOneLock)
{
    Track("a.ogg", 2.0f);
    // Set while nothing plays, so the volume has to be kept and given to the next sound: 51 / 255
    // = 0.2 in the record below.
    m_player->SetVolume(51);
    // The count restarts here so that it holds only the entries made by Play.
    m_game->m_enters = 0;
    ASSERT_EQ(m_player->Play("DATA\\MUSIC\\a.ogg"), 1);
    EXPECT_EQ(m_game->m_enters, 1);
    EXPECT_EQ(m_player->GetState(), CGameMusicPlayer::STATE_PLAYING);
    EXPECT_EQ(m_player->GetDuration(), 2.0f);
    // The record is compared in order: volume and priority must reach the sound before it starts,
    // or its first moment would be heard at the wrong level.
    EXPECT_EQ(m_sound->Take(), (Lines{"create DATA\\MUSIC\\a.ogg 13 -> 1", "volume 1 0.2", "priority 1 1", "play 1 1 0",
                                      "duration 1"}));

    // A file the sound system makes nothing of: the old sound is freed all the same.
    EXPECT_EQ(m_player->Play("DATA\\MUSIC\\gone.ogg"), 0);
    // The release comes before the create, so a failed Play leaves silence and not the earlier
    // track.
    EXPECT_EQ(m_sound->Take(), (Lines{"release 1", "create DATA\\MUSIC\\gone.ogg 13 -> 0"}));
    EXPECT_EQ(m_player->GetState(), CGameMusicPlayer::STATE_STOPPED);
    // With no sound to act on, these calls return 0, and the empty record below shows that they do
    // not reach the sound system at all.
    EXPECT_EQ(m_player->Resume(), 0);
    EXPECT_EQ(m_player->Pause(), 0);
    EXPECT_EQ(m_player->Restart(), 0);
    EXPECT_EQ(m_player->GetDuration(), 0.0f);
    EXPECT_EQ(m_sound->Take(), Lines{});
}

TEST_F(MusicTest, PlayerStacksEarlierTracks)
{
    Track("a.ogg", 2.0f);
    Track("b.ogg", 2.0f);
    // Nothing plays yet, so this push stacks nothing; the next one stacks a.ogg. The failing third
    // push must leave both the stack and b.ogg as they were, hence a count of 1.
    ASSERT_EQ(m_player->PushAndPlay("DATA\\MUSIC\\a.ogg"), 1);
    ASSERT_EQ(m_player->PushAndPlay("DATA\\MUSIC\\b.ogg"), 1);
    EXPECT_EQ(m_player->PushAndPlay("DATA\\MUSIC\\gone.ogg"), 0);
    EXPECT_EQ(m_player->GetStackCount(), 1);
    EXPECT_EQ(m_player->GetCurrentName(), "DATA\\MUSIC\\b.ogg");
    m_sound->Take();

    m_player->PopAndPlay();
    EXPECT_EQ(m_player->GetStackCount(), 0);
    EXPECT_EQ(m_player->GetCurrentName(), "DATA\\MUSIC\\a.ogg");
    // Ids 1 and 2 went to the first two tracks, so id 3 shows that a.ogg is created anew on its
    // return. Take with a word returns only the matching lines but empties the whole record, which
    // is why the next check sees nothing of this start.
    EXPECT_EQ(m_sound->Take("create"), Lines{"create DATA\\MUSIC\\a.ogg 13 -> 3"});
    EXPECT_EQ(m_player->Restart(), 1);
    EXPECT_EQ(m_sound->Take(), (Lines{"rewind 3", "play 3 1 0"}));

    // The volume reaches the sound only when it changes; 255 x factor, truncated.
    m_player->SetVolume(300);
    m_player->SetVolume(128);
    m_player->SetVolume(128);
    // One line for three calls: 300 counts as the full volume of 255 that is already set, the
    // first 128 gives 128 / 255 = 0.501961, and the second changes nothing.
    EXPECT_EQ(m_sound->Take(), Lines{"volume 3 0.501961"});
    EXPECT_EQ(m_player->GetVolume(), 128);

    // Puts a.ogg back on the stack, so that StopAll has both a playing sound and a stacked track
    // to drop.
    m_player->PushAndPlay("DATA\\MUSIC\\b.ogg");
    m_player->StopAll();
    EXPECT_EQ(m_player->GetStackCount(), 0);
    EXPECT_EQ(m_player->GetSound(), kNoSound);
    EXPECT_EQ(m_player->GetState(), CGameMusicPlayer::STATE_STOPPED);
}

TEST_F(MusicTest, EndCheckRunsEveryTenthOfASecondAndReportsOnce)
{
    Track("a.ogg", 2.0f);
    CEndCounter counter;
    m_player->SetCallback(&counter);
    ASSERT_EQ(m_player->Play("DATA\\MUSIC\\a.ogg"), 1);
    m_sound->Take();
    // The times are multiples of 1/16 s, which a float holds exactly, so rounding cannot move a
    // check. 4.0625 is 0.0625 s after the first call and too early; 4.125 is 0.125 s after it and
    // asks the sound system.
    m_player->Update(4.0f);  // the first call notes the time only
    m_player->Update(4.0625f);
    EXPECT_EQ(m_sound->Take("playing?"), Lines{});
    m_player->Update(4.125f);
    EXPECT_EQ(m_sound->Take("playing?"), Lines{"playing? 1"});
    EXPECT_TRUE(counter.m_values.empty());

    m_sound->EndTrack(m_player->GetSound());
    // Only 0.0625 s after the last check, so the end goes unnoticed until 4.25. The two later
    // updates must not report it again.
    m_player->Update(4.1875f);
    EXPECT_TRUE(counter.m_values.empty());
    m_player->Update(4.25f);
    m_player->Update(4.5f);
    m_player->Update(4.75f);
    EXPECT_EQ(counter.m_values, std::vector<int32_t>{0});
    EXPECT_EQ(m_player->GetState(), CGameMusicPlayer::STATE_ENDED);
    // The counter is a local that dies before TearDown destroys the player, so the player must not
    // keep its address.
    m_player->SetCallback(nullptr);
}

// A track of 2 s with a fade-out of 0.5 s, played with each repeat count: the passes, their
// volume 0.25 s into the fade-out (the last pass only, and only with a repeat count), the pause
// and the start again at track 0.
TEST_F(MusicTest, RepeatCountsPassesAndFadeOut)
{
    const struct {
        int repeat;
        int passes;
        int last_pass_volume;  // 0.25 s into the fade-out of the last pass
    } kCases[] = {{3, 3, 127}, {1, 1, 127}, {0, 1, 255}};
    float now = 0.0f;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.repeat);
        Sequence("one.seq", OneTrack(c.repeat));
        Track("a.ogg", 2.0f);
        ASSERT_EQ(m_sequencer->PlaySequence("one.seq", 0), 1);
        // Time only moves forward across the cases, and the gap keeps each case clear of the one
        // before.
        now += 100.0f;
        At(now);
        ASSERT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_PLAYING);
        EXPECT_EQ(m_sound->Take("create"), Lines{"create DATA\\MUSIC\\a.ogg 13 -> " + std::to_string(m_player->GetSound())});
        for (int pass = 0; pass < c.passes; ++pass) {
            // The fade-out starts at 2.0 - 0.5 = 1.5 s, so at 1.75 s half of it is left: 255 x
            // 0.25 / 0.5 = 127.5, cut to 127. Earlier passes stay at 255.
            At(now + 1.75f);
            EXPECT_EQ(m_player->GetVolume(), pass + 1 == c.passes ? c.last_pass_volume : 255) << pass;
            now += 2.0f;
            EndAt(now);
        }
        // Later passes rewind the sound that is already there instead of creating another, so
        // three passes give two rewinds.
        EXPECT_EQ(m_sound->Take("rewind").size(), size_t(c.passes - 1));
        EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_PAUSE);
        // At exactly 1.0 s the pause still holds; it is over at 1.05 s.
        At(now + 1.0f);
        EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_PAUSE);
        At(now + 1.05f);
        EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_START_TRACK);
        // Leaving the pause and starting the track take a frame each, so the create is seen only
        // here. The index is 0 again because the only track follows itself.
        At(now + 1.1f);
        EXPECT_EQ(m_sequencer->GetCurrent()->index, 0);
        EXPECT_EQ(m_sound->Take("create").size(), 1u);
        m_sequencer->StopAll();
    }
}

TEST_F(MusicTest, AFadeOutLongerThanTheTrackStartsBelowFullVolume)
{
    Sequence("long_fade.seq", "{ 1 \"a.ogg\" 1 0 0 4.0 0 }");
    Track("a.ogg", 2.0f);
    ASSERT_EQ(m_sequencer->PlaySequence("long_fade.seq", 0), 1);
    // The first frame starts the track; the second, at the same time, lets the volume be read with
    // none of the track played.
    At(10.0f);
    At(10.0f);
    EXPECT_EQ(m_player->GetVolume(), 127);  // duration / fade-out = 0.5
    // The volume follows the time left over the fade-out: at the start 2 / 4 gives 127.5, cut to
    // 127, and after 1 s 1 / 4 gives 63.75, cut to 63.
    At(11.0f);
    EXPECT_EQ(m_player->GetVolume(), 63);
}

TEST_F(MusicTest, MusicVolumeScalesTheTrack)
{
    Sequence("one.seq", OneTrack(2));
    Track("a.ogg", 2.0f);
    *m_engine->GetVarAddrs().music_volume = 0.5f;
    ASSERT_EQ(m_sequencer->PlaySequence("one.seq", 0), 1);
    At(1.0f);
    // 0.1 s into the first of two passes no fade-out is due, so the variable alone lowers the
    // volume: 255 x 0.5 = 127.5, cut to 127.
    At(1.1f);
    EXPECT_EQ(m_player->GetVolume(), 127);
}

TEST_F(MusicTest, AnInterludeGivesTheMusicBackToTheSequenceBelow)
{
    Sequence("base.seq", "{ 2 \"b1.ogg\" 1 0 0 0 0  \"b2.ogg\" 1 0 0 0 0 }");
    Sequence("inter.seq", "{ 1 \"i.ogg\" 1 0 0 0 0 }");
    for (const char* file : {"b1.ogg", "b2.ogg", "i.ogg"})
        Track(file, 2.0f);
    ASSERT_EQ(m_sequencer->PlaySequence("base.seq", 0), 1);
    At(0.0f);
    EndAt(2.0f);
    // After the end of b1.ogg the sequence gets two more frames to pass its pause of 0 s and start
    // b2.ogg.
    At(2.1f);
    At(2.2f);
    EXPECT_EQ(m_sequencer->GetCurrent()->index, 1);
    // The second argument 1 puts the sequence on top of the running one instead of replacing it.
    // The player falls silent at once, before any frame.
    ASSERT_EQ(m_sequencer->PlaySequence("inter.seq", 1), 1);
    EXPECT_EQ(m_player->GetSound(), kNoSound);
    At(3.0f);
    EndAt(5.0f);
    At(5.1f);
    At(5.2f);
    EXPECT_EQ(m_sequencer->GetSequenceCount(), 1);
    EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_PLAYING);
    // b2.ogg appears twice, with ids 2 and 4: the sequence below keeps its index but starts the
    // interrupted track from a new sound, neither going back to b1.ogg nor moving on.
    EXPECT_EQ(m_sound->Take("create"), (Lines{"create DATA\\MUSIC\\b1.ogg 13 -> 1", "create DATA\\MUSIC\\b2.ogg 13 -> 2",
                                              "create DATA\\MUSIC\\i.ogg 13 -> 3", "create DATA\\MUSIC\\b2.ogg 13 -> 4"}));
}

TEST_F(MusicTest, EmptySequences)
{
    // An empty interlude is done at once; the sequence below goes on with its track.
    Sequence("base.seq", OneTrack(1));
    Sequence("empty.seq", "{ 0 }");
    Track("a.ogg", 2.0f);
    ASSERT_EQ(m_sequencer->PlaySequence("base.seq", 0), 1);
    ASSERT_EQ(m_sequencer->PlaySequence("empty.seq", 1), 1);
    // A single frame must both drop the empty interlude and start the track of the sequence below.
    At(1.0f);
    EXPECT_EQ(m_sequencer->GetSequenceCount(), 1);
    EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_PLAYING);

    // An empty normal sequence halts with an error naming it.
    ASSERT_EQ(m_sequencer->PlaySequence("empty.seq", 0), 1);
    // PlaySequence accepted the file, since a count of 0 is valid syntax; it is the frame that
    // finds nothing to play and halts.
    At(2.0f);
    EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_HALTED);
    EXPECT_EQ(TakeErrors(), "Music sequence \"empty.seq\" has no track, halted\n");
    At(3.0f);
    EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_HALTED);
}

TEST_F(MusicTest, AMissingTrackHalts)
{
    Sequence("gone.seq", "{ 1 \"gone.ogg\" 1 0 0 0 0 }");
    // Loading checks the syntax only, so a sequence naming a track that cannot be played is still
    // accepted and halts when its turn comes.
    ASSERT_EQ(m_sequencer->PlaySequence("gone.seq", 0), 1);
    At(1.0f);
    EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_HALTED);
    EXPECT_EQ(TakeErrors(), "Failed to load music track \"gone.ogg\", halted\n");
}

TEST_F(MusicTest, BadSequenceFilesLeaveTheMusicAsItWas)
{
    Sequence("one.seq", OneTrack(2));
    Track("a.ogg", 2.0f);
    ASSERT_EQ(m_sequencer->PlaySequence("one.seq", 0), 1);
    At(1.0f);
    // Each new sound gets a new id, so finding the same id at the end proves that the track was
    // never stopped and started again.
    const t_sound_id playing = m_player->GetSound();
    ASSERT_NE(playing, kNoSound);
    TakeErrors();

    EXPECT_EQ(m_sequencer->PlaySequence("nope.seq", 0), 0);
    EXPECT_EQ(TakeErrors(), "Cannot open music-seq \"DATA\\MUSIC_SEQUENCES\\nope.seq\"\n");
    // One character more than the longest name accepted; the 255 characters at the end of the test
    // are the other side of that limit.
    const std::string long_name(256, 'x');
    const struct {
        const char* what;
        std::string text;
    } kCases[] = {
        {"no block", "1 \"a.ogg\" 1 0 0 0 0"},
        {"negative count", "{ -1 }"},
        {"count beyond the tracks", "{ 2000000000 \"a.ogg\" 1 0 0 0 0 }"},
        {"ends inside a track", "{ 1 \"a.ogg\" 1 0"},
        {"no closing brace", "{ 1 \"a.ogg\" 1 0 0 0 0"},
        {"name of 256 characters", "{ 1 \"" + long_name + "\" 1 0 0 0 0 }"},
        {"name not a string", "{ 1 a.ogg 1 0 0 0 0 }"},
        {"repeat count not an integer", "{ 1 \"a.ogg\" 1.5 0 0 0 0 }"},
        {"fade-out not a number", "{ 1 \"a.ogg\" 1 0 0 \"x\" 0 }"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Sequence("bad.seq", c.text);
        EXPECT_EQ(m_sequencer->PlaySequence("bad.seq", 0), 0);
        // Finding the text at position 0 compares the beginning only, so the line number and what
        // follows it are left open.
        EXPECT_EQ(TakeErrors().rfind("Syntax error in \"DATA\\MUSIC_SEQUENCES\\bad.seq\" on line ", 0), 0u);
    }
    EXPECT_EQ(m_sequencer->GetSequenceCount(), 1);
    EXPECT_EQ(m_player->GetSound(), playing);
    EXPECT_EQ(m_sequencer->GetState(), CMusicSequencer::SEQ_PLAYING);

    // A name of 255 characters is a name.
    Sequence("long.seq", "{ 1 \"" + std::string(255, 'x') + "\" 1 0 0 0 0 }");
    EXPECT_EQ(m_sequencer->PlaySequence("long.seq", 0), 1);
}

TEST_F(MusicTest, TheSequencerLeavesThePlayerFreeWhenItGoes)
{
    Sequence("one.seq", OneTrack(1));
    Track("a.ogg", 2.0f);
    ASSERT_EQ(m_sequencer->PlaySequence("one.seq", 0), 1);
    At(1.0f);
    ASSERT_NE(m_player->GetSound(), kNoSound);
    // Going away, the sequencer has to stop its track and take its callback out of the player,
    // which lives on.
    m_sequencer.reset();
    EXPECT_EQ(m_player->GetSound(), kNoSound);
    // No callback into the sequencer that went.
    ASSERT_EQ(m_player->Play("DATA\\MUSIC\\a.ogg"), 1);
    m_player->Update(2.0f);
    m_sound->EndTrack(m_player->GetSound());
    // The player notices the end here; a callback left behind would now be called on a destroyed
    // sequencer.
    m_player->Update(3.0f);
    EXPECT_EQ(m_player->GetState(), CGameMusicPlayer::STATE_ENDED);
}

// The silent back-end: play requests succeed without sound, and the sequencer plays on.
TEST_F(MusicTest, OnTheSilentBackEndNothingSounds)
{
    // Both must go before the sound system is exchanged, the sequencer first because it works
    // through the player.
    m_sequencer.reset();
    m_player.reset();
    auto* silent = new CNULLSoundSystem(m_engine.get());
    m_engine->AdoptSoundSystem(silent);
    CGameMusicPlayer player(m_game.get());
    CMusicSequencer sequencer(m_game.get(), &player);
    Sequence("one.seq", OneTrack(2));
    ASSERT_EQ(sequencer.PlaySequence("one.seq", 0), 1);
    // The frames span many end checks, so the test also shows that having no sound is not taken
    // for the end of the track.
    for (float time = 0.0f; time < 1.0f; time += 0.05f) {
        player.Update(time);
        sequencer.Update(time);
    }
    EXPECT_EQ(sequencer.GetState(), CMusicSequencer::SEQ_PLAYING);
    EXPECT_EQ(player.GetSound(), kNoSound);
    EXPECT_EQ(player.PushAndPlay("DATA\\MUSIC\\anything.ogg"), 1);
    EXPECT_EQ(TakeErrors(), "");
    // The recording system goes back because TearDown still reads it and the core is to own it
    // again. The silent one then belongs to nobody and is deleted here.
    m_engine->AdoptSoundSystem(m_sound);
    delete silent;
}

}  // namespace
}  // namespace game_test
