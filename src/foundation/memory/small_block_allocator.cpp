#include "foundation/memory/small_block_allocator.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/memory/process_heap.h"

#include <cmath>
#include <mutex>

// Constant-initialised: the object is in place before any static initialiser runs.
constinit CSmallBlockAllocator g_allocator;

int CSmallBlockAllocator::SizeClass(size_t size)
{
    if (size < 16)
        return 0;
    if (size >= 4096)
        return CLASS_COUNT - 1;
    int c = static_cast<int>(64.0 * std::sqrt(static_cast<double>(size - 16) / 4080.0));
    return c < CLASS_COUNT - 1 ? c : CLASS_COUNT - 1;
}

void CSmallBlockAllocator::Init()
{
    std::lock_guard<CAllocatorLock> guard(m_lock);
    InitLocked();
}

void CSmallBlockAllocator::InitLocked()
{
    if (m_initialised)
        return;
    for (t_size_class& size_class : m_classes)
        size_class.sentinel.next = size_class.sentinel.prev = &size_class.sentinel;
    m_nonempty = 0;
    m_chunks.next = m_chunks.prev = &m_chunks;
    m_initialised = true;
}

int CSmallBlockAllocator::GetChunkCount()
{
    std::lock_guard<CAllocatorLock> guard(m_lock);
    return m_chunk_count;
}

void CSmallBlockAllocator::File(uintptr_t header, uintptr_t next_block)
{
    HeaderWord(header) = FREE_BLOCK;
    t_free_block* links = Links(header);
    links->next_block = next_block;
    int c = SizeClass(next_block - header - HEADER_SIZE);
    t_free_block* sentinel = &m_classes[c].sentinel;
    links->next = sentinel;
    links->prev = sentinel->prev;
    sentinel->prev->next = links;
    sentinel->prev = links;
    m_nonempty |= uint64_t(1) << c;
}

void CSmallBlockAllocator::Unlink(t_free_block* links, int c)
{
    links->prev->next = links->next;
    links->next->prev = links->prev;
    t_free_block* sentinel = &m_classes[c].sentinel;
    if (sentinel->next == sentinel)
        m_nonempty &= ~(uint64_t(1) << c);
}

uintptr_t CSmallBlockAllocator::TakeChunk()
{
    uintptr_t chunk = reinterpret_cast<uintptr_t>(ProcessHeapAlloc(CHUNK_SIZE));
    HeaderWord(chunk + TRAILER_OFFSET) = chunk;
    t_chunk_links* links = ChunkLinks(chunk);
    links->next = m_chunks.next;
    links->prev = &m_chunks;
    m_chunks.next->prev = links;
    m_chunks.next = links;
    ++m_chunk_count;
    return chunk;
}

void CSmallBlockAllocator::ReturnChunk(uintptr_t chunk)
{
    t_chunk_links* links = ChunkLinks(chunk);
    links->prev->next = links->next;
    links->next->prev = links->prev;
    ProcessHeapFree(reinterpret_cast<void*>(chunk));
    --m_chunk_count;
}

void CSmallBlockAllocator::WalkUsedBlocks(t_block_visitor visit, void* context)
{
    std::lock_guard<CAllocatorLock> guard(m_lock);
    InitLocked();
    for (t_chunk_links* links = m_chunks.next; links != &m_chunks; links = links->next) {
        uintptr_t header = ChunkOf(links);
        uintptr_t trailer = header + TRAILER_OFFSET;
        while (header != trailer) {
            uintptr_t word = HeaderWord(header);
            if (word == FREE_BLOCK) {
                header = Links(header)->next_block;
                continue;
            }
            visit(word - header - HEADER_SIZE, context);
            header = word;
        }
    }
}

void* CSmallBlockAllocator::Alloc(size_t size)
{
    if (size > LARGEST_SMALL_REQUEST) {
        if (size > SIZE_MAX - HEADER_SIZE)
            OutOfMemory(size);
        uintptr_t header = reinterpret_cast<uintptr_t>(ProcessHeapAlloc(size + HEADER_SIZE));
        HeaderWord(header) = LARGE_BLOCK;
        return reinterpret_cast<void*>(header + HEADER_SIZE);
    }
    size_t rounded = (size + GRANULE - 1) & ~(GRANULE - 1);
    if (rounded < MIN_PAYLOAD)
        rounded = MIN_PAYLOAD;

    std::lock_guard<CAllocatorLock> guard(m_lock);
    InitLocked();
    // Only classes above the request's own: every block there is large enough.
    int c = SizeClass(rounded);
    uint64_t above = c + 1 < CLASS_COUNT ? m_nonempty & (~uint64_t(0) << (c + 1)) : 0;
    uintptr_t header;
    uintptr_t next_block;
    if (above) {
        int found = __builtin_ctzll(above);
        t_free_block* links = m_classes[found].sentinel.prev;
        Unlink(links, found);
        header = HeaderOf(links);
        next_block = links->next_block;
    } else {
        header = TakeChunk();
        next_block = header + TRAILER_OFFSET;
    }
    size_t rest = next_block - header - HEADER_SIZE - rounded;
    if (rest > SPLIT_THRESHOLD) {
        uintptr_t split = header + HEADER_SIZE + rounded;
        File(split, next_block);
        next_block = split;
    }
    HeaderWord(header) = next_block;
    return reinterpret_cast<void*>(header + HEADER_SIZE);
}

void CSmallBlockAllocator::Free(void* block)
{
    if (!block)
        return;
    uintptr_t header = reinterpret_cast<uintptr_t>(block) - HEADER_SIZE;
    if (HeaderWord(header) == LARGE_BLOCK) {
        ProcessHeapFree(reinterpret_cast<void*>(header));
        return;
    }

    std::lock_guard<CAllocatorLock> guard(m_lock);
    uintptr_t next_block = HeaderWord(header);
    if (next_block == FREE_BLOCK) {
        DebugPrintf("CSmallBlockAllocator: block %p freed twice, ignored\n", block);
        return;
    }
    // Merge forward only; the trailer of a chunk is never free.
    while (HeaderWord(next_block) == FREE_BLOCK) {
        t_free_block* links = Links(next_block);
        uintptr_t after = links->next_block;
        Unlink(links, SizeClass(after - next_block - HEADER_SIZE));
        next_block = after;
    }
    // The trailer points back: this block spans its whole chunk again.
    if (HeaderWord(next_block) == header) {
        ReturnChunk(header);
        return;
    }
    File(header, next_block);
}
