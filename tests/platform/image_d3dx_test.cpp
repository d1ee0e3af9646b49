// The D3DX texture functions over the Direct3D layer: textures from files in
// memory, surface loads and copies, and textures saved as files.
#include <cstring>
#include <string>

#include "d3d9_fixture.h"
#include "foundation/fs_fixture.h"
#include "image_test_util.h"
#include "platform/image/d3dx_texture.h"
#include "platform/image/image_file.h"

namespace {

// Each test builds a CImage with known bytes, encodes it to a file in memory with FileOf, and
// passes that file to a D3DX call on the fixture's device. The result is read back either from the
// texture through LevelBytes or from a saved file through the image loader, then compared with the
// source image's own levels. Where no resize or format change is asked for, the bytes must match
// exactly. Surfaces and textures are reference counted, so a test releases what it obtained once
// its checks have passed.
class D3DXImageTest : public D3D9Test {
protected:
    // Level bytes as the texture holds them.
    std::vector<uint8_t> LevelBytes(IDirect3DTexture9* texture, UINT level)
    {
        IDirect3DSurface9* surface = nullptr;
        // EXPECT is used because gtest's fatal ASSERT macros work only in functions returning
        // void. The null check below therefore handles a failure: the test is marked failed and
        // the caller gets an empty vector.
        EXPECT_EQ(texture->GetSurfaceLevel(level, &surface), D3D_OK);
        std::vector<uint8_t> bytes;
        if (surface) {
            surface->ReadPixels(&bytes);
            // GetSurfaceLevel added a reference, which has to be returned here or the texture
            // would stay alive after the test's own Release.
            surface->Release();
        }
        return bytes;
    }

    std::vector<uint8_t> FileOf(const CImage& image, EImageFileType type)
    {
        std::vector<uint8_t> file;
        // A failed save marks the test as failed but does not stop it, so the caller goes on with
        // whatever bytes were written.
        EXPECT_TRUE(SaveImageToMemory(image, type, &file));
        return file;
    }
};

TEST_P(D3DXImageTest, CachedDdsSkipsItsTopLevelsOnTheDevice)
{
    // Level count 0 asks for the full chain: 2048 halves eleven times down to 1, which gives the
    // 12 levels expected below.
    CImage image = MakeNoiseImage(2048, 2048, D3DFMT_DXT1, 0);
    std::vector<uint8_t> file = FileOf(image, EImageFileType::DDS);
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(info.MipLevels, 12u);
    // Going from 2048 to 512 takes two halvings, so skip has to be 2 for the sizes and level
    // indices below to hold.
    UINT skip = LevelsToFit(info.Width, info.Height, 512, 512);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                                  D3DX_SKIP_DDS_MIP_LEVELS(skip, D3DX_FILTER_BOX), 0, &info, nullptr,
                                                  &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    // Twelve levels in the file less the two skipped leaves ten.
    EXPECT_EQ(texture->GetLevelCount(), 10u);
    // The same info was passed to the create call, so this checks that it still describes the file
    // and not the reduced texture.
    EXPECT_EQ(info.Width, 2048u);
    // Texture level n is file level n + 2. Checking both ends, 0 against 2 and 9 against 11, shows
    // that the DXT1 blocks were copied without being encoded again and that the shift holds down
    // to the 1 x 1 level.
    EXPECT_EQ(LevelBytes(texture, 0), image.Level(0, 2).data);
    EXPECT_EQ(LevelBytes(texture, 9), image.Level(0, 11).data);
    texture->Release();
}

TEST_P(D3DXImageTest, RgbSourceAskedForDxt3IsCompressedToDxt1)
{
    CImage source = MakeSmoothImage(64, 32, D3DFMT_R8G8B8);
    std::vector<uint8_t> file = FileOf(source, EImageFileType::TGA);
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    // The format is picked from the source's own format before the texture is created. R8G8B8 has
    // no alpha, so the explicit alpha blocks of DXT3 would hold nothing useful and the request
    // comes down to DXT1.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), 32, 32, D3DX_DEFAULT, 0,
                                                  ChooseCompressedFormat(info.Format, D3DFMT_DXT3), D3DPOOL_MANAGED,
                                                  D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_FILTER_BOX, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(desc.Width, 32u);
    // The 64 x 32 source is resized to 32 x 32, and the default level count builds the full chain:
    // 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(texture->GetLevelCount(), 6u);
    texture->Release();
    // Bytes that are no image fail with the D3DX error.
    const uint8_t junk[4] = {'B', 'M', 0, 0};
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, junk, 4, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    // The pointer still held the address of the texture released above, so a null here proves that
    // the failing call clears its output.
    EXPECT_EQ(texture, nullptr);
}

TEST_P(D3DXImageTest, SurfaceLoadsFromFilesAndSurfaces)
{
    // A uniform 16 x 16 colour file loaded into a 16-bit 8 x 8 level, then
    // copied into a 32-bit texture of another size.
    CImage source;
    source.Create(16, 16, D3DFMT_X8R8G8B8);
    // X8R8G8B8 lies in memory as blue, green, red, X. A single colour over the whole image keeps
    // the expected values independent of the filter used to shrink it.
    for (size_t i = 0; i < source.Level(0, 0).data.size(); i += 4)
        std::memcpy(source.Level(0, 0).data.data() + i, "\x00\x00\xFF\xFF", 4);  // red
    std::vector<uint8_t> file = FileOf(source, EImageFileType::BMP);
    IDirect3DTexture9* small = nullptr;
    IDirect3DTexture9* large = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_device, 8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &small), D3D_OK);
    ASSERT_EQ(D3DXCreateTexture(m_device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &large), D3D_OK);
    IDirect3DSurface9* small_surface = nullptr;
    IDirect3DSurface9* large_surface = nullptr;
    small->GetSurfaceLevel(0, &small_surface);
    large->GetSurfaceLevel(0, &large_surface);
    D3DXIMAGE_INFO info;
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(small_surface, nullptr, nullptr, file.data(), UINT(file.size()), nullptr,
                                              D3DX_DEFAULT, 0, &info),
              D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    std::vector<uint8_t> texels = LevelBytes(small, 0);
    ASSERT_EQ(texels.size(), 128u);
    // 8 x 8 texels of 2 bytes make the 128 bytes. Full red fills the top five bits of a 5:6:5
    // texel, which is 0xF800.
    EXPECT_EQ(texels[0] | texels[1] << 8, 0xF800);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(large_surface, nullptr, nullptr, small_surface, nullptr, nullptr,
                                         D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    texels = LevelBytes(large, 0);
    ASSERT_EQ(texels.size(), 64u);
    // Bytes 60 to 63 are the last of the 16 texels. R5G6B5 carries no alpha, so the copy has to
    // fill it with 0xFF. The cast keeps the shift by 24 out of the sign bit of int.
    EXPECT_EQ(texels[60] | texels[61] << 8 | texels[62] << 16 | uint32_t(texels[63]) << 24, 0xFFFF0000u);
    small_surface->Release();
    large_surface->Release();
    small->Release();
    large->Release();
}

TEST_P(D3DXImageTest, TexturesSaveAsFilesByFormat)
{
    fixture::TempDir temp;
    const std::string dir = temp.Root();
    CImage image = MakeNoiseImage(16, 16, D3DFMT_A8R8G8B8, 0);
    std::vector<uint8_t> file = FileOf(image, EImageFileType::DDS);
    IDirect3DTexture9* texture = nullptr;
    // D3DX_FROM_FILE takes the level count from the file, here five for a 16 x 16 chain, so the
    // texture holds the image's own levels.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);
    // DDS stores the whole mip chain, while TGA and BMP receive just the top level; levels is the
    // count expected on reading back.
    struct t_case {
        D3DXIMAGE_FILEFORMAT format;
        const char* name;
        uint32_t levels;
    } cases[] = {{D3DXIFF_DDS, "saved.dds", 5}, {D3DXIFF_TGA, "saved.tga", 1}, {D3DXIFF_BMP, "saved.bmp", 1}};
    for (const t_case& c : cases) {
        std::string path = dir + c.name;
        ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), c.format, texture, nullptr), D3D_OK) << c.name;
        std::vector<uint8_t> saved;
        ASSERT_TRUE(ReadWholeFile(path.c_str(), &saved));
        CImage back;
        ASSERT_TRUE(LoadImageFromMemory(saved.data(), saved.size(), 0, &back));
        ASSERT_EQ(back.GetLevelCount(), c.levels) << c.name;
        for (uint32_t l = 0; l < c.levels; ++l)
            EXPECT_EQ(back.Level(0, l).data, image.Level(0, l).data) << c.name << " level " << l;
    }
    // A rectangle of the top level as DDS; PNG is not written.
    IDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    // Left, top, right, bottom, with right and bottom exclusive: 12 - 4 = 8 texels wide and 6 - 2
    // = 4 high.
    const RECT rect = {4, 2, 12, 6};
    std::string path = dir + "rect.dds";
    ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_DDS, surface, nullptr, &rect), D3D_OK);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), &saved));
    CImage back;
    ASSERT_TRUE(LoadImageFromMemory(saved.data(), saved.size(), 0, &back));
    EXPECT_EQ(back.GetWidth(), 8u);
    EXPECT_EQ(back.GetHeight(), 4u);
    // A source row is 16 texels of 4 bytes, or 64 bytes. The rectangle starts at row 2, column 4,
    // hence 2 * 64 + 16, and its first row is 8 * 4 = 32 bytes.
    EXPECT_EQ(std::memcmp(back.Level(0, 0).data.data(), image.Level(0, 0).data.data() + 2 * 64 + 16, 32), 0);
    EXPECT_EQ(D3DXSaveSurfaceToFileA((dir + "x.png").c_str(), D3DXIFF_PNG, surface, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    surface->Release();
    texture->Release();
}

TEST_P(D3DXImageTest, CubeTexturesFromCubeFiles)
{
    CImage cube = MakeNoiseImage(8, 8, D3DFMT_DXT5, 0, 6);
    std::vector<uint8_t> file = FileOf(cube, EImageFileType::DDS);
    IDirect3DCubeTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, &info, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    IDirect3DSurface9* face = nullptr;
    // D3DCUBEMAP_FACE_NEGATIVE_Y has the value 3, so it must match face 3 of the image. Each face
    // has its own noise, so a wrong face order would show.
    ASSERT_EQ(texture->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &face), D3D_OK);
    std::vector<uint8_t> bytes;
    face->ReadPixels(&bytes);
    EXPECT_EQ(bytes, cube.Level(3, 1).data);
    face->Release();
    fixture::TempDir temp;
    std::string path = temp / "cube.dds";
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, texture, nullptr), D3D_OK);
    texture->Release();
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), &saved));
    // The comparison takes in the header as well as the texels: loading and saving a cube must
    // reproduce the writer's file byte for byte.
    EXPECT_EQ(saved, file);
}

// TEST_P bodies do not run until a suite is instantiated with parameters; D3D9BackendName supplies
// the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Headless, D3DXImageTest, testing::Values(D3D9Backend::kHeadless), D3D9BackendName);

}  // namespace
