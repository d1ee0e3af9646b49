// The elevation grid's debugging images: uncompressed 32-bit TGA files of
// n x n pixels, an 18-byte little-endian header, then the grid rows from row
// 0, each from column 0, four bytes a pixel (blue, green, red, alpha). They
// are written to "<path>.tmp" and renamed into place once the file closed
// without error.
#include "geometry/terrain/regular_egrid.h"

#include "foundation/filesystem/host_file.h"
#include "foundation/io/byte_order.h"
#include "scene/graph/temporary_file.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr size_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaPixelDepth = 32;

void TgaHeader(uint8_t header[kTgaHeaderSize], int32_t size)
{
    std::fill(header, header + kTgaHeaderSize, uint8_t(0));
    header[2] = kTgaTrueColour;
    StoreU16(header + 12, uint16_t(size));
    StoreU16(header + 14, uint16_t(size));
    header[16] = kTgaPixelDepth;
}

// The pixel word of a grey value: blue, green and red the grey, alpha 0.
uint32_t GreyPixel(int64_t grey)
{
    const uint32_t g = uint32_t(std::clamp<int64_t>(grey, 0, 255));
    return g | (g << 8) | (g << 16);
}

// The grey scale of the debugging images: (value - minimum) x 255 / maximum truncated towards zero,
// scaled by the maximum rather than the range; every pixel 0 when the maximum is 0.
template <typename TValue>
std::vector<uint32_t> GreyScale(const std::vector<TValue>& values)
{
    if (values.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const int64_t minimum = *lowest, maximum = *highest;
    std::vector<uint32_t> pixels(values.size(), 0);
    if (maximum == 0)
        return pixels;
    for (size_t i = 0; i < values.size(); ++i)
        pixels[i] = GreyPixel((int64_t(values[i]) - minimum) * 255 / maximum);
    return pixels;
}

} // namespace

template <typename TPixel>
int CRegularEGrid::ExportImage(const char* operation, const char* path, TPixel pixel)
{
    if (!path || !*path || m_size <= 0) {
        Error("%s: nothing to write (%s)", operation, m_size <= 0 ? "empty grid" : "no file name");
        return 0;
    }
    const int written = ReplaceThroughTemporary(path, [&](const std::string& temporary) {
        CHostFile file;
        if (!file.Open(temporary, "wb"))
            return 0;
        uint8_t header[kTgaHeaderSize];
        TgaHeader(header, m_size);
        bool ok = file.Write(header, 1, kTgaHeaderSize) == kTgaHeaderSize;
        std::vector<uint8_t> row(size_t(m_size) * 4);
        for (int32_t r = 0; ok && r < m_size; ++r) {
            for (int32_t c = 0; c < m_size; ++c)
                StoreU32(row.data() + size_t(c) * 4, pixel(Index(c, r)));
            ok = file.Write(row.data(), 1, row.size()) == row.size();
        }
        return file.Close() && ok ? 1 : 0;
    });
    if (!written)
        Error("%s: cannot write \"%s\"", operation, path);
    return written;
}

int CRegularEGrid::ExportElevationTGA(const char* path)
{
    const std::vector<uint32_t> pixels = GreyScale(m_heights);
    return ExportImage("CRegularEGrid::ExportElevationTGA", path, [&](size_t i) { return pixels[i]; });
}

int CRegularEGrid::ExportErrorMetricTGA(const char* path)
{
    const std::vector<uint32_t> pixels = GreyScale(m_error_metric);
    return ExportImage("CRegularEGrid::ExportErrorMetricTGA", path, [&](size_t i) { return pixels[i]; });
}

int CRegularEGrid::ExportQuadTreeTGA(const char* path)
{
    return ExportImage("CRegularEGrid::ExportQuadTreeTGA", path,
                       [this](size_t i) { return m_active[i] ? 0u : 0xFFFFFFFFu; });
}
