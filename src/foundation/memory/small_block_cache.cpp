/*
 * Holds the cache's slower paths: handing blocks back to the allocator, newest first, counting
 * them, and confirming a suspected second free by searching the bin.
 */
#include "foundation/memory/small_block_cache.h"

#include "foundation/kernel/debug_output.h"

void CSmallBlockCache::Drain(t_bin& bin, uint32_t count)
{
    for (; count > 0 && bin.head; --count) {
        t_cached* block = bin.head;
        bin.head = block->next;
        --bin.count;
        block->key = 0;
        m_allocator->Free(block);
    }
}

void CSmallBlockCache::Flush()
{
    for (t_bin& bin : m_bins)
        Drain(bin, bin.count);
}

uint32_t CSmallBlockCache::GetCachedCount() const
{
    uint32_t count = 0;
    for (const t_bin& bin : m_bins)
        count += bin.count;
    return count;
}

bool CSmallBlockCache::IsCached(const t_bin& bin, const t_cached* block) const
{
    // The key in a block could also be leftover user data, so only finding the block in its bin
    // proves a second free.
    for (const t_cached* cached = bin.head; cached; cached = cached->next) {
        if (cached == block) {
            DebugPrintf("CSmallBlockCache: block %p freed twice, ignored\n", static_cast<const void*>(block));
            return true;
        }
    }
    return false;
}
