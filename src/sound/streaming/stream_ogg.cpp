/*
 * Decodes Ogg Vorbis through vorbisfile, whose callbacks read from the core's file system. Open
 * builds a t_state, requires one logical stream of known length and only then moves it into
 * m_state, so between calls a non-null m_state means a working decoder. GetData pulls frames from
 * it, Rewind rebuilds the decoder on the same file handle, and DecodeAll uses both. The at_start
 * and at_end flags carry the position from call to call.
 */
#include "sound/streaming/stream_ogg.h"

#include "foundation/perf/perf_monitor.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#undef OV_EXCLUDE_STATIC_CALLBACKS

#include <algorithm>
#include <climits>
#include <cmath>

CRTTI CSndStreamOgg::ms_rtti("CSndStreamOgg", sizeof(CSndStreamOgg), &CSndStreamBase::ms_rtti);

namespace {

constexpr const char* kWho = "CSndStreamOgg";
constexpr int kBytesPerSample = 2;
constexpr uint32_t kDecodeChunk = 65536;

} // namespace

// An open file with its decoder. The decoder keeps pointers into itself: the record never moves.
struct CSndStreamOgg::t_state {
    CFileSystem* fs = nullptr;
    FSHandle file = nullptr;
    OggVorbis_File decoder{};
    bool decoder_open = false;
    vorbis_info* info = nullptr;
    vorbis_comment* comment = nullptr;
    bool at_start = true;
    bool at_end = false;
    // Set once Open knows the length. Seek then fails, so vorbisfile treats a decoder reopened by
    // Rewind as an unseekable source.
    bool seek_disabled = false;
    int64_t pcm_samples = -1;  // per channel
    int64_t pcm_bytes = -1;
    double duration = 0.0;
    long rate = 0;       // of the logical stream, taken at open
    int channels = 0;

    // Opens the decoder on the file's current position → 1.
    int OpenDecoder()
    {
        const ov_callbacks callbacks = {Read, Seek, CloseNothing, Tell};
        // On failure decoder_open stays false, which keeps CloseDecoder from calling ov_clear on a
        // decoder that never opened.
        decoder_open = ov_open_callbacks(this, &decoder, nullptr, 0, callbacks) == 0;
        info = decoder_open ? ov_info(&decoder, -1) : nullptr;
        comment = decoder_open ? ov_comment(&decoder, -1) : nullptr;
        return decoder_open ? 1 : 0;
    }
    void CloseDecoder()
    {
        if (decoder_open)
            ov_clear(&decoder);
        decoder_open = false;
        info = nullptr;
        comment = nullptr;
    }

    static size_t Read(void* buffer, size_t size, size_t count, void* source)
    {
        CV_PERF_MONITOR("CSndStreamOgg_VorbisRead", "Sound");
        auto* state = static_cast<t_state*>(source);
        return state->file ? state->fs->Read(buffer, size, count, state->file) : 0;
    }
    static int Seek(void* source, ogg_int64_t offset, int whence)
    {
        auto* state = static_cast<t_state*>(source);
        if (!state->file || state->seek_disabled || whence < 0 || whence > 2)
            return -1;
        // The file system reports success as nonzero, while vorbisfile expects 0 for success and
        // -1 for failure.
        return state->fs->Seek(state->file, long(offset), whence) ? 0 : -1;
    }
    // The stream closes its file itself.
    static int CloseNothing(void*) { return 0; }
    static long Tell(void* source)
    {
        auto* state = static_cast<t_state*>(source);
        return state->file ? state->fs->Tell(state->file) : 0;
    }
};

CSndStreamOgg::CSndStreamOgg(CEngineCore* core) : CSndStreamBase(core) {}

// Defined in this file because destroying the unique_ptr needs the complete t_state.
CSndStreamOgg::~CSndStreamOgg() { Close(); }

int CSndStreamOgg::Open(const char* path)
{
    Close();
    CFileSystem* fs = GetFileSystem();
    FSHandle file = fs && path ? fs->Open(path, "rb") : nullptr;
    if (!file)
        return 0;
    // t_state has no destructor that closes the file, so until it moves into m_state each failure
    // path must close the file itself.
    auto state = std::make_unique<t_state>();
    state->fs = fs;
    state->file = file;
    if (!state->OpenDecoder()) {
        fs->Close(file);
        return 0;
    }
    if (ov_streams(&state->decoder) != 1) {
        Log("%s: invalid OGG file - \"%s\"", kWho, path);
        state->CloseDecoder();
        fs->Close(file);
        return 0;
    }
    const vorbis_info* info = state->info;
    // Negative if vorbisfile had opened the source as unseekable, hence seeking stays enabled up
    // to this point.
    state->pcm_samples = ov_pcm_total(&state->decoder, -1);
    // A length whose byte count does not fit in 64 bits counts as unknown.
    int64_t bytes = -1;
    if (info && state->pcm_samples > 0) {
        // Bytes per frame: stereo gives 2 * 2 = 4, so 441000 samples per channel make 1764000
        // bytes.
        const int64_t frame = int64_t(info->channels) * kBytesPerSample;
        if (__builtin_mul_overflow(state->pcm_samples, frame, &bytes))
            bytes = -1;
    }
    // The rate test also protects the division that computes the duration.
    if (!info || bytes <= 0 || info->rate == 0) {
        Log("%s: cannot determine OGG file \"%s\" duration", kWho, path);
        state->CloseDecoder();
        fs->Close(file);
        return 0;
    }
    state->pcm_bytes = bytes;
    state->rate = info->rate;
    state->channels = info->channels;
    state->duration = double(state->pcm_samples) / double(info->rate);
    state->seek_disabled = true;
    // Only for the log: 125.5 seconds splits into 2 minutes and 5.5 seconds, printed as
    // "2::5.500".
    const auto minutes = static_cast<long long>(state->duration / 60.0);
    Log("\"%s\" length = %lld::%.3f", path, minutes, state->duration - double(minutes) * 60.0);
    m_state = std::move(state);
    return 1;
}

int CSndStreamOgg::GetData(void* buffer, uint32_t size, uint32_t* got)
{
    CV_PERF_MONITOR("CSndStreamOgg_GetData", "Sound");
    *got = 0;
    if (!m_state)
        return 0;
    t_state& s = *m_state;
    if (s.at_end)
        return 1;
    // The decoder hands out whole frames only.
    const auto frame = uint32_t(s.channels * kBytesPerSample);
    // Open rejects a byte length that is not positive, so there is at least one channel and frame
    // is not 0. With stereo, a size of 4095 becomes 4092.
    size -= size % frame;
    auto* bytes = static_cast<char*>(buffer);
    while (*got < size) {
        int section = 0;
        // One call may deliver less than asked, hence the loop. The arguments request
        // little-endian (0), 2-byte, signed (1) samples, and the length is capped because ov_read
        // takes an int.
        const long read = ov_read(&s.decoder, bytes + *got, int(std::min<uint32_t>(size - *got, INT_MAX)), 0,
                                  kBytesPerSample, 1, &section);
        // 0 is the end of the stream and a negative value an error; both leave the read short,
        // which sets at_end below.
        if (read <= 0)
            break;
        *got += uint32_t(read);
        const vorbis_info* now = ov_info(&s.decoder, -1);
        if (!now || now->rate != s.rate || now->channels != s.channels)
            break;
    }
    s.at_start = false;
    // Compared with the rounded size: if the last samples fill the buffer exactly, at_end stays
    // false until the next call delivers 0 bytes.
    s.at_end = *got < size;
    return 1;
}

int CSndStreamOgg::Rewind()
{
    if (!m_state)
        return 0;
    t_state& s = *m_state;
    if (s.at_start)
        return 1;
    // The new decoder starts at the file's current position and cannot seek, so the file must be
    // back at 0 before OpenDecoder. The old decoder is cleared first because opening reuses its
    // storage.
    s.fs->Seek(s.file, 0, 0);
    s.CloseDecoder();
    if (!s.OpenDecoder()) {
        // Close frees the state that s refers to, so s must not be used after this.
        Close();
        return 0;
    }
    s.at_start = true;
    s.at_end = false;
    return 1;
}

int CSndStreamOgg::DecodeAll(std::vector<uint8_t>* data)
{
    data->clear();
    // Rewind comes last so that it runs only for a length that is accepted; if it fails, it has
    // closed the stream.
    if (!m_state || m_state->pcm_bytes < 0 || m_state->pcm_bytes > INT32_MAX || !Rewind())
        return 0;
    const auto length = size_t(m_state->pcm_bytes);
    const auto frame = uint32_t(m_state->channels * kBytesPerSample);
    // GetData rounds down to whole frames, so an uneven chunk would come back short and look like
    // the end. Six channels have 12-byte frames: 65536 % 12 = 4, giving chunks of 65532.
    const uint32_t chunk_max = kDecodeChunk - kDecodeChunk % frame;
    size_t total = 0;
    while (total < length) {
        const auto chunk = uint32_t(std::min<size_t>(chunk_max, length - total));
        data->resize(total + chunk);
        uint32_t got = 0;
        GetData(data->data() + total, chunk, &got);
        total += got;
        if (got < chunk)
            break;
    }
    // The loop also ends early on a short chunk; the partial data is then discarded.
    if (total == length)
        return 1;
    *data = std::vector<uint8_t>();
    return 0;
}

int64_t CSndStreamOgg::GetPcmBytes() const { return m_state ? m_state->pcm_bytes : -1; }

int32_t CSndStreamOgg::GetFormat()
{
    const int channels = m_state ? m_state->channels : 0;
    // Files with more than two channels still open and decode, but report FORMAT_NONE.
    return channels == 1 ? FORMAT_MONO16 : channels == 2 ? FORMAT_STEREO16 : FORMAT_NONE;
}

int32_t CSndStreamOgg::GetFrequency() { return m_state ? int32_t(m_state->rate) : 0; }

float CSndStreamOgg::GetDuration() { return m_state ? float(m_state->duration) : 0.0f; }

int CSndStreamOgg::Close()
{
    if (m_state) {
        // The decoder goes before the file it reads from. With no state this is skipped, so Open
        // and the destructor can call Close unconditionally.
        m_state->CloseDecoder();
        m_state->fs->Close(m_state->file);
        m_state.reset();
    }
    return 1;
}
