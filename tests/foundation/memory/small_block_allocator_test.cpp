// Block placement of the small-block allocator on 64-bit: 16-byte headers,
// payloads in multiples of 16 of at least 32 bytes, 4096-byte chunk payloads.
#include "foundation/memory/small_block_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using A = CSmallBlockAllocator;

char* At(void* p, ptrdiff_t offset) { return static_cast<char*>(p) + offset; }
uintptr_t HeaderWord(void* p) { return *reinterpret_cast<uintptr_t*>(At(p, -ptrdiff_t(A::HEADER_SIZE))); }

// Every test starts from an empty allocator and must give all its chunks back.
class SmallBlockAllocator : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(m_alloc.GetChunkCount(), 0); }
    CSmallBlockAllocator m_alloc;
};

TEST(SmallBlockAllocatorClass, FollowsTheSquareRootRule)
{
    struct {
        size_t from, to;
        int size_class;
    } rows[] = {{0, 16, 0}, {20, 24, 2}, {28, 28, 3}, {32, 40, 4}, {48, 48, 5}, {52, 64, 6},
                {80, 96, 8}, {112, 112, 9}, {128, 128, 10}, {160, 184, 12}, {3968, 3968, 62},
                {3972, 4096, 63}, {5000, 5000, 63}};
    for (const auto& row : rows)
        for (size_t s = row.from; s <= row.to; s += 4)
            EXPECT_EQ(A::SizeClass(s), row.size_class) << s;
    // The class is computed in integers; it agrees with the square root in double precision.
    for (size_t s = 16; s < 4096; ++s)
        ASSERT_EQ(A::SizeClass(s), std::min(63, int(64.0 * std::sqrt(double(s - 16) / 4080.0)))) << s;
}

TEST_F(SmallBlockAllocator, ConsecutiveRequestsFromAFreshChunkLieOneBlockApart)
{
    // request -> distance between two consecutive blocks (header 16 + rounded payload)
    struct {
        size_t request;
        ptrdiff_t distance;
    } rows[] = {{0, 48}, {1, 48}, {16, 48}, {32, 48}, {33, 64}, {100, 128}, {1000, 1024}};
    for (const auto& row : rows) {
        void* a = m_alloc.Alloc(row.request);
        void* b = m_alloc.Alloc(row.request);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), row.distance) << row.request;
        EXPECT_EQ(m_alloc.GetChunkCount(), 1);
        m_alloc.Free(b);
        m_alloc.Free(a);
    }
}

TEST_F(SmallBlockAllocator, LargestSmallRequestTakesAWholeChunkAndLargerOnesGoToTheHeap)
{
    void* small = m_alloc.Alloc(4080);
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    // Only 16 bytes would be left: no split, the block reaches the trailer,
    // which points back at the chunk's start.
    EXPECT_EQ(HeaderWord(small), reinterpret_cast<uintptr_t>(At(small, 4096)));
    EXPECT_EQ(*reinterpret_cast<uintptr_t*>(At(small, 4096)), reinterpret_cast<uintptr_t>(At(small, -16)));

    void* large = m_alloc.Alloc(4081);
    EXPECT_EQ(HeaderWord(large), A::LARGE_BLOCK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    std::memset(large, 0x5a, 4081);
    m_alloc.Free(large);
    m_alloc.Free(small);
    m_alloc.Free(nullptr);
}

TEST_F(SmallBlockAllocator, RequestsOfTheTopClassAlwaysOpenAChunk)
{
    // After a 16-byte request the rest of the chunk is one free block of 4048
    // bytes (class 63). A request of 3968 bytes (class 62) is cut from it; one
    // of 3969 bytes (rounded 3984, class 63) never searches its own class.
    struct {
        size_t request;
        bool new_chunk;
    } rows[] = {{3968, false}, {3969, true}, {4000, true}};
    for (const auto& row : rows) {
        void* first = m_alloc.Alloc(16);
        void* big = m_alloc.Alloc(row.request);
        EXPECT_EQ(m_alloc.GetChunkCount(), row.new_chunk ? 2 : 1) << row.request;
        EXPECT_EQ(big == At(first, 48), !row.new_chunk) << row.request;
        m_alloc.Free(big);
        m_alloc.Free(first);
    }
}

TEST_F(SmallBlockAllocator, FreedBlockServesOnlyLowerClasses)
{
    // 100 bytes round to 112 (class 9): a freed 112-byte block is not reused
    // for another 100-byte request, which is cut from the rest of the chunk.
    void* a = m_alloc.Alloc(100);
    void* b = m_alloc.Alloc(100);
    m_alloc.Free(a);
    void* c = m_alloc.Alloc(100);
    EXPECT_EQ(c, At(b, 128));
    // A 96-byte request (class 8) takes it, whole.
    void* d = m_alloc.Alloc(96);
    EXPECT_EQ(d, a);
    EXPECT_EQ(HeaderWord(d), reinterpret_cast<uintptr_t>(At(b, -16)));
    m_alloc.Free(c);
    m_alloc.Free(b);
    m_alloc.Free(d);
}

TEST_F(SmallBlockAllocator, SplitsOnlyWhenMoreThanHeaderAndMinimumPayloadRemain)
{
    // A freed block of class 12 serves a 100-byte request (112 bytes); 48 bytes
    // left over stay with it, 64 bytes become a free block of 48.
    struct {
        size_t freed;
        bool split;
    } rows[] = {{128, false}, {160, false}, {176, true}};
    for (const auto& row : rows) {
        void* freed = m_alloc.Alloc(row.freed);
        void* guard = m_alloc.Alloc(16);
        m_alloc.Free(freed);
        void* reused = m_alloc.Alloc(100);
        EXPECT_EQ(reused, freed) << row.freed;
        void* next = m_alloc.Alloc(16);
        EXPECT_EQ(next == At(reused, 128), row.split) << row.freed;
        m_alloc.Free(guard);
        m_alloc.Free(next);
        m_alloc.Free(reused);
    }
}

class SmallBlockAllocatorChunk : public SmallBlockAllocator {
protected:
    // A 2000-byte request leaves a free block of 2080 bytes (class 45), from
    // which a second one (class 44) is cut; the 64 bytes left (class 6) go
    // whole to a 16-byte request. The three blocks tile the chunk.
    void FillChunk()
    {
        const size_t sizes[] = {2000, 2000, 16};
        const ptrdiff_t offsets[] = {0, 2016, 4032};
        for (int i = 0; i < 3; ++i) {
            m_blocks[i] = m_alloc.Alloc(sizes[i]);
            EXPECT_EQ(m_blocks[i], At(m_blocks[0], offsets[i]));
        }
        EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    }
    void FreeLastToFirst()
    {
        for (int i = 2; i >= 0; --i) {
            EXPECT_EQ(m_alloc.GetChunkCount(), 1);
            m_alloc.Free(m_blocks[i]);
        }
        EXPECT_EQ(m_alloc.GetChunkCount(), 0);
    }
    void* m_blocks[3] = {};
};

TEST_F(SmallBlockAllocatorChunk, FreeingLastToFirstReturnsTheChunk)
{
    FillChunk();
    FreeLastToFirst();
}

TEST_F(SmallBlockAllocatorChunk, FreeingFirstToLastLeavesTheChunkInPieces)
{
    FillChunk();
    for (void* block : m_blocks)
        m_alloc.Free(block);
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    // The pieces did not join: 3000 bytes need a new chunk.
    void* big = m_alloc.Alloc(3000);
    EXPECT_EQ(m_alloc.GetChunkCount(), 2);
    m_alloc.Free(big);
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    // Lower classes take the pieces back: the lowest class first, and within
    // a class the block filed last.
    EXPECT_EQ(m_alloc.Alloc(16), m_blocks[2]);
    EXPECT_EQ(m_alloc.Alloc(1936), m_blocks[1]);
    EXPECT_EQ(m_alloc.Alloc(1936), m_blocks[0]);
    FreeLastToFirst();
}

// The payload sizes of the blocks in use, in ascending order.
std::vector<size_t> UsedBlocks(CSmallBlockAllocator& allocator)
{
    std::vector<size_t> sizes;
    auto record = [](size_t size, void* context) { static_cast<std::vector<size_t>*>(context)->push_back(size); };
    allocator.WalkUsedBlocks(record, &sizes);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

TEST_F(SmallBlockAllocator, WalkVisitsEveryBlockInUseOfEveryChunk)
{
    EXPECT_TRUE(UsedBlocks(m_alloc).empty());
    // Two chunks (4000 opens one of its own); free blocks between used ones are skipped.
    void* a = m_alloc.Alloc(10);
    void* b = m_alloc.Alloc(100);
    void* c = m_alloc.Alloc(1000);
    void* d = m_alloc.Alloc(4000);
    void* large = m_alloc.Alloc(5000);
    EXPECT_EQ(m_alloc.GetChunkCount(), 2);
    EXPECT_EQ(UsedBlocks(m_alloc), (std::vector<size_t>{32, 112, 1008, 4000}));
    m_alloc.Free(b);
    EXPECT_EQ(UsedBlocks(m_alloc), (std::vector<size_t>{32, 1008, 4000}));
    // A returned chunk leaves the walk.
    m_alloc.Free(d);
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    EXPECT_EQ(UsedBlocks(m_alloc), (std::vector<size_t>{32, 1008}));
    m_alloc.Free(c);
    m_alloc.Free(a);
    m_alloc.Free(large);
    EXPECT_TRUE(UsedBlocks(m_alloc).empty());
}

TEST_F(SmallBlockAllocator, SecondFreeOfABlockIsIgnored)
{
    void* a = m_alloc.Alloc(16);
    void* b = m_alloc.Alloc(16);
    m_alloc.Free(b);
    testing::internal::CaptureStderr();
    m_alloc.Free(b);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("freed twice"), std::string::npos);
    m_alloc.Free(a);
}

TEST(SmallBlockAllocatorThreads, BlocksStayIntactUnderConcurrentUse)
{
    // Static like the global allocator: chunks left in pieces stay reachable.
    static CSmallBlockAllocator s_shared;
    auto worker = [](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<std::pair<unsigned char*, size_t>> live;
        for (int step = 0; step < 20000; ++step) {
            if (live.size() < 64 && (live.empty() || random() % 3 != 0)) {
                size_t size = random() % 5000;
                auto* p = static_cast<unsigned char*>(s_shared.Alloc(size));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
                std::memset(p, static_cast<int>(seed), size);
                live.emplace_back(p, size);
            } else {
                size_t i = random() % live.size();
                auto [p, size] = live[i];
                // Every byte still holds the seed: the first that does not lies at the end.
                const unsigned char* other =
                    std::find_if(p, p + size, [seed](unsigned char c) { return c != static_cast<unsigned char>(seed); });
                ASSERT_EQ(size_t(other - p), size) << "a block of " << size << " bytes of thread " << seed;
                s_shared.Free(p);
                live[i] = live.back();
                live.pop_back();
            }
        }
        for (auto [p, size] : live)
            s_shared.Free(p);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(worker, t + 1);
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(SmallBlockAllocator, OtherThreadsUseTheProcessHeapAndHandFreedBlocksBack)
{
    // The test's thread owns the allocator from its first request.
    void* a = m_alloc.Alloc(100);
    void* b = m_alloc.Alloc(100);
    std::thread other([&] {
        void* own = m_alloc.Alloc(100);
        EXPECT_EQ(HeaderWord(own), A::LARGE_BLOCK);
        std::memset(own, 0x5a, 100);
        m_alloc.Free(own);
        m_alloc.Free(a);  // the owner's block: handed back, not filed here
    });
    other.join();
    EXPECT_EQ(m_alloc.GetChunkCount(), 1);
    // The owner files the block at its next call: a 96-byte request (class 8)
    // takes the freed 112-byte block (class 9) whole.
    void* c = m_alloc.Alloc(96);
    EXPECT_EQ(c, a);
    m_alloc.Free(b);
    m_alloc.Free(c);
}

TEST(SmallBlockAllocatorThreads, BlocksFreedByOtherThreadsReachTheOwner)
{
    static CSmallBlockAllocator s_shared;
    std::mt19937 random(7);
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (int i = 0; i < 3000; ++i) {
        size_t size = random() % 3000;
        auto* p = static_cast<unsigned char*>(s_shared.Alloc(size));
        std::memset(p, i % 3 + 1, size);
        blocks.emplace_back(p, size);
    }
    // Three threads free a third each while the owner goes on allocating and freeing.
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&blocks, t] {
            for (size_t i = size_t(t); i < blocks.size(); i += 3) {
                auto [p, size] = blocks[i];
                for (size_t k = 0; k < size; ++k)
                    ASSERT_EQ(p[k], t + 1);
                s_shared.Free(p);
            }
        });
    for (int step = 0; step < 20000; ++step) {
        size_t size = random() % 500;
        auto* p = static_cast<unsigned char*>(s_shared.Alloc(size));
        std::memset(p, 0xee, size);
        s_shared.Free(p);
    }
    for (std::thread& thread : threads)
        thread.join();
    s_shared.Free(s_shared.Alloc(16));  // the owner's next call files what waits
    EXPECT_TRUE(UsedBlocks(s_shared).empty());
}

}  // namespace
