// CRendDeviceDX8: the render device on the Direct3D 9 layer
// (src/platform/d3d9). The core makes it by the constructor name
// "render_device" with itself as the only argument; Init has the Direct3D
// framework (framework/dx_framework.h) create the layer's device on the given
// window, or headless without one (the Init size is then the client area),
// and hangs the device objects on it: the capability record, the default
// states, the debug font (framework/dx_font.h) and the buffer bits that Clear
// reads.
//
// Life: Init → frames of BeginScene ... EndScene, Present. When Present
// answers the device lost, the frame loop waits for CanResetDevice, then
// BeginDeviceReset (the servers and listeners hear of the loss, the debug
// font lets go of its default-pool objects, which the layer refuses to reset
// over), ResetDevice, EndDeviceReset (the font again, the default states, one
// "Restoring, please wait ..." frame, the listeners). A windowed resize (the
// window callback, WindowEventCallback) and a full-screen toggle run the same
// steps inside the device. Shutdown (also from the destructor) stops the
// program when state blocks are still alive.
//
// Its operations are spread over one file per concern in this folder:
//   rend_dx8_device.cpp       construction, Init, the device objects, default states, debug font,
//                             Shutdown, window and display state, gamma
//   rend_dx8_frame.cpp        scenes, presentation, debug text
//   rend_dx8_reset.cpp        cooperative level, loss and restore, reset, resize, full screen
//   rend_dx8_window.cpp       the window callback and the cursor
//   rend_dx8_state_blocks.cpp state blocks and their allocation ids
//   rend_dx8_states.cpp       render and sampler states, textures, Clear (state_map.h maps the values)
//   rend_dx8_stages.cpp       texture-stage operations, their save and restore
//   rend_dx8_transforms.cpp   transforms, projection and picking, material, viewport, clip planes, lights
//   rend_dx8_draw.cpp         shaders, streams, vertex declarations, draw calls with their statistics
//   rend_dx8_debug_draw.cpp   debug line batches, polygons and normals
//   rend_dx8_queries.cpp      occlusion queries
//   rend_dx8_buffers.cpp      vertex and index buffer records
//   rend_dx8_targets.cpp      render-target textures, the particle stream, and what the draw part
//                             releases on loss and makes again on restore
//   rend_dx8_captures.cpp     buffer access, the TGA dump, screenshots, the back-buffer copy
//   rend_dx8_caps.cpp         the capability record, format questions, shader tier, buffer bits,
//                             texture surfaces
#pragma once

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/d3d9_state_types.h"
#include "render/dx8/dx8_draw_state.h"
#include "render/rend_device.h"

#include <map>
#include <memory>

class CDXFont;
class CDXFramework;
class IDirect3D9;
struct t_stage_op_row;
struct t_window_size_record;

class CRendDeviceDX8 : public CRendDevice {
public:
    // Saved texture-stage states: entries per stage and values per entry.
    static constexpr int kSavedStageStates = 8;
    static constexpr int kStageStateValues = 7;

    // Reads "Render core\Debug\max TMUs", "Render core\Debug\Use ref device" and the four forced
    // shader versions from the core's configuration; the core must not be null.
    explicit CRendDeviceDX8(CEngineCore* core);
    // Shutdown, then the base part.
    ~CRendDeviceDX8() override;

    using CRendDevice::DrawIndexedPrimitive;
    using CRendDevice::PushWorldMatrix;

    // ---- set-up, window and presentation state ----
    CParticleStream* GetParticleRenderer() override;
    int Init(int width, int height, int unused, uint32_t flags, CGUIWindow* window, CGUIWindow* parent) override;
    int SetFullscreen(int fullscreen, int width, int height, int format, int refresh) override;
    int IsFullscreen() override { return m_fullscreen; }
    int SetGamma(float gamma) override;
    void Shutdown() override;
    int ShowWindow(int show) override;
    IDirect3DDevice9* GetD3DDevice() override { return m_device; }
    CGUIWindow* GetWindow() override { return m_window; }
    int EvictManagedResources() override;
    void SetCustomValue(int index, int32_t value) override;
    int32_t GetCustomValue(int index) override;
    int SetWindowParent(CGUIWindow* parent) override;
    void GetScreenSize(int* width, int* height) override;
    int GetColorBufferBytes() override;
    int GetBufferBits(int kind) override;
    t_caps* GetCaps() override { return &m_caps; }
    t_render_stats* GetStats() override { return &m_stats; }

    // ---- vertex and index buffers ----
    t_vb_record* CreateVertexBuffer(int count, uint32_t engine_format, uint32_t flags) override;
    void ReleaseVertexBuffer(t_vb_record* record) override;
    void* LockVertexBuffer(t_vb_record* record, int first, int last, int read_only, int discard,
                           int no_overwrite) override;
    void* LockVertexBufferAll(t_vb_record* record, int unused, int read_only) override;
    int UnlockVertexBuffer(t_vb_record* record) override;
    t_ib_record* CreateIndexBuffer(int count, uint32_t flags) override;
    int ReleaseIndexBuffer(t_ib_record* record) override;
    void* LockIndexBuffer(t_ib_record* record, int first, int last, int read_only, int discard,
                          int no_overwrite) override;
    void* LockIndexBufferAll(t_ib_record* record, int unused, int read_only) override;
    int UnlockIndexBuffer(t_ib_record* record) override;

    // ---- frame, presentation, debug text and lines ----
    int LockBuffer(int kind, int* pitch, void** bits) override;
    int UnlockBuffer(int kind) override;
    int Clear(uint32_t flags, int red, int green, int blue, int alpha, float depth, int stencil) override;
    int Present(int* lost) override;
    int PresentBackBuffer(int* lost) override;
    int DrawText(int x, int y, int red, int green, int blue, const char* format, ...) override
        __attribute__((format(printf, 7, 8)));
    int DrawText3D(int red, int green, int blue, const char* format, ...) override
        __attribute__((format(printf, 5, 6)));
    int FlushLines2D() override;
    int FlushLines3D() override;
    void AddLine2D(float x1, float y1, float x2, float y2, uint32_t colour) override;
    void AddLine3D(const Vec3& from, const Vec3& to, uint32_t colour) override;
    int BeginScene() override;
    int EndScene(int show_stats) override;
    int IsInScene() override;

    // ---- transforms ----
    int SetPerspective(float fov_x, float fov_y, float z_near, float z_far) override;
    int SetPerspectiveFov(float z_near, float z_far, float fov) override;
    int PushWorldMatrix(const t_matrix34& matrix, int multiply) override;
    int PopWorldMatrix() override;
    int GetTransform(int kind, Matrix44* matrix) override;
    int SetTransform(int kind, const Matrix44& matrix) override;
    int SetTransform3x4(int kind, const t_matrix34& matrix) override;
    int GetWorldViewProjection(Matrix44* matrix) override;
    int GetInverseView(Matrix44* matrix) override;
    int ProjectPoints(const void* points, int stride, void* out, int out_stride, int count, int* out_flag) override;

    // ---- render states, samplers and textures ----
    int GetMaxTextureStages() override;
    int SetRenderState(int id, RSValue value) override;
    RSValue GetRenderState(int id) override;
    int SetSamplerState(int sampler, int kind, RSValue value) override;
    RSValue GetSamplerState(int sampler, int kind) override;
    int SetTexture(int stage, IDirect3DBaseTexture9* texture) override;
    IDirect3DBaseTexture9* GetTexture(int stage) override;
    int SetTextureAndCoords(int stage, IDirect3DBaseTexture9* texture, int index) override;

    // ---- texture stages ----
    int SetTextureStageOperation(int stage, int op) override;
    int IsStageOperationSupported(int op) override;
    int SetStageColorOp(int stage, int op) override;
    int GetStageColorOp(int stage) override;
    int SetStageAlphaOp(int stage, int op) override;
    int GetStageAlphaOp(int stage) override;
    int SaveTextureStageState(int stage) override;
    int RestoreTextureStageState(int stage) override;

    // ---- material, viewport, clip planes and lights ----
    int SetMaterial(const float diffuse[4], const float ambient[4], const float specular[4], const float emissive[4],
                    float power) override;
    int GetMaterial(float diffuse[4], float ambient[4], float specular[4], float emissive[4], float* power) override;
    int SetViewport(const t_viewport& viewport) override;
    int GetViewport(t_viewport* viewport) override;
    uint32_t GetClipPlaneMask() override;
    int SetClipPlaneMask(uint32_t mask) override;
    int GetClipPlane(int index, float plane[4]) override;
    int SetClipPlane(int index, const float plane[4]) override;
    int GetClipPlaneCount() override;
    int EnableLighting(int enable) override;
    int GetMaxLights() override { return m_caps.max_active_lights; }
    int GetLight(int index, t_light* light) override;
    int SetLight(int index, const t_light& light) override;
    int EnableLight(int index, int enable) override;
    int IsLightEnabled(int index) override;

    // ---- state blocks ----
    int BeginStateBlock() override;
    IDirect3DStateBlock9* EndStateBlock() override;
    int ApplyStateBlock(IDirect3DStateBlock9* block) override;
    int DeleteStateBlock(IDirect3DStateBlock9* block) override;
    int CaptureStateBlock(IDirect3DStateBlock9* block) override;

    // ---- draw calls and shaders ----
    int DrawIndexedPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count, const void* indices,
                               int index_count, int indices_32bit) override;
    int DrawPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count) override;
    int SetVertexShaderHandle(VShaderHandle handle) override;
    int SetVertexShader(VShaderHandle handle) override;
    VShaderHandle CreateVertexShader(const char* source) override;
    int ReleaseVertexShader(VShaderHandle handle) override;
    int SetFVF(uint32_t fvf) override;
    int SetPixelShader(IDirect3DPixelShader9* shader) override;
    IDirect3DPixelShader9* CreatePixelShader(const char* source) override;
    int ReleasePixelShader(IDirect3DPixelShader9* shader) override;
    int SetVertexShaderCounted(VShaderHandle handle) override;
    int PushPixelShader(IDirect3DPixelShader9* shader) override;
    int PopPixelShader() override;
    int SetPixelShaderConstants(int first, const float* values, int count) override;
    int SetVertexShaderConstants(int first, const float* values, int count) override;
    int DrawIndexedBuffers(int kind, t_vb_record* vertices, t_ib_record* indices, int count) override;
    int DrawPrimitive(int kind, int count, int start_vertex, int vertex_count) override;
    int DrawIndexedPrimitive(int kind, int min_index, int vertex_count, int start_index, int count) override;

    // ---- streams and vertex declarations ----
    int SetStreamSource(int stream, t_vb_record* record) override;
    int SetIndices(t_ib_record* record) override;
    uint32_t CreateVertexDeclarationWithStreams(const t_vertex_element_stream* elements, int count) override;
    uint32_t CreateVertexDeclaration(const t_vertex_element* elements, int count) override;
    uint32_t GetVertexDecl(uint32_t engine_format) override;
    int SetVertexDeclaration(uint32_t id) override;

    // ---- texture surfaces, render targets and cursor ----
    CTextureSurface* CreateTextureSurface() override;
    int IsTextureFormatSupported(int engine_format) override;
    int CopyBackBuffer(const RECT* source, IDirect3DSurface9* dest, const RECT* dest_rect) override;
    CRenderTargetTexture* CreateRenderTargetTexture(int width, int height, int color_format, int depth,
                                                    int depth_format) override;
    void DestroyRenderTargetTexture(CRenderTargetTexture* target) override;
    IDirect3DBaseTexture9* GetD3DTexture(IDirect3DBaseTexture9* texture) override { return texture; }
    void ScreenToRay(float x, float y, const Matrix44& camera, Vec3* origin, Vec3* direction) override;
    int SetCursorImage(int hot_x, int hot_y, IDirect3DBaseTexture9* texture) override;
    int SetHardwareCursor(int count) override;
    int SetCursorPosition(int x, int y) override;
    void HideCursor(int hide) override;

    // ---- debug drawing and captures ----
    int DrawPolygonOutlineD(const double* points, int stride, int count, uint32_t colour) override;
    int DrawPolygonOutline(const float* points, int stride, int count, uint32_t colour) override;
    int DrawPolygonD(const double* points, int stride, int count, uint32_t colour) override;
    int DrawPolygon(const float* points, int stride, int count, uint32_t colour) override;
    int SaveBufferTGA(int kind, const char* path) override;
    int DrawNormals(const float* vertices, int stride, int count, uint32_t colour) override;
    int SaveScreenshot(const char* path, int width, int height) override;

    // ---- device state, queries ----
    int IsDeviceReady() override;
    int CanResetDevice() override;
    int ResetDevice() override;
    int IsOcclusionQuerySupported() override;
    t_occlusion_query* CreateOcclusionQuery() override;
    int DeleteOcclusionQuery(t_occlusion_query* query) override;
    int BeginOcclusionQuery(t_occlusion_query* query) override;
    int EndOcclusionQuery(t_occlusion_query* query) override;
    // With wait, polls (flushing) until the result arrives, the device is lost, or the wait
    // limit of real time has passed → 0 in the last two cases.
    int GetOcclusionQueryResult(t_occlusion_query* query, uint32_t* pixels, int wait) override;
    // The real time a waiting read of a query result may take (kQueryWaitMs at first).
    void SetQueryWaitLimit(double ms) { m_query_wait_ms = ms; }
    static constexpr double kQueryWaitMs = 1000.0;
    uint32_t GetAvailableTextureMem() override;
    int BeginDeviceReset() override;
    int EndDeviceReset() override;
    int GetShaderTier() override;

    // ---- construction and reset steps ----
    int SetDefaultStates() override;
    // Reads the adapter's capabilities (see FillCapsFrom); "DXError: %s" and 0 when there are none.
    int FillCaps(t_caps* caps) override;
    int CreateDeviceObjects() override;
    int ReleaseDeviceObjects() override;
    int InvalidateTransformCaches() override;
    int ToggleFullscreen(int width, int height, int format, int refresh) override;
    int IsD3DTextureFormatSupported(D3DFORMAT format) override;
    void InvalidateVertexSizeCache() override;
    int CreateDebugFont() override;
    int DestroyDebugFont() override;
    void OnDeviceLost() override;
    void OnDeviceRestored() override;
    int QueryRenderTargetSize(int* width, int* height) override;
    void InvalidateScreenSize() override { m_screen_valid = 0; }

    // Fills the record from the given Direct3D capabilities (tests pass their own): the record's
    // order, vertex shader 1.1 on software vertex processing, the forced shader versions (each
    // logged), occlusion queries and the DXT formats asked of the device → 1.
    int FillCapsFrom(const D3DCAPS9& d3d_caps, t_caps* caps);

    // ---- the window ----
    // The event handler of the device's window: finds the device in the window's user slot 0,
    // handles resizes (the back buffer follows a windowed client area), mouse moves (the Direct3D
    // cursor in full screen) and cursor requests, then passes the event on to the application's
    // handler → its result (0 without one). Nothing before Init has made the Direct3D device, or
    // while the device toggles full screen. The start-up hands it to the window it gives Init.
    static int WindowEventCallback(int event, void* data, CGUIWindow* window);

    // ---- what tests read and set ----
    CDXFramework* GetFramework() { return m_framework.get(); }
    CDXFont* GetDebugFont() { return m_debug_font.get(); }
    // The allocation id of a state block of the table, -1 for another.
    int32_t GetStateBlockId(IDirect3DStateBlock9* block) const;
    // While 0, Clear and Present succeed without doing anything.
    void SetRenderingEnabled(int enabled) { m_rendering_enabled = enabled; }
    // Milliseconds between the reset attempts of a resize (100).
    void SetResetRetryDelay(int milliseconds) { m_reset_retry_ms = milliseconds; }

private:
    // The window events of Algorithms, resize: resets the back buffer to a new windowed client
    // size, writes the old size into the record → whether the event goes on to the application.
    int OnWindowResized(t_window_size_record* size);
    // Resets the device with the framework's presentation parameters until it succeeds, at most 32
    // times, logging each attempt → the last result.
    HRESULT RetryReset();
    // Passes an event the device sends itself to the application's handler → its result.
    int SendWindowEvent(int event, void* data);
    // The description of render target 0 (BUFFER_COLOR) or of the depth-stencil surface.
    int32_t GetBufferDesc(int kind, D3DSURFACE_DESC* desc);
    // Reports "D3D_error: %s" for a failed call → 0.
    int ReportD3D(int32_t hr);
    // Reports "%s D3D_error: %s" with the operation's name for a failed call → 0.
    int ReportD3D(const char* operation, int32_t hr);
    // Carries out the row of the stage operation's table on the stage's colour or alpha operation.
    int ApplyStageOp(const t_stage_op_row* table, const char* operation, int stage, int op, uint32_t state);
    // The capability record's flag of the Direct3D texture operation.
    int HasTextureOpCap(uint32_t d3d_op) const;
    // Sets one Direct3D state of a stage operation, reporting a failure under the operation's name.
    int SetStageOpState(const char* operation, int stage, uint32_t state, uint32_t value);
    // The stage's colour or alpha operation as an engine code, -1 when it has none.
    int GetStageOp(const char* operation, int stage, uint32_t state);
    // The engine render-state id checked (an internal error when unassigned).
    static void CheckRenderStateId(int id);

    std::unique_ptr<CDXFramework> m_framework;
    IDirect3D9* m_d3d = nullptr;            // the framework's
    IDirect3DDevice9* m_device = nullptr;   // the framework's
    std::unique_ptr<CDXFont> m_debug_font;
    CGUIWindow* m_window = nullptr;
    int m_window_given = 0;
    int m_shown = 0;
    int m_toggling = 0;
    t_caps m_caps;
    int32_t m_forced_versions[4] = {-1, -1, -1, -1};  // vertex major, minor, pixel major, minor
    int32_t m_custom_values[8] = {};
    uint32_t m_init_flags = 0;
    int m_stencil_bits = 0, m_depth_bits = 0, m_color_bits = 0;
    int m_screen_width = 0, m_screen_height = 0, m_screen_valid = 0;
    int m_initial_width = 0, m_initial_height = 0;
    int m_rendering_enabled = 1;
    int m_fullscreen = 0;
    int m_stream_offset = 0;
    int m_scene_nesting = 0;
    uint32_t m_saved_stages[kStageCount][kSavedStageStates][kStageStateValues] = {};
    int32_t m_saved_stage_depth[kStageCount] = {};
    t_render_stats m_stats;
    double m_query_wait_ms = kQueryWaitMs;
    int m_hardware_cursor = 0;
    int m_hide_cursor = 0;
    std::map<IDirect3DStateBlock9*, int32_t> m_state_blocks;  // allocation ids
    int32_t m_next_state_block = 0;
    int32_t m_stage_limit = 64;
    int32_t m_use_ref_device = 0;
    int m_reset_retry_ms = 100;

    // ---- the draw part: transforms, shaders, draws, debug drawing, buffers, targets ----
public:
    // The device's life calls these: CreateDrawObjects when the device objects are made (the
    // particle stream with 1024 particles per batch), ReleaseDrawObjects when the device is lost
    // (after the listeners hear it: occlusion queries, the particle stream's buffer and the
    // render-target textures let go of their Direct3D objects, so that Reset finds no default-pool
    // resource of the device's own), RestoreDrawObjects when it is restored (before the
    // listeners), DestroyDrawObjects at shutdown → 1, or 0 with the reason reported.
    int CreateDrawObjects();
    void ReleaseDrawObjects();
    void RestoreDrawObjects();
    void DestroyDrawObjects();
    // The render-target textures the device made, in order.
    const std::list<CRenderTargetTexture*>& GetRenderTargetTextures() const { return m_draw.render_targets; }

private:
    // The Direct3D transform state of an engine transform kind, or 0 for an unassigned kind.
    static D3DTRANSFORMSTATETYPE D3DTransformOf(int kind);
    // Sets the top of the world stack as D3DTS_WORLD and drops the world-view-projection cache.
    int SetWorldFromStack();
    // The vertex size of an FVF code through the one-entry cache.
    uint32_t CachedVertexSize(uint32_t fvf);
    // Counts a draw of the kind (DP, v and, for triangles, t) when it succeeded → 1; else reports
    // "D3D_error: %s" → 0.
    int CountDraw(int kind, int primitives, int vertices, int32_t hr);
    // Enters the elements (ended) as a new declaration; the id advances on every call → the id
    // on success, 0 when Direct3D refuses them.
    uint32_t StoreDeclaration(const D3DVERTEXELEMENT9* elements);
    // Unbinds the vertex shader and sets the FVF code of debug drawing (not counted).
    int SetDebugFvf(uint32_t fvf);
    // Draws the batch's `*count` vertices as a line list and empties it → 1, or 0 after a report.
    template <typename V>
    int FlushLineBatch(const V* vertices, int* count, uint32_t fvf);
    // Draws the polygon buffer's first n points as an outline (line strip back to the first
    // point) or filled (fan) → 1, or 0 after a report.
    int DrawPolygonBuffer(int n, int outline);
    // The surface of buffer kind 1 (render target 0) or 2 (the depth-stencil surface), with a
    // reference, or null after a report.
    IDirect3DSurface9* BufferSurface(int kind, const char* operation);

    t_dx8_draw_state m_draw;
    // Surfaces LockBuffer holds locked, by kind 1 and 2.
    IDirect3DSurface9* m_locked_buffers[2] = {};
};
