#include "foundation/filesystem/host_path.h"

#include "foundation/common/path_text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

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

} // namespace

bool IsWindowsDrivePath(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string MapHostPath(std::string_view path)
{
    std::string out;
    bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    if (absolute)
        out = "/";
    bool exists = true; // false once a component is missing: the rest is kept as given
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find_first_of("\\/", pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string name(path.substr(pos, end - pos));
        pos = end + 1;
        if (name.empty())
            continue;
        if (exists && name != "." && name != "..") {
            std::string real;
            exists = MatchComponent(out, name, real);
            if (exists)
                name = std::move(real);
        }
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += name;
    }
    if (out.empty())
        out = ".";
    return out;
}

bool ListHostFolder(const std::string& host_folder, std::vector<std::string>& names, bool want_folders)
{
    DIR* dir = opendir(host_folder.empty() ? "." : host_folder.c_str());
    if (!dir)
        return false;
    std::vector<std::string> found;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool is_folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            std::string full = (host_folder.empty() ? std::string(".") : host_folder) + "/" + name;
            if (stat(full.c_str(), &st) != 0)
                continue;
            is_folder = S_ISDIR(st.st_mode);
        }
        if (is_folder == want_folders)
            found.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

bool IsHostFolder(const std::string& host_path)
{
    struct stat st;
    return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
