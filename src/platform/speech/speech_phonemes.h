// CSpeechPhonemes: the phonemes spoken in 16-bit PCM samples, as the text of
// records "phn <start ms> <end ms> <phoneme>" in the lip-sync phoneme set's
// names, one record a line. The samples are taken to 16 kHz mono and run
// through PocketSphinx's phoneme decoder (acoustic model "en-us" and phone
// language model "en-us-phone.lm.bin" of one model folder), loaded on first
// use and kept. Without the model, or when the decoder does not start, every
// request answers 0. Main thread only; one decoder per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSpeechPhonemes {
public:
    // The folder of Debian's US English model.
    static constexpr const char* kDefaultModelFolder = "/usr/share/pocketsphinx/model/en-us";
    // The rate the decoder listens at.
    static constexpr int32_t kDecoderRate = 16000;
    // The rates taken, and the longest sound (seconds): the text of a voice line, not of a film.
    static constexpr int32_t kMinRate = 1000;
    static constexpr int32_t kMaxRate = 384000;
    static constexpr int32_t kMaxSeconds = 600;

    explicit CSpeechPhonemes(const char* model_folder = kDefaultModelFolder);
    ~CSpeechPhonemes();
    CSpeechPhonemes(const CSpeechPhonemes&) = delete;
    CSpeechPhonemes& operator=(const CSpeechPhonemes&) = delete;

    // The phoneme text of `frames` sample frames of `channels` interleaved channels at `rate` Hz
    // → 1 and *text (silence gives "x" records; noise is left out); 0 without a decoder or
    // samples, for a rate outside kMinRate..kMaxRate, more than kMaxSeconds or channels outside 1..8.
    int GetPhonemeText(const int16_t* samples, size_t frames, int32_t channels, int32_t rate, std::string* text);
    // Loads the decoder unless it is loaded → 1, or 0 when it cannot be (tried once).
    int Ready();

private:
    struct t_decoder;

    std::string m_model_folder;
    std::unique_ptr<t_decoder> m_decoder;
    bool m_tried = false;
};

// The decoder's phone name in the lip-sync set (SIL → "x", L → "l", ...; vowels and other
// two-letter names unchanged), or null for a noise phone ("+...+") or an empty name.
const char* SpeechPhoneToPhoneme(const char* phone);

// The samples as 16 kHz mono: channels averaged, then linearly resampled (averaged over the
// source span when the rate falls). An empty result for no frames, a rate below 1 or no channels.
// The result holds frames x 16000 / rate samples: the caller bounds the rate and the length.
std::vector<int16_t> SpeechResampleMono16k(const int16_t* samples, size_t frames, int32_t channels, int32_t rate);
