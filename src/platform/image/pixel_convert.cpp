/*
 * Converts texels between pixel formats by one of two routes. The general route decodes a level
 * into a surface of RGBA floats and encodes that into the target format, with ordered dithering on
 * request. Formats made of plain 8-bit colour channels and DXT blocks take a shorter route through
 * RGBA bytes. ConvertImage picks the route for each face and level, while DecodeSurface and
 * EncodeSurface offer the float route on its own; for block formats these two still go through the
 * byte code.
 */
#include "platform/image/pixel_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/kernel/debug_output.h"
#include "platform/image/dxt_codec.h"

namespace {

// Shift and width of one channel mask.
struct t_channel {
    uint32_t shift = 0;
    uint32_t bits = 0;
    float scale = 0.0f;  // 1 / (2^bits - 1)
};

// Assumes that the set bits of a mask are contiguous: 0x7E0 gives shift 5, bits 6 and scale 1/63.
// A zero mask must leave early, as the first loop would never end on it.
t_channel ChannelOf(uint32_t mask)
{
    t_channel c;
    if (!mask)
        return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    c.scale = 1.0f / float((uint64_t(1) << c.bits) - 1);
    return c;
}

struct t_channels {
    t_channel r, g, b, a;
};

t_channels ChannelsOf(const t_image_format_info& info)
{
    return {ChannelOf(info.r_mask), ChannelOf(info.g_mask), ChannelOf(info.b_mask), ChannelOf(info.a_mask)};
}

// A channel of a texel word in 0..1; 0 when the format has no such channel.
float DecodeChannel(uint32_t v, const t_channel& c)
{
    return c.bits ? float((v >> c.shift) & ((uint64_t(1) << c.bits) - 1)) * c.scale : 0.0f;
}

// Builds the word byte by byte, which needs no alignment, handles 3-byte texels and gives the same
// result on any host byte order.
uint32_t ReadTexelWord(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void WriteTexelWord(uint8_t* p, uint32_t bytes, uint32_t v)
{
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// -128 / 127 falls just below -1 and is raised to -1, so -128 and -127 decode alike.
float SignedByte(uint32_t v) { return std::max(-1.0f, float(int8_t(uint8_t(v))) / 127.0f); }

uint32_t EncodeSignedByte(float v)
{
    float c = std::clamp(v, -1.0f, 1.0f);
    // The step through uint8_t clears the sign's upper bits, which would otherwise spill into the
    // neighbouring channel: -1 becomes 0x81.
    return uint32_t(uint8_t(int8_t(std::lround(c * 127.0f))));
}

// Ordered dither thresholds, centred on zero, in units of one step.
const float g_bayer[4][4] = {
    {-0.46875f, 0.03125f, -0.34375f, 0.15625f},
    {0.28125f, -0.21875f, 0.40625f, -0.09375f},
    {-0.28125f, 0.21875f, -0.40625f, 0.09375f},
    {0.46875f, -0.03125f, 0.34375f, -0.15625f},
};

uint32_t EncodeChannel(float v, const t_channel& c, float offset)
{
    if (!c.bits)
        return 0;
    float max = float((uint64_t(1) << c.bits) - 1);
    // The offset stays below half a step, so a value that the channel holds exactly survives
    // dithering. In between it decides: 0.5 in 5 bits is 15.5, which rounds to 16 without an
    // offset and to 15 with -0.46875.
    float x = std::clamp(v, 0.0f, 1.0f) * max + offset;
    long q = std::lround(x);
    q = std::clamp(q, 0L, long(max));
    return uint32_t(q) << c.shift;
}

// Formats whose channels are all 8 bits wide, and the block formats: they
// convert among themselves through RGBA bytes without loss or dithering.
bool IsByteFormat(ImageFormat f)
{
    // An uncompressed format added here needs its own row in ByteLayout, whose default is
    // X8B8G8R8. L8, A8, A8L8 and V8U8 are not listed and take the float route.
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R8G8B8 || f == D3DFMT_A8B8G8R8 || f == D3DFMT_X8B8G8R8 || IsBlockFormat(f);
}

// Byte offsets of red, green, blue and alpha (-1: alpha 255) in a texel.
struct t_byte_layout {
    uint32_t bytes;
    int r, g, b, a;
};

t_byte_layout ByteLayout(ImageFormat f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
        // The word is stored low byte first, so memory holds blue, green, red, alpha, and red sits
        // at offset 2.
        return {4, 2, 1, 0, 3};
    case D3DFMT_X8R8G8B8:
        return {4, 2, 1, 0, -1};
    case D3DFMT_R8G8B8:
        return {3, 2, 1, 0, -1};
    case D3DFMT_A8B8G8R8:
        return {4, 0, 1, 2, 3};
    default:
        return {4, 0, 1, 2, -1};  // D3DFMT_X8B8G8R8
    }
}

// Decodes a level of a byte format into RGBA bytes, width x height x 4.
void DecodeRgba8(ImageFormat format, const t_image_level& level, std::vector<uint8_t>* rgba)
{
    rgba->resize(size_t(level.width) * level.height * 4);
    size_t out_pitch = size_t(level.width) * 4;
    if (IsBlockFormat(format)) {
        uint32_t block_bytes = ImageBlockBytes(format);
        uint8_t texels[64];
        for (uint32_t by = 0; by < (level.height + 3) / 4; ++by) {
            const uint8_t* block = level.data.data() + by * level.pitch;
            for (uint32_t bx = 0; bx < (level.width + 3) / 4; ++bx, block += block_bytes) {
                DecodeDxtBlock(format, block, texels);
                // The right and bottom edges may cut a block: at width 5 the second block copies 1
                // texel a row, and the y loop stops at the last row.
                uint32_t w = std::min(4u, level.width - bx * 4);
                for (uint32_t y = 0; y < 4 && by * 4 + y < level.height; ++y)
                    std::memcpy(rgba->data() + (by * 4 + y) * out_pitch + bx * 16, texels + y * 16, w * 4);
            }
        }
        return;
    }
    t_byte_layout l = ByteLayout(format);
    for (uint32_t y = 0; y < level.height; ++y) {
        const uint8_t* src = level.data.data() + y * level.pitch;
        uint8_t* dst = rgba->data() + y * out_pitch;
        for (uint32_t x = 0; x < level.width; ++x, src += l.bytes, dst += 4) {
            dst[0] = src[l.r];
            dst[1] = src[l.g];
            dst[2] = src[l.b];
            dst[3] = l.a < 0 ? 255 : src[l.a];
        }
    }
}

// Encodes RGBA bytes into a level of a byte format (sized already).
void EncodeRgba8(const uint8_t* rgba, ImageFormat format, t_image_level* level)
{
    size_t in_pitch = size_t(level->width) * 4;
    if (IsBlockFormat(format)) {
        uint32_t block_bytes = ImageBlockBytes(format);
        uint8_t texels[64];
        for (uint32_t by = 0; by < (level->height + 3) / 4; ++by) {
            uint8_t* block = level->data.data() + by * level->pitch;
            for (uint32_t bx = 0; bx < (level->width + 3) / 4; ++bx, block += block_bytes) {
                // Texels outside a partial block repeat the edge.
                for (uint32_t y = 0; y < 4; ++y) {
                    // Clamping keeps reads inside the source: at width 5 the second block asks for
                    // columns 4 to 7 and gets column 4 four times.
                    const uint8_t* row = rgba + std::min(by * 4 + y, level->height - 1) * in_pitch;
                    for (uint32_t x = 0; x < 4; ++x)
                        std::memcpy(texels + (y * 4 + x) * 4, row + std::min(bx * 4 + x, level->width - 1) * 4, 4);
                }
                EncodeDxtBlock(format, texels, block);
            }
        }
        return;
    }
    t_byte_layout l = ByteLayout(format);
    for (uint32_t y = 0; y < level->height; ++y) {
        const uint8_t* src = rgba + y * in_pitch;
        uint8_t* dst = level->data.data() + y * level->pitch;
        for (uint32_t x = 0; x < level->width; ++x, src += 4, dst += l.bytes) {
            dst[l.r] = src[0];
            dst[l.g] = src[1];
            dst[l.b] = src[2];
            // The unused byte of an X format is written as 255. A 3-byte format has no such byte,
            // and writing one would hit the next texel.
            if (l.bytes == 4)
                dst[l.a < 0 ? 3 : l.a] = l.a < 0 ? 255 : src[3];
        }
    }
}

void DecodeBlocks(ImageFormat format, const t_image_level& level, t_rgba_surface* out)
{
    std::vector<uint8_t> rgba;
    DecodeRgba8(format, level, &rgba);
    // Writes one float per byte, so out must already measure width x height x 4; DecodeSurface
    // resizes it first.
    for (size_t i = 0; i < rgba.size(); ++i)
        out->texels[i] = float(rgba[i]) * (1.0f / 255.0f);
}

void EncodeBlocks(const t_rgba_surface& in, ImageFormat format, t_image_level* level)
{
    std::vector<uint8_t> rgba(in.texels.size());
    // Clamping comes before the cast because a byte wraps: 1.2 would scale to 306 and be stored as
    // 50.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(std::lround(std::clamp(in.texels[i], 0.0f, 1.0f) * 255.0f));
    EncodeRgba8(rgba.data(), format, level);
}

}  // namespace

void DecodeSurface(ImageFormat format, const t_image_level& level, t_rgba_surface* out)
{
    out->Resize(level.width, level.height);
    const t_image_format_info* info = GetImageFormatInfo(format);
    if (!info)
        return;
    if (IsBlockFormat(format)) {
        DecodeBlocks(format, level, out);
        return;
    }
    uint32_t bytes = ImageTexelBits(format) / 8;
    const auto [r, g, b, a] = ChannelsOf(*info);
    for (uint32_t y = 0; y < level.height; ++y) {
        const uint8_t* src = level.data.data() + y * level.pitch;
        float* dst = out->Row(y);
        for (uint32_t x = 0; x < level.width; ++x, src += bytes, dst += 4) {
            uint32_t v = ReadTexelWord(src, bytes);
            if (info->signed_uv) {
                dst[0] = SignedByte(v >> r.shift);
                dst[1] = SignedByte(v >> g.shift);
                dst[2] = 0.0f;
            } else if (info->luminance) {
                dst[0] = dst[1] = dst[2] = DecodeChannel(v, r);
            } else {
                dst[0] = DecodeChannel(v, r);
                dst[1] = DecodeChannel(v, g);
                dst[2] = DecodeChannel(v, b);
            }
            // A format without alpha decodes as opaque. A8 has the opposite gap: its missing
            // colour channels decode as 0.
            dst[3] = a.bits ? DecodeChannel(v, a) : 1.0f;
        }
    }
}

void EncodeSurface(const t_rgba_surface& in, ImageFormat format, bool dither, t_image_level* level)
{
    size_t bytes = 0;
    level->width = in.width;
    level->height = in.height;
    // An unknown format or a size out of range ends in a level with its width and height set but
    // no data.
    if (!ImageSurfaceSize(format, in.width, in.height, &level->pitch, &bytes)) {
        level->data.clear();
        return;
    }
    level->data.assign(bytes, 0);
    const t_image_format_info* info = GetImageFormatInfo(format);
    if (IsBlockFormat(format)) {
        EncodeBlocks(in, format, level);
        return;
    }
    uint32_t texel_bytes = ImageTexelBits(format) / 8;
    const auto [r, g, b, a] = ChannelsOf(*info);
    for (uint32_t y = 0; y < in.height; ++y) {
        const float* src = in.Row(y);
        uint8_t* dst = level->data.data() + y * level->pitch;
        for (uint32_t x = 0; x < in.width; ++x, src += 4, dst += texel_bytes) {
            // The threshold depends on the texel's position alone, repeating every 4 texels both
            // ways, so equal input gives equal output.
            float off = dither ? g_bayer[y & 3][x & 3] : 0.0f;
            // Channels of 8 bits are rounded plainly; in A1R5G5B5 the single alpha bit is dithered
            // along with the colours.
            float roff = r.bits < 8 ? off : 0.0f, goff = g.bits < 8 ? off : 0.0f;
            float boff = b.bits < 8 ? off : 0.0f, aoff = a.bits < 8 ? off : 0.0f;
            uint32_t v;
            if (info->signed_uv) {
                v = EncodeSignedByte(src[0]) << r.shift | EncodeSignedByte(src[1]) << g.shift;
            } else if (info->luminance) {
                float lum = 0.299f * src[0] + 0.587f * src[1] + 0.114f * src[2];
                if (src[0] == src[1] && src[1] == src[2])
                    lum = src[0];  // a grey source stays exact
                v = EncodeChannel(lum, r, roff);
            } else {
                v = EncodeChannel(src[0], r, roff) | EncodeChannel(src[1], g, goff) | EncodeChannel(src[2], b, boff);
            }
            v |= EncodeChannel(src[3], a, aoff);
            WriteTexelWord(dst, texel_bytes, v);
        }
    }
}

bool ConvertImage(const CImage& src, ImageFormat format, bool dither, CImage* dst)
{
    if (!GetImageFormatInfo(format) || src.IsEmpty()) {
        DebugPrintf("image: cannot convert to format 0x%08X\n", format);
        return false;
    }
    // Built apart and moved into dst at the end, so a failure leaves dst unchanged and dst may be
    // the source image itself.
    CImage result;
    if (!result.Create(src.GetWidth(), src.GetHeight(), format, src.GetLevelCount(), src.GetFaceCount()))
        return false;
    t_rgba_surface work;
    std::vector<uint8_t> bytes;
    for (uint32_t f = 0; f < src.GetFaceCount(); ++f) {
        for (uint32_t l = 0; l < src.GetLevelCount(); ++l) {
            // A plain copy avoids compressing block data a second time, which would lose quality.
            if (src.GetFormat() == format) {
                result.Level(f, l) = src.Level(f, l);
                continue;
            }
            // dither is ignored here, as neither 8-bit channels nor blocks would be dithered on
            // the float route.
            if (IsByteFormat(src.GetFormat()) && IsByteFormat(format)) {
                DecodeRgba8(src.GetFormat(), src.Level(f, l), &bytes);
                EncodeRgba8(bytes.data(), format, &result.Level(f, l));
                continue;
            }
            DecodeSurface(src.GetFormat(), src.Level(f, l), &work);
            EncodeSurface(work, format, dither, &result.Level(f, l));
        }
    }
    *dst = std::move(result);
    return true;
}
