// The program's global operator new and operator delete (every form) and the
// counted allocation helpers. Every allocation and free adds to the counters
// that the frame statistics and the performance monitor show. Blocks come from
// g_allocator; a build with CORVANE_SYSTEM_NEW (the sanitizer builds) takes
// them from the process heap instead, still counted. Alignments above 16 are
// served by over-allocation through AlignedAlloc. Each thread keeps the blocks
// of up to 1024 bytes it frees in its own cache (CSmallBlockCache) for its next
// requests of the same size; the rest of a full bin, and the whole cache when
// the thread ends, goes back to g_allocator.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocations (operator new and the helpers below) since program start.
uint32_t GetAllocCount();
// Frees (operator delete, null included) since program start.
uint32_t GetFreeCount();
// Allocations and frees together since program start (every call of the allocator).
uint32_t GetAllocCallCount();
// Gives the blocks the calling thread's cache holds back to g_allocator (before
// its blocks in use are walked).
void FlushThreadBlockCache();
// Writes the frame-statistics text "<allocs> allocs, <allocs - frees> alloc-d".
void FormatAllocStatistics(char* buffer, size_t size);

// count * size zeroed bytes, counted like operator new; null (logged) when the
// product overflows. Release with delete[].
void* CallocCounted(size_t count, size_t size);
// A new copy of the text with its terminator; null gives null, nothing counted.
// Release with delete[].
char* StrDup(const char* text);
char16_t* StrDupW(const char16_t* text);

// size bytes at a multiple of alignment (any alignment; 0 counts as 1) from a
// block of size + alignment + 8 bytes taken through operator new; the block's
// address is stored in the pointer-sized word just before the result (4 bytes
// in the 32-bit design). Release with AlignedFree, which hands null on to
// operator delete.
void* AlignedAlloc(size_t size, size_t alignment);
void AlignedFree(void* pointer);
