/*
 * Checks an allocator that hands out runs of numbers from a span with both ends included. Alloc
 * returns the start of the first free run that is long enough, or -1, and Free puts a run back.
 * The free runs are kept neither sorted nor fully joined, and the tests fix that behaviour.
 */
#include "foundation/util/range_allocator.h"

#include <gtest/gtest.h>

TEST(RangeAllocator, AllocatesFirstFitAndFreesBack)
{
    auto a = CreateRangeAllocator(0, 99);
    EXPECT_EQ(a->Alloc(10), 0);
    EXPECT_EQ(a->Alloc(10), 10);
    EXPECT_EQ(a->IsAllFree(), 0);
    EXPECT_EQ(a->Free(0, 10), 1);
    EXPECT_EQ(a->Free(10, 10), 1);
    EXPECT_EQ(a->IsAllFree(), 1);

    auto whole = CreateRangeAllocator(0, 99);
    EXPECT_EQ(whole->Alloc(100), 0);
    // The count is of free runs, so a fully used span has none.
    EXPECT_EQ(whole->GetRangeCount(), 0);
    EXPECT_EQ(whole->Alloc(1), -1);

    auto rest = CreateRangeAllocator(0, 9);
    EXPECT_EQ(rest->Alloc(9), 0);
    EXPECT_EQ(rest->Alloc(1), 9);
    EXPECT_EQ(rest->Alloc(1), -1);
}

TEST(RangeAllocator, FirstFitFollowsListOrder)
{
    // Free runs of 5 (40..44) and then 20 (0..19) in that list order.
    auto a = CreateRangeAllocator(0, 44);
    EXPECT_EQ(a->Alloc(40), 0);  // leaves 40..44
    EXPECT_EQ(a->Free(0, 20), 1);
    EXPECT_EQ(a->Alloc(4), 40);
    EXPECT_EQ(a->Alloc(4), 0);  // the rest of 40..44 went to the tail
}

TEST(RangeAllocator, MergesWithOneNeighbourPerCall)
{
    auto a = CreateRangeAllocator(0, 99);
    EXPECT_EQ(a->Alloc(10), 0);
    EXPECT_EQ(a->Alloc(10), 10);
    EXPECT_EQ(a->Alloc(10), 20);
    a->Free(0, 10);   // new run 0..9
    a->Free(20, 10);  // joins 30..99 from below
    a->Free(10, 10);  // joins 20..99 only; 0..9 stays a run of its own
    EXPECT_EQ(a->GetRangeCount(), 2);
    EXPECT_EQ(a->IsAllFree(), 1);
    // All 100 numbers are free, but split into 0..9 and 10..99, so no single run can serve this.
    EXPECT_EQ(a->Alloc(100), -1);
    EXPECT_EQ(a->Alloc(90), 10);
}

TEST(RangeAllocator, RejectsBadRuns)
{
    auto a = CreateRangeAllocator(0, 99);
    EXPECT_EQ(a->Alloc(0), -1);
    EXPECT_EQ(a->Alloc(-3), -1);
    // 95..104 would reach past the end at 99.
    EXPECT_EQ(a->Free(95, 10), 0);
    EXPECT_EQ(a->Free(-1, 1), 0);
    EXPECT_EQ(a->GetRangeCount(), 1);
    EXPECT_EQ(a->IsRangeFree(0, 1), 0);
    EXPECT_EQ(a->Validate(), 1);
}
