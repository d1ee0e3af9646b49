#include "foundation/os/host_path.h"

#include "foundation/common/path_text.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <string_view>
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
const size_t kMaxResolvedFolders = 1024;

// A folder path as given, mapped whole: the host path of every component found in the cached listings, and
// when one was not, the folder whose complete listing lacked it (the components from there on keep their
// spelling).
struct t_resolved_folder {
    std::string host;        // with its trailing '/'
    uint64_t generation;     // of the listings it was mapped with
    std::string missing_in;  // empty when every component was found
};

struct t_text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

std::mutex g_cache_lock;
std::unordered_map<std::string, t_folder> g_folders;
// Bumped whenever a cached listing is read again, added or dropped: a folder path mapped under an
// older generation may map otherwise now.
uint64_t g_generation = 0;
std::unordered_map<std::string, t_resolved_folder, t_text_hash, std::equal_to<>> g_resolved;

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

// The snapshot in use on this thread, or null.
thread_local CFolderSnapshot* g_snapshot = nullptr;

// Whether the listing was started well after the folder's last change.
bool Settled(const t_folder& listing)
{
    return Nanoseconds(listing.listed_at) - Nanoseconds(listing.mtime) > SettleNanoseconds(listing.mtime);
}

// Tells the snapshot in use that the folder was just found on the disk with the listing's time.
void NoteChecked(const std::string& folder, const t_folder& listing)
{
    if (g_snapshot && Settled(listing))
        g_snapshot->Keep(folder, Nanoseconds(listing.mtime));
}

// The listing is known to be complete when it was started well after the
// folder's last change, and the folder has not changed since (or had not when
// the snapshot in use checked it).
bool StillCurrent(const std::string& folder, const t_folder& cached)
{
    if (!Settled(cached))
        return false;
    if (g_snapshot && g_snapshot->Checked(folder, Nanoseconds(cached.mtime)))
        return true;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !SameTime(st.st_mtim, cached.mtime))
        return false;
    NoteChecked(folder, cached);
    return true;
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
    ++g_generation;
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
    NoteChecked(folder, it->second);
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

// The host path of the folders before `last`, when they were mapped whole under the current listings; a
// mapping with a missing folder holds only while the listing that lacked it is still current.
bool FindResolvedFolder(std::string_view folders, std::string& out, bool& missing)
{
    std::lock_guard<std::mutex> lock(g_cache_lock);
    auto it = g_resolved.find(folders);
    if (it == g_resolved.end() || it->second.generation != g_generation)
        return false;
    const std::string& missing_in = it->second.missing_in;
    if (!missing_in.empty()) {
        auto listing = g_folders.find(missing_in);
        if (listing == g_folders.end() || !StillCurrent(missing_in, listing->second))
            return false;
    }
    out = it->second.host;
    missing = !missing_in.empty();
    return true;
}

void KeepResolvedFolder(std::string_view folders, const std::string& host, uint64_t generation,
                        const std::string& missing_in)
{
    std::lock_guard<std::mutex> lock(g_cache_lock);
    if (generation != g_generation)
        return;
    if (g_resolved.size() >= kMaxResolvedFolders)
        g_resolved.clear();
    g_resolved.insert_or_assign(std::string(folders), t_resolved_folder{host, generation, missing_in});
}

uint64_t Generation()
{
    std::lock_guard<std::mutex> lock(g_cache_lock);
    return g_generation;
}

}  // namespace

std::string HostPath(const char* path, bool* known_missing)
{
    std::string out;
    bool missing = false;
    if (path) {
        const char* p = path;
        // The folders before the last name come whole from an earlier mapping while no listing changed: each
        // component would be found again in the same listing, with the same spelling.
        const std::string_view whole(path);
        const std::string_view folders = whole.substr(0, whole.find_last_of("\\/") + 1);  // none: empty
        const char* last = path + folders.size();
        bool known_missing_folder = false;
        const bool known = !folders.empty() && FindResolvedFolder(folders, out, known_missing_folder);
        const uint64_t generation = known || folders.empty() ? 0 : Generation();
        if (known) {
            p = last;
        } else if (IsSeparator(*p)) {
            out.push_back('/');
            while (IsSeparator(*p))
                ++p;
        }
        // False once a component does not exist; a folder on the way known to be missing leaves the name as given.
        bool resolving = !known_missing_folder;
        missing = known_missing_folder;
        std::string folder, name, real, missing_in;
        while (*p) {
            if (p == last && !known && !folders.empty() && (resolving || !missing_in.empty()))
                KeepResolvedFolder(folders, out, generation, missing_in);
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
                if (missing && p < last)
                    missing_in = folder;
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

CFolderSnapshot::CUse::CUse(CFolderSnapshot& snapshot) : m_previous(g_snapshot)
{
    g_snapshot = &snapshot;
}

CFolderSnapshot::CUse::~CUse()
{
    g_snapshot = m_previous;
}

bool CFolderSnapshot::Checked(const std::string& folder, int64_t mtime) const
{
    return std::any_of(m_checked.begin(), m_checked.end(),
                       [&](const t_checked& c) { return c.mtime == mtime && c.folder == folder; });
}

void CFolderSnapshot::Keep(const std::string& folder, int64_t mtime)
{
    m_checked.push_back({folder, mtime});
}
