// CHostFile reading a regular file in binary through its descriptor: the same
// bytes, positions and answers as a C stream on the same file, and the edges
// where the file changes under it.
#include "foundation/filesystem/host_file.h"

#include "foundation/fs_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using fixture::TempDir;
using fixture::WriteFile;

namespace {

// 10,000 bytes that differ from their neighbours: a misplaced read shows.
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// One step done on both files: read `count` bytes, or seek (`origin` 0-2, or 3 for a bad one).
struct t_step {
    enum { read, seek } kind;
    long value;  // bytes to read, or the offset
    int origin;
};

TEST(HostFile, BinaryReadsGiveTheBytesAndPositionsOfACStream)
{
    TempDir dir;
    const std::string path = dir / "data.bin";
    WriteFile(path, Pattern(10000));
    const t_step steps[] = {
        {t_step::read, 3, 0},     {t_step::read, 5000, 0},  // a large read after a small one
        {t_step::seek, -1, 1},    {t_step::read, 4096, 0},  // one byte back, then exactly a buffer
        {t_step::seek, -20000, 1}, {t_step::seek, 1, 3},    // refused: before the start, a bad origin
        {t_step::seek, -10, 2},   {t_step::read, 100, 0},   // over the end
        {t_step::read, 1, 0},     {t_step::seek, 100, 2},  {t_step::read, 1, 0},  // past the end
        {t_step::seek, 4090, 0},  {t_step::read, 10, 0},    // small reads across the buffer's edge
        {t_step::read, 4096, 0},  {t_step::seek, 0, 0},    {t_step::read, 10000, 0},  // the whole file
    };
    CHostFile file;
    ASSERT_TRUE(file.Open(path, "rb"));
    FILE* stream = fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file.Size(), 10000);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const t_step& step = steps[i];
        if (step.kind == t_step::read) {
            std::string ours(size_t(step.value), '\0'), theirs(size_t(step.value), '\0');
            const size_t got = file.Read(ours.data(), 1, ours.size());
            ASSERT_EQ(got, fread(theirs.data(), 1, theirs.size(), stream)) << "step " << i;
            EXPECT_EQ(ours.substr(0, got), theirs.substr(0, got)) << "step " << i;
        } else {
            const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END, 99};
            EXPECT_EQ(file.Seek(step.value, step.origin), fseek(stream, step.value, origins[step.origin]) == 0)
                << "step " << i;
        }
        EXPECT_EQ(file.Tell(), ftell(stream)) << "step " << i;
    }
    // Whole elements only: 10 bytes from the end give one element of 8.
    ASSERT_TRUE(file.Seek(-10, 2));
    char elements[16];
    EXPECT_EQ(file.Read(elements, 8, 2), 1u);
    EXPECT_EQ(file.Tell(), 10000);
    fclose(stream);
    EXPECT_TRUE(file.Close());
}

TEST(HostFile, AFileThatChangesAfterItsOpeningIsReadAsItIsNow)
{
    TempDir dir;
    const std::string path = dir / "data.bin";
    const std::string bytes = Pattern(10000);

    // Empty: nothing to read, and the end is met at once.
    WriteFile(path, "");
    CHostFile file;
    ASSERT_TRUE(file.Open(path, "rb"));
    char c;
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(file.Read(&c, 1, 1), 0u);
    EXPECT_TRUE(file.Close());

    // Shrunk after the opening: the size is the opening's, the read gives what is left (the loader reports the
    // short read).
    WriteFile(path, bytes);
    ASSERT_TRUE(file.Open(path, "rb"));
    WriteFile(path, bytes.substr(0, 6000));
    std::string read(10000, '\0');
    EXPECT_EQ(file.Size(), 10000);
    EXPECT_EQ(file.Read(read.data(), 1, read.size()), 6000u);
    EXPECT_EQ(read.substr(0, 6000), bytes.substr(0, 6000));

    // Grown after the end was met: as for a C stream, nothing more is read until a seek.
    WriteFile(path, bytes);
    EXPECT_EQ(file.Read(&c, 1, 1), 0u);
    ASSERT_TRUE(file.Seek(0, 1));
    EXPECT_EQ(file.Read(read.data(), 1, 4000), 4000u);
    EXPECT_EQ(read.substr(0, 4000), bytes.substr(6000, 4000));
    EXPECT_TRUE(file.Close());
}

TEST(HostFile, AWriteToAFileOpenedToReadFailsAndCloseSaysSo)
{
    TempDir dir;
    const std::string path = dir / "data.bin";
    WriteFile(path, "bytes");
    CHostFile file;
    ASSERT_TRUE(file.Open(path, "rb"));
    EXPECT_EQ(file.Write("x", 1, 0), 0u);
    EXPECT_TRUE(file.Close()) << "writing nothing is no failure";
    ASSERT_TRUE(file.Open(path, "rb"));
    EXPECT_EQ(file.Write("x", 1, 1), 0u);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(fixture::ReadHostFile(path), "bytes");
    // A folder is no file.
    EXPECT_FALSE(file.Open(dir.Path(), "rb"));
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
