#include "foundation/memory/malloc_wrap.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/memory/allocator_lock.h"
#include "foundation/memory/process_heap.h"
#include "foundation/memory/small_block_allocator.h"
#include "foundation/memory/small_block_cache.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The counters are kept per thread: only the owning thread writes its own (a
// plain load and store, no locked instruction), and a reader adds them up
// under the registry's lock. A thread's counts move into the totals of ended
// threads when it ends. While a thread runs, its blocks go through its own
// cache in front of g_allocator, which is flushed when the thread ends.
struct t_thread_counts {
    std::atomic<uint32_t> allocs{0};
    std::atomic<uint32_t> frees{0};
    t_thread_counts* next = nullptr;  // in the registry of running threads
    enum : uint8_t { UNREGISTERED, RUNNING, ENDED } state = UNREGISTERED;
    CSmallBlockCache cache{g_allocator};
};
constinit thread_local t_thread_counts t_counts;

constinit CAllocatorLock s_registry_lock;
constinit t_thread_counts* s_running = nullptr;
constinit uint32_t s_ended_allocs = 0;
constinit uint32_t s_ended_frees = 0;

// Ends a thread's registration when the thread ends.
struct t_thread_counts_guard {
    ~t_thread_counts_guard()
    {
        // Blocks freed from here on go straight to the allocator.
        t_counts.cache.Flush();
        std::lock_guard<CAllocatorLock> guard(s_registry_lock);
        for (t_thread_counts** link = &s_running; *link; link = &(*link)->next) {
            if (*link == &t_counts) {
                *link = t_counts.next;
                break;
            }
        }
        s_ended_allocs += t_counts.allocs.load(std::memory_order_relaxed);
        s_ended_frees += t_counts.frees.load(std::memory_order_relaxed);
        t_counts.state = t_thread_counts::ENDED;
    }
};

void Bump(std::atomic<uint32_t>& counter)
{
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A thread's first count registers it; counts after its end go to the totals of ended threads.
[[gnu::noinline]] void CountSlow(bool alloc)
{
    if (t_counts.state == t_thread_counts::UNREGISTERED) {
        static thread_local t_thread_counts_guard s_guard;
        (void)&s_guard;
        std::lock_guard<CAllocatorLock> guard(s_registry_lock);
        t_counts.next = s_running;
        s_running = &t_counts;
        t_counts.state = t_thread_counts::RUNNING;
    }
    if (t_counts.state == t_thread_counts::RUNNING) {
        Bump(alloc ? t_counts.allocs : t_counts.frees);
        return;
    }
    std::lock_guard<CAllocatorLock> guard(s_registry_lock);
    ++(alloc ? s_ended_allocs : s_ended_frees);
}

// The sum over every thread of one of the two counters.
uint32_t SumCounts(std::atomic<uint32_t> t_thread_counts::*counter, uint32_t ended)
{
    std::lock_guard<CAllocatorLock> guard(s_registry_lock);
    uint32_t sum = ended;
    for (const t_thread_counts* counts = s_running; counts; counts = counts->next)
        sum += (counts->*counter).load(std::memory_order_relaxed);
    return sum;
}

// Every block of the allocator and of malloc is aligned at least this far.
constexpr size_t NATURAL_ALIGNMENT = 16;

#if CORVANE_SYSTEM_NEW
inline void Count(bool alloc)
{
    if (t_counts.state == t_thread_counts::RUNNING) [[likely]]
        Bump(alloc ? t_counts.allocs : t_counts.frees);
    else
        CountSlow(alloc);
}

void* CountedAlloc(size_t size)
{
    Count(true);
    return ProcessHeapAlloc(size);
}

void CountedFree(void* block) noexcept
{
    Count(false);
    ProcessHeapFree(block);
}
#else
// A thread that is not counted as running yet (its first call) or any more (it
// has ended): registered or counted among the ended, then served by its cache
// or, once ended, by the allocator itself.
[[gnu::noinline]] void* CountedAllocSlow(size_t size)
{
    CountSlow(true);
    if (t_counts.state == t_thread_counts::RUNNING)
        return t_counts.cache.Alloc(size);
    return g_allocator.Alloc(size);
}

[[gnu::noinline]] void CountedFreeSlow(void* block) noexcept
{
    CountSlow(false);
    if (t_counts.state == t_thread_counts::RUNNING)
        return t_counts.cache.Free(block);
    g_allocator.Free(block);
}

// The common case tests the thread's state once, for the count and the cache.
void* CountedAlloc(size_t size)
{
    if (t_counts.state != t_thread_counts::RUNNING) [[unlikely]]
        return CountedAllocSlow(size);
    Bump(t_counts.allocs);
    return t_counts.cache.Alloc(size);
}

void CountedFree(void* block) noexcept
{
    if (t_counts.state != t_thread_counts::RUNNING) [[unlikely]]
        return CountedFreeSlow(block);
    Bump(t_counts.frees);
    t_counts.cache.Free(block);
}
#endif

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

void FlushThreadBlockCache()
{
#if !CORVANE_SYSTEM_NEW
    if (t_counts.state == t_thread_counts::RUNNING)
        t_counts.cache.Flush();
#endif
}

uint32_t GetAllocCount() { return SumCounts(&t_thread_counts::allocs, s_ended_allocs); }
uint32_t GetFreeCount() { return SumCounts(&t_thread_counts::frees, s_ended_frees); }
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
