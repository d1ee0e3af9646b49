// Render-target textures and the Dx surface functions, buffer access, the
// TGA dumps, screenshots and the back-buffer copy of the Direct3D device.
#include "render_fixture.h"

#include "foundation/fs_fixture.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"
#include "render/targets/dx_surfaces.h"
#include "render/targets/render_target_texture.h"

#include <filesystem>

namespace render_test {
namespace {

// Tests of render targets made through the device. The helpers look at a target from outside
// through plain Direct3D calls, and the teardown destroys whatever targets a test left in the
// device's list.
class TargetsTest : public RenderDeviceTest {
protected:
    void TearDown() override
    {
        // The loop walks a copy of the list, so destroying a target may change the device's own
        // list without invalidating the iterator.
        for (CRenderTargetTexture* target : std::list<CRenderTargetTexture*>(m_device->GetRenderTargetTextures()))
            m_device->DestroyRenderTargetTexture(target);
        RenderDeviceTest::TearDown();
    }
    D3DFORMAT SurfaceFormat(IDirect3DSurface9* surface)
    {
        // The description starts zeroed and the result of GetDesc is not checked, so a failed call
        // yields format 0, D3DFMT_UNKNOWN, and the caller's comparison fails.
        D3DSURFACE_DESC desc = {};
        surface->GetDesc(&desc);
        return desc.Format;
    }
    // The pixel of a render target's colour surface, read back into system memory.
    uint32_t TargetPixel(CRenderTargetTexture* target, int x, int y)
    {
        // The copy takes the target's own width, height and format, because Direct3D reads
        // render-target data back only into a surface that matches in all three.
        t_sysmem_surface* copy =
            DxCreateSysMemSurface(target->GetWidth(), target->GetHeight(), target->GetFormat(), D3D());
        // These are EXPECT rather than ASSERT because the helper returns a value, and gtest's
        // ASSERT macros only compile in functions returning void.
        EXPECT_NE(copy, nullptr);
        EXPECT_EQ(target->CopyToSurface(DxSurfaceGetSurface(copy)), 1);
        void* bits = nullptr;
        int pitch = 0;
        uint32_t pixel = 0;
        if (DxSurfaceLock(copy, &bits, &pitch, 1, 0)) {
            // The pitch is in bytes and the index in 32-bit pixels, so this works for four-byte
            // formats only. With a pitch of 128, pixel (31, 15) is 15 * 128 / 4 + 31 = 511, the
            // last one of a 32 x 16 target.
            pixel = static_cast<const uint32_t*>(bits)[y * pitch / 4 + x];
            DxSurfaceUnlock(copy);
        }
        // The free stands outside the lock's branch, so the copy goes also when locking failed;
        // the result is then the initial 0.
        DxSurfaceFree(copy);
        return pixel;
    }
};

TEST_P(TargetsTest, SizesAreClampedAndDepthFormatsChooseATextureOrASurface)
{
    // The limit is lowered by hand so that the clamp shows whatever the real device allows: a
    // request for 4096 must come back as 2048 on both sides.
    m_device->GetCaps()->max_texture_size = 2048;
    CRenderTargetTexture* big = m_device->CreateRenderTargetTexture(4096, 4096, PIXELFORMAT_A8R8G8B8, 0, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetWidth(), 2048);
    EXPECT_EQ(big->GetHeight(), 2048);
    EXPECT_EQ(big->HasDepth(), 0);
    EXPECT_EQ(big->GetBytesPerPixel(), 4);

    // A shadow-buffer format must give a depth texture that can be sampled, while the ordinary
    // depth format of the next target gives a bare surface and no texture. Both end up as D24S8,
    // so the surface format alone does not tell them apart.
    CRenderTargetTexture* shadow =
        m_device->CreateRenderTargetTexture(64, 64, PIXELFORMAT_A8R8G8B8, 1, PIXELFORMAT_SHADOWBUFFER24);
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->GetDepthTexture(), nullptr);
    EXPECT_EQ(SurfaceFormat(shadow->GetDepthSurface()), D3DFMT_D24S8);
    EXPECT_EQ(shadow->HasStencil(), 1);

    CRenderTargetTexture* plain =
        m_device->CreateRenderTargetTexture(32, 16, PIXELFORMAT_X8R8G8B8, 1, PIXELFORMAT_DEPTH24STENCIL8);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetDepthTexture(), nullptr);
    ASSERT_NE(plain->GetDepthSurface(), nullptr);
    EXPECT_EQ(SurfaceFormat(plain->GetDepthSurface()), D3DFMT_D24S8);
    EXPECT_EQ(m_device->GetRenderTargetTextures().size(), 3u);

    // Render targets do not lock; their colour reaches system memory through the read-back.
    int pitch = 0;
    // The pointer starts non-null so that the null check below proves that the failing Lock
    // cleared it.
    void* bits = &pitch;
    // Drops what the creations above logged, so that the error looked for below can only come from
    // Lock.
    TakeLines();
    EXPECT_EQ(plain->Lock(&pitch, &bits), 0);
    EXPECT_EQ(bits, nullptr);
    EXPECT_NE(TakeErrors().find("D3D_error:Unknown"), std::string::npos);
}

TEST_P(TargetsTest, BeginAndEndSwapTargetDepthAndViewport)
{
    CRenderTargetTexture* target =
        m_device->CreateRenderTargetTexture(32, 16, PIXELFORMAT_X8R8G8B8, 1, PIXELFORMAT_DEPTH24STENCIL8);
    ASSERT_NE(target, nullptr);
    IDirect3DSurface9* screen_depth = nullptr;
    ASSERT_EQ(D3D()->GetDepthStencilSurface(&screen_depth), D3D_OK);
    // GetDepthStencilSurface added a reference. It is given back at once, since the device keeps
    // the surface alive and the pointer serves only for comparisons.
    screen_depth->Release();

    // The last argument keeps the current depth buffer bound. End receives the same two flags as
    // its Begin throughout the tests.
    ASSERT_EQ(target->Begin(m_device.get(), 1, 1), 1);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D()->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth, screen_depth) << "keep-depth renders with the screen's depth buffer";
    depth->Release();
    t_viewport viewport;
    ASSERT_EQ(m_device->GetViewport(&viewport), 1);
    EXPECT_EQ(viewport.width, 32.0f);
    EXPECT_EQ(m_device->GetActiveRenderTarget(), target);
    // A second Begin on an active target asserts. EXPECT_DEATH runs the statement in a child
    // process, so in this process the target has begun just once and needs a single End.
    EXPECT_DEATH(target->Begin(m_device.get(), 1, 0), "ASSERTION failed");
    ASSERT_EQ(target->End(m_device.get(), 1, 1), 1);
    EXPECT_EQ(m_device->GetActiveRenderTarget(), nullptr);
    ASSERT_EQ(m_device->GetViewport(&viewport), 1);
    EXPECT_EQ(viewport.width, float(kSize));

    // The second round drops the keep-depth flag, and now the target's own depth surface has to be
    // bound.
    ASSERT_EQ(target->Begin(m_device.get(), 1, 0), 1);
    ASSERT_EQ(D3D()->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth, target->GetDepthSurface());
    depth->Release();
    ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 255, 0, 255, 1.0f, -1), 1);
    ASSERT_EQ(target->End(m_device.get(), 1, 0), 1);
    // Pixel (31, 15) is the far corner, so the clear must have used the whole 32 x 16 viewport.
    // The mask drops the top byte, which carries no meaning in an X8R8G8B8 surface.
    EXPECT_EQ(TargetPixel(target, 31, 15) & 0xFFFFFF, 0x00FF00u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D()->GetRenderTarget(0, &back), D3D_OK);
    EXPECT_NE(back, target->GetSurface());
    back->Release();
}

TEST_P(TargetsTest, AClearOfDepthOnATargetWithoutDepthClearsItsColour)
{
    CRenderTargetTexture* target = m_device->CreateRenderTargetTexture(16, 16, PIXELFORMAT_A8R8G8B8, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Begin(m_device.get(), 1, 0), 1);
    // Direct3D refuses a clear that asks for depth when no depth buffer is bound. The device's
    // Clear must still succeed here and write the colour, instead of failing as a whole.
    EXPECT_EQ(m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 255, 255, 1.0f, -1), 1);
    ASSERT_EQ(target->End(m_device.get(), 1, 0), 1);
    // Red 0, green 0, blue 255 and alpha 255 pack to 0xFF0000FF; alpha is compared too because the
    // format stores it.
    EXPECT_EQ(TargetPixel(target, 3, 3), 0xFF0000FFu);
}

TEST_P(TargetsTest, AResetRebuildsTheTargetAtItsSize)
{
    CRenderTargetTexture* target =
        m_device->CreateRenderTargetTexture(48, 24, PIXELFORMAT_A8R8G8B8, 1, PIXELFORMAT_SHADOWBUFFER16);
    ASSERT_NE(target, nullptr);
    // The order is fixed: Direct3D's Reset fails while resources of the default pool are still
    // held, so the target must let go of both textures first and may rebuild them only after Reset
    // succeeded.
    m_device->OnDeviceLost();
    EXPECT_EQ(target->GetTexture(), nullptr);
    EXPECT_EQ(target->GetDepthTexture(), nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Only the SDL backend has a window to present to; otherwise the handle stays null.
    pp.hDeviceWindow = GetParam() == Backend::kSdlOffscreen ? m_window.GetHandle() : nullptr;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(D3D()->Reset(&pp), D3D_OK);
    m_device->OnDeviceRestored();
    ASSERT_NE(target->GetTexture(), nullptr);
    ASSERT_NE(target->GetDepthTexture(), nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(target->GetSurface()->GetDesc(&desc), D3D_OK);
    // The target keeps the size it was created with, 48 x 24, and does not take the size of the
    // new back buffer.
    EXPECT_EQ(desc.Width, 48u);
    EXPECT_EQ(desc.Height, 24u);
}

TEST_P(TargetsTest, CubeFaceThreeIsMinusYAndPushedTargetsComeBack)
{
    IDirect3DCubeTexture9* cube = DxCreateCubeTexture(4, PIXELFORMAT_A8R8G8B8, D3D());
    ASSERT_NE(cube, nullptr);
    void* bits = nullptr;
    int pitch = 0;
    // Direct3D numbers cube faces +X, -X, +Y, -Y, +Z, -Z from 0, so face 3 is -Y. The texel is
    // written through the helper and read back through the raw interface, which shows a wrong face
    // mapping.
    ASSERT_EQ(DxLockCubeFace(cube, 3, &bits, &pitch, 0, 0), 1);
    static_cast<uint32_t*>(bits)[0] = 0x12345678;
    ASSERT_EQ(DxUnlockCubeFace(cube, 3), 1);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0x12345678u);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
    // A remaining count of 0 shows that neither the locks nor the helpers left a reference on the
    // cube.
    EXPECT_EQ(DxRelease(cube), 0u);

    IDirect3DTexture9* texture = DxCreateRenderTargetTexture(D3D(), 8, 8, PIXELFORMAT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    IDirect3DSurface9* surface = DxGetSurfaceLevel(texture, 0);
    IDirect3DSurface9 *saved_colour = nullptr, *saved_depth = nullptr, *current = nullptr;
    // The push hands the previous colour and depth surfaces to the caller, who must keep them and
    // pass them to the matching pop.
    ASSERT_EQ(DxPushRenderTarget(m_device.get(), 0, surface, nullptr, &saved_colour, &saved_depth), 1);
    ASSERT_EQ(D3D()->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, surface);
    // GetRenderTarget adds a reference each time, so every query is paired with a Release before
    // the variable is used again.
    current->Release();
    ASSERT_EQ(DxPopRenderTarget(m_device.get(), 0, saved_colour, saved_depth), 1);
    ASSERT_EQ(D3D()->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_NE(current, surface);
    current->Release();
    int width = 0, height = 0;
    ASSERT_EQ(DxGetLevelSize(texture, 0, &width, &height), 1);
    EXPECT_EQ(width, 8);
    surface->Release();
    EXPECT_EQ(DxReleaseObject(texture), 1);
}

RENDER_BACKENDS(TargetsTest);

// ---- buffer access and captures ----

class CapturesTest : public RenderDeviceTest {
protected:
    // A device of the size on the parameter's backend, its top half red and its bottom half blue.
    void Resize(int width, int height)
    {
        // The old device is destroyed by a reset of its own. In a single reset with the new
        // pointer, the new device would be created while the old one still existed.
        m_device.reset();
        m_device.reset(static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
        CGUIWindow* window = GetParam() == Backend::kSdlOffscreen ? &m_window : nullptr;
        // A windowed device takes the client area's size.
        if (window)
            m_window.Resize(width, height);
        ASSERT_EQ(m_device->Init(width, height, 0, kDefaultFlags, window, nullptr), 1);
        // D3DRECT holds two corners, not a corner and a size: for 800 x 600 the top covers rows 0
        // to 299 and the bottom rows 300 to 599.
        const D3DRECT top = {0, 0, width, height / 2}, bottom = {0, height / 2, width, height};
        // Both clears also set depth to 0.5, the value that the depth-buffer test looks for.
        ASSERT_EQ(D3D()->Clear(1, &top, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.5f, 0), D3D_OK);
        ASSERT_EQ(D3D()->Clear(1, &bottom, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 0.5f, 0), D3D_OK);
    }
    std::string Read(const std::string& path) { return fixture::ReadHostFile(path); }
    // The pointer looks into the string's own storage, so the string must outlive its use; pass a
    // named string, not a temporary.
    static const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

    fixture::TempDir m_dir;
};

TEST_P(CapturesTest, ScreenshotsChooseTheirTypeByTheExtension)
{
    Resize(800, 600);
    // A size of 0 x 0 means the full back buffer. The .tga name is expected to give BMP content,
    // and the extension of whole.JpG shows that letter case does not matter.
    const struct {
        const char* name;
        int width, height;
        EImageFileType type;
        uint32_t out_width, out_height;
    } cases[] = {
        {"shot.bmp", 0, 0, EImageFileType::BMP, 800, 600},
        {"shot.tga", 0, 0, EImageFileType::BMP, 800, 600},
        {"shot.jpg", 160, 120, EImageFileType::JPG, 160, 120},
        {"whole.JpG", 0, 0, EImageFileType::JPG, 800, 600},
        {"shot.dds", 80, 60, EImageFileType::DDS, 80, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir / c.name;
        ASSERT_EQ(m_device->SaveScreenshot(path.c_str(), c.width, c.height), 1);
        const std::string bytes = Read(path);
        // The type is detected from the bytes, so the test sees what was really written and not
        // what the name promises.
        EXPECT_EQ(DetectImageFileType(Bytes(bytes), bytes.size()), c.type);
        CImage image;
        ASSERT_TRUE(LoadImageFromMemory(Bytes(bytes), bytes.size(), 0, &image));
        EXPECT_EQ(image.GetWidth(), c.out_width);
        EXPECT_EQ(image.GetHeight(), c.out_height);
        // The top row stays on top: red above blue.
        const t_image_level& level = image.Level(0, 0);
        // Samples the third row from the top and, below, the third from the bottom, at byte 8,
        // which is the third pixel of a four-byte format.
        const uint8_t* top = level.data.data() + level.pitch * 2 + 8;
        const uint8_t* bottom = level.data.data() + level.pitch * (level.height - 3) + 8;
        // The byte offsets hold only for 32-bit pixels stored as blue, green, red, alpha; files
        // that load in other formats get the type and size checks alone. The threshold of 200
        // instead of 255 leaves room for JPEG loss.
        if (image.GetFormat() == D3DFMT_X8R8G8B8 || image.GetFormat() == D3DFMT_A8R8G8B8) {
            EXPECT_GT(top[2], 200);
            EXPECT_GT(bottom[0], 200);
        }
    }
    // The scaled JPEG comes from the engine's writer at quality 75: libjpeg's first luminance
    // quantiser is then 8 (16 at its own default of 50).
    const std::string jpeg = Read(m_dir / "shot.jpg");
    const size_t dqt = jpeg.find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    // After the two marker bytes come a two-byte length and one byte of table precision and
    // number, so the first quantiser is at offset 5. Quality 75 scales the base value 16 by 50
    // percent, giving 8.
    EXPECT_EQ(uint8_t(jpeg[dqt + 5]), 8);
}

TEST_P(CapturesTest, BuffersLockForReadingAndDumpAsTga)
{
    Resize(640, 480);
    int pitch = 0;
    void* bits = nullptr;
    ASSERT_EQ(m_device->LockBuffer(BUFFER_DEPTH, &pitch, &bits), 1);
    EXPECT_EQ(pitch, 640 * 4);
    const uint32_t depth = static_cast<const uint32_t*>(bits)[10];
    EXPECT_EQ(depth & 0xFF, 0u) << "stencil in the low byte";
    // Depth fills the upper 24 bits, so the cleared 0.5 reads as about 8388607; the tolerance of 2
    // allows for rounding.
    EXPECT_NEAR(double(depth >> 8), 0.5 * 0xFFFFFF, 2.0);
    ASSERT_EQ(m_device->UnlockBuffer(BUFFER_DEPTH), 1);
    ASSERT_EQ(m_device->LockBuffer(BUFFER_COLOR, &pitch, &bits), 1);
    EXPECT_EQ(static_cast<const uint32_t*>(bits)[0] & 0xFFFFFF, 0xFF0000u);
    ASSERT_EQ(m_device->UnlockBuffer(BUFFER_COLOR), 1);

    TakeLines();
    EXPECT_EQ(m_device->LockBuffer(BUFFER_STENCIL, &pitch, &bits), 0);
    // Both outputs still hold values from the locks above, so these checks prove that the refused
    // call overwrites them.
    EXPECT_EQ(pitch, -1);
    EXPECT_EQ(bits, nullptr);
    EXPECT_NE(TakeErrors().find("CRendDeviceDX8::LockBuffer():: unsupported"), std::string::npos);

    const std::string depth_path = m_dir / "depth.tga";
    ASSERT_EQ(m_device->SaveBufferTGA(BUFFER_DEPTH, depth_path.c_str()), 1);
    // An 18-byte TGA header and three bytes for each pixel: 18 + 921600 = 921618 bytes, hence no
    // compression and no footer.
    EXPECT_EQ(std::filesystem::file_size(depth_path), 18u + 640u * 480u * 3u);

    const std::string colour_path = m_dir / "colour.tga";
    ASSERT_EQ(m_device->SaveBufferTGA(BUFFER_COLOR, colour_path.c_str()), 1);
    const std::string bytes = Read(colour_path);
    CImage image;
    ASSERT_TRUE(ReadTga(Bytes(bytes), bytes.size(), &image));
    const t_image_level& level = image.Level(0, 0);
    EXPECT_EQ(level.width, 640u);
    // Pixels are stored blue first, so red is byte 2 of the first pixel; in row 479, the last one,
    // blue is byte 0.
    EXPECT_EQ(level.data[2], 0xFF) << "the top row is red";
    EXPECT_EQ(level.data[level.pitch * 479], 0xFF) << "the bottom row is blue";

    const std::string stencil_path = m_dir / "stencil.tga";
    EXPECT_EQ(m_device->SaveBufferTGA(BUFFER_STENCIL, stencil_path.c_str()), 0);
    // An unsupported buffer must be refused before the file is created, so that no empty dump
    // stays behind.
    EXPECT_FALSE(std::filesystem::exists(stencil_path));
    EXPECT_NE(TakeErrors().find("CRendDeviceDX8::SaveBufferTGA():: unsupported"), std::string::npos);
}

TEST_P(CapturesTest, TheBackBufferCopiesIntoATargetButNotWhileATargetIsActive)
{
    CRenderTargetTexture* target = m_device->CreateRenderTargetTexture(kSize, kSize, PIXELFORMAT_X8R8G8B8, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 255, 0, 255, 1.0f, -1), 1);
    ASSERT_EQ(m_device->CopyBackBuffer(nullptr, target->GetSurface(), nullptr), 1);
    ASSERT_EQ(target->Begin(m_device.get(), 1, 1), 1);
    // The copy asserts while a target is active. As the death happens in a child process, the End
    // below is still required here.
    EXPECT_DEATH(m_device->CopyBackBuffer(nullptr, target->GetSurface(), nullptr), "ASSERTION failed");
    ASSERT_EQ(target->End(m_device.get(), 1, 1), 1);
    t_sysmem_surface* copy = DxCreateSysMemSurface(kSize, kSize, PIXELFORMAT_X8R8G8B8, D3D());
    ASSERT_EQ(target->GetRenderTargetData(DxSurfaceGetSurface(copy)), 1);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(DxSurfaceLock(copy, &bits, &pitch, 1, 0), 1);
    EXPECT_EQ(static_cast<const uint32_t*>(bits)[5] & 0xFFFFFF, 0x00FF00u);
    DxSurfaceUnlock(copy);
    DxSurfaceFree(copy);
    // CapturesTest has no teardown that destroys targets, as TargetsTest has, so the test does it
    // itself.
    m_device->DestroyRenderTargetTexture(target);
}

RENDER_BACKENDS(CapturesTest);

} // namespace
} // namespace render_test
