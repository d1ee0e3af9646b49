/*
 * Converts single 4 x 4 DXT blocks to RGBA texels and back. Decoding expands the colour part
 * first, which also sets alpha, and then overwrites the alpha bytes for formats with an alpha
 * block, so that order must stay. Encoding leaves the colour fit to stb_dxt, but packs 4-bit alpha
 * here and rebuilds DXT1 blocks that have transparent texels. Callers provide buffers for 16
 * texels and a whole block; no sizes are checked.
 */
#include "platform/image/dxt_codec.h"

#include <cstring>
#include <utility>

#include <stb/stb_dxt.h>

namespace {

// Repeats each channel's top bits in its low bits so the full range is reached: 31 becomes 255, 0
// stays 0 and 16 becomes 128 | 4 = 132.
void Expand565(uint16_t c, uint8_t* rgb)
{
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

// Colour part of every DXT block; alpha is set to 255 (or 0 for the
// transparent entry of a three-colour DXT1 block).
void DecodeColourBlock(const uint8_t* block, bool allow_three_colour, uint8_t* rgba)
{
    uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    // The order of the end points selects the mode. Equal end points count as three-colour in
    // DXT1; the other formats always use four colours, as their alpha is stored apart.
    if (c0 > c1 || !allow_three_colour) {
        for (int i = 0; i < 3; ++i) {
            // Adding 1 rounds to the nearest value: end points 255 and 0 give 170 and 85.
            palette[2][i] = uint8_t((2 * palette[0][i] + palette[1][i] + 1) / 3);
            palette[3][i] = uint8_t((palette[0][i] + 2 * palette[1][i] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = uint8_t((palette[0][i] + palette[1][i]) / 2);
            palette[3][i] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    }
    uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                       uint32_t(block[7]) << 24;
    for (int t = 0; t < 16; ++t)
        std::memcpy(rgba + t * 4, palette[(indices >> (2 * t)) & 3], 4);
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t* rgba)
{
    for (int t = 0; t < 16; ++t) {
        // Even texels use the low nibble. Multiplying by 17 spreads 0..15 exactly over 0..255, so
        // 8 becomes 136.
        uint8_t nibble = uint8_t((block[t / 2] >> ((t & 1) * 4)) & 15);
        rgba[t * 4 + 3] = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t* rgba)
{
    uint32_t a0 = block[0], a1 = block[1];
    uint8_t palette[8];
    palette[0] = uint8_t(a0);
    palette[1] = uint8_t(a1);
    // With a0 above a1 there are six steps between them: 200 and 60 give 180 first. Otherwise
    // there are four steps, and the last two entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            palette[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            palette[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 3-bit indices cross byte borders (texel 2 uses bits 6 to 8), so all 48 bits are gathered
    // before any is taken out.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t)
        rgba[t * 4 + 3] = palette[(bits >> (3 * t)) & 7];
}

// A DXT1 block for texels some of which are transparent (alpha below 128):
// the three-colour mode, whose fourth entry is transparent black. The end
// points come from the encoder run over the opaque texels.
void EncodePunchThroughBlock(const uint8_t* rgba, uint8_t* block)
{
    uint8_t opaque[64];
    int first = -1;
    for (int t = 0; t < 16; ++t)
        if (rgba[t * 4 + 3] >= 128) {
            first = t;
            break;
        }
    std::memset(block, 0, 8);
    // With no opaque texel both end points stay 0, and equal end points already select the
    // three-colour mode.
    if (first < 0) {
        std::memset(block + 4, 0xFF, 4);  // every texel index 3
        return;
    }
    // Transparent texels borrow the first opaque colour so that their own hidden colour cannot
    // pull the end points.
    for (int t = 0; t < 16; ++t)
        std::memcpy(opaque + t * 4, rgba + (rgba[t * 4 + 3] >= 128 ? t : first) * 4, 4);
    stb_compress_dxt_block(block, opaque, 0, STB_DXT_NORMAL);
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    // DecodeColourBlock uses three colours only when c0 is not above c1. The encoder's indices
    // belong to its own palette and order, so they are computed again below.
    if (c0 > c1)
        std::swap(c0, c1);
    block[0] = uint8_t(c0);
    block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1);
    block[3] = uint8_t(c1 >> 8);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    // Rounds down as the decoder does, so distances are measured against the colours that will
    // really appear.
    for (int i = 0; i < 3; ++i)
        palette[2][i] = uint8_t((palette[0][i] + palette[1][i]) / 2);
    uint32_t indices = 0;
    for (int t = 0; t < 16; ++t) {
        const uint8_t* c = rgba + t * 4;
        // Index 3 is kept for transparent texels; opaque ones choose among 0 to 2, and a tie goes
        // to the lower index.
        uint32_t best = 3;
        if (c[3] >= 128) {
            int best_distance = 1 << 30;
            for (uint32_t k = 0; k < 3; ++k) {
                int d = 0;
                for (int i = 0; i < 3; ++i)
                    d += (c[i] - palette[k][i]) * (c[i] - palette[k][i]);
                if (d < best_distance) {
                    best_distance = d;
                    best = k;
                }
            }
        }
        indices |= best << (2 * t);
    }
    for (int i = 0; i < 4; ++i)
        block[4 + i] = uint8_t(indices >> (8 * i));
}

}  // namespace

// Only DXT1 has its colours at the start of the block; the others hold 8 bytes of alpha first.
// Formats not tested for are decoded as interpolated alpha.
void DecodeDxtBlock(ImageFormat format, const uint8_t* block, uint8_t* rgba)
{
    if (format == D3DFMT_DXT1) {
        DecodeColourBlock(block, true, rgba);
    } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        DecodeColourBlock(block + 8, false, rgba);
        DecodeExplicitAlpha(block, rgba);
    } else {
        DecodeColourBlock(block + 8, false, rgba);
        DecodeInterpolatedAlpha(block, rgba);
    }
}

void EncodeDxtBlock(ImageFormat format, const uint8_t* rgba, uint8_t* block)
{
    if (format == D3DFMT_DXT1) {
        bool transparent = false;
        for (int t = 0; t < 16; ++t)
            transparent = transparent || rgba[t * 4 + 3] < 128;
        if (transparent)
            EncodePunchThroughBlock(rgba, block);
        else
            stb_compress_dxt_block(block, rgba, 0, STB_DXT_NORMAL);
    } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int t = 0; t < 16; t += 2) {
            // Rounds to the nearest of 16 steps: alpha 128 gives 2047 / 255 = 8, which decodes as
            // 136.
            uint32_t lo = (uint32_t(rgba[t * 4 + 3]) * 15 + 127) / 255;
            uint32_t hi = (uint32_t(rgba[t * 4 + 7]) * 15 + 127) / 255;
            block[t / 2] = uint8_t(lo | hi << 4);
        }
        stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_NORMAL);
    } else {
        stb_compress_dxt_block(block, rgba, 1, STB_DXT_NORMAL);
    }
}
