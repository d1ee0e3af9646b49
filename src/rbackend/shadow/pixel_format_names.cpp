/*
 * Answers two questions about an engine pixel format number: its name, from a table indexed by the
 * value, and its whole bytes per texel, from the record of the matching Direct3D format.
 */
#include "rbackend/shadow/pixel_format_names.h"

#include "platform/d3d9/d3d_format.h"
#include "render/rend_device.h"

namespace {

// By EPixelFormat value, 0 to PIXELFORMAT_NONE.
constexpr const char* kNames[] = {
    "PIXELFORMAT_A8R8G8B8",      "PIXELFORMAT_R8G8B8",         "PIXELFORMAT_X8R8G8B8",
    "PIXELFORMAT_R5G6B5",        "PIXELFORMAT_R3G3B2",         "PIXELFORMAT_X1R5G5B5",
    "PIXELFORMAT_A1R5G5B5",      "PIXELFORMAT_A4R4G4B4",       "PIXELFORMAT_A8",
    "PIXELFORMAT_X4R4G4B4",      "PIXELFORMAT_A8P8",           "PIXELFORMAT_P8",
    "PIXELFORMAT_L8",            "PIXELFORMAT_U8V8",           "PIXELFORMAT_A8L8",
    "PIXELFORMAT_DXT1",          "PIXELFORMAT_DXT2",           "PIXELFORMAT_DXT3",
    "PIXELFORMAT_DXT4",          "PIXELFORMAT_DXT5",           "PIXELFORMAT_DEPTH16",
    "PIXELFORMAT_DEPTH32",       "PIXELFORMAT_DEPTH24STENCIL8", "PIXELFORMAT_F16R",
    "PIXELFORMAT_F16R16G",       "PIXELFORMAT_F16R16G16B16A",  "PIXELFORMAT_F32R",
    "PIXELFORMAT_F32R32G",       "PIXELFORMAT_F32R32G32B32A",  "PIXELFORMAT_G16R16",
    "PIXELFORMAT_A16R16G16B16",  "PIXELFORMAT_SHADOWBUFFER16", "PIXELFORMAT_SHADOWBUFFER24",
    "PIXELFORMAT_SHADOWBUFFER32", "PIXELFORMAT_UNKNOWN",       "PIXELFORMAT_NONE",
};
// Catches a missing or surplus name at compile time, but not two names in the wrong order; the
// table must follow the enum.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == PIXELFORMAT_NONE + 1, "one name per engine pixel format");

} // namespace

const char* PixelFormatName(int engine_format)
{
    // PIXELFORMAT_NONE is itself the last valid index, hence the strict comparison.
    if (engine_format < 0 || engine_format > PIXELFORMAT_NONE)
        return kNames[PIXELFORMAT_NONE];
    return kNames[engine_format];
}

int PixelFormatBytes(int engine_format)
{
    const t_d3d_format_info* info = D3DFormatInfo(CRendDevice::GetD3DFormat(engine_format));
    // Block-compressed formats have no byte size for a single texel, so callers must be ready for
    // 0.
    if (!info || info->block_bytes || (info->flags & D3DFMTF_NO_STORAGE))
        return 0;
    // A remainder is dropped: 32 bits give 4 bytes, 12 bits would give 1.
    return int(info->bits_per_pixel / 8);
}
