// Descriptions, conversion and the token form of engine vertex formats.
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/base/fvf_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The word counts explain the numbers in the tests: this format takes 3 + 3 + 2 = 8 words, the
// next one 3 + 2 = 5.
constexpr uint32_t k1034 = FVF_XYZ | FVF_NORMAL | FVF_UV0;
constexpr uint32_t k1032 = FVF_XYZ | FVF_UV0;
constexpr uint32_t kWeighted = FVF_XYZ | FVF_WEIGHT1 | FVF_NORMAL;
constexpr float kFill = -77.0f;  // what destinations hold before a conversion

// The tokens of one vertex written by FVFWriteVertex, in the text or the binarized form.
std::vector<uint8_t> WriteTokens(uint32_t format, const void* vertex, bool binarized)
{
    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem out;
    out.SetMode(binarized, &lexer);
    EXPECT_EQ(FVFWriteVertex(format, vertex, &out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    // The bytes belong to the local stream's file, so they are copied into the returned vector
    // before the stream goes.
    out.GetFile()->GetData(&bytes, &length);
    return std::vector<uint8_t>(bytes, bytes + length);
}

// FVFReadVertex over the bytes in the given form.
int ReadTokens(const std::vector<uint8_t>& bytes, bool binarized, uint32_t format, void* vertex)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CTextLexer text(CTextLexer::EXTENDED);
    CBinLexer bin(CTextLexer::EXTENDED);
    CIStream stream;
    // The lexer and the flag must agree on the form of the bytes. The cast gives both arms of the
    // conditional a common pointer type.
    stream.OpenSource("vertex", &source, binarized ? static_cast<CLexer*>(&bin) : &text, binarized);
    return FVFReadVertex(format, vertex, &stream);
}

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Sizes count 32-bit words while offsets count bytes. Weights and extension elements take room in
// the vertex but leave no word in the description, so a size cannot be worked out from the text.
TEST(VertexFormat, SizesInWordsAndDescriptions)
{
    const struct {
        uint32_t format;
        int dwords;
        const char* description;
    } cases[] = {
        {k1034, 8, "XYZ NORMAL UV0 "},
        {k1032, 5, "XYZ UV0 "},
        {FVF_XYZ | FVF_WEIGHTS | FVF_NORMAL, 11, "XYZ NORMAL "},  // weights add nothing
        {FVF_XYZ | FVF_XYZRHW | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_UVS | FVF_EXTRA0 | FVF_EXTRA1, 34,
         "XYZ XYZRHW NORMAL DIFF SPEC UV0 UV1 UV2 UV3 UV4 UV5 UV6 UV7 "},
        {FVF_EXTRA0, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(FVFGetVertexSizeDwords(c.format), c.dwords);
        char text[128];
        // The filler leaves no zero byte in the buffer, so the string comparison also proves that
        // the terminator is written.
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(FVFGetDescription(c.format, text, sizeof(text)), 1);
        EXPECT_STREQ(text, c.description);
    }
    // Position takes 3 words and the weights 5, so the normal starts at word 8, byte 32.
    EXPECT_EQ(FVFGetElementOffset(FVF_XYZ | FVF_WEIGHTS | FVF_NORMAL, FVF_NORMAL), 32);
    // An absent element gives -1, because 0 is a valid offset, as the next check shows.
    EXPECT_EQ(FVFGetElementOffset(k1032, FVF_NORMAL), -1);
    EXPECT_EQ(FVFGetElementOffset(k1032, FVF_XYZ), 0);
}

// The size includes the terminator: 6 bytes hold the five characters of "XYZ N" and a zero.
// Cutting the text short still counts as success.
TEST(VertexFormat, DescriptionStopsAtTheBufferSize)
{
    char text[8];
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(FVFGetDescription(k1034, text, 6), 1);
    EXPECT_STREQ(text, "XYZ N");
    EXPECT_EQ(text[6], 'x');
    EXPECT_EQ(FVFGetDescription(k1034, text, 0), 1);
    // A size of 0 writes nothing, not even a terminator; the capital X is left from the call
    // before.
    EXPECT_EQ(text[0], 'X');
}

// Each case runs through the three entry points, which must agree: by vertex count, by buffer
// sizes in bytes, and for a single vertex.
TEST(VertexConversion, CopiesDropsAndZeroFillsElementByElement)
{
    const struct {
        const char* name;
        uint32_t from;
        std::vector<float> source;  // one vertex
        uint32_t to;
        std::vector<float> expected;
    } cases[] = {
        {"1034 to 1032 drops the normal", k1034, {1, 2, 3, 4, 5, 6, 7, 8}, k1032, {1, 2, 3, 7, 8}},
        {"1032 to 1034 zeroes the normal", k1032, {1, 2, 3, 7, 8}, k1034, {1, 2, 3, 0, 0, 0, 7, 8}},
        {"position to 1034 zeroes the rest", FVF_XYZ, {1, 2, 3}, k1034, {1, 2, 3, 0, 0, 0, 0, 0}},
        {"equal formats copy", k1034, {1, 2, 3, 4, 5, 6, 7, 8}, k1034, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"sets move to their places", FVF_XYZ | FVF_UV0 | FVF_UV3, {1, 2, 3, 4, 5, 6, 7},
         FVF_NORMAL | FVF_UV1 | FVF_UV3 | FVF_EXTRA1, {0, 0, 0, 0, 0, 6, 7, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two vertices each way, so that the strides show; one spare word shows the end.
        std::vector<float> source = c.source;
        for (float v : c.source)
            source.push_back(v + 100.0f);
        std::vector<float> expected = c.expected;
        // A zero in the expected vertex stands for a filled element and stays zero in the second
        // vertex too. This works only because no source word is 0. For 1032 to 1034 the second
        // vertex is 101, 102, 103, 0, 0, 0, 107, 108.
        for (size_t i = 0; i < c.expected.size(); ++i)
            expected.push_back(c.expected[i] == 0.0f ? 0.0f : c.expected[i] + 100.0f);
        expected.push_back(kFill);

        std::vector<float> out(expected.size(), kFill);
        EXPECT_EQ(ConvertVertices(c.from, source.data(), c.to, out.data(), 2), 1);
        EXPECT_EQ(out, expected);

        std::fill(out.begin(), out.end(), kFill);
        // The spare word is left out of the destination size, so both sizes come to exactly two
        // vertices.
        EXPECT_EQ(ConvertVertexBuffer(source.data(), c.from, source.size() * 4, out.data(), c.to,
                                      (out.size() - 1) * 4),
                  1);
        EXPECT_EQ(out, expected);

        std::fill(out.begin(), out.end(), kFill);
        EXPECT_EQ(ConvertVertex(c.from, source.data(), c.to, out.data()), 1);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin()));
        // Only one vertex may be written, so the first word of the second place still holds the
        // filler.
        EXPECT_EQ(out[c.expected.size()], kFill);
    }
}

// The vertex counts follow from the byte sizes: 320 / 32 = 10 in the source against 180 / 20 = 9
// in the destination. A mismatch returns 0 before anything is written.
TEST(VertexConversion, ABufferOfAnotherVertexCountIsLeftAlone)
{
    std::vector<float> source(10 * 8, 1.0f), out(9 * 5, kFill);
    EXPECT_EQ(ConvertVertexBuffer(source.data(), k1034, source.size() * 4, out.data(), k1032, out.size() * 4), 0);
    EXPECT_EQ(out, std::vector<float>(9 * 5, kFill));
    // A partial vertex at the end of either buffer does not count, and equal formats copy whole vertices only.
    std::vector<float> copy(9 * 8 + 3, kFill);
    // The source size is 292 bytes, nine vertices and one word; the destination has 300 bytes,
    // nine vertices and three words. Both count as nine, so the call succeeds and word 72 keeps
    // the filler.
    EXPECT_EQ(ConvertVertexBuffer(source.data(), k1034, 9 * 32 + 4, copy.data(), k1034, copy.size() * 4), 1);
    EXPECT_EQ(copy[9 * 8 - 1], 1.0f);
    EXPECT_EQ(copy[9 * 8], kFill);
}

// The refused format is tried as source in some calls and as destination in others, since either
// side must be checked. Every refusal returns 0, leaves the destination alone and logs one line
// that names the format.
TEST(VertexConversion, FormatsWithWeightsOrHighBitsAreRefusedWithoutWriting)
{
    // Sixteen words are 64 bytes, the source size passed to ConvertVertexBuffer below; its 20
    // destination bytes are one vertex of k1032.
    const float source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> tokens = TextBytes("1 2 3 4 5 6 7 8 9 10 11 12");
    const struct {
        const char* name;
        std::function<int(uint32_t, float*)> call;  // (format, destination)
    } calls[] = {
        {"ConvertVertex", [&](uint32_t f, float* out) { return ConvertVertex(f, source, k1032, out); }},
        {"ConvertVertices", [&](uint32_t f, float* out) { return ConvertVertices(k1032, source, f, out, 1); }},
        {"ConvertVertexBuffer", [&](uint32_t f, float* out) {
             return ConvertVertexBuffer(source, f, 64, out, k1032, 20);
         }},
        {"FVFReadVertex", [&](uint32_t f, float* out) { return ReadTokens(tokens, false, f, out); }},
        {"FVFWriteVertex", [&](uint32_t f, float*) {
             CTextLexer lexer;
             COStreamMem stream;
             stream.SetMode(0, &lexer);
             const int result = FVFWriteVertex(f, source, &stream);
             // Writing tokens has no destination array, so the stream's position shows that
             // nothing came out.
             EXPECT_EQ(stream.Tell(), 0);
             return result;
         }},
    };
    // One format has weights, one a reserved bit and one the top bit. The last two add a bit to a
    // plain position, so that bit alone must cause the refusal.
    for (uint32_t format : {kWeighted, FVF_XYZ | FVF_RESERVED20, FVF_XYZ | 0x80000000u}) {
        for (const auto& c : calls) {
            SCOPED_TRACE(c.name);
            std::vector<float> out(16, kFill);
            testing::internal::CaptureStderr();
            EXPECT_EQ(c.call(format, out.data()), 0);
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(out, std::vector<float>(16, kFill));
            char name[16];
            // The log must show the format in upper-case hexadecimal after a lower-case 0x.
            snprintf(name, sizeof(name), "0x%X", format);
            EXPECT_NE(log.find(name), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
    }
}

// A failed read is not rolled back: words stored before the bad token stay, and those after it are
// not touched. Callers cannot take a result of 0 to mean an unchanged vertex.
TEST(VertexTokens, IntegersReadAsRealsAndAStringStopsTheRead)
{
    float vertex[8];
    std::fill(std::begin(vertex), std::end(vertex), kFill);
    EXPECT_EQ(ReadTokens(TextBytes("1 -2 3 0.5 0 -0.25 7 8"), false, k1034, vertex), 1);
    const float expected[8] = {1, -2, 3, 0.5f, 0, -0.25f, 7, 8};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), vertex));

    std::fill(std::begin(vertex), std::end(vertex), kFill);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadTokens(TextBytes("4 5 \"six\" 7"), false, FVF_XYZ, vertex), 0);
    // The message names the type of the token that stopped the read.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("STRING"), std::string::npos);
    EXPECT_EQ(vertex[0], 4.0f);
    EXPECT_EQ(vertex[1], 5.0f);
    EXPECT_EQ(vertex[2], kFill);

    // A colour takes an INTEGER token only.
    testing::internal::CaptureStderr();
    // The three position values are read first, so the real 0.5 is what meets the colour.
    EXPECT_EQ(ReadTokens(TextBytes("1 2 3 0.5"), false, FVF_XYZ | FVF_DIFFUSE, vertex), 0);
    // This ends the capture; the text itself is not checked.
    testing::internal::GetCapturedStderr();
}

TEST(VertexTokens, EveryElementRoundTripsAtItsOwnOffsetInBothForms)
{
    const uint32_t format = FVF_XYZ | FVF_DIFFUSE | FVF_UV1 | FVF_EXTRA0 | FVF_EXTRA1;
    ASSERT_EQ(FVFGetVertexSizeDwords(format), 3 + 1 + 2 + 3 + 3);
    // The colour's bits are carried in a float slot so that the whole vertex fits one array; its
    // value as a float means nothing.
    const float vertex[12] = {1.5f,  -2.0f, 3.25f, std::bit_cast<float>(0xFF102030u), 0.125f, 0.75f,
                              10.0f, 11.0f, 12.0f, 20.0f,                             21.0f,  22.0f};
    for (bool binarized : {false, true}) {
        SCOPED_TRACE(binarized ? "binarized" : "text");
        const std::vector<uint8_t> tokens = WriteTokens(format, vertex, binarized);
        // One word more than the vertex, to show a read that runs past the end.
        float back[13];
        std::fill(std::begin(back), std::end(back), kFill);
        ASSERT_EQ(ReadTokens(tokens, binarized, format, back), 1);
        // Two values per extension element, each at its own offset, the third word zeroed.
        const float expected[13] = {1.5f,  -2.0f, 3.25f, std::bit_cast<float>(0xFF102030u), 0.125f, 0.75f,
                                    10.0f, 11.0f, 0.0f,  20.0f,                             21.0f,  0.0f, kFill};
        // Bits are compared instead of floats, so the colour must come back exactly and a zeroed
        // word must be +0.
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(back[i]), std::bit_cast<uint32_t>(expected[i])) << i;
    }
    // The text form holds exactly 3 + 1 + 2 + 2 + 2 values.
    const std::vector<uint8_t> text = WriteTokens(format, vertex, false);
    // Each value ends its own line, so ten line breaks mean ten values. The third words of the
    // extension elements, 12 and 22, are not written, which is why they come back as zero.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

} // namespace
