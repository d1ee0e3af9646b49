// The device's Direct3D state: every value a Set call stores and a Get call
// reads back, with Direct3D's defaults. The draw path translates it to GL;
// state blocks (d3d9_state_block.h) copy parts of it through t_d3d_state_mask.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_state_types.h"

class IDirect3DBaseTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DSurface9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DVertexDeclaration9;

constexpr UINT kD3DRenderTargetCount = 4;
constexpr UINT kD3DStreamCount = 16;
constexpr UINT kD3DMaxActiveLights = 8;
constexpr UINT kD3DLightIndexLimit = 4096;  // SetLight refuses indices from here on
constexpr UINT kD3DClipPlaneCount = 6;
constexpr UINT kD3DVertexShaderConstantsF = 256;
constexpr UINT kD3DPixelShaderConstantsF = 224;
constexpr UINT kD3DShaderConstantsIB = 16;  // integer and boolean registers of each kind
constexpr UINT kD3DTransformCount = 3 + kD3DStageCount;  // world, view, projection, texture 0-7

struct t_d3d_stream {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

struct t_d3d_light_slot {
    D3DLIGHT9 light = {};
    bool defined = false;  // SetLight was called for the index (or LightEnable made the default light)
    bool enabled = false;
};

// What a write of the state makes the draw path work out again
// (CD3DStateModel::changed). The draw path compares the textures, streams,
// sampler states and shader constants itself at every draw, so writes of
// those mark nothing here.
enum : uint32_t {
    kD3DChangedKey = 1u << 0,         // what the fixed-function key reads (beside textures and vertex input)
    kD3DChangedRaster = 1u << 1,      // GL raster state other than blending
    kD3DChangedBlend = 1u << 2,       // blending: its states and render target 0's format
    kD3DChangedMatrices = 1u << 3,    // world, view and projection
    kD3DChangedValues = 1u << 4,      // render-state values the fixed-function programs read, the viewport
    kD3DChangedMaterial = 1u << 5,
    kD3DChangedClipPlanes = 1u << 6,  // the planes, and the world they are taken into
    kD3DChangedLights = 1u << 7,      // the lights, and the view they are taken into
    kD3DChangedStages = 1u << 8,      // stage constants, bump-mapping values, texture transforms
    kD3DChangedAll = (1u << 9) - 1,
};
constexpr int kD3DChangedPartCount = 9;  // the bits of kD3DChangedAll

// The kD3DChanged* parts a write of a render state, a texture stage state
// or a transform (its TransformSlot) changes.
uint32_t D3DRenderStateChanges(DWORD state);
uint32_t D3DStageStateChanges(DWORD state);
uint32_t D3DTransformChanges(int slot);

// Which parts of the state a state block holds.
struct t_d3d_state_mask {
    std::bitset<kD3DRenderStateCount> render;
    std::bitset<kD3DSamplerStateCount> sampler[kD3DSamplerCount];
    std::bitset<kD3DStageStateCount> stage[kD3DStageCount];
    std::bitset<kD3DTransformCount> transforms;
    std::bitset<kD3DSamplerCount> textures;
    std::bitset<kD3DStreamCount> streams;
    std::bitset<kD3DClipPlaneCount> clip_planes;
    std::bitset<kD3DVertexShaderConstantsF> vs_float;
    std::bitset<kD3DPixelShaderConstantsF> ps_float;
    std::bitset<kD3DShaderConstantsIB> vs_int, vs_bool, ps_int, ps_bool;
    std::vector<bool> light_values, light_enables;  // by light index
    bool viewport = false, scissor = false, material = false, vertex_format = false, indices = false;
    bool vertex_shader = false, pixel_shader = false;

    void SetAll(UINT light_count);
    void MarkLight(std::vector<bool>& which, UINT index);
};

// Resources are held without references: a resource that goes away unbinds
// itself through IDirect3DDevice9::ForgetResource.
struct CD3DStateModel {
    DWORD render[kD3DRenderStateCount] = {};
    DWORD sampler[kD3DSamplerCount][kD3DSamplerStateCount] = {};
    DWORD stage[kD3DStageCount][kD3DStageStateCount] = {};
    // World, view, projection, texture 0-7 (see TransformSlot).
    D3DMATRIX transforms[kD3DTransformCount] = {};
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    D3DMATERIAL9 material = {};
    float clip_planes[kD3DClipPlaneCount][4] = {};
    std::vector<t_d3d_light_slot> lights;
    // The vertex format: an FVF code or a declaration; setting one clears the other.
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DBaseTexture9* textures[kD3DSamplerCount] = {};
    t_d3d_stream streams[kD3DStreamCount];
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexShader9* vertex_shader = nullptr;
    IDirect3DPixelShader9* pixel_shader = nullptr;
    float vs_float[kD3DVertexShaderConstantsF][4] = {};
    float ps_float[kD3DPixelShaderConstantsF][4] = {};
    int vs_int[kD3DShaderConstantsIB][4] = {}, ps_int[kD3DShaderConstantsIB][4] = {};
    BOOL vs_bool[kD3DShaderConstantsIB] = {}, ps_bool[kD3DShaderConstantsIB] = {};
    IDirect3DSurface9* render_targets[kD3DRenderTargetCount] = {};
    IDirect3DSurface9* depth_stencil = nullptr;

    bool framebuffer_dirty = true;  // render targets or depth surface changed
    // kD3DChanged* parts written since the draw path last took them; every
    // writer of the members above sets the parts it changes (state blocks
    // do not copy it).
    uint32_t changed = kD3DChangedAll;

    const D3DMATRIX& World() const { return transforms[0]; }
    const D3DMATRIX& View() const { return transforms[1]; }
    const D3DMATRIX& Projection() const { return transforms[2]; }
    const D3DMATRIX& TextureTransform(UINT stage_index) const { return transforms[3 + stage_index]; }

    // Direct3D's values after device creation and Reset; the render targets
    // and viewport are set by the device.
    void SetDefaults(bool automatic_depth);
    // The light slot of `index`, grown on demand; null beyond the limit.
    t_d3d_light_slot* Light(UINT index);
    // Clears every binding of `object` (texture, buffer, shader, declaration).
    void Forget(const void* object);
};

// The slot in CD3DStateModel::transforms of a transform state; -1 for none.
int D3DTransformSlot(D3DTRANSFORMSTATETYPE state);

// The parts of the state a mask names, as runs of bytes of CD3DStateModel
// (every part but the lights, neighbours merged), so that a state block's
// Apply and Capture copy only what it holds without reading the mask's bits.
struct t_d3d_state_copy {
    struct t_run {
        uint32_t offset, bytes;
    };
    std::vector<t_run> runs;
    bool lights = false;  // the mask names lights, which copy through it
};
t_d3d_state_copy D3DStateCopyOf(const t_d3d_state_mask& mask);

// Copies the parts of `from` that `mask` names into `to`; `copy` is D3DStateCopyOf(mask).
void D3DCopyState(const CD3DStateModel& from, CD3DStateModel* to, const t_d3d_state_copy& copy,
                  const t_d3d_state_mask& mask);

// Direct3D's default light: a white directional light along +z.
D3DLIGHT9 D3DDefaultLight();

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
