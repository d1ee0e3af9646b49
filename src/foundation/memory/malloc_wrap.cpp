#include "foundation/memory/malloc_wrap.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/memory/process_heap.h"
#include "foundation/memory/small_block_allocator.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constinit std::atomic<uint32_t> s_alloc_count{0};
constinit std::atomic<uint32_t> s_free_count{0};

// Every block of the allocator and of malloc is aligned at least this far.
constexpr size_t NATURAL_ALIGNMENT = 16;

void* CountedAlloc(size_t size)
{
    s_alloc_count.fetch_add(1, std::memory_order_relaxed);
#if CORVANE_SYSTEM_NEW
    return ProcessHeapAlloc(size);
#else
    return g_allocator.Alloc(size);
#endif
}

void CountedFree(void* block)
{
    s_free_count.fetch_add(1, std::memory_order_relaxed);
#if CORVANE_SYSTEM_NEW
    ProcessHeapFree(block);
#else
    g_allocator.Free(block);
#endif
}

void* AlignedNew(size_t size, std::align_val_t alignment)
{
    size_t a = static_cast<size_t>(alignment);
    return a <= NATURAL_ALIGNMENT ? CountedAlloc(size) : AlignedAlloc(size, a);
}

void AlignedDelete(void* block, std::align_val_t alignment)
{
    if (static_cast<size_t>(alignment) <= NATURAL_ALIGNMENT)
        CountedFree(block);
    else
        AlignedFree(block);
}

template <typename T>
T* DupText(const T* text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length])
        ++length;
    T* copy = static_cast<T*>(CountedAlloc((length + 1) * sizeof(T)));
    std::memcpy(copy, text, (length + 1) * sizeof(T));
    return copy;
}

}  // namespace

uint32_t GetAllocCount() { return s_alloc_count.load(std::memory_order_relaxed); }
uint32_t GetFreeCount() { return s_free_count.load(std::memory_order_relaxed); }
uint32_t GetAllocCallCount() { return GetAllocCount() + GetFreeCount(); }

void FormatAllocStatistics(char* buffer, size_t size)
{
    uint32_t allocs = GetAllocCount();
    std::snprintf(buffer, size, "%d allocs, %d alloc-d", static_cast<int>(allocs),
                  static_cast<int>(allocs - GetFreeCount()));
}

void* CallocCounted(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size) {
        DebugPrintf("CallocCounted: %zu blocks of %zu bytes exceed the address space\n", count, size);
        return nullptr;
    }
    void* block = CountedAlloc(count * size);
    std::memset(block, 0, count * size);
    return block;
}

char* StrDup(const char* text) { return DupText(text); }
char16_t* StrDupW(const char16_t* text) { return DupText(text); }

void* AlignedAlloc(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (size > SIZE_MAX - alignment - sizeof(uintptr_t))
        OutOfMemory(size);
    uintptr_t block = reinterpret_cast<uintptr_t>(CountedAlloc(size + alignment + sizeof(uintptr_t)));
    uintptr_t result = (block + alignment + sizeof(uintptr_t)) / alignment * alignment;
    std::memcpy(reinterpret_cast<void*>(result - sizeof(uintptr_t)), &block, sizeof(block));
    return reinterpret_cast<void*>(result);
}

void AlignedFree(void* pointer)
{
    uintptr_t block = 0;
    if (pointer)
        std::memcpy(&block, static_cast<char*>(pointer) - sizeof(block), sizeof(block));
    CountedFree(reinterpret_cast<void*>(block));
}

// The global allocation operators. None of them throws: exhaustion aborts.
void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new(size_t size, std::align_val_t alignment) { return AlignedNew(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return AlignedNew(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AlignedNew(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AlignedNew(size, alignment);
}

void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, size_t) noexcept { CountedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete(void* block, std::align_val_t alignment) noexcept { AlignedDelete(block, alignment); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { AlignedDelete(block, alignment); }
void operator delete(void* block, size_t, std::align_val_t alignment) noexcept
{
    AlignedDelete(block, alignment);
}
void operator delete[](void* block, size_t, std::align_val_t alignment) noexcept
{
    AlignedDelete(block, alignment);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    AlignedDelete(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    AlignedDelete(block, alignment);
}
