// Lip-sync sentences: the phoneme at a time, the record read from a file
// (names outside the set, keys out of order, counts a file cannot back) and
// written back, and the keys added from phoneme text.
#include "editor/lipsync/lipsync_sentence.h"
#include "editor/lipsync/phoneme_set.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sentence read from the record text → the read's result.
int ReadRecord(CLipSyncSentenceImpl& sentence, const char* text)
{
    CSourceMem source;
    source.Open(text, 0);
    CIStream stream;
    stream.OpenSource("", &source, nullptr, 0);
    stream.PushLexer(&g_TextLexer);
    return sentence.Read(&stream);
}

// The record as the text form writes it.
std::string WriteRecord(CLipSyncSentenceImpl& sentence)
{
    COStreamMem stream;
    stream.SetMode(0, nullptr);
    EXPECT_EQ(sentence.Write(&stream), 1);
    const uint8_t* data = nullptr;
    size_t length = 0;
    stream.GetFile()->GetData(&data, &length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

TEST(LipSyncSentence, PhonemeAtATimeAndTheTimeItHoldsUntil)
{
    CLipSyncSentenceImpl sentence;
    ASSERT_EQ(ReadRecord(sentence, "\"s\" 2 0.0 0.1 \"x\" 0.1 0.3 \"EH\""), 1);
    EXPECT_FLOAT_EQ(sentence.GetLength(), 0.3f);
    const struct {
        float t;
        int code;
        float until;
    } cases[] = {{0.05f, 0, 0.1f}, {0.1f, 3, 0.3f}, {0.5f, 3, 0.3f}, {-1.0f, 0, 0.1f}, {0.0f, 0, 0.1f}};
    for (const auto& c : cases) {
        float until = -7.0f;
        EXPECT_EQ(sentence.GetPhonemeAt(c.t, &until, nullptr), c.code) << "t = " << c.t;
        EXPECT_FLOAT_EQ(until, c.until) << "t = " << c.t;
    }
}

TEST(LipSyncSentence, WithoutKeysEveryTimeIsNoPhoneme)
{
    CLipSyncSentenceImpl sentence;
    ASSERT_EQ(ReadRecord(sentence, "quiet 0"), 1);
    EXPECT_STREQ(sentence.GetName(), "quiet");
    EXPECT_EQ(sentence.GetLength(), 0.0f);
    for (float t : {-1.0f, 0.0f, 2.0f}) {
        float until = -7.0f;
        EXPECT_EQ(sentence.GetPhonemeAt(t, &until, nullptr), kPhonemeNone);
        EXPECT_EQ(until, -7.0f) << "until is left alone";
    }
    EXPECT_EQ(sentence.GetPhonemeCode(0), kPhonemeNone) << "an index outside the keys";
}

TEST(LipSyncSentence, KeysComeBackSortedWithTheLengthOfTheLastStartingKey)
{
    // Out of order; the key starting last ends before an earlier one does; "eh" is not a name
    // of the set (names are matched with their case) and integers stand for reals.
    CLipSyncSentenceImpl sentence;
    ASSERT_EQ(ReadRecord(sentence, "LINE 3  1 2 \"eh\"  0.5 3.5 IY  0 1 \"m\""), 1);
    ASSERT_EQ(sentence.GetPhonemeCount(), 3);
    EXPECT_EQ(sentence.GetPhonemeCode(0), 20);
    EXPECT_EQ(sentence.GetPhonemeCode(1), 1);
    EXPECT_EQ(sentence.GetPhonemeCode(2), kPhonemeNone);
    EXPECT_EQ(sentence.GetPhonemeCode(-1), kPhonemeNone);
    EXPECT_EQ(sentence.GetPhonemeCode(3), kPhonemeNone);
    EXPECT_FLOAT_EQ(sentence.GetLength(), 2.0f);
    EXPECT_EQ(WriteRecord(sentence), "\"LINE\"\n3\n"
                                     "0.0000000000\n1.0000000000\n\"m\"\n"
                                     "0.5000000000\n3.5000000000\n\"IY\"\n"
                                     "1.0000000000\n2.0000000000\n\"?\"\n");
}

TEST(LipSyncSentence, BrokenAndUnbackedRecords)
{
    const struct {
        const char* text;
        int read;
        int keys;
    } cases[] = {
        {"12 0", 0, 0},                          // the name must be a word
        {"s x", 0, 0},                           // the count must be an integer
        {"s 2 0 1 m 0.5", 0, 1},                 // a record cut short keeps what came before
        {"s 1 0 1 2", 0, 0},                     // the phoneme must be a word
        {"s 1 \"0\" 1 m", 0, 0},                 // times must be numbers
        {"s -5 0 1 m", 1, 0},                    // a count of 0 or less reads no key
        {"s 2147483647 0 1 m 1 2 n", 0, 2},      // a count the file cannot back
    };
    for (const auto& c : cases) {
        CLipSyncSentenceImpl sentence;
        EXPECT_EQ(ReadRecord(sentence, c.text), c.read) << c.text;
        EXPECT_EQ(sentence.GetPhonemeCount(), c.keys) << c.text;
        EXPECT_LE(sentence.GetKeys().capacity(), size_t(CLipSyncSentenceImpl::kReserveBound)) << c.text;
    }
}

TEST(LipSyncSentence, AddedPhonemesMustBeOfTheSetAndSortOnRequest)
{
    CLipSyncSentenceImpl sentence;
    EXPECT_EQ(sentence.AddPhoneme(0.2f, 0.3f, "SH"), 1);
    EXPECT_EQ(sentence.AddPhoneme(0.0f, 0.2f, "x"), 1);
    EXPECT_EQ(sentence.AddPhoneme(0.3f, 0.4f, "sh"), 0);
    EXPECT_EQ(sentence.AddPhoneme(0.3f, 0.4f, nullptr), 0);
    ASSERT_EQ(sentence.GetPhonemeCount(), 2);
    EXPECT_EQ(sentence.SortPhonemes(), 1);
    EXPECT_EQ(sentence.GetPhonemeCode(0), 0);
    EXPECT_EQ(sentence.GetPhonemeCode(1), 38);
    EXPECT_EQ(sentence.GetLength(), 0.0f) << "only a read sets the length";
    EXPECT_STREQ(sentence.GetText(), "");
}

} // namespace
