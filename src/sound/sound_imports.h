// What the sound system needs of later subsystems: small interfaces that they
// fill in at start-up. Tests fill them in themselves.
//
// The imports and who fills them in:
//   ISoundAIHandoff   the game frame, installed with SetSoundAIHandoff: hands the 3-D sound
//                     shaders that AI characters may hear (AI maximum distance above 0) to the
//                     AI soundscape of the current scene. Unset, nothing is handed over.
//   CMusicSystem      the music player registers the factory "music_system" with the core; the
//                     sound system makes and owns one (sound/system/music_system.h)
//   CObjSndSpatialReqHandler, CSndListenerQuery  the core's position sources and listeners
//                     (core/core_imports.h), passed to PlaySoundShader by its callers
#pragma once

#include "sound/system/sound_system.h"

struct Vec3;

class ISoundAIHandoff {
public:
    virtual ~ISoundAIHandoff() = default;
    // A shader's sound starts at the position; source is the object that makes it (or null).
    virtual void OnSoundShaderPlayed(const Vec3& position, const CSoundSystem::t_sound_shader& shader,
                                     CBaseObject* source) = 0;
};

// Installs the hand-off (null: none); the caller keeps it alive while installed.
void SetSoundAIHandoff(ISoundAIHandoff* handoff);
// The installed hand-off, or null.
ISoundAIHandoff* GetSoundAIHandoff();
