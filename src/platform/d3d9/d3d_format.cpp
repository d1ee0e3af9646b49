// The format table: Direct3D memory layouts and their OpenGL stand-ins.
#include "platform/d3d9/d3d_format.h"

#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d_format_index.h"

namespace {

// S3TC enums of GL_EXT_texture_compression_s3tc (not in the core header).
constexpr uint32_t kGlRgbaS3tcDxt1 = 0x83F1;
// Serves the DXT2 and DXT3 rows: their blocks are laid out alike and differ only in whether colour
// was multiplied by alpha, which GL does not know and the PREMULTIPLIED flag records. DXT4 and
// DXT5 share the next enum in the same way.
constexpr uint32_t kGlRgbaS3tcDxt3 = 0x83F2;
constexpr uint32_t kGlRgbaS3tcDxt5 = 0x83F3;

// The swizzles are brace lists for gl_swizzle, the last field of a row. This one passes the
// channels through; depth rows and rows without a GL format carry it too.
#define SW_RGBA {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}
// Alpha reads as 1 whatever the texture holds. X8R8G8B8 and its like need this, as their GL
// texture has an alpha channel but the X bits carry no meaning in Direct3D.
#define SW_RGB1 {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}

constexpr uint32_t kColor = D3DFMTF_COLOR;
constexpr uint32_t kRt = D3DFMTF_COLOR | D3DFMTF_RT_CANDIDATE;

// Direct3D stores A8R8G8B8 as the 32-bit word 0xAARRGGBB, i.e. the bytes
// B, G, R, A: GL_BGRA with GL_UNSIGNED_BYTE (A8B8G8R8: the bytes R, G, B, A,
// GL_RGBA). The 16-bit packed formats put their first-named channel in the
// high bits: GL's *_REV types with GL_BGRA.
const t_d3d_format_info kFormats[] = {
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8", 32, 0, kRt | D3DFMTF_DISPLAY, 8, 8, 8, 8, 0, 0,
     GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW_RGBA},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", 32, 0, kRt | D3DFMTF_DISPLAY, 8, 8, 8, 0, 0, 0,
     GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW_RGB1},
    {D3DFMT_A8B8G8R8, "D3DFMT_A8B8G8R8", 32, 0, kRt, 8, 8, 8, 8, 0, 0,
     GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, SW_RGBA},
    {D3DFMT_X8B8G8R8, "D3DFMT_X8B8G8R8", 32, 0, kRt, 8, 8, 8, 0, 0, 0,
     GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, SW_RGB1},
    {D3DFMT_R8G8B8, "D3DFMT_R8G8B8", 24, 0, kColor, 8, 8, 8, 0, 0, 0,
     GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, SW_RGB1},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5", 16, 0, kRt | D3DFMTF_DISPLAY, 5, 6, 5, 0, 0, 0,
     GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, SW_RGB1},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5", 16, 0, kRt | D3DFMTF_DISPLAY, 5, 5, 5, 0, 0, 0,
     GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW_RGB1},
    {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5", 16, 0, kRt, 5, 5, 5, 1, 0, 0,
     GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW_RGBA},
    {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4", 16, 0, kRt, 4, 4, 4, 4, 0, 0,
     GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW_RGBA},
    {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4", 16, 0, kRt, 4, 4, 4, 0, 0, 0,
     GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW_RGB1},
    {D3DFMT_R3G3B2, "D3DFMT_R3G3B2", 8, 0, kColor, 3, 3, 2, 0, 0, 0,
     GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, SW_RGB1},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2", 16, 0, kColor, 3, 3, 2, 8, 0, 0, 0, 0, 0, SW_RGBA},
    {D3DFMT_A2R10G10B10, "D3DFMT_A2R10G10B10", 32, 0, kRt | D3DFMTF_DISPLAY, 10, 10, 10, 2, 0, 0,
     GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, SW_RGBA},
    {D3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10", 32, 0, kRt, 10, 10, 10, 2, 0, 0,
     GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, SW_RGBA},
    {D3DFMT_A8, "D3DFMT_A8", 8, 0, kColor, 0, 0, 0, 8, 0, 0,
     GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
    {D3DFMT_L8, "D3DFMT_L8", 8, 0, kColor, 8, 0, 0, 0, 0, 0,
     GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {D3DFMT_A8L8, "D3DFMT_A8L8", 16, 0, kColor, 8, 0, 0, 8, 0, 0,
     GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
    {D3DFMT_V8U8, "D3DFMT_V8U8", 16, 0, kColor | D3DFMTF_SIGNED, 8, 8, 0, 0, 0, 0,
     GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A8P8, "D3DFMT_A8P8", 16, 0, kColor, 0, 0, 0, 8, 0, 0, 0, 0, 0, SW_RGBA},
    {D3DFMT_P8, "D3DFMT_P8", 8, 0, kColor, 0, 0, 0, 0, 0, 0, 0, 0, 0, SW_RGBA},
    {D3DFMT_DXT1, "D3DFMT_DXT1", 4, 8, kColor | D3DFMTF_COMPRESSED, 5, 6, 5, 1, 0, 0,
     kGlRgbaS3tcDxt1, 0, 0, SW_RGBA},
    {D3DFMT_DXT2, "D3DFMT_DXT2", 8, 16, kColor | D3DFMTF_COMPRESSED | D3DFMTF_PREMULTIPLIED, 5, 6, 5, 4, 0, 0,
     kGlRgbaS3tcDxt3, 0, 0, SW_RGBA},
    {D3DFMT_DXT3, "D3DFMT_DXT3", 8, 16, kColor | D3DFMTF_COMPRESSED, 5, 6, 5, 4, 0, 0,
     kGlRgbaS3tcDxt3, 0, 0, SW_RGBA},
    {D3DFMT_DXT4, "D3DFMT_DXT4", 8, 16, kColor | D3DFMTF_COMPRESSED | D3DFMTF_PREMULTIPLIED, 5, 6, 5, 8, 0, 0,
     kGlRgbaS3tcDxt5, 0, 0, SW_RGBA},
    {D3DFMT_DXT5, "D3DFMT_DXT5", 8, 16, kColor | D3DFMTF_COMPRESSED, 5, 6, 5, 8, 0, 0,
     kGlRgbaS3tcDxt5, 0, 0, SW_RGBA},
    {D3DFMT_D16, "D3DFMT_D16", 16, 0, D3DFMTF_DEPTH, 0, 0, 0, 0, 16, 0,
     GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SW_RGBA},
    {D3DFMT_D24X8, "D3DFMT_D24X8", 32, 0, D3DFMTF_DEPTH, 0, 0, 0, 0, 24, 0,
     GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, SW_RGBA},
    {D3DFMT_D24S8, "D3DFMT_D24S8", 32, 0, D3DFMTF_DEPTH | D3DFMTF_STENCIL, 0, 0, 0, 0, 24, 8,
     GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW_RGBA},
    {D3DFMT_D32, "D3DFMT_D32", 32, 0, D3DFMTF_DEPTH, 0, 0, 0, 0, 32, 0,
     GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, SW_RGBA},
    {D3DFMT_D15S1, "D3DFMT_D15S1", 16, 0, D3DFMTF_DEPTH | D3DFMTF_STENCIL, 0, 0, 0, 0, 15, 1, 0, 0, 0, SW_RGBA},
    {D3DFMT_D24X4S4, "D3DFMT_D24X4S4", 32, 0, D3DFMTF_DEPTH | D3DFMTF_STENCIL, 0, 0, 0, 0, 24, 4, 0, 0, 0, SW_RGBA},
    {D3DFMT_R16F, "D3DFMT_R16F", 16, 0, kRt | D3DFMTF_FLOAT, 16, 0, 0, 0, 0, 0,
     GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_G16R16F, "D3DFMT_G16R16F", 32, 0, kRt | D3DFMTF_FLOAT, 16, 16, 0, 0, 0, 0,
     GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16F, "D3DFMT_A16B16G16R16F", 64, 0, kRt | D3DFMTF_FLOAT, 16, 16, 16, 16, 0, 0,
     GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, SW_RGBA},
    {D3DFMT_R32F, "D3DFMT_R32F", 32, 0, kRt | D3DFMTF_FLOAT, 32, 0, 0, 0, 0, 0,
     GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_G32R32F, "D3DFMT_G32R32F", 64, 0, kRt | D3DFMTF_FLOAT, 32, 32, 0, 0, 0, 0,
     GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A32B32G32R32F, "D3DFMT_A32B32G32R32F", 128, 0, kRt | D3DFMTF_FLOAT, 32, 32, 32, 32, 0, 0,
     GL_RGBA32F, GL_RGBA, GL_FLOAT, SW_RGBA},
    {D3DFMT_G16R16, "D3DFMT_G16R16", 32, 0, kRt, 16, 16, 0, 0, 0, 0,
     GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16, "D3DFMT_A16B16G16R16", 64, 0, kRt, 16, 16, 16, 16, 0, 0,
     GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, SW_RGBA},
    {D3DFMT_NULL_RT, "NULL", 0, 0, D3DFMTF_COLOR | D3DFMTF_RT_CANDIDATE | D3DFMTF_NO_STORAGE, 0, 0, 0, 0, 0, 0,
     0, 0, 0, SW_RGBA},
};

}  // namespace

const t_d3d_format_info* D3DFormatInfo(D3DFORMAT format)
{
    // Built on the first call and then kept; C++ runs the initialiser of a function static once
    // even when several threads arrive together. The index holds pointers into kFormats, so the
    // rows it returns stay valid for the whole run.
    static const CD3DFormatIndex s_index(kFormats);
    return s_index.Find(format);
}

// The count is derived from the array, so a new row needs no second edit. Rows whose
// gl_internal_format is 0 are included, so a caller that needs a GL texture has to test that
// field.
const t_d3d_format_info* D3DFormatTable(UINT* count)
{
    *count = UINT(sizeof(kFormats) / sizeof(kFormats[0]));
    return kFormats;
}

UINT D3DFormatPitch(D3DFORMAT format, UINT width)
{
    const t_d3d_format_info* info = D3DFormatInfo(format);
    // An unknown format has pitch 0, which makes D3DFormatLevelBytes 0 as well.
    if (!info)
        return 0;
    // A block spans four texels, so widths round up: DXT1 at width 5 takes 2 blocks of 8 bytes, 16
    // in all, and a mip of width 1 still takes a whole block. This test must come first, because
    // the formula below would give 0 for DXT1, whose 4 / 8 is 0 in whole numbers.
    if (info->block_bytes)
        return ((width + 3) / 4) * info->block_bytes;
    // Whole bytes are enough here, since the uncompressed rows have sizes that are multiples of 8
    // bits. The NULL format has 0 bits and so a pitch of 0.
    return width * (info->bits_per_pixel / 8);
}

UINT D3DFormatRowCount(D3DFORMAT format, UINT height)
{
    const t_d3d_format_info* info = D3DFormatInfo(format);
    // Heights round up to whole blocks too: a DXT level 6 texels high has 2 rows. An unknown
    // format gets its height back unchanged, not 0.
    return (info && info->block_bytes) ? (height + 3) / 4 : height;
}

UINT D3DFormatLevelBytes(D3DFORMAT format, UINT width, UINT height)
{
    // For DXT the pitch is the bytes of a block row and the count is of block rows, so one product
    // fits both kinds: 5x6 in DXT1 is 16 * 2 = 32 bytes. The result is a UINT, so a level has to
    // stay below 4 GiB.
    return D3DFormatPitch(format, width) * D3DFormatRowCount(format, height);
}

UINT D3DFullMipCount(UINT width, UINT height)
{
    UINT levels = 1;
    // The longer side sets the count, and halving rounds down: 256x64 gives 9 levels and 5x3 gives
    // 3 (5, 2, 1). A size of 0 still counts as one level.
    for (UINT size = width > height ? width : height; size > 1; size >>= 1)
        ++levels;
    return levels;
}

const char* D3DFormatName(D3DFORMAT format)
{
    const t_d3d_format_info* info = D3DFormatInfo(format);
    // The result is not null even for an unknown format, so it can go straight into a log message.
    // It is a string literal, not to be freed.
    return info ? info->name : "unknown";
}

#undef SW_RGBA
#undef SW_RGB1
