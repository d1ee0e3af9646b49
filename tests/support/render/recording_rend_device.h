// CRecordingRendDevice: the whole render-device interface without GL, for the
// tests of every subsystem that draws and for fuzz targets. It keeps what is
// set so that gets answer it (states read back as the Direct3D device's do;
// 0 for a state never set), counts the statistics as the Direct3D device
// does, and records every call that sets state or draws as one journal line
// ("SetRenderState 12 1", "DrawPrimitiveUP 0 fvf 0x142 7 vertices") in call
// order. Draws and lines are also kept as records (immediate draws with their
// vertices and indices, every draw with its world transform); buffer locks
// hand out CPU memory; points project with the viewport and the transforms
// set, as on the Direct3D device; the capability record comes from a table
// (DefaultCaps) that a test may replace. Render-state ids, sampler kinds and
// their values are checked against the same tables as the Direct3D device's:
// an unassigned id stops, a value out of range is refused with "D3D_error: %s".
//
// The particle stream is CRecordingParticleStream (CPU batches kept as draws).
//
// Textures are opaque here: GetTexture answers what was set without taking a
// reference. State blocks, which are Direct3D objects, and the parts the
// device does not have yet (render targets, occlusion queries, servers)
// answer their failure value; the recording device grows with each part.
#pragma once

#include "render/rend_device.h"
#include "support/render/recording_particle_stream.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CRecordingRendDevice : public CRendDevice {
public:
    // One debug line (AddLine2D keeps z at 0).
    struct t_line {
        Vec3 from, to;
        uint32_t colour = 0;
        int is_3d = 0;
    };
    // One draw call.
    struct t_draw {
        std::string call;  // the operation's name
        int kind = 0;      // EPrimitiveKind
        int primitives = 0;
        int vertices = 0;
        uint32_t fvf = 0;  // the FVF code given, or the one bound by the shader handle
        // The immediate draws' vertices (vertex size from the FVF code) and 16-bit indices.
        std::vector<uint8_t> vertex_bytes;
        std::vector<uint16_t> indices;
        IDirect3DBaseTexture9* texture0 = nullptr;  // bound to stage 0 at the draw
        Matrix44 world;                             // the world transform at the draw
    };

    // A device without a core (it then tells no core of loss and restore) or with one.
    explicit CRecordingRendDevice(CEngineCore* core = nullptr);
    ~CRecordingRendDevice() override;

    using CRendDevice::DrawIndexedPrimitive;
    using CRendDevice::PushWorldMatrix;

    // A shader model 3 adapter with 8 stages, every texture operation and a full-screen gamma
    // ramp, like the Direct3D layer's.
    static t_caps DefaultCaps();
    void SetCaps(const t_caps& caps) { m_caps = caps; }
    // The journal lines that begin with the prefix (every line for "").
    std::vector<std::string> Lines(const std::string& prefix = "") const;
    void ClearJournal() { m_journal.clear(); }
    // Runs the loss or the restore: the listeners hear it, and the core with tell_core.
    void LoseDevice(int tell_core) { NotifyDeviceLost(tell_core); }
    void RestoreDevice(int tell_core) { NotifyDeviceRestored(tell_core); }
    // The CPU memory behind a buffer record, or null.
    uint8_t* GetBufferMemory(const void* record);

    std::vector<std::string> m_journal;
    std::vector<t_line> m_lines;
    std::vector<t_draw> m_draws;
    std::vector<uint16_t> m_gamma_ramp;  // the red ramp SetGamma last built

    // ---- set-up, window and presentation state ----
    // The CPU particle stream (recording_particle_stream.h).
    CParticleStream* GetParticleRenderer() override { return &m_particle_stream; }
    // Takes the size as the screen size → 1.
    int Init(int width, int height, int unused, uint32_t flags, CGUIWindow* window, CGUIWindow* parent) override;
    int SetFullscreen(int fullscreen, int width, int height, int format, int refresh) override;
    int IsFullscreen() override { return m_fullscreen; }
    int SetGamma(float gamma) override;
    void Shutdown() override;
    int ShowWindow(int show) override;
    IDirect3DDevice9* GetD3DDevice() override { return nullptr; }
    CGUIWindow* GetWindow() override { return m_window; }
    int EvictManagedResources() override { return 1; }
    void SetCustomValue(int index, int32_t value) override;
    int32_t GetCustomValue(int index) override;
    int SetWindowParent(CGUIWindow* parent) override;
    void GetScreenSize(int* width, int* height) override;
    int GetColorBufferBytes() override { return 4; }
    // 32 colour, 24 depth and 8 stencil bits, as the D24S8 device.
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
    int IsInScene() override { return m_scene_nesting > 0; }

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
    uint32_t GetClipPlaneMask() override { return m_clip_mask; }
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
    int BeginStateBlock() override { return 0; }
    IDirect3DStateBlock9* EndStateBlock() override { return nullptr; }
    int ApplyStateBlock(IDirect3DStateBlock9*) override { return 0; }
    int DeleteStateBlock(IDirect3DStateBlock9*) override { return 0; }
    int CaptureStateBlock(IDirect3DStateBlock9*) override { return 0; }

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
    IDirect3DPixelShader9* CreatePixelShader(const char*) override { return nullptr; }
    int ReleasePixelShader(IDirect3DPixelShader9*) override { return 0; }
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
    CTextureSurface* CreateTextureSurface() override { return nullptr; }
    int IsTextureFormatSupported(int engine_format) override;
    int CopyBackBuffer(const RECT*, IDirect3DSurface9*, const RECT*) override { return 0; }
    CRenderTargetTexture* CreateRenderTargetTexture(int, int, int, int, int) override { return nullptr; }
    void DestroyRenderTargetTexture(CRenderTargetTexture*) override {}
    IDirect3DBaseTexture9* GetD3DTexture(IDirect3DBaseTexture9* texture) override { return texture; }
    void ScreenToRay(float x, float y, const Matrix44& camera, Vec3* origin, Vec3* direction) override;
    int SetCursorImage(int, int, IDirect3DBaseTexture9*) override { return 0; }
    int SetHardwareCursor(int count) override;
    int SetCursorPosition(int x, int y) override;
    void HideCursor(int hide) override;

    // ---- debug drawing and captures ----
    int DrawPolygonOutlineD(const double* points, int stride, int count, uint32_t colour) override;
    int DrawPolygonOutline(const float* points, int stride, int count, uint32_t colour) override;
    int DrawPolygonD(const double* points, int stride, int count, uint32_t colour) override;
    int DrawPolygon(const float* points, int stride, int count, uint32_t colour) override;
    int SaveBufferTGA(int, const char*) override { return 0; }
    int DrawNormals(const float* vertices, int stride, int count, uint32_t colour) override;
    int SaveScreenshot(const char*, int, int) override { return 0; }

    // ---- device state and queries ----
    int IsDeviceReady() override { return 1; }
    int CanResetDevice() override { return 1; }
    int ResetDevice() override { return 1; }
    int IsOcclusionQuerySupported() override { return m_caps.occlusion_query; }
    t_occlusion_query* CreateOcclusionQuery() override { return nullptr; }
    int DeleteOcclusionQuery(t_occlusion_query*) override { return 0; }
    int BeginOcclusionQuery(t_occlusion_query*) override { return 0; }
    int EndOcclusionQuery(t_occlusion_query*) override { return 0; }
    int GetOcclusionQueryResult(t_occlusion_query*, uint32_t* pixels, int) override;
    uint32_t GetAvailableTextureMem() override { return 256u << 20; }
    int BeginDeviceReset() override;
    int EndDeviceReset() override;
    int GetShaderTier() override;

    // ---- construction and reset steps ----
    int SetDefaultStates() override;
    int FillCaps(t_caps* caps) override;
    int CreateDeviceObjects() override { return 1; }
    int ReleaseDeviceObjects() override { return 1; }
    int InvalidateTransformCaches() override { return 0; }
    int ToggleFullscreen(int width, int height, int format, int refresh) override;
    int IsD3DTextureFormatSupported(D3DFORMAT) override { return 1; }
    void InvalidateVertexSizeCache() override {}
    int CreateDebugFont() override { return 1; }
    int DestroyDebugFont() override { return 1; }
    void OnDeviceLost() override { NotifyDeviceLost(m_init_flags & DEVICE_INIT_CORE); }
    void OnDeviceRestored() override { NotifyDeviceRestored(m_init_flags & DEVICE_INIT_CORE); }
    int QueryRenderTargetSize(int* width, int* height) override;
    void InvalidateScreenSize() override {}

private:
    // Appends one formatted journal line.
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Counts and records one draw → 1.
    int RecordDraw(const char* call, int kind, int primitives, int vertices, uint32_t fvf);
    // Keeps the vertices of the immediate draw just recorded, and the texture of stage 0.
    void KeepImmediate(uint32_t fvf, const void* vertices, int vertex_count);
    // Locks count elements of size bytes from first (all when first is negative) of the record's memory.
    void* LockMemory(const void* record, int first, int last, int size);
    // The polygon's outline as lines → 1; 0 for more than 63 points.
    template <typename T>
    int AddOutline(const T* points, int stride, int count, uint32_t colour);
    // Index of a light or clip plane kept; an internal error when negative.
    static int CheckIndex(int index, int limit);

    t_caps m_caps;
    t_render_stats m_stats;
    CGUIWindow* m_window = nullptr;
    uint32_t m_init_flags = 0;
    int m_width = 1024, m_height = 768;
    int m_fullscreen = 0;
    int m_scene_nesting = 0;
    int32_t m_custom_values[8] = {};
    // Render and sampler states as the Direct3D device would hold them.
    std::map<int, uint32_t> m_render_states;
    std::map<std::pair<int, int>, uint32_t> m_sampler_states;
    std::map<int, IDirect3DBaseTexture9*> m_textures;
    std::map<int, int> m_color_ops, m_alpha_ops;
    std::map<int, std::vector<std::pair<int, int>>> m_saved_stages;
    std::map<int, Matrix44> m_transforms;
    std::vector<t_matrix34> m_world_stack;
    t_viewport m_viewport;
    float m_material[4][4] = {};
    float m_material_power = 0.0f;
    uint32_t m_clip_mask = 0;
    std::map<int, std::vector<float>> m_clip_planes;
    std::map<int, t_light> m_lights;
    std::map<int, int> m_light_enabled;
    VShaderHandle m_vertex_shader = 0;
    std::vector<IDirect3DPixelShader9*> m_pixel_shader_stack;
    IDirect3DPixelShader9* m_pixel_shader = nullptr;
    uint32_t m_next_vertex_shader = 1;
    uint32_t m_next_declaration = 1;
    std::map<uint32_t, uint32_t> m_format_declarations;
    std::map<const void*, std::vector<uint8_t>> m_buffer_memory;
    CRecordingParticleStream m_particle_stream{this};
};
