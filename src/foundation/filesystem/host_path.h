// Engine paths on the host disk. The data names files the Windows way
// (backslashes, any letter case); the disk is case-sensitive. Every engine
// path that reaches the disk goes through MapHostPath: separators become '/'
// and each component is matched against the real folder without regard to
// letter case (an exact match first). Folder listings are cached and read
// again when a look-up misses and the folder may have changed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// True for a Windows drive path ("C:..."), which names nothing on this host.
bool IsWindowsDrivePath(std::string_view path);

// The host path for an engine path. Components that exist on disk take their
// real spelling; the rest keep the case they were given (so files created
// through the engine keep their given name). A leading separator makes the
// path host-absolute; otherwise it is relative to the working folder.
std::string MapHostPath(std::string_view path);

// The names of the regular files (with `want_folders`: of the sub-folders)
// of a host folder, as spelled on disk, in byte order. False when the folder
// cannot be read.
bool ListHostFolder(const std::string& host_folder, std::vector<std::string>& names, bool want_folders = false);

// True when the host path names an existing folder.
bool IsHostFolder(const std::string& host_path);
