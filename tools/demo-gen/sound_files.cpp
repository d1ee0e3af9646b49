/*
 * Turns float samples into the bytes of a sound file in memory, either 16-bit mono WAV or Ogg
 * Vorbis. Both encoders clear the caller's vector and then append to it. For Vorbis, an encoder
 * object first writes the stream's header packets, then takes the samples block by block, and must
 * at last be given an empty block, which ends the stream. Packets are gathered into Ogg pages, and
 * each finished page is copied to the output at once.
 */
#include "sound_files.h"

#include "foundation/kernel/debug_output.h"
#include "platform/image/byte_io.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace {

// Copies four characters without a terminating zero, so a shorter chunk name needs its padding
// space, as in "fmt ".
void PutTag(std::vector<uint8_t>* out, const char* tag)
{
    PutBytes(out, reinterpret_cast<const uint8_t*>(tag), 4);
}

// The page only points into the stream's own buffers, which later calls on the stream may
// overwrite, so its bytes are copied here.
void AppendPage(const ogg_page& page, std::vector<uint8_t>* out)
{
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

// The encoder's state from start to end of one file.
class CVorbisEncoder {
public:
    CVorbisEncoder() { vorbis_info_init(&m_info); }
    ~CVorbisEncoder()
    {
        // The other states exist only after a successful start. They go in reverse order of their
        // making, and the info last, since the analysis state refers to it.
        if (m_started) {
            ogg_stream_clear(&m_stream);
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
            vorbis_comment_clear(&m_comment);
        }
        vorbis_info_clear(&m_info);
    }
    // The library's structures hold raw pointers to their memory and to each other, so a copy
    // would free them twice.
    CVorbisEncoder(const CVorbisEncoder&) = delete;
    CVorbisEncoder& operator=(const CVorbisEncoder&) = delete;

    bool Start(int channels, int sample_rate, uint32_t serial, std::vector<uint8_t>* out)
    {
        // Quality 0.1 of -0.1..1: small files, clean enough for the demo.
        int status = vorbis_encode_init_vbr(&m_info, channels, sample_rate, 0.1f);
        if (status != 0) {
            DebugPrintf("Vorbis encoder refuses %d channel(s) at %d Hz (%d)\n", channels, sample_rate, status);
            return false;
        }
        m_channels = channels;
        vorbis_comment_init(&m_comment);
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        ogg_stream_init(&m_stream, static_cast<int>(serial));
        m_started = true;
        ogg_packet header, comment, code;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &header, &comment, &code);
        ogg_stream_packetin(&m_stream, &header);
        ogg_stream_packetin(&m_stream, &comment);
        ogg_stream_packetin(&m_stream, &code);
        // The audio starts on a page of its own.
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page))
            AppendPage(page, out);
        return true;
    }

    // Hands frames of interleaved samples (none: the end of the stream) to the encoder and appends
    // the pages it completes.
    void Write(const float* samples, int count, std::vector<uint8_t>* out)
    {
        if (count > 0) {
            // The library wants one array per channel: in stereo, frame 3 of channel 1 comes from
            // samples[7].
            float** buffer = vorbis_analysis_buffer(&m_dsp, count);
            for (int frame = 0; frame < count; ++frame)
                for (int channel = 0; channel < m_channels; ++channel)
                    buffer[channel][frame] = samples[frame * m_channels + channel];
        }
        // A count of 0 tells the library that the stream ends, so that it releases the audio it
        // still holds back.
        vorbis_analysis_wrote(&m_dsp, count);
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet)) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&m_stream, &page))
                    AppendPage(page, out);
            }
        }
        if (count == 0) {
            ogg_page page;
            while (ogg_stream_flush(&m_stream, &page))
                AppendPage(page, out);
        }
    }

private:
    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    ogg_stream_state m_stream;
    int m_channels = 1;
    bool m_started = false;
};

}  // namespace

// Three samples give 6 data bytes, a RIFF size of 42 (all but the first 8 bytes) and a file of 50
// bytes.
void EncodeWav(const std::vector<float>& samples, int sample_rate, std::vector<uint8_t>* out)
{
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    out->clear();
    out->reserve(44 + data_bytes);
    PutTag(out, "RIFF");
    PutU32(out, 36 + data_bytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);  // format chunk size
    PutU16(out, 1);   // PCM
    PutU16(out, 1);   // channels
    PutU32(out, static_cast<uint32_t>(sample_rate));
    PutU32(out, static_cast<uint32_t>(sample_rate) * 2);  // average bytes per second
    PutU16(out, 2);   // bytes per sample frame
    PutU16(out, 16);  // bits per sample
    PutTag(out, "data");
    PutU32(out, data_bytes);
    // Clamping keeps the product within 16 bits: 1.0 becomes 32767, -1.0 becomes -32767, and 2.0
    // is stored like 1.0.
    for (float s : samples)
        PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
}

bool EncodeVorbis(const std::vector<float>& samples, int channels, int sample_rate, uint32_t serial,
                  std::vector<uint8_t>* out)
{
    out->clear();
    CVorbisEncoder encoder;
    // The channel count is tested first because it divides below. On failure the output stays
    // empty.
    if (channels < 1 || !encoder.Start(channels, sample_rate, serial, out))
        return false;
    // In blocks of frames, as the encoder's buffer is sized per call.
    constexpr size_t c_block = 4096;
    // An incomplete last frame is dropped: 7 stereo samples make 3 frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    // 10000 frames go in as 4096, 4096 and 1808.
    for (size_t at = 0; at < frames; at += c_block)
        encoder.Write(samples.data() + at * static_cast<size_t>(channels),
                      static_cast<int>(std::min(c_block, frames - at)), out);
    encoder.Write(nullptr, 0, out);
    return true;
}
