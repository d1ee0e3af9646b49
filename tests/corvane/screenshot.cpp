/*
 * Loads a BMP whole into memory and measures its colours. The constructor copies the file into
 * m_file and sets the size fields only after every header check has passed, so an early return
 * leaves Valid() false. Pixel() works out its offset from those fields without checking x or y;
 * Stats() and MeanColour() therefore keep their loops inside the frame before calling it.
 */
#include "screenshot.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace corvane_test {

CScreenshot::CScreenshot(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    m_file = text.str();
    // The two headers take 14 + 40 = 54 bytes, so the fixed-offset reads below stay inside the
    // file.
    if (m_file.size() < 54 || m_file[0] != 'B' || m_file[1] != 'M')
        return;
    // The bit count is a 16-bit field; the mask drops the two bytes of the compression field read
    // along with it.
    const int bits = int(U32(28) & 0xFFFF);
    const uint32_t compression = U32(30);
    // Bit fields are read only in the plain layout (red, green, blue masks of 32-bit pixels).
    const bool plain_fields = compression == 3 && bits == 32 && m_file.size() >= 66 && U32(54) == 0xFF0000u &&
                              U32(58) == 0xFF00u && U32(62) == 0xFFu;
    // A top-down BMP stores a negative height, which fails the check below, as Pixel() counts rows
    // from the bottom.
    const int width = int(U32(18)), height = int(U32(22));
    if ((compression != 0 && !plain_fields) || (bits != 24 && bits != 32) || width < 1 || height < 1)
        return;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, stored as
    // 16.
    const size_t row = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
    if (U32(10) + row * size_t(height) > m_file.size())
        return;
    m_data = U32(10);
    m_bytes = bits / 8;
    m_width = width;
    m_height = height;
}

uint32_t CScreenshot::U32(size_t at) const
{
    return uint32_t(uint8_t(m_file[at])) | uint32_t(uint8_t(m_file[at + 1])) << 8 |
           uint32_t(uint8_t(m_file[at + 2])) << 16 | uint32_t(uint8_t(m_file[at + 3])) << 24;
}

uint32_t CScreenshot::Pixel(int x, int y) const
{
    const size_t row = (size_t(m_width) * size_t(m_bytes) + 3) & ~size_t(3);
    // The file's first row is the bottom one, so y = 0 reads row m_height - 1; each pixel is
    // stored blue, green, red.
    const size_t at = m_data + size_t(m_height - 1 - y) * row + size_t(x) * size_t(m_bytes);
    return uint32_t(uint8_t(m_file[at + 2])) << 16 | uint32_t(uint8_t(m_file[at + 1])) << 8 | uint8_t(m_file[at]);
}

CScreenshot::t_stats CScreenshot::Stats() const
{
    t_stats stats;
    if (!Valid())
        return stats;
    std::unordered_map<uint32_t, int> counts;
    double sum = 0.0;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const uint32_t pixel = Pixel(x, y);
            ++counts[pixel];
            sum += double((pixel >> 16) & 0xFF) + double((pixel >> 8) & 0xFF) + double(pixel & 0xFF);
        }
    int top = 0;
    for (const auto& entry : counts)
        top = std::max(top, entry.second);
    const double pixels = double(m_width) * double(m_height);
    stats.colours = int(counts.size());
    stats.top_share = double(top) / pixels;
    stats.mean_level = sum / (3.0 * pixels);
    return stats;
}

void CScreenshot::MeanColour(int x0, int y0, int x1, int y1, double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    // An unread picture has width and height 0, so the box comes out empty here and no pixel is
    // touched.
    x1 = std::min(x1, m_width), y1 = std::min(y1, m_height);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t pixel = Pixel(x, y);
            out[0] += double((pixel >> 16) & 0xFF);
            out[1] += double((pixel >> 8) & 0xFF);
            out[2] += double(pixel & 0xFF);
        }
    const double count = double(x1 - x0) * double(y1 - y0);
    for (int c = 0; c < 3; ++c)
        out[c] /= count;
}

}  // namespace corvane_test
