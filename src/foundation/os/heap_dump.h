// Heap diagnostics: a histogram of the allocated blocks by size class.
#pragma once

#include <cstddef>

// Visits the size of every block in use.
typedef void (*t_heap_block_visitor)(size_t size, void* context);
// Walks the blocks of the small-block allocator, calling visit for each.
typedef void (*t_heap_block_walker)(t_heap_block_visitor visit, void* context);

// Installed by the small-block allocator at start-up; null leaves its blocks out.
void SetHeapBlockWalker(t_heap_block_walker walker);

// Writes the histogram of the small-block allocator's blocks (16 classes up
// to 262144 bytes and one above) and the totals, with the system heap's large
// blocks and free blocks, to the debugger output.
void HeapDump();
