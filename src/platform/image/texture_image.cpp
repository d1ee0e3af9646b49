/*
 * Turns file bytes or loaded images into the levels a texture is made from. BuildTextureImage
 * loads the file, settles size, format and level count, then either hands over the loaded image or
 * fills a new one level by level; the surface loaders do the same for a single level. Conversion
 * goes through float texels: decode, resample, encode. Levels that already match in size and
 * format are moved or copied instead.
 */
#include "platform/image/texture_image.h"

#include <algorithm>
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/image/image_file.h"
#include "platform/image/pixel_convert.h"

// The low byte alone picks the filter, so flag bits above it do not disturb the choice: 0x80005 is
// box with dither and gives BOX. NONE gives POINT, so a change of size still yields a full level;
// 0 and unknown values take the fallback.
EResampleFilter ResampleFilterOf(uint32_t d3dx_filter, EResampleFilter fallback)
{
    if (d3dx_filter == D3DX_DEFAULT)
        return fallback;
    switch (d3dx_filter & 0xFF) {
    case D3DX_FILTER_NONE:
    case D3DX_FILTER_POINT:
        return EResampleFilter::POINT;
    case D3DX_FILTER_BOX:
        return EResampleFilter::BOX;
    case D3DX_FILTER_LINEAR:
    case D3DX_FILTER_TRIANGLE:
        return EResampleFilter::TRIANGLE;
    default:
        return fallback;
    }
}

bool FilterDithers(uint32_t d3dx_filter)
{
    return d3dx_filter == D3DX_DEFAULT || (d3dx_filter & D3DX_FILTER_DITHER) != 0;
}

ImageFormat ChooseCompressedFormat(ImageFormat source, ImageFormat requested)
{
    if (source == D3DFMT_X8R8G8B8 || source == D3DFMT_R8G8B8 || source == D3DFMT_R5G6B5)
        return D3DFMT_DXT1;
    return requested;
}

uint32_t LevelsToFit(uint32_t width, uint32_t height, int32_t max_width, int32_t max_height)
{
    if (max_width <= 0 || max_height <= 0)
        return 0;
    uint32_t n = 0;
    // Both sides must fit, so the larger excess decides: 2048 x 512 with limits of 512 halves
    // twice, to 512 x 128, and returns 2. A side that reaches 0 counts as fitting, so a long thin
    // image still ends the loop.
    while (width > uint32_t(max_width) || height > uint32_t(max_height)) {
        width /= 2;
        height /= 2;
        ++n;
    }
    return n;
}

bool CopyImageRect(const CImage& src, uint32_t face, uint32_t level, uint32_t left, uint32_t top, uint32_t right,
                   uint32_t bottom, CImage* dst)
{
    if (src.IsEmpty() || face >= src.GetFaceCount() || level >= src.GetLevelCount()) {
        DebugPrintf("image: rectangle copy outside the image\n");
        return false;
    }
    const t_image_level& from = src.Level(face, level);
    ImageFormat format = src.GetFormat();
    uint32_t align = IsBlockFormat(format) ? 4 : 1;
    // The level's edge is allowed because its last block may be part-filled: in a 10-wide level
    // left 4 and right 10 pass, while right 9 would cut through a block.
    auto aligned = [&](uint32_t v, uint32_t size) { return v % align == 0 || v == size; };
    if (left >= right || top >= bottom || right > from.width || bottom > from.height || !aligned(left, from.width) ||
        !aligned(top, from.height) || !aligned(right, from.width) || !aligned(bottom, from.height)) {
        DebugPrintf("image: unusable rectangle (%u, %u)-(%u, %u) of a %u x %u level\n", left, top, right, bottom,
                    from.width, from.height);
        return false;
    }
    if (!dst->Create(right - left, bottom - top, src.GetFormat()))
        return false;
    t_image_level& to = dst->Level(0, 0);
    // Offsets in units of texels, or of blocks for block formats.
    size_t unit = IsBlockFormat(format) ? ImageBlockBytes(format) : ImageTexelBits(format) / 8;
    // Counts rows of blocks for block formats, rounded up so that a part-filled last block is
    // copied too: 6 texels high gives (6 + 3) / 4 = 2. Each copy is to.pitch bytes, one whole row
    // of the new image, which is exactly as wide as the rectangle.
    for (uint32_t row = 0; row < (to.height + align - 1) / align; ++row)
        std::memcpy(to.data.data() + row * to.pitch, from.data.data() + (top / align + row) * from.pitch + (left / align) * unit,
                    to.pitch);
    return true;
}

bool BuildTextureImage(const uint8_t* data, size_t size, const t_texture_load_args& args, CImage* texture,
                       t_image_info* file_info)
{
    // D3DX_DEFAULT has all bits set and would read as 31 levels to skip, so it is taken out first.
    // D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_BOX) is 0x08000005 and gives 2.
    uint32_t skip = args.mip_filter == D3DX_DEFAULT
                        ? 0
                        : (args.mip_filter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
    t_image_info info;
    CImage source;
    if (!LoadImageFromMemory(data, size, skip, &source, &info))
        return false;
    // Filled before the later checks, so the caller has the file's values even when the build then
    // fails.
    if (file_info)
        *file_info = info;
    if (args.cube && source.GetFaceCount() != 6) {
        DebugPrintf("image: the file is not a cube map\n");
        return false;
    }
    // The size the skipped levels ask for, even when the file stores fewer levels.
    uint32_t top_w = MipDimension(info.width, skip), top_h = MipDimension(info.height, skip);
    uint32_t width = args.width == D3DX_DEFAULT || args.width == 0 ? top_w : args.width;
    uint32_t height = args.height == D3DX_DEFAULT || args.height == 0 ? top_h : args.height;
    ImageFormat format = args.format == D3DFMT_UNKNOWN ? source.GetFormat() : args.format;
    if (format == D3DFMT_R8G8B8)
        format = D3DFMT_X8R8G8B8;  // no device takes 24-bit textures
    bool same_size = width == source.GetWidth() && height == source.GetHeight();
    uint32_t levels = args.levels;
    if (levels == D3DX_FROM_FILE)
        levels = same_size ? source.GetLevelCount() : 1;
    else if (levels == D3DX_DEFAULT)
        levels = 0;
    // A texture the file stores whole, in its size and format, is the file's image itself: its levels are
    // taken over, not made zero and then copied.
    const uint32_t chain = FullMipChainLength(width, height);
    const uint32_t wanted = levels == 0 ? chain : std::min(levels, chain);
    if (same_size && source.GetFormat() == format && wanted <= source.GetLevelCount()) {
        source.TruncateLevels(wanted);
        *texture = std::move(source);
        return true;
    }
    if (!texture->Create(width, height, format, levels, source.GetFaceCount())) {
        DebugPrintf("image: cannot make a %u x %u texture image of format 0x%08X\n", width, height, format);
        return false;
    }
    EResampleFilter filter = ResampleFilterOf(args.filter, EResampleFilter::TRIANGLE);
    uint32_t skip_bits = D3DX_SKIP_DDS_MIP_LEVELS_MASK << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT;
    // With the skip bits cleared D3DX_DEFAULT becomes 0x83FFFFFF, no longer the default value, but
    // its low byte 0xFF matches no case and still gives BOX.
    EResampleFilter mip_filter = ResampleFilterOf(args.mip_filter & ~skip_bits, EResampleFilter::BOX);
    bool dither = FilterDithers(args.filter);
    // Stored levels are used as they are when the size matches; the others
    // are made from the level above.
    uint32_t stored = same_size ? source.GetLevelCount() : 0;
    // prev holds the float texels of the level above and next those of the level being made. Each
    // face refills prev before reading it, so nothing carries over from one face to another.
    t_rgba_surface prev, next;
    for (uint32_t f = 0; f < texture->GetFaceCount(); ++f) {
        for (uint32_t l = 0; l < texture->GetLevelCount(); ++l) {
            t_image_level& level = texture->Level(f, l);
            if (l < stored) {
                if (source.GetFormat() == format) {
                    level = source.Level(f, l);
                    // Only the last stored level is decoded, as the source of the first made one:
                    // with 4 stored of 9, level 3 goes into prev and levels 4 to 8 follow from it.
                    if (l + 1 < texture->GetLevelCount() && l + 1 >= stored)
                        DecodeSurface(format, level, &prev);
                    continue;
                }
                DecodeSurface(source.GetFormat(), source.Level(f, l), &next);
            } else if (l == 0) {
                DecodeSurface(source.GetFormat(), source.Level(f, 0), &prev);
                ResampleSurface(prev, level.width, level.height, filter, &next);
            } else {
                ResampleSurface(prev, level.width, level.height, mip_filter, &next);
            }
            EncodeSurface(next, format, dither, &level);
            // The next level is made from these float texels, not from the encoded ones, so
            // rounding, dither and block compression do not build up down the chain.
            std::swap(prev, next);
        }
    }
    return true;
}

bool LoadSurfaceFromImage(CImage* dst, uint32_t face, uint32_t level, const CImage& src, uint32_t src_face,
                          uint32_t filter)
{
    if (dst->IsEmpty() || src.IsEmpty() || face >= dst->GetFaceCount() || level >= dst->GetLevelCount() ||
        src_face >= src.GetFaceCount()) {
        DebugPrintf("image: surface load outside the images\n");
        return false;
    }
    t_image_level& target = dst->Level(face, level);
    // An exact match is copied as stored, and the filter and its dither flag play no part.
    if (src.GetFormat() == dst->GetFormat() && src.GetWidth() == target.width && src.GetHeight() == target.height) {
        target = src.Level(src_face, 0);
        return true;
    }
    t_rgba_surface decoded, resampled;
    DecodeSurface(src.GetFormat(), src.Level(src_face, 0), &decoded);
    ResampleSurface(decoded, target.width, target.height, ResampleFilterOf(filter, EResampleFilter::TRIANGLE),
                    &resampled);
    EncodeSurface(resampled, dst->GetFormat(), FilterDithers(filter), &target);
    return true;
}

bool LoadSurfaceFromMemory(CImage* dst, uint32_t face, uint32_t level, const uint8_t* data, size_t size,
                           uint32_t filter)
{
    CImage src;
    if (!LoadImageFromMemory(data, size, 0, &src))
        return false;
    return LoadSurfaceFromImage(dst, face, level, src, 0, filter);
}
