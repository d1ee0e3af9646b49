// CMusicSystemImpl ("music_system"): the game's music. One track at a time
// plays as a looping, streamed, head-relative music sound of the sound system
// that owns this object; a new track fades in while the previous one fades
// out; everything follows the music volume; muting fades over its own time,
// and a cut-scene (the core events AnimSequencesStarted and
// AnimSequencesStopped) fades the music out and back over 0.5 s. Time is the
// music clock: the game time of the core's current scene (sound_imports.h),
// else the core's time. It listens to core events from construction to
// destruction. Main thread only.
#pragma once

#include "sound/sound_types.h"
#include "sound/system/music_system.h"

#include <string>

class CEngineCore;

class CMusicSystemImpl : public CMusicSystem {
    CV_DECLARE_RTTI()

public:
    // Track flags: streaming, 2-D, A3D streaming, music, high priority.
    static constexpr uint32_t kTrackFlags = SND_STREAMING | SND_2D | SND_A3D_STREAMING | SND_MUSIC | SND_HIGH_PRIORITY;
    static constexpr float kCutSceneFade = 0.5f;
    static constexpr const char* kWho = "CMusicSystemImpl";

    // Registers with the core's event listeners.
    explicit CMusicSystemImpl(CEngineCore* core);
    // Unregisters; the tracks go with the sound system.
    ~CMusicSystemImpl() override;
    CMusicSystemImpl(const CMusicSystemImpl&) = delete;
    CMusicSystemImpl& operator=(const CMusicSystemImpl&) = delete;

    // The fades and the mute at the music time → 1.
    int Update(float time, float step) override;
    // Releases both tracks, unmutes → 1.
    int Stop() override;
    // "DATA\SOUNDS\MUSIC\<name>" (".ogg" added without an extension), looping; the current track
    // fades out (at once when muted or fade < 0.01) → 1; an empty name only fades out → 1; 0 with
    // "cannto play music" when the track cannot be created. A BPM below 1 is warned about.
    int PlayMusic(const char* name, float fade, int32_t bpm) override;
    int MuteMusic(int32_t flag, float fade) override;
    int IsMusicMuted() override { return m_muted; }
    void SetMusicVolume(float volume) override;
    float GetMusicVolume() override { return m_volume; }

    // The cut-scene events mute and unmute over 0.5 s; others are passed on.
    int OnNotify(CCoreEvent* event) override;
    // "PlayMusic" (string, float, optional int BPM), "MuteMusic" (int, float), "SetMusicVolume"
    // (float), "GetMusicVolume" → 1 with the answer in item 0; wrong parameters are reported
    // ("CVarCall : invalid params") → 0; other names → 0.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;

    // The music time: the game time of the core's current scene, else the core's time.
    float GetMusicTime() const;
    t_sound_id GetCurrentTrack() const { return m_track; }
    t_sound_id GetFadingTrack() const { return m_fading_track; }
    const std::string& GetTrackName() const { return m_name; }

private:
    void Release(t_sound_id* track);

    CEngineCore* m_core;
    t_sound_id m_track = kNoSound;
    std::string m_name;
    float m_volume = 1.0f;
    int m_fading_out = 0;
    float m_fade_out_start = 0.0f;
    float m_fade_out_time = 0.0f;
    t_sound_id m_fading_track = kNoSound;
    int m_fading_in = 0;
    float m_fade_in_start = 0.0f;
    float m_fade_in_time = 0.0f;
    int m_muted = 0;
    float m_mute_start = -100.0f;
    float m_mute_time = 0.0f;
};
