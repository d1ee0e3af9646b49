// CRecording2D: the 2-D layer as the console and the client game's overlay
// draw with it (IGFX2DConsole), one journal line per call, texts formatted;
// every glyph is as wide as the glyph size.
#pragma once

#include "foundation/strings/wide_text.h"
#include "game/console/gfx2d_printer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Each call that draws or sets something goes through Note, so m_calls keeps them in call order.
// TextWidth and GetWidth only answer and leave no line.
class CRecording2D : public IGFX2DConsole {
public:
    // The hidden this counts as argument 1 in the attribute, which makes the format argument 8 and
    // its first value 9.
    void PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float, float, const char* format,
                         ...) override __attribute__((format(printf, 8, 9)))
    {
        // Text past 2047 characters is cut here, and Note cuts the finished line to the same
        // length once more.
        char text[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        // The finished text goes in as a %s value, so a percent sign in it is not formatted a
        // second time.
        Note("shadowed %08X/%08X %g,%g %s", colour, shadow, double(x), double(y), text);
    }
    // Counts bytes, not glyphs: size 8 with "abc" gives 24, and a two-byte UTF-8 letter counts
    // twice. The text must not be null.
    float TextWidth(float size, const char* text) override { return size * float(std::strlen(text)); }
    void SetResolution(int width, int height) override { Note("resolution %d %d", width, height); }
    float GetWidth() override { return 1024.0f; }
    void Rect(float x, float y, float width, float height, uint32_t colour) override
    {
        Note("rect %g,%g %gx%g %08X", double(x), double(y), double(width), double(height), colour);
    }
    void TexRect(float x, float y, float u0, float v0, float u1, float v1, float width, float height,
                 uint32_t colour) override
    {
        Note("texrect %g,%g %g,%g-%g,%g %gx%g %08X", double(x), double(y), double(u0), double(v0), double(u1),
             double(v1), double(width), double(height), colour);
    }
    void BeginTextRendering() override { Note("begin text"); }
    void EndTextRendering() override { Note("end text"); }
    void PrintText(uint32_t colour, float x, float y, float, float, const char* text) override
    {
        Note("text %08X %g,%g %s", colour, double(x), double(y), text);
    }
    void PrintWithShadowW(uint32_t colour, uint32_t shadow, float x, float y, float, float,
                          const char16_t* text) override
    {
        Note("wide %08X/%08X %g,%g %s", colour, shadow, double(x), double(y), WideToUtf8(text).c_str());
    }
    // Note returns nothing, so the comma operator supplies the 1.
    int Commit() override { return Note("commit"), 1; }

    std::vector<std::string> m_calls;

private:
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_calls.emplace_back(line);
    }
};
