/*
 * Turns interleaved 16-bit samples into mono at kDecoderRate in two passes: the first averages the
 * channels of each frame into floats, the second averages or interpolates those floats into
 * rounded output samples.
 */
#include "platform/speech/speech_phonemes.h"

#include <algorithm>
#include <cmath>

std::vector<int16_t> SpeechResampleMono16k(const int16_t* samples, size_t frames, int32_t channels, int32_t rate)
{
    std::vector<int16_t> out;
    if (!samples || frames == 0 || channels < 1 || rate < 1)
        return out;
    std::vector<float> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            sum += float(samples[f * size_t(channels) + size_t(c)]);
        mono[f] = sum / float(channels);
    }
    const double step = double(rate) / double(CSpeechPhonemes::kDecoderRate);  // source frames per output frame
    // At 48000 Hz step is 3, so 480 frames give 160 samples; 2 frames would give 0 and are raised
    // to 1.
    const size_t count = std::max<size_t>(1, size_t(double(frames) / step));
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const double at = double(i) * step;
        float value = 0.0f;
        if (step > 1.0) {
            // Falling rate: the mean of the source frames the output frame covers.
            const size_t from = std::min(frames - 1, size_t(at));
            // At least one frame is covered, so the division below is never by zero. With step
            // 1.5, output 1 averages frames 1 and 2.
            const size_t to = std::min(frames, std::max(from + 1, size_t(at + step)));
            float sum = 0.0f;
            for (size_t f = from; f < to; ++f)
                sum += mono[f];
            value = sum / float(to - from);
        } else {
            const size_t left = std::min(frames - 1, size_t(at));
            const size_t right = std::min(frames - 1, left + 1);
            const float fraction = float(at - double(left));
            value = mono[left] + (mono[right] - mono[left]) * fraction;
        }
        out[i] = int16_t(std::lround(std::clamp(value, -32768.0f, 32767.0f)));
    }
    return out;
}
