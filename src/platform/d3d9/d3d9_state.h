// The device's Direct3D state: every value a Set call stores and a Get call
// reads back, with Direct3D's defaults. The draw path translates it to GL.
#pragma once

#include "platform/d3d9/d3d9_state_types.h"

class IDirect3DBaseTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DSurface9;

constexpr UINT kD3DRenderTargetCount = 4;

struct t_d3d_stream {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

// Resources are held without references: a resource that goes away unbinds
// itself through IDirect3DDevice9::ForgetResource.
struct CD3DStateModel {
    DWORD render[kD3DRenderStateCount] = {};
    DWORD sampler[kD3DSamplerCount][kD3DSamplerStateCount] = {};
    DWORD stage[kD3DStageCount][kD3DStageStateCount] = {};
    D3DMATRIX world = {}, view = {}, projection = {};
    D3DMATRIX texture_transform[kD3DStageCount] = {};
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    DWORD fvf = 0;
    IDirect3DBaseTexture9* textures[kD3DSamplerCount] = {};
    t_d3d_stream stream0;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DSurface9* render_targets[kD3DRenderTargetCount] = {};
    IDirect3DSurface9* depth_stencil = nullptr;

    bool framebuffer_dirty = true;  // render targets or depth surface changed

    // Direct3D's values after device creation and Reset; the render targets
    // and viewport are set by the device.
    void SetDefaults(bool automatic_depth);
};

// Reinterprets a float state value (fog start, point size, depth bias...).
inline float D3DStateFloat(DWORD value)
{
    float result;
    __builtin_memcpy(&result, &value, sizeof result);
    return result;
}
inline DWORD D3DFloatState(float value)
{
    DWORD result;
    __builtin_memcpy(&result, &value, sizeof result);
    return result;
}
