// The channel layout of the pixel formats the image files store and the
// image layer converts among: masks of the little-endian texel word, as DDS
// and BMP headers state them. Formats are the Direct3D layer's own codes
// (platform/d3d9/d3d9_types.h), so an image's format goes to a texture
// unchanged; their storage (bits per texel, block size) is the Direct3D
// layer's format table's (platform/d3d9/d3d_format.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

using ImageFormat = D3DFORMAT;

// Channel layout of one format: the masks of a little-endian texel word
// (all 0 for block formats).
struct t_image_format_info {
    ImageFormat format;
    const char* name;
    uint32_t r_mask, g_mask, b_mask, a_mask;
    bool luminance;   // the red mask holds a grey value copied to all three colours
    bool signed_uv;   // two signed channels (red = U, green = V)
};

// The facts of a format, or null for a format the image layer does not know.
const t_image_format_info* GetImageFormatInfo(ImageFormat format);

// The uncompressed format whose bits and masks match exactly, or D3DFMT_UNKNOWN.
ImageFormat FindImageFormatByMasks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                                   bool luminance, bool signed_uv);

// Bits of one texel of an uncompressed format; 0 for block formats and unknown formats.
uint32_t ImageTexelBits(ImageFormat format);

// Bytes of one 4 x 4 block of a block format; 0 for other formats.
uint32_t ImageBlockBytes(ImageFormat format);

inline bool IsBlockFormat(ImageFormat f)
{
    return ImageBlockBytes(f) != 0;
}

// Whether the format stores an alpha channel.
bool ImageFormatHasAlpha(ImageFormat format);

// Row pitch and total bytes of one surface of the format; false on overflow
// or an unknown format. Block formats count rows of 4 x 4 blocks.
bool ImageSurfaceSize(ImageFormat format, uint32_t width, uint32_t height, size_t* pitch, size_t* bytes);

// Largest width or height an image may have (files claiming more are refused).
constexpr uint32_t IMAGE_MAX_DIMENSION = 16384;

// Most texels a compressed file (JPEG, run-length BMP) may declare per byte
// of its length. Huffman-coded JPEG data spends at least one bit on every
// 8 x 8 block, 512 texels per byte, and encoders stay near half of that;
// run-length data of 255-texel runs holds about 128. A header claiming more
// is a lie or a cut-off file, refused before anything is decoded.
constexpr uint64_t IMAGE_MAX_TEXELS_PER_BYTE = 4096;
