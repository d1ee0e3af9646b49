// Opens arbitrary bytes as DATA\SOUNDS\FUZZ.WAV and DATA\SOUNDS\FUZZ.OGG from a
// memory file system and reads them to the end with GetData in chunks of
// several sizes, rewinds, reads again and (Ogg) decodes everything at once.
// Whatever the bytes: GetData answers 1 while open and never delivers more
// than asked or a part of a sample frame; a WAV delivers at most its data
// size and the same bytes after a rewind; DecodeAll gives exactly the length
// the file claims, or nothing. The same bytes also go through the OpenAL
// back-end's in-memory WAVE reader, which never reads past the memory and
// accepts only whole sample frames of a format OpenAL plays, copied from
// right after the 44-byte header.
#include "fuzz_sound_core.h"
#include "sound/openal/openal_table.h"
#include "sound/sound.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sizes that are and are not whole frames of every format.
const uint32_t kChunks[] = {4096, 1001, 3, 65536};
// Most bytes read in one pass: enough for any input of the default length.
const size_t kMaxPass = size_t(16) << 20;

// Every byte of one pass, the chunk size cycling through kChunks; aborts on a broken promise.
std::string ReadPass(CSndStreamBase& stream)
{
    const int32_t frame = stream.GetSampleSize();
    std::vector<char> buffer(65536);
    std::string all;
    for (size_t call = 0; all.size() < kMaxPass; ++call) {
        const uint32_t size = kChunks[call % std::size(kChunks)];
        uint32_t got = size + 1;
        if (stream.GetData(buffer.data(), size, &got) != 1 || got > size || (frame > 0 && got % uint32_t(frame)))
            std::abort();
        all.append(buffer.data(), got);
        if (got == 0 && size >= 4)
            break;
    }
    return all;
}

// LoadWAVMemory over the bytes; aborts on a broken promise.
void ReadWaveMemory(const uint8_t* data, size_t size)
{
    ALenum format = 0;
    void* samples = nullptr;
    ALsizei bytes = -1;
    ALsizei frequency = -1;
    ALboolean loop = AL_TRUE;
    if (!COpenALTable::LoadWAVMemory(data, size, &format, &samples, &bytes, &frequency, &loop))
        return;
    const int frame = format == AL_FORMAT_MONO8 ? 1 : format == AL_FORMAT_STEREO16 ? 4 : 2;
    const bool known = format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO8 ||
                       format == AL_FORMAT_STEREO16;
    if (!known || bytes < 0 || size_t(bytes) > size - 44 || bytes % frame != 0 || frequency < 0 || loop != AL_FALSE ||
        !samples || std::memcmp(samples, data + 44, size_t(bytes)) != 0)
        std::abort();
    COpenALTable::UnloadWAV(format, samples, bytes, frequency);
}

} // namespace

// Debian's vorbisfile 1.3.7 loses a serial-number list of 8 bytes when ov_open_callbacks fails on
// some broken files (crash_vorbisfile_open_leak.ogg): a leak inside the library, whose frames the
// sanitizer's fast unwinding cannot name. That the streams clear every decoder they open is
// shown by the sound tests under the sanitizers, without this suppression.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_fuzz_sound& setting = FuzzSound();
    ReadWaveMemory(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    setting.core->m_files->SetFile("DATA\\SOUNDS\\FUZZ.WAV", bytes);
    setting.core->m_files->SetFile("DATA\\SOUNDS\\FUZZ.OGG", bytes);

    CSndStreamWav wav(setting.core);
    if (wav.Open("DATA\\SOUNDS\\FUZZ.WAV")) {
        const std::string first = ReadPass(wav);
        if (first.size() > size - size_t(CSndStreamWav::kHeaderSize) || wav.Rewind() != 1 || ReadPass(wav) != first)
            std::abort();
    }

    CSndStreamOgg ogg(setting.core);
    if (ogg.Open("DATA\\SOUNDS\\FUZZ.OGG")) {
        ReadPass(ogg);
        if (ogg.Rewind() == 1)
            ReadPass(ogg);
        std::vector<uint8_t> decoded;
        const int whole = ogg.DecodeAll(&decoded);
        if (whole ? int64_t(decoded.size()) != ogg.GetPcmBytes() : !decoded.empty())
            std::abort();
    }
    setting.console.m_errors.clear();
    return 0;
}
