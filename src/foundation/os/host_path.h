// Maps an engine path (backslashes or slashes, any letter case) to the host
// path it names: separators become '/', doubled separators collapse, and each
// component that exists on disk in another letter case takes the disk's case
// (an exact match first, else the first match in byte order). Components that
// do not exist keep the case they were given, so new files are created as named.
// Folder listings are cached; a look-up that misses reads its folder again
// unless the folder is known not to have changed since it was read. The
// folders of a path mapped whole are kept as they were mapped until a cached
// listing is read again or dropped, so that a path in a known folder costs
// one look-up; a mapping that met a missing folder is kept the same way and
// holds only while the listing that lacked the folder is still current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string HostPath(const char* path);

// The same, and whether the path is known not to exist (a folder on the way
// is missing, or a complete listing of a folder lacks the next name in every
// letter case): opening it for reading would fail.
std::string HostPath(const char* path, bool* known_missing);

// The same without one trailing separator (the root keeps it).
std::string HostPathNoTrailing(const char* path);

// A batch of look-ups that may trust a folder it has checked once: while a
// snapshot is in use on a thread, a cached listing found unchanged on the disk
// is taken as unchanged for the rest of the snapshot's look-ups, which then
// cost no call to the disk. For look-ups that belong to one operation (the
// settings files of a batch of textures): a change made before the snapshot's
// first look-up is seen; one made while the batch runs may be seen or not, as
// it could be by a batch that ran a moment earlier or later.
class CFolderSnapshot {
public:
    CFolderSnapshot() = default;
    CFolderSnapshot(const CFolderSnapshot&) = delete;
    CFolderSnapshot& operator=(const CFolderSnapshot&) = delete;

    // Puts a snapshot in use on this thread while it lives, and the one in use before back afterwards.
    class CUse {
    public:
        explicit CUse(CFolderSnapshot& snapshot);
        ~CUse();
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;

    private:
        CFolderSnapshot* m_previous;
    };

    // Whether the folder was found on the disk with this modification time (nanoseconds) in this snapshot.
    bool Checked(const std::string& folder, int64_t mtime) const;
    // Notes that the folder was found on the disk with this modification time.
    void Keep(const std::string& folder, int64_t mtime);

private:
    struct t_checked {
        std::string folder;
        int64_t mtime;
    };
    std::vector<t_checked> m_checked;
};
