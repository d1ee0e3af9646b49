// CA3DSoundSystem's operations on one sound, each on the sound's A3D source
// with the back-end's clamps, and the one-shot emitter that forwards to them.
#include "sound/a3d/a3d_sound_system.h"

#include "foundation/math/vec3.h"

#include <algorithm>

namespace {

// Carries out the requests made on a single sound. Each operation of the system looks the id up in
// m_records and, if the sound exists, hands the values, clamped or converted where needed, to its
// A3D voice; for an unknown id it changes nothing and returns zero if it returns a value. The
// emitter class keeps an id rather than a voice and reaches the sound through the system.
constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 0.017453294f;
constexpr float kMinDistance = 0.001f;
constexpr float kMaxDistance = 1e9f;
constexpr float kMaxDistanceMargin = 0.01f;
constexpr float kMaxPitch = 999.0f;
constexpr float kMaxConeAngle = 9999.0f;

} // namespace

int CA3DSoundSystem::SetPlaying(t_sound_id sound, int play, int loop)
{
    t_record* record = m_records.Find(sound);
    if (!record)
        return 0;
    if (play)
        record->source->Play(loop);
    else
        record->source->Stop();
    // Tells that the sound exists, not that A3D carried the call out.
    return 1;
}

int CA3DSoundSystem::SetSoundPosition(t_sound_id sound, const Vec3* position)
{
    t_record* record = m_records.Find(sound);
    // The position must not be null when the sound exists; PlayOneShot3D tests it before calling.
    return record && record->source->SetPosition(position->x, position->y, position->z) >= 0;
}

int CA3DSoundSystem::SetSoundOrientation(t_sound_id sound, const Vec3* front, const Vec3* up)
{
    t_record* record = m_records.Find(sound);
    return record && record->source->SetOrientation(front->x, front->y, front->z, up->x, up->y, up->z) >= 0;
}

void CA3DSoundSystem::SetSoundDistances(t_sound_id sound, float min_dist, float max_dist)
{
    if (t_record* record = m_records.Find(sound)) {
        // A minimum above the maximum is lowered to it, and the far distance gets the margin on
        // top: 20 and 10 become 10 and 10.01, while 0 and 50 become 0.001 and 50.01.
        const float near = std::clamp(std::min(min_dist, max_dist), kMinDistance, kMaxDistance);
        const float far = std::clamp(max_dist, kMinDistance, kMaxDistance);
        record->source->SetDistances(near, far + kMaxDistanceMargin);
    }
}

void CA3DSoundSystem::SetSoundVolume(t_sound_id sound, float volume)
{
    if (t_record* record = m_records.Find(sound))
        record->source->SetGain(std::clamp(volume, 0.0f, 1.0f));
}

void CA3DSoundSystem::SetSoundPriority(t_sound_id sound, float priority)
{
    if (t_record* record = m_records.Find(sound))
        record->source->SetPriority(priority);
}

void CA3DSoundSystem::SetSoundRolloff(t_sound_id sound, float rolloff)
{
    if (t_record* record = m_records.Find(sound))
        record->source->SetRolloff(rolloff);
}

float CA3DSoundSystem::GetSoundLevel(t_sound_id sound)
{
    t_record* record = m_records.Find(sound);
    // This is the same level that ReleaseEndedOneShots compares with kInaudibleLevel.
    return record ? record->source->GetAudibility() : 0.0f;
}

float CA3DSoundSystem::GetSoundDuration(t_sound_id sound)
{
    t_record* record = m_records.Find(sound);
    if (!record)
        return 0.0f;
    // A compressed stream is asked for its length, because its byte size does not follow from the
    // sample format.
    if (record->flags & REC_MP3)
        return record->source->GetStreamDuration();
    const t_a3d_format format = record->source->GetFormat();
    // Two channels of 16 bits at 44100 Hz make 2 * 16 / 8 * 44100 = 176400 bytes per second, so
    // 352800 bytes last 2.0 seconds. The test below keeps a zero field from causing a division by
    // zero.
    const float bytes_per_second = float(format.channels) * float(format.bits) / 8.0f * float(format.rate);
    return bytes_per_second > 0.0f ? float(record->source->GetSize()) / bytes_per_second : 0.0f;
}

int CA3DSoundSystem::SetSoundPitch(t_sound_id sound, float pitch)
{
    t_record* record = m_records.Find(sound);
    return record && record->source->SetPitch(std::clamp(pitch, 0.0f, kMaxPitch)) >= 0;
}

float CA3DSoundSystem::GetSoundPitch(t_sound_id sound)
{
    t_record* record = m_records.Find(sound);
    return record ? record->source->GetPitch() : 0.0f;
}

int CA3DSoundSystem::SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain)
{
    t_record* record = m_records.Find(sound);
    if (!record)
        return 0;
    // Angles come in as radians and leave as degrees. The inner angle cannot exceed the outer one:
    // 2.0 and 1.0 become 1.0 and 1.0, passed on as about 57.3 each. The outer gain goes through
    // unclamped.
    const float in = std::clamp(std::min(inner, outer), 0.0f, kMaxConeAngle);
    const float out = std::clamp(outer, 0.0f, kMaxConeAngle);
    record->source->SetCone(in * kRadToDeg, out * kRadToDeg, outer_gain);
    return 1;
}

int CA3DSoundSystem::GetSoundCone(t_sound_id sound, float* inner, float* outer, float* outer_gain)
{
    t_record* record = m_records.Find(sound);
    // The voice writes degrees into the caller's variables, which are then converted in place, so
    // the angle pointers must not be null. When 0 is returned, no conversion has taken place.
    if (!record || record->source->GetCone(inner, outer, outer_gain) < 0)
        return 0;
    *inner *= kDegToRad;
    *outer *= kDegToRad;
    return 1;
}

int CA3DSoundSystem::RewindSound(t_sound_id sound)
{
    t_record* record = m_records.Find(sound);
    return record && record->source->Rewind() >= 0;
}

int CA3DSoundSystem::IsSoundPlaying(t_sound_id sound)
{
    t_record* record = m_records.Find(sound);
    return record && record->source->IsPlaying();
}

int CA3DSoundEmitter::SetPosition(const Vec3* position) { return m_system->SetSoundPosition(m_sound, position); }

int CA3DSoundEmitter::SetOrientation(const Vec3* front, const Vec3* up)
{
    return m_system->SetSoundOrientation(m_sound, front, up);
}

int CA3DSoundEmitter::SetCone(float inner, float outer, float outer_gain)
{
    return m_system->SetSoundCone(m_sound, inner, outer, outer_gain);
}

int CA3DSoundEmitter::SetVolume(float volume)
{
    m_system->SetSoundVolume(m_sound, volume);
    // The result is 1 even if the id names no sound, since SetSoundVolume reports nothing.
    return 1;
}

int CA3DSoundEmitter::SetPitch(float pitch) { return m_system->SetSoundPitch(m_sound, pitch); }

int CA3DSoundEmitter::Play(int loop) { return m_system->SetPlaying(m_sound, 1, loop); }

int CA3DSoundEmitter::Stop() { return m_system->SetPlaying(m_sound, 0, 0); }

int CA3DSoundEmitter::StopAndRelease()
{
    // Only marks the sound. Releasing it here would delete this emitter in the middle of its own
    // call, so that is left to ReleaseEndedOneShots, which the system's Update runs.
    if (CA3DSoundSystem::t_record* record = m_system->FindRecord(m_sound))
        record->flags |= CA3DSoundSystem::REC_RELEASED;
    return 1;
}

float CA3DSoundEmitter::GetDuration() { return 0.0f; }
