/*
 * Binds an OpenAL library at run time and turns WAVE images in memory into sample data for it. One
 * macro list of entry points drives both resolving and clearing, so after Load the pointers are
 * either all set or all null. The WAVE reader needs no loaded library; the samples it returns
 * belong to the caller until they go back through UnloadWAV.
 */
#include "sound/openal/openal_table.h"

#include "foundation/os/threads.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Assembles little-endian values byte by byte, so neither alignment nor the machine's byte order
// matters: 44 AC 00 00 in hex reads as 44100.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

int COpenALTable::Load(const char* path)
{
    Unload();
    m_library = LoadDynLib(path);
    if (!m_library)
        return 0;
    bool complete = true;
// Each expansion runs only while complete holds, so the first missing name stops all further
// lookups.
#define CV_OPENAL_RESOLVE(name, type)                                               \
    if (complete) {                                                                 \
        m_##name = reinterpret_cast<type>(GetDynLibProc(#name, m_library));         \
        complete = m_##name != nullptr;                                             \
    }
    CV_OPENAL_ENTRY_POINTS(CV_OPENAL_RESOLVE)
#undef CV_OPENAL_RESOLVE
    if (!complete) {
        Unload();
        return 0;
    }
    return 1;
}

void COpenALTable::Unload()
{
    // Drops the pointers before the library goes, so none is left pointing into unloaded code.
    Clear();
    if (m_library)
        FreeDynLib(m_library);
    m_library = nullptr;
}

void COpenALTable::Clear()
{
#define CV_OPENAL_CLEAR(name, type) m_##name = nullptr;
    CV_OPENAL_ENTRY_POINTS(CV_OPENAL_CLEAR)
#undef CV_OPENAL_CLEAR
}

int COpenALTable::LoadWAVMemory(const void* memory, size_t size, ALenum* format, void** data, ALsizei* data_size,
                                ALsizei* frequency, ALboolean* loop)
{
    constexpr size_t kHeader = 44;
    const auto* bytes = static_cast<const uint8_t*>(memory);
    if (!bytes || size < kHeader || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 ||
        std::memcmp(bytes + 36, "data", 4) != 0)
        return 0;
    const uint16_t channels = ReadU16(bytes + 22);
    const uint16_t bits = ReadU16(bytes + 34);
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return 0;
    *format = channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                            : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    *frequency = ALsizei(std::min<uint32_t>(ReadU32(bytes + 24), INT_MAX));
    *loop = AL_FALSE;
    // Never past the memory, never a part of a sample frame (OpenAL refuses one).
    const size_t frame = size_t(channels) * (bits / 8);
    // Example: 1050 bytes of 16-bit stereo whose header claims 5000 leave 1006 after the header;
    // 1006 % 4 is 2, so 1004 are used.
    size_t length = std::min<size_t>({ReadU32(bytes + 40), size - kHeader, size_t(INT_MAX)});
    length -= length % frame;
    *data_size = ALsizei(length);
    // At least one byte is allocated, so null data means that memory ran out and not that the file
    // holds no samples.
    auto* copy = new (std::nothrow) uint8_t[length ? length : 1];
    if (copy)
        std::memcpy(copy, bytes + kHeader, length);
    *data = copy;
    return 1;
}

int COpenALTable::UnloadWAV(ALenum, void* data, ALsizei, ALsizei)
{
    delete[] static_cast<uint8_t*>(data);
    return 1;
}
