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

#include <string>

std::string HostPath(const char* path);

// The same, and whether the path is known not to exist (a folder on the way
// is missing, or a complete listing of a folder lacks the next name in every
// letter case): opening it for reading would fail.
std::string HostPath(const char* path, bool* known_missing);

// The same without one trailing separator (the root keeps it).
std::string HostPathNoTrailing(const char* path);
