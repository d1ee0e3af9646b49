#include "foundation/os/host_path.h"

#include "foundation/common/path_text.h"

#include <dirent.h>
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

// Reads a folder's entries into `out`. False when it cannot be read.
bool ReadFolder(const std::string& folder, t_folder& out)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    out = t_folder();
    out.mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &out.listed_at);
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
    return true;
}

// The listing is known to be complete when the folder has not changed since
// it was read, and it was read well after that change (coarse file-system
// clocks can give two changes the same time).
bool StillCurrent(const std::string& folder, const t_folder& cached)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !SameTime(st.st_mtim, cached.mtime))
        return false;
    return cached.listed_at.tv_sec > cached.mtime.tv_sec + 1;
}

// Looks `name` up in the folder. Returns the real spelling, or null.
const std::string* FindInFolder(const t_folder& folder, const std::string& name, const std::string& upper)
{
    auto exact = folder.names.find(name);
    if (exact != folder.names.end())
        return &*exact;
    auto other = folder.by_upper.find(upper);
    return other != folder.by_upper.end() ? &other->second : nullptr;
}

// Sets `real` to the spelling of `name` inside `folder` (a host path, ""
// for the working folder) and returns true; false when nothing matches.
bool MatchComponent(const std::string& folder, const std::string& name, std::string& real)
{
    std::string key = folder.empty() ? "." : folder;
    std::string upper = UpperCase(name);
    std::lock_guard<std::mutex> lock(g_cache_lock);
    auto it = g_folders.find(key);
    if (it != g_folders.end()) {
        if (const std::string* found = FindInFolder(it->second, name, upper)) {
            real = *found;
            return true;
        }
        if (StillCurrent(key, it->second))
            return false;
    }
    t_folder fresh;
    if (!ReadFolder(key, fresh)) {
        if (it != g_folders.end())
            g_folders.erase(it);
        return false;
    }
    if (it == g_folders.end()) {
        if (g_folders.size() >= kMaxCachedFolders)
            g_folders.clear();
        it = g_folders.emplace(key, t_folder()).first;
    }
    it->second = std::move(fresh);
    const std::string* found = FindInFolder(it->second, name, upper);
    if (found)
        real = *found;
    return found != nullptr;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

std::string HostPath(const char* path)
{
    std::string out;
    if (!path)
        return out;
    const char* p = path;
    if (IsSeparator(*p)) {
        out.push_back('/');
        while (IsSeparator(*p))
            ++p;
    }
    bool resolving = true;  // false once a component does not exist
    while (*p) {
        const char* end = p;
        while (*end && !IsSeparator(*end))
            ++end;
        std::string name(p, end);
        if (resolving && name != "." && name != "..") {
            std::string folder = out;
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            std::string real;
            resolving = MatchComponent(folder, name, real);
            if (resolving)
                name = std::move(real);
        }
        out += name;
        if (*end)
            out += '/';
        p = end;
        while (IsSeparator(*p))
            ++p;
    }
    return out;
}

std::string HostPathNoTrailing(const char* path)
{
    std::string out = HostPath(path);
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}
