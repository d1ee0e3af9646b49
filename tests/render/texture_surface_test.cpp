// Texture surfaces and bitmaps on a headless device: the size limits of
// cached and source images, the formats that texel classes and compression
// choose, texel access, dirty regions, and the reload of unmanaged surfaces
// after a lost device.
#include "texture_fixture.h"

#include <gmock/gmock.h>

namespace render_test {
namespace {

using testing::HasSubstr;

// A device on which neither A4R4G4B4 nor A1R5G5B5 textures can be made.
class CNoAlpha16Device : public CRendDeviceDX8 {
public:
    using CRendDeviceDX8::CRendDeviceDX8;
    // Every other format goes on to the base class, so this device differs from the usual one in
    // these two answers alone.
    int IsTextureFormatSupported(int format) override
    {
        return format == PIXELFORMAT_A4R4G4B4 || format == PIXELFORMAT_A1R5G5B5 ? 0
                                                                                  : CRendDeviceDX8::IsTextureFormatSupported(format);
    }
};

class TextureSurfaceTest : public FilesDeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the device is made from the core it provides.
        FilesDeviceTest::SetUp();
        MakeDevice();
        TakeLines();
    }
    // Made directly and not through Server(), so the caller owns the bitmap and can load it with
    // chosen flags without the server's table.
    std::unique_ptr<CTextureBitmap> Bitmap() { return std::make_unique<CTextureBitmap>(m_device.get(), m_core.get()); }
    // The engine format of a loaded bitmap.
    static int FormatOf(CTextureBitmap& bitmap) { return bitmap.GetSurface()->GetFormat(); }
    // The texel of the bitmap at (x, y), read through a system-memory copy.
    static uint32_t TexelOf(CTextureBitmap& bitmap, int x, int y)
    {
        // Starts at 0 so that the result is defined even if the lock fails; an EXPECT records that
        // failure, since an ASSERT cannot be used in a function that returns a value.
        uint32_t texel = 0;
        EXPECT_EQ(bitmap.Lock(), 1);
        bitmap.GetPixel(x, y, &texel);
        bitmap.Unlock();
        return texel;
    }
};

TEST_F(TextureSurfaceTest, CachedFilesDropWholeTopLevelsToFitTheLimit)
{
    // A 2048 x 2048 DXT1 chain whose levels each have a colour of their own (exact in 5-6-5).
    static const uint32_t kLevelColours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    CImage chain, dxt;
    // A level count of 0 asks for the full chain: 2048 halves eleven times down to 1, which makes
    // twelve levels.
    ASSERT_TRUE(chain.Create(2048, 2048, D3DFMT_A8R8G8B8, 0));
    for (uint32_t level = 0; level < chain.GetLevelCount(); ++level) {
        auto* texels = reinterpret_cast<uint32_t*>(chain.Level(0, level).data.data());
        // Levels 0, 1 and 2 are red, green and blue, and all smaller ones are blue like level 2. A
        // texel's colour therefore tells which stored level it came from.
        std::fill(texels, texels + chain.Level(0, level).data.size() / 4, kLevelColours[std::min(level, 2u)]);
    }
    ASSERT_TRUE(ConvertImage(chain, D3DFMT_DXT1, false, &dxt));
    const char* name = "DATA\\TEXTURES\\big.tga";
    // Only the cached file is written, with no source picture beside it, so the load has to be
    // served from the cache. The flags 0 in its name must match those of the load below.
    WriteImage(CachedFile(name, 0), dxt, EImageFileType::DDS);
    *static_cast<int32_t*>(m_core->GetAttributes()->GetValueAddress("Render core\\max texsize")) = 512;

    const TexHandle big = Server()->LoadTexture(name, 0);
    CTextureBitmap* bitmap = Server()->GetTexture(big);
    ASSERT_NE(bitmap, nullptr);
    CTextureSurface* surface = bitmap->GetSurface();
    EXPECT_EQ(surface->GetWidth(), 512);
    EXPECT_EQ(surface->GetHeight(), 512);
    EXPECT_EQ(surface->GetFormat(), PIXELFORMAT_DXT1) << "the file's own format";
    // 2048 to 1024 to 512 takes two steps, and a chain from 512 down to 1 has ten levels.
    EXPECT_EQ(surface->GetD3DTexture()->GetLevelCount(), 10u) << "two of twelve levels dropped";
    EXPECT_EQ(TexelOf(*bitmap, 100, 100), kLevelColours[2]) << "the stored third level, not a resampled first";
    EXPECT_EQ(Errors(), "");
}

TEST_F(TextureSurfaceTest, SourcesAreResampledToTheLimit)
{
    // A flat colour survives any resampling filter, so the picture suits a test that looks at
    // size, format and levels only.
    WriteFlat("DATA/TEXTURES/huge.tga", 2048, 2048, 0xFF3366CC, EImageFileType::TGA, D3DFMT_X8R8G8B8);
    CTextureSurfaceD3DX8 surface(m_device.get());
    surface.Init(512, 512, 4, 0);
    ASSERT_EQ(surface.Load("DATA\\TEXTURES\\huge.tga"), 1);
    EXPECT_EQ(surface.GetWidth(), 512);
    EXPECT_EQ(surface.GetHeight(), 512);
    // The source has no alpha channel, yet the uncompressed surface takes the format with one.
    EXPECT_EQ(surface.GetFormat(), PIXELFORMAT_A8R8G8B8);
    EXPECT_EQ(surface.GetD3DTexture()->GetLevelCount(), 10u) << "a full chain below 512";
    // A second load goes into the texture there is.
    WriteFlat("DATA/TEXTURES/small.tga", 256, 256, 0xFF000000, EImageFileType::TGA, D3DFMT_X8R8G8B8);
    // The 256 x 256 picture is fitted to the existing 512 x 512 texture. The size therefore stays,
    // and only the content and the file name change.
    ASSERT_EQ(surface.Load("DATA\\TEXTURES\\small.tga"), 1);
    EXPECT_EQ(surface.GetWidth(), 512);
    EXPECT_EQ(surface.GetFileName(), "DATA\\TEXTURES\\small.tga");
}

TEST_F(TextureSurfaceTest, TexelClassesAndCompressionChooseTheFormat)
{
    // The DXT3 rows below hold only on a device that offers it, so a layer without it stops here
    // with a clear message.
    ASSERT_TRUE(m_device->GetCaps()->dxt[2]) << "the layer offers DXT3";
    WriteFlat("DATA/TEXTURES/rgb.tga", 16, 16, 0xFF808080, EImageFileType::TGA, D3DFMT_X8R8G8B8);
    WriteFlat("DATA/TEXTURES/argb.tga", 16, 16, 0x80808080);
    // Rows with TXF_FORCE32 give A8R8G8B8 whatever else is set: it wins over TXF_FORCE16, and it
    // applies to a picture without alpha too.
    const struct {
        const char* file;
        uint32_t flags;
        int format;
    } cases[] = {
        {"DATA\\TEXTURES\\rgb.tga", 0, PIXELFORMAT_DXT1},  // automatic DXT3 of a picture without alpha
        {"DATA\\TEXTURES\\argb.tga", 0, PIXELFORMAT_DXT3},
        {"DATA\\TEXTURES\\argb.tga", TXF_NO_DXT1_DXT5, PIXELFORMAT_DXT3},
        {"DATA\\TEXTURES\\argb.tga", TXF_FORCE32, PIXELFORMAT_A8R8G8B8},
        {"DATA\\TEXTURES\\argb.tga", TXF_FORCE16, PIXELFORMAT_A4R4G4B4},
        {"DATA\\TEXTURES\\rgb.tga", TXF_FORCE16 | TXF_FORCE32, PIXELFORMAT_A8R8G8B8},
        {"DATA\\TEXTURES\\argb.tga", TXF_FORCE32 | TXF_KEEP_FORMAT, PIXELFORMAT_A8R8G8B8},
    };
    for (const auto& c : cases) {
        // A new bitmap for each case, because a surface that already has a texture loads into it
        // and would keep the format of the case before.
        auto bitmap = Bitmap();
        ASSERT_EQ(bitmap->Load(c.file, c.flags, -1, -1), 1) << c.file;
        EXPECT_EQ(FormatOf(*bitmap), c.format) << c.file << " flags 0x" << std::hex << c.flags;
    }
    // The surface flags of load flags, for a device with every DXT kind and one with DXT1 only.
    EXPECT_EQ(SurfaceRequestOf(TXF_NO_DXT1_DXT5, 1, 0, 1).flags, 0u);
    EXPECT_EQ(SurfaceRequestOf(0, 1, 0, 0).flags, uint32_t(SURFACE_DXT1));
    const t_surface_request cached = SurfaceRequestOf(TXF_CACHED | TXF_SINGLE_MIP | TXF_SYSTEM_MEMORY | TXF_MANAGED, 1, 1, 1);
    // The flags are compared whole, not masked, so an extra bit fails the test as surely as a
    // missing one.
    EXPECT_EQ(cached.flags,
              uint32_t(SURFACE_DXT3 | SURFACE_KEEP_FILE | SURFACE_ONE_MIP | SURFACE_SYSTEM_MEMORY | SURFACE_MANAGED));
    EXPECT_EQ(cached.pass_limits, 1);
}

TEST_F(TextureSurfaceTest, Force16BitsWithoutAlphaFormatsGivesR5G6B5)
{
    // Replaces the device made in SetUp before anything is loaded, so that the format choice sees
    // the missing formats from the start.
    MakeDevice(new CNoAlpha16Device(m_core.get()));
    m_core->SetEditorMode(1);
    WriteFlat("DATA/TEXTURES/grass.tga", 32, 32, 0xFF20A040);
    Write("DATA/TEXTURES/grass.cfg", "{ force16bits \"\" \"only its presence counts\" }\n");
    // The load flags are 0, so the demand for 16 bits can come only from the cfg file beside the
    // picture.
    const TexHandle grass = Server()->LoadTexture("DATA\\TEXTURES\\grass.tga", 0);
    // The texture's format can be checked only once the deferred loads have run.
    Server()->LoadDeferred(0);
    CTextureBitmap* bitmap = Server()->GetTexture(grass);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(FormatOf(*bitmap), PIXELFORMAT_R5G6B5);
    // The cached file is looked up under TXF_FORCE16 although the load passed 0: the option from
    // the cfg file takes part in the cached name as a load flag would.
    EXPECT_EQ(ReadImage(CachedFile("DATA\\TEXTURES\\grass.tga", TXF_FORCE16)).GetFormat(), D3DFMT_R5G6B5);
}

TEST_F(TextureSurfaceTest, PixelChannelsAreRoundedAndClampedToABytes)
{
    // Values that fall halfway between two bytes go to the even one: 127.5 gives 128, 253.5 gives
    // 254 and 254.5 gives 254. NaN needs a rule of its own, since converting it to an integer is
    // undefined in C++; here it counts as 0.
    const struct {
        float value;
        uint32_t byte;
    } channels[] = {{0.5f, 128}, {1.0f, 255}, {0.0f, 0}, {2.0f, 255}, {-1.0f, 0}, {254.5f / 255.0f, 254},
                    {253.5f / 255.0f, 254}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : channels)
        EXPECT_EQ(ChannelByte(c.value), c.byte) << c.value;

    WriteFlat("DATA/TEXTURES/paint.tga", 4, 4, 0);
    auto bitmap = Bitmap();
    // TXF_FORCE32 keeps eight bits for each channel. In a compressed or 16-bit format the exact
    // values below would be lost.
    ASSERT_EQ(bitmap->Load("DATA\\TEXTURES\\paint.tga", TXF_FORCE32, -1, -1), 1);
    ASSERT_EQ(bitmap->Lock(), 1);
    bitmap->SetPixelRGBA(0, 0, 1.0f, 0.5f, 0.0f, 1.0f);
    bitmap->SetPixelRGBA(1, 0, 2.0f, -1.0f, 0.5f, 1.5f);  // no channel spills into its neighbour
    bitmap->Unlock();
    // In ARGB order: alpha 1.0 is FF, red 1.0 is FF, green 0.5 is 80 and blue is 00.
    EXPECT_EQ(TexelOf(*bitmap, 0, 0), 0xFFFF8000u);
    // Red 2.0 and alpha 1.5 clamp to FF, green -1.0 clamps to 00, and blue 0.5 gives 80.
    EXPECT_EQ(TexelOf(*bitmap, 1, 0), 0xFFFF0080u);
    float red, green, blue, alpha;
    ASSERT_EQ(bitmap->Lock(), 1);
    bitmap->GetPixelRGBA(0, 0, &red, &green, &blue, &alpha);
    bitmap->Unlock();
    // Green comes back as 128 / 255, about 0.502, not the 0.5 that was written, because the texel
    // holds only the rounded byte.
    EXPECT_EQ(std::make_tuple(red, green, blue, alpha), std::make_tuple(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
}

TEST_F(TextureSurfaceTest, LockedWritesBecomeVisibleOnlyWhereMarkedDirty)
{
    CTextureSurfaceD3DX8 surface(m_device.get());
    ASSERT_EQ(surface.Create(256, 256, PIXELFORMAT_A8R8G8B8, 0, 1), 1);
    IDirect3DDevice9* d3d = m_device->GetD3DDevice();
    // Direct3D 9 puts pixel centres at whole coordinates, so a quad from -0.5 to 1.5 covers pixels
    // 0 and 1 exactly. Their centres lie a quarter and three quarters of the way across, at 254.5
    // / 256 and 255.5 / 256, the middles of the last two texels.
    auto draw_corner = [&]() {
        // Texels 254 and 255 of both axes on pixels 0 and 1, point-sampled.
        struct {
            float x, y, z, rhw, u, v;
        } quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 254.0f / 256, 254.0f / 256},
                     {1.5f, -0.5f, 0.5f, 1.0f, 1.0f, 254.0f / 256},
                     {-0.5f, 1.5f, 0.5f, 1.0f, 254.0f / 256, 1.0f},
                     {1.5f, 1.5f, 0.5f, 1.0f, 1.0f, 1.0f}};
        // Blue is neither the black of the new texture nor the red written later, so a quad that
        // was not drawn cannot pass for either.
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        d3d->SetRenderState(D3DRS_ZENABLE, 0);
        d3d->SetTexture(0, surface.GetD3DTexture());
        d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        // An ASSERT inside a lambda leaves only the lambda; the test itself goes on to the
        // read-back.
        ASSERT_EQ(d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    };
    draw_corner();  // uploads the whole new texture (black)
    int width = 0;
    // The mask leaves out the top byte, as only the colour matters here.
    ASSERT_EQ(ReadBackBuffer(d3d, &width)[0] & 0xFFFFFF, 0u);

    int pitch = 0;
    void* bits = nullptr;
    ASSERT_EQ(surface.Lock(&pitch, 0, &bits), 1);
    // Rows are stepped by the pitch in bytes, which may be larger than 256 * 4.
    for (int y = 0; y < 256; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + y * pitch), 256, 0xFFFF0000u);
    // The right and bottom edges of a RECT are exclusive, so this marks texel (0, 0) alone while
    // the whole level has been written. The corner that is drawn lies outside it and must stay
    // black.
    const RECT first = {0, 0, 1, 1};
    ASSERT_EQ(surface.Unlock(0, &first), 1);
    draw_corner();
    EXPECT_EQ(ReadBackBuffer(d3d, &width)[0] & 0xFFFFFF, 0u) << "written, but not marked";

    // Clamped to (0, 0, 255, 255): the last column and row stay as they were.
    ASSERT_EQ(surface.AddDirtyRect(-5, -5, 10000, 10000), 1);
    draw_corner();
    // Kept in a variable because three pixels are compared from the same frame.
    const std::vector<uint32_t> pixels = ReadBackBuffer(d3d, &width);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u) << "texel 254, 254";
    EXPECT_EQ(pixels[1] & 0xFFFFFF, 0u) << "texel 255, 254";
    // The pixels are stored row by row, so index width is the first pixel of the second row.
    EXPECT_EQ(pixels[size_t(width)] & 0xFFFFFF, 0u) << "texel 254, 255";
}

TEST_F(TextureSurfaceTest, UnmanagedSurfacesLoadTheirFileAgainWhenTheDeviceComesBack)
{
    *static_cast<int32_t*>(m_core->GetAttributes()->GetValueAddress("Render core\\managed textures")) = 0;
    m_core->SetEditorMode(1);
    WriteFlat("DATA/TEXTURES/sky.tga", 32, 32, 0xFF4080FF);
    // Two handles to the same picture with different flags: the first texture must go with the
    // device and return, the second must stay where it is through both calls.
    const TexHandle unmanaged = Server()->LoadTexture("DATA\\TEXTURES\\sky.tga", TXF_SYSTEM_MEMORY);
    const TexHandle managed = Server()->LoadTexture("DATA\\TEXTURES\\sky.tga", TXF_UNIQUE);
    Server()->LoadDeferred(0);
    CTextureSurface* surface = Server()->GetTexture(unmanaged)->GetSurface();
    // Only the address is remembered, to show later that the very same texture object is still in
    // use and not an equal one made anew.
    IDirect3DBaseTexture9* kept = Server()->GetCachedBitmap(managed);
    ASSERT_NE(surface->GetD3DTexture(), nullptr);

    m_device->OnDeviceLost();
    // Direct3D 9 cannot reset a device while textures outside the managed and system pools still
    // exist, so the surface has to let go of its texture here.
    EXPECT_EQ(surface->GetD3DTexture(), nullptr);
    EXPECT_EQ(Server()->GetCachedBitmap(managed), kept) << "the managed pool survives";
    m_device->OnDeviceRestored();
    ASSERT_NE(surface->GetD3DTexture(), nullptr);
    // The size matches the file again, after a reload that the test did not ask for by name.
    EXPECT_EQ(surface->GetWidth(), 32);
    EXPECT_EQ(Server()->GetCachedBitmap(managed), kept);
    EXPECT_EQ(Errors(), "");
}

TEST_F(TextureSurfaceTest, ImagesWithoutAnEngineFormatFailTheirLoad)
{
    m_core->SetEditorMode(1);
    // This is the picture shown in place of one that fails to load, so it must exist before the
    // load below.
    WriteFlat("DATA/TEXTURES/SYSTEM/invalid_texture.jpg", 8, 8, 0xFFFF00FF, EImageFileType::JPG, D3DFMT_X8R8G8B8);
    // A8B8G8R8 is a valid Direct3D format for which the engine has no code. TXF_KEEP_FORMAT on the
    // load rules out a conversion to one it knows.
    WriteFlat("DATA/TEXTURES/odd.dds", 8, 8, 0xFF102030, EImageFileType::DDS, D3DFMT_A8B8G8R8);
    const TexHandle odd = Server()->LoadTexture("DATA\\TEXTURES\\odd.dds", TXF_KEEP_FORMAT);
    CTextureBitmap* bitmap = Server()->GetTexture(odd);
    ASSERT_NE(bitmap, nullptr) << "the stand-by picture shows";
    // DXT1 belongs to the stand-by picture, which has no alpha; the file itself holds uncompressed
    // texels.
    EXPECT_EQ(FormatOf(*bitmap), PIXELFORMAT_DXT1);
    // Both messages are looked for in one copy of the errors: the first names the cause, the
    // second the bitmap whose load failed because of it.
    const std::string errors = Errors();
    EXPECT_THAT(errors, HasSubstr("DATA\\TEXTURES\\odd.dds: unsupported texture format"));
    EXPECT_THAT(errors, HasSubstr("Unable to load bitmap data \"DATA\\TEXTURES\\odd.dds\""));
}

TEST_F(TextureSurfaceTest, EmptySurfacesLockAndSaveByExtension)
{
    CTextureSurfaceD3DX8 surface(m_device.get());
    ASSERT_EQ(surface.Create(16, 8, PIXELFORMAT_A8R8G8B8, 0, 1), 1);
    EXPECT_EQ(surface.GetBitsPerTexel(), 32);
    // The size counts the texels, 16 * 8 * 4 = 512 bytes, plus the object as the base class
    // measures it, not the derived one.
    EXPECT_EQ(surface.GetMemorySize(), 16 * 8 * 4 + int(sizeof(CTextureSurface)));
    int pitch = 0;
    void* bits = nullptr;
    ASSERT_EQ(surface.Lock(&pitch, 0, &bits), 1);
    // A row of 16 texels takes 64 bytes; the driver may pad it, so only a lower bound is checked.
    EXPECT_GE(pitch, 64);
    // Index 3 lies in the first row, where the pitch plays no part.
    static_cast<uint32_t*>(bits)[3] = 0xFF00FF00;
    ASSERT_EQ(surface.Unlock(0, nullptr), 1);
    const std::string saved = m_dir / "shot.TGA";
    // The extension is in capitals, so the choice of file type must ignore case; png below is not
    // among the types it can write.
    EXPECT_EQ(surface.SaveToFile(saved.c_str()), 1);
    const CImage image = ReadImage("shot.TGA");
    ASSERT_EQ(image.GetWidth(), 16u);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(image.Level(0, 0).data.data())[3], 0xFF00FF00u);
    EXPECT_EQ(surface.SaveToFile((m_dir / "shot.png").c_str()), 0);

    CTextureSurfaceD3DX8 compressed(m_device.get());
    ASSERT_EQ(compressed.Create(16, 16, PIXELFORMAT_DXT5, 0, 0), 1);
    // DXT5 stores a block of 4 x 4 texels in 16 bytes, which is 8 bits for each texel.
    EXPECT_EQ(compressed.GetBitsPerTexel(), 8);
    EXPECT_EQ(compressed.Lock(&pitch, 0, &bits), 0) << "compressed texels are not written directly";
    // The copy succeeds although the lock was refused, and although the target differs in format
    // and in height, 8 rows against 16.
    EXPECT_EQ(compressed.CopyTo(&surface), 1);
}

} // namespace
} // namespace render_test
