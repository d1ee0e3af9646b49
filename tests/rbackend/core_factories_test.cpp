// The render backend's fixed-answer core factories: the shadow-buffer manager
// ("sb_mgr") and the wavelet texture-block compressor
// ("texblock_compress_wavelet") with its coefficient layouts; and the render
// effects ("render_fx"), which need the core's render device.
#include "rbackend/renderfx/render_fx.h"
#include "rbackend/shadow/sb_mgr.h"
#include "rbackend/texblock/texblock_compress.h"

#include "core/core_fixture.h"
#include "foundation/rtti/link_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using t_cell = std::pair<int, int>;  // (x, y)

// Lists the cells of one level in stored order. All levels share one array, and level_first gives
// where a level begins. An entry holds x in the low 16 bits and y in the high 16, so 0x00010000 is
// the cell (0, 1).
std::vector<t_cell> LevelCells(const t_wavelet_layout& layout, int level)
{
    std::vector<t_cell> cells;
    for (int64_t i = 0; i < layout.level_count[level]; ++i) {
        const uint32_t entry = layout.cells[size_t(layout.level_first[level] + i)];
        cells.emplace_back(int(entry & 0xFFFF), int(entry >> 16));
    }
    return cells;
}

TEST(WaveletLayout, FourByFourIsOneLevelOfFourCellsOnTheCurve)
{
    t_wavelet_layout layout;
    ASSERT_EQ(BuildWaveletLayout(4, 4, &layout), 1);
    EXPECT_EQ(layout.levels, 1);
    EXPECT_EQ(LevelCells(layout, 0), (std::vector<t_cell>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    // Four base coefficients and three more for each of the four cells make 16, one for every
    // texel of the block.
    EXPECT_EQ(layout.total, 4 + 3 * 4);
}

TEST(WaveletLayout, OneByOneIsOneCell)
{
    t_wavelet_layout layout;
    ASSERT_EQ(BuildWaveletLayout(1, 1, &layout), 1);
    EXPECT_EQ(layout.levels, 1);
    EXPECT_EQ(LevelCells(layout, 0), (std::vector<t_cell>{{0, 0}}));
    // A single texel has no detail coefficients, so the total is 1 and not 1 + 3 * 1.
    EXPECT_EQ(layout.total, 1);
}

TEST(WaveletLayout, OrderTwoCurveAndRectangularGrids)
{
    std::vector<t_cell> cells;
    for (int t = 0; t < 16; ++t) {
        int x = 0, y = 0;
        WaveletCurveCell(t, 4, 4, &x, &y);
        cells.emplace_back(x, y);
    }
    // Each step goes to a neighbouring cell. The first four cells turn along x first, while the 2
    // x 2 grid of the 4 x 4 block above starts along y, so the direction depends on the size of
    // the grid.
    EXPECT_EQ(std::vector<t_cell>(cells.begin(), cells.begin() + 8),
              (std::vector<t_cell>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 2}}));
    EXPECT_EQ(cells.back(), t_cell(3, 0));

    // Squares of the smaller side follow each other along the longer side.
    int x = 0, y = 0;
    // Squares of 2 x 2 hold four cells, so step 5 is cell 1 of the second square. In the wide grid
    // that is (0, 1) moved by 2 along x. The tall grid swaps the axes, giving (1, 0) moved by 2
    // along y.
    WaveletCurveCell(5, 4, 2, &x, &y);
    EXPECT_EQ(t_cell(x, y), t_cell(2, 1)) << "second square along x";
    WaveletCurveCell(5, 2, 4, &x, &y);
    EXPECT_EQ(t_cell(x, y), t_cell(1, 2)) << "second square along y";

    // A 9 x 9 block: padded to 16 x 16, three levels of grids 2, 4 and 8 wide; the finest keeps
    // 8 - (7 >> 1) + 1 = 6 columns and rows.
    t_wavelet_layout layout;
    ASSERT_EQ(BuildWaveletLayout(9, 9, &layout), 1);
    ASSERT_EQ(layout.levels, 3);
    EXPECT_EQ(layout.level_count[0], 4);
    EXPECT_EQ(layout.level_count[1], 16);
    EXPECT_EQ(layout.level_count[2], 36);
    // The third level starts after the 4 + 16 cells of the first two. The total below comes to 4 +
    // 3 * 56 = 172.
    EXPECT_EQ(layout.level_first[2], 20);
    EXPECT_EQ(layout.total, 4 + 3 * (4 + 16 + 36));
    // The count of 36 does not say which of the 64 cells were kept, so each is checked to lie
    // within the 6 x 6 corner.
    for (const t_cell& cell : LevelCells(layout, 2))
        EXPECT_TRUE(cell.first < 6 && cell.second < 6) << cell.first << ", " << cell.second;

    // A zero side, a negative side and one just above the limit are all refused.
    for (auto [w, h] : {t_cell{0, 4}, t_cell{4, -1}, t_cell{t_wavelet_layout::kMaxSide + 1, 1}})
        EXPECT_EQ(BuildWaveletLayout(w, h, &layout), 0) << w << " x " << h;
}

// A texture block whose texels must come through a compression untouched.
class CTestBlock : public ITextureBlock {
public:
    // Four bytes a texel, filled with a non-zero value so that zeroes written by a compression
    // would show. The sides must not be negative, because their product becomes an unsigned size;
    // a zero side gives an empty block.
    CTestBlock(int width, int height) : m_width(width), m_height(height), m_data(size_t(width * height * 4), 0xA5) {}
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    int GetDataSize() const override { return int(m_data.size()); }

    int m_width, m_height;
    std::vector<uint8_t> m_data;
};

class CoreFactoriesTest : public core_test::LoggingTest {
protected:
    // The link list is walked before a test asks the core for an object by name, and a result
    // other than 0 stops the test. The core gets no render device, which the render effects test
    // relies on.
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_core = std::make_unique<CEngineCore>();
        ASSERT_EQ(GetCoreLinkList().Walk(m_core.get()), 0);
    }
    // The core is destroyed while the logging fixture is still set up.
    void TearDown() override
    {
        m_core.reset();
        LoggingTest::TearDown();
    }
    std::unique_ptr<CEngineCore> m_core;
};

TEST_F(CoreFactoriesTest, WaveletCompressorSucceedsAndLeavesTheBlock)
{
    std::unique_ptr<CFactoryObject> object(m_core->CreateObject("texblock_compress_wavelet"));
    auto* compressor = dynamic_cast<CTextureBlockWaveletCompressor*>(object.get());
    ASSERT_NE(compressor, nullptr);
    EXPECT_TRUE(IsKindOfClass(compressor->GetRTTI(), "CTextureBlockCompressor"));
    EXPECT_EQ(compressor->IsAvailable(), 1);
    for (auto [w, h] : {t_cell{4, 4}, t_cell{1, 1}, t_cell{37, 9}}) {
        CTestBlock block(w, h);
        // Compress gets a block it could write to, so the bytes are copied beforehand and compared
        // afterwards.
        const std::vector<uint8_t> before = block.m_data;
        EXPECT_EQ(compressor->Compress(&block, nullptr, 0), 1) << w << " x " << h;
        EXPECT_EQ(block.m_data, before);
    }
    // A width of 0 is a size BuildWaveletLayout refuses, and Compress passes that on as 0.
    CTestBlock empty(0, 3);
    EXPECT_EQ(compressor->Compress(&empty, nullptr, 0), 0) << "no layout";
}

TEST_F(CoreFactoriesTest, ShadowBufferManagerAnswersItsFixedResults)
{
    std::unique_ptr<CFactoryObject> object(m_core->CreateObject("sb_mgr"));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(IsKindOfClass(object->GetRTTI(), "CShadowBufferMgr"));
    // The cast goes through the common base and has no run-time check, so it holds only as long as
    // the name sb_mgr yields this class.
    auto* manager = static_cast<CShadowBufferMgr*>(static_cast<CBaseObject*>(object.get()));
    EXPECT_STREQ(object->GetFactoryName(), "sb_mgr");
    EXPECT_TRUE(manager->Init(nullptr));
    EXPECT_TRUE(manager->Reserved2());
    EXPECT_FALSE(manager->Reserved3(1));
    EXPECT_TRUE(manager->Reserved4(1));
    EXPECT_TRUE(manager->Reserved5(1));
    EXPECT_FALSE(manager->Reserved6(1));
}

TEST_F(CoreFactoriesTest, TheRenderEffectsAreMadeOnlyOnTheCoresRenderDevice)
{
    // Drops the errors logged so far, so the message found below comes from this request.
    TakeErrors();
    EXPECT_EQ(m_core->CreateObject("render_fx"), nullptr);
    EXPECT_NE(TakeErrors().find("\"render_fx\": the core has no render device"), std::string::npos);
}

} // namespace
