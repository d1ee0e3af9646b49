// A thread's cache of the blocks it freed last, in front of a small-block
// allocator: what a thread frees it mostly asks for again soon, so a freed
// block of up to 1024 bytes is kept in a bin of its exact payload size and
// handed out again for a request of that rounded size, without touching the
// allocator's free lists or the neighbouring blocks. A bin holds at most
// BIN_LIMIT blocks; when it overflows, half of it goes back to the allocator
// in one batch, where the allocator's own rules apply (merging forward, filing
// under the size classes, giving emptied chunks back). Larger blocks pass
// straight through.
//
// A cached block stays "in use" for the allocator (its header is untouched),
// so no neighbour merges with it. Its first payload word links the bin, the
// second holds the cache's key, by which a second free of a block still in
// the cache is told and reported. Each cache belongs to one thread (its own
// thread_local instance); Flush gives everything back, and must run before
// the thread ends.
#pragma once

#include "foundation/memory/small_block_allocator.h"

#include <cstddef>
#include <cstdint>

class CSmallBlockCache {
public:
    static constexpr size_t LARGEST_CACHED = 1024;  // payload bytes
    static constexpr uint32_t BIN_LIMIT = 16;

    constexpr explicit CSmallBlockCache(CSmallBlockAllocator& allocator) : m_allocator(&allocator) {}
    CSmallBlockCache(const CSmallBlockCache&) = delete;
    CSmallBlockCache& operator=(const CSmallBlockCache&) = delete;

    // A 16-byte-aligned block of at least size bytes; never null.
    void* Alloc(size_t size);
    // Keeps the block for a later request of its size; null is ignored.
    void Free(void* block);
    // Gives every cached block back to the allocator.
    void Flush();
    // Blocks held now, over all bins.
    uint32_t GetCachedCount() const;

private:
    struct t_cached {
        t_cached* next;
        uintptr_t key;  // the owning cache's address while the block is cached
    };
    struct t_bin {
        t_cached* head = nullptr;
        uint32_t count = 0;
    };
    static constexpr size_t GRANULE = CSmallBlockAllocator::GRANULE;
    static constexpr size_t BIN_COUNT = LARGEST_CACHED / GRANULE + 1;  // by payload / GRANULE

    uintptr_t Key() const { return reinterpret_cast<uintptr_t>(this); }
    // Gives the `count` blocks cached last in the bin back to the allocator.
    void Drain(t_bin& bin, uint32_t count);
    // The block is still cached (a second free); reported.
    bool IsCached(const t_bin& bin, const t_cached* block) const;

    CSmallBlockAllocator* m_allocator;
    t_bin m_bins[BIN_COUNT] = {};
};

inline void* CSmallBlockCache::Alloc(size_t size)
{
    size_t rounded = (size + GRANULE - 1) & ~(GRANULE - 1);
    if (rounded < CSmallBlockAllocator::MIN_PAYLOAD)
        rounded = CSmallBlockAllocator::MIN_PAYLOAD;
    if (rounded <= LARGEST_CACHED) [[likely]] {
        t_bin& bin = m_bins[rounded / GRANULE];
        if (t_cached* block = bin.head) {
            bin.head = block->next;
            --bin.count;
            block->key = 0;
            return block;
        }
    }
    return m_allocator->Alloc(size);
}

inline void CSmallBlockCache::Free(void* block)
{
    if (!block)
        return;
    const size_t payload = CSmallBlockAllocator::UsableSize(block);
    // A free block (size 0) goes on to the allocator, which reports the second free.
    if (payload - 1 >= LARGEST_CACHED) [[unlikely]]
        return m_allocator->Free(block);
    t_bin& bin = m_bins[payload / GRANULE];
    auto* cached = static_cast<t_cached*>(block);
    if (cached->key == Key() && IsCached(bin, cached)) [[unlikely]]
        return;
    cached->next = bin.head;
    cached->key = Key();
    bin.head = cached;
    if (++bin.count > BIN_LIMIT) [[unlikely]]
        Drain(bin, BIN_LIMIT / 2);
}
