// The thread's block cache in front of the small-block allocator: exact-size
// reuse, batches back to the allocator under its own rules, threads.
#include "foundation/memory/small_block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <thread>
#include <vector>

namespace {

using A = CSmallBlockAllocator;
using C = CSmallBlockCache;

uintptr_t HeaderWord(void* p) { return *reinterpret_cast<uintptr_t*>(static_cast<char*>(p) - A::HEADER_SIZE); }

// A fresh allocator with a cache in front; everything goes back at the end.
class SmallBlockCache : public testing::Test {
protected:
    void TearDown() override
    {
        m_cache.Flush();
        EXPECT_EQ(m_cache.GetCachedCount(), 0u);
        EXPECT_EQ(m_alloc.GetChunkCount(), 0);
    }
    // Frees blocks in use straight to the allocator, the last in the chunk first, so that the
    // chunk goes back with the first.
    void FreeLastToFirst(std::vector<void*> blocks)
    {
        std::sort(blocks.begin(), blocks.end(), std::greater<void*>());
        for (void* block : blocks)
            m_alloc.Free(block);
    }
    CSmallBlockAllocator m_alloc;
    CSmallBlockCache m_cache{m_alloc};
};

TEST_F(SmallBlockCache, FreedBlockServesTheNextRequestOfItsRoundedSizeOnly)
{
    // 100 bytes round to 112: a request of 97..112 bytes takes the block again,
    // which the allocator's own lists would refuse (same class); 96 or 113 bytes
    // do not find it.
    void* a = m_cache.Alloc(100);
    void* guard = m_cache.Alloc(100);
    m_cache.Free(a);
    EXPECT_EQ(m_cache.GetCachedCount(), 1u);
    void* other_sizes[] = {m_cache.Alloc(96), m_cache.Alloc(113)};
    EXPECT_NE(other_sizes[0], a);
    EXPECT_NE(other_sizes[1], a);
    EXPECT_EQ(m_cache.Alloc(97), a);
    EXPECT_EQ(m_cache.GetCachedCount(), 0u);
    // Sizes below the smallest payload share its bin.
    void* tiny = m_cache.Alloc(0);
    m_cache.Free(tiny);
    EXPECT_EQ(m_cache.Alloc(32), tiny);
    FreeLastToFirst({a, guard, other_sizes[0], other_sizes[1], tiny});
}

TEST_F(SmallBlockCache, CachedBlocksStayInUseForTheAllocatorUntilFlushed)
{
    // Three blocks tile a chunk (2000, 2000 and the 48 bytes left); the small
    // one is cached, so freeing the large ones last to first cannot merge
    // them with it and the chunk stays until the flush frees it by the
    // allocator's rules.
    void* first = m_cache.Alloc(2000);
    void* second = m_cache.Alloc(2000);
    void* last = m_cache.Alloc(16);
    ASSERT_EQ(static_cast<char*>(last) - static_cast<char*>(first), 4032);
    m_cache.Free(last);
    EXPECT_NE(HeaderWord(last), A::FREE_BLOCK);
    m_cache.Free(second);  // above the cached sizes: straight to the allocator
    m_cache.Free(first);
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    m_cache.Flush();
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);  // the pieces were freed first to last
    // The lists hand out the 48-byte piece, then the two large ones, merged when freed.
    EXPECT_EQ(m_alloc.Alloc(16), last);
    EXPECT_EQ(m_alloc.Alloc(3968), first);
    m_alloc.Free(last);
    m_alloc.Free(first);  // merges with what follows: the chunk goes back
    EXPECT_EQ(m_alloc.GetChunkCount(), 0);
}

TEST_F(SmallBlockCache, AFullBinGivesHalfItsBlocksBack)
{
    std::vector<void*> blocks;
    for (uint32_t i = 0; i <= C::BIN_LIMIT; ++i)
        blocks.push_back(m_cache.Alloc(64));
    for (uint32_t i = 0; i < C::BIN_LIMIT; ++i)
        m_cache.Free(blocks[i]);
    EXPECT_EQ(m_cache.GetCachedCount(), C::BIN_LIMIT);
    m_cache.Free(blocks.back());
    EXPECT_EQ(m_cache.GetCachedCount(), C::BIN_LIMIT + 1 - C::BIN_LIMIT / 2);
    // The blocks freed last went back: the lists file them free.
    EXPECT_EQ(HeaderWord(blocks.back()), A::FREE_BLOCK);
    EXPECT_NE(HeaderWord(blocks.front()), A::FREE_BLOCK);
}

TEST_F(SmallBlockCache, SecondFreeOfACachedBlockIsIgnored)
{
    void* a = m_cache.Alloc(48);
    void* b = m_cache.Alloc(48);
    m_cache.Free(a);
    testing::internal::CaptureStderr();
    m_cache.Free(a);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("freed twice"), std::string::npos);
    EXPECT_EQ(m_cache.GetCachedCount(), 1u);
    // A block whose second word happens to hold the key is not taken for a cached one.
    void* c = m_cache.Alloc(48);
    EXPECT_EQ(c, a);
    *reinterpret_cast<CSmallBlockCache**>(static_cast<char*>(b) + sizeof(void*)) = &m_cache;
    m_cache.Free(b);
    EXPECT_EQ(m_cache.GetCachedCount(), 1u);
    EXPECT_EQ(m_cache.Alloc(48), b);
    FreeLastToFirst({b, c});
}

TEST(SmallBlockCacheThreads, OtherThreadsReuseTheirHeapBlocksAndHandTheOwnersBack)
{
    static CSmallBlockAllocator s_shared;
    void* owned = s_shared.Alloc(200);  // the test's thread owns the allocator
    std::thread other([&] {
        CSmallBlockCache cache(s_shared);
        void* own = cache.Alloc(200);
        EXPECT_EQ(HeaderWord(own), A::LARGE_BLOCK);
        EXPECT_EQ(A::UsableSize(own), 208u);
        cache.Free(own);
        EXPECT_EQ(cache.Alloc(208), own);  // kept, not given back to the process heap
        cache.Free(own);
        cache.Free(owned);  // the owner's block, cached here
        EXPECT_EQ(cache.Alloc(200), owned);
        cache.Free(owned);
        cache.Flush();  // the owner's block is handed back to it
    });
    other.join();
    EXPECT_EQ(s_shared.GetChunkCount(), 1);
    s_shared.Free(s_shared.Alloc(16));  // files what waits: the chunk is whole again
    EXPECT_EQ(s_shared.GetChunkCount(), 0);
}

}  // namespace
