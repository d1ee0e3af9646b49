// The tile page of the shadow-map atlas.
#include "mesh/tiles/super_surface_tile_page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Lays out equal tiles on a surface and hands them out by index together with their pixel corner.
// Init builds the grid and drops all earlier state; Alloc takes the front tile of a free list and
// Free puts one back at the front, with the used and free counts following. Position looks up the
// corner of an index without allocating it.
std::pair<int, int> Position(CSuperSurfaceTilePage& page, int32_t index)
{
    int32_t x = -1, y = -1;
    page.GetTilePos(index, &x, &y);
    return {x, y};
}

TEST(TilePage, GridsHandTilesOutRowByRow)
{
    CSuperSurfaceTilePage page;
    ASSERT_TRUE(page.Init(1024, 1024, 256, 256));
    EXPECT_EQ(page.GetFreeCount(), 16);
    // Each row holds 1024 / 256 = 4 tiles, so tile 4 starts the second row at (0, 256).
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {256, 0}, {512, 0}, {768, 0}, {0, 256}};
    for (size_t i = 0; i < expected.size(); ++i) {
        int32_t x = -1, y = -1;
        EXPECT_EQ(page.Alloc(&x, &y), int32_t(i));
        EXPECT_EQ(std::make_pair(int(x), int(y)), expected[i]);
    }
    EXPECT_EQ(page.GetUsedCount(), 5);

    // 1000 x 600 holds 3 x 2 tiles; the remainder strips are never handed out.
    ASSERT_TRUE(page.Init(1000, 600, 256, 256));
    EXPECT_EQ(page.GetFreeCount(), 6);
    EXPECT_EQ(page.GetUsedCount(), 0);
    // Tile 5 in rows of 3 is column 2 of row 1, hence (512, 256).
    EXPECT_EQ(Position(page, 5), std::make_pair(512, 256));
}

TEST(TilePage, ATileLargerThanTheSurfaceLeavesThePageEmpty)
{
    CSuperSurfaceTilePage page;
    // A valid layout comes first, so that the failed calls below are seen to empty the page rather
    // than keep the old grid.
    ASSERT_TRUE(page.Init(512, 512, 256, 256));
    for (auto [w, h] : {std::pair{256, 1024}, std::pair{1024, 256}, std::pair{0, 256}}) {
        EXPECT_FALSE(page.Init(512, 512, w, h));
        // A failed Alloc must leave the caller's coordinates alone, which the 7 makes visible.
        int32_t x = 7, y = 7;
        EXPECT_EQ(page.Alloc(&x, &y), -1);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(page.GetFreeCount(), 0);
        EXPECT_EQ(page.GetUsedCount(), 0);
    }
}

TEST(TilePage, AFullPageTakesTilesBackLastInFirstOut)
{
    CSuperSurfaceTilePage page;
    ASSERT_TRUE(page.Init(1024, 512, 256, 256));
    int32_t x, y;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(page.Alloc(&x, &y), i);
    EXPECT_EQ(page.Alloc(&x, &y), -1);
    EXPECT_EQ(page.GetUsedCount(), 8);
    EXPECT_EQ(page.Free(5), 1);
    // The tile just freed comes back first: index 5 in rows of 4 is column 1 of row 1.
    EXPECT_EQ(page.Alloc(&x, &y), 5);
    EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(256, 256));

    // Init again discards the old layout and every outstanding tile.
    ASSERT_TRUE(page.Init(1024, 512, 512, 512));
    EXPECT_EQ(page.GetUsedCount(), 0);
    EXPECT_EQ(page.GetFreeCount(), 2);
    EXPECT_EQ(page.GetTileWidth(), 512);
}

TEST(TilePage, FreeingATileTwiceOrOutOfRangeIsRefused)
{
    CSuperSurfaceTilePage page;
    ASSERT_TRUE(page.Init(512, 512, 256, 256));
    int32_t x, y;
    const int32_t first = page.Alloc(&x, &y);
    page.Alloc(&x, &y);
    EXPECT_EQ(page.Free(first), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(page.Free(first), 0);
    EXPECT_EQ(page.Free(3), 0);  // never handed out: the last tile of the free list
    EXPECT_EQ(page.Free(4), 0);
    EXPECT_EQ(page.Free(-1), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("tile 0 is already free"), std::string::npos) << log;
    EXPECT_NE(log.find("tile 4 is not on this page"), std::string::npos) << log;
    // Of the 4 tiles only the second one is still out; the refused calls added nothing to the free
    // list.
    EXPECT_EQ(page.GetFreeCount(), 3);
    // Had the repeated Free entered tile 0 twice, both calls would return it.
    const int32_t a = page.Alloc(&x, &y), b = page.Alloc(&x, &y);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, first);
}

} // namespace
