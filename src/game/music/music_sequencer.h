// CMusicSequencer: plays music sequences (music/music_sequence.h) through the
// game's music player. Sequences stack and the top one plays: each track
// plays its repeat count of passes (at least one), fading out over its last
// pass, then its pause passes and the next track starts; after the last
// track a sequence starts again with its first, while an interlude gives the
// music back to the sequence below it, which goes on with the track it was
// playing. A track that cannot be played halts the sequencer. The client
// game owns it over its music player and updates it every frame. Main thread
// only.
#pragma once

#include "foundation/object/base_object.h"
#include "game/music/game_music_player.h"
#include "game/music/music_sequence.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGameBase;

class CMusicSequencer : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    enum EState : int32_t { SEQ_IDLE = 0, SEQ_START_TRACK = 1, SEQ_PLAYING = 2, SEQ_PAUSE = 3, SEQ_HALTED = 4 };

    // Installs its callback in the player.
    CMusicSequencer(CGameBase* game, CGameMusicPlayer* player);
    // Pops every sequence, removes its callback and stops the player.
    ~CMusicSequencer() override;
    CMusicSequencer(const CMusicSequencer&) = delete;
    CMusicSequencer& operator=(const CMusicSequencer&) = delete;

    // One step of the current sequence at the time given (the pause runs on it; passes and
    // fades on the game's real time).
    virtual void Update(float time);
    // Pops every sequence.
    virtual void StopAll();
    // Reads DATA\MUSIC_SEQUENCES\<name> and puts it on top: the player stops, the first track
    // starts at the next Update → 1; 0 with the music unchanged when the file cannot be opened
    // ("Cannot open music-seq \"%s\"") or read (a syntax error naming the file and line).
    virtual int PlaySequence(const char* name, int interlude);
    // Stops the player and drops the top sequence; the one below (if any) starts its track again.
    virtual void PopSequence();
    // The player's event: 0 tells that the track ended.
    virtual void OnPlayerEvent(int32_t value);

    int32_t GetState() const { return m_state; }
    int GetSequenceCount() const { return int(m_sequences.size()); }
    // The current sequence, or null.
    const t_music_sequence* GetCurrent() const { return m_sequences.empty() ? nullptr : m_sequences.back().get(); }

private:
    // The player's callback object.
    class CMusicSeqOnEventCbk : public IMusicPlayerCallback {
    public:
        explicit CMusicSeqOnEventCbk(CMusicSequencer* owner) : m_owner(owner) {}
        void OnPlayerEvent(int32_t value) override { m_owner->OnPlayerEvent(value); }

    private:
        CMusicSequencer* m_owner;
    };

    // State 1: starts the current track of the top sequence (popping finished interludes).
    void StartTrack();
    // State 2: counts an ended pass and sets the volume of the fade-out.
    void UpdatePlaying(float time);
    // The factor of the track's fade-out now.
    float FadeFactor(const t_music_track& track);

    CGameBase* m_game;
    CGameMusicPlayer* m_player;
    CMusicSeqOnEventCbk m_callback{this};
    int32_t m_state = SEQ_IDLE;
    int m_ended = 0;  // the player reported an end
    float m_end_time = 0.0f;
    float m_pause = 0.0f;
    std::vector<std::unique_ptr<t_music_sequence>> m_sequences;  // top last
};
