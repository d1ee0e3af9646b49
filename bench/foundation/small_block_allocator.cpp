// Engine-like allocation pattern: blocks of 16 to 4096 bytes, most of them
// freed soon after, some kept for long. Compares the small-block allocator
// (shared by all threads, as g_allocator is) alone and with each thread's
// block cache in front of it, the counted global operator new (its thread's
// cache in front of g_allocator: what the engine uses), and the C library's
// malloc and free.
#include "foundation/memory/small_block_allocator.h"
#include "foundation/memory/small_block_cache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr size_t SHORT_SLOTS = 32;    // recent blocks, freed a few steps later
constexpr size_t LONG_SLOTS = 1024;   // long-lived blocks, replaced at random
constexpr size_t STEPS = 4096;

// One allocation of the pattern: its size and the slot it replaces.
struct t_step {
    uint32_t size;
    uint32_t slot;
};

std::vector<t_step> MakePattern(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<t_step> steps(STEPS);
    for (size_t i = 0; i < STEPS; ++i) {
        unsigned roll = random() % 100;
        uint32_t size = roll < 70 ? 16 + random() % 241 : roll < 95 ? 256 + random() % 769 : 1024 + random() % 3073;
        uint32_t slot = random() % 10 == 0 ? SHORT_SLOTS + random() % LONG_SLOTS : i % SHORT_SLOTS;
        steps[i] = {size, slot};
    }
    return steps;
}

constinit CSmallBlockAllocator s_allocator;

struct t_small_block {
    static void* Alloc(size_t size) { return s_allocator.Alloc(size); }
    static void Free(void* p) { s_allocator.Free(p); }
    static void Done() {}
};
thread_local CSmallBlockCache t_cache{s_allocator};
struct t_block_cache {
    static void* Alloc(size_t size) { return t_cache.Alloc(size); }
    static void Free(void* p) { t_cache.Free(p); }
    static void Done() { t_cache.Flush(); }
};
struct t_global_new {
    static void* Alloc(size_t size) { return operator new(size); }
    static void Free(void* p) { operator delete(p); }
    static void Done() {}
};
struct t_malloc {
    static void* Alloc(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
    static void Done() {}
};

template <class Heap>
void BM_EnginePattern(benchmark::State& state)
{
    const std::vector<t_step> steps = MakePattern(1234 + state.thread_index());
    std::vector<void*> slots(SHORT_SLOTS + LONG_SLOTS, nullptr);
    for (auto _ : state) {
        for (const t_step& step : steps) {
            void* p = Heap::Alloc(step.size);
            std::memset(p, 0, 16);
            Heap::Free(slots[step.slot]);
            slots[step.slot] = p;
        }
        benchmark::ClobberMemory();
    }
    for (void* p : slots)
        Heap::Free(p);
    Heap::Done();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(STEPS));
}

BENCHMARK_TEMPLATE(BM_EnginePattern, t_small_block)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_EnginePattern, t_block_cache)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_EnginePattern, t_global_new)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_EnginePattern, t_malloc)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
