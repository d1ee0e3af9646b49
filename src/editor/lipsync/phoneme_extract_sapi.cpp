/*
 * Turns a wave file into phoneme text: it opens the wave through the core's stream class, converts
 * the data to signed 16-bit samples, and passes them with channel count and rate to the speech
 * layer. Rate and length are checked against that layer's limits first, and a failure at any step
 * gives 0 with the text left empty or as the speech layer set it.
 */
#include "editor/lipsync/phoneme_extract_sapi.h"

#include "sound/streaming/snd_stream.h"
#include "sound/system/create_of_class.h"

#include <vector>

namespace {

// The samples of the opened stream as 16-bit values → false when the format is none of the four
// or the wave holds more than `limit` samples.
bool ReadWaveSamples(CSndStreamBase& stream, size_t limit, std::vector<int16_t>* samples)
{
    const int32_t format = stream.GetFormat();
    const bool wide = format == CSndStreamBase::FORMAT_MONO16 || format == CSndStreamBase::FORMAT_STEREO16;
    if (format == CSndStreamBase::FORMAT_NONE || stream.GetSampleSize() <= 0)
        return false;
    uint8_t buffer[16384];
    for (;;) {
        uint32_t got = 0;
        if (!stream.GetData(buffer, sizeof(buffer), &got))
            return false;
        if (got == 0)
            return true;
        if (wide) {
            // Joins little-endian byte pairs: 0x34, 0x12 becomes 0x1234. A lone last byte in a
            // block is dropped.
            for (uint32_t i = 0; i + 1 < got; i += 2)
                samples->push_back(int16_t(uint16_t(buffer[i] | (buffer[i + 1] << 8))));
        } else {
            // 8-bit PCM is unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            for (uint32_t i = 0; i < got; ++i)
                samples->push_back(int16_t((int32_t(buffer[i]) - 128) * 256));
        }
        // Checked after each block, so the vector can pass the limit by at most one block before
        // the read is given up.
        if (samples->size() > limit)
            return false;
    }
}

} // namespace

CPhonemeExtractSAPI::CPhonemeExtractSAPI(CEngineCore* core, const char* model_folder)
    : m_core(core), m_speech(model_folder)
{
}

int CPhonemeExtractSAPI::GetPhonemeText(const char* wave_path, std::string* text)
{
    text->clear();
    std::unique_ptr<CSndStreamBase> stream = CreateOfClass<CSndStreamBase>(m_core, "sndstream_wav");
    if (!stream || !wave_path || !stream->Open(wave_path))
        return 0;
    // Any format other than the two stereo ones counts as mono here; FORMAT_NONE is turned away
    // later by ReadWaveSamples.
    const int32_t channels =
        stream->GetFormat() == CSndStreamBase::FORMAT_STEREO8 || stream->GetFormat() == CSndStreamBase::FORMAT_STEREO16 ? 2
                                                                                                                   : 1;
    const int32_t rate = stream->GetFrequency();
    if (rate < CSpeechPhonemes::kMinRate || rate > CSpeechPhonemes::kMaxRate)
        return 0;
    // A wave longer than the speech layer takes is not read to its end.
    const size_t limit = size_t(rate) * size_t(channels) * size_t(CSpeechPhonemes::kMaxSeconds);
    std::vector<int16_t> samples;
    if (!ReadWaveSamples(*stream, limit, &samples) || samples.size() < size_t(channels))
        return 0;
    // The speech layer takes a frame count, so 5 stereo samples pass as 2 frames and the odd one
    // is left out.
    return m_speech.GetPhonemeText(samples.data(), samples.size() / size_t(channels), channels, rate, text);
}
