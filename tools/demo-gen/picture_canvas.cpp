/*
 * Gives the picture recipes their drawing primitives on CSWCanvas. NewPicture must create the
 * pixels before AttachCanvas, which hands the canvas the level's own pointer, pitch and size, so
 * drawing lands straight in the picture. Text takes two steps: DrawTextMask renders it into a
 * scratch buffer, and PaintMask enlarges the result onto a picture.
 */
#include "picture_canvas.h"

#include <algorithm>

void NewPicture(int width, int height, uint32_t fill, CImage* picture)
{
    picture->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), D3DFMT_A8R8G8B8);
    CSWCanvas canvas;
    AttachCanvas(picture, &canvas);
    canvas.FillRect(0, 0, width - 1, height - 1, fill);
}

void AttachCanvas(CImage* picture, CSWCanvas* canvas)
{
    t_image_level& level = picture->Level(0, 0);
    canvas->Attach(level.data.data(), static_cast<int>(level.pitch), static_cast<int>(level.width),
                   static_cast<int>(level.height), 4);
}

void DrawFrame(CSWCanvas* canvas, int x0, int y0, int x1, int y1, int px, uint32_t colour)
{
    // A width of 0, the recipes' default border, would give FillRect an end before its start.
    if (px <= 0)
        return;
    // The corners are inclusive, hence the -1: y0 = 0 and px = 3 fill rows 0 to 2.
    canvas->FillRect(x0, y0, x1, y0 + px - 1, colour);
    canvas->FillRect(x0, y1 - px + 1, x1, y1, colour);
    canvas->FillRect(x0, y0, x0 + px - 1, y1, colour);
    canvas->FillRect(x1 - px + 1, y0, x1, y1, colour);
}

t_text_mask DrawTextMask(int font, const char* text)
{
    CSWCanvas canvas;
    const int advance = canvas.GetTextWidth(font, "%s", text);
    const int height = canvas.GetFontHeight(font);
    // Room for glyphs that reach past their advance, and a spare row: the
    // canvas clips a glyph that touches its last row or column.
    const int room = advance + 9;
    std::vector<uint32_t> pixels(static_cast<size_t>(room) * (height + 1), 0);
    canvas.Attach(pixels.data(), room * 4, room, height + 1, 4);
    canvas.DrawText(0, 0, font, 1, "%s", text);
    int width = advance;
    // Widens the mask for a glyph reaching past the advance; the spare row is left out.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < room; ++x)
            if (pixels[static_cast<size_t>(y) * room + x])
                width = std::max(width, x + 1);
    t_text_mask mask;
    mask.width = width;
    mask.height = height;
    mask.lit.resize(static_cast<size_t>(width) * height);
    // Repacks the rows, since the buffer's are room pixels long and the mask's only width.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.lit[static_cast<size_t>(y) * width + x] = pixels[static_cast<size_t>(y) * room + x] ? 1 : 0;
    return mask;
}

void PaintMask(CImage* picture, const t_text_mask& mask, int x, int y, int scale, uint32_t colour)
{
    CSWCanvas canvas;
    AttachCanvas(picture, &canvas);
    for (int my = 0; my < mask.height; ++my)
        for (int mx = 0; mx < mask.width; ++mx)
            if (mask.Lit(mx, my))
                canvas.FillRect(x + mx * scale, y + my * scale, x + (mx + 1) * scale - 1, y + (my + 1) * scale - 1,
                                colour);
}
