// COpenALSoundSystem's voice management: the update pass that scores the
// playing sounds and gives the channels to the best of them, the audible
// gain and priority, occlusion, sending parameters to a source, and the
// buffer queues of streamed sounds.
#include "sound/openal/openal_sound_system.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/fast_exp.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "platform/eax/eax.h"
#include "sound/streaming/snd_stream.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char* kOpenalVoicesSource = "sndsys_open_al_spat3d";

// The OpenAL format of a stream format (0-3), or 0.
ALenum StreamFormat(int32_t format)
{
    static const ALenum kFormats[] = {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16};
    return format >= 0 && format < 4 ? kFormats[format] : 0;
}

} // namespace

// A wave is finished once its elapsed time passes its duration. A stream's length isn't consulted:
// it counts as finished when REC_PLAYING is off, which UpdatePlayingSounds sees to when
// UpdateStream reports the end.
bool COpenALSoundSystem::IsFinished(const t_emitter& record) const
{
    if ((record.flags & REC_STREAMING) && !(record.flags & REC_PLAYING))
        return true;
    return record.wave && record.wave->wave.duration < record.elapsed;
}

// Works in fixed stages: score the playing sounds, sort them, take channels from those that didn't
// make it, start or refresh the chosen ones, then release finished one-shots. A step of 0 or less
// runs the same stages but lets no time pass.
void COpenALSoundSystem::UpdatePlayingSounds(float step)
{
    CV_PERF_MONITOR("COpenALSoundSystem_UpdatePlayingSounds", "Sound");
    CBaseObject* scene = GetCore() ? GetCore()->GetScene() : nullptr;
    const bool advance = step > 0.0f;
    m_candidates.clear();
    m_release.clear();
    m_occlusion.SetScene(scene);
    m_occlusion.SetTime(m_clock);
    float x, y, z;
    GetListenerPosition(&x, &y, &z);
    m_occlusion.SetListenerPosition(x, y, z);

    for (t_emitter* record = m_one_shots.first; record; record = record->next) {
        if (IsFinished(*record) || (record->flags & REC_RELEASED)) {
            // Only noted here: ReleaseSound unlinks the record and clears the next pointer that
            // this loop still needs.
            m_release.push_back(record);
            continue;
        }
        if ((record->flags & REC_PLAYING) && !AddCandidate(*record, advance ? step : 0.0f))
            break;
    }
    for (t_emitter* record = m_scene_sounds.first; record; record = record->next) {
        if (!(record->flags & REC_PLAYING))
            continue;
        // A scene sound that has run out just stops playing; its record stays so that its owner
        // can start it again. Looping sounds are never ended by their elapsed time.
        if (!(record->flags & REC_LOOPING) && IsFinished(*record)) {
            record->flags &= ~uint32_t(REC_PLAYING);
            continue;
        }
        if (!AddCandidate(*record, advance ? step : 0.0f))
            break;
    }

    // Being stable, the sort keeps equal priorities in walking order: one-shots before scene
    // sounds, and older before newer within each list.
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const t_candidate& a, const t_candidate& b) { return a.priority > b.priority; });
    const size_t n = std::min(m_candidates.size(), m_channels.size());

    m_hearable.clear();
    for (size_t i = 0; i < std::min(n, size_t(kMaxHearable)); ++i) {
        const t_emitter& record = *m_candidates[i].record;
        const float duration = record.wave ? record.wave->wave.duration : 0.0f;
        // Looping waves report the place within the current round: 6 seconds elapsed of a 2.5
        // second wave gives 1.0. Streams report 0.
        m_hearable.push_back({record.id, m_candidates[i].priority,
                              duration > 0.0f ? std::fmod(record.elapsed, duration) : 0.0f});
    }

    std::vector<t_sound_id> chosen(n);
    for (size_t i = 0; i < n; ++i)
        chosen[i] = m_candidates[i].record->id;
    std::sort(chosen.begin(), chosen.end());
    // Channels are freed before any is assigned, so that newcomers find room. With four channels
    // and five candidates, the fifth loses its channel here if it had one, and the loop below can
    // give it to a better sound.
    for (t_channel& channel : m_channels) {
        if (channel.sound != kNoSound && !std::binary_search(chosen.begin(), chosen.end(), channel.sound))
            FreeChannel(channel);
    }
    RebuildChannelIndex();

    for (size_t i = 0; i < n; ++i) {
        t_emitter& record = *m_candidates[i].record;
        const bool streaming = record.flags & REC_STREAMING;
        const int32_t index = FindChannelIdx(record.id);
        // Not on a channel yet, so this sound starts now, on the head of the free list.
        if (index < 0) {
            if (m_free_head < 0)
                continue;
            t_channel& channel = m_channels[size_t(m_free_head)];
            if (streaming)
                StartStream(channel, record);
            else
                AssignChannel(channel, record);
            continue;
        }
        t_channel& channel = m_channels[size_t(index)];
        // A nonzero answer means that the stream has ended. Clearing REC_PLAYING makes IsFinished
        // true for it, so a streamed one-shot is released in the next pass.
        if (streaming && UpdateStream(channel)) {
            FreeChannel(channel);
            record.flags &= ~uint32_t(REC_PLAYING);
            continue;
        }
        // The buffer isn't attached again, because OpenAL refuses to change AL_BUFFER on a playing
        // source.
        ApplyParams(channel.source, record, false, streaming);
    }

    // Nothing refers to these records any more: they were left out of m_candidates, so the loops
    // above didn't touch them.
    for (t_emitter* record : m_release)
        ReleaseSound(record->id);
    m_release.clear();
}

// Returns false only when the list is full, which ends the caller's walk; an inaudible sound is
// left out but still answers true.
bool COpenALSoundSystem::AddCandidate(t_emitter& record, float step)
{
    // Time advances before audibility is tested, so a sound that is out of range or muted still
    // runs out.
    record.elapsed += step;
    if (int32_t(m_candidates.size()) >= kMaxCandidates)
        return false;
    if (const int32_t priority = CalcPriority(record, kPriorityLimit); priority > 0)
        m_candidates.push_back({priority, &record});
    return true;
}

// Half of the score is loudness and half is how recently the sound started. At a gain of 0.5 a
// sound just started scores 0.5 + 0.25 = 0.75 of kFullPriority; one second later freshness is
// about 1 / 4.48 = 0.22 and the score about 0.36. A result of 0 means no channel.
int32_t COpenALSoundSystem::CalcPriority(t_emitter& record, float limit)
{
    if (m_muted && !(record.flags & REC_MUSIC))
        return 0;
    const float gain = CalcAudibleGain(record, limit);
    // Written as a negation so that a NaN gain is rejected as well.
    if (!(gain > 0.0f))
        return 0;
    const float audible = std::min(gain, 1.0f);
    const double age = double(m_clock) - double(record.start_time);
    const double grown = FastExp(1.5 * age);
    // A start time ahead of m_clock makes the age negative. The test avoids dividing by a value
    // close to zero, and the cap keeps freshness at 1 or below.
    const double freshness = grown < 0.001 ? 1.0 : std::min(1.0 / grown, 1.0);
    return int32_t((0.5 * freshness + 0.5 * audible) * kFullPriority);
}

// Estimates the gain at the listener, with -1 for a sound that isn't playing, is out of range or
// is fully blocked. The limit is compared with the squared distance, so it must be given as a
// square too.
float COpenALSoundSystem::CalcAudibleGain(t_emitter& record, float limit)
{
    if (!(record.flags & REC_PLAYING))
        return -1.0f;
    if (record.flags & REC_HEAD_RELATIVE)
        return record.volume;
    const Vec3 offset = Vec3Sub(record.position, m_listener_position);
    const float d2 = Vec3Dot(offset, offset);
    if (limit < d2 || record.max_dist * record.max_dist < d2)
        return -1.0f;
    // The results stay in the record, where ApplyParams reads them later in the pass; scoring
    // therefore has to come before sending parameters.
    CalcOcclusion(record, &record.occlusion, &record.obstruction);
    const float audible = (1.0f - record.occlusion) * (1.0f - record.obstruction);
    if (audible < 0.00001f)
        return -1.0f;
    // A source exactly at the listener would ask for the inverse root of zero, so its distance is
    // set directly.
    const float distance = d2 > 0.0f ? 1.0f / FastInvSqrt(d2) : 0.0f;
    const float clamped =
        distance < record.min_dist ? record.min_dist : (distance > record.max_dist ? record.max_dist : distance);
    // The inverse-distance-clamped model that OpenAL applies too; no reference distance: no
    // attenuation, as in OpenAL.
    const float denominator = (clamped - record.min_dist) * record.rolloff + record.min_dist;
    // With min_dist 2, max_dist 50 and rolloff 1, a sound at distance 10 has a denominator of (10
    // - 2) * 1 + 2 = 10 and a gain of 0.2; anywhere within 2 the gain is 1.
    const float gain = denominator > 0.0f ? record.min_dist / denominator : 1.0f;
    return gain * record.volume * audible;
}

// Both outputs are set to 0 before anything else, so with occlusion switched off the sound counts
// as unblocked. Without EAX the obstruction stays 0 and only the occlusion takes effect. Scale and
// bias can push a factor below 0, which is cut off here; ApplyParams cuts the upper end.
void COpenALSoundSystem::CalcOcclusion(t_emitter& record, float* occlusion, float* obstruction)
{
    *occlusion = 0.0f;
    *obstruction = 0.0f;
    if (!m_occlusions_enabled)
        return;
    // The record holds OpenAL axes, while the occlusion query takes a world position.
    const Vec3 world = m_inverse_axes.TransformPoint(record.position);
    float o = 0.0f;
    float b = 0.0f;
    m_occlusion.CalcOcclusionFactor(record.id, world, &o, &b);
    if (m_eax_enabled) {
        *occlusion = std::max(0.0f, o * m_eax_occlusion_scale + m_eax_occlusion_bias);
        *obstruction = std::max(0.0f, b * m_obstruction_scale + m_obstruction_bias);
    } else {
        *occlusion = std::max(0.0f, o * m_sw_occlusion_scale + m_sw_occlusion_bias);
    }
}

// The voice flag is tested first, so it wins if a record carries both. Music uses its own volume
// unscaled.
float COpenALSoundSystem::GainOf(const t_emitter& record) const
{
    if (record.flags & REC_VOICE)
        return record.volume * m_voices_volume;
    if (record.flags & REC_MUSIC)
        return record.volume;
    return record.volume * m_envi_volume;
}

// Sends a record's state to a source in two parts: the ordinary parameters only while REC_CHANGED
// is set, and occlusion on each call, because it shifts with the listener even if nobody touched
// the sound.
void COpenALSoundSystem::ApplyParams(ALuint source, t_emitter& record, bool attach_buffer, bool streaming)
{
    const COpenALTable& al = *m_al;
    const float gain = GainOf(record);
    if (record.flags & REC_CHANGED) {
        if (attach_buffer && record.wave)
            al.alSourcei(source, AL_BUFFER, ALint(record.wave->wave.buffer));
        al.alSourcef(source, AL_GAIN, gain);
        // Music follows global_pitch only in part. At a global pitch of 0.5 and a scale of 0.6 its
        // factor is 0.5 + 0.6 * 0.5 = 0.8, while other sounds get 0.5. A scale of 0 follows fully
        // and a scale of 1 ignores it.
        const float pitch = record.flags & REC_MUSIC
                                ? record.pitch * (global_pitch + m_music_pitch_scale * (1.0f - global_pitch))
                                : record.pitch * global_pitch;
        al.alSourcef(source, AL_PITCH, pitch);
        al.alSourcef(source, AL_REFERENCE_DISTANCE, record.min_dist);
        al.alSourcef(source, AL_MAX_DISTANCE, record.max_dist);
        al.alSourcef(source, AL_ROLLOFF_FACTOR, record.rolloff);
        al.alSource3f(source, AL_POSITION, record.position.x, record.position.y, record.position.z);
        al.alSource3f(source, AL_DIRECTION, record.direction.x, record.direction.y, record.direction.z);
        al.alSourcef(source, AL_CONE_INNER_ANGLE, record.cone_inner);
        al.alSourcef(source, AL_CONE_OUTER_ANGLE, record.cone_outer);
        al.alSourcef(source, AL_CONE_OUTER_GAIN, record.cone_outer_gain);
        al.alSourcei(source, AL_SOURCE_RELATIVE, record.flags & REC_HEAD_RELATIVE ? AL_TRUE : AL_FALSE);
        // A looping source never reports its queued buffers as processed, so streams leave this
        // alone; they loop by rewinding in UpdateStream.
        if (!streaming)
            al.alSourcei(source, AL_LOOPING, record.flags & REC_LOOPING ? AL_TRUE : AL_FALSE);
        record.flags &= ~uint32_t(REC_CHANGED);
    }
    if (!m_occlusions_enabled)
        return;
    if (m_eax_enabled) {
        // Maps a factor of 0 to 1 onto EAX's scale from 0 down to -10000, so 0.25 is sent as
        // -2500.
        const int32_t occlusion = int32_t(std::clamp(record.occlusion + global_occlusion, 0.0f, 1.0f) * -10000.0f);
        const int32_t obstruction =
            int32_t(std::clamp(record.obstruction + global_obstruction, 0.0f, 1.0f) * -10000.0f);
        m_eax->EAXSet(&kEAX40Source, EAX_SOURCE_OCCLUSION, source, &occlusion, sizeof(occlusion));
        m_eax->EAXSet(&kEAX40Source, EAX_SOURCE_OBSTRUCTION, source, &obstruction, sizeof(obstruction));
    } else {
        // Replaces the gain set above: 0.8 with an occlusion of 0.25 becomes 0.6. Without
        // REC_CHANGED this is the only value sent.
        al.alSourcef(source, AL_GAIN, gain * std::clamp(1.0f - record.occlusion, 0.0f, 1.0f));
    }
}

// Takes the channel out of the free list wherever it stands in it. The link pointer refers to the
// index that leads to the current entry, be it m_free_head or a next_free, so the head needs no
// special case.
void COpenALSoundSystem::HoldChannel(t_channel& channel, t_emitter& record)
{
    for (int32_t* link = &m_free_head; *link >= 0; link = &m_channels[size_t(*link)].next_free) {
        if (*link == channel.index) {
            *link = channel.next_free;
            --m_free_count;
            break;
        }
    }
    channel.next_free = -1;
    channel.sound = record.id;
    // FindChannelIdx relies on this mark to rebuild its index before the next lookup.
    m_channel_index_dirty = true;
}

int COpenALSoundSystem::AssignChannel(t_channel& channel, t_emitter& record)
{
    if (channel.sound != kNoSound)
        return 0;
    // The source may still carry the settings of the sound it played before, so everything is sent
    // anew.
    record.flags |= REC_CHANGED;
    ApplyParams(channel.source, record, true, false);
    // The offset applies to the attached buffer, so it is set after ApplyParams and before
    // playback starts.
    if (record.start_offset > 0.0f)
        m_al->alSourcef(channel.source, AL_SEC_OFFSET, record.start_offset);
    m_al->alSourcePlay(channel.source);
    HoldChannel(channel, record);
    return 1;
}

// Returns 0 for a channel that is already free, which keeps it from entering the free list twice.
int COpenALSoundSystem::FreeChannel(t_channel& channel)
{
    if (channel.sound == kNoSound)
        return 0;
    m_al->alSourceStop(channel.source);
    // Setting buffer 0 also empties a stream's queue, which OpenAL allows only on a stopped
    // source; hence the stop comes first.
    m_al->alSourcei(channel.source, AL_BUFFER, 0);
    t_stream_state& stream = m_streams[size_t(channel.index)];
    if (stream.active) {
        stream.active = false;
        for (auto& chunk : stream.chunks)
            chunk.reset();
        stream.ring_start = 0;
        stream.queued = 0;
    }
    channel.sound = kNoSound;
    // The freed channel becomes the new head, so it is the next one to be handed out.
    channel.next_free = m_free_head;
    m_free_head = channel.index;
    ++m_free_count;
    m_channel_index_dirty = true;
    return 1;
}

// Returns the bytes actually read. Callers take 0 as nothing left and less than chunk_size as a
// reason to stop reading for now.
uint32_t COpenALSoundSystem::ReadChunk(t_stream_state& stream, t_emitter& record, int32_t slot)
{
    uint32_t got = 0;
    record.stream->GetData(stream.chunks[slot].get(), stream.chunk_size, &got);
    return got;
}

void COpenALSoundSystem::QueueChunk(t_channel& channel, t_emitter& record, int32_t slot, uint32_t bytes)
{
    t_stream_state& stream = m_streams[size_t(channel.index)];
    // Clears any earlier error, so that the check below concerns only these two calls.
    m_al->alGetError();
    m_al->alBufferData(stream.buffers[slot], StreamFormat(record.stream->GetFormat()), stream.chunks[slot].get(),
                       ALsizei(bytes), record.stream->GetFrequency());
    m_al->alSourceQueueBuffers(channel.source, 1, &stream.buffers[slot]);
    if (m_al->alGetError() != AL_NO_ERROR)
        AssertFailed(kOpenalVoicesSource, __LINE__);
}

// Allocates the chunks, reads one to three of them ahead, queues them and starts the source. When
// it returns 0 the channel is still free.
int COpenALSoundSystem::StartStream(t_channel& channel, t_emitter& record)
{
    CSndStreamBase* source = record.stream.get();
    if (channel.sound != kNoSound || !source || source->GetSampleSize() <= 0)
        return 0;
    t_stream_state& stream = m_streams[size_t(channel.index)];
    stream.chunk_size = uint32_t(source->GetSampleSize()) * kChunkFrames;
    for (auto& chunk : stream.chunks) {
        chunk.reset(new (std::nothrow) uint8_t[stream.chunk_size]);
        if (!chunk) {
            // A partial set is given up at once, because FreeChannel drops chunks only for a
            // stream marked active.
            for (auto& made : stream.chunks)
                made.reset();
            return 0;
        }
    }
    // A random value of half of 2^32 gives 1 + int(1.5) = 2 chunks. The varying count means that
    // streams begun in the same pass needn't all run out together.
    const int32_t wanted = 1 + int32_t(3.0 * (double(Random()) / 4294967296.0));
    uint32_t bytes[kStreamBuffers] = {};
    int32_t read = 0;
    while (read < wanted) {
        bytes[read] = ReadChunk(stream, record, read);
        if (bytes[read] == 0)
            break;
        ++read;
        if (bytes[read - 1] < stream.chunk_size)
            break;
    }
    record.flags |= REC_CHANGED;
    ApplyParams(channel.source, record, false, true);
    for (int32_t i = 0; i < read; ++i)
        QueueChunk(channel, record, i, bytes[i]);
    // A wave played earlier may have left the source looping, and ApplyParams doesn't reset that
    // for streams.
    m_al->alSourcei(channel.source, AL_LOOPING, AL_FALSE);
    m_al->alSourcePlay(channel.source);
    stream.ring_start = 0;
    stream.queued = read;
    stream.active = true;
    HoldChannel(channel, record);
    return 1;
}

// Takes played buffers off the queue, refills free ones and returns 1 once the stream has ended, 0
// while it goes on. The queued chunks form a ring that begins at ring_start and is queued slots
// long.
int COpenALSoundSystem::UpdateStream(t_channel& channel)
{
    CV_PERF_MONITOR("COpenALSoundSystem_Channel3D_UpdateStreamingSnd", "Sound");
    t_stream_state& stream = m_streams[size_t(channel.index)];
    t_emitter* record = m_records.Find(channel.sound);
    if (!record || !record->stream)
        return 1;
    ALint processed = 0;
    m_al->alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
    processed = std::clamp(processed, 0, stream.queued);
    if (processed > 1)
        Log("%s: WARNING: channel#%d streaming buffer underflow (%d)", kWho, channel.index, processed);
    // OpenAL returns buffers in the order they were queued, which is the ring's order, so the
    // returned names needn't be kept.
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        m_al->alSourceUnqueueBuffers(channel.source, 1, &buffer);
    }
    // With four slots, a start of 3 and two processed buffers, the ring now begins at slot 1.
    stream.ring_start = (stream.ring_start + processed) % kStreamBuffers;
    stream.queued -= processed;
    // Free buffers are filled also when none was played since the last pass, so that a stream
    // that started with one chunk has the next queued before the first runs out; a stream with
    // nothing queued and nothing more to read has finished.
    const int32_t refill = std::min(kStreamBuffers - stream.queued, 2);
    for (int32_t i = 0; i < refill; ++i) {
        const int32_t slot = (stream.ring_start + stream.queued) % kStreamBuffers;
        uint32_t bytes = ReadChunk(stream, *record, slot);
        // A looping stream is rewound and read again into the same slot, so its beginning follows
        // its end without a gap in the queue. If it can't be rewound, it ends like any other.
        if (bytes == 0 && (record->flags & REC_LOOPING) && record->stream->Rewind())
            bytes = ReadChunk(stream, *record, slot);
        if (bytes == 0)
            break;
        QueueChunk(channel, *record, slot, bytes);
        ++stream.queued;
        if (bytes < stream.chunk_size)
            break;
    }
    if (stream.queued == 0)
        return 1;
    ALint state = 0;
    m_al->alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    // A source that used up its queue between two passes stops by itself and has to be started
    // again now that chunks are waiting.
    if (state != AL_PLAYING)
        m_al->alSourcePlay(channel.source);
    return 0;
}

// Collects the occupied channels as pairs of sound and channel index, sorted by sound, for the
// binary search in FindChannelIdx.
void COpenALSoundSystem::RebuildChannelIndex()
{
    m_channel_index.clear();
    for (const t_channel& channel : m_channels) {
        if (channel.sound != kNoSound)
            m_channel_index.emplace_back(channel.sound, channel.index);
    }
    std::sort(m_channel_index.begin(), m_channel_index.end());
    m_channel_index_dirty = false;
}

// Returns the index of the channel that plays the sound, or -1. The index is rebuilt only if a
// channel was taken or freed since the last time.
int32_t COpenALSoundSystem::FindChannelIdx(t_sound_id sound)
{
    CV_PERF_MONITOR("COpenALSoundSystem_FindChannelIdx", "Sound");
    if (m_channel_index_dirty)
        RebuildChannelIndex();
    // Searching with -1, which is below any channel index, lands on the first pair of this sound
    // if there is one.
    auto found = std::lower_bound(m_channel_index.begin(), m_channel_index.end(), std::make_pair(sound, int32_t(-1)));
    if (found == m_channel_index.end() || found->first != sound)
        return -1;
    return found->second;
}
