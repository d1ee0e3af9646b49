// CA3DSoundSystem's sounds: samples shared by key, their sources and
// duplicates, the one-shot list and its limits, the sample cache and the
// release of sounds and samples.
#include "sound/a3d/a3d_sound_system.h"

#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/os/timer.h"
#include "sound/system/sound_paths.h"

#include <cstdio>
#include <strings.h>

namespace {

// Creates, shares, caches and frees sounds and their samples. CreateSoundEmitter finds or loads a
// sample by key, gives the sound a voice and stores both in a record. The one-shot calls go
// through StartOneShot, set up and start the voice, and may put the sample into the cache. A
// sample lives by its reference count, to which each sound and the cache add one. ReleaseSound
// undoes a creation, and ReleaseEndedOneShots calls it for one-shots that are over.
constexpr int32_t kMaxReleasedPerUpdate = 512;
constexpr int kMax2DOneShots = 32;
constexpr int32_t k2DRenderMode = 32;

bool IsCompressedStream(const std::string& path)
{
    // The dot must belong to the file name: in "music.mp3\intro" a separator follows the last dot,
    // so there is no extension. Case is ignored, so "A.MP3" counts as compressed.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos)
        return false;
    const char* ext = path.c_str() + dot;
    return strcasecmp(ext, ".mp3") == 0 || strcasecmp(ext, ".mus") == 0;
}

float PriorityOf(uint32_t flags)
{
    return flags & SND_HIGH_PRIORITY ? 1.0f : flags & SND_MIDDLE_PRIORITY ? 0.75f : 0.5f;
}

} // namespace

CA3DSoundSystem::t_sample* CA3DSoundSystem::FindSample(const std::string& key)
{
    const auto it = m_samples.find(key);
    return it == m_samples.end() ? nullptr : it->second;
}

CA3DSoundSystem::t_sample* CA3DSoundSystem::LoadSample(const char* path, const std::string& key, uint32_t flags)
{
    IA3dVoice* source = nullptr;
    t_a3d_result result = m_a3d->NewVoice(flags & SND_2D ? 1 : 0, &source);
    if (result < 0) {
        Error("%s: %s : \"%s\"", "CA3DSoundSystem::CreateSoundEmitter():", A3dErrorName(result), path);
        return nullptr;
    }
    const std::string file = SoundFilePath(path);
    const double start = GetTimeSec();
    if (flags & SND_STREAMING) {
        if (source->OpenStream(GetCore() ? GetCore()->GetFileSystem() : nullptr, file.c_str()) < 0) {
            Error("%s: cannot open \"%s\"", "CA3DSoundSystem::CreateSoundEmitter()", file.c_str());
            source->Release();
            return nullptr;
        }
    } else {
        int32_t size = 0;
        // A file that yields no bytes is reported as a format error. The buffer is freed at the
        // end of this branch, right after the voice has loaded from it.
        std::unique_ptr<uint8_t[]> bytes = GetCore() ? GetCore()->LoadFile(file.c_str(), &size) : nullptr;
        result = bytes ? source->LoadWave(bytes.get(), size) : kA3dIncorrectFormat;
        if (result < 0) {
            Error("%s: %s : \"%s\"", "CA3DSoundSystem::CreateSoundEmitter():", A3dErrorName(result), file.c_str());
            source->Release();
            return nullptr;
        }
    }
    if (m_cfg_monitor_io.AsInt() > 0)
        Log(flags & SND_STREAMING ? "Streaming wave \"%s\" loaded in %.3f second(s)" : "Wave \"%s\" loaded in %.3f second(s)",
            file.c_str(), GetTimeSec() - start);
    const t_a3d_format format = source->GetFormat();
    if (m_cfg_verbose.AsInt() > 0)
        Log("Loaded wave \"%s\", size %d kB, channels %d, freq %d, bits %d", file.c_str(), source->GetSize() / 1024,
            format.channels, format.rate, format.bits);
    // The new sample starts with the caller's reference. Its key must not be in m_samples yet, or
    // the older entry would be lost; CreateSoundEmitter looks it up first.
    t_sample* sample = new t_sample{key, 1, source->GetSize(), source, false};
    m_samples[key] = sample;
    return sample;
}

t_sound_id CA3DSoundSystem::CreateSoundEmitter(const char* wave, uint32_t flags)
{
    if (!m_a3d || !wave)
        return kNoSound;
    std::string key = wave;
    const bool compressed = IsCompressedStream(key);
    if (compressed) {
        if (!(flags & SND_STREAMING)) {
            Error("currently MP3 files must be streamed (\"%s\")", wave);
            return kNoSound;
        }
        flags |= SND_A3D_STREAMING;
    }
    // Such a sound plays its sample's own voice and cannot share it, so the counter makes the key
    // unique: at 4, "a.mp3" becomes "a.mp3_4". The file is still opened under the plain wave name.
    // An underscore, a sign and ten digits fit in the 16 bytes.
    if (flags & SND_A3D_STREAMING) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "_%d", m_stream_counter++);
        key += suffix;
    }
    t_sample* sample = FindSample(key);
    if (sample)
        ++sample->ref_count;
    else if (!(sample = LoadSample(wave, key, flags)))
        return kNoSound;

    t_record record;
    record.sample = sample;
    // REC_OWNS_SOURCE makes ReleaseSound leave the voice to ReleaseSample. Without it the same
    // voice would be released twice, once for the sound and once for the sample.
    if (flags & SND_A3D_STREAMING) {
        record.source = sample->source;
        record.flags = REC_OWNS_SOURCE | (compressed ? REC_MP3 : 0u);
    } else {
        const t_a3d_result result = sample->source->Duplicate(&record.source);
        if (result < 0) {
            Error("%s: %s : \"%s\"", "CA3DSoundSystem::CreateSoundEmitter():", A3dErrorName(result), wave);
            ReleaseSample(sample);
            return kNoSound;
        }
    }
    if (!(flags & SND_2D))
        record.source->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    record.source->SetGain(1.0f);
    t_sound_id id = kNoSound;
    t_record* slot = m_records.Alloc(&id);
    if (!slot) {
        // The sound table is full: what this sound took goes back.
        Error("%s: no room for another sound (%d in use) : \"%s\"", "CA3DSoundSystem::CreateSoundEmitter():",
              m_records.GetUsedCount(), wave);
        if (!(record.flags & REC_OWNS_SOURCE))
            record.source->Release();
        ReleaseSample(sample);
        return kNoSound;
    }
    *slot = record;
    if (flags & kOneShotFlag) {
        slot->flags |= REC_ONE_SHOT;
        m_one_shots.push_back(id);
    }
    return id;
}

t_sound_id CA3DSoundSystem::CreateSoundEmitter2D(const char* wave, uint32_t flags)
{
    const t_sound_id id = CreateSoundEmitter(wave, flags | SND_2D);
    if (t_record* record = m_records.Find(id))
        record->source->SetRenderMode(k2DRenderMode);
    return id;
}

t_sound_id CA3DSoundSystem::StartOneShot(const char* wave, uint32_t flags, int limit, bool two_d, float* duration)
{
    // Cleared first, so that every refusal below leaves 0.0 and not the caller's old value.
    if (duration)
        *duration = 0.0f;
    const std::string path = SoundFilePath(wave);
    if (path.empty() || !m_a3d)
        return kNoSound;
    if ((flags & SND_STREAMING) && m_cfg_verbose.AsInt() > 0)
        Log("Play streaming sound \"%s\"", path.c_str());
    // High-priority sounds start however many one-shots are alive.
    if (!(flags & SND_HIGH_PRIORITY) && GetOneShotCount() > limit)
        return kNoSound;
    const t_sound_id id = two_d ? CreateSoundEmitter2D(path.c_str(), flags | kOneShotFlag)
                                : CreateSoundEmitter(path.c_str(), flags | kOneShotFlag);
    if (t_record* record = m_records.Find(id))
        record->source->SetPriority(PriorityOf(flags));
    return id;
}

CSoundEmitter* CA3DSoundSystem::PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position,
                                              float min_dist, float max_dist, float rolloff, float volume,
                                              float* duration, CBaseObject* owner, int32_t, int)
{
    const t_sound_id id = StartOneShot(wave, flags, m_cfg_max_one_shots.AsInt(), false, duration);
    t_record* record = m_records.Find(id);
    if (!record)
        return nullptr;
    if (position)
        SetSoundPosition(id, position);
    SetSoundDistances(id, min_dist, max_dist);
    SetSoundVolume(id, volume);
    SetSoundPriority(id, PriorityOf(flags));
    // The loop argument of this call is ignored: a one-shot plays once, so that
    // ReleaseEndedOneShots can find it ended.
    SetPlaying(id, 1, 0);
    SetSoundRolloff(id, rolloff);
    if (duration)
        *duration = GetSoundDuration(id);
    // Streamed samples stay out, as their numbered key is not asked for again. For the others the
    // cache takes its reference while the sound still holds one, so the wave stays loaded after
    // the sound has gone.
    if (!(record->flags & REC_OWNS_SOURCE))
        CacheSample(record->sample);
    record->emitter = m_emitters.New(owner, id, this);
    return record->emitter;
}

CSoundEmitter* CA3DSoundSystem::PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration, int)
{
    const t_sound_id id = StartOneShot(wave, flags, kMax2DOneShots, true, duration);
    t_record* record = m_records.Find(id);
    if (!record)
        return nullptr;
    SetSoundVolume(id, volume);
    SetSoundPriority(id, PriorityOf(flags));
    SetPlaying(id, 1, 0);
    if (duration)
        *duration = GetSoundDuration(id);
    if (!(record->flags & REC_OWNS_SOURCE) && (flags & SND_HIGH_PRIORITY))
        CacheSample(record->sample);
    record->emitter = m_emitters.New(nullptr, id, this);
    return record->emitter;
}

void CA3DSoundSystem::CacheSample(t_sample* sample)
{
    // The sample is already counted and referenced, so only its place in the order changes.
    if (sample->cached) {
        m_cache.remove(sample);
        m_cache.push_front(sample);
        return;
    }
    // Evicts from the back until the sample fits. With a budget of 3145728 and 3000000 bytes
    // cached, a sample of 200000 would make 3200000, so the oldest goes. An evicted sample that a
    // sound still uses only loses the cache's reference. A sample larger than the whole budget
    // empties the cache and is then turned away by the test after the loop.
    while (m_cache_budget < m_cache_bytes + sample->size && !m_cache.empty()) {
        t_sample* oldest = m_cache.back();
        m_cache.pop_back();
        oldest->cached = false;
        m_cache_bytes -= oldest->size;
        ReleaseSample(oldest);
    }
    if (m_cache_budget < m_cache_bytes + sample->size)
        return;
    ++sample->ref_count;
    sample->cached = true;
    m_cache.push_front(sample);
    m_cache_bytes += sample->size;
}

void CA3DSoundSystem::ReleaseSample(t_sample* sample)
{
    if (!sample || --sample->ref_count > 0)
        return;
    sample->source->Stop();
    sample->source->Release();
    // The key is read from the sample itself, so the delete has to come after this.
    m_samples.erase(sample->key);
    delete sample;
}

void CA3DSoundSystem::ReleaseEndedOneShots()
{
    int32_t visited = 0;
    // The limit counts the one-shots looked at, kept ones included, starting with the oldest.
    for (auto it = m_one_shots.begin(); it != m_one_shots.end() && visited < kMaxReleasedPerUpdate; ++visited) {
        // The iterator moves on first, because ReleaseSound removes this id's node from the list.
        // The record needs no null check: ReleaseSound takes a one-shot off the list before
        // freeing its record, so the ids found here are live.
        const t_sound_id id = *it++;
        t_record* record = m_records.Find(id);
        if (record->flags & REC_RELEASED)
            record->source->Stop();
        if (!record->source->IsPlaying() || record->source->GetAudibility() <= kInaudibleLevel)
            ReleaseSound(id);
    }
}

void CA3DSoundSystem::ReleaseOneShots()
{
    // The loop ends because ReleaseSound takes each one-shot off the list.
    while (!m_one_shots.empty())
        ReleaseSound(m_one_shots.front());
}

void CA3DSoundSystem::ReleaseSound(t_sound_id sound)
{
    t_record* record = m_records.Find(sound);
    if (!record)
        return;
    if (record->flags & REC_ONE_SHOT)
        m_one_shots.remove(sound);
    if (!(record->flags & REC_OWNS_SOURCE)) {
        record->source->Stop();
        record->source->Release();
    }
    ReleaseSample(record->sample);
    // Emitter pointers handed out by the one-shot calls must not be used after this. The record's
    // fields are read up to here, so its slot is freed last.
    m_emitters.Delete(record->emitter);
    m_records.Free(sound);
}
