// Image files: bit-exact round trips, JPEG quality, hand-made files of the
// less common layouts, and refusal of truncated or lying files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image_test_util.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"

namespace {

// Images are written to memory, loaded again and compared, and hand-built files cover layouts such
// as run lengths, palettes and bottom-up rows. The round trips are driven by a table of file type,
// format, level count and face count, and they demand identical bytes; JPEG is lossy and is held
// to error limits instead. The remaining tests cut files short or patch single header fields and
// expect the loader to return false. Sources come from the noise and smooth image helpers, so they
// are the same on each run.
struct t_round_trip {
    EImageFileType type;
    ImageFormat format;
    uint32_t levels;
    uint32_t faces;
};

std::string RoundTripName(const testing::TestParamInfo<t_round_trip>& info)
{
    // Indexed by the numeric value of EImageFileType, so the order here has to follow the enum,
    // and UNKNOWN must not be used as a parameter.
    static const char* const types[] = {"Bmp", "Jpg", "Tga", "Dds"};
    const t_round_trip& c = info.param;
    // gtest needs unique names made of letters, digits and underscores. Level counts 0 and 3 both
    // give "Mips", so two rows that differ just in that way would collide.
    return std::string(types[int(c.type)]) + GetImageFormatInfo(c.format)->name + (c.levels != 1 ? "Mips" : "") +
           (c.faces == 6 ? "Cube" : "");
}

class ImageRoundTrip : public testing::TestWithParam<t_round_trip> {};

TEST_P(ImageRoundTrip, ReadsBackTheSameBytes)
{
    const t_round_trip& c = GetParam();
    // Cube faces have to be square, hence 16 x 16. For the rest, a 24-bit row of 13 texels is 39
    // bytes, which BMP pads to 40, and 13 x 7 does not divide into whole 4 x 4 blocks.
    uint32_t w = c.faces == 6 ? 16 : 13, h = c.faces == 6 ? 16 : 7;  // odd sizes exercise row padding
    CImage image = MakeNoiseImage(w, h, c.format, c.levels, c.faces);
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(image, c.type, &file));
    // The type has to be recognised from the bytes alone, as no name or extension is passed.
    EXPECT_EQ(DetectImageFileType(file.data(), file.size()), c.type);
    t_image_info info;
    ASSERT_TRUE(GetImageInfoFromMemory(file.data(), file.size(), &info));
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, w);
    // Compared with the image and not with c.levels, where 0 stands for a full chain: 13 x 7 gives
    // 13, 6, 3, 1, so four levels.
    EXPECT_EQ(info.levels, image.GetLevelCount());
    EXPECT_EQ(info.faces, c.faces);
    CImage back;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &back));
    // Format and counts are fatal checks because the loops below index back with the counts of the
    // source image.
    ASSERT_EQ(back.GetFormat(), c.format);
    ASSERT_EQ(back.GetLevelCount(), image.GetLevelCount());
    ASSERT_EQ(back.GetFaceCount(), image.GetFaceCount());
    for (uint32_t f = 0; f < image.GetFaceCount(); ++f)
        for (uint32_t l = 0; l < image.GetLevelCount(); ++l)
            EXPECT_EQ(back.Level(f, l).data, image.Level(f, l).data) << "face " << f << " level " << l;
}

// Rows belong here when the file type can hold the format unchanged. JPEG has none because it does
// not return the same bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageRoundTrip,
    testing::Values(t_round_trip{EImageFileType::BMP, D3DFMT_R8G8B8, 1, 1}, t_round_trip{EImageFileType::BMP, D3DFMT_X8R8G8B8, 1, 1},
                    t_round_trip{EImageFileType::BMP, D3DFMT_A8R8G8B8, 1, 1}, t_round_trip{EImageFileType::BMP, D3DFMT_R5G6B5, 1, 1},
                    t_round_trip{EImageFileType::BMP, D3DFMT_X1R5G5B5, 1, 1}, t_round_trip{EImageFileType::BMP, D3DFMT_A1R5G5B5, 1, 1},
                    t_round_trip{EImageFileType::BMP, D3DFMT_A4R4G4B4, 1, 1}, t_round_trip{EImageFileType::BMP, D3DFMT_L8, 1, 1},
                    t_round_trip{EImageFileType::TGA, D3DFMT_R8G8B8, 1, 1}, t_round_trip{EImageFileType::TGA, D3DFMT_X8R8G8B8, 1, 1},
                    t_round_trip{EImageFileType::TGA, D3DFMT_A8R8G8B8, 1, 1}, t_round_trip{EImageFileType::TGA, D3DFMT_X1R5G5B5, 1, 1},
                    t_round_trip{EImageFileType::TGA, D3DFMT_A1R5G5B5, 1, 1}, t_round_trip{EImageFileType::TGA, D3DFMT_L8, 1, 1},
                    t_round_trip{EImageFileType::TGA, D3DFMT_A8L8, 1, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_A8R8G8B8, 0, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_X8R8G8B8, 1, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_R8G8B8, 1, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_R5G6B5, 0, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_A1R5G5B5, 1, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_A4R4G4B4, 1, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_L8, 1, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_A8L8, 1, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_A8, 1, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_V8U8, 0, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_DXT1, 0, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_DXT3, 0, 1}, t_round_trip{EImageFileType::DDS, D3DFMT_DXT5, 0, 1},
                    t_round_trip{EImageFileType::DDS, D3DFMT_DXT5, 0, 6}, t_round_trip{EImageFileType::DDS, D3DFMT_X8R8G8B8, 3, 6}),
    RoundTripName);

TEST(ImageFiles, JpegAtTheEngineQualityStaysCloseToTheSource)
{
    for (ImageFormat format : {D3DFMT_X8R8G8B8, D3DFMT_L8}) {
        // The smooth image is used because JPEG handles gradients well; noise would give large
        // errors at the same quality and make the limits meaningless.
        CImage image = MakeSmoothImage(160, 120, format == D3DFMT_L8 ? D3DFMT_L8 : D3DFMT_X8R8G8B8);
        std::vector<uint8_t> file;
        ASSERT_TRUE(SaveImageToMemory(image, EImageFileType::JPG, &file, JPEG_DEFAULT_QUALITY));
        CImage back;
        ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &back));
        // A grey source has to come back as L8 and a colour one as X8R8G8B8, so the channel count
        // of the file decides the format.
        EXPECT_EQ(back.GetFormat(), format);
        ASSERT_EQ(back.GetWidth(), 160u);
        // Alpha is left out of the comparison because JPEG does not store it, while the smooth
        // image has an alpha gradient.
        t_image_error e = CompareLevels(image.GetFormat(), image.Level(0, 0), back.GetFormat(), back.Level(0, 0), false);
        // Both limits are in steps of 0..255: the mean bounds the overall loss, the maximum
        // catches single blocks that went wrong.
        EXPECT_LT(e.mean, 2.0f) << "format " << format;
        EXPECT_LT(e.max, 24.0f) << "format " << format;
    }
}

TEST(ImageFiles, WritersConvertFormatsTheFileCannotStore)
{
    // A D3DFMT_DXT5 texture saved as BMP and JPEG comes back as 32-bit texels.
    CImage dxt = MakeNoiseImage(8, 8, D3DFMT_DXT5);
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(dxt, EImageFileType::BMP, &file));
    CImage back;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &back));
    EXPECT_EQ(back.GetFormat(), D3DFMT_A8R8G8B8);
    // The BMP holds the decoded texels, alpha included, so no difference at all is allowed.
    EXPECT_EQ(CompareLevels(D3DFMT_DXT5, dxt.Level(0, 0), D3DFMT_A8R8G8B8, back.Level(0, 0)).max, 0.0f);
    // The vector still holds the BMP. The save must replace its contents, or the load below would
    // find the BMP again and report A8R8G8B8.
    ASSERT_TRUE(SaveImageToMemory(dxt, EImageFileType::JPG, &file));
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &back));
    // The alpha of the DXT5 source is lost in JPEG, so the format that comes back is the one
    // without alpha.
    EXPECT_EQ(back.GetFormat(), D3DFMT_X8R8G8B8);
    EXPECT_FALSE(SaveImageToMemory(dxt, EImageFileType::UNKNOWN, &file));
}

TEST(ImageFiles, FileTypeFromTheExtensionIgnoresCase)
{
    EXPECT_EQ(ImageFileTypeFromPath("shot.TGA"), EImageFileType::TGA);
    EXPECT_EQ(ImageFileTypeFromPath("DATA\\TEXTURES\\a.Jpg"), EImageFileType::JPG);
    EXPECT_EQ(ImageFileTypeFromPath("a.bmp"), EImageFileType::BMP);
    // The last extension decides, so the ".TGA" in the middle of a cache name does not count.
    EXPECT_EQ(ImageFileTypeFromPath("cache/BRICK.TGA_0x0000ABCD.dds"), EImageFileType::DDS);
    EXPECT_EQ(ImageFileTypeFromPath("a.png"), EImageFileType::UNKNOWN);
    // A dot in a folder name is not an extension; the file itself has none.
    EXPECT_EQ(ImageFileTypeFromPath("folder.dds\\file"), EImageFileType::UNKNOWN);
    EXPECT_EQ(ImageFileTypeFromPath("noext"), EImageFileType::UNKNOWN);
}

// A 3 x 2 run-length TGA stored bottom-up: one run packet and one raw packet.
TEST(ImageFiles, TgaRunLengthBottomUp)
{
    // Byte 2 is type 10, run-length true colour; 3 and 2 are the width and height, 24 the bits per
    // texel. The last byte, 0, leaves the top-down bit clear, so the first packet belongs to the
    // bottom row. In a packet byte the high bit marks a run and the low seven bits hold the count
    // less one: 0x82 repeats one texel three times, 0x02 is followed by three texels.
    std::vector<uint8_t> file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
    const uint8_t packets[] = {0x82, 1, 2, 3,                     // bottom row: three texels (3, 2, 1)
                               0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // top row: three raw texels
    file.insert(file.end(), std::begin(packets), std::end(packets));
    CImage image;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &image));
    ASSERT_EQ(image.GetFormat(), D3DFMT_R8G8B8);
    // Rows are flipped to top first. They are 3 * 3 = 9 bytes each with no padding, so the vector
    // holds exactly 18 bytes.
    const std::vector<uint8_t> expected = {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(image.Level(0, 0).data, expected);
    // One byte short of the last raw texel.
    file.pop_back();
    // The raw packet promises nine bytes and has eight. The load has to fail and not return a
    // partly filled image.
    EXPECT_FALSE(LoadImageFromMemory(file.data(), file.size(), 0, &image));
}

// A 1-bit palettised BMP, 9 x 2, bottom-up, rows padded to four bytes.
TEST(ImageFiles, BmpPalettedBottomUp)
{
    // The texel offset 62 is 14 bytes of file header, 40 of info header and two palette entries of
    // 4. A row of 9 one-bit texels needs 2 bytes and is padded to 4. The file size field is left
    // 0, so loading must not depend on it.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
                                 40, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                 0x10, 0x20, 0x30, 0, 0xA0, 0xB0, 0xC0, 0,  // palette (blue, green, red)
                                 0x80, 0x80, 0, 0,                          // bottom row: x = 0 and x = 8
                                 0x7F, 0x00, 0, 0};                         // top row: x = 1..7
    CImage image;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &image));
    ASSERT_EQ(image.GetFormat(), D3DFMT_X8R8G8B8);
    auto texel = [&](uint32_t x, uint32_t y) {
        uint32_t v;
        // The row is found through the level's pitch, and memcpy avoids an unaligned or aliased
        // read of the byte vector.
        std::memcpy(&v, image.Level(0, 0).data.data() + y * image.Level(0, 0).pitch + x * 4, 4);
        return v;
    };
    // The highest bit of a byte is the leftmost texel: 0x7F gives index 0 at x = 0. Palette bytes
    // 10 20 30 are blue, green, red and read back as 0xFF302010, with the unused fourth byte
    // replaced by 0xFF.
    EXPECT_EQ(texel(0, 0), 0xFF302010u);
    EXPECT_EQ(texel(1, 0), 0xFFC0B0A0u);
    // x = 8 is the first bit of the second byte, so this checks the step across a byte boundary.
    EXPECT_EQ(texel(8, 0), 0xFF302010u);
    EXPECT_EQ(texel(0, 1), 0xFFC0B0A0u);
    EXPECT_EQ(texel(8, 1), 0xFFC0B0A0u);
    EXPECT_EQ(texel(1, 1), 0xFF302010u);
}

// A run-length BMP (compression 1 with 8 bits, 2 with 4 bits) with a palette
// of four colours and the run data given.
std::vector<uint8_t> RunLengthBmp(uint32_t compression, uint32_t bits, uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& runs)
{
    // Entries are blue, green, red, 0, so index 1 is the colour 0x112233.
    static const uint8_t palette[16] = {0, 0, 0, 0, 0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0, 0x99, 0x88, 0x77, 0};
    // Offset 70 is 14 + 40 + 16, the two headers and the four palette entries; it must change if
    // the palette does.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0, 40, 0, 0, 0};
    // Width and height follow as four bytes each, lowest byte first, at offsets 18 and 22.
    for (uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    // These 28 bytes complete the 40-byte info header: one plane, the bit depth, the compression,
    // zero sizes, then a palette count of 4. Depth and compression are cut to one byte, so they
    // have to stay below 256.
    const uint8_t rest[] = {1, 0, uint8_t(bits), 0, uint8_t(compression), 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), std::begin(rest), std::end(rest));
    file.insert(file.end(), std::begin(palette), std::end(palette));
    file.insert(file.end(), runs.begin(), runs.end());
    return file;
}

// Run-length BMPs: runs, absolute stretches, end of line, a move and end of
// bitmap, for 8-bit and 4-bit indices.
TEST(ImageFiles, BmpRunLength)
{
    // Indices are listed top row first although the runs begin with the bottom row. In the first
    // case the move skips two texels, which come back as index 0. In the second, 4, 0x12
    // alternates 1 2 1 2, and the absolute stretch then names three indices, 3 0 0, with one texel
    // left in the row; the load must still succeed, with 3 in the last column.
    struct t_case {
        uint32_t compression, bits, width, height;
        std::vector<uint8_t> runs;
        std::vector<uint8_t> indices;  // top row first
    } cases[] = {
        {1, 8, 4, 3,
         {3, 1, 1, 2, 0, 0,               // bottom row: 1 1 1 2
          0, 3, 0, 1, 2, 0, 1, 3, 0, 0,   // middle row: absolute 0 1 2 (padded), then 3
          0, 2, 2, 0, 2, 1, 0, 1},        // top row: move right by 2, then 1 1; end
         {0, 0, 1, 1, 0, 1, 2, 3, 1, 1, 1, 2}},
        {2, 4, 5, 1, {4, 0x12, 0, 3, 0x30, 0, 0, 1}, {1, 2, 1, 2, 3}},
    };
    const uint32_t colours[4] = {0xFF000000u, 0xFF112233u, 0xFF445566u, 0xFF778899u};
    for (const t_case& c : cases) {
        std::vector<uint8_t> file = RunLengthBmp(c.compression, c.bits, c.width, c.height, c.runs);
        CImage image;
        ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &image)) << c.compression;
        ASSERT_EQ(image.GetFormat(), D3DFMT_X8R8G8B8);
        for (size_t i = 0; i < c.indices.size(); ++i) {
            uint32_t v;
            // Indexing by i * 4 across rows relies on 32-bit rows having no padding.
            std::memcpy(&v, image.Level(0, 0).data.data() + i * 4, 4);
            EXPECT_EQ(v, colours[c.indices[i]]) << "compression " << c.compression << " texel " << i;
        }
        // Cut inside the runs.
        file.resize(file.size() - 3);
        // Losing three bytes leaves the first case with a run count that has no value, and the
        // second with an absolute stretch that lacks its last byte.
        EXPECT_FALSE(LoadImageFromMemory(file.data(), file.size(), 0, &image));
    }
}

TEST(ImageFiles, TruncatedFilesAreRefusedAtEveryLength)
{
    CImage image = MakeSmoothImage(24, 20, D3DFMT_X8R8G8B8);
    // With a full chain, some cuts fall within the smaller levels, so a reader that checked just
    // the top level would be caught.
    CImage mipped = MakeNoiseImage(16, 16, D3DFMT_DXT3, 0);
    struct t_case {
        EImageFileType type;
        const CImage* image;
    } cases[] = {{EImageFileType::BMP, &image}, {EImageFileType::TGA, &image}, {EImageFileType::DDS, &mipped},
                 {EImageFileType::JPG, &image}};
    for (const t_case& c : cases) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(SaveImageToMemory(*c.image, c.type, &file));
        // Each length up to 200 is tried, which covers the headers of these files, then steps of
        // 97 keep the run short. At length 0 the vector is empty and its data() may be null.
        for (size_t len = 0; len < file.size(); len += (len < 200 ? 1 : 97)) {
            // A copy of exactly len bytes, so that the sanitizers see any overread.
            std::vector<uint8_t> part(file.begin(), file.begin() + long(len));
            CImage back;
            t_image_info info;
            // The call is made even where its result is not checked, since a JPEG cut at 400 bytes
            // or more must still be read without running past the end.
            bool loaded = LoadImageFromMemory(part.data(), part.size(), 0, &back, &info);
            // libjpeg decodes a cut-off stream with grey fill; all others refuse it.
            if (c.type != EImageFileType::JPG || len < 400) {
                EXPECT_FALSE(loaded) << int(c.type) << " cut at " << len;
            }
        }
    }
}

TEST(ImageFiles, LyingHeadersAreRefused)
{
    // A valid 4 x 4 file has 64 bytes of texels, so one changed field is enough to make it
    // inconsistent: a DDS height of 2048 would need 2048 * 16 = 32768 bytes.
    CImage image = MakeNoiseImage(4, 4, D3DFMT_A8R8G8B8);
    std::vector<uint8_t> dds, bmp, tga;
    ASSERT_TRUE(SaveImageToMemory(image, EImageFileType::DDS, &dds));
    ASSERT_TRUE(SaveImageToMemory(image, EImageFileType::BMP, &bmp));
    ASSERT_TRUE(SaveImageToMemory(image, EImageFileType::TGA, &tga));
    struct t_case {
        const std::vector<uint8_t>* file;
        size_t offset;
        uint32_t value;
        size_t bytes;
        const char* what;
    } cases[] = {
        {&dds, 4, 100, 4, "DDS header size"},
        {&dds, 12, 2048, 4, "DDS height beyond the texels"},
        {&dds, 16, 0, 4, "DDS zero width"},
        {&dds, 16, 100000, 4, "DDS huge width"},
        {&dds, 8, 0x21007, 4, "DDS mip count flag with 40 levels"},
        {&dds, 80, 4, 4, "DDS FourCC flag without a known code"},
        {&bmp, 10, 0xFFFFFF00u, 4, "BMP texel offset past the end"},
        {&bmp, 18, 1000, 4, "BMP width beyond the texels"},
        {&bmp, 22, uint32_t(-1000), 4, "BMP top-down height beyond the texels"},
        {&bmp, 28, 7, 2, "BMP bit depth"},
        {&bmp, 14, 2000, 4, "BMP header size"},
        {&tga, 12, 5000, 2, "TGA width beyond the texels"},
        {&tga, 0, 200, 1, "TGA identification field past the end"},
        {&tga, 2, 7, 1, "TGA image type"},
    };
    for (const t_case& c : cases) {
        std::vector<uint8_t> file = *c.file;
        // The flag alone does not make a file invalid, so this case also needs its level count, at
        // offset 28, set to 40.
        if (c.offset == 8 && c.file == &dds)
            std::memcpy(file.data() + 28, "\x28\0\0\0", 4);  // 40 levels
        // Copies the low bytes of value, which relies on a little-endian machine; bytes is the
        // width of the field, so its neighbours stay intact.
        std::memcpy(file.data() + c.offset, &c.value, c.bytes);
        CImage back;
        t_image_info info;
        EXPECT_FALSE(LoadImageFromMemory(file.data(), file.size(), 0, &back, &info)) << c.what;
    }
}

// Small files whose headers claim 16384 x 16384 texels (baseline and
// progressive JPEG, a run-length BMP of end-of-line escapes) are refused from
// their headers, before anything is decoded, with the file's name; a
// genuinely large flat JPEG of few bytes still loads.
TEST(ImageFiles, CompressedHeadersClaimingMoreThanTheFileCanHoldAreRefused)
{
    std::vector<uint8_t> small;
    ASSERT_TRUE(SaveImageToMemory(MakeSmoothImage(16, 16, D3DFMT_X8R8G8B8), EImageFileType::JPG, &small));
    // Starts after the two-byte start marker and looks for 0xFF 0xC0, the baseline frame header.
    // The bound of frame + 9 keeps the height and width bytes within the file.
    size_t frame = 2;
    while (frame + 9 < small.size() && !(small[frame] == 0xFF && small[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 9, small.size());
    std::vector<std::vector<uint8_t>> files;
    // 0xC0 marks a baseline frame and 0xC2 a progressive one. Just the marker and the size are
    // changed; the coded data remains that of a 16 x 16 image.
    for (uint8_t marker : {0xC0, 0xC2}) {
        std::vector<uint8_t> file = small;
        file[frame + 1] = marker;
        // After the marker come two length bytes and one precision byte, so the height is at frame
        // + 5 and the width at frame + 7.
        for (size_t at : {frame + 5, frame + 7}) {
            file[at] = 0x40;  // 16384, big-endian
            file[at + 1] = 0x00;
        }
        files.push_back(file);
    }
    // 4094 zeros are 2047 end-of-line escapes, and 0, 1 ends the bitmap: about 4 KB of data for a
    // claimed 16384 rows.
    std::vector<uint8_t> end_of_lines(4094, 0);
    end_of_lines.insert(end_of_lines.end(), {0, 1});
    files.push_back(RunLengthBmp(1, 8, 16384, 16384, end_of_lines));
    for (const std::vector<uint8_t>& file : files) {
        // Has to stay in scope over both calls below, since the log is expected to carry this name
        // although neither call is given it.
        CImageFileName name("textures\\huge");
        // Must be paired with GetCapturedStderr before the next pass, because gtest allows one
        // capture at a time.
        testing::internal::CaptureStderr();
        t_image_info info;
        CImage image;
        // Reading the info alone has to refuse the file too, so a caller cannot size a buffer from
        // the false dimensions.
        EXPECT_FALSE(GetImageInfoFromMemory(file.data(), file.size(), &info)) << file.size() << " bytes";
        EXPECT_FALSE(LoadImageFromMemory(file.data(), file.size(), 0, &image)) << file.size() << " bytes";
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("\"textures\\huge\": "), std::string::npos) << log;
    }

    // The counterpart to the refusals: a plain 1024 x 1024 image has 4 MB of texels but compresses
    // to very little, so a limit on the ratio of texels to file bytes must leave room for it.
    CImage flat;
    ASSERT_TRUE(flat.Create(1024, 1024, D3DFMT_X8R8G8B8));
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(flat, EImageFileType::JPG, &file));
    CImage back;
    EXPECT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &back)) << file.size() << " bytes";
}

}  // namespace
