// The 2-D layer's charset reader.
#include "render/gfx2d/gfx2d_font.h"

#include "foundation/io/istream.h"

#include <algorithm>
#include <limits>

namespace {

// Glyphs a charset may hold: their indices are kept in 16 bits.
constexpr size_t kMaxGlyphs = size_t(std::numeric_limits<uint16_t>::max()) + 1;

// The stream's next token as a number: its kind and, for INTEGER, REAL and REALD, its value. A
// text the token carries is freed.
int NextNumber(CIStream* stream, double* value)
{
    CToken token = stream->NextToken();
    const int kind = token.kind;
    *value = token.Number();
    token.Clear();
    return kind;
}

bool IsNumber(int kind) { return kind == TK_INTEGER || kind == TK_REAL || kind == TK_REALD; }

} // namespace

int ReadFontCharset(CIStream* stream, t_font* font)
{
    double value = 0.0;
    if (NextNumber(stream, &value) != TK_INTEGER)
        return 0;
    std::vector<t_glyph> glyphs;
    uint16_t highest = 0;
    for (;;) {
        double code = 0.0;
        const int kind = NextNumber(stream, &code);
        if (kind == TK_EOF)
            break;
        if (kind != TK_INTEGER || code < 0.0 || code > std::numeric_limits<uint16_t>::max() ||
            glyphs.size() == kMaxGlyphs)
            return 0;
        double values[5];
        for (double& number : values) {
            if (!IsNumber(NextNumber(stream, &number)))
                return 0;
        }
        t_glyph glyph;
        glyph.advance = float(values[0]);
        glyph.u0 = float(values[1]);
        glyph.v0 = float(values[2]);
        glyph.u1 = float(values[3]);
        glyph.v1 = float(values[4]);
        glyph.code = uint16_t(code);
        glyphs.push_back(glyph);
        highest = std::max(highest, glyph.code);
    }
    if (glyphs.empty())
        return 0;
    std::vector<uint16_t> index(size_t(highest) + 1, 0);
    for (size_t i = 0; i < glyphs.size(); ++i)
        index[glyphs[i].code] = uint16_t(i);
    font->glyphs = std::move(glyphs);
    font->index = std::move(index);
    return 1;
}
