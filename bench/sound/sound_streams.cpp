// Decoding speed of the sound streams, each beside its peer in the same run:
// - an Ogg stream (10 s of 44.1 kHz stereo) opened and read to its end in
//   chunks of 64 KiB through the core's file system, against vorbisfile
//   reading the same bytes from memory with its own callbacks
//   (ratio ogg_to_vorbisfile, 1.0 = as fast);
// - DecodeAll, whose buffer grows as the samples come, against the same
//   stream read into one buffer of the length the file claims (the design's
//   way, which trusts the file; ratio grow_to_one_buffer);
// - a WAV stream (30 s of 22.05 kHz mono) read in chunks of 64 KiB, against
//   reading the same file through the same file system without a stream
//   (ratio wav_to_file_read).
#include "../../tests/support/memory_file_system.h"
#include "../../tests/support/sound_core.h"
#include "demo-gen/sound_files.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/kernel/kernel.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChunk = 65536;
const char* kOggPath = "DATA\\SOUNDS\\BENCH.OGG";
const char* kWavPath = "DATA\\SOUNDS\\BENCH.WAV";

// A tone of the frames per channel.
std::vector<float> Tone(size_t frames, int channels)
{
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(float(i / size_t(channels)) * (0.031f + 0.01f * float(i % size_t(channels))));
    return samples;
}

// The core with the two files in its memory file system, made once.
CSoundTestCore& Core()
{
    static CSoundTestCore& core = *[] {
        KernelStartup();
        auto* made = new CSoundTestCore(nullptr);
        std::vector<uint8_t> bytes;
        EncodeVorbis(Tone(441000, 2), 2, 44100, 1, &bytes);
        made->m_files->SetFile(kOggPath, std::string(bytes.begin(), bytes.end()));
        EncodeWav(Tone(661500, 1), 22050, &bytes);
        made->m_files->SetFile(kWavPath, std::string(bytes.begin(), bytes.end()));
        return made;
    }();
    return core;
}

// Bytes per second of the peers, for the ratios.
double g_vorbisfile_rate = 0.0;
double g_one_buffer_rate = 0.0;
double g_file_read_rate = 0.0;

// Sets the byte count and returns the bytes per second of the run.
double Report(benchmark::State& state, size_t bytes, double seconds)
{
    state.SetBytesProcessed(int64_t(bytes));
    return seconds > 0.0 ? double(bytes) / seconds : 0.0;
}

// The thread's processor seconds since the clock was made (the basis of the benchmark's own
// rates; the other programs on the machine do not count).
class CRunClock {
public:
    double Seconds() const { return Now() - m_start; }

private:
    static double Now()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    double m_start = Now();
};

// Memory callbacks of the peer.
struct t_memory {
    const std::string* bytes;
    size_t at = 0;
};
size_t MemRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<t_memory*>(source);
    const size_t items = std::min(count, (m->bytes->size() - m->at) / size);
    std::memcpy(out, m->bytes->data() + m->at, items * size);
    m->at += items * size;
    return items;
}
int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<t_memory*>(source);
    const long long base = whence == 0 ? 0 : whence == 1 ? (long long)m->at : (long long)m->bytes->size();
    if (base + offset < 0 || base + offset > (long long)m->bytes->size())
        return -1;
    m->at = size_t(base + offset);
    return 0;
}
long MemTell(void* source) { return long(static_cast<t_memory*>(source)->at); }

std::string& OggBytes()
{
    static std::string bytes = [] {
        FSHandle file = Core().m_files->Open(kOggPath, "rb");
        std::string all(size_t(Core().m_files->Size(file)), '\0');
        Core().m_files->Read(all.data(), 1, all.size(), file);
        Core().m_files->Close(file);
        return all;
    }();
    return bytes;
}

void BM_VorbisfileFromMemory(benchmark::State& state)
{
    std::vector<char> buffer(kChunk);
    size_t bytes = 0;
    CRunClock clock;
    for (auto _ : state) {
        t_memory memory{&OggBytes()};
        OggVorbis_File vf;
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, {MemRead, MemSeek, nullptr, MemTell}) != 0) {
            state.SkipWithError("vorbisfile refuses the file");
            return;
        }
        benchmark::DoNotOptimize(ov_pcm_total(&vf, -1));
        int section = 0;
        for (long got; (got = ov_read(&vf, buffer.data(), int(kChunk), 0, 2, 1, &section)) > 0;)
            bytes += size_t(got);
        ov_clear(&vf);
    }
    g_vorbisfile_rate = Report(state, bytes, clock.Seconds());
}

// Opens the file in a new stream of the class and reads it to its end in chunks, per iteration;
// sets the counter to the rate's ratio to the peer's.
template <typename TStream>
void ReadWholeStreams(benchmark::State& state, const char* path, double peer_rate, const char* counter)
{
    std::vector<char> buffer(kChunk);
    size_t bytes = 0;
    CRunClock clock;
    for (auto _ : state) {
        TStream stream(&Core());
        if (!stream.Open(path)) {
            state.SkipWithError("the stream refuses the file");
            return;
        }
        for (uint32_t got = 1; got > 0; bytes += got)
            stream.GetData(buffer.data(), kChunk, &got);
    }
    const double rate = Report(state, bytes, clock.Seconds());
    if (peer_rate > 0.0)
        state.counters[counter] = rate / peer_rate;
}

void BM_OggStreamGetData(benchmark::State& state)
{
    ReadWholeStreams<CSndStreamOgg>(state, kOggPath, g_vorbisfile_rate, "ogg_to_vorbisfile");
}

// Decodes the whole Ogg file once per iteration with the function (open stream → its samples)
// → the bytes per second of the run.
template <typename TDecode>
double DecodeWholeFiles(benchmark::State& state, TDecode decode)
{
    CSndStreamOgg ogg(&Core());
    if (!ogg.Open(kOggPath)) {
        state.SkipWithError("the stream refuses the file");
        return 0.0;
    }
    size_t bytes = 0;
    CRunClock clock;
    for (auto _ : state) {
        const std::vector<uint8_t> data = decode(ogg);
        bytes += data.size();
        benchmark::DoNotOptimize(data.data());
    }
    return Report(state, bytes, clock.Seconds());
}

void BM_OggIntoOneClaimedBuffer(benchmark::State& state)
{
    g_one_buffer_rate = DecodeWholeFiles(state, [](CSndStreamOgg& ogg) {
        ogg.Rewind();
        std::vector<uint8_t> data(size_t(ogg.GetPcmBytes()));
        uint32_t got = 0;
        ogg.GetData(data.data(), uint32_t(data.size()), &got);
        data.resize(got);
        return data;
    });
}

void BM_OggDecodeAll(benchmark::State& state)
{
    const double rate = DecodeWholeFiles(state, [](CSndStreamOgg& ogg) {
        std::vector<uint8_t> data;
        ogg.DecodeAll(&data);
        return data;
    });
    if (g_one_buffer_rate > 0.0)
        state.counters["grow_to_one_buffer"] = rate / g_one_buffer_rate;
}

void BM_FileReadInChunks(benchmark::State& state)
{
    CMultiFileSystem& fs = *Core().GetFileSystem();
    std::vector<char> buffer(kChunk);
    size_t bytes = 0;
    CRunClock clock;
    for (auto _ : state) {
        FSHandle file = fs.Open(kWavPath, "rb");
        for (size_t got = 1; got > 0; bytes += got)
            got = fs.Read(buffer.data(), 1, kChunk, file);
        fs.Close(file);
    }
    g_file_read_rate = Report(state, bytes, clock.Seconds());
}

void BM_WavStreamGetData(benchmark::State& state)
{
    ReadWholeStreams<CSndStreamWav>(state, kWavPath, g_file_read_rate, "wav_to_file_read");
}

// Each peer runs right before the benchmark it is compared with.
BENCHMARK(BM_VorbisfileFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggStreamGetData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggIntoOneClaimedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggDecodeAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadInChunks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WavStreamGetData)->Unit(benchmark::kMicrosecond);

} // namespace
