// COpenALSoundSystem's sound records: creating one-shots and scene sounds,
// releasing them and the operations on one sound. Positions and directions
// are kept in OpenAL axes (y and z swapped); cone angles in degrees.
#include "sound/openal/openal_sound_system.h"

#include "sound/openal/openal_emitter.h"
#include "sound/streaming/snd_stream.h"
#include "sound/system/sound_shader.h"

namespace {

// Cone angles come in as radians and are stored as degrees, the unit of OpenAL's cone attributes:
// 3.1416 passed to SetSoundCone is kept as about 180, and GetSoundCone multiplies by the
// reciprocal below to give the radians back.
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453294f;
// Used as both the minimum and the maximum distance of a 2D one-shot; together with a rolloff of 0
// it leaves the inverse-distance formula at a gain of 1.
constexpr float kFar2D = 999999.0f;

// Swaps the two axes, so (1, 2, 3) becomes (1, 3, 2); applying it twice gives the input back.
Vec3 ToOpenAL(const Vec3& v) { return Vec3(v.x, v.z, v.y); }

} // namespace

// Opens the sound data first and takes a record only once there is something to play, so a path
// that can't be opened uses up no record. On success exactly one of stream and wave is set. The
// record comes back linked but not playing; callers add their flags and start it.
COpenALSoundSystem::t_emitter* COpenALSoundSystem::NewRecord(const char* path, uint32_t flags, bool one_shot)
{
    if (!m_al)
        return nullptr;
    std::unique_ptr<CSndStreamBase> stream;
    t_wave_entry* wave = nullptr;
    if (flags & SND_STREAMING)
        stream = OpenStream(path);
    else
        wave = GetWave(path);
    if (!stream && !wave)
        return nullptr;
    t_sound_id id = kNoSound;
    t_emitter* record = m_records.Alloc(&id);
    if (!record) {
        Error("%s: no room for another sound (%d in use)", kWho, m_records.GetUsedCount());
        // The wave from GetWave has to be given back here, because no record will do it later; a
        // stream is freed by its unique_ptr.
        ReleaseWave(wave);
        return nullptr;
    }
    record->id = id;
    record->wave = wave;
    record->stream = std::move(stream);
    // Replaces the whole flag word, so callers add further flags only after this function returns.
    // It must come before LinkRecord, which picks the counter by REC_ONE_SHOT.
    record->flags = (record->stream ? REC_STREAMING : 0u) | (one_shot ? REC_ONE_SHOT : 0u);
    LinkRecord(record);
    return record;
}

// Appends at the tail, which keeps each list in order of creation. UpdatePlayingSounds walks from
// the head, so older sounds are scored first.
void COpenALSoundSystem::LinkRecord(t_emitter* record)
{
    t_record_list& list = ListOf(*record);
    record->prev = list.last;
    record->next = nullptr;
    (list.last ? list.last->next : list.first) = record;
    list.last = record;
    ++(record->flags & REC_ONE_SHOT ? m_one_shot_count : m_scene_count);
}

// Closes the gap by writing either the neighbour's link or the list's end, which covers the first,
// the last and a sole record without separate cases. REC_ONE_SHOT must be the same as when the
// record was linked, or the wrong counter goes down.
void COpenALSoundSystem::UnlinkRecord(t_emitter* record)
{
    t_record_list& list = ListOf(*record);
    (record->prev ? record->prev->next : list.first) = record->next;
    (record->next ? record->next->prev : list.last) = record->prev;
    // With next cleared, a loop standing on this record can't go on from it. UpdatePlayingSounds
    // therefore gathers finished one-shots first and releases them after its walk.
    record->prev = record->next = nullptr;
    --(record->flags & REC_ONE_SHOT ? m_one_shot_count : m_scene_count);
}

// ApplyParams sends most parameters only for records marked REC_CHANGED. This marks both lists, as
// is needed when a shared value such as global_pitch or m_envi_volume changes, since no setter of
// a single sound would mark them.
void COpenALSoundSystem::FlagAllChanged()
{
    for (t_emitter* record = m_one_shots.first; record; record = record->next)
        record->flags |= REC_CHANGED;
    for (t_emitter* record = m_scene_sounds.first; record; record = record->next)
        record->flags |= REC_CHANGED;
}

float COpenALSoundSystem::RecordDuration(const t_emitter& record) const
{
    if (record.wave)
        return record.wave->wave.duration;
    return record.stream ? record.stream->GetDuration() : 0.0f;
}

// Common end of both one-shot calls. The record must be non-null, fresh from NewRecord and already
// carry its voice or head-relative flags. No channel is taken here; the next UpdatePlayingSounds
// decides whether the sound gets one.
CSoundEmitter* COpenALSoundSystem::StartOneShot(t_emitter* record, const Vec3* position, float min_dist,
                                                float max_dist, float rolloff, float volume, float* duration,
                                                CBaseObject* owner)
{
    const t_sound_id id = record->id;
    record->flags |= REC_CHANGED;
    record->start_time = m_clock;
    record->elapsed = 0.0f;
    if (position)
        SetSoundPosition(id, position);
    SetSoundDistances(id, min_dist, max_dist);
    SetSoundVolume(id, volume);
    SetSoundRolloff(id, rolloff);
    // Must happen before the next update pass: IsFinished takes a streamed record without
    // REC_PLAYING for finished, and the one-shot would be released unheard.
    SetPlaying(id, 1, 0);  // a one-shot never loops
    if (duration)
        *duration = RecordDuration(*record);
    if (record->wave && m_cache_limit_mb != 0)
        CacheWave(record->wave, false);
    // The record keeps the handle so that ReleaseSound can delete it together with the sound.
    record->handle = m_emitters.New(owner, id, this);
    return record->handle;
}

CSoundEmitter* COpenALSoundSystem::PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position,
                                                 float min_dist, float max_dist, float rolloff, float volume,
                                                 float* duration, CBaseObject* owner, int32_t, int)
{
    t_emitter* record = NewRecord(wave, flags, true);
    if (!record)
        return nullptr;
    // REC_VOICE makes GainOf scale the sound by m_voices_volume instead of m_envi_volume.
    if (flags & SND_VOICE)
        record->flags |= REC_VOICE;
    return StartOneShot(record, position, min_dist, max_dist, rolloff, volume, duration, owner);
}

CSoundEmitter* COpenALSoundSystem::PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration,
                                                 int)
{
    t_emitter* record = NewRecord(wave, flags, true);
    if (!record)
        return nullptr;
    // Head-relative sounds skip the distance and occlusion tests in CalcAudibleGain, which answers
    // with their volume alone.
    record->flags |= REC_HEAD_RELATIVE | (flags & SND_VOICE ? REC_VOICE : 0u);
    return StartOneShot(record, nullptr, kFar2D, kFar2D, 0.0f, volume, duration, nullptr);
}

// Makes a scene sound that stays silent until SetPlaying is called. Unlike a one-shot it isn't
// released when it runs out; its record lives until ReleaseSound.
t_sound_id COpenALSoundSystem::CreateSoundEmitter(const char* wave, uint32_t flags)
{
    t_emitter* record = NewRecord(wave, flags, false);
    if (!record)
        return kNoSound;
    record->flags |= REC_CHANGED;
    // Heard near where it plays until its owner says otherwise: the distances of the shader that
    // plays the wave, else a shader's defaults (a record's own minimum of 0 would be silent).
    const t_sound_shader* shader = FindShaderOfWave(wave);
    record->min_dist = shader ? shader->min_dist : t_sound_shader::kDefaultMinDist;
    record->max_dist = shader ? shader->max_dist : t_sound_shader::kDefaultMaxDist;
    if (record->wave && m_cache_limit_mb != 0)
        CacheWave(record->wave, false);
    return record->id;
}

t_sound_id COpenALSoundSystem::CreateSoundEmitter2D(const char* wave, uint32_t flags)
{
    const t_sound_id id = CreateSoundEmitter(wave, flags);
    // REC_MUSIC keeps the sound going while m_muted is set, exempts it from the voice and
    // environment volumes and softens the effect of global_pitch.
    if (t_emitter* record = m_records.Find(id))
        record->flags |= REC_HEAD_RELATIVE | (flags & SND_MUSIC ? REC_MUSIC : 0u);
    return id;
}

void COpenALSoundSystem::ReleaseOneShots()
{
    for (t_emitter* record = m_one_shots.first; record; record = record->next)
        record->flags |= REC_RELEASED;
    // A negative step runs the full pass without advancing any sound's time. The records marked
    // above are collected before the pass scores anything and are gone when it returns.
    UpdatePlayingSounds(-1.0f);
}

// Frees everything the sound holds, in an order that matters: the channel goes first, so that the
// source is stopped and has let go of its buffers before the wave or stream behind them is given
// up.
void COpenALSoundSystem::ReleaseSound(t_sound_id sound)
{
    t_emitter* record = m_records.Find(sound);
    if (!record)
        return;
    const int32_t channel = FindChannelIdx(sound);
    if (channel >= 0)
        FreeChannel(m_channels[size_t(channel)]);
    ReleaseWave(record->wave);
    record->wave = nullptr;
    record->stream.reset();
    // Reads the record's links and flags, so it has to run before Free hands the record back.
    UnlinkRecord(record);
    m_emitters.Delete(record->handle);
    m_records.Free(sound);
}

// Changes only the record; the source follows in the next UpdatePlayingSounds, which gives the
// sound a channel or takes it away. Both bits are rewritten on each call, so play 1 with loop 0
// also ends an earlier looping.
int COpenALSoundSystem::SetPlaying(t_sound_id sound, int play, int loop)
{
    t_emitter* record = m_records.Find(sound);
    if (!record)
        return 0;
    record->flags = (record->flags & ~uint32_t(REC_PLAYING | REC_LOOPING)) | (play ? REC_PLAYING : 0u) |
                    (loop ? REC_LOOPING : 0u);
    // CalcPriority measures freshness from this time, so starting a sound again raises its
    // priority again.
    record->start_time = play ? m_clock : -1.0f;
    record->elapsed = 0.0f;
    if (play && record->stream)
        record->stream->Rewind();
    record->flags |= REC_CHANGED;
    return 1;
}

int COpenALSoundSystem::SetSoundPosition(t_sound_id sound, const Vec3* position)
{
    t_emitter* record = m_records.Find(sound);
    if (!record || !position)
        return 0;
    record->position = ToOpenAL(*position);
    record->flags |= REC_CHANGED;
    return 1;
}

// Refuses the call if either vector is null, so front and up are replaced together or not at all.
int COpenALSoundSystem::SetSoundOrientation(t_sound_id sound, const Vec3* front, const Vec3* up)
{
    t_emitter* record = m_records.Find(sound);
    if (!record || !front || !up)
        return 0;
    record->direction = ToOpenAL(*front);
    record->up = ToOpenAL(*up);
    record->flags |= REC_CHANGED;
    return 1;
}

// Besides shaping the attenuation, max_dist is a hard limit: CalcAudibleGain rejects a positioned
// sound beyond it, and the sound then gets no channel.
void COpenALSoundSystem::SetSoundDistances(t_sound_id sound, float min_dist, float max_dist)
{
    if (t_emitter* record = m_records.Find(sound)) {
        record->min_dist = min_dist;
        record->max_dist = max_dist;
        record->flags |= REC_CHANGED;
    }
}

void COpenALSoundSystem::SetSoundVolume(t_sound_id sound, float volume)
{
    if (t_emitter* record = m_records.Find(sound)) {
        record->volume = volume;
        record->flags |= REC_CHANGED;
    }
}

// The passed value isn't stored; CalcPriority works out the priority from loudness and age.
void COpenALSoundSystem::SetSoundPriority(t_sound_id sound, float)
{
    if (t_emitter* record = m_records.Find(sound))
        record->flags |= REC_CHANGED;
}

void COpenALSoundSystem::SetSoundRolloff(t_sound_id sound, float rolloff)
{
    if (t_emitter* record = m_records.Find(sound)) {
        record->rolloff = rolloff;
        record->flags |= REC_CHANGED;
    }
}

// Answers 0 both for an unknown id and for a record that has neither wave nor stream.
float COpenALSoundSystem::GetSoundDuration(t_sound_id sound)
{
    const t_emitter* record = m_records.Find(sound);
    return record ? RecordDuration(*record) : 0.0f;
}

int COpenALSoundSystem::SetSoundPitch(t_sound_id sound, float pitch)
{
    t_emitter* record = m_records.Find(sound);
    if (!record)
        return 0;
    record->pitch = pitch;
    record->flags |= REC_CHANGED;
    return 1;
}

// A result of 0 can also mean that the id is unknown.
float COpenALSoundSystem::GetSoundPitch(t_sound_id sound)
{
    const t_emitter* record = m_records.Find(sound);
    return record ? record->pitch : 0.0f;
}

int COpenALSoundSystem::SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain)
{
    t_emitter* record = m_records.Find(sound);
    if (!record)
        return 0;
    record->cone_inner = inner * kDegreesPerRadian;
    record->cone_outer = outer * kDegreesPerRadian;
    record->cone_outer_gain = outer_gain;
    record->flags |= REC_CHANGED;
    return 1;
}

// Writes through all three pointers without a test, so none may be null. For an unknown id it
// returns 0 and leaves them untouched.
int COpenALSoundSystem::GetSoundCone(t_sound_id sound, float* inner, float* outer, float* outer_gain)
{
    const t_emitter* record = m_records.Find(sound);
    if (!record)
        return 0;
    *inner = record->cone_inner * kRadiansPerDegree;
    *outer = record->cone_outer * kRadiansPerDegree;
    *outer_gain = record->cone_outer_gain;
    return 1;
}

int COpenALSoundSystem::RewindSound(t_sound_id sound)
{
    t_emitter* record = m_records.Find(sound);
    if (!record)
        return 0;
    Error("%s: rewind currently not supported", kWho);
    record->flags |= REC_CHANGED;
    return 1;
}

// Reports the record's flag, not the state of a source: a sound that is too far away to hold a
// channel still counts as playing. UpdatePlayingSounds clears the flag when a sound that doesn't
// loop runs out.
int COpenALSoundSystem::IsSoundPlaying(t_sound_id sound)
{
    const t_emitter* record = m_records.Find(sound);
    return record && (record->flags & REC_PLAYING) ? 1 : 0;
}

int COpenALSoundSystem::SetSoundStartOffset(t_sound_id sound, float seconds)
{
    t_emitter* record = m_records.Find(sound);
    if (!record)
        return 0;
    // Read only when AssignChannel starts a wave on a source, so it doesn't move a sound already
    // being heard, and REC_CHANGED isn't needed. Values of 0 or less start at the beginning.
    record->start_offset = seconds;
    return 1;
}
