// Arbitrary bytes read as a 2-D layer charset through the text lexer (and
// through the binarized reader): any input gives a font whose index table
// only points at its own glyphs, or none.
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "render/gfx2d/gfx2d_font.h"

#include <cstdint>
#include <cstdio>

namespace {

void Check(const t_font& font, int read)
{
    if (!read)
        return;
    bool sound = !font.glyphs.empty() && font.index.size() <= 65536;
    for (uint16_t glyph : font.index)
        sound = sound && glyph < font.glyphs.size();
    for (const t_glyph& glyph : font.glyphs)
        sound = sound && glyph.code < font.index.size();
    if (!sound) {
        fprintf(stderr, "a charset gave a font that points outside its glyphs\n");
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    CTextLexer lexer(CTextLexer::EXTENDED);
    stream.OpenSource("fuzz.tab", &source, &lexer, 0);
    t_font text;
    Check(text, ReadFontCharset(&stream, &text));

    source.Rewind();
    CBinLexer bin(CTextLexer::EXTENDED);
    stream.OpenSource("fuzz.tab", &source, &bin, 1);
    t_font binarized;
    Check(binarized, ReadFontCharset(&stream, &binarized));
    return 0;
}
