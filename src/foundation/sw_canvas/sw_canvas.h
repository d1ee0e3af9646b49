// CSWCanvas: draws into a caller-owned pixel buffer in main memory without
// the graphics device (pixels, clipped lines, rectangles, circles, text in
// the built-in 8x8 fonts, mirror operations) and saves the picture as an
// uncompressed 24-bit TGA file. Used to dump 2-D layouts as pictures.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CSWCanvas : public CBaseObject {
public:
    // The preset colours Attach fills in for the buffer's pixel format.
    enum EColour {
        COLOUR_WHITE, COLOUR_YELLOW, COLOUR_BLUE, COLOUR_CYAN, COLOUR_MAGENTA,
        COLOUR_GREEN, COLOUR_RED, COLOUR_BLACK, COLOUR_GREY, COLOUR_COUNT
    };

    CSWCanvas();
    ~CSWCanvas() override = default;

    // Palette entry 0-255 is reset to 0 in all three forms; the colour is not kept.
    virtual void SetPaletteEntry(int index, float r, float g, float b);
    // Writes 0 to the outputs for an index outside 0-255; leaves them as they are otherwise.
    virtual void GetPaletteEntry(int index, float* r, float* g, float* b);
    // SetPaletteEntry for first..last with components from (r0,g0,b0) to (r1,g1,b1), divided by 255.
    virtual void SetPaletteRamp(int first, int last, int r0, int g0, int b0, int r1, int g1, int b1);
    // Reserved slot; returns 0.
    virtual int Reserved() { return 0; }
    // A colour wheel: three phase-shifted sines of the angle, in steps of 1/64.
    virtual void ColourFromAngle(float angle, float amplitude, float brightness, float* r, float* g,
                                 float* b);
    // Clipped line, both end points drawn.
    virtual void DrawLine(int x0, int y0, int x1, int y1, uint32_t colour);
    // Midpoint circle through PutPixel.
    virtual void DrawCircle(int cx, int cy, int radius, uint32_t colour);
    // Writes the pixel when it lies inside the clip rectangle.
    virtual void PutPixel(int x, int y, uint32_t colour);
    // Fills the rectangle between the corners (any order, inclusive), clipped.
    virtual void FillRect(int x0, int y0, int x1, int y1, uint32_t colour);
    // Fills the whole buffer.
    virtual void Clear(uint32_t colour);
    // Formats (1024 bytes at most) and draws the text; a line feed starts a new line 13 pixels lower.
    virtual void DrawText(int x, int y, int font, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    // Height of the font (8); the font must lie in 0 to 4.
    virtual int GetFontHeight(int font);
    // Width in pixels of the formatted text in the font (0 to 4).
    virtual int GetTextWidth(int font, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Copies the top-left quarter mirrored into the other three.
    virtual void MirrorQuadrants();
    // Turns the picture upside down.
    virtual void FlipVertical();
    // Copies the left half of every row mirrored onto the right half.
    virtual void MirrorLeftToRight();
    // Draws into the buffer (1, 2 or 4 bytes per pixel) from now on; the buffer stays the caller's.
    virtual void Attach(void* buffer, int pitch, int width, int height, int bytes_per_pixel);
    // Writes the picture as an uncompressed 24-bit TGA file; 1 on success, 0 on failure.
    virtual int SaveTGA(const char* path);

    // The pixel value, 0 outside the clip rectangle.
    uint32_t GetPixel(int x, int y) const;
    // A preset colour as a pixel value of the attached buffer.
    uint32_t GetColour(EColour colour) const { return m_colours[colour]; }

private:
    struct t_palette_entry {
        uint8_t index;
        uint16_t pixel16;
        uint32_t pixel32;
    };

    bool InsideClip(int x, int y) const
    {
        return x >= m_clip_min_x && x <= m_clip_max_x && y >= m_clip_min_y && y <= m_clip_max_y;
    }
    uint8_t* PixelAddress(int x, int y) const
    {
        return m_buffer + static_cast<long>(y) * m_pitch + static_cast<long>(x) * m_bytes_per_pixel;
    }
    void WritePixel(int x, int y, uint32_t colour);
    uint32_t ReadPixel(int x, int y) const;
    void CopyPixel(int from_x, int from_y, int to_x, int to_y);
    void DrawFormatted(int x, int y, int font, uint32_t colour, const char* text);
    void DrawGlyph(int x, int y, uint32_t colour, unsigned char c, int font);

    t_palette_entry m_palette[256] = {};
    uint32_t m_colours[COLOUR_COUNT] = {};
    uint8_t* m_buffer = nullptr;
    int m_pitch = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytes_per_pixel = 0;
    int m_clip_min_x = 0, m_clip_min_y = 0, m_clip_max_x = -1, m_clip_max_y = -1;
};
