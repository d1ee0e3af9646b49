// The search's open list: growth from 1024 to 2048 slots keeping the order,
// removal from the middle, and the order among equal keys.
#include "navigation/graph/binary_heap.h"

#include "foundation/random/mt_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace navigation_test {
namespace {

struct t_keyed : CBinaryHeapItem {
    float key = 0;
    int id = 0;
    // True for equal keys too, which is what lets a newly pushed item rise above older ones of the
    // same key.
    int Compare(const CBinaryHeapItem* other) const override { return static_cast<const t_keyed*>(other)->key <= key; }
};

std::vector<float> PopAll(CBinaryHeap& heap)
{
    std::vector<float> keys;
    // Pop returns null once the heap is empty, which ends the loop; the heap is left empty for the
    // caller.
    while (CBinaryHeapItem* item = heap.Pop())
        keys.push_back(static_cast<t_keyed*>(item)->key);
    return keys;
}

TEST(BinaryHeap, GrowsFrom1024To2048SlotsAndPopsInKeyOrder)
{
    CMTRandom random;
    // Sized up front because the heap keeps pointers to the items; a vector that grew during the
    // pushes would move them.
    std::vector<t_keyed> items(1100);
    CBinaryHeap heap;
    EXPECT_EQ(heap.GetCapacity(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        // At most 500 distinct keys for 1100 items, so the order is tested with many duplicates.
        items[i].key = float(random.RandInt() % 500);
        ASSERT_EQ(heap.Push(&items[i]), 1);
        if (i == 1022) {
            EXPECT_EQ(heap.GetCapacity(), 1024) << "slot 0 is reserved: 1023 items fill 1024 slots";
        }
    }
    EXPECT_EQ(heap.GetCapacity(), 2048);
    EXPECT_EQ(heap.GetCount(), 1100);
    // Slots count from 1. Each item must know its own slot after all the moves and the growth.
    for (int32_t slot = 1; slot <= heap.GetCount(); ++slot)
        EXPECT_EQ(heap.At(slot)->m_heap_index, slot);
    const std::vector<float> keys = PopAll(heap);
    EXPECT_EQ(keys.size(), 1100u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_TRUE(heap.IsEmpty());
}

TEST(BinaryHeap, RemovesFromTheMiddleAndLetsTheLatestOfEqualKeysOutFirst)
{
    std::vector<t_keyed> items(9);
    CBinaryHeap heap;
    const float keys[] = {5, 3, 8, 1, 9, 7, 2, 6, 4};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].key = keys[i];
        heap.Push(&items[i]);
    }
    heap.Remove(&items[1]);  // key 3, somewhere inside
    heap.Remove(&items[4]);  // key 9
    // A removal moves other items to fill the gap, so their stored slots must have been updated
    // with them.
    for (int32_t slot = 1; slot <= heap.GetCount(); ++slot)
        EXPECT_EQ(heap.At(slot)->m_heap_index, slot);
    EXPECT_EQ(PopAll(heap), (std::vector<float>{1, 2, 4, 5, 6, 7, 8}));

    // Equal keys: a new item rises above its parents of the same key.
    t_keyed first, second;
    first.key = second.key = 1;
    first.id = 1;
    second.id = 2;
    heap.Push(&first);
    heap.Push(&second);
    // The second item was pushed last and comes out first, so equal keys do not leave in order of
    // arrival.
    EXPECT_EQ(static_cast<t_keyed*>(heap.Pop())->id, 2);
    EXPECT_EQ(static_cast<t_keyed*>(heap.Pop())->id, 1);
}

}  // namespace
}  // namespace navigation_test
