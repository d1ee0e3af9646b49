/*
 * Tests file and folder helpers on a real temporary folder, and the functions that derive paths
 * from the environment. Paths written with backslashes and in any letter case are mapped to the
 * names found on disk, and the checks compare the result with the true spelling. The fixture
 * creates the folder before each test and removes it afterwards; a scoped object does the same for
 * environment variables.
 */
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A fresh temporary folder, removed with its contents afterwards.
class OsDir : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/corvane_dir_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        // With an error code the removal reports failure instead of throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string Path(const std::string& name) const { return m_root + "/" + name; }
    void WriteFile(const std::string& name, const std::string& content) const
    {
        // The temporary stream is closed at the end of the statement, so the content is written
        // before the test goes on.
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_root;
};

// Sets or clears an environment variable for the life of the object.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        // Keeps an unset variable apart from an empty one, so the destructor restores the right
        // state.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Objects end in reverse order of creation, so nested changes of the same variable unwind
    // correctly.
    ~CScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};
}  // namespace

TEST_F(OsDir, MakeDirRecursiveCreatesEachMissingFolder)
{
    ASSERT_EQ(MakeDir((m_root + "\\A").c_str()), 1);
    std::string path = m_root + "\\A\\B\\C";
    EXPECT_EQ(MakeDirRecursive(path.c_str()), 1);
    EXPECT_EQ(DirExists(path.c_str()), 1);
    EXPECT_EQ(DirExists((path + "\\").c_str()), 1);
    // A folder that already exists counts as success; only the empty path is refused.
    EXPECT_EQ(MakeDirRecursive(path.c_str()), 1);
    EXPECT_EQ(MakeDirRecursive(""), 0);
    // The last part is taken as a file name: X and Y are created, file.txt is not.
    EXPECT_EQ(MakeDirForFile((m_root + "/X/Y/file.txt").c_str()), 1);
    EXPECT_EQ(DirExists(Path("X/Y").c_str()), 1);
    EXPECT_EQ(DirExists(Path("X/Y/file.txt").c_str()), 0);
    // MakeDir creates a single level and fails when the parent is missing.
    EXPECT_EQ(MakeDir(Path("missing/parent").c_str()), 0);
}

TEST_F(OsDir, EnginePathsFindFoldersInAnyLetterCase)
{
    ASSERT_EQ(MakeDirRecursive(Path("Data/Levels").c_str()), 1);
    WriteFile("Data/Levels/one.scn", "x");
    EXPECT_EQ(HostPath((m_root + "\\DATA\\levels\\ONE.SCN").c_str()), Path("Data/Levels/one.scn"));
    // Parts found on disk take their spelling from there. From the first missing part on, the name
    // stays as given, so "New" is kept and only the separators change.
    EXPECT_EQ(HostPath((m_root + "//data\\LEVELS\\New\\x.txt").c_str()), Path("Data/Levels/New/x.txt"));
    EXPECT_EQ(HostPath("a\\b\\"), "a/b/");
    // The root keeps its slash, since without it the path would be empty.
    EXPECT_EQ(HostPathNoTrailing("/"), "/");
    EXPECT_EQ(DirExists((m_root + "\\DATA\\levels\\").c_str()), 1);
    EXPECT_EQ(MakeDirRecursive((m_root + "\\DATA\\LEVELS\\Sub").c_str()), 1);
    EXPECT_EQ(DirExists(Path("Data/Levels/Sub").c_str()), 1);
    // A second folder beside Data would mean that the name was created as written instead of being
    // matched.
    EXPECT_FALSE(std::filesystem::exists(Path("DATA")));
    std::vector<std::string> list;
    EXPECT_EQ(ListDirectory((m_root + "\\data\\levels").c_str(), "*.SCN", 0, list), 1);
    EXPECT_EQ(list, (std::vector<std::string>{"one.scn"}));
}

TEST_F(OsDir, AMappedFolderPathFollowsItsFolderOnceAListingOnTheWayIsReadAgain)
{
    ASSERT_EQ(MakeDirRecursive(Path("Data/Levels").c_str()), 1);
    WriteFile("Data/Levels/one.scn", "x");
    const std::string engine = m_root + "\\DATA\\LEVELS\\ONE.SCN";
    // Mapped again and again: the folders on the way are kept whole after the first mappings.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(HostPath(engine.c_str()), Path("Data/Levels/one.scn"));
    // The folder is replaced by one spelled as the engine spells it; a miss in the root reads its listing again.
    std::filesystem::rename(Path("Data"), Path("Old"));
    ASSERT_TRUE(std::filesystem::create_directories(Path("DATA/LEVELS")));
    WriteFile("DATA/LEVELS/ONE.SCN", "y");
    bool missing = false;
    HostPath((m_root + "\\missing.txt").c_str(), &missing);
    EXPECT_TRUE(missing);
    // A path remembered from the first mappings would still say Data/Levels, which has moved to
    // Old.
    EXPECT_EQ(HostPath(engine.c_str()), Path("DATA/LEVELS/ONE.SCN"));
}

TEST_F(OsDir, CopyFileDataCopiesWholeBlocksAndReadOnlySources)
{
    std::string data(8192, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    WriteFile("src.bin", data);
    // A source without write permission must still be readable for the copy.
    chmod(Path("src.bin").c_str(), 0444);
    EXPECT_EQ(CopyFileData(Path("src.bin").c_str(), Path("dst.bin").c_str()), 1);
    EXPECT_EQ(ReadFile("dst.bin"), data);

    WriteFile("small.txt", "abc");
    // Three bytes replace 8192, so the old content must be cut off and not just overwritten at the
    // start.
    EXPECT_EQ(CopyFileData(Path("small.txt").c_str(), Path("dst.bin").c_str()), 1);
    EXPECT_EQ(ReadFile("dst.bin"), "abc");
}

TEST_F(OsDir, CopyFileDataLeavesTheDestinationWhenTheSourceIsMissing)
{
    WriteFile("keep.txt", "precious");
    // The source has to be opened before the destination is emptied, or a failed copy would
    // destroy the existing file.
    EXPECT_EQ(CopyFileData(Path("none.txt").c_str(), Path("keep.txt").c_str()), 0);
    EXPECT_EQ(ReadFile("keep.txt"), "precious");
    EXPECT_EQ(CopyFileData(Path("none.txt").c_str(), Path("new.txt").c_str()), 0);
    EXPECT_EQ(DirExists(Path("new.txt").c_str()), 0);
    EXPECT_EQ(CopyFileData(Path("keep.txt").c_str(), Path("no/such/folder.txt").c_str()), 0);
}

TEST_F(OsDir, FileTimesRoundTrip)
{
    WriteFile("timed.txt", "x");
    // Whole seconds scaled to nanoseconds plus a fraction of 123456789, so any coarser unit on the
    // way would change the value read back.
    const t_file_time time = 1600000000LL * 1000000000LL + 123456789;
    EXPECT_EQ(SetFileTimes(Path("timed.txt").c_str(), time), 1);
    t_file_time read = 0;
    EXPECT_EQ(GetFileWriteTime(Path("timed.txt").c_str(), &read), 1);
    EXPECT_EQ(read, time);
    EXPECT_EQ(SetFileTimes(Path("none.txt").c_str(), time), 0);
    EXPECT_EQ(GetFileWriteTime(Path("none.txt").c_str(), &read), 0);
}

TEST_F(OsDir, ListDirectoryAddsMatchingFilesOnly)
{
    WriteFile("a.dat", "");
    WriteFile("B.DAT", "");
    WriteFile("c.txt", "");
    // A folder whose name matches the pattern, to show that only files are listed.
    ASSERT_EQ(MakeDir(Path("sub.dat").c_str()), 1);
    std::vector<std::string> list;
    EXPECT_EQ(ListDirectory(m_root.c_str(), "*.dat", 0, list), 1);
    // The order of a directory listing is not fixed; sorted by byte value, "B.DAT" comes before
    // "a.dat".
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"B.DAT", "a.dat"}));

    // The function appends to the list, so earlier results have to be cleared.
    list.clear();
    // With the flag set, names carry the folder as it was given, and its trailing backslash is not
    // doubled.
    EXPECT_EQ(ListDirectory((m_root + "\\").c_str(), "?.txt", 1, list), 1);
    EXPECT_EQ(list, (std::vector<std::string>{m_root + "\\c.txt"}));

    list.clear();
    // A missing folder is not an error: the result is 1 and nothing is added.
    EXPECT_EQ(ListDirectory(Path("missing").c_str(), "*.dat", 0, list), 1);
    EXPECT_EQ(ListDirectory(Path("sub.dat").c_str(), "*.dat", 0, list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(OsPaths, UserHomeDirFollowsTheEnvironment)
{
    struct {
        const char *drive, *path, *xdg, *home, *expected;
    } cases[] = {
        {"C:", "\\Users\\x", nullptr, "/home/x", "C:\\Users\\x\\Nimbrel"},
        {"C:", "\\Users\\x\\", "/xdg", "/home/x", "C:\\Users\\x\\Nimbrel"},
        {"C:", nullptr, "/xdg/", "/home/x", "/xdg/Nimbrel"},
        {nullptr, "\\Users\\x", nullptr, "/home/x", "/home/x/.local/share/Nimbrel"},
        {nullptr, nullptr, "", "/home/x", "/home/x/.local/share/Nimbrel"},
    };
    // HOMEDRIVE and HOMEPATH count only when both are set. Next comes a non-empty XDG_DATA_HOME,
    // then HOME with .local/share. A trailing separator is not doubled, so "/xdg/" gives
    // "/xdg/Nimbrel".
    for (const auto& c : cases) {
        CScopedEnv drive("HOMEDRIVE", c.drive), path("HOMEPATH", c.path), xdg("XDG_DATA_HOME", c.xdg),
            home("HOME", c.home);
        EXPECT_STREQ(GetUserHomeDir(), c.expected);
    }
    // HOMEPATH may keep its value, because without a drive it is ignored; the working directory is
    // the last resort.
    CScopedEnv drive("HOMEDRIVE", nullptr), xdg("XDG_DATA_HOME", nullptr), home("HOME", nullptr);
    EXPECT_EQ(std::string(GetUserHomeDir()), std::string(GetWorkingDir()) + "/Nimbrel");
}

TEST(OsPaths, MakeRelativePathIgnoresLetterCase)
{
    std::string out;
    EXPECT_EQ(MakeRelativePath("C:\\Game\\Data\\Levels\\One.scn", "c:\\game\\data", out), 1);
    // The rest keeps the spelling of the full path and has no leading backslash.
    EXPECT_EQ(out, "Levels\\One.scn");
    EXPECT_EQ(MakeRelativePath("C:\\Game\\Data", "D:\\Other", out), 0);
    char buffer[1024];
    ASSERT_EQ(GetCurrentDir(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, GetWorkingDir());
    // One byte has room for the terminator alone, so the call fails instead of cutting the path.
    EXPECT_EQ(GetCurrentDir(buffer, 1), 0);
}
