/*
 * Answers queries on a loaded sound shader: random gain and pitch, wave paths and annotations.
 */
#include "sound/system/sound_shader.h"

#include "foundation/random/mt_random.h"

#include <algorithm>

namespace {

float DrawInRange(const float range[2])
{
    // The default range of -1 to -1 ends here, giving the neutral factor 1.0.
    if (range[0] < 0.0f || range[1] < 0.0f)
        return 1.0f;
    // Ordering the ends lets a range written as 1.2 0.8 draw between 0.8 and 1.2.
    return RandRange(std::min(range[0], range[1]), std::max(range[0], range[1]));
}

} // namespace

float CSoundSystem::t_sound_shader::GetRandomGain() const { return DrawInRange(rnd_gain); }

float CSoundSystem::t_sound_shader::GetRandomPitch() const { return DrawInRange(rnd_freq); }

const char* CSoundSystem::t_sound_shader::GetWave(int32_t index) const
{
    return index >= 0 && index < GetWaveCount() ? waves[size_t(index)].GetTextOrEmpty() : nullptr;
}

int CSoundSystem::t_sound_shader::GetAnnotationInt(const char* key, int32_t* value) const
{
    return annotations ? annotations->GetInt(key, value) : 0;
}
