// The CPU half of the D3DX texture helpers: building the image a texture
// is created from (size limits, mip levels, format, filters, skipping stored
// DDS levels), loading one surface from a file or from another surface, and
// the compressed-format choice textures make from their source's format.
// The Direct3D layer uploads the images these produce.
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_resample.h"

// Filter and size arguments with the D3DX values the engine passes.
constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr uint32_t D3DX_FROM_FILE = 0xFFFFFFFDu;
constexpr uint32_t D3DX_FILTER_NONE = 1;
constexpr uint32_t D3DX_FILTER_POINT = 2;
constexpr uint32_t D3DX_FILTER_LINEAR = 3;
constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
constexpr uint32_t D3DX_FILTER_BOX = 5;
constexpr uint32_t D3DX_FILTER_DITHER = 0x80000;
constexpr uint32_t D3DX_SKIP_DDS_MIP_LEVELS_MASK = 0x1F;
constexpr uint32_t D3DX_SKIP_DDS_MIP_LEVELS_SHIFT = 26;
constexpr uint32_t D3DX_SKIP_DDS_MIP_LEVELS(uint32_t levels, uint32_t filter)
{
    return (levels & D3DX_SKIP_DDS_MIP_LEVELS_MASK) << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT | filter;
}

// How a texture is built from a file; D3DX_DEFAULT fields take the file's value.
struct t_texture_load_args {
    uint32_t width = D3DX_DEFAULT;   // D3DX_DEFAULT or 0: the file's (after skipped levels)
    uint32_t height = D3DX_DEFAULT;
    uint32_t levels = D3DX_DEFAULT;  // D3DX_DEFAULT or 0: full chain; D3DX_FROM_FILE: the file's count
    ImageFormat format = D3DFMT_UNKNOWN;  // UNKNOWN: the file's format
    uint32_t filter = D3DX_DEFAULT;      // D3DX_DEFAULT: triangle with dither
    uint32_t mip_filter = D3DX_DEFAULT;  // D3DX_DEFAULT: box; may carry D3DX_SKIP_DDS_MIP_LEVELS
    bool cube = false;                   // the file must be a cube map
};

// The filter of a D3DX filter value (its low byte; D3DX_DEFAULT gives the
// fallback) and whether it asks for dithering.
EResampleFilter ResampleFilterOf(uint32_t d3dx_filter, EResampleFilter fallback);
bool FilterDithers(uint32_t d3dx_filter);

// Decodes a file in memory and builds the image of a texture from it. The
// file's own information goes to file_info when given. False with a logged
// reason.
bool BuildTextureImage(const uint8_t* data, size_t size, const t_texture_load_args& args, CImage* texture,
                       t_image_info* file_info = nullptr);

// Fills one level of one face of dst from the top level of src's face,
// resampled to the level's size with the filter and converted to dst's format.
bool LoadSurfaceFromImage(CImage* dst, uint32_t face, uint32_t level, const CImage& src, uint32_t src_face,
                          uint32_t filter);

// The same from a file in memory.
bool LoadSurfaceFromMemory(CImage* dst, uint32_t face, uint32_t level, const uint8_t* data, size_t size,
                           uint32_t filter);

// Number of top levels to drop, halving both sides each time, until the
// image fits both limits; 0 when a limit is 0 or below (no limit).
uint32_t LevelsToFit(uint32_t width, uint32_t height, int32_t max_width, int32_t max_height);

// Copies the rectangle [left, right) x [top, bottom) of one face and level
// into a one-level image of the same format. Block formats need the corners
// on block boundaries (or the level's edge). False with a logged reason for
// an empty or outlying rectangle.
bool CopyImageRect(const CImage& src, uint32_t face, uint32_t level, uint32_t left, uint32_t top, uint32_t right,
                   uint32_t bottom, CImage* dst);

// The compressed format a texture gets when compression to `requested`
// (DXT1, DXT3 or DXT5) is asked for a source of the given format: a source
// without alpha (X8R8G8B8, R8G8B8, R5G6B5) becomes DXT1 whatever was asked.
ImageFormat ChooseCompressedFormat(ImageFormat source, ImageFormat requested);
