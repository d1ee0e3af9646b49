/*
 * Plays music through two sound ids, m_track for the current track and m_fading_track for the one
 * being replaced. PlayMusic moves the current id to the fading slot, creates the new sound and
 * records when each fade starts and how long it lasts. Update turns those records into volumes and
 * releases the old track when its fade ends, so fades advance only while Update is being called.
 * Muting follows the same split, with MuteMusic storing the flag and times and Update applying
 * them. All stamps come from GetMusicTime, which Update reads too.
 */
#include "sound/music/music_system_impl.h"

#include "core/events/core_event.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "sound/sound_imports.h"
#include "sound/system/sound_system.h"

#include <algorithm>
#include <strings.h>

CRTTI CMusicSystemImpl::ms_rtti("CMusicSystemImpl", sizeof(CMusicSystemImpl), &CMusicSystem::ms_rtti);

namespace {

int RegisterMusicSystem(CEngineCore* core)
{
    return RegisterCoreFactory(core, "music_system", [core] { return new CMusicSystemImpl(core); });
}

[[maybe_unused]] const int g_music_system_impl_registered = AddCoreLink(RegisterMusicSystem);

float Unit(float value) { return std::clamp(value, 0.0f, 1.0f); }

} // namespace

CMusicSystemImpl::CMusicSystemImpl(CEngineCore* core) : m_core(core)
{
    if (m_core)
        m_core->AddEventListener(this);
}

CMusicSystemImpl::~CMusicSystemImpl()
{
    if (m_core)
        m_core->RemoveEventListener(this);
}

float CMusicSystemImpl::GetMusicTime() const
{
    CBaseObject* scene = m_core ? m_core->GetScene() : nullptr;
    ISoundMusicClock* clock = GetSoundMusicClock();
    float time = 0.0f;
    if (scene && clock && clock->GetSceneGameTime(scene, &time))
        return time;
    return m_core ? m_core->GetTime() : 0.0f;
}

void CMusicSystemImpl::Release(t_sound_id* track)
{
    if (*track != kNoSound && GetSoundSystem())
        GetSoundSystem()->ReleaseSound(*track);
    *track = kNoSound;
}

int CMusicSystemImpl::PlayMusic(const char* name, float fade, int32_t bpm)
{
    CSoundSystem* sound = GetSoundSystem();
    const float now = GetMusicTime();
    if (m_track != kNoSound) {
        // There is one fading slot, so a track still fading from an earlier call is cut off here:
        // with A fading and B playing, starting C drops A and fades B.
        Release(&m_fading_track);
        m_fading_track = m_track;
        m_track = kNoSound;
        m_fading_out = 1;
        m_fade_out_start = now;
        m_fade_out_time = m_muted ? 0.0f : fade;
        // Muting gives a fade length of 0, which falls under this limit, so the old track is
        // released here without waiting for Update.
        if (m_fade_out_time < 0.01f) {
            Release(&m_fading_track);
            m_fading_out = 0;
        }
    }
    m_fading_in = 0;
    if (!name || !*name) {
        m_name.clear();
        return 1;
    }
    if (bpm < 1)
        Log("WARNING: PlayMusic(): \"%s\" BPM not specified !", name);
    std::string file = std::string(kSoundFolder) + "\\MUSIC\\" + name;
    if (SplitPath(name).ext.empty())
        file += ".ogg";
    // A missing sound system and a path over kSoundPathMax both end as kNoSound, so past the check
    // below sound is known to be non-null.
    m_track = sound && file.size() <= size_t(kSoundPathMax) ? sound->CreateSoundEmitter2D(file.c_str(), kTrackFlags)
                                                            : kNoSound;
    if (m_track == kNoSound) {
        Error("%s: cannto play music \"%s\"", kWho, file.c_str());
        return 0;
    }
    sound->SetPlaying(m_track, 1, 1);
    m_name = name;
    if (m_muted) {
        sound->SetSoundVolume(m_track, 0.0f);
    } else {
        // Closes any mute window still running, because Update tests that window before the
        // fade-in and would otherwise apply the unmute ramp to the new track.
        m_mute_start = -100.0f;
        m_mute_time = 0.0f;
        if (fade >= 0.01f) {
            sound->SetSoundVolume(m_track, 0.0f);
            m_fading_in = 1;
            m_fade_in_start = now;
            m_fade_in_time = fade;
        }
    }
    return 1;
}

int CMusicSystemImpl::Update(float, float)
{
    CSoundSystem* sound = GetSoundSystem();
    if (!sound)
        return 1;
    const float now = GetMusicTime();
    if (m_fading_track != kNoSound) {
        if (now >= m_fade_out_start + m_fade_out_time) {
            Release(&m_fading_track);
            m_fading_out = 0;
        } else {
            // A 2 s fade begun at 10 gives 0.25 at 11.5, and from 12 on the branch above releases
            // the track.
            const float level = m_fade_out_time > 0.0f ? Unit(1.0f - (now - m_fade_out_start) / m_fade_out_time) : 1.0f;
            sound->SetSoundVolume(m_fading_track, GetMusicVolume() * level);
        }
    }
    if (m_track == kNoSound)
        return 1;
    float volume = GetMusicVolume();
    // The mute ramp outranks the fade-in. With a start of 10 and a length of 0.5, done is 0.25 at
    // 10.125, so the volume factor is 0.75 when muting and 0.25 when unmuting.
    if (now <= m_mute_start + m_mute_time) {
        const float done = m_mute_time > 0.0f ? Unit((now - m_mute_start) / m_mute_time) : 1.0f;
        volume *= m_muted ? 1.0f - done : done;
    } else if (m_muted) {
        volume = 0.0f;
    } else if (m_fading_in) {
        if (now > m_fade_in_start + m_fade_in_time) {
            sound->SetSoundVolume(m_track, GetMusicVolume());
            m_fading_in = 0;
            return 1;
        }
        // The divisor is at least 0.01, since PlayMusic sets m_fading_in only for such fades.
        volume *= Unit((now - m_fade_in_start) / m_fade_in_time);
    }
    sound->SetSoundVolume(m_track, volume);
    return 1;
}

int CMusicSystemImpl::MuteMusic(int32_t flag, float fade)
{
    m_muted = flag;
    m_mute_start = GetMusicTime();
    m_mute_time = fade;
    return 1;
}

int CMusicSystemImpl::Stop()
{
    Release(&m_track);
    Release(&m_fading_track);
    m_fading_out = 0;
    m_fading_in = 0;
    m_mute_start = -100.0f;
    m_mute_time = 0.0f;
    m_muted = 0;
    return 1;
}

void CMusicSystemImpl::SetMusicVolume(float volume)
{
    m_volume = volume;
    if (m_track != kNoSound && GetSoundSystem())
        GetSoundSystem()->SetSoundVolume(m_track, volume);
}

int CMusicSystemImpl::OnNotify(CCoreEvent* event)
{
    if (event && event->Is(CE_ANIM_SEQUENCES_STARTED))
        return MuteMusic(1, kCutSceneFade);
    if (event && event->Is(CE_ANIM_SEQUENCES_STOPPED))
        return MuteMusic(0, kCutSceneFade);
    return CMusicSystem::OnNotify(event);
}

bool CMusicSystemImpl::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* command = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &command) || !command)
        return false;
    const auto invalid = [this] {
        Error("%s: CVarCall : invalid params", kWho);
        return false;
    };
    // True from CVarCall means the command was recognised and run; a failed PlayMusic shows only
    // as false in result item 0, and an empty result tuple drops the answer.
    const auto answer = [&result](int32_t value) {
        if (result.GetSize() >= 1)
            result.SetBool(0, value != 0);
        return true;
    };
    if (strcasecmp(command, "PlayMusic") == 0) {
        const char* name = nullptr;
        float fade = 0.0f;
        if (args.GetSize() < 2 || args.GetItem(0)->tag != CNTuple::TAG_STRING || !args.GetString(0, &name) ||
            !args.GetFloat(1, &fade))
            return invalid();
        int32_t bpm = -1;
        // A missing or non-integer BPM is not an error: it becomes -1, for which PlayMusic logs a
        // warning and still goes on.
        if (args.GetSize() < 3 || args.GetItem(2)->tag != CNTuple::TAG_INT || !args.GetInt(2, &bpm))
            bpm = -1;
        return answer(PlayMusic(name, fade, bpm));
    }
    if (strcasecmp(command, "MuteMusic") == 0) {
        int32_t flag = 0;
        float fade = 0.0f;
        if (args.GetSize() != 2 || args.GetItem(0)->tag != CNTuple::TAG_INT || !args.GetInt(0, &flag) ||
            args.GetItem(1)->tag != CNTuple::TAG_FLOAT || !args.GetFloat(1, &fade))
            return invalid();
        return answer(MuteMusic(flag, fade));
    }
    if (strcasecmp(command, "SetMusicVolume") == 0) {
        float volume = 0.0f;
        if (args.GetSize() < 1 || !args.GetFloat(0, &volume))
            return invalid();
        SetMusicVolume(volume);
        return answer(1);
    }
    if (strcasecmp(command, "GetMusicVolume") == 0) {
        if (result.GetSize() >= 1)
            result.SetFloat(0, GetMusicVolume());
        return true;
    }
    return false;
}
