// CHelicopter: the engine sound, made stopped at OnCreate, moved with the
// helicopter, started by orders and "EnableSound".
#include "gameobjects/vehicles/helicopter.h"

void CHelicopter::CreateEngineSound()
{
    // The old sound goes first, so a repeated call replaces it, and m_sound_playing starts again
    // from 0.
    ReleaseEngineSound();
    const char* shader = m_engine_sound_id.AsString();
    if (shader && *shader)
        m_engine_sound.Create(GetCore(), shader, GetWorldMatrix().GetTranslation(), m_engine_sound_minr.AsFloat(),
                              m_engine_sound_maxr.AsFloat(), m_engine_sound_volume.AsFloat());
}

void CHelicopter::ReleaseEngineSound()
{
    m_engine_sound.Release();
    m_sound_playing = 0;
}

void CHelicopter::MoveEngineSound() { m_engine_sound.SetPosition(GetWorldMatrix().GetTranslation()); }

int CHelicopter::EnableSound(int on)
{
    // Without a sound the flag stays untouched and the caller gets 0.
    if (m_engine_sound.GetId() == kNoSound)
        return 0;
    // Any nonzero request is stored as 1; WriteObject saves this flag.
    m_sound_playing = on ? 1 : 0;
    if (on)
        m_engine_sound.Play();
    else
        m_engine_sound.Pause();
    return 1;
}
