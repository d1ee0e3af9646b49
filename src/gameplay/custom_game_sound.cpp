// CCustomGame: the sound options the profile sets (each written to its script
// global and applied to the sound system at once when there is one) and the
// game sounds played at the game's own position source.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "foundation/object/sound_emitter.h"
#include "sound/system/music_system.h"
#include "sound/system/sound_system.h"

CSoundSystem* CCustomGame::GetGameSoundSystem()
{
    // Null when there is no core or its sound system is of another type; the callers below then
    // skip the sound call.
    return GetCore() ? dynamic_cast<CSoundSystem*>(GetCore()->GetSoundSystem()) : nullptr;
}

CMusicSystem* CCustomGame::GetGameMusicSystem()
{
    CSoundSystem* sound = GetGameSoundSystem();
    return sound ? sound->GetMusicSystem() : nullptr;
}

void CCustomGame::SetSoundsEnabled(int on)
{
    // The option is stored before the lookup, so it is kept even without a sound system. The mute
    // argument is the inverse of the option: on = 1 passes 0.
    m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_SOUNDS).SetInt(on);
    if (CSoundSystem* sound = GetGameSoundSystem())
        sound->MuteSounds(on ? 0 : 1);
}

void CCustomGame::SetMusicEnabled(int on)
{
    m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_MUSIC).SetInt(on);
    if (CMusicSystem* music = GetGameMusicSystem())
        music->MuteMusic(on ? 0 : 1, 0.0f);
}

void CCustomGame::SetEaxEnabled(int on)
{
    m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_USE_EAX).SetInt(on);
    if (CSoundSystem* sound = GetGameSoundSystem()) {
        if (on)
            sound->EnableEAX();
        else
            sound->DisableEAX();
    }
}

void CCustomGame::SetMasterVolume(float volume)
{
    if (CSoundSystem* sound = GetGameSoundSystem())
        sound->SetVolume(volume);
}

float CCustomGame::GetMasterVolume()
{
    CSoundSystem* sound = GetGameSoundSystem();
    return sound ? sound->GetVolume() : 1.0f;
}

void CCustomGame::SetMusicVolume(float volume)
{
    if (CMusicSystem* music = GetGameMusicSystem())
        music->SetMusicVolume(volume);
}

float CCustomGame::GetMusicVolume()
{
    CMusicSystem* music = GetGameMusicSystem();
    // Needs the music system as well as the sound system; 1.0 stands in when either is absent.
    return music ? music->GetMusicVolume() : 1.0f;
}

void CCustomGame::SetEnvironmentVolume(float volume)
{
    m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_ENVIRONMENT_SOUNDS_VOLUME).SetFloat(volume);
    if (CSoundSystem* sound = GetGameSoundSystem())
        sound->SetEnviVolume(volume);
}

void CCustomGame::SetVoicesVolume(float volume)
{
    m_settings.Var(CCustomGameSettings::CGV_SOUND_OPTION_VOICES_VOLUME).SetFloat(volume);
    if (CSoundSystem* sound = GetGameSoundSystem())
        sound->SetVoicesVolume(volume);
}

int CCustomGame::PlaySoundAt(const char* name, const Vec3& position)
{
    // All game sounds share this one position source, so it has to be moved before the start.
    // PlayGameSound called alone plays wherever the last positioned sound left it.
    m_sound_position.SetPosition(position);
    return PlayGameSound(name);
}

int CCustomGame::PlayGameSound(const char* name)
{
    CSoundSystem* sound = GetGameSoundSystem();
    // A game without sound counts as success, so 0 means that a sound system was there and gave no
    // emitter for the name.
    return !sound || StartGameSound(sound, name) ? 1 : 0;
}

float CCustomGame::PlayTimedSoundAt(const char* name, const Vec3& position)
{
    m_sound_position.SetPosition(position);
    CSoundSystem* sound = GetGameSoundSystem();
    // Here a missing sound system and a failed start look the same to the caller: both give a
    // duration of 0.
    CSoundEmitter* emitter = sound ? StartGameSound(sound, name) : nullptr;
    return emitter ? emitter->GetDuration() : 0.0f;
}

CSoundEmitter* CCustomGame::StartGameSound(CSoundSystem* sound, const char* name)
{
    // The source is passed by address, so it must outlive any use the sound system makes of it.
    // The callers have already checked that sound is not null.
    return sound->PlaySoundShader(name, &m_sound_position, nullptr, 1.0f, 0.0f, 0, nullptr);
}
