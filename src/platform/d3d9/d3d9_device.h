// The Direct3D 9 device on an OpenGL context: resource creation, render
// targets, clears, scenes, presentation, reset and the simulated device loss.
// The state it keeps lives in CD3DStateModel, the GL translation of draws in
// CD3DPipeline.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/d3d9_pipeline.h"
#include "platform/d3d9/d3d9_resource.h"
#include "platform/d3d9/d3d9_state.h"

class CGLContext;
class IDirect3D9;
class IDirect3DSurface9;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DQuery9;
class IDirect3DStateBlock9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DVertexDeclaration9;

class IDirect3DDevice9 final : public CD3DUnknown {
public:
    // Use IDirect3D9::CreateDevice.
    IDirect3DDevice9(IDirect3D9* d3d, std::unique_ptr<CGLContext> context, const D3DDEVICE_CREATION_PARAMETERS& cp);
    bool Init(D3DPRESENT_PARAMETERS* pp);

    // Device status and presentation.
    HRESULT TestCooperativeLevel();
    UINT GetAvailableTextureMem() const { return 256u << 20; }
    HRESULT EvictManagedResources() { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** d3d);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT GetDisplayMode(UINT swap_chain, D3DDISPLAYMODE* mode);
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters);
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp);
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty_region);
    HRESULT GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
    void SetGammaRamp(UINT swap_chain, DWORD flags, const D3DGAMMARAMP* ramp);
    void GetGammaRamp(UINT swap_chain, D3DGAMMARAMP* ramp);

    // The hardware cursor, drawn by the layer over the window at Present.
    HRESULT SetCursorProperties(UINT hotspot_x, UINT hotspot_y, IDirect3DSurface9* image);
    void SetCursorPosition(int x, int y, DWORD flags);
    BOOL ShowCursor(BOOL show);

    // Resources.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void* shared = nullptr);
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, void* shared = nullptr);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               void* shared = nullptr);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void* shared = nullptr);
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality,
                               BOOL lockable, IDirect3DSurface9** surface, void* shared = nullptr);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      void* shared = nullptr);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* shared = nullptr);
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query);

    // Copies between surfaces.
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                          const POINT* dest_point);
    HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest);
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                        const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter);
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color);

    // Render targets, viewport, clears, scenes.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetScissorRect(const RECT* rect);
    HRESULT GetScissorRect(RECT* rect);
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT BeginScene();
    HRESULT EndScene();

    // State. While a state block records, Set calls go to the block only.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture);
    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT GetMaterial(D3DMATERIAL9* material);
    // Any index below 4096; LightEnable of an index never set defines Direct3D's default light.
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
    HRESULT GetLight(DWORD index, D3DLIGHT9* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT GetLightEnable(DWORD index, BOOL* enable);
    // Planes a*x + b*y + c*z + d >= 0 keep; world space for the fixed-function pipeline.
    HRESULT SetClipPlane(DWORD index, const float* plane);
    HRESULT GetClipPlane(DWORD index, float* plane);
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer);
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer);

    // Shaders from GLSL source (conventions in d3d9_shader.h) and their
    // constants. `version` is the pixel-shader model the GLSL stands for
    // (D3DPS_VERSION): below 3.0 the layer applies table fog after it.
    HRESULT CreateVertexShader(const char* glsl, IDirect3DVertexShader9** shader);
    HRESULT CreatePixelShader(const char* glsl, IDirect3DPixelShader9** shader, DWORD version = D3DPS_VERSION(3, 0));
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader);
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count);
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count);
    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count);
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count);
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count);
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count);
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count);
    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count);
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count);
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count);

    // State blocks (d3d9_state_block.h).
    HRESULT BeginStateBlock();
    HRESULT EndStateBlock(IDirect3DStateBlock9** block);
    // D3DSBT_ALL only: the layer does not keep Direct3D's pixel and vertex state lists.
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block);

    // Draws.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int base_vertex, UINT min_index, UINT vertex_count,
                                 UINT start_index, UINT primitive_count);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT primitive_count,
                                   const void* indices, D3DFORMAT index_format, const void* data, UINT stride);

    // The fixed-function and shader program cache: hits, misses, programs.
    t_d3d_program_cache_stats ProgramCacheStats() const { return m_pipeline.CacheStats(); }

    // Layer-internal: the device is lost or not reset (reading it moves nothing).
    bool IsLost() const { return m_loss_phase != 0; }
    // Layer-internal: a resource that goes away is unbound everywhere.
    void ForgetResource(const void* resource);
    // Layer-internal: a GL buffer of a vertex or index buffer is deleted.
    void ForgetGLBuffer(unsigned gl_buffer) { m_pipeline.ForgetBuffer(gl_buffer); }
    void CountDefaultPoolResource(int delta) { m_default_pool_resources += delta; }
    // Resolves a multisampled colour surface into a single-sample GL texture of its size.
    void ResolveInto(IDirect3DSurface9* surface, unsigned texture);
    void ForgetShader(unsigned gl_shader);
    const CD3DStateModel& State() const { return m_state; }
    // State blocks report their life, and are applied, through these.
    void RegisterStateBlock(IDirect3DStateBlock9* block, bool alive);
    bool IsRecording(const IDirect3DStateBlock9* block) const { return m_recording == block; }
    void ApplyStateBlock(const CD3DStateModel& values, const t_d3d_state_copy& copy, const t_d3d_state_mask& mask);

    // Test hook: simulates the loss of the device, which never happens on GL.
    // TestCooperativeLevel then answers D3DERR_DEVICELOST `lost_answers`
    // times, then D3DERR_DEVICENOTRESET until Reset succeeds.
    void SimulateDeviceLoss(int lost_answers = 1);

private:
    ~IDirect3DDevice9() override;
    bool CreateSwapChain(D3DPRESENT_PARAMETERS* pp);
    void ReleaseSwapChain();
    void ApplyWindowMode();
    // Logs and answers true when something alive forbids Reset.
    bool ResetBlocked() const;
    void ResetRenderTargets();
    bool BindFramebuffer();
    bool AttachForCopy(unsigned fbo_target, unsigned fbo, IDirect3DSurface9* surface);
    // A scaled colour copy of StretchRect drawn as a textured quad → false when the surfaces do not
    // allow it (the copy is then a GL blit).
    bool DrawScaledCopy(IDirect3DSurface9* source, const RECT& from, IDirect3DSurface9* dest, const RECT& to,
                        D3DTEXTUREFILTERTYPE filter);
    bool AttachTextureForCopy(unsigned fbo_target, unsigned fbo, unsigned texture_target, unsigned texture,
                              UINT level, unsigned attachment);
    void DrawCursor();
    // Where a Set call writes: the recording block or the device state.
    CD3DStateModel& Target();
    t_d3d_state_mask* Recording();
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitive_count, const t_d3d_draw_stream* user_stream,
                 const void* user_indices, D3DFORMAT index_format, int base_vertex, UINT start);

    IDirect3D9* m_d3d;
    std::unique_ptr<CGLContext> m_context;
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_present = {};
    CD3DStateModel m_state;
    CD3DPipeline m_pipeline;
    std::vector<IDirect3DStateBlock9*> m_state_blocks;  // alive, for ForgetResource
    IDirect3DStateBlock9* m_recording = nullptr;
    IDirect3DSurface9* m_back_buffer = nullptr;
    IDirect3DSurface9* m_auto_depth = nullptr;
    unsigned m_fbo = 0;             // the render-target framebuffer
    unsigned m_copy_fbo[2] = {};    // read and draw framebuffers of copies
    int m_scene_depth = 0;
    int m_default_pool_resources = 0;
    int m_loss_phase = 0;           // 0 operational, 1 lost, 2 not reset
    int m_lost_answers = 0;
    D3DGAMMARAMP m_gamma = {};
    // Cursor.
    unsigned m_cursor_texture = 0;
    UINT m_cursor_width = 0, m_cursor_height = 0, m_cursor_hot_x = 0, m_cursor_hot_y = 0;
    int m_cursor_x = 0, m_cursor_y = 0;
    bool m_cursor_shown = false;
};
