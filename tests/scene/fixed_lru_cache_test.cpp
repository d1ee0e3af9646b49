// The light caches' fixed table: which key a full table drops, before and
// after Clear, and that the payloads it held are released by Clear and by its
// end.
#include "scene/lighting/fixed_lru_cache.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using t_table = CFixedLRUCache<std::shared_ptr<int>, 4, 2>;

// Stores keys first..last with their own value as payload (the key is its bucket's hash).
void StoreKeys(t_table& table, uint32_t first, uint32_t last)
{
    for (uint32_t key = first; key <= last; ++key)
        table.Store(key, key, std::make_shared<int>(int(key)));
}

TEST(FixedLRUCache, AFullTableDropsItsLeastRecentKeyBeforeAndAfterClear)
{
    t_table table;
    for (int round = 0; round < 2; ++round) {
        const uint32_t base = 10u * uint32_t(round);
        StoreKeys(table, base + 1, base + 4);
        ASSERT_EQ(table.GetUsedCount(), 4);
        table.Touch(table.Find(base + 1, base + 1));  // key 2 is now the least recent
        StoreKeys(table, base + 5, base + 5);
        EXPECT_EQ(table.GetUsedCount(), 4);
        EXPECT_EQ(table.Find(base + 2, base + 2), nullptr);
        for (uint32_t key : {base + 1, base + 3, base + 4, base + 5}) {
            const auto* entry = table.Find(key, key);
            ASSERT_NE(entry, nullptr) << key;
            EXPECT_EQ(*entry->payload, int(key));
        }
        // Two more drop 3 and 4; 1, touched, stays.
        StoreKeys(table, base + 6, base + 7);
        EXPECT_EQ(table.Find(base + 3, base + 3), nullptr);
        EXPECT_EQ(table.Find(base + 4, base + 4), nullptr);
        EXPECT_NE(table.Find(base + 1, base + 1), nullptr);
        table.Clear();
        EXPECT_EQ(table.GetUsedCount(), 0);
        for (uint32_t key = base + 1; key <= base + 7; ++key)
            EXPECT_EQ(table.Find(key, key), nullptr) << key;
    }
}

TEST(FixedLRUCache, ClearAndTheTablesEndReleaseThePayloads)
{
    const auto kept = std::make_shared<int>(7);
    {
        t_table table;
        table.Store(1, 1, kept);
        table.Store(2, 2, kept);
        EXPECT_EQ(kept.use_count(), 3);
        table.Clear();
        EXPECT_EQ(kept.use_count(), 1);
        table.Store(3, 3, kept);
        StoreKeys(table, 4, 7);  // drops 3
        EXPECT_EQ(kept.use_count(), 1);
        table.Store(8, 8, kept);
        EXPECT_EQ(kept.use_count(), 2);
    }
    EXPECT_EQ(kept.use_count(), 1);
}

}  // namespace
