#include "foundation/core_imports.h"
#include "foundation/filesystem/local_file_system.h"
#include "foundation/os/host_path.h"

#include "foundation/fs_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using fixture::TempDir;
using fixture::WriteFile;

namespace {

struct TestDataPaths : ICoreDataPaths {
    std::string alternate;
    const char* GetAlternateDataPath() override { return alternate.c_str(); }
};

std::string ReadAll(CFileSystem& fs, FSHandle file)
{
    std::string out(4096, '\0');
    out.resize(fs.Read(out.data(), 1, out.size(), file));
    return out;
}

std::string OpenAndRead(CFileSystem& fs, const char* path, const char* mode = "rb")
{
    FSHandle file = fs.Open(path, mode);
    if (!file)
        return "<missing>";
    std::string text = ReadAll(fs, file);
    fs.Close(file);
    return text;
}

class LocalFileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(dir / "data/scripts/x.script", "script x");
        WriteFile(dir / "data/scripts/sub/y.script", "script y");
        WriteFile(dir / "data/scripts/notes.txt", "notes");
        ASSERT_EQ(fs.Init(dir.Root().c_str()), 1);
    }
    TempDir dir;
    TestDataPaths paths;
    CLocalFileSystem fs{&paths};
};

TEST_F(LocalFileSystem, FindsWindowsPathsWhateverTheirCase)
{
    for (const char* path : {"DATA\\SCRIPTS\\X.SCRIPT", "data\\scripts\\x.script", "Data/Scripts//X.Script",
                             "data\\\\SCRIPTS\\x.SCRIPT"})
        EXPECT_EQ(OpenAndRead(fs, path), "script x") << path;
    EXPECT_EQ(fs.FileExists("DATA\\SCRIPTS\\X.SCRIPT"), 1);
    EXPECT_EQ(fs.FileExists("DATA\\SCRIPTS\\MISSING.SCRIPT"), 0);
    EXPECT_EQ(fs.FileExists("DATA\\SCRIPTS"), 0) << "a folder is not a file";
}

TEST_F(LocalFileSystem, KeepsTheRootAsGivenAndShowsItUpperCased)
{
    std::string upper = dir.Root();
    for (char& c : upper)
        c = char(toupper(c));
    EXPECT_EQ(fs.GetName(), upper);
    // A root that does not exist is refused.
    CLocalFileSystem missing(&paths);
    EXPECT_EQ(missing.Init((dir / "nothing/").c_str()), 0);
}

TEST_F(LocalFileSystem, PutsTheRootInFrontOfPathsThatDoNotHoldIt)
{
    // The path names a folder "game" that lies under the root, not the root itself.
    WriteFile(dir / "game/data/x.txt", "under root");
    EXPECT_EQ(OpenAndRead(fs, "game\\data\\x.txt"), "under root");
    // A path that already holds the root text is used as it is.
    std::string with_root = dir.Root() + "DATA\\SCRIPTS\\X.SCRIPT";
    EXPECT_EQ(OpenAndRead(fs, with_root.c_str()), "script x");
    // A leading backslash names no drive: the path still lies under the root.
    EXPECT_EQ(OpenAndRead(fs, "\\DATA\\SCRIPTS\\X.SCRIPT"), "script x");
    EXPECT_EQ(fs.FileExists("\\data\\scripts\\notes.txt"), 1);
}

TEST_F(LocalFileSystem, HostAbsolutePathsAreOpenedAsGivenAndDrivePathsAreNotFound)
{
    TempDir other;
    WriteFile(other / "Elsewhere/File.TXT", "elsewhere");
    std::string absolute = other.Path() + "/ELSEWHERE/file.txt";
    EXPECT_EQ(OpenAndRead(fs, absolute.c_str()), "elsewhere");
    EXPECT_EQ(fs.Open("C:\\GAME\\DATA\\SCRIPTS\\X.SCRIPT", "rb"), nullptr);
}

TEST_F(LocalFileSystem, FallsBackToTheAlternateDataPath)
{
    TempDir more;
    WriteFile(more / "data/extra.txt", "from alternate");
    EXPECT_EQ(OpenAndRead(fs, "data\\extra.txt"), "<missing>");
    paths.alternate = more.Path();
    EXPECT_EQ(OpenAndRead(fs, "data\\extra.txt"), "from alternate");
    EXPECT_EQ(OpenAndRead(fs, "DATA\\SCRIPTS\\X.SCRIPT"), "script x") << "the root still comes first";
    // Without an owner there is no alternate path.
    CLocalFileSystem orphan(nullptr);
    ASSERT_EQ(orphan.Init(dir.Root().c_str()), 1);
    EXPECT_EQ(orphan.Open("data\\extra.txt", "rb"), nullptr);
}

TEST_F(LocalFileSystem, TextModeReadsCrLfAsLf)
{
    const std::string stored = "a\r\nb\rc\r\n\r\r\nend\r";
    WriteFile(dir / "data/text.txt", stored);
    FSHandle text = fs.Open("DATA\\TEXT.TXT", "rt");
    FSHandle binary = fs.Open("DATA\\TEXT.TXT", "rb");
    ASSERT_TRUE(text && binary);
    EXPECT_EQ(fs.IsBinary(text), 0);
    EXPECT_EQ(fs.IsBinary(binary), 1);
    EXPECT_EQ(ReadAll(fs, binary), stored);
    EXPECT_EQ(ReadAll(fs, text), "a\nb\rc\n\r\nend\r");
    // One byte at a time: a CR at the end of every read still sees its LF.
    ASSERT_EQ(fs.Rewind(text), 1);
    std::string bytewise;
    char c;
    while (fs.Read(&c, 1, 1, text) == 1)
        bytewise += c;
    EXPECT_EQ(bytewise, "a\nb\rc\n\r\nend\r");
    fs.Close(text);
    fs.Close(binary);
}

TEST_F(LocalFileSystem, SeekTellSizeAndABadOrigin)
{
    FSHandle file = fs.Open("DATA\\SCRIPTS\\X.SCRIPT", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs.Seek(file, 3, 0), 1);
    EXPECT_EQ(fs.Size(file), 8);
    EXPECT_EQ(fs.Tell(file), 3) << "Size keeps the position";
    EXPECT_EQ(fs.Seek(file, 1, 3), 0);
    EXPECT_EQ(fs.Tell(file), 3) << "a bad origin leaves the position";
    EXPECT_EQ(fs.Seek(file, -2, 2), 1);
    EXPECT_EQ(ReadAll(fs, file), " x");
    EXPECT_EQ(fs.Seek(file, -1, 1), 1);
    EXPECT_EQ(fs.Tell(file), 7);
    EXPECT_EQ(fs.Rewind(file), 1);
    EXPECT_EQ(fs.Tell(file), 0);
    EXPECT_EQ(fs.Close(file), 1);
}

TEST_F(LocalFileSystem, CreatedFilesKeepTheirGivenCaseInsideExistingFolders)
{
    FSHandle file = fs.Open("DATA\\Scripts\\NewLog.HTM", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs.Write("log", 1, 3, file), 3u);
    fs.Close(file);
    EXPECT_EQ(fixture::ReadHostFile(dir / "data/scripts/NewLog.HTM"), "log");
    // Found again under any case, also right after it was made.
    EXPECT_EQ(OpenAndRead(fs, "data\\scripts\\newlog.htm"), "log");
    // A file made behind the engine's back is found on the next look-up.
    WriteFile(dir / "data/scripts/Later.Txt", "later");
    EXPECT_EQ(OpenAndRead(fs, "DATA\\SCRIPTS\\LATER.TXT"), "later");
}

// Gives a host folder the modification time.
void SetFolderTime(const std::string& folder, timespec time)
{
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// A folder time `seconds_ago` seconds back, half a second past (0: the whole second of now); -1: now,
// with its fraction (never a whole second).
timespec FolderTime(long seconds_ago)
{
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    if (seconds_ago >= 0)
        time = {time.tv_sec - seconds_ago, seconds_ago ? 500000000 : 0};
    else if (time.tv_nsec == 0)
        time.tv_nsec = 1;
    return time;
}

TEST_F(LocalFileSystem, AFileMadeAfterAMissIsFoundByTheNextLookUp)
{
    // A folder listed long after its last change answers a miss from the listing; one listed
    // soon after a change is read again, as a second change in the same clock tick of the
    // file system (a tenth of a second for fine times, two seconds for whole seconds) leaves
    // the folder's time as it was.
    const struct {
        const char* folder;
        long seconds_ago;  // -1: now, with its fraction
        bool same_tick;
    } kCases[] = {{"settled", 10, false}, {"fine", -1, true}, {"seconds", 0, true}};
    for (const auto& c : kCases) {
        const timespec time = FolderTime(c.seconds_ago);
        const std::string folder = dir / ("data/" + std::string(c.folder));
        WriteFile(folder + "/other.txt", "other");
        SetFolderTime(folder, time);
        const std::string path = "DATA\\" + std::string(c.folder) + "\\A.CFG";
        EXPECT_EQ(OpenAndRead(fs, path.c_str()), "<missing>") << c.folder;
        WriteFile(folder + "/a.cfg", "found");
        if (c.same_tick)
            SetFolderTime(folder, time);
        EXPECT_EQ(OpenAndRead(fs, path.c_str()), "found") << c.folder;
        EXPECT_EQ(OpenAndRead(fs, path.c_str(), "rt"), "found") << c.folder;
    }
}

TEST_F(LocalFileSystem, AFolderMadeAfterAMissIsFoundByTheNextLookUp)
{
    // A path whose folder was missing is answered from the listing that lacked it only while that
    // listing is current: the folder made later (in another letter case) is found, in a settled parent
    // as in one changed within the same clock tick.
    const struct {
        const char* parent;
        bool same_tick;  // the parent keeps its time of now, with its fraction; else it changed 10 s ago
    } kCases[] = {{"settled", false}, {"tick", true}};
    for (const auto& c : kCases) {
        const timespec time = FolderTime(c.same_tick ? -1 : 10);
        const std::string parent = dir / ("data/" + std::string(c.parent));
        WriteFile(parent + "/other.txt", "other");
        SetFolderTime(parent, time);
        const std::string path = "DATA\\" + std::string(c.parent) + "\\NEW\\A.CFG";
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(OpenAndRead(fs, path.c_str()), "<missing>") << c.parent;
        WriteFile(parent + "/New/a.cfg", "found");
        if (c.same_tick)
            SetFolderTime(parent, time);
        EXPECT_EQ(OpenAndRead(fs, path.c_str()), "found") << c.parent;
    }
}

TEST_F(LocalFileSystem, ASnapshotChecksEachSettledFolderOnceAndTheNextSnapshotSeesChanges)
{
    // A file and a folder made after a miss in a settled folder: the snapshot that checked the folder
    // answers from its listing; the next snapshot, and a look-up outside any, find them.
    const struct {
        const char* folder;  // under data/
        const char* made;    // inside the folder
        const char* path;    // the engine path looked up
    } kCases[] = {{"snapfile", "a.cfg", "DATA\\SNAPFILE\\A.CFG"},
                  {"snapdir", "New/a.cfg", "DATA\\SNAPDIR\\NEW\\A.CFG"}};
    for (const auto& c : kCases) {
        const std::string folder = dir / ("data/" + std::string(c.folder));
        WriteFile(folder + "/other.txt", "other");
        SetFolderTime(folder, FolderTime(10));
        {
            CFolderSnapshot snapshot;
            const CFolderSnapshot::CUse use(snapshot);
            EXPECT_EQ(OpenAndRead(fs, c.path), "<missing>") << c.made;
            WriteFile(folder + "/" + c.made, "found");
            EXPECT_EQ(OpenAndRead(fs, c.path), "<missing>") << c.made << ": answered from the checked listing";
        }
        {
            CFolderSnapshot snapshot;
            const CFolderSnapshot::CUse use(snapshot);
            EXPECT_EQ(OpenAndRead(fs, c.path), "found") << c.made;
        }
        EXPECT_EQ(OpenAndRead(fs, c.path), "found") << c.made;
    }
}

TEST_F(LocalFileSystem, FindFilesListsMatchingFilesOfOneFolder)
{
    CNameList names;
    EXPECT_EQ(fs.FindFiles("DATA\\SCRIPTS\\*.SCRIPT", names, 0), 1);
    EXPECT_EQ(names, CNameList({"x.script"}));
    names.clear();
    EXPECT_EQ(fs.FindFiles("data\\scripts\\*", names, 1), 1);
    EXPECT_EQ(names, CNameList({dir.Root() + "data\\scripts\\notes.txt", dir.Root() + "data\\scripts\\x.script"}));
    names.clear();
    EXPECT_EQ(fs.FindFiles("NOWHERE\\*.*", names, 0), 1);
    EXPECT_TRUE(names.empty());
}

} // namespace
