/*
 * Logs how the small-block allocator's used blocks spread over size classes, then totals that also
 * cover the process heap. HeapDump has the allocator pass every used block to CountBlock, which
 * fills a histogram on the stack, and logs only after the walk has returned.
 */
#include "foundation/os/heap_dump.h"

#include "foundation/memory/malloc_wrap.h"
#include "foundation/memory/small_block_allocator.h"
#include "foundation/object/base_object.h"

#include <cstdint>

#include <malloc.h>

namespace {
const int kClassCount = 16;  // bounds 2^3 .. 2^18

// The extra last slot collects blocks larger than the biggest bound.
struct t_histogram {
    int count[kClassCount + 1] = {};
    uint64_t bytes[kClassCount + 1] = {};
};

// Runs under the allocator's lock: no allocation here.
void CountBlock(size_t size, void* context)
{
    auto* histogram = static_cast<t_histogram*>(context);
    // Finds the first bound that is not below the size: 100 bytes passes 8, 16, 32 and 64 and
    // lands in slot 4, bound 128, while exactly 8 stays in slot 0.
    int slot = 0;
    while (slot < kClassCount && size > (size_t(8) << slot))
        ++slot;
    ++histogram->count[slot];
    histogram->bytes[slot] += size;
}

void LogClass(CBaseObject& object, const t_histogram& h, int slot, const char* relation, int bound)
{
    double average = h.count[slot] ? double(h.bytes[slot]) / h.count[slot] : 0.0;
    object.Log("%d block(s) %s %d bytes, taking %d kB, avg size %.3f", h.count[slot], relation, bound,
               int(h.bytes[slot] >> 10), average);
}
}  // namespace

void HeapDump(CBaseObject& object)
{
    t_histogram histogram;
    FlushThreadBlockCache();  // cached blocks are not in use
    g_allocator.WalkUsedBlocks(CountBlock, &histogram);
    uint64_t chunk_bytes = uint64_t(g_allocator.GetChunkCount()) * CSmallBlockAllocator::CHUNK_SIZE;
    object.Log("------ Heap dump ------");
    object.Log("--- allocated blocks histogram ---");
    int blocks = 0;
    uint64_t bytes = 0;
    for (int slot = 0; slot <= kClassCount; ++slot) {
        // The last slot reuses the bound of the class before it, 262144, and is logged with ">"
        // instead.
        int bound = 8 << (slot < kClassCount ? slot : kClassCount - 1);
        LogClass(object, histogram, slot, slot < kClassCount ? "<=" : ">", bound);
        blocks += histogram.count[slot];
        bytes += histogram.bytes[slot];
    }
    // The process heap's figures include the allocator's chunks, whose blocks
    // are already counted above; only the rest is added.
    struct mallinfo2 system = mallinfo2();
    uint64_t heap_bytes = system.uordblks + system.hblkhd;
    blocks += int(system.hblks);
    // The values are unsigned, so a chunk total above the heap's figure would wrap around; it adds
    // 0 instead. With 10 MB in the heap and 8 MB of chunks, 2 MB are added.
    bytes += heap_bytes > chunk_bytes ? heap_bytes - chunk_bytes : 0;
    object.Log("%d heap blocks, taking %d kB memory, %d free heap blocks, taking %d kB memory", blocks,
               int(bytes >> 10), int(system.ordblks), int(system.fordblks >> 10));
}
