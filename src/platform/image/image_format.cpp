/*
 * Answers what a pixel format looks like: its channel masks come from a table here, its bits per
 * texel and block size from the Direct3D layer's table. The local table also decides which formats
 * exist for the image layer, since the storage lookups consult it first and report 0 for a format
 * outside it. Surface sizes and the search by masks are built on those lookups.
 */
#include "platform/image/image_format.h"

#include "platform/d3d9/d3d_format.h"
#include "platform/d3d9/d3d_format_index.h"

#include <iterator>

namespace {

const t_image_format_info g_formats[] = {
    {D3DFMT_R8G8B8, "R8G8B8", 0xFF0000, 0xFF00, 0xFF, 0, false, false},
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false, false},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 0xFF0000, 0xFF00, 0xFF, 0, false, false},
    {D3DFMT_R5G6B5, "R5G6B5", 0xF800, 0x7E0, 0x1F, 0, false, false},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 0x7C00, 0x3E0, 0x1F, 0, false, false},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 0x7C00, 0x3E0, 0x1F, 0x8000, false, false},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 0xF00, 0xF0, 0xF, 0xF000, false, false},
    {D3DFMT_R3G3B2, "R3G3B2", 0xE0, 0x1C, 0x3, 0, false, false},
    {D3DFMT_A8, "A8", 0, 0, 0, 0xFF, false, false},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 0xF00, 0xF0, 0xF, 0, false, false},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false, false},
    {D3DFMT_X8B8G8R8, "X8B8G8R8", 0xFF, 0xFF00, 0xFF0000, 0, false, false},
    {D3DFMT_L8, "L8", 0xFF, 0, 0, 0, true, false},
    {D3DFMT_A8L8, "A8L8", 0xFF, 0, 0, 0xFF00, true, false},
    {D3DFMT_V8U8, "V8U8", 0xFF, 0xFF00, 0, 0, false, true},
    {D3DFMT_DXT1, "DXT1", 0, 0, 0, 0, false, false},
    {D3DFMT_DXT2, "DXT2", 0, 0, 0, 0, false, false},
    {D3DFMT_DXT3, "DXT3", 0, 0, 0, 0, false, false},
    {D3DFMT_DXT4, "DXT4", 0, 0, 0, 0, false, false},
    {D3DFMT_DXT5, "DXT5", 0, 0, 0, 0, false, false},
};

// The Direct3D table's row for the storage of an image format.
const t_d3d_format_info* StorageInfo(ImageFormat format)
{
    return GetImageFormatInfo(format) ? D3DFormatInfo(format) : nullptr;
}

}  // namespace

const t_image_format_info* GetImageFormatInfo(ImageFormat format)
{
    static const CD3DFormatIndex s_index(g_formats);
    return s_index.Find(format);
}

uint32_t ImageTexelBits(ImageFormat format)
{
    const t_d3d_format_info* storage = StorageInfo(format);
    return storage && !storage->block_bytes ? storage->bits_per_pixel : 0;
}

uint32_t ImageBlockBytes(ImageFormat format)
{
    const t_d3d_format_info* storage = StorageInfo(format);
    return storage ? storage->block_bytes : 0;
}

ImageFormat FindImageFormatByMasks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                                   bool luminance, bool signed_uv)
{
    for (const t_image_format_info& info : g_formats) {
        // Block formats must be skipped: their bits and masks read as 0, so an all-zero query
        // would otherwise return DXT1.
        if (IsBlockFormat(info.format) || ImageTexelBits(info.format) != bits || info.luminance != luminance ||
            info.signed_uv != signed_uv)
            continue;
        // The bits matter as much as the masks: 0xFF0000, 0xFF00, 0xFF and no alpha mean R8G8B8 at
        // 24 bits and X8R8G8B8 at 32.
        if (info.r_mask == r && info.g_mask == g && info.b_mask == b && info.a_mask == a)
            return info.format;
    }
    return D3DFMT_UNKNOWN;
}

bool ImageFormatHasAlpha(ImageFormat format)
{
    const t_image_format_info* info = GetImageFormatInfo(format);
    if (!info)
        return false;
    // Block formats have no masks to test, so the format code decides; DXT1 counts as having no
    // alpha.
    if (IsBlockFormat(format))
        return format != D3DFMT_DXT1;
    return info->a_mask != 0;
}

bool ImageSurfaceSize(ImageFormat format, uint32_t width, uint32_t height, size_t* pitch, size_t* bytes)
{
    const t_image_format_info* info = GetImageFormatInfo(format);
    // At the limit a 32-bit format needs 16384 x 16384 x 4 = 2^30 bytes, so the products below fit
    // even a 32-bit size_t.
    if (!info || width == 0 || height == 0 || width > IMAGE_MAX_DIMENSION || height > IMAGE_MAX_DIMENSION)
        return false;
    // A partial block takes up a whole one: 5 x 5 texels of DXT1 make 2 x 2 blocks of 8 bytes, a
    // pitch of 16 and 32 bytes in total.
    if (uint32_t block_bytes = ImageBlockBytes(format)) {
        *pitch = size_t((width + 3) / 4) * block_bytes;
        *bytes = *pitch * ((height + 3) / 4);
    } else {
        *pitch = size_t(width) * (ImageTexelBits(format) / 8);
        *bytes = *pitch * height;
    }
    return true;
}
