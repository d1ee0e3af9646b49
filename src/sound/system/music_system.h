// CMusicSystem: the music player's interface as the sound system owns it. The
// sound system makes one through the core's factory "music_system" when it is
// constructed, keeps it only when it is of this class, updates it from its
// tick and deletes it with itself; it plays its tracks through that sound
// system (SetSoundSystem). Scripts reach it through the path element
// "music_sys" under "sndsys". CMusicSystemImpl (sound/music) implements it.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CSoundSystem;

class CMusicSystem : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Follows the music time (the arguments are not used) → 1.
    virtual int Update(float time, float step) = 0;
    // Releases the current and the fading track, unmutes → 1.
    virtual int Stop() = 0;
    // Fades the current track out over fade seconds and starts the named track (an empty or null
    // name only fades out); a BPM below 1 is warned about → 1, or 0 when the track cannot play.
    virtual int PlayMusic(const char* name, float fade, int32_t bpm) = 0;
    // Mutes (flag 1) or unmutes (0) over fade seconds → 1.
    virtual int MuteMusic(int32_t flag, float fade) = 0;
    virtual int IsMusicMuted() = 0;
    // The music volume, applied to the current track at once.
    virtual void SetMusicVolume(float volume) = 0;
    virtual float GetMusicVolume() = 0;

    // The sound system that owns it and plays its tracks (set by that sound system; not owned).
    void SetSoundSystem(CSoundSystem* sound) { m_sound = sound; }
    CSoundSystem* GetSoundSystem() const { return m_sound; }

    int Play(const char* name, float fade, int32_t bpm) { return PlayMusic(name, fade, bpm); }
    int Mute(int32_t flag, float fade) { return MuteMusic(flag, fade); }
    int IsMuted() { return IsMusicMuted(); }
    void SetVolume(float volume) { SetMusicVolume(volume); }
    float GetVolume() { return GetMusicVolume(); }

private:
    CSoundSystem* m_sound = nullptr;
};
