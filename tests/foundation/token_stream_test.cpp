/*
 * Writes tokens through COStream, COStreamLZW and COStreamMem, as text or binarized, and reads
 * them back through CTextLexer or CBinLexer to compare them with what went in. Mode 0 writes text
 * lines; mode 1 writes a kind byte followed by the value, if it has one, and uses the lexer given
 * to it to split Printf text into tokens. COStreamMem keeps its output in a CFileMem, from which
 * MemBytes copies it for LexBytes or LexText. Further tests cover CIStream's lexer and version
 * stacks, skipping, failures told by Close, and CFileMem's growth, compression and serialising.
 */
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_disk.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/token_number.h"
#include "fs_fixture.h"
#include "token_test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a copy, so the result stays as it is when the stream is written to again.
Bytes MemBytes(COStreamMem& out)
{
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    return Bytes(data, data + length);
}

std::string MemText(COStreamMem& out)
{
    Bytes bytes = MemBytes(out);
    return std::string(bytes.begin(), bytes.end());
}

// The example sequence: a string, an integer, a block holding a float.
void WriteExample(COStream& out)
{
    out.WriteString("a b");
    out.WriteInt(5);
    out.BeginBlock();
    out.WriteFloat(0.5f);
    out.EndBlock();
}

// 0.5 is exact in float and in double, so one expected value fits both forms although numbers are
// compared exactly.
const std::vector<t_tok> kExample = {Str("a b"), Tok(TK_INTEGER, 5), Tok(TK_LBRACE), Tok(TK_REAL, 0.5),
                                     Tok(TK_RBRACE)};

TEST(TokenStream, ExampleInBothFormsGivesTheSameTokens)
{
    COStreamMem text;
    text.SetMode(0, nullptr);
    WriteExample(text);
    EXPECT_EQ(MemText(text), "\"a b\"\n5\n{\n0.5000000000\n}\n");
    EXPECT_EQ(LexText(MemText(text), CTextLexer::EXTENDED), kExample);

    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem bin;
    bin.SetMode(1, &lexer);
    WriteExample(bin);
    // Kind 03 and a 16-bit length, low byte first, then the three characters; 01 and 5 in four
    // bytes; 08 for the opening brace; 02 and the float's bits 3F000000, again low byte first; 09
    // for the closing brace.
    EXPECT_EQ(MemBytes(bin), (Bytes{0x03, 0x03, 0x00, 0x61, 0x20, 0x62, 0x01, 0x05, 0x00, 0x00, 0x00, 0x08, 0x02,
                                    0x00, 0x00, 0x00, 0x3F, 0x09}));
    EXPECT_EQ(LexBytes(MemBytes(bin)), kExample);
}

TEST(TokenStream, BinarizedPrintfLexesItsText)
{
    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem bin;
    bin.SetMode(1, &lexer);
    EXPECT_EQ(bin.Printf("%d %.1f {%s}", 12, 2.5, "x"), 1);
    // The formatted text is 12 2.5 {x}. The lexer turns it into the integer 12, the float 2.5 with
    // the bits 40200000, the opening brace, the identifier x with its 16-bit length, and the
    // closing brace.
    EXPECT_EQ(MemBytes(bin), (Bytes{0x01, 0x0C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x20, 0x40, 0x08, 0x04, 0x01,
                                    0x00, 0x78, 0x09}));
    // A symbol of no class is the byte 255; the reader stops there with its message.
    COStreamMem odd;
    odd.SetMode(1, &lexer);
    odd.Printf("-x 1");
    // The writer goes on past the odd symbol, so the integer 1 is in the bytes although the reader
    // below does not get to it.
    EXPECT_EQ(MemBytes(odd), (Bytes{0xFF, 0x01, 0x01, 0x00, 0x00, 0x00}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(LexBytes(MemBytes(odd)), std::vector<t_tok>{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad token in binarized token stream");
}

TEST(TokenStream, EveryKindAndLimitRoundTripsThroughTheBinarizedForm)
{
    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem bin;
    bin.SetMode(1, &lexer);
    bin.WriteIdentifier("name");
    bin.WriteDouble(0.1);
    bin.WriteInt(-2147483647 - 1);
    bin.Printf("( , ) nokeyword");
    EXPECT_EQ(bin.WriteString(std::string(65535, 'q').c_str()), 1);
    std::vector<t_tok> tokens = LexBytes(MemBytes(bin));
    ASSERT_EQ(tokens.size(), 8u);
    EXPECT_EQ(tokens[0], Id("name"));
    // The binarized form keeps a double as a kind of its own in eight bytes, so 0.1 comes back
    // exactly; from text it would be a TK_REAL.
    EXPECT_EQ(tokens[1], Tok(TK_REALD, 0.1));
    EXPECT_EQ(tokens[2], Tok(TK_INTEGER, -2147483648.0));
    EXPECT_EQ(tokens[3].kind, TK_LPAREN);
    EXPECT_EQ(tokens[6].kind, TK_NOKEYWORD);
    EXPECT_EQ(tokens[7], Str(std::string(65535, 'q')));
    // The identifier takes 1 + 2 + 4 bytes, the double 1 + 8, the integer 1 + 4, the four Printf
    // tokens a kind byte each, and the string 3 bytes of kind and length before its characters.
    EXPECT_EQ(MemBytes(bin).size(), 7u + 9 + 5 + 4 + 3 + 65535);
}

// A binarized text longer than its 16-bit length can say is refused whole:
// cutting it to its length modulo 65536 would leave the rest of its bytes to
// be read as tokens.
TEST(TokenStream, BinarizedStringsBeyond65535BytesAreRefused)
{
    fixture::TempDir dir;
    CTextLexer lexer(CTextLexer::EXTENDED);
    const std::string longest(65536, 'q');
    COStream file;
    ASSERT_EQ(file.Open((dir / "long.tok").c_str(), 1, &lexer), 1);
    EXPECT_EQ(file.WriteString(longest.c_str()), 0);
    EXPECT_EQ(file.WriteIdentifier(longest.c_str()), 0);
    EXPECT_EQ(file.Tell(), 0) << "nothing written";
    file.Close();

    COStreamMem mem;
    mem.SetMode(1, &lexer);
    EXPECT_EQ(mem.WriteString(longest.c_str()), 0) << "a failure is 0, as every stream answers";
    // A refused string leaves the stream usable: this integer is read back as the first and only
    // token.
    mem.WriteInt(7);
    EXPECT_EQ(LexBytes(MemBytes(mem)), std::vector<t_tok>{Tok(TK_INTEGER, 7)});
}

// Doubles in the text form read back through the text lexer as the same
// value: huge ones fit a symbol, small ones do not become 0; values "%f"
// keeps are still written with it.
TEST(TokenStream, TextDoublesReadBackAsTheSameValue)
{
    // In plain "%f" 1e249 takes 250 digits, a point and 6 decimals, 257 characters, which is past
    // the lexer's limit of 254 for a symbol. 4.9e-7 would become 0.000000. Such values need
    // another notation to survive.
    const double values[] = {0.5,
                             -2.25,
                             0.1,
                             1e300,
                             -1e300,
                             1e249,
                             123456789012.0,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::min(),
                             -std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             4.9e-7,
                             1e-300,
                             0.0};
    for (double value : values) {
        COStreamMem text;
        text.SetMode(0, nullptr);
        ASSERT_EQ(text.WriteDouble(value), 1);
        std::vector<t_tok> tokens = LexText(MemText(text), CTextLexer::EXTENDED);
        EXPECT_EQ(tokens, std::vector<t_tok>{Tok(TK_REAL, value)}) << MemText(text);
    }
    COStreamMem plain;
    plain.SetMode(0, nullptr);
    plain.WriteDouble(0.5);
    EXPECT_EQ(MemText(plain), "0.500000\n");
}

TEST(TokenStream, BadKindsAndTruncatedPayloadsEndTheStream)
{
    // The tokens field counts those read before the stream ends. A bad kind ends it with a
    // message, a payload cut short ends it silently: 03 FF FF promises 65535 characters but two
    // follow. Kind 0A is good in EXTENDED and bad in BASIC.
    struct {
        Bytes bytes;
        CTextLexer::EConfig config;
        size_t tokens;
        const char* err;
    } cases[] = {
        {{0x08, 0x0D}, CTextLexer::EXTENDED, 1, "bad token in binarized token stream"},
        {{0x08, 0x0A}, CTextLexer::BASIC, 1, "bad token in binarized token stream"},
        {{0x08, 0x0A}, CTextLexer::EXTENDED, 2, ""},
        {{0x01, 0x05, 0x00}, CTextLexer::EXTENDED, 0, ""},
        {{0x05, 1, 2, 3, 4, 5, 6, 7}, CTextLexer::EXTENDED, 0, ""},
        {{0x03, 0xFF}, CTextLexer::EXTENDED, 0, ""},
        {{0x03, 0xFF, 0xFF, 'a', 'b'}, CTextLexer::EXTENDED, 0, ""},
        {{0x09, 0x04, 0x02, 0x00, 'a'}, CTextLexer::EXTENDED, 1, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(LexBytes(c.bytes, c.config).size(), c.tokens) << int(c.bytes[1]);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

TEST(TokenStream, TextFormOfRawBytesAndQuotes)
{
    COStreamMem text;
    text.SetMode(0, nullptr);
    Bytes bytes(25);
    for (int i = 0; i < 25; ++i)
        bytes[size_t(i)] = uint8_t(i);
    // A line takes 21 bytes, 00 to 14 in hex, so the remaining 4 go on a second one. A space
    // follows each byte, the last of a line too.
    text.WriteBytes(bytes.data(), 25);
    std::string written = MemText(text);
    EXPECT_EQ(written,
              "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 \n15 16 17 18 \n");
    COStreamMem none;
    none.SetMode(0, nullptr);
    none.WriteBytes(nullptr, 0);
    EXPECT_EQ(MemText(none), "\n");
    // A string holding a double quote is not escaped, so it does not read back as one string.
    COStreamMem quoted;
    quoted.SetMode(0, nullptr);
    quoted.WriteString("say \"hi\"");
    // Read back, the first string ends at the inner quote, hi becomes a name, and the last two
    // quotes make an empty string.
    EXPECT_NE(LexText(MemText(quoted), CTextLexer::EXTENDED), std::vector<t_tok>{Str("say \"hi\"")});

    // With string escapes on, every text reads back; texts without a quote or a backslash before
    // a quote, a backslash or the end are written as without escapes.
    const char* const texts[] = {"say \"hi\"", "ends in \\", "\\\\server\\share", "a\\\"b", "DATA\\new.txt", ""};
    // The EXTENDED lexer turns a backslash before a quote or another backslash into that second
    // character, but leaves \n as two characters. Written plainly, a text ending in a backslash
    // would swallow its closing quote, and the two leading backslashes of the server path would
    // shrink to one.
    for (const char* t : texts) {
        COStreamMem escaped;
        escaped.SetMode(0, nullptr);
        EXPECT_EQ(escaped.SetStringEscapes(1), 0);
        escaped.WriteString(t);
        EXPECT_EQ(LexText(MemText(escaped), CTextLexer::EXTENDED), std::vector<t_tok>{Str(t)}) << MemText(escaped);
    }
    COStreamMem plain_path;
    plain_path.SetMode(0, nullptr);
    plain_path.SetStringEscapes(1);
    plain_path.WriteString("DATA\\new.txt");
    EXPECT_EQ(MemText(plain_path), "\"DATA\\new.txt\"\n");
}

TEST(TokenStream, FilesInEveryFormReadBackThroughTheInputStream)
{
    fixture::TempDir dir;
    std::filesystem::create_directory(dir / "out");
    struct {
        const char* name;
        int binarized, compressed;
    } forms[] = {{"text.tok", 0, 0}, {"bin.tok", 1, 0}, {"lzw.tok", 1, 1}};
    for (const auto& form : forms) {
        // An engine path: both sides map it to the disk the same way.
        std::string path = dir.Path() + "/OUT\\" + form.name;
        CTextLexer lexer(CTextLexer::EXTENDED);
        std::unique_ptr<COStream> out(form.compressed ? new COStreamLZW : new COStream);
        ASSERT_EQ(out->Open(path.c_str(), form.binarized, &lexer), 1);
        for (int i = 0; i < 2000; ++i)
            WriteExample(*out);
        if (!form.compressed) {
            EXPECT_GT(out->Tell(), 0);
        }
        out->Close();
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / ("out/" + std::string(form.name)))) << form.name;

        CIStream in;
        CBinLexer bin_lexer(CTextLexer::EXTENDED);
        // The reading lexer must match the form that was written; the cast gives both branches the
        // common type CLexer*.
        CLexer* reader = form.binarized ? static_cast<CLexer*>(&bin_lexer) : &lexer;
        ASSERT_EQ(in.Open(path.c_str(), reader, nullptr, form.binarized, form.compressed), 1) << form.name;
        EXPECT_STREQ(in.GetName(), path.c_str());
        size_t count = 0;
        for (t_tok t = Take(in.NextToken()); t.kind != TK_EOF; t = Take(in.NextToken())) {
            ASSERT_EQ(t, kExample[count % kExample.size()]) << form.name << " " << count;
            ++count;
        }
        // 2000 rounds of 5 tokens: a stream cut off at the end of a round would pass the loop and
        // fail here.
        EXPECT_EQ(count, 2000 * kExample.size()) << form.name;
    }
    CIStream missing;
    EXPECT_EQ(missing.Open((dir / "none.tok").c_str(), nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(missing.GetLine(), -1);
}

// A full disk fails no write that the C library buffers: Close tells, also for the compressed
// form, whose encoder writes its last codes only then.
TEST(TokenStream, CloseTellsWhetherEveryByteReachedTheFile)
{
    fixture::TempDir dir;
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. One example is 18
    // bytes and can wait in a buffer until Close; 2000 of them give the encoder 36000 bytes to
    // work through before that.
    struct {
        const char* target;
        int compressed, examples, closed;
    } cases[] = {
        {"kept.tok", 0, 1, 1}, {"kept.lzw", 1, 1, 1},       {"/dev/full", 0, 1, 0},
        {"/dev/full", 1, 1, 0}, {"/dev/full", 1, 2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.compressed ? " compressed" : "") + " x" + std::to_string(c.examples));
        const std::string path = c.target[0] == '/' ? c.target : dir / c.target;
        CTextLexer lexer(CTextLexer::EXTENDED);
        std::unique_ptr<COStream> out(c.compressed ? new COStreamLZW : new COStream);
        ASSERT_EQ(out->Open(path.c_str(), 1, &lexer), 1);
        for (int i = 0; i < c.examples; ++i)
            WriteExample(*out);
        EXPECT_EQ(out->Close(), c.closed);
        // A failure is told once: the second Close answers 1 even when the first answered 0.
        EXPECT_EQ(out->Close(), 1) << "nothing is open any more";
    }
}

TEST(TokenStream, PushAndPopGiveTheLexersTheirSourcesBack)
{
    CSourceMem own_a, own_b, stream_source;
    stream_source.Open("x", 0);
    CTextLexer a, b;
    a.SetSource(&own_a);
    b.SetSource(&own_b);
    CIStream stream;
    stream.OpenSource("mem", &stream_source, nullptr, 0);
    stream.PushLexer(&a);
    stream.PushLexer(&b);
    EXPECT_EQ(stream.GetLexer(), &b);
    // Pushing points the lexer at the stream's source; the source it had before comes back with
    // PopLexer.
    EXPECT_EQ(b.GetSource(), &stream_source);
    stream.PopLexer();
    EXPECT_EQ(b.GetSource(), &own_b);
    EXPECT_EQ(stream.GetLexer(), &a);
    stream.PopLexer();
    EXPECT_EQ(a.GetSource(), &own_a);
    EXPECT_EQ(stream.GetLexer(), nullptr);

    EXPECT_EQ(stream.PopVersion(), 0);
    stream.PushVersion(1);
    stream.PushVersion(2);
    EXPECT_EQ(stream.GetVersion(), 2);
    // The answer is not the popped version, which is 2.
    EXPECT_EQ(stream.PopVersion(), 1);
    EXPECT_EQ(stream.GetVersion(), 1);
}

TEST(TokenStream, SkipTokenBlockSkipsNestedBlocks)
{
    CSourceMem source;
    // The first block nests three deep and closes at the brace after c. The word after is no
    // brace, and the last block never closes.
    source.Open("{ a { b { } } c } after { open", 0);
    CIStream stream;
    stream.OpenSource("mem", &source, &g_TextLexer, 0);
    EXPECT_TRUE(SkipTokenBlock(&stream));
    EXPECT_FALSE(SkipTokenBlock(&stream)) << "no brace first";
    EXPECT_FALSE(SkipTokenBlock(&stream)) << "the end before the closing brace";
    // The shared g_TextLexer outlives source, so the stream is closed while source still exists.
    stream.Close();
}

TEST(TokenStream, SkipDropsWhatARawReadReadsAndTellsAShortStream)
{
    // 25 raw bytes between two integers, in each form: Skip(25) leaves the stream at the second
    // integer; a skip longer than what is left answers 0, as does a negative count.
    for (int binary : {0, 1}) {
        COStreamMem out;
        out.SetMode(binary, &g_TextLexer);
        Bytes bytes(25, 0xAB);
        out.WriteInt(1);
        // In text form the 25 bytes become 77 characters, three for each byte and a newline after
        // the 21st and the last. Skip counts bytes, not characters.
        out.WriteBytes(bytes.data(), int(bytes.size()));
        out.WriteInt(2);
        const Bytes written = MemBytes(out);
        CSourceMem source;
        source.SetData(written.data(), written.size());
        CIStream stream;
        stream.OpenSource("raw", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
        CToken token = stream.NextToken();
        EXPECT_EQ(token.value.i, 1);
        // A refused skip must not move the stream, or Skip(25) would miss the second integer.
        EXPECT_EQ(stream.Skip(-1), 0) << binary;
        EXPECT_EQ(stream.Skip(25), 1) << binary;
        token = stream.NextToken();
        EXPECT_EQ(token.kind, TK_INTEGER) << binary;
        EXPECT_EQ(token.value.i, 2) << binary;
        EXPECT_EQ(stream.Skip(0), 1);
        EXPECT_EQ(stream.Skip(1), 0) << "nothing is left: " << binary;
        stream.Close();
    }
}

TEST(TokenStream, NumbersReadAsFloatsFromIntegersAndReals)
{
    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    out.WriteInt(-7);
    out.WriteFloat(0.25f);
    out.WriteDouble(1e300);
    // A string is no number to ReadTokenAsFloat, even when its text would make one.
    out.WriteString("3");
    out.WriteInt(9);
    const Bytes bytes = MemBytes(out);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    ASSERT_EQ(stream.OpenSource("numbers", &source, &g_BinLexer, 1), 1);
    float value = 0.0f;
    EXPECT_TRUE(ReadTokenAsFloat(&stream, &value));
    EXPECT_EQ(value, -7.0f);
    EXPECT_TRUE(ReadTokenAsFloat(&stream, &value));
    EXPECT_EQ(value, 0.25f);
    // A REALD is no number for the reader; where it is taken, it clamps to the float range.
    CToken reald = stream.NextToken();
    ASSERT_EQ(reald.kind, TK_REALD);
    EXPECT_FALSE(TokenAsFloat(reald, false, &value));
    EXPECT_TRUE(TokenAsFloat(reald, true, &value));
    EXPECT_EQ(value, std::numeric_limits<float>::max());
    // Any other kind is consumed.
    EXPECT_FALSE(ReadTokenAsFloat(&stream, &value));
    // Getting 9 here shows that the failed call before it took the string off the stream.
    EXPECT_TRUE(ReadTokenAsFloat(&stream, &value));
    EXPECT_EQ(value, 9.0f);
}

TEST(FileMem, GrowthCloneAndCompression)
{
    CFileMem file;
    Bytes data(40000);
    // The values repeat every 768 bytes, because 768 * 7 / 3 is 7 * 256, so there is repetition
    // for the compression to find.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 / 3);
    EXPECT_EQ(file.Write(data.data(), data.size()), data.size());
    EXPECT_EQ(file.GetCapacity(), 65536u);
    // The clone belongs to the caller and is sized to its contents, without the 25536 spare bytes
    // of the original.
    std::unique_ptr<CFileMem> clone(static_cast<CFileMem*>(file.Clone()));
    EXPECT_EQ(clone->GetSize(), 40000u);
    EXPECT_EQ(clone->GetCapacity(), 40000u);
    // Beyond twice the capacity: used + 1.333 × length.
    CFileMem big;
    big.Write(data.data(), 10);
    Bytes more(100000);
    big.Write(more.data(), more.size());
    EXPECT_EQ(big.GetCapacity(), 10u + 133300u);

    uint8_t* packed = nullptr;
    size_t packed_size = 0, unpacked_size = 0;
    ASSERT_EQ(file.GetCompressed(&packed, &packed_size, &unpacked_size), 1);
    EXPECT_EQ(unpacked_size, 40000u);
    EXPECT_LT(packed_size, 40000u);
    CFileMem other;
    EXPECT_EQ(other.SetCompressed(packed, packed_size, unpacked_size), 1);
    const uint8_t* back = nullptr;
    size_t back_size = 0;
    other.GetData(&back, &back_size);
    EXPECT_EQ(Bytes(back, back + back_size), data);
    EXPECT_EQ(other.SetCompressed(packed, packed_size / 2, unpacked_size), 0) << "a cut block";
    // GetCompressed hands over a new[] block that the caller must free. The pointer keeps its old
    // value after this, so the null checked below shows that GetCompressed sets it for an empty
    // file, which leaves nothing to free.
    delete[] packed;

    CFileMem empty;
    EXPECT_EQ(empty.GetCompressed(&packed, &packed_size, &unpacked_size), 1);
    EXPECT_EQ(packed, nullptr);
    EXPECT_EQ(empty.Printf("%s %d", "n", 5), 3);
}

TEST(FileMem, SerialisesAsItsBytesInEitherForm)
{
    CFileMem file;
    // Includes bytes that reading as plain text could lose or misread: a zero, 0xFF, a newline and
    // a space.
    const uint8_t payload[] = {'p', 0x00, 0xFF, '\n', ' ', 0x7F, 'd'};
    file.Write(payload, sizeof payload);
    // The same file is written out in both rounds, so writing it to a stream must leave its
    // contents as they are.
    for (int binary : {1, 0}) {
        SCOPED_TRACE(binary);
        CTextLexer lexer(CTextLexer::EXTENDED);
        CBinLexer bin(CTextLexer::EXTENDED);
        COStreamMem out;
        out.SetMode(binary, &lexer);
        ASSERT_TRUE(file.Write(&out, nullptr));
        Bytes bytes = MemBytes(out);

        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream in;
        CLexer* reader = binary ? static_cast<CLexer*>(&bin) : &lexer;
        in.OpenSource("mem", &source, reader, binary);
        CFileMem back;
        ASSERT_TRUE(back.Read(&in, nullptr));
        const uint8_t* data = nullptr;
        size_t length = 0;
        back.GetData(&data, &length);
        ASSERT_EQ(length, sizeof payload);
        EXPECT_EQ(Bytes(data, data + length), Bytes(payload, payload + sizeof payload));
        back.ReleaseData();
        // Cut short: the read fails.
        source.SetData(bytes.data(), bytes.size() - (binary ? 1 : 5));
        in.OpenSource("mem", &source, reader, binary);
        EXPECT_FALSE(back.Read(&in, nullptr));
    }
}

} // namespace
