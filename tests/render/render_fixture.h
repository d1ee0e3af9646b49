// Fixtures of the render-device tests: a started kernel whose console
// records every line, a constructed core that answers a core render object
// and writes what it hears of the device into a shared journal, and a
// Direct3D device made by the core's "render_device" constructor and
// initialised headless (EGL) or on an SDL window (SDL_VIDEODRIVER=offscreen).
// A machine without GL fails these tests; it never skips them.
#pragma once

#include "core/core_fixture.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"
#include "platform/d3d9/d3d9.h"
#include "platform/sdl/sdl_system.h"
#include "platform/window/platform_window.h"
#include "render/caps/device_queries.h"
#include "render/dx8/rend_device_dx8.h"
#include "support/render/files_core.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace render_test {

// What the core and the device listeners heard, in order ("core 2", "B 3").
inline std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// A constructed core (no Init) with a core render object; it records the device notifications.
class CRenderTestCore : public CFilesCore {
public:
    int OnDeviceNotify(int* code) override
    {
        Heard().push_back("core " + std::to_string(*code));
        return 1;
    }
    // Gives the core its working folder (with a trailing '/') and file systems: the folder and the
    // archives mounted over it → true; the core deletes them when it is done.
    bool MountFileSystems(const std::string& root, const std::vector<std::string>& archives)
    {
        m_root_dir = root;
        m_file_system = new CMultiFileSystem(this);
        if (!m_file_system->Init(root.c_str()))
            return false;
        for (const std::string& path : archives) {
            auto* archive = new CZIPFileSystem(this, root.c_str());
            if (!archive->Init(path.c_str())) {
                delete archive;
                return false;
            }
            m_file_system->Mount(archive);
        }
        return true;
    }
};

// A device listener that records what it hears under its name.
class CNamedListener : public CBaseObject {
public:
    explicit CNamedListener(const char* name) : m_name(name) {}
    int OnDeviceNotify(int* code) override
    {
        Heard().push_back(m_name + " " + std::to_string(*code));
        return 1;
    }
    std::string m_name;
};

// A kernel and a core, without a device.
class RenderCoreTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        Heard().clear();
        m_core = std::make_unique<CRenderTestCore>();
        TakeLines();  // the constructor's report of a missing user list
    }
    void TearDown() override
    {
        m_core.reset();
        LoggingTest::TearDown();
    }
    // A configuration value of the core, set before a device is made.
    void SetConfig(const char* path, int32_t value) { *static_cast<int32_t*>(Config(path)) = value; }
    void* Config(const char* path) { return m_core->GetAttributes()->GetValueAddress(path); }

    std::unique_ptr<CRenderTestCore> m_core;
};

// SDL's video on the offscreen driver, with the GL driver loaded for the whole run.
inline void StartSdlVideo()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(InitSdlSubsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 1);
    static const int gl_loaded = SDL_GL_LoadLibrary(nullptr);
    (void)gl_loaded;
}

// What the application's window-event handler (RecordAppEvent) heard: the size records of the
// device's events 2 and 1, event 3, and the answer of event 14 (as the width).
struct t_app_event {
    int event, width, height, old_width, old_height;
    bool operator==(const t_app_event&) const = default;
};

inline std::vector<t_app_event>& AppEvents()
{
    static std::vector<t_app_event> events;
    return events;
}

// The user value the handler was last called with.
inline uintptr_t& AppEventUser()
{
    static uintptr_t user = 0;
    return user;
}

inline int RecordAppEvent(int event, void* data, CGUIWindow*, uintptr_t user)
{
    AppEventUser() = user;
    if (event == MSG_DEVICE_ABOUT_TO_RESET || event == MSG_WINDOW_RESIZED) {
        const auto* size = static_cast<const t_window_size_record*>(data);
        AppEvents().push_back({event, size->width, size->height, size->old_width, size->old_height});
    } else if (event == MSG_WINDOW_PAINT) {
        AppEvents().push_back({event, 0, 0, 0, 0});
    } else if (event == MSG_WINDOW_SET_CURSOR) {
        AppEvents().push_back({event, *static_cast<const int32_t*>(data), 0, 0, 0});
    }
    return 1;
}

// Every pixel of a render-target surface (0xAARRGGBB, rows top first) and its width; empty when
// it cannot be read.
inline std::vector<uint32_t> ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface, int* width)
{
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        pixels.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const uint32_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch) / 4;
            std::copy(row, row + desc.Width, pixels.begin() + std::ptrdiff_t(y * desc.Width));
        }
        copy->UnlockRect();
    }
    copy->Release();
    *width = int(desc.Width);
    return pixels;
}

// Every pixel of the device's back buffer as ReadSurface reads it.
inline std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice9* device, int* width)
{
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (!back)
        return {};
    std::vector<uint32_t> pixels = ReadSurface(device, back, width);
    back->Release();
    return pixels;
}

// Replaces the process-wide display-mode list for the scope and puts the old one back.
class CScopedDisplayModes {
public:
    explicit CScopedDisplayModes(std::vector<D3DDISPLAYMODE> modes) : m_saved(GetDisplayModeList())
    {
        SetDisplayModeList(std::move(modes));
    }
    ~CScopedDisplayModes() { SetDisplayModeList(m_saved); }
    CScopedDisplayModes(const CScopedDisplayModes&) = delete;
    CScopedDisplayModes& operator=(const CScopedDisplayModes&) = delete;

private:
    std::vector<D3DDISPLAYMODE> m_saved;
};

enum class Backend { kHeadless, kSdlOffscreen };

inline std::string BackendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::kHeadless ? "Headless" : "SdlOffscreen";
}

// A Direct3D device of kSize x kSize pixels on the parameter's backend. MakeDevice runs in SetUp
// with kDefaultFlags; a test that needs other configuration or flags makes its own.
class RenderDeviceTest : public RenderCoreTest, public testing::WithParamInterface<Backend> {
protected:
    static constexpr int kSize = 64;
    static constexpr uint32_t kDefaultFlags = DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8 | DEVICE_INIT_CORE;

    void SetUp() override
    {
        RenderCoreTest::SetUp();
        if (GetParam() == Backend::kSdlOffscreen) {
            StartSdlVideo();
            ASSERT_EQ(m_window.Create(nullptr, kSize, kSize, 0, WindowHandler()), 1);
        }
        MakeDevice(kDefaultFlags);
    }
    void TearDown() override
    {
        m_device.reset();
        if (GetParam() == Backend::kSdlOffscreen)
            m_window.Destroy();
        RenderCoreTest::TearDown();
    }

    // A new device from the core's constructor table, initialised with the flags (replacing the
    // fixture's) → the device.
    CRendDeviceDX8* MakeDevice(uint32_t flags)
    {
        m_device.reset();
        m_device.reset(static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
        EXPECT_NE(m_device, nullptr);
        if (!m_device)
            return nullptr;
        CGUIWindow* window = GetParam() == Backend::kSdlOffscreen ? &m_window : nullptr;
        EXPECT_EQ(m_device->Init(kSize, kSize, 0, flags, window, nullptr), 1) << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
        return m_device.get();
    }

    IDirect3DDevice9* D3D() { return m_device->GetD3DDevice(); }
    // The event handler the SDL window is made with.
    virtual PWindowEventHandler WindowHandler() { return nullptr; }

    DWORD D3DRenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        EXPECT_EQ(D3D()->GetRenderState(state, &value), D3D_OK);
        return value;
    }

    // The layer's capabilities, for tests that change a few and fill the record from them.
    D3DCAPS9 LayerCaps()
    {
        D3DCAPS9 caps = {};
        EXPECT_EQ(D3D()->GetDeviceCaps(&caps), D3D_OK);
        return caps;
    }

    // Identity world, view and projection (positions are clip coordinates), no lighting, no depth
    // test, no culling.
    void PrepareClipSpaceDraws()
    {
        Matrix44 identity;
        identity.SetIdentity();
        for (int kind : {TRANSFORM_WORLD, TRANSFORM_VIEW, TRANSFORM_PROJECTION})
            ASSERT_EQ(m_device->SetTransform(kind, identity), 1);
        ASSERT_EQ(m_device->EnableLighting(0), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZENABLE, 0), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_CULLMODE, CULL_NONE), 1);
    }

    // Draws a screen rectangle [x0, x1) x [y0, y1) at depth z in the colour, with the current states.
    void DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f)
    {
        struct t_vertex {
            float x, y, z, rhw;
            D3DCOLOR colour;
        };
        const t_vertex quad[4] = {{x0, y0, z, 1.0f, colour}, {x1, y0, z, 1.0f, colour},
                                  {x0, y1, z, 1.0f, colour}, {x1, y1, z, 1.0f, colour}};
        ASSERT_EQ(D3D()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(D3D()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    }

    // The back buffer's pixels (0xAARRGGBB), row by row.
    std::vector<uint32_t> BackBufferPixels(int* width = nullptr)
    {
        int read_width = 0;
        std::vector<uint32_t> pixels = ReadBackBuffer(D3D(), &read_width);
        if (width)
            *width = read_width;
        return pixels;
    }

    // The back buffer's pixel (0xAARRGGBB).
    uint32_t Pixel(int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = BackBufferPixels(&width);
        return pixels.empty() ? 0 : pixels[size_t(y) * size_t(width) + size_t(x)];
    }

    CPlatformWindow m_window;
    std::unique_ptr<CRendDeviceDX8> m_device;
};

#define RENDER_BACKENDS(fixture)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Backends, fixture, testing::Values(Backend::kHeadless, Backend::kSdlOffscreen), \
                             BackendName)

} // namespace render_test
