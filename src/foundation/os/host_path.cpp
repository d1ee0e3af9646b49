#include "foundation/os/host_path.h"

#include "foundation/common/path_text.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// One cached folder: its names, the same names upper-cased, and when and at
// which modification time it was read.
struct t_folder {
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> by_upper;
    timespec mtime{};
    timespec listed_at{};
};

const size_t kMaxCachedFolders = 256;

std::mutex g_cache_lock;
std::unordered_map<std::string, t_folder> g_folders;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// How a folder read went: read, missing (no such folder), or unreadable.
enum class EFolderRead { read, missing, unreadable };

// Reads a folder's entries into `out`.
EFolderRead ReadFolder(const std::string& folder, t_folder& out)
{
    // The time is taken before the folder's: a change after it gives the folder a later time.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EFolderRead::missing : EFolderRead::unreadable;
    if (!S_ISDIR(st.st_mode))
        return EFolderRead::missing;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return EFolderRead::unreadable;
    out = t_folder();
    out.mtime = st.st_mtim;
    out.listed_at = now;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    // Byte order, so that of two names differing only in case the same one
    // is chosen every time.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        out.by_upper.emplace(UpperCase(name), name);
        out.names.insert(name);
    }
    return EFolderRead::read;
}

// How long after a folder's change a listing must have been started to be
// known complete: two changes that close together can give the folder the
// same time. File systems with times in whole seconds (the folder's time has
// no fraction) stamp changes up to two seconds apart alike; the others stamp
// them with the kernel's coarse clock, a few milliseconds apart at most.
int64_t SettleNanoseconds(const timespec& mtime)
{
    return mtime.tv_nsec != 0 ? 100000000 : 2000000000;
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The listing is known to be complete when the folder has not changed since
// it was read, and it was started well after that change.
bool StillCurrent(const std::string& folder, const t_folder& cached)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !SameTime(st.st_mtim, cached.mtime))
        return false;
    return Nanoseconds(cached.listed_at) - Nanoseconds(cached.mtime) > SettleNanoseconds(cached.mtime);
}

// Looks `name` up in the folder. Returns the real spelling, or null.
const std::string* FindInFolder(const t_folder& folder, const std::string& name)
{
    auto exact = folder.names.find(name);
    if (exact != folder.names.end())
        return &*exact;
    auto other = folder.by_upper.find(UpperCase(name));
    return other != folder.by_upper.end() ? &other->second : nullptr;
}

// What a look-up of one component found.
enum class EMatch { found, absent, unknown };

// Sets `real` to the spelling of `name` inside `folder` (a host path, "."
// for the working folder) → found; absent when the folder is missing or a
// complete listing of it has no such name; unknown when it cannot be read.
EMatch MatchComponent(const std::string& folder, const std::string& name, std::string& real)
{
    std::lock_guard<std::mutex> lock(g_cache_lock);
    auto it = g_folders.find(folder);
    if (it != g_folders.end()) {
        if (const std::string* found = FindInFolder(it->second, name)) {
            real = *found;
            return EMatch::found;
        }
        if (StillCurrent(folder, it->second))
            return EMatch::absent;
    }
    t_folder fresh;
    const EFolderRead read = ReadFolder(folder, fresh);
    if (read != EFolderRead::read) {
        if (it != g_folders.end())
            g_folders.erase(it);
        return read == EFolderRead::missing ? EMatch::absent : EMatch::unknown;
    }
    if (it == g_folders.end()) {
        if (g_folders.size() >= kMaxCachedFolders)
            g_folders.clear();
        it = g_folders.emplace(folder, t_folder()).first;
    }
    it->second = std::move(fresh);
    const std::string* found = FindInFolder(it->second, name);
    if (!found)
        return EMatch::absent;
    real = *found;
    return EMatch::found;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

std::string HostPath(const char* path, bool* known_missing)
{
    std::string out;
    bool missing = false;
    if (path) {
        const char* p = path;
        if (IsSeparator(*p)) {
            out.push_back('/');
            while (IsSeparator(*p))
                ++p;
        }
        bool resolving = true;  // false once a component does not exist
        std::string folder, name, real;
        while (*p) {
            const char* end = p;
            while (*end && !IsSeparator(*end))
                ++end;
            name.assign(p, end);
            if (resolving && name != "." && name != "..") {
                if (out.empty())
                    folder = ".";
                else
                    folder.assign(out, 0, out.size() > 1 ? out.size() - 1 : out.size());
                const EMatch match = MatchComponent(folder, name, real);
                resolving = match == EMatch::found;
                missing = match == EMatch::absent;
                if (resolving)
                    name.swap(real);
            }
            out += name;
            if (*end)
                out += '/';
            p = end;
            while (IsSeparator(*p))
                ++p;
        }
    }
    if (known_missing)
        *known_missing = missing;
    return out;
}

std::string HostPath(const char* path)
{
    return HostPath(path, nullptr);
}

std::string HostPathNoTrailing(const char* path)
{
    std::string out = HostPath(path);
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}
