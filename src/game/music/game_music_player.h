// CGameMusicPlayer: plays one music file at a time as a streamed 2-D sound of
// the core's sound system, keeps a stack of earlier track names, notices the
// end of a track (checked every kEndCheckPeriod seconds by Update) and
// reports it to one callback. Every call into the sound system is made inside
// the game's critical section. While the sound system is the silent one, play
// requests succeed without sound. The client game owns it; the music
// sequencer drives it. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "sound/sound_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CGameBase;
class CSoundSystem;

// Told by the music player: 0 when the current track has ended.
class IMusicPlayerCallback {
public:
    virtual ~IMusicPlayerCallback() = default;
    virtual void OnPlayerEvent(int32_t value) = 0;
};

class CGameMusicPlayer : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    enum EState : int32_t { STATE_PLAYING = 0, STATE_ENDED = 1, STATE_STOPPED = 2 };
    // Creation flags of a track: streaming, 2-D, streaming source.
    static constexpr uint32_t kTrackFlags = SND_STREAMING | SND_2D | SND_A3D_STREAMING;
    static constexpr float kEndCheckPeriod = 0.1f;
    static constexpr int kMaxVolume = 255;

    // On the game (its critical section) and the core's sound system; stopped, volume 1.
    explicit CGameMusicPlayer(CGameBase* game);
    // Frees the current sound.
    ~CGameMusicPlayer() override;
    CGameMusicPlayer(const CGameMusicPlayer&) = delete;
    CGameMusicPlayer& operator=(const CGameMusicPlayer&) = delete;

    // The end check: at most every kEndCheckPeriod seconds of the time given (the first call
    // only notes the time); a playing track that no longer plays ends, and the callback hears 0.
    virtual void Update(float time);
    // Plays the file (sound path) and makes it current, the previous current name going onto the
    // stack → 1; 0 when it cannot be played (the current name and the stack stay).
    virtual int PushAndPlay(const char* name);
    // Stops the current sound and plays the newest name of the stack (nothing when empty).
    virtual void PopAndPlay();
    virtual int GetStackCount() { return int(m_stack.size()); }
    // Starts (not looped) or stops the current sound → the sound system's answer; 0 without one.
    virtual int Resume();
    virtual int Pause();
    // Frees the sound and clears the stack; stopped.
    virtual void StopAll();
    // Rewinds and starts the current sound → 1 (playing); 0 without a sound or when either fails.
    virtual int Restart();
    // 0..255: the factor value / 255 (clamped to 0..1), given to the sound when it changed.
    virtual void SetVolume(int value);
    // 255 x the factor, truncated.
    virtual int GetVolume();
    virtual int GetMaxVolume() { return kMaxVolume; }
    // Installs the end callback (null removes it); the caller keeps it alive meanwhile.
    virtual void SetCallback(IMusicPlayerCallback* callback) { m_callback = callback; }
    // The current sound's length in seconds, 0 without one.
    virtual float GetDuration();
    // Frees the current sound and plays the file from its start (not looped) at the volume →
    // 1 (playing), or 0 when the sound system makes no sound of it (stopped).
    virtual int Play(const char* name);
    // Frees the sound; stopped; the stack stays.
    virtual void Stop();
    // Forgets the sound without freeing it.
    virtual void DropSound() { m_sound = kNoSound; }

    int32_t GetState() const { return m_state; }
    t_sound_id GetSound() const { return m_sound; }
    const std::string& GetCurrentName() const { return m_current; }

private:
    // Takes the game's critical section for one scope.
    class CLock {
    public:
        explicit CLock(CGameBase* game);
        ~CLock();
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

    private:
        CGameBase* m_game;
    };

    // The silent sound system (or none): play requests do nothing.
    bool IsSuspended() const;
    // Releases the current sound (inside the lock).
    void FreeSound();

    CGameBase* m_game;
    CSoundSystem* m_sound_system;
    t_sound_id m_sound = kNoSound;
    IMusicPlayerCallback* m_callback = nullptr;
    int32_t m_state = STATE_STOPPED;
    float m_last_check = -1.0f;  // -1: none yet
    float m_volume = 1.0f;
    std::string m_current;
    std::vector<std::string> m_stack;  // newest last
};
