// Pixel formats of the image layer and the facts the file readers, writers
// and converters need about each: bits per texel, channel masks, block size.
// The values are the Direct3D 9 format codes, so an image's format can be
// handed to the Direct3D layer unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

using ImageFormat = uint32_t;

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Format codes the image layer knows (stored formats of DDS, BMP, TGA and
// JPEG files and the formats textures are converted to).
namespace image_fmt {
constexpr ImageFormat UNKNOWN = 0;
constexpr ImageFormat R8G8B8 = 20;
constexpr ImageFormat A8R8G8B8 = 21;
constexpr ImageFormat X8R8G8B8 = 22;
constexpr ImageFormat R5G6B5 = 23;
constexpr ImageFormat X1R5G5B5 = 24;
constexpr ImageFormat A1R5G5B5 = 25;
constexpr ImageFormat A4R4G4B4 = 26;
constexpr ImageFormat R3G3B2 = 27;
constexpr ImageFormat A8 = 28;
constexpr ImageFormat X4R4G4B4 = 30;
constexpr ImageFormat A8B8G8R8 = 32;
constexpr ImageFormat X8B8G8R8 = 33;
constexpr ImageFormat L8 = 50;
constexpr ImageFormat A8L8 = 51;
constexpr ImageFormat V8U8 = 60;
constexpr ImageFormat DXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr ImageFormat DXT2 = MakeFourCC('D', 'X', 'T', '2');
constexpr ImageFormat DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr ImageFormat DXT4 = MakeFourCC('D', 'X', 'T', '4');
constexpr ImageFormat DXT5 = MakeFourCC('D', 'X', 'T', '5');
}  // namespace image_fmt

// Channel layout of one format. Uncompressed formats are described by the
// masks of a little-endian texel word; block formats by their block size.
struct t_image_format_info {
    ImageFormat format;
    const char* name;
    uint32_t bits_per_texel;  // 0 for block formats
    uint32_t block_bytes;     // bytes per 4 x 4 block, 0 for uncompressed formats
    uint32_t r_mask, g_mask, b_mask, a_mask;
    bool luminance;   // the red mask holds a grey value copied to all three colours
    bool signed_uv;   // two signed channels (red = U, green = V)
};

// The facts of a format, or null for a format the image layer does not know.
const t_image_format_info* GetImageFormatInfo(ImageFormat format);

// The uncompressed format whose bits and masks match exactly, or UNKNOWN.
ImageFormat FindImageFormatByMasks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                                   bool luminance, bool signed_uv);

inline bool IsBlockFormat(ImageFormat f)
{
    const t_image_format_info* info = GetImageFormatInfo(f);
    return info && info->block_bytes != 0;
}

// Whether the format stores an alpha channel.
bool ImageFormatHasAlpha(ImageFormat format);

// Row pitch and total bytes of one surface of the format; false on overflow
// or an unknown format. Block formats count rows of 4 x 4 blocks.
bool ImageSurfaceSize(ImageFormat format, uint32_t width, uint32_t height, size_t* pitch, size_t* bytes);

// Largest width or height an image may have (files claiming more are refused).
constexpr uint32_t IMAGE_MAX_DIMENSION = 16384;
