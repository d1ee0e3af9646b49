#include "platform/speech/speech_phonemes.h"

#include <pocketsphinx.h>

#include <sys/stat.h>

#include <cstdio>

namespace {

// The files of the model folder the decoder reads.
constexpr const char* kSpeechModelFiles[] = {"en-us/mdef",        "en-us/means",    "en-us/variances",
                                             "en-us/transition_matrices", "en-us/feat.params", "en-us-phone.lm.bin"};

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// The decoder and its configuration (the decoder keeps its own reference to it).
struct CSpeechPhonemes::t_decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    int32_t frame_rate = 100;

    ~t_decoder()
    {
        if (decoder) {
            // The phone search keeps the segments of its last utterance until the next one asks
            // for them, and ps_free does not free them: an empty utterance's request lets them go.
            if (ps_start_utt(decoder) >= 0 && ps_end_utt(decoder) >= 0)
                if (ps_seg_t* none = ps_seg_iter(decoder))
                    ps_seg_free(none);
            ps_free(decoder);
        }
        if (config)
            cmd_ln_free_r(config);
    }
};

CSpeechPhonemes::CSpeechPhonemes(const char* model_folder) : m_model_folder(model_folder ? model_folder : "") {}

CSpeechPhonemes::~CSpeechPhonemes() = default;

int CSpeechPhonemes::Ready()
{
    if (m_decoder || m_tried)
        return m_decoder ? 1 : 0;
    m_tried = true;
    // The decoder's library ends the process on a model file it cannot open: check them first.
    for (const char* file : kSpeechModelFiles)
        if (!IsRegularFile(m_model_folder + "/" + file))
            return 0;
    const std::string hmm = m_model_folder + "/en-us";
    const std::string phones = m_model_folder + "/en-us-phone.lm.bin";
    auto made = std::make_unique<t_decoder>();
    // Beams narrower than the defaults: some ten times faster on speech, with the same phones.
    made->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-allphone", phones.c_str(), "-backtrace",
                               "yes", "-beam", "1e-10", "-pbeam", "1e-10", "-lw", "2.0", "-logfn", "/dev/null", nullptr);
    if (!made->config)
        return 0;
    made->decoder = ps_init(made->config);
    if (!made->decoder)
        return 0;
    made->frame_rate = cmd_ln_int32_r(made->config, "-frate");
    if (made->frame_rate <= 0)
        return 0;
    m_decoder = std::move(made);
    return 1;
}

int CSpeechPhonemes::GetPhonemeText(const int16_t* samples, size_t frames, int32_t channels, int32_t rate,
                                    std::string* text)
{
    text->clear();
    if (!samples || frames == 0 || channels < 1 || channels > 8 || rate < kMinRate || rate > kMaxRate ||
        frames / size_t(rate) >= size_t(kMaxSeconds) || !Ready())
        return 0;
    const std::vector<int16_t> mono = SpeechResampleMono16k(samples, frames, channels, rate);
    ps_decoder_t* decoder = m_decoder->decoder;
    if (ps_start_utt(decoder) < 0)
        return 0;
    const int processed = ps_process_raw(decoder, mono.data(), mono.size(), FALSE, TRUE);
    if (ps_end_utt(decoder) < 0 || processed < 0)
        return 0;
    const int32_t ms_per_frame = 1000 / m_decoder->frame_rate;
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
        const char* phoneme = SpeechPhoneToPhoneme(ps_seg_word(segment));
        if (!phoneme)
            continue;
        int first = 0, last = 0;
        ps_seg_frames(segment, &first, &last);
        char line[96];
        std::snprintf(line, sizeof(line), "phn %d %d \"%s\"\n", first * ms_per_frame, (last + 1) * ms_per_frame,
                      phoneme);
        *text += line;
    }
    return 1;
}
