/*
 * Turns UTF-8 text into pixel widths and 8-bit coverage through FreeType. Opening a font sets up
 * the library, the face, the pixel size and then the vertical metrics, and the resulting object
 * owns the FreeType handles. Measuring and drawing both decode the text one character at a time
 * and fetch each glyph from a shared cache, which renders a character on its first use. Measured
 * widths therefore agree with how far the pen moves when drawing.
 */
#include "platform/font/glyph_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <string>

#include "foundation/kernel/debug_output.h"

namespace {

constexpr const char* kSansFolder = "/usr/share/fonts/truetype/liberation/";
constexpr const char* kSansRegular = "LiberationSans-Regular.ttf";
constexpr const char* kSansBold = "LiberationSans-Bold.ttf";

// FreeType's messages by error code, built from its error list as its documentation shows.
#undef FTERRORS_H_
// These macros make the included error list expand into the array's initialiser. The end macro
// adds a sentinel with null text and also supplies the closing brace and semicolon, which is why
// the declaration below has none.
#define FT_ERRORDEF(code, value, text) {value, text},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
    int code;
    const char* text;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

const char* FreeTypeErrorText(FT_Error error)
{
    for (const auto& entry : kFreeTypeErrors)
        if (entry.text && entry.code == error)
            return entry.text;
    return "unknown FreeType error";
}

// Font units scaled to whole pixels, rounded up so that nothing is cut off.
int ScaleUp(long units, int em_height, int units_per_em)
{
    if (units <= 0 || units_per_em <= 0)
        return 0;
    // Adding units_per_em - 1 makes the division round up: 1854 units at em height 16 and 2048
    // units per em give 31711 / 2048 = 15, where the exact value is about 14.5.
    return int((int64_t(units) * em_height + units_per_em - 1) / units_per_em);
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The 64-bit product cannot overflow before the division. The sign is taken off first so that
    // adding half the divisor rounds both signs alike: -3 x 1 / 2 becomes (3 + 1) / 2 = 2, then
    // -2.
    int64_t product = int64_t(value) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    int64_t magnitude = product < 0 ? -product : product;
    int64_t divisor = denominator < 0 ? -int64_t(denominator) : int64_t(denominator);
    int64_t quotient = (magnitude + divisor / 2) / divisor;
    return int(negative ? -quotient : quotient);
}

std::unique_ptr<CGlyphFont> CGlyphFont::Open(const char* path, int em_height)
{
    if (em_height <= 0) {
        DebugPrintf("Font: em height %d of \"%s\" is not positive\n", em_height, path);
        return nullptr;
    }
    // From here on an early return destroys the font, and its destructor releases whichever
    // handles are set. The failure branches null a handle that was not created so that it is not
    // released.
    std::unique_ptr<CGlyphFont> font(new CGlyphFont);
    FT_Error error = FT_Init_FreeType(&font->m_library);
    if (error) {
        font->m_library = nullptr;
        DebugPrintf("Font: cannot start FreeType: %s\n", FreeTypeErrorText(error));
        return nullptr;
    }
    error = FT_New_Face(font->m_library, path, 0, &font->m_face);
    if (error) {
        font->m_face = nullptr;
        DebugPrintf("Font: cannot open \"%s\": %s\n", path, FreeTypeErrorText(error));
        return nullptr;
    }
    // A width of 0 tells FreeType to use the same value as the height.
    error = FT_Set_Pixel_Sizes(font->m_face, 0, FT_UInt(em_height));
    if (error) {
        DebugPrintf("Font: \"%s\" has no size of %d pixels: %s\n", path, em_height, FreeTypeErrorText(error));
        return nullptr;
    }
    // ComputeVerticalMetrics scales by this value, so it must be set first.
    font->m_em_height = em_height;
    font->ComputeVerticalMetrics();
    return font;
}

std::unique_ptr<CGlyphFont> CGlyphFont::OpenSans(EFontWeight weight, int em_height)
{
    std::string path = std::string(kSansFolder) + (weight == EFontWeight::BOLD ? kSansBold : kSansRegular);
    return Open(path.c_str(), em_height);
}

CGlyphFont::~CGlyphFont()
{
    // The face goes first because FT_Done_FreeType also destroys the faces of its library.
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
}

void CGlyphFont::ComputeVerticalMetrics()
{
    // The Windows ascent and descent of the OS/2 table are what GDI's text
    // metrics come from; fonts without that table use the horizontal header.
    long ascent = m_face->ascender;
    // FreeType's descender is normally negative, below the baseline; the descent here counts
    // downwards as a positive number.
    long descent = -m_face->descender;
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    m_ascent = ScaleUp(ascent, m_em_height, m_face->units_per_EM);
    m_descent = ScaleUp(descent, m_em_height, m_face->units_per_EM);
}

const t_font_glyph& CGlyphFont::GetGlyph(char32_t character)
{
    auto found = m_glyphs.find(character);
    if (found != m_glyphs.end())
        return found->second;
    // The entry is stored before rendering, so a character that fails to render stays cached as a
    // blank glyph and is not tried again. Entries are not erased, and rehashing an unordered_map
    // does not move its elements, which keeps returned references valid.
    t_font_glyph& glyph = m_glyphs[character];
    Render(character, &glyph);
    return glyph;
}

void CGlyphFont::Render(char32_t character, t_font_glyph* glyph)
{
    constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL;
    // Glyph index 0 is the font's missing-glyph box.
    FT_UInt index = FT_Get_Char_Index(m_face, character);
    // A glyph that fails to load is replaced by glyph 0; if that fails too, the glyph keeps its
    // zero defaults and takes no space.
    if (FT_Load_Glyph(m_face, index, kLoadFlags) != 0 && (index == 0 || FT_Load_Glyph(m_face, 0, kLoadFlags) != 0))
        return;
    const FT_GlyphSlot slot = m_face->glyph;
    // Advances are in 1/64 pixel, and adding 32 rounds to the nearest pixel: 480 (7.5 pixels)
    // gives 512 >> 6 = 8.
    glyph->advance = int((slot->advance.x + 32) >> 6);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The advance is already stored, so a glyph without a usable bitmap draws nothing but still
    // moves the pen.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0 || !bitmap.buffer)
        return;
    glyph->width = int(bitmap.width);
    glyph->height = int(bitmap.rows);
    glyph->coverage.resize(size_t(glyph->width) * glyph->height);
    // FreeType's rows may be padded to a larger pitch, while the stored coverage is packed, so
    // rows are copied one by one.
    for (int row = 0; row < glyph->height; ++row)
        std::copy_n(bitmap.buffer + size_t(row) * bitmap.pitch, glyph->width,
                    glyph->coverage.data() + size_t(row) * glyph->width);
}

void CGlyphFont::MeasureText(const char* text, int* width, int* height)
{
    if (width)
        *width = GetTextWidth(text);
    if (height)
        *height = GetCellHeight();
}

int CGlyphFont::GetTextWidth(const char* text)
{
    int width = 0;
    const char* cursor = text ? text : "";
    while (char32_t character = NextCharacter(&cursor))
        width += GetAdvance(character);
    return width;
}

void CGlyphFont::DrawText(const t_coverage_target& target, int x, int y, const char* text)
{
    const char* cursor = text ? text : "";
    int baseline = y + m_ascent;
    while (char32_t character = NextCharacter(&cursor)) {
        const t_font_glyph& glyph = GetGlyph(character);
        int left = x + glyph.left;
        int top = baseline - glyph.top;
        // Clips the bitmap to the target in glyph coordinates. With left = -3, a glyph 10 wide and
        // a target 5 wide, columns 3 to 7 are drawn, landing on target columns 0 to 4. A glyph
        // wholly outside gives an empty range.
        int column_from = std::max(0, -left), column_to = std::min(glyph.width, target.width - left);
        int row_from = std::max(0, -top), row_to = std::min(glyph.height, target.height - top);
        for (int row = row_from; row < row_to; ++row) {
            const uint8_t* source = glyph.coverage.data() + size_t(row) * glyph.width;
            uint8_t* dest = target.pixels + size_t(top + row) * target.pitch + left;
            for (int column = column_from; column < column_to; ++column)
                dest[column] = std::max(dest[column], source[column]);
        }
        x += glyph.advance;
    }
}

char32_t CGlyphFont::NextCharacter(const char** text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(*text);
    unsigned char lead = bytes[0];
    if (lead == 0)
        return 0;
    // Length 0 marks a byte that cannot lead a sequence: ASCII, a continuation byte, 0xC0 and 0xC1
    // (overlong forms only) or anything above 0xF4.
    int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? (lead <= 0xEF ? 3 : 0) : lead >= 0xC2 ? 2 : 0;
    char32_t value = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int i = 1; i < length; ++i) {
        // The terminating zero is not a continuation byte, so a sequence cut short by the end of
        // the text stops here without reading past it.
        if (!IsContinuation(bytes[i])) {
            length = 0;
            break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    bool valid = length == 2 || (length == 3 && value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) ||
                 (length == 4 && value >= 0x10000 && value <= 0x10FFFF);
    // ASCII also takes this path, as its value is the byte itself. For a broken sequence only the
    // lead byte is consumed, and decoding resumes at the next one.
    if (!valid) {
        *text += 1;
        return lead;
    }
    *text += length;
    return value;
}
