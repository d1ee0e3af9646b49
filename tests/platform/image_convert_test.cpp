// Pixel conversion, DXT blocks, resampling and mip chains.
#include <gtest/gtest.h>

#include <cstring>

#include "image_test_util.h"
#include "platform/image/dxt_codec.h"
#include "platform/image/image_format.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"

namespace {

// Texel bits and block sizes, including the byte-order mirrors the device's format table leaves out,
// and the surface sizes made of them (a 5 x 5 surface: two block rows and columns).
TEST(ImageFormats, StorageOfEveryKind)
{
    struct Case {
        ImageFormat format;
        uint32_t bits, block_bytes;
        size_t pitch, bytes;
    };
    const Case cases[] = {{D3DFMT_A8R8G8B8, 32, 0, 20, 100}, {D3DFMT_A8B8G8R8, 32, 0, 20, 100},
                          {D3DFMT_X8B8G8R8, 32, 0, 20, 100}, {D3DFMT_R8G8B8, 24, 0, 15, 75},
                          {D3DFMT_A8L8, 16, 0, 10, 50},      {D3DFMT_L8, 8, 0, 5, 25},
                          {D3DFMT_DXT1, 0, 8, 16, 32},       {D3DFMT_DXT5, 0, 16, 32, 64}};
    for (const Case& c : cases) {
        size_t pitch = 0, bytes = 0;
        EXPECT_EQ(ImageTexelBits(c.format), c.bits) << GetImageFormatInfo(c.format)->name;
        EXPECT_EQ(ImageBlockBytes(c.format), c.block_bytes) << GetImageFormatInfo(c.format)->name;
        ASSERT_TRUE(ImageSurfaceSize(c.format, 5, 5, &pitch, &bytes)) << GetImageFormatInfo(c.format)->name;
        EXPECT_EQ(pitch, c.pitch) << GetImageFormatInfo(c.format)->name;
        EXPECT_EQ(bytes, c.bytes) << GetImageFormatInfo(c.format)->name;
    }
    // A format the image layer does not know has no storage, even where the device knows it.
    EXPECT_EQ(ImageTexelBits(D3DFMT_R32F), 0u);
    size_t pitch = 0, bytes = 0;
    EXPECT_FALSE(ImageSurfaceSize(D3DFMT_R32F, 4, 4, &pitch, &bytes));
    // Masks never name a block format.
    EXPECT_EQ(FindImageFormatByMasks(0, 0, 0, 0, 0, false, false), D3DFMT_UNKNOWN);
    EXPECT_EQ(FindImageFormatByMasks(32, 0xFF, 0xFF00, 0xFF0000, 0, false, false), D3DFMT_X8B8G8R8);
}

TEST(ImageDxt, DecodesKnownBlocks)
{
    uint8_t rgba[64];
    // Four-colour D3DFMT_DXT1 block: red and blue end points, texel t uses index t % 4.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    DecodeDxtBlock(D3DFMT_DXT1, four, rgba);
    const uint8_t expected4[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(std::memcmp(rgba + t * 4, expected4[t], 4), 0) << t;
    // The same end points swapped: three colours and transparent black.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    DecodeDxtBlock(D3DFMT_DXT1, three, rgba);
    const uint8_t expected3[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}};
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(std::memcmp(rgba + t * 4, expected3[t], 4), 0) << t;
    // D3DFMT_DXT5 alpha: end points 255 and 0 with eight-step interpolation; D3DFMT_DXT3 nibbles.
    uint8_t dxt5[16] = {255, 0, 0210, 0, 0, 0, 0, 0};  // texel 0 index 0, texel 1 index 1, texel 2 index 2
    std::memcpy(dxt5 + 8, four, 8);
    DecodeDxtBlock(D3DFMT_DXT5, dxt5, rgba);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[7], 0);
    EXPECT_EQ(rgba[11], 219);  // (6 * 255 + 1 * 0 + 3) / 7
    uint8_t dxt3[16] = {0xF0, 0x5A};
    std::memcpy(dxt3 + 8, four, 8);
    DecodeDxtBlock(D3DFMT_DXT3, dxt3, rgba);
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[7], 255);
    EXPECT_EQ(rgba[11], 0xA * 17);
    EXPECT_EQ(rgba[15], 0x5 * 17);
}

TEST(ImageDxt, CompressionKeepsSmoothImagesClose)
{
    for (ImageFormat format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        // D3DFMT_DXT1 keeps alpha as one bit: its source is opaque.
        CImage source = MakeSmoothImage(64, 64, format == D3DFMT_DXT1 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8);
        CImage compressed;
        ASSERT_TRUE(ConvertImage(source, format, false, &compressed));
        EXPECT_EQ(compressed.Level(0, 0).data.size(), format == D3DFMT_DXT1 ? 2048u : 4096u);
        t_image_error e = CompareLevels(source.GetFormat(), source.Level(0, 0), format, compressed.Level(0, 0));
        EXPECT_LT(e.mean, 4.0f) << format;
        EXPECT_LT(e.max, 24.0f) << format;
    }
}

TEST(ImageDxt, Dxt1KeepsCutOutAlpha)
{
    // Left half transparent, right half opaque colours; and a fully transparent block.
    CImage source = MakeSmoothImage(8, 4, D3DFMT_A8R8G8B8);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            source.Level(0, 0).data[y * 32 + x * 4 + 3] = x >= 4 ? 0 : (x < 2 ? 10 : 250);
    CImage compressed, back;
    ASSERT_TRUE(ConvertImage(source, D3DFMT_DXT1, false, &compressed));
    ASSERT_TRUE(ConvertImage(compressed, D3DFMT_A8R8G8B8, false, &back));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* t = back.Level(0, 0).data.data() + y * 32 + x * 4;
            bool opaque = source.Level(0, 0).data[y * 32 + x * 4 + 3] >= 128;
            EXPECT_EQ(t[3], opaque ? 255 : 0) << x << "," << y;
            if (opaque) {
                EXPECT_LT(std::abs(int(t[2]) - int(source.Level(0, 0).data[y * 32 + x * 4 + 2])), 48);
            }
        }
}

TEST(ImageDxt, PartialBlocksOfSmallLevels)
{
    // A grey ramp: every block's colours lie on one line, so only the edge
    // handling of the partial second block can make errors.
    CImage source;
    source.Create(6, 3, D3DFMT_X8R8G8B8);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            std::memset(source.Level(0, 0).data.data() + y * 24 + x * 4, int(x * 40), 3);
    CImage compressed;
    ASSERT_TRUE(ConvertImage(source, D3DFMT_DXT1, false, &compressed));
    EXPECT_EQ(compressed.Level(0, 0).data.size(), 16u);  // two blocks
    t_image_error e = CompareLevels(D3DFMT_X8R8G8B8, source.Level(0, 0), D3DFMT_DXT1, compressed.Level(0, 0));
    EXPECT_LT(e.max, 6.0f);
}

TEST(ImageConvert, ExactValuesSurviveNarrowFormats)
{
    // Texels whose channels are representable in each narrow format.
    struct t_case {
        ImageFormat format;
        uint32_t argb;
    } cases[] = {{D3DFMT_R5G6B5, 0xFFFF0000u},   {D3DFMT_R5G6B5, 0xFF00FF00u},  {D3DFMT_A1R5G5B5, 0x00FF00FFu}, {D3DFMT_X1R5G5B5, 0xFF0000FFu},
                 {D3DFMT_A4R4G4B4, 0x8844CCFFu}, {D3DFMT_L8, 0xFF7F7F7Fu},      {D3DFMT_A8L8, 0x40202020u},      {D3DFMT_A8, 0x80000000u},
                 {D3DFMT_R3G3B2, 0xFF24DBAAu},   {D3DFMT_X8B8G8R8, 0xFF123456u}, {D3DFMT_DXT3, 0x88FF0000u},     {D3DFMT_DXT5, 0x40FF00FFu}};
    for (const t_case& c : cases) {
        CImage image;
        image.Create(4, 4, D3DFMT_A8R8G8B8);
        for (size_t i = 0; i < 16; ++i)
            std::memcpy(image.Level(0, 0).data.data() + i * 4, &c.argb, 4);
        CImage narrow, wide;
        ASSERT_TRUE(ConvertImage(image, c.format, false, &narrow));
        ASSERT_TRUE(ConvertImage(narrow, D3DFMT_A8R8G8B8, false, &wide));
        uint32_t back;
        std::memcpy(&back, wide.Level(0, 0).data.data() + 20, 4);
        EXPECT_EQ(back, c.argb) << GetImageFormatInfo(c.format)->name;
    }
}

TEST(ImageConvert, SignedFormatKeepsItsSign)
{
    CImage image;
    image.Create(1, 1, D3DFMT_V8U8);
    image.Level(0, 0).data = {0x81, 0x7F};  // U = -127, V = 127
    t_rgba_surface s;
    DecodeSurface(D3DFMT_V8U8, image.Level(0, 0), &s);
    EXPECT_FLOAT_EQ(s.texels[0], -1.0f);
    EXPECT_FLOAT_EQ(s.texels[1], 1.0f);
    t_image_level level;
    EncodeSurface(s, D3DFMT_V8U8, false, &level);
    EXPECT_EQ(level.data, image.Level(0, 0).data);
}

TEST(ImageConvert, DitheringKeepsTheMeanOfAFlatColour)
{
    // 0.5 lies between two 5-bit steps: rounding moves every texel one way,
    // the dither spreads them so the average stays.
    t_rgba_surface flat;
    flat.Resize(16, 16);
    for (size_t i = 0; i < flat.texels.size(); ++i)
        flat.texels[i] = 0.5f;
    auto mean_red = [&](bool dither) {
        t_image_level level;
        EncodeSurface(flat, D3DFMT_R5G6B5, dither, &level);
        t_rgba_surface back;
        DecodeSurface(D3DFMT_R5G6B5, level, &back);
        double sum = 0;
        for (size_t i = 0; i < back.texels.size(); i += 4)
            sum += back.texels[i];
        return sum / (16 * 16);
    };
    EXPECT_GT(std::fabs(mean_red(false) - 0.5), 0.01);
    EXPECT_LT(std::fabs(mean_red(true) - 0.5), 0.004);
}

t_rgba_surface Ramp(uint32_t w, uint32_t h)
{
    t_rgba_surface s;
    s.Resize(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                s.Row(y)[x * 4 + c] = float(y * w + x);
    return s;
}

TEST(ImageResample, FiltersWeighTheRightTexels)
{
    t_rgba_surface src = Ramp(4, 4), out;  // texel value = y * 4 + x
    ResampleSurface(src, 2, 2, EResampleFilter::BOX, &out);
    EXPECT_FLOAT_EQ(out.Row(0)[0], (0 + 1 + 4 + 5) / 4.0f);
    EXPECT_FLOAT_EQ(out.Row(1)[4], (10 + 11 + 14 + 15) / 4.0f);
    ResampleSurface(src, 2, 2, EResampleFilter::POINT, &out);
    EXPECT_FLOAT_EQ(out.Row(0)[0], 5.0f);  // centre of the 2 x 2 area rounds to texel (1, 1)
    EXPECT_FLOAT_EQ(out.Row(1)[4], 15.0f);
    // Triangle enlargement is linear between texel centres and clamps at the edges.
    t_rgba_surface row = Ramp(2, 1);
    ResampleSurface(row, 4, 1, EResampleFilter::TRIANGLE, &out);
    EXPECT_FLOAT_EQ(out.Row(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(out.Row(0)[4], 0.25f);
    EXPECT_FLOAT_EQ(out.Row(0)[8], 0.75f);
    EXPECT_FLOAT_EQ(out.Row(0)[12], 1.0f);
    // Odd sizes: 3 -> 1 with the box averages all three.
    t_rgba_surface three = Ramp(3, 1);
    ResampleSurface(three, 1, 1, EResampleFilter::BOX, &out);
    EXPECT_FLOAT_EQ(out.Row(0)[0], 1.0f);
}

TEST(ImageResample, MipChainOfAnOddSizedImage)
{
    CImage image;
    ASSERT_TRUE(image.Create(5, 3, D3DFMT_A8R8G8B8, 0));
    ASSERT_EQ(image.GetLevelCount(), 3u);
    EXPECT_EQ(image.Level(0, 1).width, 2u);
    EXPECT_EQ(image.Level(0, 1).height, 1u);
    EXPECT_EQ(image.Level(0, 2).width, 1u);
    std::memset(image.Level(0, 0).data.data(), 0xC8, image.Level(0, 0).data.size());
    GenerateMipLevels(&image, 0, EResampleFilter::BOX, false);
    for (uint32_t l = 1; l < 3; ++l)
        for (uint8_t b : image.Level(0, l).data)
            EXPECT_EQ(b, 0xC8) << "level " << l;
}

}  // namespace
