/*
 * Tests a font rasteriser from its metrics up to drawn text, then its UTF-8 decoding, its failure
 * cases and the rounding helper MulDiv. Most tests open a Liberation Sans font through Sans and
 * compare measured widths, glyph boxes and drawn pixels with one another, so few pixel values are
 * fixed here. Glyph positions are relative to the pen and the baseline, while DrawText takes the
 * top left corner of the text cell; the ascent links the two.
 */
#include "platform/font/glyph_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The failed check marks the test as failed but does not stop it, and the null font is still
// returned. Callers therefore need their own ASSERT before they use it.
std::unique_ptr<CGlyphFont> Sans(int em, EFontWeight weight = EFontWeight::REGULAR)
{
    std::unique_ptr<CGlyphFont> font = CGlyphFont::OpenSans(weight, em);
    EXPECT_NE(font, nullptr) << "Liberation Sans is not installed";
    return font;
}

// The bounding box of the covered pixels of a coverage buffer; width 0 when nothing is covered.
struct t_ink {
    int left = 0, top = 0, right = -1, bottom = -1;
    // right and bottom are the last covered pixels and not one past them, hence the 1: from 2 to 4
    // is a width of 3.
    int Width() const { return right - left + 1; }
};

t_ink InkOf(const std::vector<uint8_t>& pixels, int width, int height)
{
    t_ink ink{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[size_t(y) * width + x]) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

}  // namespace

TEST(GlyphFont, MetricsAtSeveralSizes)
{
    for (int em : {8, 11, 13, 16, 32}) {
        SCOPED_TRACE(em);
        auto font = Sans(em);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->GetEmHeight(), em);
        EXPECT_EQ(font->GetCellHeight(), font->GetAscent() + font->GetDescent());
        // Liberation Sans: ascent 0.905 em, descent 0.212 em, rounded up.
        EXPECT_GE(font->GetAscent() * 1000, 905 * em);
        // Together with the lower bound this allows just the rounded-up value, in thousandths of a
        // pixel. At em 16 the exact ascent is 14.48, so 15 passes while 14 and 16 fail; the
        // descent of 3.392 must give 4.
        EXPECT_LE(font->GetAscent() * 1000, 905 * em + 1000);
        EXPECT_GE(font->GetDescent() * 1000, 212 * em);
        EXPECT_LE(font->GetDescent() * 1000, 212 * em + 1000);

        // The height of a text extent is the cell height, empty texts included.
        int width = -1, height = -1;
        font->MeasureText("x", &width, &height);
        EXPECT_EQ(height, font->GetCellHeight());
        EXPECT_EQ(width, font->GetAdvance(U'x'));
        font->MeasureText("", &width, &height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, font->GetCellHeight());

        // The width of a text is the sum of its advances.
        const char* text = "Start game, Quit!";
        int sum = 0;
        // Casting single bytes to characters works because the text is plain ASCII. The sum also
        // shows that no kerning is applied between pairs.
        for (const char* c = text; *c; ++c)
            sum += font->GetAdvance(char32_t(*c));
        EXPECT_EQ(font->GetTextWidth(text), sum);
    }
}

TEST(GlyphFont, BoldIsWiderThanRegular)
{
    auto regular = Sans(16), bold = Sans(16, EFontWeight::BOLD);
    ASSERT_TRUE(regular && bold);
    EXPECT_GT(bold->GetTextWidth("Video options"), regular->GetTextWidth("Video options"));
    // The weights share one cell height, so mixing them does not change the line spacing.
    EXPECT_EQ(bold->GetCellHeight(), regular->GetCellHeight());
}

TEST(GlyphFont, GlyphCoverageStaysInsideTheCell)
{
    auto font = Sans(16);
    ASSERT_TRUE(font);
    // Chosen to reach the limits of the cell: g and j go below the baseline, the bar is tall and
    // the accented capital rises above the others.
    for (char32_t c : {U'x', U'g', U'j', U'W', U'|', U'\u00c9'}) {
        SCOPED_TRACE(uint32_t(c));
        const t_font_glyph& glyph = font->GetGlyph(c);
        ASSERT_GT(glyph.width, 0);
        ASSERT_EQ(glyph.coverage.size(), size_t(glyph.width) * glyph.height);
        // At least one pixel must be strongly covered, which rules out an empty or very faint
        // glyph.
        EXPECT_GT(*std::max_element(glyph.coverage.begin(), glyph.coverage.end()), 160);
        EXPECT_LE(glyph.top, font->GetAscent());
        // top counts rows from the baseline upwards, so height minus top is the part below the
        // baseline, and it must fit in the descent.
        EXPECT_LE(glyph.height - glyph.top, font->GetDescent());
    }
    // 'x' sits on the baseline and reaches about half the em.
    const t_font_glyph& x = font->GetGlyph(U'x');
    // Equal values mean that no row lies below the baseline.
    EXPECT_EQ(x.top, x.height);
    EXPECT_NEAR(x.height, 8, 1);
    // A space moves the pen and covers nothing.
    const t_font_glyph& space = font->GetGlyph(U' ');
    EXPECT_GT(space.advance, 0);
    EXPECT_TRUE(std::all_of(space.coverage.begin(), space.coverage.end(), [](uint8_t v) { return v == 0; }));
}

TEST(GlyphFont, DrawTextPlacesTheCellAndClipsAtTheEdges)
{
    auto font = Sans(16);
    ASSERT_TRUE(font);
    const int width = 80, height = 30;
    std::vector<uint8_t> pixels(width * height, 0);
    // The last member of the target is the distance between rows, here equal to the width.
    font->DrawText({pixels.data(), width, height, width}, 10, 5, "xx");
    t_ink ink = InkOf(pixels, width, height);
    const t_font_glyph& x = font->GetGlyph(U'x');
    EXPECT_EQ(ink.left, 10 + x.left);
    // The baseline is at row 5 plus the ascent, and the lowest row of an x is the one just above
    // it. With an ascent of 15 that is row 19.
    EXPECT_EQ(ink.bottom, 5 + font->GetAscent() - 1);
    EXPECT_EQ(ink.top, 5 + font->GetAscent() - x.top);
    // The second x starts one advance after the first, and its last column is left + width - 1
    // from there.
    EXPECT_EQ(ink.right, 10 + x.advance + x.left + x.width - 1);

    // Text hanging over every edge writes only inside the target (the sanitizers watch the rest).
    std::vector<uint8_t> small(8 * 6, 0);
    // The positions cross the left, top, right and bottom edges of an 8 x 6 target. The buffer is
    // not cleared in between, so the check below asks that some of the four calls drew something.
    for (auto [px, py] : {std::pair{-6, -6}, {4, 2}, {-3, 3}, {5, -10}})
        font->DrawText({small.data(), 8, 6, 8}, px, py, "WWj|");
    EXPECT_GT(InkOf(small, 8, 6).Width(), 0);
}

TEST(GlyphFont, TextIsUtf8WithStrayBytesTakenAsLatin1)
{
    // A byte that does not belong to a valid sequence is taken alone, and decoding goes on with
    // the next byte. In the windows-1252 case 0xE9 would start a three-byte form, but the t after
    // it is no continuation byte. The sequence cut short must not be read past the terminator.
    struct t_case {
        const char* text;
        std::vector<char32_t> characters;
    };
    const t_case cases[] = {
        {"ab", {U'a', U'b'}},
        {"\xc3\xa9t\xc3\xa9", {U'\u00e9', U't', U'\u00e9'}},
        {"\xe2\x82\xac", {U'\u20ac'}},
        {"\xf0\x9f\x98\x80", {U'\U0001f600'}},
        {"\xe9t\xe9", {U'\u00e9', U't', U'\u00e9'}},     // windows-1252 text
        {"\xc0\xaf", {U'\u00c0', U'\u00af'}},             // overlong form
        {"\xed\xa0\x80", {U'\u00ed', U'\u00a0', U'\u0080'}},  // surrogate
        {"\xe2\x82", {U'\u00e2', U'\u0082'}},             // cut short at the end
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char32_t> decoded;
        const char* cursor = c.text;
        // NextCharacter moves the cursor past what it decoded and returns 0 at the end of the
        // text, which ends the loop.
        while (char32_t character = CGlyphFont::NextCharacter(&cursor))
            decoded.push_back(character);
        EXPECT_EQ(decoded, c.characters);
    }
    auto font = Sans(16);
    ASSERT_TRUE(font);
    // Measuring uses the same decoding: two bytes count as one character with one advance.
    EXPECT_EQ(font->GetTextWidth("\xc3\xa9"), font->GetAdvance(U'\u00e9'));
}

TEST(GlyphFont, AMissingFileOrABadSizeGivesNoFont)
{
    EXPECT_EQ(CGlyphFont::Open("/nonexistent/NoSuchFont.ttf", 12), nullptr);
    // This path names a text file and not a font, so opening has to fail on the content.
    EXPECT_EQ(CGlyphFont::Open(CORVANE_SOURCE_DIR "/README.md", 12), nullptr);
    EXPECT_EQ(CGlyphFont::OpenSans(EFontWeight::REGULAR, 0), nullptr);
    EXPECT_EQ(CGlyphFont::OpenSans(EFontWeight::BOLD, -11), nullptr);
}

TEST(GlyphFont, MulDivRoundsHalvesAwayFromZero)
{
    struct t_case {
        int value, numerator, denominator, expected;
    };
    // 8 * 96 / 72 is 10.67 and gives 11, while 10 * 96 / 72 is 13.33 and gives 13. Halves move
    // away from zero on both sides: 1.5 to 2, -1.5 to -2 and -3.5 to -4. A denominator of 0
    // returns -1 instead of dividing.
    const t_case cases[] = {
        {8, 96, 72, 11}, {10, 96, 72, 13}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {5, 6, 4, 8},
        {1, 1, 3, 0},    {2, 1, 3, 1},     {7, -1, 2, -4}, {1, 1, 0, -1},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(MulDiv(c.value, c.numerator, c.denominator), c.expected)
            << c.value << " * " << c.numerator << " / " << c.denominator;
    // The product is taken in 64 bits.
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);
    // Matches the first case of the table, 8 * 96 / 72 rounded to 11.
    EXPECT_EQ(PointsToEmHeight(8), 11);
}
