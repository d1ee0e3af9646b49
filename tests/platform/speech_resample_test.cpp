// The speech layer's conversion to the decoder's 16 kHz mono: the length and
// the pitch of a tone survive rates above and below it and a second channel.
#include "platform/speech/speech_phonemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(SpeechResample, ToneKeepsItsPitchAndLengthAtEveryRate)
{
    const struct {
        int32_t rate;
        int32_t channels;
    } cases[] = {{44100, 2}, {22050, 1}, {16000, 1}, {8000, 2}};
    constexpr double kTone = 300.0;
    for (const auto& c : cases) {
        // Half a second; a second channel at half the amplitude, so that their mean peaks at three
        // quarters (one channel taken alone would peak at the full or half amplitude).
        const size_t frames = size_t(c.rate / 2);
        std::vector<int16_t> samples(frames * size_t(c.channels));
        for (size_t f = 0; f < frames; ++f)
            for (int32_t ch = 0; ch < c.channels; ++ch)
                samples[f * size_t(c.channels) + size_t(ch)] =
                    int16_t(std::lround(10000.0 * std::sin(6.283185307179586 * kTone * double(f) / c.rate) *
                                        (ch == 0 ? 1.0 : 0.5)));
        const std::vector<int16_t> mono = SpeechResampleMono16k(samples.data(), frames, c.channels, c.rate);
        EXPECT_NEAR(double(mono.size()), 8000.0, 2.0) << c.rate;
        int crossings = 0;
        for (size_t i = 1; i < mono.size(); ++i)
            crossings += (mono[i - 1] < 0) != (mono[i] < 0);
        EXPECT_NEAR(crossings, 300, 3) << c.rate << " Hz: two crossings a period over half a second";
        const int16_t peak = *std::max_element(mono.begin(), mono.end());
        EXPECT_NEAR(peak, c.channels == 2 ? 7500 : 10000, 300) << c.rate << " Hz: the mean of the channels";
    }
}

TEST(SpeechResample, NothingToConvertOrMoreThanTheDecoderTakes)
{
    const int16_t one[2] = {5, 7};
    EXPECT_TRUE(SpeechResampleMono16k(nullptr, 4, 1, 16000).empty());
    EXPECT_TRUE(SpeechResampleMono16k(one, 0, 1, 16000).empty());
    EXPECT_TRUE(SpeechResampleMono16k(one, 1, 0, 16000).empty());
    EXPECT_TRUE(SpeechResampleMono16k(one, 1, 2, 0).empty());
    std::string text = "stale";
    CSpeechPhonemes speech("/nonexistent/speech/model");
    EXPECT_EQ(speech.GetPhonemeText(one, 2, 1, 16000, &text), 0);
    EXPECT_EQ(text, "");

    // The shipped model's decoder is never loaded for what it would refuse: rates outside the
    // range, sounds longer than the limit, channels outside 1..8.
    CSpeechPhonemes shipped;
    const std::vector<int16_t> long_sound(size_t(CSpeechPhonemes::kMinRate) * CSpeechPhonemes::kMaxSeconds);
    EXPECT_EQ(shipped.GetPhonemeText(one, 1, 1, CSpeechPhonemes::kMinRate - 1, &text), 0);
    EXPECT_EQ(shipped.GetPhonemeText(one, 1, 1, CSpeechPhonemes::kMaxRate + 1, &text), 0);
    EXPECT_EQ(shipped.GetPhonemeText(long_sound.data(), long_sound.size(), 1, CSpeechPhonemes::kMinRate, &text), 0);
    EXPECT_EQ(shipped.GetPhonemeText(one, 1, 9, 16000, &text), 0);
}

} // namespace
