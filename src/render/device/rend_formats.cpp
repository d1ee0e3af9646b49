// The engine's pixel and vertex formats as Direct3D codes, and the colour
// composition helper: the static operations of the device interface.
#include "render/rend_device.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9_vertex_input.h"
#include "render/vertex/fvf_vertex.h"

#include <bit>

namespace {

constexpr const char* kRendFormatsSource = "d3d8_render";

// The Direct3D format of each engine pixel format, by id.
constexpr D3DFORMAT kPixelFormats[PIXELFORMAT_UNKNOWN + 1] = {
    D3DFMT_A8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,        D3DFMT_R3G3B2,  D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_X4R4G4B4,      D3DFMT_A8P8,    D3DFMT_P8,
    D3DFMT_L8,       D3DFMT_V8U8,     D3DFMT_A8L8,     D3DFMT_DXT1,          D3DFMT_DXT2,    D3DFMT_DXT3,
    D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_D16,      D3DFMT_D32,           D3DFMT_D24S8,   D3DFMT_R16F,
    D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F,      D3DFMT_A32B32G32R32F,
    D3DFMT_G16R16,   D3DFMT_A16B16G16R16, D3DFMT_D16,  D3DFMT_D24S8,         D3DFMT_D32,     D3DFMT_NULL_RT,
};

// Engine vertex-format bits.
constexpr uint32_t kFvfDiffuse = 0x1, kFvfNormal = 0x2, kFvfSpecular = 0x4, kFvfXyz = 0x8, kFvfXyzRhw = 0x10;
constexpr uint32_t kFvfWeights = 0x3E0;     // five blend-weight bits
constexpr uint32_t kFvfTexSets = 0x3FC00;   // eight texture-coordinate sets
constexpr uint32_t kFvfExtras = 0xC0000;    // the two extension elements: no Direct3D form

} // namespace

// PIXELFORMAT_UNKNOWN is itself a valid index and yields the table's last entry; ids below 0 or
// above it give D3DFMT_UNKNOWN.
D3DFORMAT CRendDevice::GetD3DFormat(int engine_format)
{
    if (engine_format < 0 || engine_format > PIXELFORMAT_UNKNOWN)
        return D3DFMT_UNKNOWN;
    return kPixelFormats[engine_format];
}

// Translates flag by flag, since the two bit layouts differ: 0x409 (diffuse, position, one texture
// set) becomes 0x40 | 0x2 | 0x100 = 0x142. The weight step must follow the position flags, because
// it replaces the position field they filled.
uint32_t CRendDevice::GetD3DVertexFormat(uint32_t engine_format)
{
    if (engine_format & kFvfExtras)
        AssertFailed(kRendFormatsSource, __LINE__);
    uint32_t fvf = 0;
    if (engine_format & kFvfDiffuse)
        fvf |= D3DFVF_DIFFUSE;
    if (engine_format & kFvfNormal)
        fvf |= D3DFVF_NORMAL;
    if (engine_format & kFvfSpecular)
        fvf |= D3DFVF_SPECULAR;
    if (engine_format & kFvfXyz)
        fvf |= D3DFVF_XYZ;
    if (engine_format & kFvfXyzRhw)
        fvf |= D3DFVF_XYZRHW;
    // n blend weights make the position XYZB1 .. XYZB5 (6, 8, 10, 12, 14) in place of XYZ.
    if (const int weights = std::popcount(engine_format & kFvfWeights))
        fvf = (fvf & ~D3DFVF_POSITION_MASK) | uint32_t(4 + 2 * weights);
    // FVF stores the number of sets, not a bit for each: 0xC00 has two bits set and gives 2 << 8 =
    // 0x200. The coordinate-size bits stay zero, which Direct3D reads as two components per set.
    fvf |= uint32_t(std::popcount(engine_format & kFvfTexSets)) << D3DFVF_TEXCOUNT_SHIFT;
    return fvf;
}

int CRendDevice::GetBufferVertexSize(uint32_t engine_format)
{
    // Tested first, because GetD3DVertexFormat raises an internal error on these bits.
    if (engine_format & kFvfExtras)
        return 0;
    const int size = FVFGetVertexSize(engine_format);
    // The engine's size counts only if it equals the one Direct3D derives from the translated
    // code; any mismatch answers 0.
    return size > 0 && UINT(size) == D3DFvfVertexSize(GetD3DVertexFormat(engine_format)) ? size : 0;
}

uint32_t CRendDevice::GetTexCoordSizeBits(int set, int kind)
{
    // Indexed by component count less one; Direct3D's codes for 1 to 4 components run 3, 0, 1, 2,
    // so they can't be computed by a plain offset.
    static constexpr uint32_t kSizeCodes[4] = {D3DFVF_TEXTUREFORMAT1, D3DFVF_TEXTUREFORMAT2, D3DFVF_TEXTUREFORMAT3,
                                               D3DFVF_TEXTUREFORMAT4};
    if (kind < 1 || kind > 4 || set < 0 || set > 7)
        AssertFailed(kRendFormatsSource, __LINE__);
    return D3DFVF_TEXCOORDSIZE(kSizeCodes[kind - 1], set);
}

uint32_t CRendDevice::MakeRGB(int red, int green, int blue)
{
    // The parts are added without clamping, so each has to be 0 to 255: 255, 128, 0 gives
    // 0xFF8000, but a green of 256 would carry into red.
    return (uint32_t(red) << 16) + ((uint32_t(green) & 0xFFFFFFu) << 8) + uint32_t(blue);
}
