// CEngineSound: a vehicle's looping sound id over the core's sound system.
#include "gameobjects/vehicles/engine_sound.h"

#include "core/server/engine_core.h"
#include "sound/system/sound_shader.h"
#include "sound/system/sound_system.h"

// Looks the sound system up through m_core at each call instead of keeping a pointer to it. Create
// fills in m_core and m_id; Play, Pause, SetPosition, SetVolume and Release test m_id against
// kNoSound first, so they do nothing until a Create has succeeded. Release puts m_id back to
// kNoSound, which leaves a second Release nothing to free.
CSoundSystem* CEngineSound::System() const
{
    return m_core ? dynamic_cast<CSoundSystem*>(m_core->GetSoundSystem()) : nullptr;
}

int CEngineSound::Create(CEngineCore* core, const char* shader, const Vec3& position, float min_dist,
                         float max_dist, float volume)
{
    // Must come before m_core changes, because Release reaches the old sound through the core that
    // made it.
    Release();
    m_core = core;
    CSoundSystem* sound = System();
    const CSoundSystem::t_sound_shader* found = sound && shader && *shader ? sound->GetSoundShader(shader) : nullptr;
    const char* wave = found ? found->GetWave(0) : nullptr;
    // Release has already set m_id to kNoSound, so leaving here keeps the object silent.
    if (!wave)
        return 0;
    m_id = sound->CreateSoundEmitter(wave, found->flags);
    if (m_id == kNoSound)
        return 0;
    sound->SetSoundDistances(m_id, min_dist, max_dist);
    sound->SetSoundVolume(m_id, volume);
    sound->SetSoundPitch(m_id, 1.0f);
    sound->SetSoundPosition(m_id, &position);
    return 1;
}

void CEngineSound::Play()
{
    if (CSoundSystem* sound = m_id != kNoSound ? System() : nullptr)
        sound->SetPlaying(m_id, 1, 1);
}

void CEngineSound::Pause()
{
    if (CSoundSystem* sound = m_id != kNoSound ? System() : nullptr)
        sound->SetPlaying(m_id, 0, 0);
}

void CEngineSound::SetPosition(const Vec3& position)
{
    if (CSoundSystem* sound = m_id != kNoSound ? System() : nullptr)
        sound->SetSoundPosition(m_id, &position);
}

void CEngineSound::SetVolume(float volume)
{
    if (CSoundSystem* sound = m_id != kNoSound ? System() : nullptr)
        sound->SetSoundVolume(m_id, volume);
}

void CEngineSound::Release()
{
    if (CSoundSystem* sound = m_id != kNoSound ? System() : nullptr)
        sound->ReleaseSound(m_id);
    m_id = kNoSound;
}
