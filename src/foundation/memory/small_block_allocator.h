// The program's small-block allocator. Requests below 4081 bytes are cut from
// chunks taken from the process heap; larger requests go to the process heap
// directly. Free blocks are filed under 64 size classes and merge only with the
// blocks that follow them; a chunk goes back to the process heap when its first
// block, after merging, spans the whole chunk again.
//
// Block layout on 64-bit (the 32-bit design had a 4-byte header word, payloads
// in multiples of 4 of at least 16 bytes and 4104-byte chunks): every block
// starts with a 16-byte header, one pointer-sized header word and 8 bytes of
// padding, so that payloads start on 16-byte boundaries as operator new must
// return. Payload sizes are multiples of 16 and at least 32, room for the three
// pointer-sized list words of a free block. The header word holds
//   the address of the next block's header  small block in use,
//   FREE_BLOCK (-1)                          free small block; its payload holds
//                                            the next block's header address and
//                                            the next and previous list entries,
//   LARGE_BLOCK (-2)                         block straight from the process heap;
//                                            the padding word holds its payload size.
// A chunk is 4136 bytes: the first block's header at 0, 4096 bytes of payload
// at 16, at 4112 the trailer word, the address of the chunk's start, and at
// 4120 the chunk's links in the allocator's list of chunks, through which the
// blocks in use can be walked for diagnostics.
//
// One thread owns an allocator: the first that allocates through it (for
// g_allocator the main thread, during static initialisation). The owner works
// on chunks and free lists without any lock or locked instruction. Threads of
// the libraries the engine uses allocate through the global operator new as
// well: their requests, of any size, go straight to the process heap as
// LARGE_BLOCK blocks, and a small block they free is handed back to the owner
// through a lock-free list, which the owner files at its next allocator call.
// The diagnostics (GetChunkCount aside) belong to the owner too.
//
// The common paths (a block from a free list, a block filed again) are inline.
// The size class of a payload comes from a table made at compile time from
// the square-root rule, one entry per 16 bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Size class of a byte count in the small-block allocator: 0 below 16, 63
// from 4096, else floor(64 * sqrt((size - 16) / 4080)), at most 63. Computed
// exactly in integers, so that a table can be made from it at compile time.
constexpr int SmallBlockSizeClass(size_t size)
{
    if (size < 16)
        return 0;
    if (size >= 4096)
        return 63;
    // c <= 64 * sqrt((size - 16) / 4080)  <=>  4080 * c * c <= 4096 * (size - 16)
    const uint64_t scaled = 4096 * uint64_t(size - 16);
    int c = 0;
    while (c < 63 && 4080 * uint64_t(c + 1) * uint64_t(c + 1) <= scaled)
        ++c;
    return c;
}

class CSmallBlockAllocator {
public:
    static constexpr size_t HEADER_SIZE = 16;
    static constexpr size_t GRANULE = 16;
    static constexpr size_t MIN_PAYLOAD = 32;
    static constexpr size_t CHUNK_PAYLOAD = 4096;
    static constexpr size_t TRAILER_OFFSET = HEADER_SIZE + CHUNK_PAYLOAD;
    static constexpr size_t CHUNK_LINKS_OFFSET = TRAILER_OFFSET + sizeof(uintptr_t);
    static constexpr size_t CHUNK_SIZE = CHUNK_LINKS_OFFSET + 2 * sizeof(void*);
    // A block is split when more than this is left behind the granted payload.
    static constexpr size_t SPLIT_THRESHOLD = HEADER_SIZE + MIN_PAYLOAD;
    // The largest request served from a chunk; its rounded size is 4080.
    static constexpr size_t LARGEST_SMALL_REQUEST = CHUNK_PAYLOAD - GRANULE;
    static constexpr int CLASS_COUNT = 64;
    static constexpr uintptr_t FREE_BLOCK = ~uintptr_t(0);
    static constexpr uintptr_t LARGE_BLOCK = ~uintptr_t(1);

    // Every free list starts empty: the allocator works from the very first
    // request of any static initialiser (g_allocator is constant-initialised).
    constexpr CSmallBlockAllocator()
    {
        for (t_free_block& sentinel : m_classes)
            sentinel.next = sentinel.prev = &sentinel;
        m_chunks.next = m_chunks.prev = &m_chunks;
    }
    CSmallBlockAllocator(const CSmallBlockAllocator&) = delete;
    CSmallBlockAllocator& operator=(const CSmallBlockAllocator&) = delete;

    // A 16-byte-aligned block of at least size bytes; never null (exhaustion aborts).
    void* Alloc(size_t size);
    // Gives a block of Alloc back; null is ignored.
    void Free(void* block);

    static constexpr int SizeClass(size_t size) { return SmallBlockSizeClass(size); }
    // The payload bytes of a block in use (a multiple of 16, at least the size asked
    // for); 0 for a free small block.
    static size_t UsableSize(const void* block)
    {
        const uintptr_t header = reinterpret_cast<uintptr_t>(block) - HEADER_SIZE;
        const uintptr_t word = HeaderWord(header);
        if (word == LARGE_BLOCK) [[unlikely]]
            return LargePayload(header);
        return word == FREE_BLOCK ? 0 : word - header - HEADER_SIZE;
    }
    // Chunks currently held from the process heap (any thread may ask).
    int GetChunkCount() const { return m_chunk_count.load(std::memory_order_relaxed); }

    // Receives the payload size of one block in use.
    typedef void (*t_block_visitor)(size_t payload_size, void* context);
    // Calls visit for every small block in use, chunk by chunk; blocks taken
    // straight from the process heap are not included. Only the owner walks
    // (another thread is told so on the debug output); visit must not
    // allocate or free through this allocator.
    void WalkUsedBlocks(t_block_visitor visit, void* context);

private:
    struct t_free_block {
        uintptr_t next_block = 0;  // header address of the block that follows
        t_free_block* next = nullptr;
        t_free_block* prev = nullptr;
    };
    // Links of a chunk in the circular list of chunks, behind its trailer.
    struct t_chunk_links {
        t_chunk_links* next = nullptr;
        t_chunk_links* prev = nullptr;
    };

    // The class of every payload size that is a multiple of 16, by size / 16.
    static constexpr std::array<uint8_t, CHUNK_PAYLOAD / GRANULE + 1> kClassOfGranules = [] {
        std::array<uint8_t, CHUNK_PAYLOAD / GRANULE + 1> table{};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = uint8_t(SmallBlockSizeClass(i * GRANULE));
        return table;
    }();
    static int ClassOfPayload(size_t payload) { return kClassOfGranules[payload / GRANULE]; }

    static uintptr_t& HeaderWord(uintptr_t header) { return *reinterpret_cast<uintptr_t*>(header); }
    static uintptr_t& LargePayload(uintptr_t header) { return reinterpret_cast<uintptr_t*>(header)[1]; }
    static t_free_block* Links(uintptr_t header) { return reinterpret_cast<t_free_block*>(header + HEADER_SIZE); }
    static uintptr_t HeaderOf(const t_free_block* links) { return reinterpret_cast<uintptr_t>(links) - HEADER_SIZE; }
    static t_chunk_links* ChunkLinks(uintptr_t chunk)
    {
        return reinterpret_cast<t_chunk_links*>(chunk + CHUNK_LINKS_OFFSET);
    }
    static uintptr_t ChunkOf(const t_chunk_links* links)
    {
        return reinterpret_cast<uintptr_t>(links) - CHUNK_LINKS_OFFSET;
    }

    // A free list is circular through the sentinel by its `prev` words; the
    // `next` words are kept for every block but the tail, whose `next` is left
    // as it was, so that handing out the tail writes no other block.

    // Marks the block free and appends it to the tail of its class's list.
    void File(uintptr_t header, uintptr_t next_block)
    {
        HeaderWord(header) = FREE_BLOCK;
        t_free_block* links = Links(header);
        int c = ClassOfPayload(next_block - header - HEADER_SIZE);
        t_free_block* sentinel = &m_classes[c];
        t_free_block* tail = sentinel->prev;
        links->next_block = next_block;
        links->prev = tail;
        tail->next = links;
        sentinel->prev = links;
        m_nonempty |= uint64_t(1) << c;
    }
    // Takes the block filed last out of the non-empty list of class c.
    t_free_block* TakeTail(int c)
    {
        t_free_block* sentinel = &m_classes[c];
        t_free_block* tail = sentinel->prev;
        t_free_block* prev = tail->prev;
        sentinel->prev = prev;
        if (prev == sentinel)
            m_nonempty &= ~(uint64_t(1) << c);
        return tail;
    }
    // Takes a free block out of its class's list.
    void Unlink(t_free_block* links, int c)
    {
        if (m_classes[c].prev == links) {
            TakeTail(c);
            return;
        }
        t_free_block* next = links->next;
        t_free_block* prev = links->prev;
        prev->next = next;
        next->prev = prev;
    }
    // Hands out `rounded` bytes of the block that reaches up to next_block;
    // what is left behind becomes a free block of its own when it is large enough.
    void Carve(uintptr_t header, uintptr_t next_block, size_t rounded)
    {
        uintptr_t split = header + HEADER_SIZE + rounded;
        if (next_block - split > SPLIT_THRESHOLD) {
            File(split, next_block);
            next_block = split;
        }
        HeaderWord(header) = next_block;
    }

    // A block freed by a thread other than the owner, waiting in the owner's
    // list; the link lies in the dead block's payload.
    struct t_handed_back {
        t_handed_back* next;
    };

    // The calling thread, told apart by the address of a thread-local byte.
    static const void* ThisThread() { return &ms_thread_tag; }
    // True for the owner when nothing handed back waits: the common case.
    bool OwnerWithNothingWaiting() const
    {
        return m_owner.load(std::memory_order_relaxed) == ThisThread() &&
               !m_handed_back.load(std::memory_order_relaxed);
    }

    // The owner's work.
    void* AllocOwned(size_t size);
    void FreeOwned(uintptr_t header);

    // The slow paths, out of line.
    // Claims the allocator for a first caller, files what waits for the owner,
    // and sends other threads to the process heap.
    void* AllocSlow(size_t size);
    void FreeSlow(uintptr_t header);
    // Files every block handed back by other threads (the owner only).
    void FileHandedBack();
    // A block straight from the process heap with the LARGE_BLOCK header.
    static void* AllocLarge(size_t size);
    // A request that no free list can serve: a new chunk.
    void* AllocFromNewChunk(size_t rounded);
    // Gives a large block back to the process heap.
    static void ReleaseToHeap(uintptr_t address);
    // Takes the chunk out of the chunk list and gives it back to the process heap.
    void ReturnChunk(uintptr_t chunk);
    static void ReportDoubleFree(uintptr_t header);
    void SetChunkCount(int count) { m_chunk_count.store(count, std::memory_order_relaxed); }

    static inline constinit thread_local char ms_thread_tag = 0;

    // Read by every thread on every call, written once and by frees of other
    // threads: a cache line apart from the owner's lists.
    alignas(64) std::atomic<const void*> m_owner{nullptr};
    std::atomic<t_handed_back*> m_handed_back{nullptr};
    // The owner's.
    alignas(64) uint64_t m_nonempty = 0;  // bit c is set while class c's free list holds a block
    std::atomic<int> m_chunk_count{0};    // written by the owner alone, read by anyone
    t_chunk_links m_chunks;               // heads the circular list of chunks
    t_free_block m_classes[CLASS_COUNT];  // sentinels heading the circular free lists
};

inline void* CSmallBlockAllocator::Alloc(size_t size)
{
    if (!OwnerWithNothingWaiting()) [[unlikely]]
        return AllocSlow(size);
    return AllocOwned(size);
}

inline void CSmallBlockAllocator::Free(void* block)
{
    if (!block)
        return;
    const uintptr_t header = reinterpret_cast<uintptr_t>(block) - HEADER_SIZE;
    if (HeaderWord(header) == LARGE_BLOCK) [[unlikely]] {
        ReleaseToHeap(header);
        return;
    }
    if (!OwnerWithNothingWaiting()) [[unlikely]]
        return FreeSlow(header);
    FreeOwned(header);
}

inline void* CSmallBlockAllocator::AllocOwned(size_t size)
{
    if (size > LARGEST_SMALL_REQUEST) [[unlikely]]
        return AllocLarge(size);
    size_t rounded = (size + GRANULE - 1) & ~(GRANULE - 1);
    if (rounded < MIN_PAYLOAD)
        rounded = MIN_PAYLOAD;
    // Only classes above the request's own: every block there is large enough.
    const uint64_t above = m_nonempty & (~uint64_t(1) << ClassOfPayload(rounded));
    if (!above) [[unlikely]]
        return AllocFromNewChunk(rounded);
    const int found = __builtin_ctzll(above);
    t_free_block* links = TakeTail(found);  // the block filed last
    const uintptr_t header = HeaderOf(links);
    Carve(header, links->next_block, rounded);
    return reinterpret_cast<void*>(header + HEADER_SIZE);
}

inline void CSmallBlockAllocator::FreeOwned(uintptr_t header)
{
    uintptr_t next_block = HeaderWord(header);
    if (next_block == FREE_BLOCK) [[unlikely]]
        return ReportDoubleFree(header);
    // Merge forward only; the trailer of a chunk is never free.
    while (HeaderWord(next_block) == FREE_BLOCK) {
        t_free_block* links = Links(next_block);
        const uintptr_t after = links->next_block;
        Unlink(links, ClassOfPayload(after - next_block - HEADER_SIZE));
        next_block = after;
    }
    // The trailer points back: this block spans its whole chunk again. The
    // chunk starts with this block's header.
    if (HeaderWord(next_block) == header) [[unlikely]] {
        return ReturnChunk(header);
    }
    File(header, next_block);
}

// The allocator behind the global operator new.
extern CSmallBlockAllocator g_allocator;
