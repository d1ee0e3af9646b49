/*
 * Forwards each emitter operation to the sound system with the stored id m_sound, so the emitter
 * itself keeps no playback state and m_system has to outlive it.
 */
#include "sound/openal/openal_emitter.h"

#include "sound/openal/openal_sound_system.h"

int COpenALSoundEmitter::SetPosition(const Vec3* position) { return m_system->SetSoundPosition(m_sound, position); }

int COpenALSoundEmitter::SetOrientation(const Vec3* front, const Vec3* up)
{
    return m_system->SetSoundOrientation(m_sound, front, up);
}

int COpenALSoundEmitter::SetCone(float inner, float outer, float outer_gain)
{
    return m_system->SetSoundCone(m_sound, inner, outer, outer_gain);
}

// Reports 1 regardless, as SetSoundVolume's outcome is not looked at.
int COpenALSoundEmitter::SetVolume(float volume)
{
    m_system->SetSoundVolume(m_sound, volume);
    return 1;
}

int COpenALSoundEmitter::SetPitch(float pitch) { return m_system->SetSoundPitch(m_sound, pitch); }

int COpenALSoundEmitter::Play(int loop) { return m_system->SetPlaying(m_sound, 1, loop); }

int COpenALSoundEmitter::Stop() { return m_system->SetPlaying(m_sound, 0, 0); }

// Only marks the sound's record as released and neither stops nor frees anything here; an id
// without a record also gives 1.
int COpenALSoundEmitter::StopAndRelease()
{
    if (COpenALSoundSystem::t_emitter* record = m_system->FindRecord(m_sound))
        record->flags |= COpenALSoundSystem::REC_RELEASED;
    return 1;
}

float COpenALSoundEmitter::GetDuration() { return m_system->GetSoundDuration(m_sound); }

int COpenALSoundEmitter::SetStartOffset(float seconds) { return m_system->SetSoundStartOffset(m_sound, seconds); }
