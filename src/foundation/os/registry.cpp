/*
 * Reports failure and leaves an empty string in a buffer that has room.
 */
#include "foundation/os/registry.h"

int ReadRegistryValue(const char*, const char*, char* buffer, size_t size)
{
    if (buffer && size > 0)
        buffer[0] = 0;
    return 0;
}
