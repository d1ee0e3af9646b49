// Flat pictures: panels with a frame and a title, checkers, gradients,
// round glows, the mouse cursor and the HUD's weapon silhouettes. Flat areas stay exactly one colour, so that tests can
// probe them after the engine has converted the picture.
#include "picture_canvas.h"
#include "recipes.h"

#include "foundation/sw_canvas/canvas_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One channel of a colour, 0 for blue to 3 for alpha.
int Channel(uint32_t colour, int index)
{
    return static_cast<int>((colour >> (8 * index)) & 0xFF);
}

// The colour a fraction t (0..1) of the way from a to b, per channel, rounded.
uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const double v = Channel(a, i) + (Channel(b, i) - Channel(a, i)) * t;
        out |= static_cast<uint32_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255)) << (8 * i);
    }
    return out;
}

// True when the point lies inside the polygon (even-odd rule).
bool InsidePolygon(const std::vector<std::array<float, 2>>& points, float x, float y)
{
    bool inside = false;
    const int count = static_cast<int>(points.size());
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const float xi = points[i][0], yi = points[i][1], xj = points[j][0], yj = points[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// The polygon, given on a grid of grid_w x grid_h, scaled to the picture and
// filled with colour inside a one-pixel outline, transparent around it.
void DrawOutlinedPolygon(const float (*grid)[2], int count, float grid_w, float grid_h, uint32_t colour,
                         uint32_t outline, CImage* picture)
{
    const int width = static_cast<int>(picture->GetWidth()), height = static_cast<int>(picture->GetHeight());
    std::vector<std::array<float, 2>> scaled(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        scaled[static_cast<size_t>(i)] = {grid[i][0] * static_cast<float>(width) / grid_w,
                                          grid[i][1] * static_cast<float>(height) / grid_h};
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height &&
               InsidePolygon(scaled, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    };
    CSWCanvas canvas;
    AttachCanvas(picture, &canvas);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inside(x, y)) {
                const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
                canvas.PutPixel(x, y, edge ? outline : colour);
            }
}

}  // namespace

// panel: a picture of background colour; margin_px inside it a frame of
// border_px in the border colour around a flat fill of colour; the title
// centred in a canvas font enlarged title_scale times.
void MakePanel(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 64, 64, &width, &height);
    const uint32_t colour = params.Colour("colour", 0xFF404040);
    const uint32_t border = params.Colour("border", colour);
    const int border_px = params.Int("border_px", 0, 0, 1024);
    const int margin_px = params.Int("margin_px", 0, 0, 1024);
    const uint32_t background = params.Colour("background", colour);
    const std::string title = params.Text("title", "");
    const uint32_t title_colour = params.Colour("title_colour", 0xFFFFFFFF);
    const int title_scale = params.Int("title_scale", 1, 1, 64);
    const int font = params.Int("font", 4, 0, c_canvas_font_count - 1);
    if (2 * (margin_px + border_px) >= std::min(width, height)) {
        params.Fail("margin and border leave no inside");
        return;
    }
    CImage& picture = result->picture;
    NewPicture(width, height, background, &picture);
    CSWCanvas canvas;
    AttachCanvas(&picture, &canvas);
    const int x0 = margin_px, y0 = margin_px, x1 = width - 1 - margin_px, y1 = height - 1 - margin_px;
    canvas.FillRect(x0, y0, x1, y1, colour);
    DrawFrame(&canvas, x0, y0, x1, y1, border_px, border);
    if (title.empty())
        return;
    const t_text_mask mask = DrawTextMask(font, title.c_str());
    const int text_width = mask.width * title_scale, text_height = mask.height * title_scale;
    if (text_width > width || text_height > height) {
        params.Fail("the title does not fit");
        return;
    }
    PaintMask(&picture, mask, (width - text_width) / 2, (height - text_height) / 2, title_scale, title_colour);
}

// checker: squares of cell pixels, colour in the top-left one, colour2 beside it.
void MakeChecker(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 64, 64, &width, &height);
    const int cell = params.Int("cell", 8, 1, 4096);
    const uint32_t colour = params.Colour("colour", 0xFF808080);
    const uint32_t colour2 = params.Colour("colour2", 0xFFC0C0C0);
    NewPicture(width, height, colour, &result->picture);
    CSWCanvas canvas;
    AttachCanvas(&result->picture, &canvas);
    for (int y = 0; y < height; y += cell)
        for (int x = 0; x < width; x += cell)
            if ((x / cell + y / cell) % 2)
                canvas.FillRect(x, y, x + cell - 1, y + cell - 1, colour2);
}

// quarters: a 2 x 2 atlas: the top-left quarter flat colour, the other three colour2 inside a
// frame of border_px in the border colour (the glass: intact top left, three cracked quarters).
void MakeQuarters(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 64, 64, &width, &height);
    const uint32_t colour = params.Colour("colour", 0xFF808080);
    const uint32_t colour2 = params.Colour("colour2", colour);
    const uint32_t border = params.Colour("border", colour2);
    const int border_px = params.Int("border_px", 0, 0, 1024);
    const int half_w = width / 2, half_h = height / 2;
    if (2 * border_px >= std::min(half_w, half_h)) {
        params.Fail("the border leaves no inside");
        return;
    }
    NewPicture(width, height, colour2, &result->picture);
    CSWCanvas canvas;
    AttachCanvas(&result->picture, &canvas);
    canvas.FillRect(0, 0, half_w - 1, half_h - 1, colour);
    DrawFrame(&canvas, half_w, 0, width - 1, half_h - 1, border_px, border);
    DrawFrame(&canvas, 0, half_h, half_w - 1, height - 1, border_px, border);
    DrawFrame(&canvas, half_w, half_h, width - 1, height - 1, border_px, border);
}

// gradient: colour at the left edge to colour2 at the right, in a frame of
// border_px in the border colour.
void MakeGradient(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 256, 32, &width, &height);
    const uint32_t colour = params.Colour("colour", 0xFF000000);
    const uint32_t colour2 = params.Colour("colour2", 0xFFFFFFFF);
    const uint32_t border = params.Colour("border", colour);
    const int border_px = params.Int("border_px", 0, 0, 1024);
    NewPicture(width, height, colour, &result->picture);
    CSWCanvas canvas;
    AttachCanvas(&result->picture, &canvas);
    for (int x = 0; x < width; ++x)
        canvas.FillRect(x, 0, x, height - 1, Mix(colour, colour2, width > 1 ? double(x) / (width - 1) : 0.0));
    DrawFrame(&canvas, 0, 0, width - 1, height - 1, border_px, border);
}


// cursor: an arrow with its tip at the top-left pixel (the hot spot), filled
// with colour inside a one-pixel outline, transparent around it.
void MakeCursor(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 32, 32, &width, &height);
    const uint32_t colour = params.Colour("colour", 0xFFFFFFFF);
    const uint32_t outline = params.Colour("outline", 0xFF000000);
    // The arrow on a 32 x 32 grid: tip (just above the first row, so that the
    // top-left pixel is lit), left edge, notch, tail, right wing.
    static const float c_arrow[][2] = {{0, -1}, {0, 23}, {6, 17}, {10, 26}, {14, 24}, {10, 16}, {17, 16}};
    NewPicture(width, height, 0x00000000, &result->picture);
    DrawOutlinedPolygon(c_arrow, static_cast<int>(std::size(c_arrow)), 32.0f, 32.0f, colour, outline,
                        &result->picture);
}

// silhouette: a weapon seen from its side, muzzle to the right, filled with
// colour inside a one-pixel outline, transparent around it (the HUD's weapon
// icons). shape: pistol (slide, trigger guard and grip) or smg (a longer
// barrel, a magazine under it and a stock).
void MakeSilhouette(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 64, 32, &width, &height);
    const std::string shape = params.Text("shape", "pistol");
    const uint32_t colour = params.Colour("colour", 0xFFFFFFFF);
    const uint32_t outline = params.Colour("outline", 0xFF000000);
    // The outlines on a 64 x 32 grid.
    static const float c_pistol[][2] = {{6, 4},   {60, 4},  {60, 13}, {30, 13}, {30, 20}, {22, 20},
                                        {22, 15}, {19, 15}, {15, 29}, {5, 29},  {9, 14},  {6, 13}};
    static const float c_smg[][2] = {{2, 8},   {14, 6},  {50, 6},  {50, 9},  {62, 9},  {62, 12}, {50, 12},
                                     {46, 14}, {40, 14}, {40, 29}, {34, 29}, {34, 14}, {28, 14}, {26, 24},
                                     {20, 24}, {20, 14}, {14, 14}, {2, 20}};
    NewPicture(width, height, 0x00000000, &result->picture);
    if (shape == "pistol") {
        DrawOutlinedPolygon(c_pistol, static_cast<int>(std::size(c_pistol)), 64.0f, 32.0f, colour, outline,
                            &result->picture);
    } else if (shape == "smg") {
        DrawOutlinedPolygon(c_smg, static_cast<int>(std::size(c_smg)), 64.0f, 32.0f, colour, outline,
                            &result->picture);
    } else {
        params.Fail("shape is neither pistol nor smg");
    }
}

// glow: a round glow for additive drawing: the colour (alpha included) over
// the core, a fraction of the radius, falling off as the square of the
// remaining distance to transparent black at the rim and beyond.
void MakeGlow(CRecipeParams& params, t_recipe_result* result)
{
    int width = 0, height = 0;
    params.Size("size", 64, 64, &width, &height);
    const uint32_t colour = params.Colour("colour", 0xFFFFFFFF);
    const double core = params.Int("core_pct", 25, 0, 99) / 100.0;
    NewPicture(width, height, 0x00000000, &result->picture);
    CSWCanvas canvas;
    AttachCanvas(&result->picture, &canvas);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5) / width * 2.0 - 1.0, dy = (y + 0.5) / height * 2.0 - 1.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double f = r <= core ? 1.0 : std::max(0.0, 1.0 - (r - core) / (1.0 - core));
            canvas.PutPixel(x, y, Mix(0x00000000, colour, f * f));
        }
}

// cube: a cube map of six square faces of edge pixels, each of the colour (for .dds).
void MakeCube(CRecipeParams& params, t_recipe_result* result)
{
    const int edge = params.Int("edge", 32, 1, 4096);
    const uint32_t colour = params.Colour("colour", 0xFF8080FF);
    CImage face;
    NewPicture(edge, edge, colour, &face);
    result->picture.Create(uint32_t(edge), uint32_t(edge), face.GetFormat(), 1, 6);
    for (uint32_t i = 0; i < 6; ++i)
        result->picture.Level(i, 0).data = face.Level(0, 0).data;
}
