// The CPU-side image record every reader fills and every writer, converter
// and texture upload reads: size, pixel format, faces (6 for a cube map, in
// Direct3D's order +X, -X, +Y, -Y, +Z, -Z), and a chain of mip levels per
// face, each stored tightly packed in the image's format.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image_format.h"

// Kind of image file.
enum class EImageFileType { BMP, JPG, TGA, DDS, UNKNOWN };

// What a file holds, read from its header without decoding.
struct t_image_info {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;  // mip levels stored in the file
    uint32_t faces = 1;   // 6 for a cube map
    ImageFormat format = D3DFMT_UNKNOWN;
    EImageFileType file_type = EImageFileType::UNKNOWN;
};

// One mip level of one face.
struct t_image_level {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t pitch = 0;  // bytes per row (per row of blocks for block formats)
    std::vector<uint8_t> data;
};

class CImage {
public:
    // Makes an image of the format with the given faces and levels, all
    // texels zero. Levels 0 means the full chain down to 1 x 1. False (and an
    // empty image) for an unknown format or an unusable size.
    bool Create(uint32_t width, uint32_t height, ImageFormat format, uint32_t levels = 1, uint32_t faces = 1);
    // The same with each level's texels left out: its data is empty, with room
    // for them, and the caller assigns every level's bytes before the image is used.
    bool CreateUnfilled(uint32_t width, uint32_t height, ImageFormat format, uint32_t levels, uint32_t faces);
    void Clear();

    bool IsEmpty() const { return m_levels.empty(); }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    ImageFormat GetFormat() const { return m_format; }
    uint32_t GetLevelCount() const { return m_level_count; }
    uint32_t GetFaceCount() const { return m_face_count; }

    t_image_level& Level(uint32_t face, uint32_t level) { return m_levels[face * m_level_count + level]; }
    const t_image_level& Level(uint32_t face, uint32_t level) const { return m_levels[face * m_level_count + level]; }

    // Drops the first count levels of every face (keeping at least one).
    void DropTopLevels(uint32_t count);
    // Keeps only the first count levels of every face.
    void TruncateLevels(uint32_t count);

private:
    bool Shape(uint32_t width, uint32_t height, ImageFormat format, uint32_t levels, uint32_t faces, bool clear);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    ImageFormat m_format = D3DFMT_UNKNOWN;
    uint32_t m_level_count = 0;
    uint32_t m_face_count = 0;
    std::vector<t_image_level> m_levels;  // face-major
};

// Number of levels of a full mip chain down to 1 x 1.
uint32_t FullMipChainLength(uint32_t width, uint32_t height);

// Size of a mip level: the top size shifted right, at least 1.
inline uint32_t MipDimension(uint32_t size, uint32_t level)
{
    uint32_t d = level < 32 ? size >> level : 0;
    return d ? d : 1;
}
