// COpenALSoundEmitter: the handle of a one-shot sound of the OpenAL back-end.
// Each operation goes to the back-end with the emitter's sound id; the
// back-end makes and deletes emitters on its free list, and the base
// destructor then unregisters the handle, so held references resolve to
// nothing once the sound is released.
#pragma once

#include "foundation/object/sound_emitter.h"
#include "sound/sound_types.h"

class COpenALSoundSystem;

class COpenALSoundEmitter : public CSoundEmitter {
public:
    COpenALSoundEmitter(const CBaseObject* owner, t_sound_id sound, COpenALSoundSystem* system)
        : CSoundEmitter(owner), m_sound(sound), m_system(system)
    {
    }

    int SetPosition(const Vec3* position) override;
    int SetOrientation(const Vec3* front, const Vec3* up) override;
    int SetCone(float inner, float outer, float outer_gain) override;
    // Always 1.
    int SetVolume(float volume) override;
    int SetPitch(float pitch) override;
    int Play(int loop) override;
    int Stop() override;
    // Flags the sound released: the next update frees it (and so stops it) → 1.
    int StopAndRelease() override;
    // The wave's duration, else the stream's, else 0.0.
    float GetDuration() override;
    int SetStartOffset(float seconds) override;
    uint32_t GetSoundId() override { return m_sound; }

private:
    t_sound_id m_sound;
    COpenALSoundSystem* m_system;
};
