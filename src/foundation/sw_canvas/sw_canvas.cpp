/*
 * Draws shapes and text straight into the caller's pixel memory and writes the picture out as a
 * TGA file. Attach must come first: it records the buffer layout and the clip rectangle, and until
 * then drawing does nothing because the buffer is null. WritePixel checks neither buffer nor
 * coordinates, so callers such as PutPixel, FillRect and DrawLine clip before they reach it. Text
 * passes from DrawText through DrawFormatted to DrawGlyph, one character at a time.
 */
#include "foundation/sw_canvas/sw_canvas.h"

#include "foundation/kernel/assert.h"
#include "foundation/strings/format_args.h"
#include "foundation/sw_canvas/canvas_font.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t c_preset_colours[CSWCanvas::COLOUR_COUNT] = {
    0xFFFFFF, 0xFFFF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xFF0000, 0x000000, 0x808080,
};

// Extra pixels between lines of text below the font height.
constexpr int c_line_gap = 5;

bool ValidFont(int font)
{
    return font >= 0 && font < c_canvas_font_count;
}

}  // namespace

CSWCanvas::CSWCanvas() = default;

void CSWCanvas::SetPaletteEntry(int index, float, float, float)
{
    if (index >= 0 && index < 256)
        m_palette[index] = {};
}

void CSWCanvas::GetPaletteEntry(int index, float* r, float* g, float* b)
{
    if (index < 0 || index > 255)
        *r = *g = *b = 0.0f;
}

void CSWCanvas::SetPaletteRamp(int first, int last, int r0, int g0, int b0, int r1, int g1, int b1)
{
    for (int k = first; k <= last; ++k) {
        float t = last > first ? static_cast<float>(k - first) / static_cast<float>(last - first) : 0.0f;
        SetPaletteEntry(k, (r0 + (r1 - r0) * t) / 255.0f, (g0 + (g1 - g0) * t) / 255.0f,
                        (b0 + (b1 - b0) * t) / 255.0f);
    }
}

void CSWCanvas::ColourFromAngle(float angle, float amplitude, float brightness, float* r, float* g,
                                float* b)
{
    // The factor 63.999 keeps the top step below 64: with amplitude and brightness 1, a sine of 1
    // gives floor(2 * 31.9995) = 63, so the channel is 63/64.
    const float s = brightness * 63.999f / 2.0f;
    const float third = 2.0943952f;
    *r = std::floor((amplitude * std::sin(angle - third) + 1.0f) * s) / 64.0f;
    *g = std::floor((amplitude * std::sin(angle) + 1.0f) * s) / 64.0f;
    *b = std::floor((amplitude * std::sin(angle + third) + 1.0f) * s) / 64.0f;
}

void CSWCanvas::Attach(void* buffer, int pitch, int width, int height, int bytes_per_pixel)
{
    m_buffer = static_cast<uint8_t*>(buffer);
    m_pitch = pitch;
    m_width = width;
    m_height = height;
    m_bytes_per_pixel = bytes_per_pixel;
    // The clip bounds are inclusive, so the far edges are width - 1 and height - 1; a zero width
    // or height gives an empty clip rectangle.
    m_clip_min_x = 0;
    m_clip_min_y = 0;
    m_clip_max_x = width - 1;
    m_clip_max_y = height - 1;
    for (int i = 0; i < COLOUR_COUNT; ++i)
        m_colours[i] = bytes_per_pixel == 2 ? 0xFFFF : c_preset_colours[i];
}

void CSWCanvas::WritePixel(int x, int y, uint32_t colour)
{
    uint8_t* p = PixelAddress(x, y);
    // The memcpy calls allow for unaligned pixels, as the caller's buffer and pitch may have any
    // alignment. Sizes other than 1, 2 and 4 write nothing.
    switch (m_bytes_per_pixel) {
    case 1: *p = static_cast<uint8_t>(colour); break;
    case 2: {
        uint16_t v = static_cast<uint16_t>(colour);
        std::memcpy(p, &v, 2);
        break;
    }
    case 4: std::memcpy(p, &colour, 4); break;
    default: break;
    }
}

uint32_t CSWCanvas::ReadPixel(int x, int y) const
{
    const uint8_t* p = PixelAddress(x, y);
    switch (m_bytes_per_pixel) {
    case 1: return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: return 0;
    }
}

void CSWCanvas::CopyPixel(int from_x, int from_y, int to_x, int to_y)
{
    WritePixel(to_x, to_y, ReadPixel(from_x, from_y));
}

void CSWCanvas::PutPixel(int x, int y, uint32_t colour)
{
    if (m_buffer && InsideClip(x, y))
        WritePixel(x, y, colour);
}

uint32_t CSWCanvas::GetPixel(int x, int y) const
{
    return m_buffer && InsideClip(x, y) ? ReadPixel(x, y) : 0;
}

void CSWCanvas::FillRect(int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (!m_buffer)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // The corners must be in order by now. A rectangle wholly outside the clip ends up with x0 >
    // x1 or y0 > y1, so nothing is drawn.
    x0 = std::max(x0, m_clip_min_x);
    y0 = std::max(y0, m_clip_min_y);
    x1 = std::min(x1, m_clip_max_x);
    y1 = std::min(y1, m_clip_max_y);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            WritePixel(x, y, colour);
}

void CSWCanvas::Clear(uint32_t colour)
{
    FillRect(0, 0, m_width, m_height, colour);
}

void CSWCanvas::DrawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (!m_buffer)
        return;
    // Liang-Barsky clipping against the clip rectangle.
    // In doubles, so that far-away end points cannot overflow.
    const double dx = double(x1) - x0, dy = double(y1) - y0;
    // Each row holds p and q for one clip edge (left, right, top, bottom); the point at t lies
    // inside that edge when p * t <= q.
    const double edges[4][2] = {{-dx, double(x0) - m_clip_min_x},
                                {dx, double(m_clip_max_x) - x0},
                                {-dy, double(y0) - m_clip_min_y},
                                {dy, double(m_clip_max_y) - y0}};
    double enter = 0.0, leave = 1.0;
    for (const auto& edge : edges) {
        const double p = edge[0], q = edge[1];
        // With p < 0 the line crosses this edge going inwards and raises enter; with p > 0 it goes
        // outwards and lowers leave. From x0 = -10 to x1 = 10 with the left edge at 0, p = -20 and
        // q = -10, so enter becomes 0.5 and the line starts at x = 0.
        if (p < 0.0) {
            const double r = q / p;
            if (r > leave)
                return;
            enter = std::max(enter, r);
        } else if (p > 0.0) {
            const double r = q / p;
            if (r < enter)
                return;
            leave = std::min(leave, r);
        } else if (q < 0.0) {
            return;
        }
    }
    const int sx = x0, sy = y0;
    auto clipped = [&](double t, int& x, int& y) {
        // Rounds to the nearest pixel; the clamp keeps rounding from stepping outside the clip
        // rectangle, as the loops below write without a test.
        x = std::clamp(static_cast<int>(std::floor(sx + dx * t + 0.5)), m_clip_min_x, m_clip_max_x);
        y = std::clamp(static_cast<int>(std::floor(sy + dy * t + 0.5)), m_clip_min_y, m_clip_max_y);
    };
    if (leave < 1.0)
        clipped(leave, x1, y1);
    if (enter > 0.0)
        clipped(enter, x0, y0);

    if (x0 == x1) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            WritePixel(x0, y, colour);
        return;
    }
    if (y0 == y1) {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            WritePixel(x, y0, colour);
        return;
    }
    // Bresenham along the major axis.
    const int step_x = x1 > x0 ? 1 : -1, step_y = y1 > y0 ? 1 : -1;
    const int ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
    const bool x_major = ax >= ay;
    const int major = x_major ? ax : ay, minor = x_major ? ay : ax;
    // The sign of decision tells whether the minor coordinate steps too. From (0,0) to (5,2) it
    // starts at 2 * 2 - 5 = -1, and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2), (5,2).
    int decision = 2 * minor - major;
    int x = x0, y = y0;
    for (int i = 0; i <= major; ++i) {
        WritePixel(x, y, colour);
        int& major_coord = x_major ? x : y;
        int& minor_coord = x_major ? y : x;
        if (decision < 0) {
            decision += 2 * minor;
        } else {
            decision += 2 * (minor - major);
            minor_coord += x_major ? step_y : step_x;
        }
        major_coord += x_major ? step_x : step_y;
    }
}

void CSWCanvas::DrawCircle(int cx, int cy, int radius, uint32_t colour)
{
    // Walks one eighth of the circle until x passes y and mirrors each point eight ways. Radius 3
    // starts with d = -2 and visits (0,3), (1,3) and (2,2); radius 0 draws the centre, and a
    // negative radius draws nothing.
    int x = 0, y = radius, d = 1 - radius;
    while (x <= y) {
        const int points[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y},
                                  {cx - x, cy - y}, {cx + y, cy + x}, {cx - y, cy + x},
                                  {cx + y, cy - x}, {cx - y, cy - x}};
        for (const auto& p : points)
            PutPixel(p[0], p[1], colour);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

void CSWCanvas::DrawGlyph(int x, int y, uint32_t colour, unsigned char c, int font)
{
    const t_canvas_font& f = GetCanvasFont(font);
    const int width = f.CharWidth(c), height = f.height;
    if (x + width < m_clip_min_x || x > m_clip_max_x || y + height < m_clip_min_y ||
        y > m_clip_max_y)
        return;
    const bool inside = x >= m_clip_min_x && x + width <= m_clip_max_x && y >= m_clip_min_y &&
                        y + height <= m_clip_max_y;
    const uint8_t* rows = f.glyphs[c];
    for (int r = 0; r < height; ++r) {
        const int py = y + r;
        for (int k = 0; k < 8; ++k) {
            if (!(rows[r] & (0x80 >> k)))
                continue;
            // Glyph columns start one pixel right of the pen: at x = 10, a row byte of 0x81 lights
            // columns 11 and 18.
            const int px = x + 1 + k;
            if (inside || (px >= m_clip_min_x && px < m_clip_max_x && py >= m_clip_min_y &&
                           py < m_clip_max_y))
                WritePixel(px, py, colour);
        }
    }
}

void CSWCanvas::DrawFormatted(int x, int y, int font, uint32_t colour, const char* text)
{
    // GetCanvasFont does no range check, so an index outside the table is pulled to the nearest
    // font: -1 draws in font 0 and 9 in font 4.
    font = std::clamp(font, 0, c_canvas_font_count - 1);
    const t_canvas_font& f = GetCanvasFont(font);
    int pen_x = x;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            y += f.height + c_line_gap;
            pen_x = x;
            continue;
        }
        DrawGlyph(pen_x, y, colour, c, font);
        pen_x += f.CharWidth(c);
    }
}

void CSWCanvas::DrawText(int x, int y, int font, uint32_t colour, const char* format, ...)
{
    if (!m_buffer)
        return;
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    DrawFormatted(x, y, font, colour, text);
}

int CSWCanvas::GetFontHeight(int font)
{
    CV_ASSERT(ValidFont(font));
    // If CV_ASSERT lets execution go on, the repeated test returns 0 instead of reading outside
    // the font table.
    return ValidFont(font) ? GetCanvasFont(font).height : 0;
}

int CSWCanvas::GetTextWidth(int font, const char* format, ...)
{
    CV_ASSERT(ValidFont(font));
    if (!ValidFont(font))
        return 0;
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    const t_canvas_font& f = GetCanvasFont(font);
    int width = 0;
    for (const char* p = text; *p; ++p)
        width += f.CharWidth(static_cast<unsigned char>(*p));
    return width;
}

void CSWCanvas::MirrorQuadrants()
{
    if (!m_buffer)
        return;
    // The halves round down, so an odd size leaves the middle row or column as it was: with a
    // width of 5, columns 0 and 1 go to 4 and 3. The source quarter is never a target, so the copy
    // order does not matter.
    for (int y = 0; y < m_height / 2; ++y)
        for (int x = 0; x < m_width / 2; ++x) {
            CopyPixel(x, y, m_width - 1 - x, y);
            CopyPixel(x, y, x, m_height - 1 - y);
            CopyPixel(x, y, m_width - 1 - x, m_height - 1 - y);
        }
}

void CSWCanvas::FlipVertical()
{
    if (!m_buffer)
        return;
    // Covers the pixels only; bytes between the end of a row and the pitch stay put. An odd height
    // leaves the middle row in place.
    const size_t row_bytes = static_cast<size_t>(m_width) * m_bytes_per_pixel;
    for (int y = 0; y < m_height / 2; ++y)
        std::swap_ranges(PixelAddress(0, y), PixelAddress(0, y) + row_bytes,
                         PixelAddress(0, m_height - 1 - y));
}

void CSWCanvas::MirrorLeftToRight()
{
    if (!m_buffer)
        return;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width / 2; ++x)
            CopyPixel(x, y, m_width - 1 - x, y);
}

int CSWCanvas::SaveTGA(const char* path)
{
    std::FILE* file = std::fopen(path, "w+b");
    if (!file)
        return 0;
    // Type 2 is uncompressed true colour; the 16-bit sizes have the low byte first, so a width of
    // 640 is stored as 0x80, 0x02. Sizes above 65535 do not fit.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(m_width), static_cast<uint8_t>(m_width >> 8),
                                static_cast<uint8_t>(m_height), static_cast<uint8_t>(m_height >> 8),
                                24, 0};
    bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
    const bool has_rows = m_buffer && (m_bytes_per_pixel == 2 || m_bytes_per_pixel == 4);
    // The last header byte, 0, puts the origin at the bottom left, so the rows go out from the
    // bottom up.
    for (int y = m_height - 1; ok && has_rows && y >= 0; --y)
        for (int x = 0; ok && x < m_width; ++x) {
            const uint32_t v = ReadPixel(x, y);
            uint8_t bgr[3];
            if (m_bytes_per_pixel == 4) {
                bgr[0] = static_cast<uint8_t>(v);
                bgr[1] = static_cast<uint8_t>(v >> 8);
                bgr[2] = static_cast<uint8_t>(v >> 16);
            } else {
                // A 16-bit pixel is read as 5 bits per channel with blue lowest; times 8 maps 0-31
                // to 0-248.
                bgr[0] = static_cast<uint8_t>((v & 31) * 8);
                bgr[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
                bgr[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
            }
            ok = std::fwrite(bgr, 1, 3, file) == 3;
        }
    // fclose flushes buffered data, so a full disk may show only here; the file is closed even
    // after a failed write.
    if (std::fclose(file) != 0)
        ok = false;
    return ok ? 1 : 0;
}
