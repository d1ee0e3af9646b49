/*
 * Wraps malloc and free so that exhaustion ends the program instead of yielding null.
 */
#include "foundation/memory/process_heap.h"

#include "foundation/kernel/debug_output.h"

#include <cstdlib>

void* ProcessHeapAlloc(size_t size)
{
    // malloc(0) may return null, which would pass for exhaustion.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        OutOfMemory(size);
    return block;
}

void ProcessHeapFree(void* block)
{
    std::free(block);
}

void OutOfMemory(size_t size)
{
    DebugPrintf("Out of memory: a request of %zu bytes cannot be met\n", size);
    std::abort();
}
