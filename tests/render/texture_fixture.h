// Fixtures of the texture and 2-D layer tests: a constructed core whose root
// is a temporary working folder (the layered file system over it), with the
// script variables a test sets (editor mode, the cache folders, the font),
// and Direct3D devices made on that core, headless or on an SDL window.
// Images are written with the image layer. A restart (a new device, so a
// new texture server) stands for the next run of the program.
#pragma once

#include "foundation/fs_fixture.h"
#include "platform/image/image_file.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"
#include "render/gfx2d/gfx2d.h"
#include "render/texture/tex_bitmap.h"
#include "render/texture/tex_server.h"
#include "render/texture/tex_surface.h"
#include "render_fixture.h"

#include <filesystem>
#include <functional>
#include <string>

namespace render_test {

// The first drawing operation of the device that the 2-D layer needs and that answers failure
// ("" when all draw): the pixel tests fail naming it.
inline std::string MissingDrawOperation(CRendDevice* device)
{
    const CGFX2D::t_text_vertex offscreen[4] = {{-8, -8, 0, 1, 0, 0, 0}, {-7, -8, 0, 1, 0, 0, 0},
                                                {-7, -7, 0, 1, 0, 0, 0}, {-8, -7, 0, 1, 0, 0, 0}};
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    const uint32_t fvf = CRendDevice::GetD3DVertexFormat(1041);
    if (!device->SetVertexShaderHandle(fvf))
        return "SetVertexShaderHandle";
    if (!device->DrawPrimitiveUP(PRIMITIVE_TRIANGLEFAN, fvf, offscreen, 4))
        return "DrawPrimitiveUP";
    if (!device->DrawIndexedPrimitiveUP(PRIMITIVE_TRIANGLELIST, fvf, offscreen, 4, indices, 6, 0))
        return "DrawIndexedPrimitiveUP";
    return "";
}

// A kernel, a temporary working folder and a core on it; devices made on demand.
class FilesDeviceTest : public core_test::LoggingTest {
protected:
    static constexpr uint32_t kFlags = DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8;

    void SetUp() override
    {
        LoggingTest::SetUp();
        ASSERT_FALSE(m_dir.Path().empty());
        m_core = std::make_unique<CFilesCore>(m_dir.Path());
        m_core->SetTexCache("", "TEXCACHE");
        TakeLines();
    }
    void TearDown() override
    {
        m_device.reset();
        m_core.reset();
        LoggingTest::TearDown();
    }

    // Initialises the device (a CRendDeviceDX8 of the core's constructor table when null) headless,
    // or on the window, replacing the fixture's → the device.
    CRendDeviceDX8* MakeDevice(CRendDeviceDX8* device = nullptr, int width = 64, int height = 64,
                               CGUIWindow* window = nullptr)
    {
        m_device.reset();
        m_device.reset(device ? device : static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
        EXPECT_EQ(m_device->Init(width, height, 0, kFlags, window, nullptr), 1) << "no OpenGL 3.3 device";
        return m_device.get();
    }
    // The next run: the device and its texture server go (their reports are dropped), a new one comes.
    void Restart()
    {
        m_device.reset();
        TakeLines();
        MakeDevice();
    }
    // Copies the DATA folder of the staged demo folder into the working folder.
    void CopyDemoData(const std::filesystem::path& demo_dir)
    {
        const std::filesystem::path demo = demo_dir / "DATA";
        ASSERT_TRUE(std::filesystem::exists(demo)) << demo;
        std::filesystem::copy(demo, m_dir / "DATA", std::filesystem::copy_options::recursive);
    }
    CTextureServer* Server() { return m_device->GetTextureServer(); }
    CGFX2D* Layer() { return m_device->GetGFX2D(); }

    void Write(const std::string& relative, const std::string& bytes) { fixture::WriteFile(m_dir / relative, bytes); }
    bool Exists(const std::string& relative) { return std::filesystem::exists(m_dir / relative); }
    // A picture of the size in the format, every texel from the function (x, y → A8R8G8B8).
    static CImage Picture(uint32_t width, uint32_t height, ImageFormat format,
                          const std::function<uint32_t(uint32_t, uint32_t)>& texel, uint32_t levels = 1)
    {
        CImage argb, out;
        argb.Create(width, height, D3DFMT_A8R8G8B8);
        auto* texels = reinterpret_cast<uint32_t*>(argb.Level(0, 0).data.data());
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                texels[y * width + x] = texel(x, y);
        ConvertImage(argb, format, false, &out);
        if (levels != 1) {
            CImage chain;
            chain.Create(width, height, format, levels);
            chain.Level(0, 0) = out.Level(0, 0);
            GenerateMipLevels(&chain, 0, EResampleFilter::BOX, false);
            return chain;
        }
        return out;
    }
    // Writes the picture as an image file of the type under the working folder.
    void WriteImage(const std::string& relative, const CImage& image, EImageFileType type)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(SaveImageToMemory(image, type, &bytes));
        Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    // A flat picture of one colour.
    void WriteFlat(const std::string& relative, uint32_t width, uint32_t height, uint32_t argb,
                   EImageFileType type = EImageFileType::TGA, ImageFormat format = D3DFMT_A8R8G8B8)
    {
        WriteImage(relative, Picture(width, height, format, [argb](uint32_t, uint32_t) { return argb; }), type);
    }
    // The image of a file under the working folder (empty when it cannot be read).
    CImage ReadImage(const std::string& relative)
    {
        const std::string bytes = fixture::ReadHostFile(m_dir / relative);
        CImage image;
        LoadImageFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &image);
        return image;
    }
    // The engine path of a texture's cached copy in the fixture's cache folder, as a host path
    // relative to the working folder.
    static std::string CachedFile(const char* name, uint32_t flags)
    {
        std::string path = TextureCachePath("TEXCACHE", name, flags);
        for (char& c : path)
            c = c == '\\' ? '/' : c;
        return path;
    }
    // The error lines of the log, without the texture server's report of its load time.
    std::string Errors() { return TakeErrors(); }

    fixture::TempDir m_dir;
    std::unique_ptr<CFilesCore> m_core;
    std::unique_ptr<CRendDeviceDX8> m_device;
};

} // namespace render_test
