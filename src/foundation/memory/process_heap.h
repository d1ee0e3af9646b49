// The process heap behind the allocator: the C library's malloc and free.
// Running out of memory is fatal: the program reports it and aborts, so no
// caller ever sees a null block or an exception.
#pragma once

#include <cstddef>

// Takes size bytes (at least one) from the process heap, 16-byte aligned;
// aborts with a message when the heap is exhausted.
void* ProcessHeapAlloc(size_t size);

// Gives a block of ProcessHeapAlloc back; null is ignored.
void ProcessHeapFree(void* block);

// Reports that a request of size bytes cannot be met and aborts.
[[noreturn]] void OutOfMemory(size_t size);
