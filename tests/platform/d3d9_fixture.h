// A Direct3D device for tests, headless (EGL surfaceless) or on an SDL
// window (SDL_VIDEODRIVER=offscreen), with helpers to draw and read back.
// A machine without GL fails these tests; it never skips them.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "platform/d3d9/d3d9.h"


// Gives each test its own Direct3D 9 device with a 64 x 64 back buffer, and helpers that draw on
// it and read the pixels back. SetUp builds the chain of optional SDL window, Direct3D object and
// device, and TearDown takes it down in reverse. Drawing goes through pre-transformed quads, so a
// test can name its pixels directly without setting matrices. Reading copies the back buffer into
// system memory and returns it row by row, ready for EXPECT_PIXEL. The helpers use m_device and so
// need a SetUp that succeeded.
enum class D3D9Backend { kHeadless, kSdlOffscreen };

inline std::string D3D9BackendName(const testing::TestParamInfo<D3D9Backend>& info)
{
    return info.param == D3D9Backend::kHeadless ? "Headless" : "SdlOffscreen";
}

// The field order and size are fixed by kRhwFvf: four position floats, the diffuse colour, then
// one pair of texture coordinates, 28 bytes in all. DrawQuad passes the struct's size as the
// stride, so a change here needs the matching change in the FVF code.
struct t_rhw_vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kRhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class D3D9Test : public testing::TestWithParam<D3D9Backend> {
protected:
    static constexpr UINT kWidth = 64, kHeight = 64;

    // A failed ASSERT leaves SetUp at once and the test body is not run, but gtest still calls
    // TearDown, which is why the members start as null and are checked there.
    void SetUp() override
    {
        if (GetParam() == D3D9Backend::kSdlOffscreen) {
            ASSERT_TRUE(InitSdlVideo()) << SDL_GetError();
            m_window = SDL_CreateWindow("d3d9 test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            ASSERT_NE(m_window, nullptr) << SDL_GetError();
        }
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = m_window;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // Kept before CreateDevice gets a writable pointer to pp, so a test that calls Reset can
        // start from the values requested here.
        m_pp = pp;
        ASSERT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
                  D3D_OK)
            << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    }

    void TearDown() override
    {
        // Textures made by Texture() go first, because the device's final Release below is
        // expected to return 0 and a resource still alive counts as a leak.
        for (IDirect3DTexture9* texture : m_textures)
            texture->Release();
        if (m_device) {
            EXPECT_EQ(m_device->Release(), 0u) << "resources leaked";
        }
        if (m_d3d)
            m_d3d->Release();
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    // SDL video and its GL library stay up for the whole process: unloading
    // the driver at the end of each test would strand its allocations.
    static bool InitSdlVideo()
    {
        // The static initialiser runs once per process, so a failure is remembered too. The last
        // argument of setenv is 0, which keeps a driver already chosen in the environment.
        static const bool ready = [] {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        }();
        return ready;
    }

    // The pixels of a render-target surface (0xAARRGGBB), through
    // GetRenderTargetData into a system-memory surface.
    std::vector<uint32_t> ReadSurface(IDirect3DSurface9* surface)
    {
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData needs a system-memory target of the same size and format as its
        // source, hence the values taken from desc.
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                        &copy),
                  D3D_OK);
        std::vector<uint32_t> pixels;
        if (!copy)
            return pixels;
        EXPECT_EQ(m_device->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Pitch is in bytes and may exceed the visible width, so it is divided by 4 to index
        // 32-bit pixels. With a pitch of 256, pixel (3, 2) is word 2 * 256 / 4 + 3 = 131.
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                pixels.push_back(static_cast<const uint32_t*>(locked.pBits)[y * UINT(locked.Pitch) / 4 + x]);
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }

    std::vector<uint32_t> ReadBackBuffer()
    {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        std::vector<uint32_t> pixels = ReadSurface(back);
        back->Release();
        return pixels;
    }

    // Clears the back buffer to `clear`, draws `texture` on a white quad over the 32 x 32 corner and reads the
    // back buffer.
    std::vector<uint32_t> DrawTexturedCorner(IDirect3DBaseTexture9* texture, D3DCOLOR clear)
    {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        m_device->SetTexture(0, texture);
        // The quad's default depth of 0.5 lies in front of the depth buffer just cleared to 1.0.
        DrawQuad(0.0f, 0.0f, 32.0f, 32.0f, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
        return ReadBackBuffer();
    }

    // A screen-space rectangle [x0, x1) x [y0, y1) as a triangle strip.
    static void Quad(t_rhw_vertex out[4], float x0, float y0, float x1, float y1, D3DCOLOR color, float z = 0.5f)
    {
        // Corners run top left, top right, bottom left, bottom right, the order in which a strip
        // of two triangles fills the rectangle. An rhw of 1 leaves x and y as plain pixel
        // coordinates.
        out[0] = {x0, y0, z, 1.0f, color, 0.0f, 0.0f};
        out[1] = {x1, y0, z, 1.0f, color, 1.0f, 0.0f};
        out[2] = {x0, y1, z, 1.0f, color, 0.0f, 1.0f};
        out[3] = {x1, y1, z, 1.0f, color, 1.0f, 1.0f};
    }

    void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z = 0.5f)
    {
        t_rhw_vertex vertices[4];
        Quad(vertices, x0, y0, x1, y1, color, z);
        // A failed ASSERT here returns from DrawQuad only; the calling test carries on.
        ASSERT_EQ(m_device->SetFVF(kRhwFvf), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(t_rhw_vertex)), D3D_OK);
    }

    // A point-sampled managed texture of `width` x `height` 32-bit texels,
    // rows top first; released with the fixture.
    IDirect3DTexture9* Texture(UINT width, UINT height, std::initializer_list<uint32_t> texels,
                               D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The loop takes width * height values in order, so the list must hold at least that many.
        const uint32_t* texel = texels.begin();
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * UINT(locked.Pitch) / 4 + x] = *texel++;
        texture->UnlockRect(0);
        // The fixture now owns this reference; a test must not release the texture itself.
        m_textures.push_back(texture);
        return texture;
    }

    // Colours compare per channel within 1 (llvmpipe rounding).
    static bool Near(uint32_t a, uint32_t b)
    {
        // Channels are compared apart so that a borrow cannot hide a difference: 0x0100 and 0x00FF
        // are one apart as integers, but their lowest channels differ by 255.
        for (int shift = 0; shift < 32; shift += 8) {
            const int da = int((a >> shift) & 0xFF), db = int((b >> shift) & 0xFF);
            if (da - db > 1 || db - da > 1)
                return false;
        }
        return true;
    }

    SDL_Window* m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    D3DPRESENT_PARAMETERS m_pp = {};
    std::vector<IDirect3DTexture9*> m_textures;
};

// Rows are kWidth pixels long, so pixel (5, 2) is element 2 * 64 + 5 = 133; the vector must come
// from a surface of that width. Near is protected, which limits the macro to tests derived from
// D3D9Test. Its arguments appear more than once and should have no side effects.
#define EXPECT_PIXEL(pixels, x, y, color)                                                                \
    EXPECT_TRUE(D3D9Test::Near((pixels)[(y) * D3D9Test::kWidth + (x)], (color)))                          \
        << "pixel (" << (x) << ", " << (y) << ") is 0x" << std::hex << (pixels)[(y) * D3D9Test::kWidth + (x)] \
        << ", expected 0x" << (color) << std::dec
