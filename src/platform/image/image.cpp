/*
 * Allocates and trims the mip chains of an image. Both create calls go through Shape, which lays
 * out the levels face by face, and the two trimming methods rebuild that list with fewer levels
 * per face. Level() finds an entry from m_level_count, so the list and the count must always
 * change together.
 */
#include "platform/image/image.h"

#include <utility>

// Halves both sides until each is 1: 8 x 2 goes through 4 x 1 and 2 x 1 to 1 x 1, which makes 4
// levels.
uint32_t FullMipChainLength(uint32_t width, uint32_t height)
{
    uint32_t n = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++n;
    }
    return n;
}

bool CImage::Create(uint32_t width, uint32_t height, ImageFormat format, uint32_t levels, uint32_t faces)
{
    return Shape(width, height, format, levels, faces, true);
}

bool CImage::CreateUnfilled(uint32_t width, uint32_t height, ImageFormat format, uint32_t levels, uint32_t faces)
{
    return Shape(width, height, format, levels, faces, false);
}

bool CImage::Shape(uint32_t width, uint32_t height, ImageFormat format, uint32_t levels, uint32_t faces, bool clear)
{
    // Clearing first means a failed call leaves an empty image, not the old one.
    Clear();
    size_t pitch = 0, bytes = 0;
    if (!ImageSurfaceSize(format, width, height, &pitch, &bytes) || faces == 0)
        return false;
    uint32_t full = FullMipChainLength(width, height);
    if (levels == 0 || levels > full)
        levels = full;
    m_levels.resize(size_t(faces) * levels);
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t l = 0; l < levels; ++l) {
            t_image_level& lv = m_levels[f * levels + l];
            lv.width = MipDimension(width, l);
            lv.height = MipDimension(height, l);
            ImageSurfaceSize(format, lv.width, lv.height, &lv.pitch, &bytes);
            if (clear)
                lv.data.assign(bytes, 0);
            else
                lv.data.reserve(bytes);
        }
    }
    m_width = width;
    m_height = height;
    m_format = format;
    m_level_count = levels;
    m_face_count = faces;
    return true;
}

void CImage::Clear()
{
    m_width = m_height = 0;
    m_format = D3DFMT_UNKNOWN;
    m_level_count = m_face_count = 0;
    m_levels.clear();
}

void CImage::DropTopLevels(uint32_t count)
{
    // Always leaves the smallest level; an empty image ends up with 0 and returns below.
    if (count >= m_level_count)
        count = m_level_count ? m_level_count - 1 : 0;
    if (count == 0)
        return;
    std::vector<t_image_level> kept;
    uint32_t remaining = m_level_count - count;
    kept.reserve(size_t(m_face_count) * remaining);
    // Level() still needs the old m_level_count here, so the count is updated after the moves.
    for (uint32_t f = 0; f < m_face_count; ++f)
        for (uint32_t l = count; l < m_level_count; ++l)
            kept.push_back(std::move(Level(f, l)));
    m_levels = std::move(kept);
    m_level_count = remaining;
    m_width = m_levels[0].width;
    m_height = m_levels[0].height;
}

void CImage::TruncateLevels(uint32_t count)
{
    // A count of 0 changes nothing; it does not empty the image.
    if (count == 0 || count >= m_level_count)
        return;
    std::vector<t_image_level> kept;
    kept.reserve(size_t(m_face_count) * count);
    for (uint32_t f = 0; f < m_face_count; ++f)
        for (uint32_t l = 0; l < count; ++l)
            kept.push_back(std::move(Level(f, l)));
    m_levels = std::move(kept);
    m_level_count = count;
}
