// Building texture images from files: size limits through skipped DDS
// levels or resampling, mip chains, format choice, surfaces and cube maps.
#include <gtest/gtest.h>

#include <cstring>

#include "image_test_util.h"
#include "platform/image/image_file.h"
#include "platform/image/texture_image.h"

namespace {

// A D3DFMT_DXT1 file with a full chain; every level's bytes are its level number.
std::vector<uint8_t> MarkedDds(uint32_t size, uint32_t levels)
{
    CImage image;
    // A level count of 0 asks for the full chain, so the loop below must use GetLevelCount() and
    // not the argument: 2048 with 0 gives levels 0 to 11, while 64 with 1 gives a single level.
    image.Create(size, size, D3DFMT_DXT1, levels);
    for (uint32_t l = 0; l < image.GetLevelCount(); ++l)
        std::memset(image.Level(0, l).data.data(), int(l), image.Level(0, l).data.size());
    std::vector<uint8_t> file;
    SaveImageToMemory(image, EImageFileType::DDS, &file);
    return file;
}

TEST(ImageTexture, CachedDdsOverTheLimitSkipsItsTopLevels)
{
    std::vector<uint8_t> file = MarkedDds(2048, 0);
    t_image_info info;
    ASSERT_TRUE(GetImageInfoFromMemory(file.data(), file.size(), &info));
    uint32_t skip = LevelsToFit(info.width, info.height, 512, 512);
    EXPECT_EQ(skip, 2u);
    // The larger side decides: height 1024 would fit after one halving, but width 2048 needs two.
    EXPECT_EQ(LevelsToFit(2048, 1024, 512, 512), 2u);
    // A zero limit on one side turns skipping off altogether, even though the height of 2048 is
    // over its own limit of 512.
    EXPECT_EQ(LevelsToFit(2048, 2048, 0, 512), 0u);
    EXPECT_EQ(LevelsToFit(513, 100, 512, 512), 1u);
    t_texture_load_args args;
    // The skip count is packed into the same value as the filter, so the builder gets both from
    // mip_filter and no width or height has to be set.
    args.mip_filter = D3DX_SKIP_DDS_MIP_LEVELS(skip, D3DX_FILTER_BOX);
    CImage texture;
    ASSERT_TRUE(BuildTextureImage(file.data(), file.size(), args, &texture));
    EXPECT_EQ(texture.GetWidth(), 512u);
    EXPECT_EQ(texture.GetHeight(), 512u);
    EXPECT_EQ(texture.GetFormat(), D3DFMT_DXT1);
    ASSERT_EQ(texture.GetLevelCount(), 10u);
    // The stored levels 2, 3, ... are used unchanged.
    for (uint32_t l = 0; l < texture.GetLevelCount(); ++l)
        EXPECT_EQ(texture.Level(0, l).data.front(), uint8_t(l + 2)) << l;
}

TEST(ImageTexture, SkippingMoreLevelsThanStoredResamplesTheLastOne)
{
    std::vector<uint8_t> file = MarkedDds(64, 1);
    t_texture_load_args args;
    // The file stores just the 64 x 64 level, so levels 1 and 2 do not exist to be skipped to. The
    // size is still what two skips would give, 64 >> 2 = 16, and the texels come from level 0.
    args.mip_filter = D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_BOX);
    args.levels = 1;
    CImage texture;
    ASSERT_TRUE(BuildTextureImage(file.data(), file.size(), args, &texture));
    EXPECT_EQ(texture.GetWidth(), 16u);
    EXPECT_EQ(texture.GetLevelCount(), 1u);
}

TEST(ImageTexture, SourceImageOverTheLimitIsResampled)
{
    CImage source = MakeSmoothImage(2048, 1024, D3DFMT_R8G8B8);
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(source, EImageFileType::TGA, &file));
    t_texture_load_args args;
    args.width = 512;
    args.height = 512;
    args.format = D3DFMT_A8R8G8B8;
    CImage texture;
    t_image_info info;
    ASSERT_TRUE(BuildTextureImage(file.data(), file.size(), args, &texture, &info));
    EXPECT_EQ(info.width, 2048u);
    EXPECT_EQ(texture.GetWidth(), 512u);
    EXPECT_EQ(texture.GetHeight(), 512u);
    // Levels were left at the default, which fills the chain down to 1 x 1: 512 halves nine times,
    // making 10 levels with the last at index 9.
    EXPECT_EQ(texture.GetLevelCount(), 10u);
    EXPECT_EQ(texture.Level(0, 9).width, 1u);
    // The 1 x 1 level is the average of the whole image.
    t_rgba_surface top, last;
    DecodeSurface(D3DFMT_R8G8B8, source.Level(0, 0), &top);
    DecodeSurface(D3DFMT_A8R8G8B8, texture.Level(0, 9), &last);
    double red = 0;
    // Each texel takes four entries, so a step of 4 reads the first component alone. The sum runs
    // over about two million texels, hence a double.
    for (size_t i = 0; i < top.texels.size(); i += 4)
        red += top.texels[i];
    EXPECT_NEAR(last.texels[0], red / (2048.0 * 1024.0), 2.0 / 255.0);
}

TEST(ImageTexture, RgbImageAskedForDxt3BecomesDxt1)
{
    // Sources without alpha need no alpha block, so they get DXT1 at half the size whichever of
    // DXT3 and DXT5 is asked for. Sources with alpha, even the one bit of A1R5G5B5, keep the
    // requested format.
    EXPECT_EQ(ChooseCompressedFormat(D3DFMT_R8G8B8, D3DFMT_DXT3), D3DFMT_DXT1);
    EXPECT_EQ(ChooseCompressedFormat(D3DFMT_X8R8G8B8, D3DFMT_DXT5), D3DFMT_DXT1);
    EXPECT_EQ(ChooseCompressedFormat(D3DFMT_R5G6B5, D3DFMT_DXT3), D3DFMT_DXT1);
    EXPECT_EQ(ChooseCompressedFormat(D3DFMT_A8R8G8B8, D3DFMT_DXT3), D3DFMT_DXT3);
    EXPECT_EQ(ChooseCompressedFormat(D3DFMT_A1R5G5B5, D3DFMT_DXT5), D3DFMT_DXT5);

    CImage source = MakeSmoothImage(64, 32, D3DFMT_R8G8B8);
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(source, EImageFileType::BMP, &file));
    t_image_info info;
    ASSERT_TRUE(GetImageInfoFromMemory(file.data(), file.size(), &info));
    t_texture_load_args args;
    args.format = ChooseCompressedFormat(info.format, D3DFMT_DXT3);
    CImage texture;
    ASSERT_TRUE(BuildTextureImage(file.data(), file.size(), args, &texture));
    EXPECT_EQ(texture.GetFormat(), D3DFMT_DXT1);
    EXPECT_EQ(texture.GetLevelCount(), 7u);
    EXPECT_LT(CompareLevels(D3DFMT_R8G8B8, source.Level(0, 0), D3DFMT_DXT1, texture.Level(0, 0)).mean, 4.0f);
}

TEST(ImageTexture, FileFormatAndSingleLevel)
{
    CImage source = MakeNoiseImage(32, 16, D3DFMT_A4R4G4B4);
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(source, EImageFileType::DDS, &file));
    t_texture_load_args args;
    args.levels = 1;
    CImage texture;
    ASSERT_TRUE(BuildTextureImage(file.data(), file.size(), args, &texture));
    EXPECT_EQ(texture.GetFormat(), D3DFMT_A4R4G4B4);
    EXPECT_EQ(texture.GetLevelCount(), 1u);
    // With no format or size in the arguments the file's own are used, so nothing is converted or
    // filtered and the bytes come through unchanged.
    EXPECT_EQ(texture.Level(0, 0).data, source.Level(0, 0).data);
}

TEST(ImageTexture, CubeMapsNeedCubeFiles)
{
    CImage cube = MakeNoiseImage(8, 8, D3DFMT_X8R8G8B8, 1, 6);
    CImage flat = MakeNoiseImage(8, 8, D3DFMT_X8R8G8B8);
    std::vector<uint8_t> cube_file, flat_file;
    ASSERT_TRUE(SaveImageToMemory(cube, EImageFileType::DDS, &cube_file));
    ASSERT_TRUE(SaveImageToMemory(flat, EImageFileType::DDS, &flat_file));
    t_texture_load_args args;
    args.cube = true;
    CImage texture;
    ASSERT_TRUE(BuildTextureImage(cube_file.data(), cube_file.size(), args, &texture));
    EXPECT_EQ(texture.GetFaceCount(), 6u);
    EXPECT_EQ(texture.GetLevelCount(), 4u);
    EXPECT_EQ(texture.Level(3, 0).data, cube.Level(3, 0).data);
    // With the cube flag a one-face file is refused; its image is not copied to the other faces.
    EXPECT_FALSE(BuildTextureImage(flat_file.data(), flat_file.size(), args, &texture));
}

TEST(ImageTexture, SurfaceLoadsResizeAndConvert)
{
    CImage target;
    ASSERT_TRUE(target.Create(16, 16, D3DFMT_R5G6B5, 0));
    CImage source = MakeSmoothImage(32, 32, D3DFMT_A8R8G8B8);
    // The target dictates size and format: level 1 of a 16 x 16 chain is 8 x 8, so the 32 x 32
    // source shrinks by 4 and is packed into two bytes per texel.
    ASSERT_TRUE(LoadSurfaceFromImage(&target, 0, 1, source, 0, D3DX_FILTER_TRIANGLE));
    EXPECT_EQ(target.Level(0, 1).width, 8u);
    EXPECT_EQ(target.Level(0, 1).data.size(), 8u * 8u * 2u);
    EXPECT_FALSE(LoadSurfaceFromImage(&target, 0, 9, source, 0, D3DX_DEFAULT));
    std::vector<uint8_t> file;
    ASSERT_TRUE(SaveImageToMemory(source, EImageFileType::TGA, &file));
    ASSERT_TRUE(LoadSurfaceFromMemory(&target, 0, 0, file.data(), file.size(), D3DX_FILTER_BOX));
    // The box filter halves exactly; without the dither flag texels round.
    t_rgba_surface decoded, halved;
    // The expected bytes come from doing the load's steps by hand: decode, box filter from 32 to
    // 16, encode. Equality also shows that the trip through TGA kept the texels.
    DecodeSurface(D3DFMT_A8R8G8B8, source.Level(0, 0), &decoded);
    ResampleSurface(decoded, 16, 16, EResampleFilter::BOX, &halved);
    t_image_level expected;
    EncodeSurface(halved, D3DFMT_R5G6B5, false, &expected);
    EXPECT_EQ(target.Level(0, 0).data, expected.data);
    // Ten bytes are less than the 18-byte TGA header.
    EXPECT_FALSE(LoadSurfaceFromMemory(&target, 0, 0, file.data(), 10, D3DX_DEFAULT));
}

TEST(ImageTexture, RectangleCopies)
{
    CImage image = MakeNoiseImage(16, 8, D3DFMT_A8R8G8B8);
    CImage part;
    ASSERT_TRUE(CopyImageRect(image, 0, 0, 3, 2, 7, 5, &part));
    ASSERT_EQ(part.GetWidth(), 4u);
    ASSERT_EQ(part.GetHeight(), 3u);
    // At 4 bytes per texel this is texel (1, 2) of the copy against (4, 4) of the source, which is
    // the same point after adding the corner (3, 2).
    EXPECT_EQ(std::memcmp(part.Level(0, 0).data.data() + part.Level(0, 0).pitch * 2 + 4,
                          image.Level(0, 0).data.data() + image.Level(0, 0).pitch * 4 + 16, 4),
              0);
    CImage blocks = MakeNoiseImage(16, 8, D3DFMT_DXT5);
    ASSERT_TRUE(CopyImageRect(blocks, 0, 0, 4, 4, 16, 8, &part));
    // DXT5 packs 4 x 4 texels into 16 bytes and the pitch covers one row of blocks, so texel (4,
    // 4) starts one pitch plus one block in.
    EXPECT_EQ(std::memcmp(part.Level(0, 0).data.data(), blocks.Level(0, 0).data.data() + blocks.Level(0, 0).pitch + 16,
                          16),
              0);
    EXPECT_FALSE(CopyImageRect(blocks, 0, 0, 2, 0, 8, 8, &part));   // not on a block boundary
    EXPECT_FALSE(CopyImageRect(image, 0, 0, 5, 0, 5, 8, &part));    // empty
    EXPECT_FALSE(CopyImageRect(image, 0, 0, 0, 0, 17, 8, &part));   // outside
    EXPECT_FALSE(CopyImageRect(image, 0, 1, 0, 0, 1, 1, &part));    // no such level
}

}  // namespace
