// CEngineSound: the looping engine (or idle) sound of a vehicle, one sound id
// of the core's sound system. It is made stopped from the first wave of a
// sound shader with the shader's flags and the vehicle's own distances and
// volume (pitch 1), started looping, paused, moved with the vehicle each frame
// and released by its owner (or when it goes). An empty or unknown shader, a
// shader without waves or a core without a sound system give no sound (id 0),
// and every operation then does nothing. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "sound/sound_types.h"

class CEngineCore;
class CSoundSystem;

class CEngineSound {
public:
    CEngineSound() = default;
    ~CEngineSound() { Release(); }
    CEngineSound(const CEngineSound&) = delete;
    CEngineSound& operator=(const CEngineSound&) = delete;

    // Releases a previous sound, then makes the stopped sound of the shader at the position → 1;
    // 0 without a sound (see above).
    int Create(CEngineCore* core, const char* shader, const Vec3& position, float min_dist, float max_dist,
               float volume);
    // Starts looping / pauses.
    void Play();
    void Pause();
    void SetPosition(const Vec3& position);
    void SetVolume(float volume);
    // Stops and frees the sound.
    void Release();

    t_sound_id GetId() const { return m_id; }

private:
    CSoundSystem* System() const;

    CEngineCore* m_core = nullptr;
    t_sound_id m_id = kNoSound;
};
