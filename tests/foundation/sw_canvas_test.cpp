/*
 * Checks a software canvas that draws into a caller's pixel buffer of 1, 2 or 4 bytes per pixel.
 * The helper owns such a buffer with guard bytes after each row, and the tests draw, then compare
 * the set of lit pixels with the expected one and look at the guard bytes. Clipping gets the most
 * attention, since a wrong bound would write into the next row or past the buffer. Saved pictures
 * are read back byte by byte, and text widths are held against the font tables.
 */
#include "foundation/sw_canvas/canvas_font.h"
#include "foundation/sw_canvas/sw_canvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

// A canvas over its own buffer, with two spare bytes at the end of every row
// so that writes past the last column show up.
struct t_test_canvas {
    // The buffer is sized from pitch, so pitch must stay declared before bytes: members are
    // initialised in the order of declaration. With 5 pixels of 1 byte the pitch is 7. The buffer
    // starts as 0xAB, so a test has to Clear(0) before it asks for Lit.
    t_test_canvas(int w, int h, int bpp) : width(w), height(h), pitch(w * bpp + 2), bytes(static_cast<size_t>(pitch) * h, 0xAB)
    {
        canvas.Attach(bytes.data(), pitch, w, h, bpp);
    }

    // Coordinates of every pixel whose value is not 0.
    std::set<std::pair<int, int>> Lit() const
    {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (canvas.GetPixel(x, y) != 0)
                    lit.insert({x, y});
        return lit;
    }

    // The last two bytes of each row must still hold the fill value; a drawing call that runs one
    // pixel too far to the right would change them.
    bool SpareBytesUntouched() const
    {
        for (int y = 0; y < height; ++y)
            if (bytes[y * pitch + pitch - 1] != 0xAB || bytes[y * pitch + pitch - 2] != 0xAB)
                return false;
        return true;
    }

    int width, height, pitch;
    std::vector<uint8_t> bytes;
    CSWCanvas canvas;
};

std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SWCanvas, ClearSetsEveryPixelOfEachFormat)
{
    for (int bpp : {1, 2, 4}) {
        t_test_canvas t(5, 3, bpp);
        t.canvas.Clear(0x12345678);
        // Narrow formats keep the low bytes of the value: one byte leaves 0x78, two leave 0x5678.
        const uint32_t expected = bpp == 1 ? 0x78 : bpp == 2 ? 0x5678 : 0x12345678;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(t.canvas.GetPixel(x, y), expected) << bpp << " " << x << "," << y;
        EXPECT_TRUE(t.SpareBytesUntouched()) << bpp;
    }
    t_test_canvas two(1, 1, 2);
    EXPECT_EQ(two.canvas.GetColour(CSWCanvas::COLOUR_RED), 0xFFFFu);
    t_test_canvas four(1, 1, 4);
    EXPECT_EQ(four.canvas.GetColour(CSWCanvas::COLOUR_RED), 0xFF0000u);
    // On a canvas one pixel wide, x = 1 is outside; reading there gives 0 and not whatever follows
    // in memory.
    EXPECT_EQ(four.canvas.GetPixel(1, 0), 0u);
}

TEST(SWCanvas, LinesAreClippedAndKeepTheirEnds)
{
    using t_pixels = std::set<std::pair<int, int>>;
    // Both ends belong to the line, and clipping must not shift the pixels that remain. From (1,1)
    // to (6,3) y grows by 0.4 per step: 1.4 rounds to 1, 1.8 to 2, 2.2 to 2 and 2.6 to 3. The
    // reversed line must light the same pixels. In the last case the width is 4294967294, which
    // does not fit a 32-bit int, so clipping has to calculate in a wider type.
    struct {
        int x0, y0, x1, y1;
        t_pixels lit;
    } const cases[] = {
        {-10, 5, 10, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {3, 20, 3, 4, {{3, 4}, {3, 5}, {3, 6}, {3, 7}}},
        {-5, -5, -1, 20, {}},
        {9, 0, 20, 7, {}},
        {4, 4, 4, 4, {{4, 4}}},
        {-2, -2, 10, 10, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {1, 1, 6, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}},
        {6, 3, 1, 1, {{6, 3}, {5, 3}, {4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {-2147483647, 2, 2147483647, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
    };
    for (const auto& c : cases) {
        t_test_canvas t(8, 8, 4);
        t.canvas.Clear(0);
        t.canvas.DrawLine(c.x0, c.y0, c.x1, c.y1, 0xFFFFFF);
        EXPECT_EQ(t.Lit(), c.lit) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        EXPECT_TRUE(t.SpareBytesUntouched());
    }
}

TEST(SWCanvas, FillRectTakesCornersInEitherOrderAndClips)
{
    t_test_canvas a(6, 6, 2), b(6, 6, 2);
    a.canvas.Clear(0);
    b.canvas.Clear(0);
    // Corners are inclusive: x from 1 to 9 is cut to columns 1 to 5, y from -3 to 4 to rows 0 to
    // 4, which makes 25 pixels.
    a.canvas.FillRect(1, 4, 9, -3, 0x7FFF);
    b.canvas.FillRect(9, -3, 1, 4, 0x7FFF);
    EXPECT_EQ(a.Lit(), b.Lit());
    EXPECT_EQ(a.Lit().size(), 5u * 5u);
    EXPECT_TRUE(a.SpareBytesUntouched());
}

TEST(SWCanvas, CircleStaysOnItsRadius)
{
    t_test_canvas t(16, 16, 4);
    t.canvas.Clear(0);
    t.canvas.DrawCircle(8, 8, 5, 1);
    auto lit = t.Lit();
    EXPECT_TRUE(lit.count({13, 8}) && lit.count({3, 8}) && lit.count({8, 13}) && lit.count({8, 3}));
    for (auto [x, y] : lit) {
        // Squared distances from 16 to 36 allow a pixel to lie one off the radius of 5, room for
        // rounding to whole pixels.
        const int d2 = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        EXPECT_TRUE(d2 >= 16 && d2 <= 36) << x << "," << y;
    }
}

TEST(SWCanvas, SaveTGAWritesHeaderAndBottomUpRows)
{
    const char* path = "sw_canvas_test.tga";
    t_test_canvas four(2, 1, 4);
    four.canvas.PutPixel(0, 0, 0x00FF0000);
    four.canvas.PutPixel(1, 0, 0x000000FF);
    ASSERT_EQ(four.canvas.SaveTGA(path), 1);
    // The header is 18 bytes: type 2, then width 2 and height 1 with the low byte first, then 24
    // bits per pixel. Pixels are written as blue, green, red, so red becomes 00 00 FF; the top
    // byte of a 4-byte pixel is dropped.
    const std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0,    0, 0, 0, 2, 0, 1, 0, 24, 0,
                                           0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(ReadFile(path), expected);

    // 16-bit pixels widen each 5-bit component; the bottom row comes first.
    t_test_canvas two(1, 2, 2);
    two.canvas.PutPixel(0, 0, 0x001F);
    two.canvas.PutPixel(0, 1, 0x7FFF);
    ASSERT_EQ(two.canvas.SaveTGA(path), 1);
    std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 18u + 6u);
    // The largest 5-bit value, 31, becomes 31 * 8 = 248. White from the bottom row leads as three
    // times 248, followed by the top row's blue as 248, 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()),
              (std::vector<uint8_t>{248, 248, 248, 248, 0, 0}));

    // A 1-byte canvas gets the header only.
    t_test_canvas one(3, 3, 1);
    ASSERT_EQ(one.canvas.SaveTGA(path), 1);
    // The 18 bytes also show that saving replaces the longer file left under the same name.
    EXPECT_EQ(ReadFile(path).size(), 18u);
    std::remove(path);

    EXPECT_EQ(four.canvas.SaveTGA("no-such-folder/picture.tga"), 0);
}

TEST(SWCanvas, TextWidthsFollowTheFontTables)
{
    CSWCanvas canvas;
    // Widths are measured after formatting: "100" has three characters of 8 pixels each.
    EXPECT_EQ(canvas.GetTextWidth(0, "%d", 100), 24);
    EXPECT_EQ(canvas.GetTextWidth(2, "%s", ""), 0);
    // Least and greatest character width allowed for each font; fonts 0 and 2 have a fixed width
    // of 8.
    const int ranges[5][2] = {{8, 8}, {3, 8}, {8, 8}, {2, 6}, {4, 8}};
    for (int font = 0; font < 5; ++font) {
        const t_canvas_font& f = GetCanvasFont(font);
        EXPECT_EQ(canvas.GetFontHeight(font), 8);
        int sum = 0;
        for (const char* p = "Wil, 42!"; *p; ++p) {
            const int w = f.CharWidth(static_cast<unsigned char>(*p));
            EXPECT_GE(w, ranges[font][0]) << font << " '" << *p << "'";
            EXPECT_LE(w, ranges[font][1]) << font << " '" << *p << "'";
            sum += w;
        }
        // The format yields the very text summed above, "Wil, 42!", so the width must be the plain
        // sum, with no extra spacing.
        EXPECT_EQ(canvas.GetTextWidth(font, "%s, %d!", "Wil", 42), sum) << font;
    }
    // Proportional fonts really are proportional.
    EXPECT_LT(GetCanvasFont(1).CharWidth('i'), GetCanvasFont(1).CharWidth('W'));
}

TEST(SWCanvas, TextLineFeedMovesThirteenPixelsDown)
{
    t_test_canvas t(24, 32, 4);
    t.canvas.Clear(0);
    t.canvas.DrawText(2, 1, 0, 1, "%c\n%c", 'A', 'A');
    std::set<std::pair<int, int>> first, second;
    // Splits the pixels at row 13 and moves the lower ones up by 13, so the two letters must
    // coincide if the line feed also returns to the starting column.
    for (auto [x, y] : t.Lit())
        (y < 13 ? first : second).insert({x, y < 13 ? y : y - 13});
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    for (auto [x, y] : first) {
        EXPECT_GE(x, 3);  // bit 7 lands one pixel right of the pen
        EXPECT_LE(x, 10);
        EXPECT_GE(y, 1);
        EXPECT_LE(y, 8);
    }
    // A glyph half outside the canvas is clipped, not wrapped; a bad font index is clamped.
    t_test_canvas small(6, 6, 4);
    small.canvas.Clear(0);
    small.canvas.DrawText(-4, -4, 9, 1, "%s", "MW");
    EXPECT_TRUE(small.SpareBytesUntouched());
}

TEST(SWCanvas, MirrorsCopyTheRightParts)
{
    t_test_canvas t(4, 4, 4);
    t.canvas.Clear(0);
    t.canvas.PutPixel(0, 0, 1);
    t.canvas.PutPixel(1, 0, 2);
    t.canvas.PutPixel(0, 1, 3);
    // The top left quarter is the source. On a 4 by 4 canvas a pixel at (x, y) also goes to (3 -
    // x, y), (x, 3 - y) and (3 - x, 3 - y); so the 3 at (0,1) appears at (0,2) and (3,2).
    t.canvas.MirrorQuadrants();
    EXPECT_EQ(t.canvas.GetPixel(3, 0), 1u);
    EXPECT_EQ(t.canvas.GetPixel(2, 0), 2u);
    EXPECT_EQ(t.canvas.GetPixel(0, 3), 1u);
    EXPECT_EQ(t.canvas.GetPixel(0, 2), 3u);
    EXPECT_EQ(t.canvas.GetPixel(3, 3), 1u);
    EXPECT_EQ(t.canvas.GetPixel(3, 2), 3u);

    t_test_canvas f(3, 3, 2);
    f.canvas.Clear(0);
    f.canvas.PutPixel(1, 0, 7);
    // Rows 0 and 2 change places, so row 0 must receive the zeros of row 2 and not keep its own
    // pixels.
    f.canvas.FlipVertical();
    EXPECT_EQ(f.canvas.GetPixel(1, 2), 7u);
    EXPECT_EQ(f.canvas.GetPixel(1, 0), 0u);
    f.canvas.PutPixel(0, 1, 9);
    f.canvas.MirrorLeftToRight();
    EXPECT_EQ(f.canvas.GetPixel(2, 1), 9u);
    EXPECT_TRUE(f.SpareBytesUntouched());
}

TEST(SWCanvas, PaletteAndColourWheel)
{
    CSWCanvas canvas;
    // Starting from 5 lets the checks tell an output that was written as 0 from one left alone:
    // index 300 clears all three, index 10 does not touch them.
    float r = 5, g = 5, b = 5;
    canvas.GetPaletteEntry(300, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0.0f);
    r = g = b = 5;
    canvas.SetPaletteRamp(0, 255, 0, 0, 0, 255, 255, 255);
    canvas.GetPaletteEntry(10, &r, &g, &b);
    EXPECT_EQ(r, 5.0f);
    EXPECT_EQ(canvas.Reserved(), 0);

    // Angle 0: green sits at the middle, red and blue symmetrically around it.
    canvas.ColourFromAngle(0.0f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_FLOAT_EQ(g, 31.0f / 64.0f);
    EXPECT_FLOAT_EQ(r, 4.0f / 64.0f);
    EXPECT_FLOAT_EQ(b, 59.0f / 64.0f);
}

}  // namespace
