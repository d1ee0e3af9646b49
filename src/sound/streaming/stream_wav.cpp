/*
 * Delivers WAV samples straight from the file behind a fixed-size header. ReadHeader checks that
 * header, sets the format and the byte budget m_remaining, and leaves the file at the first
 * sample; Open and Rewind both rely on it. GetData then uses up the budget.
 */
#include "sound/streaming/stream_wav.h"

#include "foundation/io/byte_order.h"
#include "foundation/perf/perf_monitor.h"

#include <algorithm>
#include <cstring>

CRTTI CSndStreamWav::ms_rtti("CSndStreamWav", sizeof(CSndStreamWav), &CSndStreamBase::ms_rtti);

bool CSndStreamWav::ReadHeader()
{
    uint8_t bytes[kHeaderSize];
    // "data" must stand at offset 36, so a file with an extra chunk before it is rejected.
    if (m_fs->Read(bytes, 1, kHeaderSize, m_file) != size_t(kHeaderSize) || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0 || std::memcmp(bytes + 36, "data", 4) != 0)
        return false;
    t_header header;
    header.channels = LoadU16(bytes + 22);
    header.rate = LoadU32(bytes + 24);
    header.avg_bytes = LoadU32(bytes + 28);
    header.bits = LoadU16(bytes + 34);
    header.data_size = LoadU32(bytes + 40);
    // OpenAL refuses a rate of 0.
    if ((header.bits != 8 && header.bits != 16) || (header.channels != 1 && header.channels != 2) || header.rate == 0)
        return false;
    m_header = header;
    // Each 16-bit format follows its 8-bit one: 16-bit stereo is 2 + 1 = 3, FORMAT_STEREO16.
    m_format = (header.channels == 2 ? FORMAT_STEREO8 : FORMAT_MONO8) + (header.bits == 16 ? 1 : 0);
    m_remaining = header.data_size;
    m_at_start = true;
    return true;
}

int CSndStreamWav::Open(const char* path)
{
    Close();
    m_fs = GetFileSystem();
    m_file = m_fs && path ? m_fs->Open(path, "rb") : nullptr;
    if (!m_file)
        return 0;
    if (ReadHeader())
        return 1;
    Error("%s: \"%s\" - invalid wave data", "CSndStreamWav", path);
    Close();
    return 0;
}

int CSndStreamWav::GetData(void* buffer, uint32_t size, uint32_t* got)
{
    CV_PERF_MONITOR("CSndStreamWav_GetData", "Sound");
    *got = 0;
    if (!m_file)
        return 0;
    const auto frame = uint32_t(GetSampleSize());
    // A tail shorter than one frame is dropped: 3 bytes left with 4-byte frames count as 0.
    if (m_remaining < frame)
        m_remaining = 0;
    if (m_remaining > 0) {
        uint32_t want = std::min(size, m_remaining);
        // With 4-byte frames, a size of 1023 and plenty of data left, 1020 bytes are read.
        want -= want % frame;
        const auto read = uint32_t(m_fs->Read(buffer, 1, want, m_file));
        *got = read - read % frame;
        // A short read means the file ends before its data does.
        m_remaining = read < want ? 0 : m_remaining - read;
        m_at_start = false;
    }
    return 1;
}

int CSndStreamWav::Rewind()
{
    if (!m_file)
        return 0;
    if (m_at_start)
        return 1;
    if (m_fs->Seek(m_file, 0, 0) && ReadHeader())
        return 1;
    // The file stays open but GetData delivers 0 bytes; m_at_start is still false, so a later
    // Rewind tries again.
    m_remaining = 0;
    return 0;
}

float CSndStreamWav::GetDuration()
{
    if (!m_file || m_header.avg_bytes == 0)
        return 0.0f;
    return float(double(m_header.data_size) / double(m_header.avg_bytes));
}

int CSndStreamWav::Close()
{
    if (m_file)
        m_fs->Close(m_file);
    m_file = nullptr;
    m_header = t_header();
    m_format = FORMAT_NONE;
    m_remaining = 0;
    m_at_start = false;
    return 1;
}
