/*
 * Turns sound calls into lines of text that a test can compare. Both creation calls go through
 * Create, which allots the id, and the operations write through Line. m_playing is the table of
 * live ids: Create adds an entry, SetPlaying changes it, ReleaseSound removes it, and
 * IsSoundPlaying reads it without leaving a line. Take hands the log over and empties it.
 */
#include "support/scene/recording_sound.h"

#include <cstdarg>
#include <cstdio>

namespace scene_support {

void CRecordingSound::Line(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Output is cut at 511 characters plus the terminator, so a long wave name shortens its line
    // and cannot overrun the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_lines.emplace_back(text);
}

t_sound_id CRecordingSound::Create(const char* kind, const char* wave, uint32_t flags)
{
    // A refused creation uses up no number: after id 1 and a refusal, the next success gets 2. The
    // refusal is recorded as well, with kNoSound as its id.
    const t_sound_id id = m_refuse ? kNoSound : m_next++;
    if (id != kNoSound)
        m_playing[id] = 0;
    Line("%s %s %u -> %u", kind, wave, flags, id);
    return id;
}

t_sound_id CRecordingSound::CreateSoundEmitter(const char* wave, uint32_t flags) { return Create("create", wave, flags); }

t_sound_id CRecordingSound::CreateSoundEmitter2D(const char* wave, uint32_t flags)
{
    return Create("create2d", wave, flags);
}

void CRecordingSound::ReleaseSound(t_sound_id sound)
{
    m_playing.erase(sound);
    Line("release %u", sound);
}

int CRecordingSound::SetPlaying(t_sound_id sound, int play, int loop)
{
    // Indexing the map with an unknown id would insert it and raise LiveCount, so only live ids
    // are updated; the line is written either way.
    if (m_playing.count(sound))
        m_playing[sound] = play;
    Line("play %u %d %d", sound, play, loop);
    return 1;
}

int CRecordingSound::SetSoundPosition(t_sound_id sound, const Vec3* position)
{
    Line("position %u %g %g %g", sound, double(position->x), double(position->y), double(position->z));
    return 1;
}

int CRecordingSound::SetSoundOrientation(t_sound_id sound, const Vec3* front, const Vec3* up)
{
    Line("orientation %u %g %g %g / %g %g %g", sound, double(front->x), double(front->y), double(front->z),
         double(up->x), double(up->y), double(up->z));
    return 1;
}

void CRecordingSound::SetSoundDistances(t_sound_id sound, float min_dist, float max_dist)
{
    Line("distances %u %g %g", sound, double(min_dist), double(max_dist));
}

void CRecordingSound::SetSoundVolume(t_sound_id sound, float volume) { Line("volume %u %g", sound, double(volume)); }

void CRecordingSound::SetSoundRolloff(t_sound_id sound, float rolloff)
{
    Line("rolloff %u %g", sound, double(rolloff));
}

int CRecordingSound::SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain)
{
    // The first two values get seven significant digits, so a full turn in radians reads 6.283185
    // where a plain %g would give 6.28319.
    Line("cone %u %.7g %.7g %g", sound, double(inner), double(outer), double(outer_gain));
    return 1;
}

int CRecordingSound::IsSoundPlaying(t_sound_id sound)
{
    // A lookup with find adds no entry, and a released or unknown id counts as not playing.
    auto found = m_playing.find(sound);
    return found != m_playing.end() && found->second;
}

int CRecordingSound::RewindSound(t_sound_id sound)
{
    Line("rewind %u", sound);
    return 7;
}

std::string CRecordingSound::Take()
{
    std::string all;
    for (const std::string& line : m_lines)
        all += line + "\n";
    m_lines.clear();
    return all;
}

}  // namespace scene_support
