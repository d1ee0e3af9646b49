// Raw glyph and width tables of the canvas fonts (generated data).
#pragma once

#include <cstdint>

extern const uint8_t c_font_fixed_glyphs[256][8];
extern const uint8_t c_font_sans_glyphs[256][8];
extern const uint8_t c_font_sans_widths[256];
extern const uint8_t c_font_small_glyphs[256][8];
extern const uint8_t c_font_small_widths[256];
extern const uint8_t c_font_bold_glyphs[256][8];
extern const uint8_t c_font_bold_widths[256];
