#include "foundation/os/heap_dump.h"

#include "foundation/kernel/debug_output.h"

#include <cstdint>

#include <malloc.h>

namespace {
const int kClassCount = 16;  // bounds 2^3 .. 2^18
t_heap_block_walker g_heap_block_walker = nullptr;

struct t_histogram {
    int count[kClassCount + 1] = {};
    uint64_t bytes[kClassCount + 1] = {};
};

void CountBlock(size_t size, void* context)
{
    auto* histogram = static_cast<t_histogram*>(context);
    int slot = 0;
    while (slot < kClassCount && size > (size_t(8) << slot))
        ++slot;
    ++histogram->count[slot];
    histogram->bytes[slot] += size;
}

void PrintClass(const t_histogram& h, int slot, const char* relation, int bound)
{
    double average = h.count[slot] ? double(h.bytes[slot]) / h.count[slot] : 0.0;
    DebugPrintf("%d block(s) %s %d bytes, taking %d kB, avg size %.3f\n", h.count[slot], relation, bound,
                int(h.bytes[slot] >> 10), average);
}
}  // namespace

void SetHeapBlockWalker(t_heap_block_walker walker)
{
    g_heap_block_walker = walker;
}

void HeapDump()
{
    t_histogram histogram;
    if (g_heap_block_walker)
        g_heap_block_walker(CountBlock, &histogram);
    DebugPrintf("------ Heap dump ------\n");
    DebugPrintf("--- allocated blocks histogram ---\n");
    int blocks = 0;
    uint64_t bytes = 0;
    for (int slot = 0; slot <= kClassCount; ++slot) {
        int bound = 8 << (slot < kClassCount ? slot : kClassCount - 1);
        PrintClass(histogram, slot, slot < kClassCount ? "<=" : ">", bound);
        blocks += histogram.count[slot];
        bytes += histogram.bytes[slot];
    }
    struct mallinfo2 system = mallinfo2();
    blocks += int(system.hblks);
    bytes += system.uordblks + system.hblkhd;
    DebugPrintf("%d heap blocks, taking %d kB memory, %d free heap blocks, taking %d kB memory\n", blocks,
                int(bytes >> 10), int(system.ordblks), int(system.fordblks >> 10));
}
