/*
 * Plays a single track through the sound system and reports its end. Play replaces the held sound,
 * while PushAndPlay and PopAndPlay keep the history of names around it. Without a sound, the
 * control calls return before reaching the sound system. Update polls for the end, so without
 * regular calls the callback never fires.
 */
#include "game/music/game_music_player.h"

#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "sound/system/sound_system.h"

#include <algorithm>

CRTTI CGameMusicPlayer::ms_rtti("CGameMusicPlayer", sizeof(CGameMusicPlayer), &CBaseObject::ms_rtti);

CGameMusicPlayer::CLock::CLock(CGameBase* game) : m_game(game) { m_game->EnterCriticalSection(); }

CGameMusicPlayer::CLock::~CLock() { m_game->LeaveCriticalSection(); }

CGameMusicPlayer::CGameMusicPlayer(CGameBase* game)
    : m_game(game), m_sound_system(dynamic_cast<CSoundSystem*>(game->GetCore() ? game->GetCore()->GetSoundSystem()
                                                                               : nullptr))
{
}

CGameMusicPlayer::~CGameMusicPlayer() { Stop(); }

bool CGameMusicPlayer::IsSuspended() const { return !m_sound_system || m_sound_system->IsNullSystem(); }

void CGameMusicPlayer::FreeSound()
{
    if (m_sound != kNoSound)
        m_sound_system->ReleaseSound(m_sound);
    m_sound = kNoSound;
}

void CGameMusicPlayer::Update(float time)
{
    // With calls at 1.00, 1.05 and 1.12, the first only notes the time, the second returns because
    // 0.05 is under the period, and the third checks the sound.
    if (m_last_check >= 0.0f && time - m_last_check < kEndCheckPeriod)
        return;
    const bool first = m_last_check < 0.0f;
    m_last_check = time;
    if (first || m_state != STATE_PLAYING || !m_sound_system)
        return;
    int playing;
    {
        CLock lock(m_game);
        playing = m_sound_system->IsSoundPlaying(m_sound);
    }
    if (playing)
        return;
    // The state changes before the callback, and the lock is already released, so a callback that
    // starts another track keeps its STATE_PLAYING.
    m_state = STATE_ENDED;
    if (m_callback)
        m_callback->OnPlayerEvent(0);
}

int CGameMusicPlayer::Play(const char* name)
{
    if (IsSuspended())
        return 1;
    CLock lock(m_game);
    // FreeSound takes no lock itself, so it runs under the one held here. The old sound goes
    // first: when creation fails, nothing plays and the state is stopped.
    FreeSound();
    m_state = STATE_STOPPED;
    const t_sound_id sound = m_sound_system->CreateSoundEmitter2D(name, kTrackFlags);
    if (sound == kNoSound)
        return 0;
    m_sound = sound;
    m_sound_system->SetSoundVolume(sound, float(GetVolume()) / float(GetMaxVolume()));
    m_sound_system->SetSoundPriority(sound, 1.0f);
    m_sound_system->SetPlaying(sound, 1, 0);
    m_state = STATE_PLAYING;
    return 1;
}

int CGameMusicPlayer::PushAndPlay(const char* name)
{
    if (IsSuspended())
        return 1;
    if (!Play(name))
        return 0;
    // Only a successful start moves the history: playing A then B leaves A on the stack and B
    // current. The first track finds no current name and pushes nothing.
    if (!m_current.empty())
        m_stack.push_back(m_current);
    m_current = name;
    return 1;
}

void CGameMusicPlayer::PopAndPlay()
{
    Stop();
    if (m_stack.empty())
        return;
    m_current = m_stack.back();
    m_stack.pop_back();
    // Play rather than PushAndPlay, which would push the current name again.
    Play(m_current.c_str());
}

int CGameMusicPlayer::Resume()
{
    if (m_sound == kNoSound)
        return 0;
    CLock lock(m_game);
    return m_sound_system->SetPlaying(m_sound, 1, 0);
}

int CGameMusicPlayer::Pause()
{
    if (m_sound == kNoSound)
        return 0;
    CLock lock(m_game);
    return m_sound_system->SetPlaying(m_sound, 0, 0);
}

void CGameMusicPlayer::Stop()
{
    if (m_sound != kNoSound) {
        CLock lock(m_game);
        FreeSound();
    }
    m_state = STATE_STOPPED;
}

void CGameMusicPlayer::StopAll()
{
    Stop();
    m_stack.clear();
}

int CGameMusicPlayer::Restart()
{
    if (m_sound == kNoSound)
        return 0;
    CLock lock(m_game);
    if (!m_sound_system->RewindSound(m_sound) || !m_sound_system->SetPlaying(m_sound, 1, 0))
        return 0;
    m_state = STATE_PLAYING;
    return 1;
}

void CGameMusicPlayer::SetVolume(int value)
{
    // A value of 300 clamps to 1 and -5 to 0. The factor is kept even without a sound, and the
    // next Play applies it.
    const float volume = std::clamp(float(value) / float(kMaxVolume), 0.0f, 1.0f);
    if (volume == m_volume)
        return;
    m_volume = volume;
    if (m_sound == kNoSound)
        return;
    CLock lock(m_game);
    m_sound_system->SetSoundVolume(m_sound, volume);
}

int CGameMusicPlayer::GetVolume() { return int(float(kMaxVolume) * m_volume); }

float CGameMusicPlayer::GetDuration()
{
    if (m_sound == kNoSound)
        return 0.0f;
    CLock lock(m_game);
    return m_sound_system->GetSoundDuration(m_sound);
}
