/*
 * Splits a name in place at either slash, rejecting parent steps, absolute starts and drives.
 */
#include "scene/graph/relative_path.h"

#include "foundation/common/path_text.h"

#include <cstring>

bool LeavesFolder(const char* name)
{
    for (const char* start = name;;) {
        const size_t length = std::strcspn(start, "/\\");
        // Both length and characters must match, so "a/..b" passes and "a/../b" does not.
        if (length == 2 && start[0] == '.' && start[1] == '.')
            return true;
        if (!start[length])
            return false;
        start += length + 1;
    }
}

bool StaysInFolder(const char* name)
{
    return name && name[0] != '\\' && name[0] != '/' && !IsWindowsDrivePath(name) && !LeavesFolder(name);
}
