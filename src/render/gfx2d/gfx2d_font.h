// The proportional fonts of the 2-D layer: a texture of glyphs and the
// charset that places them. The charset file is a text token file read with
// the generic text lexer (blanks and line ends separate tokens, "//" and "#"
// start comments): one INTEGER (the glyph count, not used), then per glyph an
// INTEGER character code and five numbers: advance (the glyph's width at a
// size of 1), u0, v0, u1, v1 (its rectangle in the texture). Glyphs keep the
// file's order; the index table is as long as the highest code plus one, and
// a repeated code points at its last glyph. A code that the font does not
// define (or one beyond the table) draws glyph 0.
#pragma once

#include "render/render_types.h"

#include <cstdint>
#include <vector>

class CIStream;

struct t_glyph {
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    float advance = 0.0f;
    uint16_t code = 0;
};

struct t_font {
    TexHandle texture = 0;
    std::vector<t_glyph> glyphs;    // at least one
    std::vector<uint16_t> index;    // character code → glyph
};

// Reads a charset from the stream's current lexer into the font's glyphs and index → 1; 0 (the
// font unchanged) for a token that does not fit, a code outside 0-65535, or no glyph at all.
int ReadFontCharset(CIStream* stream, t_font* font);

// The glyph of a character code (glyph 0 for one the font does not define).
inline const t_glyph& FontGlyph(const t_font& font, uint32_t code)
{
    return font.glyphs[code < font.index.size() ? font.index[code] : 0];
}
