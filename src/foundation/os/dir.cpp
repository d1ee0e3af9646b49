/*
 * Carries out folder and file operations on engine paths by translating each path with HostPath or
 * HostPathNoTrailing and then calling the POSIX or stdio function. Results are 1 or 0, or a
 * pointer for the two functions that return folder text. Those two write into static buffers, so a
 * returned pointer shows new text after the next call of the same function. MakeDirForFile builds
 * on MakeDirRecursive, and GetUserHomeDir falls back on GetWorkingDir.
 */
#include "foundation/os/dir.h"

#include "foundation/common/path_text.h"
#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/os/host_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const size_t kPathBufferSize = 771;
char g_working_dir[kPathBufferSize];
char g_home_dir[kPathBufferSize];

bool IsDirSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The buffer must hold kPathBufferSize bytes; longer text is cut off, and the result is terminated
// either way.
void CopyToBuffer(char* buffer, const std::string& text)
{
    std::snprintf(buffer, kPathBufferSize, "%s", text.c_str());
}
}  // namespace

int GetCurrentDir(char* buffer, size_t size)
{
    return buffer && size > 0 && getcwd(buffer, size) ? 1 : 0;
}

const char* GetWorkingDir()
{
    return GetCurrentDir(g_working_dir, sizeof(g_working_dir)) ? g_working_dir : nullptr;
}

int DirExists(const char* path)
{
    struct stat info;
    return path && stat(HostPathNoTrailing(path).c_str(), &info) == 0 ? 1 : 0;
}

int MakeDir(const char* path)
{
    if (!path)
        return 0;
    std::string host = HostPathNoTrailing(path);
    // The existence test runs first, so mkdir is not called for a path that is already there.
    return DirExists(path) || mkdir(host.c_str(), 0777) == 0 ? 1 : 0;
}

int MakeDirRecursive(const char* path)
{
    if (!path || !*path)
        return 0;
    std::string copy(path);
    if (copy.back() == '/')
        copy.pop_back();
    std::string host = HostPath(copy.c_str());
    if (host.empty())
        return 0;
    // Tries the whole path first, which is enough when only the last folder is missing. An
    // existing folder makes this fail too and goes through the loop, which still ends in 1.
    if (mkdir(host.c_str(), 0777) == 0)
        return 1;
    // Creates each prefix that ends before a slash or at the end of the path: "a/b/c" gives "a",
    // "a/b" and "a/b/c". Starting at 1 keeps a leading slash from producing an empty prefix.
    for (size_t i = 1; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '/')
            continue;
        std::string prefix = host.substr(0, i);
        // Prefixes that already exist fail with EEXIST and must be passed over; only ENOENT ends
        // the walk.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno == ENOENT)
            return 0;
    }
    return 1;
}

int MakeDirForFile(const char* file_path)
{
    if (!file_path)
        return 0;
    std::string folder(file_path);
    size_t cut = folder.find_last_of("\\/");
    // A bare file name, or one directly under the root, has no folder to create, which counts as
    // success.
    if (cut == std::string::npos || cut == 0)
        return 1;
    folder.resize(cut);
    return MakeDirRecursive(folder.c_str());
}

int CopyFileData(const char* source, const char* destination)
{
    if (!source || !destination)
        return 0;
    FILE* in = std::fopen(HostPath(source).c_str(), "rb");
    if (!in) {
        DebugPrintf("CopyFileData: cannot read \"%s\"\n", source);
        return 0;
    }
    FILE* out = std::fopen(HostPath(destination).c_str(), "wb");
    if (!out) {
        DebugPrintf("CopyFileData: cannot write \"%s\"\n", destination);
        std::fclose(in);
        return 0;
    }
    char block[4096];
    bool ok = true;
    size_t got;
    // A block shorter than the buffer ends the loop, so a file of 8192 bytes takes a third read
    // that returns 0. A read error also gives a short block, hence the ferror check afterwards.
    do {
        got = std::fread(block, 1, sizeof(block), in);
        if (std::fwrite(block, 1, got, out) != got)
            ok = false;
    } while (ok && got == sizeof(block));
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        DebugPrintf("CopyFileData: copying \"%s\" to \"%s\" failed\n", source, destination);
    return ok ? 1 : 0;
}

int SetFileTimes(const char* path, t_file_time time)
{
    if (!path)
        return 0;
    // Without O_CREAT, a file that does not exist fails here instead of being created.
    int fd = open(HostPath(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(time / 1000000000);
    times[0].tv_nsec = static_cast<long>(time % 1000000000);
    // Division truncates toward zero, but tv_nsec must not be negative. For time -1 the split
    // gives 0 s and -1 ns, which becomes -1 s and 999999999 ns.
    if (times[0].tv_nsec < 0) {
        times[0].tv_nsec += 1000000000;
        --times[0].tv_sec;
    }
    times[1] = times[0];
    int ok = futimens(fd, times) == 0 ? 1 : 0;
    close(fd);
    return ok;
}

// Joins seconds and nanoseconds into the single count that SetFileTimes splits again.
int GetFileWriteTime(const char* path, t_file_time* time)
{
    struct stat info;
    if (!path || !time || stat(HostPath(path).c_str(), &info) != 0)
        return 0;
    *time = static_cast<t_file_time>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return 1;
}

const char* GetUserHomeDir()
{
    const char* drive = std::getenv("HOMEDRIVE");
    const char* home_path = std::getenv("HOMEPATH");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    char separator = '/';
    if (drive && home_path) {
        folder = std::string(drive) + home_path;
        separator = '\\';
    } else if (xdg && *xdg) {
        folder = xdg;
    } else if (home && *home) {
        folder = std::string(home) + "/.local/share";
    } else {
        const char* working = GetWorkingDir();
        if (!working) {
            AssertFailed(__FILE__, __LINE__);
            working = ".";
        }
        folder = working;
    }
    // Drops one trailing separator so that the one added next is not doubled.
    if (!folder.empty() && IsDirSeparator(folder.back()))
        folder.pop_back();
    folder += separator;
    folder += "Nimbrel";
    CopyToBuffer(g_home_dir, folder);
    return g_home_dir;
}

int MakeRelativePath(const char* full, const char* base, std::string& out)
{
    if (!full || !base)
        return 0;
    // Finds the first occurrence anywhere in full, not just at its start. The offset is applied to
    // the original text, so this relies on UpperCase keeping the length. For "C:\Game\Data\a.txt"
    // and "c:\game" the result is "Data\a.txt".
    size_t at = UpperCase(full).find(UpperCase(base));
    if (at == std::string::npos)
        return 0;
    const char* rest = full + at + std::strlen(base);
    if (IsDirSeparator(*rest))
        ++rest;
    out = rest;
    return 1;
}

int ListDirectory(const char* folder, const char* mask, int with_folder, std::vector<std::string>& list)
{
    if (!folder || !mask)
        return 0;
    std::string prefix(folder);
    if (prefix.empty() || prefix.back() != '\\')
        prefix += '\\';
    std::string host = HostPath(prefix.c_str());
    DIR* dir = opendir(host.c_str());
    // A folder that cannot be opened counts as having no matches; the list stays as it was.
    if (!dir)
        return 1;
    while (struct dirent* entry = readdir(dir)) {
        if (fnmatch(mask, entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        struct stat info;
        // stat follows links, so a link to a folder is left out as well, as are entries whose
        // target cannot be read. Names are appended in the order readdir gives them, unsorted.
        if (stat((host + entry->d_name).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        list.push_back(with_folder ? prefix + entry->d_name : std::string(entry->d_name));
    }
    closedir(dir);
    return 1;
}
