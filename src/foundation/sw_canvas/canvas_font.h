// The five built-in 8x8 bitmap fonts of the software canvas. Fonts 0 and 2
// are the same fixed-width font (advance 8); fonts 1, 3 and 4 are
// proportional with character widths of 3-8, 2-6 and 4-8 pixels.
#pragma once

#include <cstdint>

struct t_canvas_font {
    int advance;                // pixels per character, -1 for proportional fonts
    int height;                 // 8
    int bytes_per_glyph;        // 8: one byte per row, bit 7 the leftmost pixel
    const uint8_t* widths;      // 256 character widths, null for fixed-width fonts
    const uint8_t (*glyphs)[8]; // 256 glyphs

    // Width of one character in pixels.
    int CharWidth(unsigned char c) const { return widths ? widths[c] : advance; }
};

inline constexpr int c_canvas_font_count = 5;

// The font of the index; the index must lie in 0 to 4.
const t_canvas_font& GetCanvasFont(int index);
