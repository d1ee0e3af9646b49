// Drawing helpers of the picture recipes: A8R8G8B8 pictures that the
// foundation's software canvas draws into, and texts in the canvas fonts
// enlarged by whole factors.
#pragma once

#include "foundation/sw_canvas/sw_canvas.h"
#include "platform/image/image.h"

#include <cstdint>
#include <vector>

// A picture of the size filled with the colour (0xAARRGGBB).
void NewPicture(int width, int height, uint32_t fill, CImage* picture);

// Points the canvas at the picture's pixels (the picture must outlive its use).
void AttachCanvas(CImage* picture, CSWCanvas* canvas);

// A frame px pixels wide just inside the rectangle (corners inclusive).
void DrawFrame(CSWCanvas* canvas, int x0, int y0, int x1, int y1, int px, uint32_t colour);

// A text drawn by the canvas in one of its fonts at its own size: the lit
// pixels, as wide as the font's advance or, where a glyph overhangs, its
// rightmost lit pixel, and as tall as the font.
struct t_text_mask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> lit;  // row-major, 1 for a lit pixel

    bool Lit(int x, int y) const { return lit[static_cast<size_t>(y) * width + x] != 0; }
};
t_text_mask DrawTextMask(int font, const char* text);

// Paints the mask's lit pixels with the top-left corner at (x, y), each as a
// block of scale x scale pixels, clipped to the picture.
void PaintMask(CImage* picture, const t_text_mask& mask, int x, int y, int scale, uint32_t colour);
