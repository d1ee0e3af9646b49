/*
 * Checks that the byte sources deliver the same characters whatever lies beneath them: a disk
 * file, compressed data, a file system or memory. The fixture stores one byte string in two forms
 * and runs a check over three kinds of source, so a difference between them shows up under the
 * name of its kind. The remaining tests cover what is particular to one source, such as text mode,
 * seeking, push-back limits and hexadecimal reading. In all of them a character comes as 0 to 255
 * and the end as -1.
 */
#include "foundation/compress/lzw_codec.h"
#include "foundation/filesystem/local_file_system.h"
#include "foundation/filesystem/zip_file_system.h"
#include "foundation/io/source_disk.h"
#include "foundation/io/source_f.h"
#include "foundation/io/source_lzw.h"
#include "foundation/io/source_mem.h"

#include "foundation/fs_fixture.h"
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

using fixture::TempDir;
using fixture::WriteFile;

namespace {

// Every buffered source over the same bytes: a disk file, an LZW-compressed
// file and a file of the local file system, each opened binary.
class BufferedSources : public ::testing::Test {
protected:
    // Must run before ForEachSource, which opens both files written here. An ASSERT that fails in
    // this helper leaves only the helper, not the test that called it.
    void Store(const std::string& bytes)
    {
        WriteFile(dir / "plain.bin", bytes);
        LzwEncoder encoder;
        ASSERT_EQ(encoder.Open((dir / "packed.lzw").c_str()), 1);
        for (unsigned char c : bytes)
            encoder.Encode(c);
        // Closing comes before any reader opens the file, so that the whole packed stream is in
        // it.
        encoder.Close();
    }
    // Calls the check with each kind of source, opened over the stored bytes.
    void ForEachSource(const std::function<void(CSource&, const char*)>& check)
    {
        CSourceDisk disk;
        ASSERT_EQ(disk.Open((dir / "plain.bin").c_str(), 1), 1);
        check(disk, "disk");
        CSourceLZW lzw;
        ASSERT_EQ(lzw.Open((dir / "packed.lzw").c_str(), 1), 1);
        check(lzw, "lzw");
        CLocalFileSystem fs(nullptr);
        ASSERT_EQ(fs.Init(dir.Root().c_str()), 1);
        CSourceF file(&fs);
        // The file was stored in lower case, so this also checks that the local file system finds
        // names regardless of case.
        ASSERT_EQ(file.Open("PLAIN.BIN", 1), 1);
        check(file, "file system");
    }
    TempDir dir;
};

TEST_F(BufferedSources, AnEmptyInputEndsAtOnceOnLineOne)
{
    Store("");
    ForEachSource([](CSource& src, const char* kind) {
        EXPECT_EQ(src.GetLine(), 1) << kind;
        EXPECT_EQ(src.GetCh(), -1) << kind;
        // Lexer-style callers push back whatever they read last, so -1 must be accepted and must
        // not turn into a character with value 255.
        src.UngetCh(-1);
        EXPECT_EQ(src.GetCh(), -1) << kind << ": the end comes again after a push-back";
        EXPECT_EQ(src.GetCh(), -1) << kind;
    });
}

TEST_F(BufferedSources, EveryByteValuePassesAndTheEndRepeats)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    Store(all);
    ForEachSource([&](CSource& src, const char* kind) {
        // Value 255 has to arrive as 255 and not as -1, or binary data would seem to end early; 13
        // has to survive because the sources are opened binary.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(src.GetCh(), i) << kind;
        EXPECT_EQ(src.GetCh(), -1) << kind;
        src.UngetCh(-1);
        EXPECT_EQ(src.GetCh(), -1) << kind << ": an end pushed back is still the end";
        ASSERT_EQ(src.Rewind(), 1) << kind;
        // The low byte comes first: bytes 0 and 1 give 0x0100, and bytes 2 to 5 give 0x05040302.
        EXPECT_EQ(src.GetU16(), 0x0100) << kind;
        EXPECT_EQ(src.GetU32(), 0x05040302) << kind;
        uint8_t block[300];
        // Six of the 256 bytes are used up, so a request for 300 returns the 250 that are left,
        // and the last of them, at index 249, is 255.
        EXPECT_EQ(src.Read(block, 300), 250) << kind;
        EXPECT_EQ(block[249], 255) << kind;
    });
}

TEST_F(BufferedSources, PushBackWorksAcrossARefillAndKeepsTheLineCount)
{
    // The block boundary falls right after "x\n"; "yz" begins the second block.
    std::string bytes(CSourceBuffered::kBufferSize - 2, 'a');
    // The letters take kBufferSize - 2 bytes, and "x\n" fills the block to its last byte.
    bytes += "x\nyz";
    Store(bytes);
    ForEachSource([&](CSource& src, const char* kind) {
        for (size_t i = 0; i + 2 < CSourceBuffered::kBufferSize; ++i)
            src.GetCh();
        EXPECT_EQ(src.GetCh(), 'x');
        EXPECT_EQ(src.GetCh(), '\n');
        EXPECT_EQ(src.GetLine(), 2) << kind;
        EXPECT_EQ(src.GetCh(), 'y'); // refills
        // These three go back in reverse order of reading. Only 'y' belongs to the block now
        // loaded; the newline and 'x' came from the block it replaced, so they need room outside
        // the freshly read data.
        src.UngetCh('y');
        src.UngetCh('\n');
        src.UngetCh('x');
        // The push-back stack of a file-system source does not count lines;
        // the push-back area of the others takes the newline off.
        EXPECT_EQ(src.GetLine(), std::string(kind) == "file system" ? 2 : 1) << kind;
        EXPECT_EQ(src.GetCh(), 'x') << kind;
        EXPECT_EQ(src.GetCh(), '\n') << kind;
        EXPECT_EQ(src.GetCh(), 'y') << kind;
        EXPECT_EQ(src.GetCh(), 'z') << kind;
        EXPECT_EQ(src.GetLine(), 2) << kind;
        EXPECT_EQ(src.GetCh(), -1) << kind;
    });
}

TEST(SourceDisk, TextModeSeekAndMissingFiles)
{
    TempDir dir;
    WriteFile(dir / "Text.TXT", "ab\r\ncd");
    CSourceDisk src;
    EXPECT_EQ(src.Open((dir / "missing.txt").c_str(), 0), 0);
    // The name differs in case from the stored "Text.TXT" and must still be found.
    ASSERT_EQ(src.Open((dir.Root() + "TEXT.txt").c_str(), 0), 1);
    std::string text;
    for (int c; (c = src.GetCh()) >= 0;)
        text += char(c);
    EXPECT_EQ(text, "ab\ncd");
    EXPECT_EQ(src.GetLine(), 2);
    // The offset counts bytes of the file, not characters delivered: the carriage return at 2 and
    // the newline at 3 both count, so 4 is 'c'.
    EXPECT_EQ(src.Seek(4), 1);
    EXPECT_EQ(src.GetCh(), 'c');
    CSourceLZW lzw;
    EXPECT_EQ(lzw.Seek(4), 0) << "not supported";
}

TEST(SourceDisk, PushingBackBeyondTheAreaEndsTheProgram)
{
    CSourceMem unused;
    // The exit would end the test program, so the statement runs as a death test in a process of
    // its own. Nine characters pushed back with nothing read are more than the area holds, and the
    // message must appear on the error output.
    EXPECT_EXIT(
        {
            CSourceDisk src;
            for (int i = 0; i < 9; ++i)
                src.UngetCh('q');
        },
        testing::ExitedWithCode(255), "ungetch overflow");
}

TEST(SourceF, ArchiveMembersOpenedAsTextLoseTheirCarriageReturns)
{
    TempDir dir;
    ASSERT_TRUE(fixture::MakeZip(dir / "pack.dat", {{"data/text.txt", "a\r\nb", "stored"}}));
    CZIPFileSystem zip(nullptr, "");
    ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
    for (int binary : {0, 1}) {
        CSourceF src(&zip);
        // The member is stored as "data/text.txt"; upper case and a backslash must lead to it as
        // well.
        ASSERT_EQ(src.Open("DATA\\TEXT.TXT", binary), 1);
        std::string got;
        for (int c; (c = src.GetCh()) >= 0;)
            got += char(c);
        EXPECT_EQ(got, binary ? "a\r\nb" : "a\nb");
    }
    CSourceF missing(&zip);
    EXPECT_EQ(missing.Open("DATA\\NONE.TXT", 0), 0);
}

// A file system whose files say they are one byte long.
class CUnderstatingFileSystem : public CMemoryFileSystem {
public:
    // An open file claims one byte, so a reader that trusted the size for its end would stop after
    // the first character. A null handle gives -1.
    long Size(FSHandle file) override { return file ? 1 : -1; }
};

TEST(SourceF, OneSourceReadsSmallAndLargeFilesWholeWhateverTheirSizeSays)
{
    std::string large;
    // Two full blocks and five bytes force at least three reads. The letters repeat every 23, so a
    // block delivered twice or out of order changes the text unless the block size is a multiple
    // of 23.
    for (size_t i = 0; i < 2 * CSourceBuffered::kBufferSize + 5; ++i)
        large += char('a' + i % 23);
    const std::string small = "small\n";
    CMemoryFileSystem exact;
    CUnderstatingFileSystem understated;
    for (CMemoryFileSystem* fs : std::initializer_list<CMemoryFileSystem*>{&exact, &understated}) {
        fs->SetFile("small", small);
        fs->SetFile("large", large);
        // One source is reopened for all three files without a Close between them, so buffer and
        // position left by the previous file must not leak into the next.
        CSourceF src(fs);
        // Small, large, then small again: each file gets a block of its own size.
        for (const std::string* bytes : std::initializer_list<const std::string*>{&small, &large, &small}) {
            ASSERT_EQ(src.Open(bytes == &small ? "small" : "large", 1), 1);
            std::string read;
            for (int ch; (ch = src.GetCh()) != -1;)
                read += char(ch);
            EXPECT_EQ(read, *bytes) << (fs == &exact ? "exact" : "understated") << " size " << bytes->size();
        }
    }
}

// In text form Read turns pairs of hexadecimal digits into bytes and returns how many it
// converted. Three are asked for each time: a blank before the line end lets reading go on to
// "10", a line end directly after "FF" stops it at two, and the bad digit in "FG" stops it at one.
TEST(SourceF, TextFormReadOfHexadecimalPairs)
{
    TempDir dir;
    WriteFile(dir / "with_blank.txt", "0A FF \n10 ");
    WriteFile(dir / "without_blank.txt", "0A FF\n10 ");
    WriteFile(dir / "bad_digit.txt", "0A FG 10 ");
    CLocalFileSystem fs(nullptr);
    ASSERT_EQ(fs.Init(dir.Root().c_str()), 1);
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"with_blank.txt", {10, 255, 16}},
        {"without_blank.txt", {10, 255}},
        {"bad_digit.txt", {10}},
    };
    for (const auto& c : cases) {
        CSourceF src(&fs);
        ASSERT_EQ(src.Open(c.file, 0), 1);
        uint8_t out[8] = {};
        int n = src.Read(out, 3);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.file;
    }
}

TEST(SourceMem, TextsDataAndPushBack)
{
    CSourceMem src;
    // 4095 characters is the longest text accepted, as 4096 is refused below. One of them is a
    // carriage return, which leaves 4094 to read.
    std::string longest(4095, 'a');
    longest[10] = '\r';
    EXPECT_EQ(src.SetText(longest.c_str()), 1);
    uint8_t block[5000];
    EXPECT_EQ(src.Read(block, 5000), 4094) << "the carriage return vanished";
    EXPECT_EQ(src.SetText(std::string(4096, 'b').c_str()), 0);
    EXPECT_EQ(src.Rewind(), 1);
    EXPECT_EQ(src.GetCh(), 'a') << "a refused text changes nothing";

    // Opening replaces the previous text and starts the line count afresh; the second argument is
    // simply handed back by GetFlag.
    ASSERT_EQ(src.Open("x\r\ny", 7), 1);
    EXPECT_EQ(src.GetFlag(), 7);
    EXPECT_EQ(src.GetLine(), 1) << "lines count from 1, as in the file sources";
    EXPECT_EQ(src.GetCh(), 'x');
    EXPECT_EQ(src.GetCh(), '\n');
    EXPECT_EQ(src.GetLine(), 2);
    // Pushing a newline back undoes its line step, so that reading it again does not count the
    // line twice.
    src.UngetCh('\n');
    EXPECT_EQ(src.GetLine(), 1);
    EXPECT_EQ(src.GetCh(), '\n');
    EXPECT_EQ(src.GetCh(), 'y');
    EXPECT_EQ(src.GetCh(), -1);
    src.UngetCh(-1);
    EXPECT_EQ(src.GetCh(), -1);

    // Data, unlike text, is taken by length and unchanged: the carriage return stays, the zero
    // byte does not end it, and 0xFF reads as 255, distinct from the end.
    src.SetData("\r\0\xff", 3);
    EXPECT_EQ(src.GetCh(), '\r');
    EXPECT_EQ(src.GetCh(), 0);
    EXPECT_EQ(src.GetCh(), 255);
    EXPECT_EQ(src.GetCh(), -1);
    src.Close();
    EXPECT_EQ(src.GetCh(), -1);
}

} // namespace
