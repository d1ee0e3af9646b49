// CSndStreamWav ("sndstream_wav"): RIFF WAVE files in the one layout the
// engine reads: a 44-byte header with the 16-byte format chunk right before
// the data chunk, 8- or 16-bit PCM, one or two channels, a rate above 0.
// The samples are read straight from the file (opened read-only).
#pragma once

#include "sound/streaming/snd_stream.h"

class CSndStreamWav : public CSndStreamBase {
    CV_DECLARE_RTTI()

public:
    static constexpr int kHeaderSize = 44;

    explicit CSndStreamWav(CEngineCore* core) : CSndStreamBase(core) {}
    ~CSndStreamWav() override { Close(); }
    CSndStreamWav(const CSndStreamWav&) = delete;
    CSndStreamWav& operator=(const CSndStreamWav&) = delete;

    int32_t GetFormat() override { return m_file ? m_format : FORMAT_NONE; }
    int32_t GetFrequency() override { return m_file ? int32_t(m_header.rate) : 0; }
    // Data bytes / average bytes per second; 0.0 when the header gives no byte rate.
    float GetDuration() override;
    // Never a part of a sample frame: a trailing partial frame of the data is dropped.
    int GetData(void* buffer, uint32_t size, uint32_t* got) override;
    // Reads and checks the header again → 0 when it no longer passes.
    int Rewind() override;
    // "CSndStreamWav: \"%s\" - invalid wave data" for a header it cannot play → 0.
    int Open(const char* path) override;
    int Close() override;

private:
    struct t_header {
        uint16_t channels = 0;
        uint32_t rate = 0;
        uint32_t avg_bytes = 0;  // per second
        uint16_t bits = 0;
        uint32_t data_size = 0;
    };

    // Reads the header at the file's position → true when it has the layout and a playable format.
    bool ReadHeader();

    CFileSystem* m_fs = nullptr;
    FSHandle m_file = nullptr;
    t_header m_header;
    int32_t m_format = FORMAT_NONE;
    uint32_t m_remaining = 0;  // data bytes still to read
    bool m_at_start = false;
};
