// The fixed-capacity result cache (recency list, Clear, eviction of the
// least recently used key), the quantised position hash and the dynamic
// values of one name kept side by side.
#include "foundation/object/base_object.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/int_hash.h"
#include "mesh/subdiv/cache_table.h"
#include "mesh/tools/weld_hash.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CacheTable4096, PopFrontOfTheOnlyNodeEmptiesTheListAndFreesTheNode)
{
    auto table = std::make_unique<CacheTable4096>();
    const uint32_t payload[3] = {1, 2, 3};
    table->Store(7, 0, payload);
    CacheTable4096::t_lru& lru = table->GetLRU();
    ASSERT_EQ(lru.count, 1);
    // Free nodes are linked by index, so the node's position in the array is noted before it is
    // popped.
    const int32_t node = int32_t(lru.head - lru.nodes);
    // Parks the cursor on the node about to be freed; PopFront has to reset it, or it would keep
    // pointing at a node on the free list.
    lru.cursor = lru.head;
    EXPECT_EQ(lru.PopFront(), 0) << "the list became empty";
    EXPECT_EQ(lru.head, nullptr);
    EXPECT_EQ(lru.tail, nullptr);
    EXPECT_EQ(lru.cursor, nullptr);
    EXPECT_EQ(lru.count, 0);
    EXPECT_EQ(lru.first_free, node);
}

TEST(CacheTable4096, ClearForgetsEveryKeyAndFreesTheEntriesInIndexOrder)
{
    auto table = std::make_unique<CacheTable4096>();
    const uint32_t payload[3] = {};
    for (uint32_t key = 0; key < 100; ++key)
        table->Store(key, 5, payload);
    table->Remove(40, 5);  // the free list now starts elsewhere
    table->Clear();
    EXPECT_EQ(table->GetUsedCount(), 0);
    EXPECT_EQ(table->GetLRU().count, 0);
    EXPECT_EQ(table->GetLRU().head, nullptr);
    for (uint32_t key = 0; key < 100; ++key)
        EXPECT_EQ(table->Find(key, 5), nullptr);
    for (int i = 0; i < CacheTable4096::kEntryCount; ++i) {
        // The free list runs through the entries by index, and the last entry holds kEntryCount,
        // one past the end, as its terminator.
        EXPECT_EQ(table->GetEntry(i).next_free, i + 1);
        // An entry that still pointed at a recency node would refer to one the cleared list has
        // taken back.
        EXPECT_EQ(table->GetEntry(i).lru, nullptr);
    }
    EXPECT_EQ(table->GetFirstFree(), 0);
    EXPECT_EQ(table->Store(9, 9, payload), &table->GetEntry(0)) << "entry 0 is taken first";
}

TEST(CacheTable4096, AFullTableDropsTheLeastRecentlyUsedKeyAndATouchedKeySurvives)
{
    auto table = std::make_unique<CacheTable4096>();
    uint32_t payload[3] = {};
    // Fills every entry, with the key copied into the payload so that a later lookup proves which
    // record it found. Keys are stored in rising order, which makes key 0 the oldest.
    for (uint32_t key = 0; key < CacheTable4096::kEntryCount; ++key) {
        payload[0] = key;
        table->Store(key, 0x20, payload);
    }
    EXPECT_EQ(table->GetUsedCount(), CacheTable4096::kEntryCount);
    // Key 0 is the oldest; touching it leaves key 1 the least recently used.
    table->Touch(table->Find(0, 0x20));
    payload[0] = 4096;
    // The table is full, so this key takes over the entry of key 1 and the used count does not
    // change.
    table->Store(4096, 0x20, payload);
    EXPECT_EQ(table->GetUsedCount(), CacheTable4096::kEntryCount);
    EXPECT_EQ(table->Find(1, 0x20), nullptr);
    ASSERT_NE(table->Find(0, 0x20), nullptr);
    EXPECT_EQ(table->Find(0, 0x20)->payload[0], 0u);
    ASSERT_NE(table->Find(4096, 0x20), nullptr);
    EXPECT_EQ(table->Find(4096, 0x20)->payload[0], 4096u);
    // A key and its tag are one key: the same id under another tag is another entry.
    EXPECT_EQ(table->Find(4096, 0), nullptr);
    // Storing a present key replaces its payload without taking an entry.
    payload[0] = 77;
    table->Store(0, 0x20, payload);
    EXPECT_EQ(table->Find(0, 0x20)->payload[0], 77u);
    EXPECT_EQ(table->Remove(0, 0x20), 1);
    // The second removal finds no such key and answers 0, so the used count below falls by one,
    // not two.
    EXPECT_EQ(table->Remove(0, 0x20), 0);
    EXPECT_EQ(table->GetUsedCount(), CacheTable4096::kEntryCount - 1);
}

TEST(CacheTable4096, TheOwnerStartsEmptyWithZeroCounters)
{
    auto owner = std::make_unique<CacheTable4096Owner>();
    EXPECT_EQ(owner->m_lookups, 0u);
    EXPECT_EQ(owner->m_hits, 0u);
    const uint32_t payload[3] = {};
    owner->GetTable().Store(1, 2, payload);
    // Clearing the owner has to reach the table it holds, which the failed lookup shows.
    owner->Clear();
    EXPECT_EQ(owner->GetTable().Find(1, 2), nullptr);
}

TEST(HashQuantizedVec3, TenthsOfMagnitudeDecideTheHash)
{
    const auto hash = [](float x, float y, float z) {
        const float v[3] = {x, y, z};
        return HashQuantizedVec3(v);
    };
    // The three component hashes are combined unfolded, and the upper 16 bits are folded into the
    // lower ones once at the end.
    const auto fold = [](uint32_t t) { return t ^ (t >> 16); };
    // Scaled by ten, 0.5 and -0.9 both truncate towards zero.
    EXPECT_EQ(hash(0.05f, 0, 0), hash(-0.09f, 0, 0)) << "both quantise to 0";
    EXPECT_EQ(hash(0, 0, 0), fold(WangHash32NoFold(0) ^ WangHash32NoFold(0) ^ WangHash32NoFold(0)));
    EXPECT_EQ(hash(0.1f, 0, 0), fold(WangHash32NoFold(1) ^ WangHash32NoFold(0) ^ WangHash32NoFold(0)))
        << "0.1 quantises to 1";
    // The magnitudes become 12, 20 and 30 on both sides: 1.25 and 1.21 give 12, 2.0 and 2.09 give
    // 20, 3.0 and 3.05 give 30.
    EXPECT_EQ(hash(1.25f, -2.0f, 3.0f), hash(-1.21f, 2.09f, -3.05f)) << "signs and places within a tenth";
    EXPECT_NE(hash(0.1f, 0, 0), hash(0.09f, 0, 0));
}

TEST(DynValueTable, TwoValuesOfOneNameStayAdjacentAfterTheSort)
{
    CBaseObject object;
    object.SetDynValue("zeta", 1, 0);
    object.SetDynValue("alpha", 2, 0);
    // A name already present does not overwrite its earlier value here: the table ends up with
    // four entries, two of them for zeta.
    object.SetDynValue("zeta", 3, 0);
    object.SetDynValue("mid", 4, 0);
    const auto* table = object.GetDynValues();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size(), 4u);
    const uint32_t crc = Crc32("zeta");
    int first = -1, second = -1;
    for (int i = 0; i < 4; ++i) {
        if ((*table)[size_t(i)].crc == crc)
            (first < 0 ? first : second) = i;
        if (i > 0) {
            // Entries are ordered by the CRC of the name, not alphabetically. Equal neighbours are
            // allowed, since both zeta entries share one CRC.
            EXPECT_LE((*table)[size_t(i) - 1].crc, (*table)[size_t(i)].crc);
        }
    }
    EXPECT_EQ(second, first + 1);
}

} // namespace
