/*
 * Does the arithmetic that turns a font and dialog units into pixel sizes and places.
 */
#include "platform/dialog/dialog_conventions.h"

#include <algorithm>

#include "platform/font/glyph_font.h"

t_pixel_rect t_pixel_rect::Intersect(const t_pixel_rect& other) const
{
    int left = std::max(x, other.x), top = std::max(y, other.y);
    int right = std::min(Right(), other.Right()), bottom = std::min(Bottom(), other.Bottom());
    // Rectangles that do not meet give a zero width or height, never a negative one.
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

t_base_units BaseUnitsOfFont(CGlyphFont& font)
{
    int letters = font.GetTextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer steps: 312 pixels of letters give 312 / 26 = 12, then (12 + 1) / 2 = 6.
    return {(letters / 26 + 1) / 2, font.GetCellHeight()};
}

t_pixel_rect CDialogUnits::ToPixels(const t_dialog_rect& rect) const
{
    int left = ToPixelsX(rect.x), top = ToPixelsY(rect.y);
    // Sizes are differences of converted edges, so equal unit widths may differ by a pixel. At
    // base 6, two adjoining one-unit columns share 3 pixels as 1 and 2.
    return {left, top, ToPixelsX(rect.x + rect.width) - left, ToPixelsY(rect.y + rect.height) - top};
}

t_control_metrics t_control_metrics::ForCellHeight(int cell_height)
{
    t_control_metrics metrics;
    // A field is the text line with a 3-pixel sunken border and a pixel of air above and below.
    metrics.combo_field_height = cell_height + 8;
    metrics.list_item_height = cell_height + 2;
    return metrics;
}
