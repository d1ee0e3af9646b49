// The extractor's phoneme text reader over arbitrary text, given by a test
// extractor's GetPhonemeText. Whatever the text: the answer is 0 with no
// sentence or 1 with a sentence named after the wave, whose keys are of the
// phoneme set (never 40), sorted by start and no more than the text's
// "phn" records could give.
#include "../core/quiet_kernel.h"
#include "editor/editor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// An extractor whose phoneme text is the fuzz input; its Errors are counted, not printed.
class CFuzzTextExtract : public CPhonemeExtract {
public:
    int GetPhonemeText(const char*, std::string* text) override
    {
        *text = m_text;
        return 1;
    }
    void Error(const char*, ...) override { ++m_errors; }

    std::string m_text;
    int m_errors = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzTextExtract extract;
    extract.m_text.assign(reinterpret_cast<const char*>(data), size);
    CLipSyncSentence* made = reinterpret_cast<CLipSyncSentence*>(&extract);
    const int answer = extract.Extract("DATA\\SOUNDS\\CHARACTERS\\FUZZ.wav", &made);
    std::unique_ptr<CLipSyncSentence> sentence(made);
    if (answer != (sentence ? 1 : 0) || (answer != 0 && answer != 1))
        std::abort();
    if (!sentence)
        return 0;
    // A key takes four tokens, each at least a byte and a separator long.
    if (std::string(sentence->GetName()) != "FUZZ" || size_t(sentence->GetPhonemeCount()) > size / 4 + 1)
        std::abort();
    const auto& keys = static_cast<CLipSyncSentenceImpl*>(sentence.get())->GetKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].code < 0 || keys[i].code >= kPhonemeNone || (i > 0 && keys[i].start < keys[i - 1].start))
            std::abort();
    return 0;
}
