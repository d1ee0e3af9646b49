// Where the dialog layer's conventions live: dialog units and their base
// units, the pixel sizes of the parts of each control, and the colours of
// the classic Windows look the launcher was drawn in. A reader who asks
// "how tall is a drop-down list's field?" finds the answer here.
#pragma once

#include <cstdint>

#include "platform/font/glyph_font.h"

// A rectangle in dialog units (horizontal: a quarter of the base unit, vertical: an eighth).
struct t_dialog_rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A rectangle in pixels of the dialog's client area.
struct t_pixel_rect {
    int x = 0, y = 0, width = 0, height = 0;

    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    // The rectangle shrunk by d pixels on every side.
    t_pixel_rect Inset(int d) const { return {x + d, y + d, width - 2 * d, height - 2 * d}; }
    t_pixel_rect Intersect(const t_pixel_rect& other) const;
};

// Dialog base units: the font's average character width and its cell height.
struct t_base_units {
    int x = 0;
    int y = 0;
};

// The base units of a font: half of (the width of the 52 Latin letters / 26, plus one), and the cell height.
t_base_units BaseUnitsOfFont(CGlyphFont& font);

// Converts dialog units to pixels with one pair of base units.
class CDialogUnits {
public:
    CDialogUnits() = default;
    explicit CDialogUnits(t_base_units base) : m_base(base) {}

    t_base_units GetBase() const { return m_base; }
    int ToPixelsX(int units) const { return MulDiv(units, m_base.x, 4); }
    int ToPixelsY(int units) const { return MulDiv(units, m_base.y, 8); }
    // The corners are converted, so adjoining rectangles stay adjoining.
    t_pixel_rect ToPixels(const t_dialog_rect& rect) const;

private:
    t_base_units m_base = {6, 13};
};

// Pixel sizes of the controls' parts, from the dialog font's cell height.
struct t_control_metrics {
    int combo_field_height = 0;  // the closed drop-down list
    int list_item_height = 0;    // one line of its open list
    int combo_button_width = 17;  // the arrow button at the field's right
    int scroll_bar_width = 17;    // the open list's scroll bar, when the items do not all fit
    int check_box_size = 13;
    int check_text_gap = 4;  // between the box and its text
    int text_margin = 2;     // between a frame and the text inside it

    static t_control_metrics ForCellHeight(int cell_height);
};

// Colours (0xRRGGBB) of the look.
namespace dialog_colour {
constexpr uint32_t kFace = 0xF0F0F0;          // dialog and button background
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kDisabledText = 0x6D6D6D;
constexpr uint32_t kField = 0xFFFFFF;         // the inside of fields, lists and check boxes
constexpr uint32_t kHighlight = 0x0078D7;     // the chosen line of an open list
constexpr uint32_t kHighlightText = 0xFFFFFF;
constexpr uint32_t kLight = 0xFFFFFF;         // lit edge of raised frames
constexpr uint32_t kShadow = 0xA0A0A0;        // shaded edge
constexpr uint32_t kDarkShadow = 0x696969;    // outer shaded edge of buttons
constexpr uint32_t kScrollTrack = 0xE6E6E6;
constexpr uint32_t kScrollThumb = 0xC2C2C2;
}  // namespace dialog_colour
