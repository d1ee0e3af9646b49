// Arbitrary bytes read by the OpenAL back-end's in-memory WAVE reader: it
// never reads past the memory, and what it accepts is whole sample frames of
// a format OpenAL plays, copied from right after the 44-byte header.
#include "sound/openal/openal_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ALenum format = 0;
    void* samples = nullptr;
    ALsizei bytes = -1;
    ALsizei frequency = -1;
    ALboolean loop = AL_TRUE;
    if (!COpenALTable::LoadWAVMemory(data, size, &format, &samples, &bytes, &frequency, &loop))
        return 0;
    const int frame = format == AL_FORMAT_MONO8 ? 1 : format == AL_FORMAT_STEREO16 ? 4 : 2;
    const bool known = format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO8 ||
                       format == AL_FORMAT_STEREO16;
    if (!known || bytes < 0 || size_t(bytes) > size - 44 || bytes % frame != 0 || frequency < 0 || loop != AL_FALSE ||
        !samples || std::memcmp(samples, data + 44, size_t(bytes)) != 0) {
        std::fprintf(stderr, "the wave reader accepted what it should not: format 0x%X, %d bytes\n", format, bytes);
        std::abort();
    }
    COpenALTable::UnloadWAV(format, samples, bytes, frequency);
    return 0;
}
