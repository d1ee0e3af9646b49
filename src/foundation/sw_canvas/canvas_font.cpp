/*
 * Binds each font index to its glyph rows and character widths; the lookup does not check the
 * index, so callers must clamp or validate it first.
 */
#include "foundation/sw_canvas/canvas_font.h"

#include "foundation/sw_canvas/canvas_font_data.h"

namespace {

const t_canvas_font c_canvas_fonts[c_canvas_font_count] = {
    {8, 8, 8, nullptr, c_font_fixed_glyphs},
    {-1, 8, 8, c_font_sans_widths, c_font_sans_glyphs},
    {8, 8, 8, nullptr, c_font_fixed_glyphs},
    {-1, 8, 8, c_font_small_widths, c_font_small_glyphs},
    {-1, 8, 8, c_font_bold_widths, c_font_bold_glyphs},
};

}  // namespace

const t_canvas_font& GetCanvasFont(int index)
{
    return c_canvas_fonts[index];
}
