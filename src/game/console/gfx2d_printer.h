// The 2-D layer as the console draws with it. IGFX2DConsole adds to the line
// editor's text operations (IGFX2DPrint) what the console needs besides: the
// virtual screen, its background rectangle, plain and 16-bit text and the
// text batch. CGFX2DPrinter answers both over the render device's 2-D layer
// (CGFX2D); the console tests put a recorder in its place.
#pragma once

#include "game/game_imports.h"

#include <cstdint>

class CGFX2D;

class IGFX2DConsole : public IGFX2DPrint {
public:
    // The output size (0, 0: the device's screen size) of the virtual screen.
    virtual void SetResolution(int width, int height) = 0;
    // The virtual screen's width.
    virtual float GetWidth() = 0;
    // A rectangle in the colour, no texture.
    virtual void Rect(float x, float y, float width, float height, uint32_t colour) = 0;
    // A rectangle with the texture of stage 0, coordinates (u0, v0) to (u1, v1), in the colour.
    virtual void TexRect(float x, float y, float u0, float v0, float u1, float v1, float width, float height,
                         uint32_t colour) = 0;
    // A text batch with the default font.
    virtual void BeginTextRendering() = 0;
    virtual void EndTextRendering() = 0;
    // The text as it stands (not a format), in the colour only.
    virtual void PrintText(uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                           const char* text) = 0;
    // The 16-bit text as it stands, with a shadow as PrintWithShadow draws it.
    virtual void PrintWithShadowW(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                                  float glyph_height, const char16_t* text) = 0;
    // Draws what is queued → 1.
    virtual int Commit() = 0;
};

class CGFX2DPrinter final : public IGFX2DConsole {
public:
    explicit CGFX2DPrinter(CGFX2D* gfx) : m_gfx(gfx) {}

    void PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width, float glyph_height,
                         const char* format, ...) override __attribute__((format(printf, 8, 9)));
    float TextWidth(float size, const char* text) override;
    void SetResolution(int width, int height) override;
    float GetWidth() override;
    void Rect(float x, float y, float width, float height, uint32_t colour) override;
    void TexRect(float x, float y, float u0, float v0, float u1, float v1, float width, float height,
                 uint32_t colour) override;
    void BeginTextRendering() override;
    void EndTextRendering() override;
    void PrintText(uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                   const char* text) override;
    void PrintWithShadowW(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width, float glyph_height,
                          const char16_t* text) override;
    int Commit() override;

private:
    CGFX2D* m_gfx;
};
