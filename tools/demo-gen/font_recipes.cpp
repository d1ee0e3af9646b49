// The engine's default font: the printable ASCII characters (32-126) of a
// canvas font, twice their size, packed in rows into a 256 x 256 atlas
// (white, the alpha channel their coverage), and the charset file that the
// 2-D layer's font loader reads beside it: the glyph count, then per glyph
// its character code, its advance (glyph width / cell height, the width at a
// size of 1) and its rectangle u0 v0 u1 v1 as fractions of the atlas. The
// atlas and the charset come from the same layout.
#include "picture_canvas.h"
#include "recipes.h"

#include <cstdio>

namespace {

constexpr int c_font = 1;         // the proportional sans-serif canvas font
constexpr int c_scale = 2;        // atlas pixels per canvas pixel
constexpr int c_atlas_size = 256;
constexpr int c_gap = 2;          // transparent pixels around every glyph, so filtering never bleeds
constexpr int c_first_code = 32;
constexpr int c_last_code = 126;

struct t_glyph_cell {
    int code;
    int x, y;     // top-left corner in the atlas
    int width;    // in atlas pixels; the height is the cell height
};

// The canvas fonts leave the underscore blank (their cells end at the
// baseline row); a blank one becomes a line on the bottom row, the glyph's
// width long.
void DrawUnderscore(t_text_mask* mask)
{
    for (uint8_t lit : mask->lit)
        if (lit)
            return;
    for (int x = 0; x < mask->width; ++x)
        mask->lit[static_cast<size_t>(mask->height - 1) * mask->width + x] = 1;
}

// Lays the glyphs out in rows and paints them into the atlas. False when
// they do not fit.
bool BuildFontAtlas(CImage* atlas, std::vector<t_glyph_cell>* cells, int* cell_height)
{
    NewPicture(c_atlas_size, c_atlas_size, 0x00FFFFFF, atlas);
    int x = c_gap, y = c_gap;
    for (int code = c_first_code; code <= c_last_code; ++code) {
        const char text[2] = {static_cast<char>(code), 0};
        t_text_mask mask = DrawTextMask(c_font, text);
        if (code == '_')
            DrawUnderscore(&mask);
        const int width = mask.width * c_scale;
        *cell_height = mask.height * c_scale;
        if (x + width + c_gap > c_atlas_size) {
            x = c_gap;
            y += *cell_height + c_gap;
        }
        if (y + *cell_height + c_gap > c_atlas_size)
            return false;
        PaintMask(atlas, mask, x, y, c_scale, 0xFFFFFFFF);
        cells->push_back({code, x, y, width});
        x += width + c_gap;
    }
    return true;
}

}  // namespace

void MakeFontAtlas(CRecipeParams& params, t_recipe_result* result)
{
    std::vector<t_glyph_cell> cells;
    int cell_height = 0;
    if (!BuildFontAtlas(&result->picture, &cells, &cell_height))
        params.Fail("the glyphs do not fit the atlas");
}

void MakeFontCharset(CRecipeParams& params, t_recipe_result* result)
{
    CImage atlas;
    std::vector<t_glyph_cell> cells;
    int cell_height = 0;
    if (!BuildFontAtlas(&atlas, &cells, &cell_height)) {
        params.Fail("the glyphs do not fit the atlas");
        return;
    }
    std::string& text = result->text;
    text = "// Default font: ASCII 32-126, drawn by the demo-data generator beside font_english.tga.\n"
           "// glyph count, then: code advance u0 v0 u1 v1\n";
    text += std::to_string(cells.size()) + "\n";
    const double size = c_atlas_size;
    for (const t_glyph_cell& cell : cells) {
        char line[160];
        std::snprintf(line, sizeof(line), "%d %.8f %.8f %.8f %.8f %.8f\n", cell.code,
                      static_cast<double>(cell.width) / cell_height, cell.x / size, cell.y / size,
                      (cell.x + cell.width) / size, (cell.y + cell_height) / size);
        text += line;
    }
}
