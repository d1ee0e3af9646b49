// The phoneme text reader of the extractor over a scripted text source: the
// records it takes, the tokens it skips with an Error, the records that end
// it, and the sentence's name from the wave's path.
#include "editor/lipsync/lipsync_sentence.h"
#include "editor/lipsync/phoneme_extract.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// An extractor whose phoneme text is given (none without one), counting its Errors.
class CScriptedExtract : public CPhonemeExtract {
public:
    explicit CScriptedExtract(const char* text) : m_text(text) {}
    int GetPhonemeText(const char*, std::string* text) override
    {
        if (!m_text)
            return 0;
        *text = m_text;
        return 1;
    }
    void Error(const char*, ...) override { ++m_errors; }

    const char* m_text;
    int m_errors = 0;
};

TEST(PhonemeText, RecordsGiveSortedKeysInSeconds)
{
    const struct {
        const char* text;
        int keys;
        float start, end;  // of the first key
        int code;
        int errors;
    } cases[] = {
        {"phn 120 200 EH", 1, 0.12f, 0.2f, 3, 0},
        {"PHN 120 200 \"EH\"", 1, 0.12f, 0.2f, 3, 0},
        {"word 0 400 hello Phn 300 400 m phn 0 300 \"x\"", 2, 0.0f, 0.3f, 0, 0},
        {"phn 0 10 eh phn 10 20 NSN phn 20 30 IY", 1, 0.02f, 0.03f, 1, 0},  // outside the set: dropped
        {"misc phn 5 9 b 1", 1, 0.005f, 0.009f, 26, 1},                     // other words skipped, a number an Error
        {"{ 12 phn 5 9 b ,", 1, 0.005f, 0.009f, 26, 3},                     // no word: an Error, skipped
    };
    for (const auto& c : cases) {
        CScriptedExtract extract(c.text);
        CLipSyncSentence* made = nullptr;
        ASSERT_EQ(extract.Extract("DATA\\SOUNDS\\CHARACTERS\\LINE_01.wav", &made), 1) << c.text;
        std::unique_ptr<CLipSyncSentence> sentence(made);
        EXPECT_STREQ(sentence->GetName(), "LINE_01");
        ASSERT_EQ(sentence->GetPhonemeCount(), c.keys) << c.text;
        float until = 0.0f;
        EXPECT_EQ(sentence->GetPhonemeAt(-1.0f, &until, nullptr), c.code) << c.text;
        const auto& key = static_cast<CLipSyncSentenceImpl*>(sentence.get())->GetKeys().front();
        EXPECT_FLOAT_EQ(key.start, c.start) << c.text;
        EXPECT_FLOAT_EQ(key.end, c.end) << c.text;
        EXPECT_EQ(sentence->GetLength(), 0.0f) << "the length comes with a read of the file";
        EXPECT_EQ(extract.m_errors, c.errors) << c.text;
    }
}

TEST(PhonemeText, ABrokenRecordOrNoTextGivesNoSentence)
{
    for (const char* text : {"phn 0 100 x phn 120 EH", "phn 0.5 100 x", "word 0 100 5", "phn 0 100", static_cast<const char*>(nullptr)}) {
        CScriptedExtract extract(text);
        CLipSyncSentence* made = reinterpret_cast<CLipSyncSentence*>(&extract);
        EXPECT_EQ(extract.Extract("LINE.wav", &made), 0) << (text ? text : "no text");
        EXPECT_EQ(made, nullptr);
    }
}

TEST(PhonemeText, EmptyTextGivesAnEmptySentence)
{
    CScriptedExtract extract("");
    CLipSyncSentence* made = nullptr;
    ASSERT_EQ(extract.Extract("/voice/take 2.WAV", &made), 1);
    std::unique_ptr<CLipSyncSentence> sentence(made);
    EXPECT_STREQ(sentence->GetName(), "take 2");
    EXPECT_EQ(sentence->GetPhonemeCount(), 0);
}

} // namespace
