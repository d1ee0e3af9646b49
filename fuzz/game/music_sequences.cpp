// Reads arbitrary bytes as the music-sequence file DATA\MUSIC_SEQUENCES\fuzz.seq
// through PlaySequence (as an interlude over a fixed sequence when the first
// byte is odd) against the recording sound system, on which every file is a
// track of 1 s, and runs the sequencer for a few seconds, ending each track
// as it goes. Whatever the bytes, the only errors are the sequencer's and the
// lexer's messages, a refused file leaves the fixed sequence playing, and
// every sound call sits inside the game's critical section.
#include "../sound/fuzz_sound_core.h"
#include "support/game/minimal_game.h"
#include "support/game/music_recording_sound.h"

#include "game/music/game_music_player.h"
#include "game/music/music_sequencer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* kBase = "DATA\\MUSIC_SEQUENCES\\base.seq";
const char* kFuzz = "DATA\\MUSIC_SEQUENCES\\fuzz.seq";

// A game on the test's clock whose critical section counts its depth.
class CClockGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    int EnterCriticalSection() override { return ++m_depth, 1; }
    int LeaveCriticalSection() override { return --m_depth, 1; }
    float GetRealTime() override { return m_now; }
    int m_depth = 0;
    float m_now = 0.0f;
};

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool Expected(const std::string& error)
{
    return StartsWith(error, std::string("Syntax error in \"") + kFuzz + "\" on line ") ||
           StartsWith(error, "parse_error: ") || StartsWith(error, "lex_error: ") ||
           error == "Music sequence \"fuzz.seq\" has no track, halted";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_fuzz_sound& setting = FuzzSound();
    CMemoryFileSystem& files = *setting.core->m_files;
    files.SetFile(kBase, "{ 1 \"base.ogg\" 2 0 0 0.5 0.25 }");
    files.SetFile(kFuzz, std::string(reinterpret_cast<const char*>(data), size));
    auto* sound = new CMusicRecordingSound(setting.core);
    sound->m_every_file = true;
    setting.core->AdoptSoundSystem(sound);
    {
        CClockGame game(setting.core);
        sound->m_lock_depth = &game.m_depth;
        CGameMusicPlayer player(&game);
        CMusicSequencer sequencer(&game, &player);
        if (sequencer.PlaySequence("base.seq", 0) != 1)
            std::abort();
        setting.console.m_errors.clear();
        const int played = sequencer.PlaySequence("fuzz.seq", size > 0 && (data[0] & 1));
        if (!played && sequencer.GetSequenceCount() != 1)
            std::abort();
        for (int step = 0; step < 40; ++step) {
            game.m_now = 0.25f * float(step);
            if (step % 3 == 2)
                sound->EndTrack(player.GetSound());
            player.Update(game.m_now);
            sequencer.Update(game.m_now);
        }
        for (const std::string& error : setting.console.m_errors) {
            if (!Expected(error))
                std::abort();
        }
        if (played == 0 && setting.console.m_errors.empty())
            std::abort();
        sequencer.StopAll();
        if (sound->m_unlocked_calls != 0 || game.m_depth != 0)
            std::abort();
    }
    setting.core->AdoptSoundSystem<CSoundSystem>(nullptr);
    delete sound;
    setting.console.m_errors.clear();
    return 0;
}
