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
//   LARGE_BLOCK (-2)                         block straight from the process heap.
// A chunk is 4136 bytes: the first block's header at 0, 4096 bytes of payload
// at 16, at 4112 the trailer word, the address of the chunk's start, and at
// 4120 the chunk's links in the allocator's list of chunks, through which the
// blocks in use can be walked for diagnostics.
//
// Work on chunks, the chunk list and free lists takes the allocator's lock:
// threads of the libraries the engine uses allocate through the global
// operator new as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory/allocator_lock.h"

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

    constexpr CSmallBlockAllocator() = default;
    CSmallBlockAllocator(const CSmallBlockAllocator&) = delete;
    CSmallBlockAllocator& operator=(const CSmallBlockAllocator&) = delete;

    // Sets the free lists up once; every allocation does it first, so the
    // allocator works from the very first request of any static initialiser.
    void Init();
    // A 16-byte-aligned block of at least size bytes; never null (exhaustion aborts).
    void* Alloc(size_t size);
    // Gives a block of Alloc back; null is ignored.
    void Free(void* block);

    // Size class of a byte count: 0 below 16, 63 from 4096, else
    // floor(64 * sqrt((size - 16) / 4080)), at most 63.
    static int SizeClass(size_t size);
    // Chunks currently held from the process heap.
    int GetChunkCount();

    // Receives the payload size of one block in use.
    typedef void (*t_block_visitor)(size_t payload_size, void* context);
    // Calls visit for every small block in use, chunk by chunk; blocks taken
    // straight from the process heap are not included. It runs under the
    // allocator's lock: visit must not allocate or free through this allocator.
    void WalkUsedBlocks(t_block_visitor visit, void* context);

private:
    struct t_free_block {
        uintptr_t next_block = 0;  // header address of the block that follows
        t_free_block* next = nullptr;
        t_free_block* prev = nullptr;
    };
    struct t_size_class {
        t_free_block sentinel;  // heads the circular list of free blocks
    };
    // Links of a chunk in the circular list of chunks, behind its trailer.
    struct t_chunk_links {
        t_chunk_links* next = nullptr;
        t_chunk_links* prev = nullptr;
    };

    static uintptr_t& HeaderWord(uintptr_t header) { return *reinterpret_cast<uintptr_t*>(header); }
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

    void InitLocked();
    // Marks the block free and appends it to the tail of its class's list.
    void File(uintptr_t header, uintptr_t next_block);
    // Takes a free block out of the list of class c.
    void Unlink(t_free_block* links, int c);
    // A new chunk from the process heap, its trailer set and its links at the head of the chunk list.
    uintptr_t TakeChunk();
    // Takes the chunk out of the chunk list and gives it back to the process heap.
    void ReturnChunk(uintptr_t chunk);

    CAllocatorLock m_lock;
    bool m_initialised = false;
    int m_chunk_count = 0;
    t_chunk_links m_chunks;   // heads the circular list of chunks
    uint64_t m_nonempty = 0;  // bit c is set while class c's free list holds a block
    t_size_class m_classes[CLASS_COUNT];
};

// The allocator behind the global operator new.
extern CSmallBlockAllocator g_allocator;
