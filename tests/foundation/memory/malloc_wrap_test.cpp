// The global operator new and delete in every form, the counters and the
// counted helpers.
#include "foundation/memory/malloc_wrap.h"
#include "foundation/memory/small_block_allocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The sized forms, which clang leaves undeclared without -fsized-deallocation.
void operator delete(void* block, size_t size) noexcept;
void operator delete[](void* block, size_t size) noexcept;
void operator delete(void* block, size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* block, size_t size, std::align_val_t alignment) noexcept;

namespace {

// Keeps the compiler from eliding an allocation it can see through.
void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Declaring one takes the snapshot: the member initializers read the counters at that point, so
// its place in a test decides what is counted.
struct t_counts {
    uint32_t allocs = GetAllocCount();
    uint32_t frees = GetFreeCount();
    uint32_t calls = GetAllocCallCount();
};

// The second snapshot comes before the first check, so nothing the checks allocate enters the
// numbers. The differences are unsigned and stay right if a counter wraps. The call counter must
// move by allocations and frees together.
void ExpectCounted(const t_counts& before, uint32_t allocs, uint32_t frees)
{
    t_counts after;
    EXPECT_EQ(after.allocs - before.allocs, allocs);
    EXPECT_EQ(after.frees - before.frees, frees);
    EXPECT_EQ(after.calls - before.calls, allocs + frees);
}

bool IsAligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

TEST(MallocWrap, EveryFormOfNewAndDeleteCountsOnceAndAligns)
{
    // One matching pair of new and delete. The lambdas capture nothing and so convert to plain
    // function pointers; all share one signature and leave unnamed what their form does not take.
    struct t_form {
        const char* name;
        void* (*alloc)(size_t size, size_t alignment);
        void (*release)(void* p, size_t size, size_t alignment);
        bool aligned;
    };
    using std::align_val_t;
    const t_form forms[] = {
        {"new/delete", [](size_t n, size_t) { return operator new(n); },
         [](void* p, size_t, size_t) { operator delete(p); }, false},
        {"new[]/sized delete[]", [](size_t n, size_t) { return operator new[](n); },
         [](void* p, size_t n, size_t) { operator delete[](p, n); }, false},
        {"nothrow", [](size_t n, size_t) { return operator new(n, std::nothrow); },
         [](void* p, size_t, size_t) { operator delete(p, std::nothrow); }, false},
        {"nothrow[]", [](size_t n, size_t) { return operator new[](n, std::nothrow); },
         [](void* p, size_t, size_t) { operator delete[](p, std::nothrow); }, false},
        {"aligned", [](size_t n, size_t a) { return operator new(n, align_val_t(a)); },
         [](void* p, size_t, size_t a) { operator delete(p, align_val_t(a)); }, true},
        {"aligned sized[]", [](size_t n, size_t a) { return operator new[](n, align_val_t(a)); },
         [](void* p, size_t n, size_t a) { operator delete[](p, n, align_val_t(a)); }, true},
        {"aligned sized", [](size_t n, size_t a) { return operator new(n, align_val_t(a)); },
         [](void* p, size_t n, size_t a) { operator delete(p, n, align_val_t(a)); }, true},
        {"aligned nothrow", [](size_t n, size_t a) { return operator new(n, align_val_t(a), std::nothrow); },
         [](void* p, size_t, size_t a) { operator delete(p, align_val_t(a), std::nothrow); }, true},
        {"aligned nothrow[]", [](size_t n, size_t a) { return operator new[](n, align_val_t(a), std::nothrow); },
         [](void* p, size_t, size_t a) { operator delete[](p, align_val_t(a), std::nothrow); }, true},
    };
    for (const t_form& form : forms)
        for (size_t alignment : {8, 16, 32, 64, 4096})
            for (size_t size : {0, 1, 100, 4080, 4081, 20000}) {
                // A form without an alignment argument is held to 16 bytes at most, so 32 and up
                // are skipped for it.
                if (!form.aligned && alignment > 16)
                    continue;
                // Taken anew for each combination, so a miscount shows at the form and size that
                // caused it.
                t_counts before;
                void* p = form.alloc(size, alignment);
                Escape(p);
                ASSERT_NE(p, nullptr);
                // 16 is the least alignment expected, even where 8 is asked for.
                EXPECT_TRUE(IsAligned(p, alignment < 16 ? 16 : alignment)) << form.name << " " << alignment;
                std::memset(p, 0xa5, size);
                form.release(p, size, alignment);
                ExpectCounted(before, 1, 1);
            }
}

TEST(MallocWrap, DeleteOfNullChangesOnlyTheCounters)
{
    // A null delete still counts as one free and one call, though no block goes back.
    t_counts before;
    operator delete(nullptr);
    ExpectCounted(before, 0, 1);
}

#if !CORVANE_SYSTEM_NEW
TEST(MallocWrap, NewIsServedByTheSmallBlockAllocator)
{
    // The two sizes on either side of the limit: 4080 bytes still get a small block, 4081 a large
    // one.
    void* small = operator new(4080);
    void* large = operator new(4081);
    Escape(small);
    Escape(large);
    // Steps back from the payload by the header size and reads the first word there, which marks a
    // large block.
    auto header_word = [](void* p) {
        return *reinterpret_cast<uintptr_t*>(reinterpret_cast<uintptr_t>(p) - CSmallBlockAllocator::HEADER_SIZE);
    };
    EXPECT_NE(header_word(small), CSmallBlockAllocator::LARGE_BLOCK);
    EXPECT_EQ(header_word(large), CSmallBlockAllocator::LARGE_BLOCK);
    operator delete(large);
    operator delete(small);
}
#endif

TEST(MallocWrap, CallocCountedZeroesAndRefusesOverflow)
{
    t_counts before;
    // The 2100 bytes are released with delete[] and must count as one allocation and one free, so
    // the helper has to draw on the counted operators.
    auto* p = static_cast<unsigned char*>(CallocCounted(7, 300));
    for (size_t i = 0; i < 7 * 300; ++i)
        ASSERT_EQ(p[i], 0);
    delete[] p;
    ExpectCounted(before, 1, 1);

    // The product exceeds SIZE_MAX; the call must return null and write something to stderr, which
    // is captured here to be checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CallocCounted(SIZE_MAX / 2, 3), nullptr);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST(MallocWrap, StrDupCopiesWithTerminatorAndLeavesNullAlone)
{
    t_counts before;
    EXPECT_EQ(StrDup(nullptr), nullptr);
    EXPECT_EQ(StrDupW(nullptr), nullptr);
    ExpectCounted(before, 0, 0);

    const char* text = "Nimbrel";
    char* copy = StrDup(text);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // Compared through std::u16string, as EXPECT_STREQ takes no char16_t text. The six characters
    // fit the string's inline buffer in the common standard libraries; a longer text would add an
    // allocation to the three expected below.
    char16_t* wide = StrDupW(u"wide \u00e9");
    EXPECT_EQ(std::u16string(wide), u"wide \u00e9");
    // An empty text still gets a block of its own for the terminator, the third one counted.
    char* empty = StrDup("");
    EXPECT_EQ(empty[0], '\0');
    delete[] copy;
    delete[] wide;
    delete[] empty;
    ExpectCounted(before, 3, 3);
}

TEST(MallocWrap, AlignedAllocStoresTheBlockBeforeTheResult)
{
    // 0 means no alignment demand. 3 and 48 are not powers of two, so rounding the address with a
    // bit mask would fail here.
    for (size_t alignment : {0, 1, 3, 16, 48, 64, 4096}) {
        t_counts before;
        void* p = AlignedAlloc(1000, alignment);
        uintptr_t block;
        // Copied with memcpy because a result aligned to 1 or 3 may leave the stored word at an
        // odd address.
        std::memcpy(&block, static_cast<char*>(p) - sizeof(block), sizeof(block));
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        EXPECT_EQ(address % (alignment ? alignment : 1), 0u) << alignment;
        // The result lies at least one word past the block's start, so the stored address fits
        // inside the block.
        EXPECT_GE(address, block + sizeof(uintptr_t)) << alignment;
        std::memset(p, 0x3c, 1000);
        AlignedFree(p);
        ExpectCounted(before, 1, 1);
    }
    t_counts before;
    AlignedFree(nullptr);
    ExpectCounted(before, 0, 1);
}

TEST(MallocWrap, FrameStatisticsShowAllocationsAndLiveBlocks)
{
    char text[64];
    FormatAllocStatistics(text, sizeof(text));
    int allocs = 0, live = 0;
    // Matches only the start of the text. Nothing may allocate between the formatting and the
    // checks below, which read the counters again.
    ASSERT_EQ(std::sscanf(text, "%d allocs, %d alloc-d", &allocs, &live), 2) << text;
    EXPECT_EQ(static_cast<uint32_t>(allocs), GetAllocCount());
    EXPECT_EQ(static_cast<uint32_t>(live), GetAllocCount() - GetFreeCount());
}

TEST(MallocWrap, ThreadsAllocateThroughTheGlobalOperators)
{
    t_counts before;
    auto worker = [](int id) {
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> texts;
            // Lengths run from 20 to 3019: i = 81 gives 2997 + id, so id 3 wraps to 0 + 20 and id
            // 2 gives 2999 + 20. Each thread fills with its own letter, so a block shared by two
            // threads shows up as a foreign character.
            for (int i = 0; i < 100; ++i)
                texts.emplace_back(static_cast<size_t>((i * 37 + id) % 3000 + 20), static_cast<char>('a' + id));
            for (const std::string& text : texts)
                ASSERT_EQ(text.find_first_not_of(static_cast<char>('a' + id)), std::string::npos);
        }
    };
    {
        // The scope destroys the vector before the last snapshot; its storage would otherwise
        // count as allocated but not freed.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(worker, t);
        for (std::thread& thread : threads)
            thread.join();
    }
    t_counts after;
    // Four threads build 80000 strings, and the growing vectors allocate on top, hence strictly
    // more.
    EXPECT_GT(after.allocs - before.allocs, 4u * 200 * 100);
    EXPECT_EQ(after.allocs - before.allocs, after.frees - before.frees);
}

}  // namespace
