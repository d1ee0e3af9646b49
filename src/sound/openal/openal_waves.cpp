// COpenALSoundSystem's waves: loading whole WAV and Ogg files into shared
// OpenAL buffers, releasing them, the most-recently-used wave cache within
// its byte budget, precaching and the dumps.
#include "sound/openal/openal_sound_system.h"

#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/os/timer.h"
#include "sound/streaming/stream_ogg.h"
#include "sound/system/sound_paths.h"

#include <cstring>

namespace {

// Seconds of sound in size bytes of the OpenAL format at the frequency (0 without a rate).
float WaveDuration(ALenum format, int32_t size, int32_t frequency)
{
    if (frequency <= 0)
        return 0.0f;
    // Two bytes per frame covers both mono 16 and stereo 8. For example, 176400 bytes of stereo 16
    // at 44100 Hz give 176400 / 4 / 44100 = 1.0 second.
    const float bytes_per_frame = format == AL_FORMAT_MONO8 ? 1.0f : format == AL_FORMAT_STEREO16 ? 4.0f : 2.0f;
    return float(size) / bytes_per_frame / float(frequency);
}

// Accepts only the layout with "data" at offset 36, so a file with another chunk before its
// samples is refused. The null and size tests must stay first: they make the 44 bytes readable for
// the comparisons.
bool HasWaveHeader(const uint8_t* bytes, int32_t size)
{
    return bytes && size > 43 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0 &&
           std::memcmp(bytes + 36, "data", 4) == 0;
}

} // namespace

// Each non-null result carries one reference that the caller gives back with ReleaseWave: a wave
// already loaded is counted up, a new one starts at 1 in AddWave.
COpenALSoundSystem::t_wave_entry* COpenALSoundSystem::GetWave(const char* path)
{
    const std::string file = SoundFilePath(path);
    if (file.empty())
        return nullptr;
    auto found = m_waves.find(file);
    if (found != m_waves.end()) {
        ++found->second->ref_count;
        return found->second.get();
    }
    const std::string ext = UpperCase(SplitPath(file).ext);
    if (ext == ".WAV")
        return LoadWav(file.c_str());
    if (ext == ".OGG")
        return LoadOgg(file.c_str());
    return nullptr;
}

COpenALSoundSystem::t_wave_entry* COpenALSoundSystem::LoadWav(const char* path)
{
    const double start = GetTimeSec();
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = GetCore() ? GetCore()->LoadFile(path, &size) : nullptr;
    t_wave_data wave;
    ALsizei data_size = 0;
    ALsizei frequency = 0;
    // Without a core or a file, bytes is null and the header test fails quietly; only a file that
    // was read but not understood is logged.
    if (!HasWaveHeader(bytes.get(), size) ||
        !COpenALTable::LoadWAVMemory(bytes.get(), size_t(size), &wave.format, &wave.data, &data_size, &frequency,
                                     &wave.loop)) {
        if (bytes)
            Error("%s: invalid wave file \"%s\"", kWho, path);
        return nullptr;
    }
    // The file image goes before the upload, so wave.data has to be memory of its own, which
    // UnloadWAV frees.
    bytes.reset();
    wave.size = data_size;
    wave.frequency = frequency;
    if (!wave.data || !UploadWave(wave)) {
        // The wave has not reached AddWave yet, so ReleaseWave will never see it and the samples
        // must be freed here.
        COpenALTable::UnloadWAV(wave.format, wave.data, wave.size, wave.frequency);
        return nullptr;
    }
    if (m_verbose_on)
        Log("%s: \"%s\" loaded in %.3f second(s)", kWho, path, GetTimeSec() - start);
    return AddWave(path, std::move(wave));
}

COpenALSoundSystem::t_wave_entry* COpenALSoundSystem::LoadOgg(const char* path)
{
    const double start = GetTimeSec();
    t_wave_data wave;
    {
        CSndStreamOgg stream(GetCore());
        if (!stream.Open(path))
            return nullptr;
        const int32_t format = stream.GetFormat();
        if (format != CSndStreamBase::FORMAT_MONO16 && format != CSndStreamBase::FORMAT_STEREO16) {
            Error("%s: unsupported channel count in \"%s\"", kWho, path);
            return nullptr;
        }
        if (!stream.DecodeAll(&wave.decoded))
            return nullptr;
        wave.format = format == CSndStreamBase::FORMAT_MONO16 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        wave.frequency = stream.GetFrequency();
    }
    // Marks the samples as belonging to wave.decoded, which frees them itself; ReleaseWave then
    // skips UnloadWAV.
    wave.allocated_here = true;
    wave.data = wave.decoded.data();
    wave.size = int32_t(wave.decoded.size());
    if (!UploadWave(wave)) {
        Error("%s: cannot init buffer data: %d kB, freq %d Hz", kWho, wave.size / 1024, wave.frequency);
        return nullptr;
    }
    if (m_verbose_on)
        Log("%s: \"%s\" loaded in %.3f second(s)", kWho, path, GetTimeSec() - start);
    return AddWave(path, std::move(wave));
}

int COpenALSoundSystem::UploadWave(t_wave_data& wave)
{
    // Reading the error also clears it, so a failure left by an earlier call is not blamed on
    // alGenBuffers.
    m_al->alGetError();
    m_al->alGenBuffers(1, &wave.buffer);
    if (m_al->alGetError() != AL_NO_ERROR) {
        wave.buffer = 0;
        return 0;
    }
    m_al->alBufferData(wave.buffer, wave.format, wave.data, wave.size, wave.frequency);
    if (m_al->alGetError() != AL_NO_ERROR) {
        m_al->alDeleteBuffers(1, &wave.buffer);
        wave.buffer = 0;
        return 0;
    }
    wave.duration = WaveDuration(wave.format, wave.size, wave.frequency);
    return 1;
}

COpenALSoundSystem::t_wave_entry* COpenALSoundSystem::AddWave(const char* path, t_wave_data wave)
{
    auto entry = std::make_unique<t_wave_entry>();
    entry->name = path;
    entry->wave = std::move(wave);
    // The samples were moved along with the wave, so the pointer is taken again from their final
    // place in the entry.
    if (entry->wave.allocated_here)
        entry->wave.data = entry->wave.decoded.data();
    entry->ref_count = 1;
    t_wave_entry* added = entry.get();
    // The map owns the entry from here on. The raw pointer stays good because moving the
    // unique_ptr does not move the entry itself.
    m_waves[path] = std::move(entry);
    return added;
}

// Gives back one reference. At 2 the wave stays loaded with 1 left; at 1 the buffer, the samples
// and the entry go, and the caller's pointer is dead.
void COpenALSoundSystem::ReleaseWave(t_wave_entry* entry)
{
    if (!entry || --entry->ref_count > 0)
        return;
    t_wave_data& wave = entry->wave;
    if (m_al)
        m_al->alDeleteBuffers(1, &wave.buffer);
    if (!wave.allocated_here)
        COpenALTable::UnloadWAV(wave.format, wave.data, wave.size, wave.frequency);
    // Must come last: erasing destroys the entry, and wave refers into it.
    m_waves.erase(entry->name.GetTextOrEmpty());
}

// Puts the wave at the front of the cache, which holds a reference of its own. Returns 1 when the
// wave is cached, 0 when it exceeds the budget.
int COpenALSoundSystem::CacheWave(t_wave_entry* entry, bool quiet)
{
    if (entry->cached) {
        // Splicing relinks the node without invalidating cache_node; the byte total and the
        // reference count stay as they are.
        m_cache.splice(m_cache.begin(), m_cache, entry->cache_node);
        return 1;
    }
    // Widened before multiplying, since 2048 MB is already 2147483648 bytes, one more than int32_t
    // holds.
    const int64_t limit = int64_t(m_cache_limit_mb) * 1048576;
    // A wave larger than the whole cache is not cached, and nothing is evicted for it.
    if (limit < entry->wave.size)
        return 0;
    // Evicts from the least recently used end. With a 4 MB limit, 3 MB cached and a 2 MB wave, 5
    // MB is too much, so the oldest goes and the sum is tested again.
    while (limit < m_cache_bytes + entry->wave.size && !m_cache.empty()) {
        t_wave_entry* oldest = m_cache.back();
        m_cache.pop_back();
        oldest->cached = false;
        m_cache_bytes -= oldest->wave.size;
        if (m_verbose_on && !quiet)
            Log("%s: evict cache item \"%s\", %d kB", kWho, oldest->name.GetTextOrEmpty(), oldest->wave.size / 1024);
        // Drops only the cache's reference, so a wave still held elsewhere stays loaded. It may
        // delete the entry, hence the size and name are used before it.
        ReleaseWave(oldest);
    }
    m_cache.push_front(entry);
    entry->cache_node = m_cache.begin();
    entry->cached = true;
    ++entry->ref_count;
    m_cache_bytes += entry->wave.size;
    if (m_verbose_on && !quiet)
        Log("%s: caching \"%s\", %d kB, cache size %d kB", kWho, entry->name.GetTextOrEmpty(), entry->wave.size / 1024,
            int32_t(m_cache_bytes / 1024));
    return 1;
}

void COpenALSoundSystem::EmptyCache()
{
    // Each entry leaves the list before its release, so the list never holds a pointer to a
    // deleted wave.
    while (!m_cache.empty()) {
        t_wave_entry* entry = m_cache.front();
        m_cache.pop_front();
        entry->cached = false;
        m_cache_bytes -= entry->wave.size;
        ReleaseWave(entry);
    }
}

int COpenALSoundSystem::PrecacheSound(const char* path)
{
    if (!path || !m_al)
        return 0;
    const std::string file = SoundFilePath(path);
    // A wave that is already loaded counts as success, without being added to the cache or moved
    // to its front.
    if (!file.empty() && m_waves.count(file))
        return 1;
    t_wave_entry* entry = GetWave(path);
    if (!entry)
        return 0;
    const int cached = CacheWave(entry, true);
    // Gives back GetWave's reference. A cached wave drops from 2 to 1 and stays; one the cache
    // refused drops to 0 and is unloaded again.
    ReleaseWave(entry);
    return cached;
}

void COpenALSoundSystem::Dump()
{
    Log("%s: soundsystem dump", kWho);
    DumpCache();
    Log("--------- Loaded waves ---------");
    int64_t bytes = 0;
    for (const auto& [name, entry] : m_waves) {
        // For a cached wave, ref_cnt includes the cache's own reference.
        Log("wave \"%s\", freq %d Hz, size %d kB, ref_cnt %d", name.c_str(), entry->wave.frequency,
            entry->wave.size / 1024, entry->ref_count);
        bytes += entry->wave.size;
    }
    Log("%d loaded waves taking %d kB, %d playing sounds, %d one-shot sounds", int32_t(m_waves.size()),
        int32_t(bytes / 1024), GetPlayingSoundCount(), GetOneShotCount());
}

void COpenALSoundSystem::DumpCache()
{
    Log("--------- %s: wave cache ---------", kWho);
    for (const t_wave_entry* entry : m_cache)
        Log("\"%s\", ref_cnt %d, %d kB", entry->name.GetTextOrEmpty(), entry->ref_count, entry->wave.size / 1024);
    Log("%d cached waves taking %d kB", int32_t(m_cache.size()), int32_t(m_cache_bytes / 1024));
}
