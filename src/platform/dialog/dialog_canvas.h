// The software drawing surface of a dialog: 32-bit pixels 0x00RRGGBB, rows
// top-down, with the few primitives the controls are drawn from (filled and
// framed rectangles, dotted focus frames, pictures and anti-aliased text).
// Every primitive clips to the canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dialog/dialog_conventions.h"

class CGlyphFont;

class CDialogCanvas {
public:
    // Makes a canvas of the size filled with one colour.
    void Resize(int width, int height, uint32_t colour);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const uint32_t* GetPixels() const { return m_pixels.data(); }
    t_pixel_rect Bounds() const { return {0, 0, m_width, m_height}; }
    // The pixel's colour; 0 outside the canvas.
    uint32_t GetPixel(int x, int y) const;

    void SetPixel(int x, int y, uint32_t colour);
    void FillRect(const t_pixel_rect& rect, uint32_t colour);
    // A one-pixel frame just inside the rectangle.
    void FrameRect(const t_pixel_rect& rect, uint32_t colour);
    // A one-pixel frame with its top and left edges in one colour and its bottom and right in another.
    void EdgeRect(const t_pixel_rect& rect, uint32_t top_left, uint32_t bottom_right);
    // A frame of every other pixel, as keyboard focus is shown.
    void DottedFrame(const t_pixel_rect& rect, uint32_t colour);
    // Copies width x height pixels (0x..RRGGBB, the top byte ignored) with their top-left corner at (x, y).
    void Blit(const uint32_t* pixels, int width, int height, int x, int y);
    // Draws one line of text with its cell's top-left corner at (x, y), blended by the glyphs'
    // coverage, inside the clip rectangle only.
    void DrawText(CGlyphFont& font, int x, int y, const char* text, uint32_t colour, const t_pixel_rect& clip);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};
