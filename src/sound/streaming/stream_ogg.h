// CSndStreamOgg ("sndstream_ogg"): Ogg Vorbis files of one logical stream,
// decoded by vorbisfile into 16-bit little-endian samples, read through
// callbacks on the core's file system. The decoder may seek only while Open
// determines the length; afterwards (also after a rewind) it reads strictly
// forward.
#pragma once

#include "sound/streaming/snd_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSndStreamOgg : public CSndStreamBase {
    CV_DECLARE_RTTI()

public:
    explicit CSndStreamOgg(CEngineCore* core);
    ~CSndStreamOgg() override;
    CSndStreamOgg(const CSndStreamOgg&) = delete;
    CSndStreamOgg& operator=(const CSndStreamOgg&) = delete;

    // Mono 16-bit, stereo 16-bit, else FORMAT_NONE.
    int32_t GetFormat() override;
    int32_t GetFrequency() override;
    float GetDuration() override;
    // Whole sample frames; once a read falls short of the (frame-rounded) size, the stream has
    // ended and later reads deliver nothing.
    int GetData(void* buffer, uint32_t size, uint32_t* got) override;
    // Opens the decoder again on the file's start → 0 (and the stream closed) when it fails.
    int Rewind() override;
    // Logs "CSndStreamOgg: invalid OGG file - \"%s\"" for chained streams and "CSndStreamOgg:
    // cannot determine OGG file \"%s\" duration" without a length; "\"%s\" length = %d::%.3f"
    // on success.
    int Open(const char* path) override;
    int Close() override;

    // The whole file from its first sample, when its decoded length (known at open) is at most
    // 2147483647 bytes → 1 with data holding exactly that many bytes; 0 and data empty when
    // the file gives another amount. The buffer grows as data is decoded, never beyond the
    // length the file claims.
    int DecodeAll(std::vector<uint8_t>* data);
    // The decoded length in bytes, -1 when nothing is open.
    int64_t GetPcmBytes() const;

private:
    struct t_state;

    std::unique_ptr<t_state> m_state;  // while a file is open
};
