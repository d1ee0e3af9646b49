/*
 * Draws into one row-major pixel buffer that Resize allocates; until then the canvas is 0 x 0 and
 * drawing has no effect. Rectangles and frames end in FillRect or SetPixel, which do the clipping,
 * while pictures and text cut their own area against Bounds before they touch the buffer.
 */
#include "platform/dialog/dialog_canvas.h"

#include <algorithm>

#include "platform/font/glyph_font.h"

namespace {

// The colour between background and foreground at the given coverage (0..255).
uint32_t Blend(uint32_t background, uint32_t foreground, uint32_t coverage)
{
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t b = (background >> shift) & 0xFF, f = (foreground >> shift) & 0xFF;
        // Adding 127 rounds the division to nearest: background 240, foreground 0 and coverage 128
        // give (240 * 127 + 127) / 255 = 120. Coverage 0 and 255 give exactly the background and
        // the foreground.
        uint32_t mixed = (b * (255 - coverage) + f * coverage + 127) / 255;
        result |= mixed << shift;
    }
    return result;
}

}  // namespace

void CDialogCanvas::Resize(int width, int height, uint32_t colour)
{
    // Negative sizes become 0, so the buffer length matches Bounds. The old picture is discarded,
    // and pointers from GetPixels may no longer hold.
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_pixels.assign(size_t(m_width) * size_t(m_height), colour);
}

uint32_t CDialogCanvas::GetPixel(int x, int y) const
{
    return Bounds().Contains(x, y) ? m_pixels[size_t(y) * m_width + x] : 0;
}

void CDialogCanvas::SetPixel(int x, int y, uint32_t colour)
{
    if (Bounds().Contains(x, y))
        m_pixels[size_t(y) * m_width + x] = colour;
}

void CDialogCanvas::FillRect(const t_pixel_rect& rect, uint32_t colour)
{
    t_pixel_rect area = rect.Intersect(Bounds());
    for (int y = area.y; y < area.Bottom(); ++y)
        std::fill_n(m_pixels.begin() + ptrdiff_t(y) * m_width + area.x, area.width, colour);
}

void CDialogCanvas::FrameRect(const t_pixel_rect& rect, uint32_t colour)
{
    EdgeRect(rect, colour, colour);
}

void CDialogCanvas::EdgeRect(const t_pixel_rect& rect, uint32_t top_left, uint32_t bottom_right)
{
    // Without this test an empty rectangle would still draw, because the edges below are given a
    // thickness of 1 themselves.
    if (rect.width <= 0 || rect.height <= 0)
        return;
    FillRect({rect.x, rect.y, rect.width, 1}, top_left);
    FillRect({rect.x, rect.y, 1, rect.height}, top_left);
    // Drawn after the top and left edges, so the top-right and bottom-left corners take the
    // bottom_right colour.
    FillRect({rect.x, rect.Bottom() - 1, rect.width, 1}, bottom_right);
    FillRect({rect.Right() - 1, rect.y, 1, rect.height}, bottom_right);
}

void CDialogCanvas::DottedFrame(const t_pixel_rect& rect, uint32_t colour)
{
    for (int x = rect.x; x < rect.Right(); x += 2) {
        SetPixel(x, rect.y, colour);
        SetPixel(x, rect.Bottom() - 1, colour);
    }
    for (int y = rect.y; y < rect.Bottom(); y += 2) {
        SetPixel(rect.x, y, colour);
        SetPixel(rect.Right() - 1, y, colour);
    }
}

void CDialogCanvas::Blit(const uint32_t* pixels, int width, int height, int x, int y)
{
    t_pixel_rect area = t_pixel_rect{x, y, width, height}.Intersect(Bounds());
    for (int row = area.y; row < area.Bottom(); ++row) {
        // The source keeps its full width as row stride and skips what was clipped: with x = -3,
        // area.x is 0 and each row starts at source column 3.
        const uint32_t* source = pixels + size_t(row - y) * width + (area.x - x);
        uint32_t* dest = m_pixels.data() + size_t(row) * m_width + area.x;
        for (int column = 0; column < area.width; ++column)
            dest[column] = source[column] & 0xFFFFFF;
    }
}

void CDialogCanvas::DrawText(CGlyphFont& font, int x, int y, const char* text, uint32_t colour,
                             const t_pixel_rect& clip)
{
    // Glyphs may reach a little past their advances at either end.
    int overhang = font.GetEmHeight();
    // The clipped box sizes the coverage buffer, so text mostly out of view costs little.
    t_pixel_rect box = t_pixel_rect{x - overhang, y, font.GetTextWidth(text) + 2 * overhang, font.GetCellHeight()}
                           .Intersect(clip)
                           .Intersect(Bounds());
    if (box.width <= 0 || box.height <= 0)
        return;
    std::vector<uint8_t> coverage(size_t(box.width) * size_t(box.height), 0);
    // The pen position is relative to the box, and may be negative when the clip cuts off the
    // start of the text.
    font.DrawText({coverage.data(), box.width, box.height, box.width}, x - box.x, y - box.y, text);
    for (int row = 0; row < box.height; ++row) {
        const uint8_t* source = coverage.data() + size_t(row) * box.width;
        uint32_t* dest = m_pixels.data() + size_t(box.y + row) * m_width + box.x;
        for (int column = 0; column < box.width; ++column)
            if (source[column])
                dest[column] = Blend(dest[column], colour, source[column]);
    }
}
