// The Direct3D lock of a range of a vertex or index buffer record.
#pragma once

#include "platform/d3d9/d3d9_types.h"

struct t_buffer_lock {
    UINT offset = 0;  // bytes
    UINT bytes = 0;   // 0 with offset 0: the whole buffer
    DWORD flags = 0;
};

// The lock of elements first..last of `element_size` bytes (the whole buffer when first is
// negative): READONLY when asked for, DISCARD and NOOVERWRITE only when asked for and the usage is
// dynamic → false for a range that holds no element or lies beyond 4 GiB.
bool BufferLockFor(int first, int last, int element_size, DWORD usage, int read_only, int discard, int no_overwrite,
                   t_buffer_lock* lock);
