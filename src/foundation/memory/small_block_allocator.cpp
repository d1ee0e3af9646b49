/*
 * Holds the allocator's slower work: claiming ownership, filing blocks handed back, and exchanging
 * chunks and large blocks with the process heap. The inline Alloc and Free divert to AllocSlow and
 * FreeSlow when the caller is not the owner or handed-back blocks wait. Chunks and free lists
 * change on the owner's thread alone; another thread only pushes its block onto m_handed_back,
 * which the owner empties before serving its own call.
 */
#include "foundation/memory/small_block_allocator.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/memory/process_heap.h"

// Constant-initialised: the object is in place before any static initialiser runs.
constinit CSmallBlockAllocator g_allocator;

void* CSmallBlockAllocator::AllocSlow(size_t size)
{
    // Only a first caller tries to claim: the line of m_owner stays shared.
    const void* owner = m_owner.load(std::memory_order_acquire);
    // A lost race loads the winner into owner, so the next test sends this thread to the process
    // heap.
    if (!owner && m_owner.compare_exchange_strong(owner, ThisThread(), std::memory_order_acquire))
        owner = ThisThread();
    if (owner != ThisThread())
        return AllocLarge(size);
    FileHandedBack();
    return AllocOwned(size);
}

void CSmallBlockAllocator::FreeSlow(uintptr_t header)
{
    if (m_owner.load(std::memory_order_relaxed) == ThisThread()) {
        FileHandedBack();
        FreeOwned(header);
        return;
    }
    // Only the owner's lists may change: the block waits for it.
    auto* block = reinterpret_cast<t_handed_back*>(header + HEADER_SIZE);
    // The release exchange publishes the link to the acquire in FileHandedBack; a failed one
    // reloads head for another try.
    t_handed_back* head = m_handed_back.load(std::memory_order_relaxed);
    do
        block->next = head;
    while (!m_handed_back.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

void CSmallBlockAllocator::FileHandedBack()
{
    if (!m_handed_back.load(std::memory_order_relaxed))
        return;
    t_handed_back* block = m_handed_back.exchange(nullptr, std::memory_order_acquire);
    while (block) {
        // Read first, since FreeOwned may overwrite this link or release the whole chunk.
        t_handed_back* next = block->next;
        FreeOwned(reinterpret_cast<uintptr_t>(block) - HEADER_SIZE);
        block = next;
    }
}

void* CSmallBlockAllocator::AllocLarge(size_t size)
{
    if (size > SIZE_MAX - HEADER_SIZE - GRANULE)
        OutOfMemory(size);
    // Whole granules, as a small block has: a thread's cache files the block by its payload.
    const size_t payload = (size + GRANULE - 1) & ~(GRANULE - 1);
    // A request of 5000 bytes has a payload of 5008 and takes 5024 from the heap.
    uintptr_t header = reinterpret_cast<uintptr_t>(ProcessHeapAlloc(payload + HEADER_SIZE));
    HeaderWord(header) = LARGE_BLOCK;
    LargePayload(header) = payload;
    return reinterpret_cast<void*>(header + HEADER_SIZE);
}

void* CSmallBlockAllocator::AllocFromNewChunk(size_t rounded)
{
    uintptr_t chunk = reinterpret_cast<uintptr_t>(ProcessHeapAlloc(CHUNK_SIZE));
    // The chunk's own address never equals FREE_BLOCK, so forward merging stops here, and
    // FreeOwned recognises a first block that spans the chunk.
    HeaderWord(chunk + TRAILER_OFFSET) = chunk;
    t_chunk_links* links = ChunkLinks(chunk);
    links->next = m_chunks.next;
    links->prev = &m_chunks;
    m_chunks.next->prev = links;
    m_chunks.next = links;
    SetChunkCount(GetChunkCount() + 1);
    // With rounded at 112 the split falls at offset 128, and the 3984 bytes up to the trailer are
    // filed as a free block.
    Carve(chunk, chunk + TRAILER_OFFSET, rounded);
    return reinterpret_cast<void*>(chunk + HEADER_SIZE);
}

// FreeOwned has already unlinked the free blocks it merged, so no free list still points into the
// chunk.
void CSmallBlockAllocator::ReturnChunk(uintptr_t chunk)
{
    t_chunk_links* links = ChunkLinks(chunk);
    links->prev->next = links->next;
    links->next->prev = links->prev;
    SetChunkCount(GetChunkCount() - 1);
    ReleaseToHeap(chunk);
}

void CSmallBlockAllocator::ReleaseToHeap(uintptr_t address)
{
    ProcessHeapFree(reinterpret_cast<void*>(address));
}

void CSmallBlockAllocator::ReportDoubleFree(uintptr_t header)
{
    DebugPrintf("CSmallBlockAllocator: block %p freed twice, ignored\n", reinterpret_cast<void*>(header + HEADER_SIZE));
}

void CSmallBlockAllocator::WalkUsedBlocks(t_block_visitor visit, void* context)
{
    const void* owner = m_owner.load(std::memory_order_acquire);
    if (owner && owner != ThisThread()) {
        DebugPrintf("CSmallBlockAllocator: blocks are walked by the allocating thread only\n");
        return;
    }
    for (t_chunk_links* links = m_chunks.next; links != &m_chunks; links = links->next) {
        uintptr_t header = ChunkOf(links);
        uintptr_t trailer = header + TRAILER_OFFSET;
        while (header != trailer) {
            uintptr_t word = HeaderWord(header);
            if (word == FREE_BLOCK) {
                // FREE_BLOCK replaced the next header's address in the header word; File kept it
                // in the payload.
                header = Links(header)->next_block;
                continue;
            }
            visit(word - header - HEADER_SIZE, context);
            header = word;
        }
    }
}
