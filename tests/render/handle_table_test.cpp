// The handle table behind shader and texture handles: stale handles find
// nothing, also after a slot has been reused through all its generations.
#include "render/device/handle_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace render_test {
namespace {

TEST(HandleTable, AStaleHandleNeverNamesALiveItem)
{
    CHandleTable<int> table;
    const uint32_t first = table.Add(std::make_unique<int>(0));
    ASSERT_NE(first, 0u);
    ASSERT_NE(table.Remove(first), nullptr);
    // The newest freed slot comes back first: one slot, reused far past its 4096 generations.
    for (int i = 1; i <= 10000; ++i) {
        const uint32_t handle = table.Add(std::make_unique<int>(i));
        ASSERT_NE(handle, 0u);
        ASSERT_NE(handle, first) << i;
        ASSERT_EQ(table.Find(first), nullptr) << i;
        ASSERT_EQ(*table.Find(handle), i);
        ASSERT_NE(table.Remove(handle), nullptr);
        ASSERT_EQ(table.Find(handle), nullptr);
    }
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Remove(first), nullptr);
}

}  // namespace
}  // namespace render_test
