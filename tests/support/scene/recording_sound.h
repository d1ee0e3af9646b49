// A sound system for the scene's sound tests: the silent back-end that hands
// out ids of its own, records every operation on them as a line ("create
// DATA\SOUNDS\a.wav 2 -> 1", "play 1 1 1", "cone 1 6.283185 6.283185 1"),
// keeps per id whether it plays and answers the duration and the suspended
// flag a test sets.
#pragma once

#include "sound/null/null_sound_system.h"

#include <map>
#include <string>
#include <vector>

namespace scene_support {

class CRecordingSound : public CNULLSoundSystem {
public:
    using CNULLSoundSystem::CNULLSoundSystem;

    int IsNullSystem() override { return 0; }
    int IsMuted() override { return m_suspended; }
    t_sound_id CreateSoundEmitter(const char* wave, uint32_t flags) override;
    t_sound_id CreateSoundEmitter2D(const char* wave, uint32_t flags) override;
    void ReleaseSound(t_sound_id sound) override;
    int SetPlaying(t_sound_id sound, int play, int loop) override;
    int SetSoundPosition(t_sound_id sound, const Vec3* position) override;
    int SetSoundOrientation(t_sound_id sound, const Vec3* front, const Vec3* up) override;
    void SetSoundDistances(t_sound_id sound, float min_dist, float max_dist) override;
    void SetSoundVolume(t_sound_id sound, float volume) override;
    void SetSoundRolloff(t_sound_id sound, float rolloff) override;
    int SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain) override;
    float GetSoundDuration(t_sound_id) override { return m_duration; }
    int IsSoundPlaying(t_sound_id sound) override;
    int RewindSound(t_sound_id sound) override;

    // The lines since the last call, each followed by a line break.
    std::string Take();
    // The ids alive now.
    int32_t LiveCount() const { return int32_t(m_playing.size()); }

    std::vector<std::string> m_lines;
    std::map<t_sound_id, int> m_playing;  // live ids: whether each plays
    int m_suspended = 0;
    int m_refuse = 0;         // creation fails
    float m_duration = 2.0f;  // every sound's length

private:
    t_sound_id Create(const char* kind, const char* wave, uint32_t flags);
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    t_sound_id m_next = 1;
};

}  // namespace scene_support
