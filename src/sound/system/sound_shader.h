// CSoundSystem::t_sound_shader: one sound shader (a virtual sound) as a
// .vsnd_def file describes it: the wave variants to choose from, distances,
// gain and pitch ranges, 2-D or 3-D, streaming and priority flags, the body
// channel it comes from, what AI characters make of it, a subtitle key and
// free annotations. The sound system's shader table owns the records.
#pragma once

#include "foundation/strings/shared_str.h"
#include "foundation/values/value_pair.h"
#include "sound/system/sound_system.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CSoundSystem::t_sound_shader {
    // The distances of a shader that sets none (also those of a new 3-D sound without a shader).
    static constexpr float kDefaultMinDist = 10.0f;
    static constexpr float kDefaultMaxDist = 100.0f;

    CSharedStr name;
    CSharedStr subtitle;          // an LSTR key of the string table
    float min_dist = kDefaultMinDist;
    float max_dist = kDefaultMaxDist;
    float rolloff = 0.5f;         // att
    float gain = 1.0f;
    float rnd_gain[2] = {-1.0f, -1.0f};
    float rnd_freq[2] = {-1.0f, -1.0f};
    float ai_min_dist = -1.0f;
    float ai_max_dist = -1.0f;    // above 0: the AI soundscape hears the sound
    uint32_t ai_kind = 0;         // Crc32 of the AI sound kind's name
    float ai_loudness_at_max = 0.0f;
    float ai_loudness_at_min = 0.0f;
    float subtitle_dist = -1.0f;
    uint32_t flags = 0;           // ESoundFlags
    int32_t channel = SND_CHANNEL_NONE;
    std::vector<CSharedStr> waves;
    std::unique_ptr<CCIDValuePair> annotations;
    uint8_t ai_obstruction_limit = 0;    // no field sets it
    uint8_t ai_obstruction_damping = 0;  // ai_occlusion_att × 255

    // A draw between the two ends of the range (either order) when both are at least 0, else 1.0.
    float GetRandomGain() const;
    float GetRandomPitch() const;
    int32_t GetWaveCount() const { return int32_t(waves.size()); }
    // The wave path, or null out of range.
    const char* GetWave(int32_t index) const;
    // The damping byte / 255 (0 to 1) and the obstruction limit byte × 3 / 255 (0 to 3).
    float GetAIOcclusionAtt() const { return float(ai_obstruction_damping) / 255.0f; }
    float GetAIPassVolume() const { return float(ai_obstruction_limit) * 3.0f / 255.0f; }
    // The annotation as a whole integer → 1; 0 without annotations or such an integer.
    int GetAnnotationInt(const char* key, int32_t* value) const;
    // A shader with neither dimension flag plays as 2-D.
    bool Is3D() const { return (flags & SND_3D) != 0; }
};
