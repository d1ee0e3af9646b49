// Fixture of the music player and sequencer tests: a started kernel whose
// console records every line, the sound tests' core over memory files with a
// recording sound system (support/game/music_recording_sound.h), a game that
// counts its critical section and whose real time the test sets, and the
// player and sequencer over them. Every test ends with no sound call made
// outside the critical section.
#pragma once

#include "../foundation/test_core.h"
#include "support/game/minimal_game.h"
#include "support/game/music_recording_sound.h"
#include "support/memory_file_system.h"
#include "support/sound_core.h"

#include "foundation/kernel/output_channels.h"
#include "game/music/game_music_player.h"
#include "game/music/music_sequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace game_test {

// A game whose real time the test sets and whose critical section counts its depth.
class CLockingGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    int EnterCriticalSection() override
    {
        ++m_enters;
        return ++m_depth, 1;
    }
    int LeaveCriticalSection() override { return --m_depth, 1; }
    float GetRealTime() override { return m_real_time; }

    int m_depth = 0;
    int m_enters = 0;
    float m_real_time = 0.0f;
};

class MusicTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_engine = std::make_unique<CSoundTestCore>(nullptr);
        m_sound = new CMusicRecordingSound(m_engine.get());
        m_engine->AdoptSoundSystem(m_sound);
        m_game = std::make_unique<CLockingGame>(m_engine.get());
        m_sound->m_lock_depth = &m_game->m_depth;
        m_player = std::make_unique<CGameMusicPlayer>(m_game.get());
        m_sequencer = std::make_unique<CMusicSequencer>(m_game.get(), m_player.get());
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        m_sequencer.reset();
        m_player.reset();
        EXPECT_EQ(m_sound->m_unlocked_calls, 0);
        EXPECT_EQ(m_game->m_depth, 0);
        m_game.reset();
        m_engine.reset();
        KernelCoreTest::TearDown();
    }

    // A file under DATA\MUSIC_SEQUENCES.
    void Sequence(const std::string& name, const std::string& text)
    {
        m_engine->m_files->SetFile("DATA\\MUSIC_SEQUENCES\\" + name, text);
    }
    // A track of DATA\MUSIC that the sound system can play, of that length.
    void Track(const std::string& file, float duration) { m_sound->SetTrack("DATA\\MUSIC\\" + file, duration); }
    // One frame at the time (game and real time alike): the player, then the sequencer.
    void At(float time)
    {
        m_game->m_real_time = time;
        m_player->Update(time);
        m_sequencer->Update(time);
    }
    // The current track comes to its end, heard at the time.
    void EndAt(float time)
    {
        m_sound->EndTrack(m_player->GetSound());
        At(time);
    }
    // The Error lines so far, joined by line breaks, then forgotten.
    std::string TakeErrors()
    {
        std::string errors;
        for (const auto& [colour, text] : m_console.m_lines) {
            if (colour == kColourError)
                errors += text + "\n";
        }
        m_console.m_lines.clear();
        return errors;
    }

    std::unique_ptr<CSoundTestCore> m_engine;
    CMusicRecordingSound* m_sound = nullptr;  // owned by the core
    std::unique_ptr<CLockingGame> m_game;
    std::unique_ptr<CGameMusicPlayer> m_player;
    std::unique_ptr<CMusicSequencer> m_sequencer;
};

}  // namespace game_test
