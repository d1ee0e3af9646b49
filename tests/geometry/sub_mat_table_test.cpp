#include "geometry/model/sub_mat_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Entries added out of order are found at their sorted positions, and positions answered earlier
// move as entries are inserted before them.
TEST(SubMatTable, FindOrAddKeepsTheTableSortedByMeshThenSubMesh)
{
    CSubMatTable table;
    const std::vector<std::pair<uint16_t, uint32_t>> keys = {{3, 20}, {1, 20}, {7, 5}, {0, 20}, {2, 5}};
    for (const auto& [sub_mesh, mesh] : keys)
        EXPECT_GE(table.FindOrAdd(sub_mesh, mesh), 0);
    ASSERT_EQ(table.Count(), 5);
    const std::vector<std::pair<uint32_t, uint16_t>> sorted = {{5, 2}, {5, 7}, {20, 0}, {20, 1}, {20, 3}};
    for (int n = 0; n < table.Count(); ++n) {
        EXPECT_EQ(table.At(n).mesh_id, sorted[size_t(n)].first);
        EXPECT_EQ(table.At(n).sub_mesh, sorted[size_t(n)].second);
        EXPECT_EQ(table.Find(sorted[size_t(n)].second, sorted[size_t(n)].first), n);
        EXPECT_EQ(table.At(n).flags, 0);
        EXPECT_EQ(table.At(n).owner, 0u);
    }
}

TEST(SubMatTable, AnExistingEntryKeepsItsFlags)
{
    CSubMatTable table;
    table.At(table.FindOrAdd(4, 9)).flags |= CSubMatTable::ENTRY_FRAGILE;
    EXPECT_EQ(table.FindOrAdd(4, 9), 0);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.At(0).flags, CSubMatTable::ENTRY_FRAGILE);
    // Same sub-mesh of another mesh, same mesh with another sub-mesh: both missing.
    EXPECT_EQ(table.Find(4, 8), -1);
    EXPECT_EQ(table.Find(5, 9), -1);
    EXPECT_EQ(CSubMatTable().Find(0, 0), -1);
}
