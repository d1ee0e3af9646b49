/*
 * Round-trips byte strings through the LZW encoder and decoder by way of files in a temporary
 * directory. Encode and Decode wrap the streaming classes, so the tests can compare whole strings.
 * Further tests pin the exact bytes of tiny files, restart a decoder part way through, and feed it
 * corrupt or shortened files, which must end the data early and not yield wrong bytes.
 */
#include "foundation/compress/lzw_codec.h"

#include "foundation/fs_fixture.h"

#include <gtest/gtest.h>

#include <random>

using fixture::TempDir;

namespace {

// ASSERT_EQ needs a void function, and a failure returns from this helper only: the calling test
// runs on.
void Encode(const std::string& path, const std::string& bytes)
{
    LzwEncoder encoder;
    ASSERT_EQ(encoder.Open(path.c_str()), 1);
    // Going through unsigned char passes bytes from 0x80 up as 128 to 255, not as negative values
    // where char is signed.
    for (unsigned char c : bytes)
        encoder.Encode(c);
    // The callers read the file as soon as this returns, so the padded last code must be written
    // by now.
    encoder.Close();
}

// A failed open returns a marker text because an empty string is the valid result for an empty
// file.
std::string Decode(const std::string& path)
{
    LzwDecoder decoder;
    if (!decoder.Open(path.c_str()))
        return "<cannot open>";
    std::string out;
    // An int keeps byte 0xFF (255) apart from the end value -1.
    int byte;
    while ((byte = decoder.GetByte()) >= 0)
        out += char(byte);
    EXPECT_EQ(decoder.GetByte(), -1) << "the end repeats";
    // Two reads have returned -1 by now, and neither may be counted.
    EXPECT_EQ(decoder.GetByteCount(), out.size());
    return out;
}

// Bytes with enough repetition for long codes and enough variety to fill
// the dictionary many times over.
std::string VariedBytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        if (gen() % 4 == 0 && out.size() > 64) {
            // The copy stays inside the existing text: at size 65, from is at most 32 and the
            // length at most 31, so it ends by 63. The last append may pass the wanted size, hence
            // the resize below.
            size_t from = gen() % (out.size() - 32);
            out.append(out, from, 1 + gen() % 31);
        } else {
            out += char(gen() % 256);
        }
    }
    out.resize(size);
    return out;
}

TEST(LzwCodec, EmptyAndSingleByteInputs)
{
    TempDir dir;
    Encode(dir / "empty.lzw", "");
    EXPECT_EQ(fixture::ReadHostFile(dir / "empty.lzw"), "");
    EXPECT_EQ(Decode(dir / "empty.lzw"), "");
    Encode(dir / "one.lzw", "A");
    // One 9-bit code (0x41) padded to two bytes: 0 0100 0001 then 7 zeros.
    EXPECT_EQ(fixture::ReadHostFile(dir / "one.lzw"), std::string("\x20\x80", 2));
    EXPECT_EQ(Decode(dir / "one.lzw"), "A");
}

TEST(LzwCodec, RoundTripsThroughEveryCodeWidthAndDictionaryResets)
{
    TempDir dir;
    std::string all_values;
    for (int i = 0; i < 256 * 3; ++i)
        all_values += char(i & 0xFF);
    const std::string cases[] = {
        "abracadabra abracadabra abracadabra",
        all_values,
        std::string(8 << 20, 'x'),   // a run: KwKwK codes, expansions up to the longest (3,839 bytes), resets
        VariedBytes(3 << 20, 1),      // passes 512, 1024, 2048 and 4096 codes many times
        std::string("a\r\nb\r\n", 6), // carriage returns are kept
    };
    // The cases share one path, so opening for encoding must drop the old contents: the last case
    // writes 6 bytes after one of 3 MiB.
    for (const std::string& data : cases) {
        Encode(dir / "data.lzw", data);
        std::string decoded = Decode(dir / "data.lzw");
        ASSERT_EQ(decoded.size(), data.size());
        // Comparing to a bool keeps a mismatch from printing megabytes of data.
        EXPECT_TRUE(decoded == data);
    }
}

TEST(LzwCodec, RestartDecodesFromTheStartAgain)
{
    TempDir dir;
    std::string data = VariedBytes(100000, 2);
    Encode(dir / "data.lzw", data);
    LzwDecoder decoder;
    ASSERT_EQ(decoder.Open((dir / "data.lzw").c_str()), 1);
    // Stops well inside the data, so Restart has to reset the dictionary and code width as well as
    // the file position.
    for (int i = 0; i < 5000; ++i)
        decoder.GetByte();
    ASSERT_EQ(decoder.Restart(), 1);
    std::string again;
    int byte;
    while ((byte = decoder.GetByte()) >= 0)
        again += char(byte);
    EXPECT_TRUE(again == data);
    EXPECT_EQ(decoder.Open((dir / "missing.lzw").c_str()), 0);
    EXPECT_EQ(decoder.GetByte(), -1);
}

TEST(LzwCodec, CorruptOrTruncatedDataEndsTheDataEarly)
{
    TempDir dir;
    // A first code above 255 cannot be expanded.
    fixture::WriteFile(dir / "bad_first.lzw", "\xff\xff\xff");
    // Capturing must start before the decode that prints, and be collected before the next capture
    // starts. The first nine bits here are all ones, code 511.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Decode(dir / "bad_first.lzw"), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("corrupt"), std::string::npos);
    // A later code beyond the next free one: 'A' (0x041), then 0x1FF.
    fixture::WriteFile(dir / "bad_later.lzw", std::string("\x20\xFF\xC0", 3));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Decode(dir / "bad_later.lzw"), "A");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("corrupt"), std::string::npos);
    // A file cut short gives a prefix of the data.
    std::string data = VariedBytes(200000, 3);
    Encode(dir / "data.lzw", data);
    std::string whole = fixture::ReadHostFile(dir / "data.lzw");
    // A single byte is shorter than one 9-bit code, so that cut must decode to an empty prefix.
    for (size_t keep : {whole.size() / 2, whole.size() - 1, size_t(1)}) {
        fixture::WriteFile(dir / "cut.lzw", whole.substr(0, keep));
        testing::internal::CaptureStderr();
        std::string decoded = Decode(dir / "cut.lzw");
        testing::internal::GetCapturedStderr();
        EXPECT_LT(decoded.size(), data.size());
        EXPECT_TRUE(data.compare(0, decoded.size(), decoded) == 0) << keep;
    }
}

} // namespace
