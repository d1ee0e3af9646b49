// A proportional font rasterised through FreeType at one pixel size, with
// the metrics a GDI text caller expects: the em height in pixels (GDI's
// negative font height), an ascent and descent that hold every glyph, a cell
// height of ascent plus descent (the height of a text extent), per-character
// advances in whole pixels, and 8-bit coverage bitmaps. It serves the render
// device's debug font and the launcher's dialog layer.
//
// Texts are UTF-8 and one line; a byte that does not start a valid UTF-8
// sequence stands for the Latin-1 character of that value. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// The two faces the platform ships for its own text.
enum class EFontWeight { REGULAR, BOLD };

// One rendered character.
struct t_font_glyph {
    int advance = 0;  // pixels the pen moves after the character
    int left = 0;     // column of the bitmap's left edge from the pen
    int top = 0;      // rows from the bitmap's top row down to the baseline
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width x height, rows top-down, 0 (none) to 255 (full)
};

// An 8-bit coverage buffer that text is drawn into.
struct t_coverage_target {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
};

// value x numerator / denominator rounded to the nearest integer, halves away from zero; -1 for a
// zero denominator.
int MulDiv(int value, int numerator, int denominator);

// The em height in pixels of a font of the given point size on a 96 dots-per-inch desktop.
inline int PointsToEmHeight(int points)
{
    return MulDiv(points, 96, 72);
}

class CGlyphFont {
public:
    // Opens a font file at an em height in pixels; null (with the reason logged) when the file
    // cannot be read as a font or the height is not positive.
    static std::unique_ptr<CGlyphFont> Open(const char* path, int em_height);
    // Opens Liberation Sans of the weight from the system's font folder, as Open does.
    static std::unique_ptr<CGlyphFont> OpenSans(EFontWeight weight, int em_height);

    CGlyphFont(const CGlyphFont&) = delete;
    CGlyphFont& operator=(const CGlyphFont&) = delete;
    ~CGlyphFont();

    int GetEmHeight() const { return m_em_height; }
    // Pixels above and below the baseline that every glyph stays within.
    int GetAscent() const { return m_ascent; }
    int GetDescent() const { return m_descent; }
    int GetCellHeight() const { return m_ascent + m_descent; }

    // The character's rendering; the font's missing-glyph box for a character it lacks. The
    // reference stays valid as long as the font.
    const t_font_glyph& GetGlyph(char32_t character);
    int GetAdvance(char32_t character) { return GetGlyph(character).advance; }

    // Width (sum of the advances) and height (the cell height, also for an empty text) of a text.
    void MeasureText(const char* text, int* width, int* height);
    int GetTextWidth(const char* text);

    // Draws a text with its cell's top-left corner at (x, y) of the target, keeping the larger
    // coverage where glyphs meet; whatever falls outside the target is left out.
    void DrawText(const t_coverage_target& target, int x, int y, const char* text);

    // The next character of a text, advancing the text past it; 0 at the end.
    static char32_t NextCharacter(const char** text);

private:
    CGlyphFont() = default;

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    int m_em_height = 0;
    int m_ascent = 0;
    int m_descent = 0;
    std::unordered_map<char32_t, t_font_glyph> m_glyphs;

    void ComputeVerticalMetrics();
    void Render(char32_t character, t_font_glyph* glyph);
};
