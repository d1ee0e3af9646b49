/*
 * Tests reading zip archives as a file system, first alone and then layered with loose files under
 * a root folder. The archives are built once per suite; the fixture copies two of them into a
 * fresh folder for every test, and the remaining ones are read where they were made. Members are
 * looked up by a key that ignores letter case and separator style, and the tests follow that key
 * through listing, opening, seeking and searching. The layered fixture extends the plain one with
 * loose files and checks which layer answers when several hold the same path.
 */
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"

#include "foundation/fs_fixture.h"

#include <gtest/gtest.h>

using fixture::MakeZip;
using fixture::TempDir;
using fixture::WriteFile;

namespace {

// Reads at most 4096 bytes, which covers the members used here; the longest has 3000. A file that
// does not open gives a marker text, so one comparison covers both outcomes.
std::string OpenAndRead(CFileSystem& fs, const char* path)
{
    FSHandle file = fs.Open(path, "rb");
    if (!file)
        return "<missing>";
    std::string out(4096, '\0');
    out.resize(fs.Read(out.data(), 1, out.size(), file));
    fs.Close(file);
    return out;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(toupper(c));
    return text;
}

// The archives are made once; each test works on copies in a folder of its own.
class ZipFileSystem : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_archives = new TempDir;
        // Every member serves a case: deflated and stored data, a name with backslashes, a method
        // the reader does not support, an upper-case name, and scripts one folder below and one
        // above the folder searched.
        ASSERT_TRUE(MakeZip(*s_archives / "pack.dat",
                            {{"data/models/a.mdl", "model a, deflated and long enough to shrink shrink shrink"},
                             {"data/stored.txt", "a\r\nb", "stored"},
                             {"data\\win\\back.txt", "backslashes"},
                             {"data/odd.bin", "bzip2 member", "bzip2"},
                             {"DATA/SCRIPTS/A.SCRIPT", "a"},
                             {"data/scripts/sub/b.script", "b"},
                             {"data/a.script", "top"}}));
        // Repeats data/models/a.mdl with other contents, so a test can tell which archive
        // answered.
        ASSERT_TRUE(MakeZip(*s_archives / "later.dat", {{"data/models/a.mdl", "later archive"},
                                                         {"data/only_later.txt", "only later"},
                                                         {"data/scripts/c.script", "c"}}));
        // Names that differ only in letter case or separators, and a long deflated member.
        ASSERT_TRUE(MakeZip(*s_archives / "same.dat", {{"same.txt", kFirst},
                                                        {"SAME.TXT", "second", "stored"},
                                                        {"dir//x.txt", "doubled separator", "stored"},
                                                        {"dir/x.txt", "single separator"},
                                                        {"long.txt", LongText()}}));
        ASSERT_TRUE(MakeZip(*s_archives / "one.dat", {{"one.txt", "stored bytes", "stored"}}));
    }
    static std::string LongText()
    {
        std::string text;
        // The letters step by 7 modulo 26 and run a, h, o, v, c and so on. As 7 and 26 share no
        // factor, all 26 letters pass before the pattern repeats, so a read from a wrong offset
        // shows unless it is off by a multiple of 26.
        for (int i = 0; i < 3000; ++i)
            text += char('a' + i * 7 % 26);
        return text;
    }
    static constexpr const char* kFirst = "first member, deflated and long enough to shrink shrink shrink shrink";
    static void TearDownTestSuite()
    {
        delete s_archives;
        s_archives = nullptr;
    }
    // Only these two archives are copied. Tests that use same.dat or one.dat read the shared
    // originals and must not change them.
    void SetUp() override
    {
        for (const char* name : {"pack.dat", "later.dat"})
            std::filesystem::copy_file(*s_archives / name, dir / name);
    }
    static TempDir* s_archives;
    TempDir dir;
};
TempDir* ZipFileSystem::s_archives = nullptr;

TEST_F(ZipFileSystem, MountsTheArchiveWithOrWithoutItsExtension)
{
    CZIPFileSystem zip(nullptr, dir.Root().c_str());
    // Neither the extension nor the letter case of pack.dat is given; Init has to find the file,
    // while GetName keeps the path as it was passed.
    ASSERT_EQ(zip.Init((dir.Root() + "PACK").c_str()), 1);
    EXPECT_EQ(zip.IsArchive(), 1);
    // All seven members count, including the one whose compression method is not supported.
    EXPECT_EQ(zip.GetFileCount(), 7);
    EXPECT_EQ(zip.GetName(), dir.Root() + "PACK");
}

TEST_F(ZipFileSystem, MountingKeepsNoFileDescriptorOpen)
{
    // Listing the folder takes a descriptor of its own, but it does so in both counts and cancels
    // out. The folder exists on Linux.
    auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto before = open_descriptors();
    // One descriptor left behind per pass would raise the count by 50.
    for (int i = 0; i < 50; ++i) {
        CZIPFileSystem zip(nullptr, dir.Root().c_str());
        ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
        EXPECT_EQ(OpenAndRead(zip, "DATA\\STORED.TXT"), "a\r\nb");
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ZipFileSystem, FindsMembersWhateverTheCaseSeparatorsOrRootPrefix)
{
    CZIPFileSystem zip(nullptr, dir.Root().c_str());
    ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
    // The root is upper-cased, so its prefix must be recognised and removed without regard to case
    // before the member is looked up.
    std::string with_root = Upper(dir.Root()) + "Data\\Models\\A.MDL";
    for (const char* path : {with_root.c_str(), "DATA\\MODELS\\a.mdl", "DATA\\\\MODELS\\a.mdl", "Data\\Models\\A.MDL"}) {
        EXPECT_EQ(zip.FileExists(path), 1) << path;
        EXPECT_EQ(OpenAndRead(zip, path), "model a, deflated and long enough to shrink shrink shrink") << path;
    }
    EXPECT_EQ(OpenAndRead(zip, "DATA\\WIN\\BACK.TXT"), "backslashes") << "stored with backslashes";
    EXPECT_EQ(zip.FileExists("DATA\\MODELS\\B.MDL"), 0);
    EXPECT_EQ(zip.Open("DATA\\MODELS\\B.MDL", "rb"), nullptr);
}

TEST_F(ZipFileSystem, UnsupportedMethodIsListedButNotOpened)
{
    CZIPFileSystem zip(nullptr, "");
    ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
    // Existence is answered from the listing alone; the method matters only once the member is
    // opened.
    EXPECT_EQ(zip.FileExists("DATA\\ODD.BIN"), 1);
    EXPECT_EQ(zip.Open("DATA\\ODD.BIN", "rb"), nullptr);
}

TEST_F(ZipFileSystem, MembersComeAsStoredWithSeekTellAndSize)
{
    CZIPFileSystem zip(nullptr, "");
    ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
    // One member is stored and the other deflated, so both ways of reading go through the same
    // calls.
    for (const char* path : {"data\\stored.txt", "data\\models\\a.mdl"}) {
        // Text mode is asked for, yet the handle reports binary and the carriage return in
        // stored.txt is kept.
        FSHandle file = zip.Open(path, "rt");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(zip.IsBinary(file), 1);
        long size = zip.Size(file);
        EXPECT_EQ(zip.Seek(file, 2, 0), 1);
        EXPECT_EQ(zip.Tell(file), 2);
        // Origins 0, 1 and 2 count from the start, the current position and the end; 3 is refused.
        EXPECT_EQ(zip.Seek(file, 0, 3), 0);
        EXPECT_EQ(zip.Seek(file, -1, 2), 1);
        EXPECT_EQ(zip.Tell(file), size - 1);
        // The seek above left the position one byte before the end, so without the rewind the full
        // read would come up short.
        EXPECT_EQ(zip.Rewind(file), 1);
        std::string bytes(size, '\0');
        EXPECT_EQ(zip.Read(bytes.data(), 1, bytes.size(), file), size_t(size));
        if (std::string(path) == "data\\stored.txt") {
            EXPECT_EQ(bytes, "a\r\nb");
        }
        EXPECT_EQ(zip.Close(file), 1);
    }
    // Every handle operation takes a null handle.
    EXPECT_EQ(zip.Close(nullptr), 0);
    // The answer to a null handle differs by call: Rewind gives -1 where Seek gives 0.
    EXPECT_EQ(zip.Tell(nullptr), -1);
    EXPECT_EQ(zip.Size(nullptr), -1);
    EXPECT_EQ(zip.Seek(nullptr, 0, 0), 0);
    EXPECT_EQ(zip.Rewind(nullptr), -1);
    EXPECT_EQ(zip.Write("x", 1, 1, nullptr), 0u);
}

TEST_F(ZipFileSystem, FindFilesMatchesOneFolder)
{
    CZIPFileSystem zip(nullptr, "");
    ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
    CNameList names;
    // The pattern covers one folder: sub/b.script below it and data/a.script above it do not
    // match. The match comes back as a full upper-case path.
    EXPECT_EQ(zip.FindFiles("DATA\\SCRIPTS\\*.SCRIPT", names, 0), 1);
    EXPECT_EQ(names, CNameList({"DATA\\SCRIPTS\\A.SCRIPT"}));
}

TEST_F(ZipFileSystem, AFailedInitAnswersNothing)
{
    WriteFile(dir / "junk.dat", "this is not an archive at all");
    for (std::string path : {dir / "missing.dat", dir / "junk.dat"}) {
        CZIPFileSystem zip(nullptr, "");
        EXPECT_EQ(zip.Init(path.c_str()), 0) << path;
        EXPECT_EQ(zip.Open("DATA\\MODELS\\A.MDL", "rb"), nullptr);
        EXPECT_EQ(zip.FileExists("DATA\\MODELS\\A.MDL"), 0);
    }
}

// Names that differ only in letter case or separators share a key: the first
// in the central directory answers every operation, the later ones are
// logged as shadowed.
TEST_F(ZipFileSystem, TheFirstOfMembersSharingAKeyAnswersEveryOperation)
{
    const std::string first = kFirst;
    CZIPFileSystem zip(nullptr, "");
    // The shadowing lines are logged while Init builds its listing, so capturing has to begin
    // before that call.
    testing::internal::CaptureStderr();
    ASSERT_EQ(zip.Init((*s_archives / "same.dat").c_str()), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("member \"SAME.TXT\" is shadowed by \"same.txt\""), std::string::npos) << log;
    EXPECT_NE(log.find("member \"dir/x.txt\" is shadowed by \"dir//x.txt\""), std::string::npos) << log;
    // Five members were written and two are shadowed, which leaves three.
    EXPECT_EQ(zip.GetFileCount(), 3);
    struct t_case {
        const char* path;
        std::string bytes;
    } cases[] = {{"SAME.TXT", first}, {"same.txt", first}, {"DIR\\X.TXT", "doubled separator"}};
    for (const t_case& c : cases) {
        EXPECT_EQ(zip.FileExists(c.path), 1) << c.path;
        FSHandle file = zip.Open(c.path, "rb");
        ASSERT_NE(file, nullptr) << c.path;
        // The members sharing a key have different lengths, so the size of one paired with the
        // data of the other would be noticed here.
        EXPECT_EQ(zip.Size(file), long(c.bytes.size())) << c.path;
        std::string bytes(4096, '\0');
        bytes.resize(zip.Read(bytes.data(), 1, bytes.size(), file));
        EXPECT_EQ(bytes, c.bytes) << c.path;
        zip.Close(file);
    }
}

// Seeks backwards and forwards within a deflated member land on the bytes
// a plain read from the start gives there.
TEST_F(ZipFileSystem, SeeksInADeflatedMemberReadTheRightBytes)
{
    const std::string text = LongText();
    CZIPFileSystem zip(nullptr, "");
    ASSERT_EQ(zip.Init((*s_archives / "same.dat").c_str()), 1);
    FSHandle file = zip.Open("LONG.TXT", "rb");
    ASSERT_NE(file, nullptr);
    // Each step starts where the last read ended. After the seek to 100, eight bytes are read and
    // the position is 108, so -50 from there gives 58; -10 from the end of 3000 gives 2990.
    struct t_step {
        long offset;
        int origin;
        long at;
    } steps[] = {{2500, 0, 2500}, {100, 0, 100}, {-50, 1, 58}, {-10, 2, 2990}, {0, 2, 3000}};
    for (const t_step& s : steps) {
        ASSERT_EQ(zip.Seek(file, s.offset, s.origin), 1) << s.offset;
        EXPECT_EQ(zip.Tell(file), s.at);
        char bytes[8] = {};
        size_t got = zip.Read(bytes, 1, 8, file);
        // At 3000 nothing is left to read, and substr at exactly the length of the text gives an
        // empty string as well, so the two still compare equal.
        EXPECT_EQ(std::string(bytes, got), text.substr(size_t(s.at), 8)) << s.at;
    }
    EXPECT_EQ(zip.Seek(file, 1, 2), 0) << "past the end";
    EXPECT_EQ(zip.Seek(file, -1, 0), 0) << "before the start";
    zip.Close(file);
}

// A directory entry whose sizes or local-header offset point past the end of
// the archive keeps its member listed, but the member does not open.
TEST_F(ZipFileSystem, MembersWhoseDataLiesOutsideTheArchiveDoNotOpen)
{
    const std::string archive = fixture::ReadHostFile(*s_archives / "one.dat");
    // Looks for the signature of a central directory entry. The archive has one member, so the
    // first hit is its entry.
    size_t central = archive.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    struct t_case {
        // Byte offset of a four-byte field, counted from the signature of the entry.
        size_t field;
        const char* what;
    } cases[] = {{20, "packed size"}, {24, "size"}, {42, "local header offset"}};
    for (const t_case& c : cases) {
        std::string bytes = archive;
        // Little-endian for 0x00100000, or 1048576, far past the end of this small archive. The
        // length is passed explicitly because the literal contains zero bytes.
        bytes.replace(central + c.field, 4, std::string("\x00\x00\x10\x00", 4));
        WriteFile(dir / "broken.dat", bytes);
        CZIPFileSystem zip(nullptr, "");
        ASSERT_EQ(zip.Init((dir / "broken.dat").c_str()), 1) << c.what;
        EXPECT_EQ(zip.FileExists("ONE.TXT"), 1) << c.what;
        EXPECT_EQ(zip.Open("ONE.TXT", "rb"), nullptr) << c.what;
    }
}

// Adds loose files to the folder that holds the archives, and one of them lies in the scripts
// folder that the archives also have.
class LayeredFileSystem : public ZipFileSystem {
protected:
    void SetUp() override
    {
        ZipFileSystem::SetUp();
        WriteFile(dir / "data/loose.txt", "loose");
        WriteFile(dir / "data/scripts/d.script", "d");
    }
    // Mounts pack.dat, then later.dat.
    void MountBoth(CMultiFileSystem& multi)
    {
        for (const char* name : {"pack.dat", "later.dat"}) {
            auto zip = new CZIPFileSystem(nullptr, dir.Root().c_str());
            ASSERT_EQ(zip->Init((dir / name).c_str()), 1);
            // The multi file system owns the archive from here on, which is why nothing in this
            // helper deletes it.
            multi.Mount(zip);
        }
    }
};

TEST_F(LayeredFileSystem, LooseFilesWinAndTheFirstMountedArchiveWins)
{
    CMultiFileSystem multi(nullptr);
    ASSERT_EQ(multi.Init(dir.Root().c_str()), 1);
    MountBoth(multi);
    EXPECT_EQ(OpenAndRead(multi, "Data\\Models\\A.MDL"), "model a, deflated and long enough to shrink shrink shrink");
    EXPECT_EQ(OpenAndRead(multi, "DATA\\ONLY_LATER.TXT"), "only later");
    EXPECT_EQ(OpenAndRead(multi, "DATA\\LOOSE.TXT"), "loose");
    // Written after mounting: the loose file hides the archive member on the very next open, with
    // no new mount.
    WriteFile(dir / "data/models/a.mdl", "loose model");
    EXPECT_EQ(OpenAndRead(multi, "Data\\Models\\A.MDL"), "loose model");
    EXPECT_EQ(multi.FileExists("DATA\\ODD.BIN"), 1);
    EXPECT_EQ(multi.Open("DATA\\ODD.BIN", "rb"), nullptr) << "listed but not opened";
    EXPECT_EQ(multi.FileExists("DATA\\NOTHING.TXT"), 0);
    EXPECT_EQ(multi.Open("DATA\\NOTHING.TXT", "rb"), nullptr);
}

TEST_F(LayeredFileSystem, FindFilesGivesTheArchivesMatchesBeforeTheRoots)
{
    CMultiFileSystem multi(nullptr);
    ASSERT_EQ(multi.Init(dir.Root().c_str()), 1);
    MountBoth(multi);
    CNameList names;
    EXPECT_EQ(multi.FindFiles("DATA\\SCRIPTS\\*.SCRIPT", names, 0), 1);
    // Archive matches come first, in mount order and as full upper-case paths; the match from the
    // root follows as a bare file name in the case it has on disk.
    EXPECT_EQ(names, CNameList({"DATA\\SCRIPTS\\A.SCRIPT", "DATA\\SCRIPTS\\C.SCRIPT", "d.script"}));
}

TEST_F(LayeredFileSystem, WithoutAPrimaryTheArchivesAreStillSearched)
{
    CMultiFileSystem multi(nullptr);
    // Init fails for a folder that does not exist and the name stays the default one, but mounted
    // archives keep working without a root.
    EXPECT_EQ(multi.Init((dir / "no such folder").c_str()), 0);
    EXPECT_STREQ(multi.GetName(), "MultiFileSystem");
    MountBoth(multi);
    EXPECT_EQ(OpenAndRead(multi, "DATA\\MODELS\\A.MDL"), "model a, deflated and long enough to shrink shrink shrink");
    // Closing a null handle gives 1 here, whereas a zip file system on its own gives 0.
    EXPECT_EQ(multi.Close(nullptr), 1);
    EXPECT_EQ(multi.Read(nullptr, 1, 1, nullptr), 0u);
    EXPECT_EQ(multi.Tell(nullptr), -1);
    // Unmounting hands the file system back; what is left still answers.
    CFileSystem* first = multi.GetMounted().front().get();
    // Ownership returns to the caller with this call. The object is deleted only at the end,
    // because the second Unmount still needs its address as a value that is no longer mounted.
    EXPECT_EQ(multi.Unmount(first), 1);
    EXPECT_EQ(multi.Unmount(first), 0);
    EXPECT_EQ(OpenAndRead(multi, "DATA\\MODELS\\A.MDL"), "later archive");
    delete first;
}

} // namespace
