// The 2-D layer's charset reader: the glyph table and index of good files,
// and every kind of token that refuses a font.
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "render/gfx2d/gfx2d_font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads the text as a charset → ReadFontCharset's answer.
int ReadCharset(const std::string& text, t_font* font)
{
    // The source is given the characters of the caller's string, which stays alive until the
    // reader returns. The lexer is pushed before the reader asks the stream for its tokens.
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("font.tab", &source, nullptr, 0);
    stream.PushLexer(&g_TextLexer);
    return ReadFontCharset(&stream, font);
}

TEST(FontCharset, GlyphsKeepTheirOrderAndTheIndexReachesTheHighestCode)
{
    // Both comment styles are mixed into the data, and code 66 appears twice, first and last, with
    // advances 0.75 and 2, so that order and look-up can be told apart.
    t_font font;
    ASSERT_EQ(ReadCharset("// count, then code advance u0 v0 u1 v1\n"
                          "3\n"
                          "66 0.75 0.5 0 1 0.25   # B\n"
                          "65 1 0 0 0.5 0.25\n"
                          "66 2 0 0.5 1 1\n",
                          &font),
              1);
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(font.glyphs[0].code, 66);
    EXPECT_EQ(font.glyphs[1].advance, 1.0f);
    EXPECT_EQ(font.glyphs[0].u0, 0.5f);
    EXPECT_EQ(font.glyphs[0].v1, 0.25f);
    // The index is addressed by the code itself, so its size is the highest code plus one: 66 + 1
    // = 67.
    EXPECT_EQ(font.index.size(), 67u);
    EXPECT_EQ(FontGlyph(font, 'A').code, 65);
    EXPECT_EQ(FontGlyph(font, 'B').advance, 2.0f) << "a repeated code points at its last glyph";
    EXPECT_EQ(&FontGlyph(font, 'C'), &font.glyphs[0]) << "beyond the table";
    EXPECT_EQ(&FontGlyph(font, '0'), &font.glyphs[0]) << "in the table without a glyph";
    EXPECT_EQ(&FontGlyph(font, 0x10000), &font.glyphs[0]);

    // Reading into the same font again replaces its table. 65535 is the highest code accepted,
    // which gives 65536 index entries; the next code up is refused in the test below.
    EXPECT_EQ(ReadCharset("1 65535 1 0 0 1 1", &font), 1);
    EXPECT_EQ(font.index.size(), 65536u);
}

TEST(FontCharset, TokensThatDoNotFitRefuseTheFont)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"2", "no glyph"},
        {"font 65 1 0 0 1 1", "the first token is no INTEGER"},
        {"1.5 65 1 0 0 1 1", "the first token is a REAL"},
        {"1 65 1 0 0 1", "a glyph cut short"},
        {"1 65 1 0 0 1 \"x\"", "a string for a number"},
        {"1 65 1 0 0 1 one", "an identifier for a number"},
        {"1 65.0 1 0 0 1 1", "a REAL code"},
        {"1 \"A\" 1 0 0 1 1", "a string code"},
        {"1 65536 1 0 0 1 1", "a code beyond 16 bits"},
        {"1 -1 1 0 0 1 1", "a negative code"},
        {"1 { 1 0 0 1 1", "a brace"},
    };
    for (const auto& c : cases) {
        t_font font;
        // The mark shows that a refusal leaves the texture field alone, while glyphs read before
        // the bad token must not stay behind. A new font for each case keeps one result from
        // hiding another.
        font.texture = 7;
        EXPECT_EQ(ReadCharset(c.text, &font), 0) << c.why;
        EXPECT_TRUE(font.glyphs.empty()) << c.why;
        EXPECT_EQ(font.texture, 7u);
    }
}

} // namespace
