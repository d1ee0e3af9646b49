// The elevation grid's debugging images: the TGA header and pixel order, the
// grey scale by the maximum (all 0 when it is 0), the quad-tree image, and
// writes that fail or replace a file.
#include "egrid_fixture.h"

#include "../foundation/fs_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

namespace {

using geometry_test::EGridTest;
using testing::HasSubstr;

class EGridImagesTest : public EGridTest {
protected:
    // The file's pixels after checking its 18-byte header for an n x n 32-bit true-colour image;
    // each pixel as its four bytes blue, green, red, alpha in a word, blue lowest.
    std::vector<uint32_t> ReadImage(const std::string& path, int32_t n)
    {
        const std::string bytes = fixture::ReadHostFile(path);
        const std::string header("\0\0\2\0\0\0\0\0\0\0\0\0", 12);
        EXPECT_EQ(bytes.substr(0, 12), header);
        EXPECT_EQ(uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8, n);
        EXPECT_EQ(uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8, n);
        EXPECT_EQ(bytes[16], 32);
        EXPECT_EQ(bytes[17], 0);
        EXPECT_EQ(bytes.size(), 18 + 4 * size_t(n) * size_t(n));
        std::vector<uint32_t> pixels;
        for (size_t at = 18; at + 4 <= bytes.size(); at += 4)
            pixels.push_back(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                             uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
        return pixels;
    }
    static uint32_t Grey(uint32_t g) { return g | g << 8 | g << 16; }

    fixture::TempDir m_dir;
};

TEST_F(EGridImagesTest, ElevationIsScaledByTheMaximum)
{
    CRegularEGrid* grid = NewGrid();
    grid->SetHeight(0, 0, 100.0f);   // the maximum
    grid->SetHeight(5, 0, 50.0f);
    grid->SetHeight(0, 1, -20.0f);   // the minimum
    grid->SetHeight(3, 2, 7.0f);
    const std::string path = m_dir / "elevation.tga";
    ASSERT_EQ(grid->ExportElevationTGA(path.c_str()), 1);
    const std::vector<uint32_t> pixels = ReadImage(path, 33);
    ASSERT_EQ(pixels.size(), 33u * 33u);
    // (h + 20) x 255 / 100, truncated and clamped: the range is not what scales.
    EXPECT_EQ(pixels[0], Grey(255));            // 306 clamped
    EXPECT_EQ(pixels[5], Grey(178));            // 70 x 255 / 100 = 178.5
    EXPECT_EQ(pixels[33], Grey(0));             // the minimum
    EXPECT_EQ(pixels[3 + 2 * 33], Grey(68));    // 27 x 2.55 = 68.85
    EXPECT_EQ(pixels[1], Grey(51));             // height 0
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(EGridImagesTest, EqualHeightsGiveBlackWithoutDividingByZero)
{
    for (float height : {0.0f, 42.0f, -9.0f}) {
        CRegularEGrid* grid = NewGrid();
        Fill(grid, [&](int32_t, int32_t) { return height; });
        grid->SetLODParams(8.0f, 16.0f);
        const std::string elevation = m_dir / "flat.tga", error = m_dir / "flat_error.tga";
        ASSERT_EQ(grid->ExportElevationTGA(elevation.c_str()), 1);
        ASSERT_EQ(grid->ExportErrorMetricTGA(error.c_str()), 1);
        for (const std::string& path : {elevation, error})
            for (uint32_t pixel : ReadImage(path, 33))
                ASSERT_EQ(pixel, 0u) << height << " " << path;
    }
}

TEST_F(EGridImagesTest, ErrorMetricImage)
{
    CRegularEGrid* grid = NewGrid();
    grid->SetHeight(1, 0, 5.0f);     // node (1, 1): 3, its parents take it up
    grid->SetHeight(31, 31, 2000.0f);  // node (31, 31): 255, the maximum
    grid->SetLODParams(8.0f, 16.0f);
    const std::string path = m_dir / "error.tga";
    ASSERT_EQ(grid->ExportErrorMetricTGA(path.c_str()), 1);
    const std::vector<uint32_t> pixels = ReadImage(path, 33);
    EXPECT_EQ(pixels[1 + 33], Grey(3));
    EXPECT_EQ(pixels[31 + 31 * 33], Grey(255));
    EXPECT_EQ(pixels[16 + 16 * 33], Grey(255));
    EXPECT_EQ(pixels[0], Grey(0));
}

TEST_F(EGridImagesTest, QuadTreeIsWhiteWhereNoNodeIsSubdivided)
{
    CRegularEGrid* grid = NewGrid(65);
    const std::string path = m_dir / "QuadTree.TGA";
    ASSERT_EQ(grid->ExportQuadTreeTGA(path.c_str()), 1);
    for (uint32_t pixel : ReadImage(path, 65))
        ASSERT_EQ(pixel, 0xFFFFFFFFu);
    grid->SetActive(32, 32, 1);
    grid->SetActive(16, 48, 1);
    ASSERT_EQ(grid->ExportQuadTreeTGA(path.c_str()), 1);  // replaces the file
    const std::vector<uint32_t> pixels = ReadImage(path, 65);
    EXPECT_EQ(pixels[32 + 32 * 65], 0u);
    EXPECT_EQ(pixels[16 + 48 * 65], 0u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), 2);
}

TEST_F(EGridImagesTest, FailedWritesReportAndLeaveNothing)
{
    CRegularEGrid* grid = NewGrid();
    const std::string missing = m_dir / "no/such/folder/e.tga";
    TakeLog();
    EXPECT_EQ(grid->ExportElevationTGA(missing.c_str()), 0);
    EXPECT_EQ(grid->ExportQuadTreeTGA(nullptr), 0);
    EXPECT_EQ(NewGrid(0)->ExportErrorMetricTGA((m_dir / "empty.tga").c_str()), 0);
    const std::string log = TakeLog();
    EXPECT_THAT(log, HasSubstr("E:CRegularEGrid::ExportElevationTGA: cannot write \"" + missing + "\""));
    EXPECT_THAT(log, HasSubstr("E:CRegularEGrid::ExportQuadTreeTGA: nothing to write (no file name)"));
    EXPECT_THAT(log, HasSubstr("E:CRegularEGrid::ExportErrorMetricTGA: nothing to write (empty grid)"));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

}  // namespace
