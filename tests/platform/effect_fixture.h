// Effects for tests: a headless Direct3D device shared by the suite, an
// include source in memory, and creation with the error text at hand.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/effect/d3dx_effect.h"
#include "platform/effect/fx_effect_body.h"

// Included files by name; counts what is open.
class CMemoryInclude final : public ID3DXInclude {
public:
    // Open hands out pointers into these strings, so an entry must not change or go away while it
    // is open.
    std::map<std::string, std::string> files;
    // Back at 0 once each successful Open has had its Close.
    int open = 0;

    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override
    {
        const auto found = files.find(name);
        // An unknown name fails without touching the outputs or the count, as no Close follows a
        // failed Open.
        if (found == files.end())
            return E_FAIL;
        *data = found->second.data();
        *bytes = UINT(found->second.size());
        ++open;
        return S_OK;
    }
    HRESULT Close(const void*) override
    {
        // Nothing to free: the text belongs to the map.
        --open;
        return S_OK;
    }
};

// The tests of a suite share one device, so a test has to undo the states it sets and release what
// it creates. Create hands its effect to the caller, unlike a fixture that cleans up itself.
class EffectTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(s_d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 16;
        pp.BackBufferHeight = 16;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        // No window is passed, and the zeroed parameters ask for no automatic depth buffer.
        ASSERT_EQ(s_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &pp, &s_device),
                  D3D_OK)
            << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    }
    static void TearDownTestSuite()
    {
        if (s_device) {
            // Release returns the references left. Effects and textures hold the device, so a
            // leaked one keeps this above 0.
            EXPECT_EQ(s_device->Release(), 0u) << "an effect or texture was not released";
        }
        if (s_d3d)
            s_d3d->Release();
        s_device = nullptr;
        s_d3d = nullptr;
    }

    // The effect, or null with the error text in `errors`.
    static ID3DXEffect* Create(const std::string& text, std::string* errors = nullptr, ID3DXEffectPool* pool = nullptr,
                               ID3DXInclude* include = nullptr, const D3DXMACRO* defines = nullptr)
    {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* buffer = nullptr;
        const HRESULT hr = D3DXCreateEffect(s_device, text.data(), UINT(text.size()), defines, include,
                                            D3DXFX_NOT_CLONEABLE, pool, &effect, &buffer);
        // Copied before the buffer that owns the characters is released.
        std::string message = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
        if (buffer)
            buffer->Release();
        EXPECT_EQ(SUCCEEDED(hr), effect != nullptr);
        // Success must come with no text at all, so a mere warning fails the test too.
        EXPECT_EQ(SUCCEEDED(hr), message.empty()) << message;
        if (errors)
            *errors = message;
        return effect;
    }

    static IDirect3D9* s_d3d;
    static IDirect3DDevice9* s_device;
};

// Inline, so that several test files can include this header without duplicate definitions.
inline IDirect3D9* EffectTest::s_d3d = nullptr;
inline IDirect3DDevice9* EffectTest::s_device = nullptr;
