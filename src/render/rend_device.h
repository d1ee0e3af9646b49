// CRendDevice: the one object through which the engine draws. Every subsystem
// reaches the instance through the core (GetCoreRendDevice below) and passes
// the engine's enumerations of render_types.h, never Direct3D's. The class is
// abstract: its base part keeps the owned servers, the state stacks, the
// device-listener list, the statistics line and the gamma member; everything
// else is implemented by CRendDeviceDX8 (dx8/rend_device_dx8.h) on the
// Direct3D 9 layer, and, for tests, by CRecordingRendDevice
// (tests/support/render).
//
// Operations answer 1 for success and 0 for failure (null for objects, -1 for
// a get that has no engine value); a Direct3D failure is reported through
// Error as "D3D_error: %s" (or with the operation's own name in front).
// Misuse of the interface (an unassigned render-state id, a sampler kind
// above 13, an index outside its range) is an internal error: the engine's
// assertion stop.
//
// Operations of the later parts of the device (the device's life, transforms
// and draws, buffers, render targets, textures and shaders) are declared here
// in their groups and answer their failure value until they are built.
#pragma once

#include "core/core_imports.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "platform/d3d9/d3d9_types.h"
#include "render/render_types.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CAttributeSet;
class CCoreEvent;
class CEngineCore;
class CGFX2D;
class CIBServer;
class CParticleStream;
class CPlatformWindow;
class CRenderTargetTexture;
class CShader;
class CShaderCache;
class CTextureServer;
class CTextureSurface;
class CVBServer;
class IDirect3DBaseTexture9;
class IDirect3DDevice9;
class IDirect3DPixelShader9;
class IDirect3DStateBlock9;
class IDirect3DSurface9;
struct t_occlusion_query;

// The application window: the platform layer's window under the engine's name.
using CGUIWindow = CPlatformWindow;

// The application's window-event handler: (event code, event data, window, user value) → result.
// The user value is pointer-wide: the application passes its own object. Besides the window's events
// (window_events.h) it hears the device's own: MSG_DEVICE_ABOUT_TO_RESET with a size record (new size,
// old size), then MSG_WINDOW_RESIZED with the new size, and MSG_WINDOW_PAINT after a mode switch.
using RendWindowEventHandler = int (*)(int event, void* data, CGUIWindow* window, uintptr_t user);
// The event a window never raises: the device is about to reset for a new back-buffer size.
constexpr int MSG_DEVICE_ABOUT_TO_RESET = 2;

// One entry of the device-listener list.
struct t_device_listener {
    CBaseObject* object = nullptr;
    int32_t priority = 0;
};

class CRendDevice : public CBaseObject, public CRenderDeviceIface, public IDisplayDevice {
    CV_DECLARE_RTTI()

public:
    // Save slots of each render-state id and each (sampler, kind) pair.
    static constexpr int kStateStackDepth = 4;

    // Creates the attribute set, sets gamma to 1.0, fetches the core render object and registers
    // with the core as an event listener. A test device may go without a core (null): it then
    // has no core render object and hears no core events.
    explicit CRendDevice(CEngineCore* core);
    // Unregisters from the core and frees the stacks and the attribute set.
    ~CRendDevice() override;
    CRendDevice(const CRendDevice&) = delete;
    CRendDevice& operator=(const CRendDevice&) = delete;

    // ---- object and owned objects ----
    // Answers CRenderDeviceIface to the core's interface query.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // Ignores the event → 0.
    int OnNotify(CCoreEvent* event) override;
    // Passes the notification on to the shader cache and the texture server → 1 (the cache's
    // state blocks follow loss and restore through ServersDeviceLost and ServersDeviceRestored).
    int OnDeviceNotify(int* notification) override;
    virtual CAttributeSet* GetAttributeSet() { return m_attributes.get(); }
    virtual CEngineCore* GetCore() { return m_core; }
    virtual CCoreRenderIface* GetCoreRender() { return m_core_render; }
    // The servers and the 2-D layer that CreateServers makes; null before it and for the parts
    // of the device not built yet.
    virtual CTextureServer* GetTextureServer() { return m_texture_server; }
    virtual CShaderCache* GetShaderCache() { return m_shader_cache; }
    virtual CVBServer* GetVBServer() { return m_vb_server; }
    virtual CIBServer* GetIBServer() { return m_ib_server; }
    virtual CGFX2D* GetGFX2D() { return m_gfx2d; }

    // ---- set-up, window and presentation state ----
    // The particle vertex stream, or null.
    virtual CParticleStream* GetParticleRenderer() = 0;
    // Creates the Direct3D device and what hangs on it on the window (null: the device makes its
    // own, or none) with the flags of EDeviceInitFlags → 1, or 0 with the reason reported.
    virtual int Init(int width, int height, int unused, uint32_t flags, CGUIWindow* window, CGUIWindow* parent) = 0;
    // 1 at once when the flag matches IsFullscreen; else ToggleFullscreen, recording the flag on
    // success → its result.
    virtual int SetFullscreen(int fullscreen, int width, int height, int format, int refresh) = 0;
    // The flag SetFullscreen recorded (also the display object's answer).
    int IsFullscreen() override = 0;
    // Builds the gamma ramp and sets it on swap chain 0 → 1; 0 without a full-screen gamma ramp.
    virtual int SetGamma(float gamma) = 0;
    // Releases everything Init created.
    virtual void Shutdown() = 0;
    // Shows (1) or hides the window and remembers the flag → the window's answer.
    virtual int ShowWindow(int show) = 0;
    virtual IDirect3DDevice9* GetD3DDevice() = 0;
    virtual CGUIWindow* GetWindow() = 0;
    virtual int EvictManagedResources() = 0;
    // Stores the application's window-event handler and the value passed back to it.
    virtual void SetWindowEventHandler(RendWindowEventHandler handler, uintptr_t user);
    virtual RendWindowEventHandler GetWindowEventHandler() { return m_window_handler; }
    virtual uintptr_t GetWindowEventUserValue() { return m_window_user; }
    // One of eight integers that Init clears; an index outside 0-7 is an internal error.
    virtual void SetCustomValue(int index, int32_t value) = 0;
    virtual int32_t GetCustomValue(int index) = 0;
    // Forwards to the window object → 1, or 0 without a window.
    virtual int SetWindowParent(CGUIWindow* parent) = 0;
    // The size of render target 0, cached until InvalidateScreenSize.
    virtual void GetScreenSize(int* width, int* height) = 0;
    // Bytes per pixel of render target 0's format; 0 on failure.
    virtual int GetColorBufferBytes() = 0;
    // Bits of the colour (BUFFER_COLOR) or depth (BUFFER_DEPTH) buffer, or the stencil bits
    // (BUFFER_STENCIL: 1 for D15S1, 8 for D24S8, else 0).
    virtual int GetBufferBits(int kind) = 0;
    // The capability record (dx8/caps_record.h for how it is filled).
    virtual t_caps* GetCaps() = 0;
    // The live statistics of the current frame.
    virtual t_render_stats* GetStats() = 0;

    // ---- resources through the servers (null or 0 while a server is missing) ----
    // Requests the texture, which loads later → its handle.
    TexHandle LoadTexture(const char* name, uint32_t flags) override;
    // The Direct3D texture of the handle, loaded on first use, or null.
    virtual IDirect3DBaseTexture9* GetCachedBitmap(TexHandle handle);
    void ReleaseTexture(TexHandle handle) override;
    // Size, bytes per texel and alpha flag of the texture → 1, or 0.
    virtual int GetTextureInfo(TexHandle handle, int* width, int* height, int* bytes_per_texel, int* alpha);
    virtual const char* GetTextureName(TexHandle handle);
    // Adds a reference → the handle; 0 for 0 or a dead handle.
    ShaderHandle AddRefShader(ShaderHandle handle) override;
    // The custom shader of the name made by the factory → its handle, 0 without the shader cache
    // or for a factory that makes no shader.
    uint32_t CreateCustomShader(const char* name, const char* factory) override;
    // The shader object and the shader cache as the core sees them; null until they exist.
    CBaseObject* GetShaderFromHandle(uint32_t handle) override;
    CBaseObject* GetShaderCacheObject() override;
    // Loads or shares the shader, the cache's fallback shader on failure → its handle.
    ShaderHandle LoadShader(const char* path) override;
    void ReleaseShader(ShaderHandle handle) override;
    // The shader object the handle holds, or null.
    virtual CShader* GetShaderObject(ShaderHandle handle);
    // The shader of the handle when it is an effect shader (type 3), or null.
    virtual CShader* GetShaderEffect(ShaderHandle handle);

    // ---- vertex and index buffers, formats ----
    // A vertex buffer of count vertices of the engine vertex format with EBufferFlags → its
    // record, or null after a reported failure.
    virtual t_vb_record* CreateVertexBuffer(int count, uint32_t engine_format, uint32_t flags) = 0;
    virtual void ReleaseVertexBuffer(t_vb_record* record) = 0;
    // Locks vertices first..last (the whole buffer when first is negative) → the pointer, or null.
    virtual void* LockVertexBuffer(t_vb_record* record, int first, int last, int read_only, int discard,
                                   int no_overwrite) = 0;
    virtual void* LockVertexBufferAll(t_vb_record* record, int unused, int read_only) = 0;
    virtual int UnlockVertexBuffer(t_vb_record* record) = 0;
    virtual t_ib_record* CreateIndexBuffer(int count, uint32_t flags) = 0;
    virtual int ReleaseIndexBuffer(t_ib_record* record) = 0;
    virtual void* LockIndexBuffer(t_ib_record* record, int first, int last, int read_only, int discard,
                                  int no_overwrite) = 0;
    virtual void* LockIndexBufferAll(t_ib_record* record, int unused, int read_only) = 0;
    virtual int UnlockIndexBuffer(t_ib_record* record) = 0;
    // The Direct3D FVF code of an engine vertex format (the two extension bits are an internal
    // error).
    static uint32_t GetD3DVertexFormat(uint32_t engine_format);
    // The vertex size of a format that a vertex buffer can hold: the engine's size when its FVF
    // code gives a vertex of the same size; 0 for any other format (extension or reserved bits,
    // both positions, blend weights without a plain position), which buffers refuse.
    static int GetBufferVertexSize(uint32_t engine_format);
    // The Direct3D format of an engine pixel format; D3DFMT_UNKNOWN for ids outside 0-34.
    static D3DFORMAT GetD3DFormat(int engine_format);
    // The FVF size bits of texture set `set` with `kind` (1-4) coordinates; another kind is an
    // internal error.
    static uint32_t GetTexCoordSizeBits(int set, int kind);

    // ---- frame, presentation, debug text and lines ----
    virtual int LockBuffer(int kind, int* pitch, void** bits) = 0;
    virtual int UnlockBuffer(int kind) = 0;
    // Clears the current viewport: EClearFlags, colour channels 0-255, depth, stencil value (-1:
    // the stencil is cleared only with CLEAR_STENCIL) → 1; 1 at once while rendering is disabled.
    virtual int Clear(uint32_t flags, int red, int green, int blue, int alpha, float depth, int stencil) = 0;
    // PresentBackBuffer unless rendering is disabled (then 1).
    virtual int Present(int* lost) = 0;
    // Resets the statistics and presents → 1; 1 with *lost = 1 when the device is lost; else 0.
    virtual int PresentBackBuffer(int* lost) = 0;
    // Debug text in the colour 0xFF000000 + red << 16 + green << 8 + blue.
    virtual int DrawText(int x, int y, int red, int green, int blue, const char* format, ...)
        __attribute__((format(printf, 7, 8))) = 0;
    virtual int DrawText3D(int red, int green, int blue, const char* format, ...)
        __attribute__((format(printf, 5, 6))) = 0;
    virtual int FlushLines2D() = 0;
    virtual int FlushLines3D() = 0;
    virtual void AddLine2D(float x1, float y1, float x2, float y2, uint32_t colour) = 0;
    virtual void AddLine3D(const Vec3& from, const Vec3& to, uint32_t colour) = 0;
    // red << 16 + (green & 0xFFFFFF) << 8 + blue, no alpha.
    static uint32_t MakeRGB(int red, int green, int blue);
    // The base part has the texture server load its deferred textures; the Direct3D part counts
    // the nesting and begins the scene.
    virtual int BeginScene();
    virtual int EndScene(int show_stats) = 0;
    virtual int IsInScene() = 0;
    // The 2-D layer at the back buffer's size (its SetResolution(0, 0)), and its Commit; nothing
    // without a 2-D layer.
    virtual void Begin2D();
    virtual void End2D();

    // ---- transforms ----
    // Perspective from the full angles in degrees.
    virtual int SetPerspective(float fov_x, float fov_y, float z_near, float z_far) = 0;
    virtual int SetPerspectiveFov(float z_near, float z_far, float fov) = 0;
    // Pushes the matrix (or top * matrix with multiply) on the world stack and sets it.
    virtual int PushWorldMatrix(const t_matrix34& matrix, int multiply) = 0;
    // The same with the first three rows of a 4x4 matrix.
    int PushWorldMatrix(const Matrix44& matrix, int multiply);
    virtual int PopWorldMatrix() = 0;
    virtual int GetTransform(int kind, Matrix44* matrix) = 0;
    virtual int SetTransform(int kind, const Matrix44& matrix) = 0;
    virtual int SetTransform3x4(int kind, const t_matrix34& matrix) = 0;
    virtual int GetWorldViewProjection(Matrix44* matrix) = 0;
    virtual int GetInverseView(Matrix44* matrix) = 0;
    virtual int ProjectPoints(const void* points, int stride, void* out, int out_stride, int count, int* out_flag) = 0;
    // Stands for the perspective parameters other subsystems hand over → 1, no effect.
    virtual int SetProjectionParams(float fov_x, float fov_y, float z_near, float z_far);

    // ---- render states, samplers and textures ----
    // The smaller of the simultaneous-texture capability and "Render core\Debug\max TMUs".
    virtual int GetMaxTextureStages() = 0;
    virtual int SetRenderState(int id, RSValue value) = 0;
    virtual RSValue GetRenderState(int id) = 0;
    virtual int SetSamplerState(int sampler, int kind, RSValue value) = 0;
    virtual RSValue GetSamplerState(int sampler, int kind) = 0;
    // Binds the texture (or none); counted.
    virtual int SetTexture(int stage, IDirect3DBaseTexture9* texture) = 0;
    // The bound texture with the reference Direct3D adds, or null.
    virtual IDirect3DBaseTexture9* GetTexture(int stage) = 0;
    // Sets the stage's coordinate index (1000-1002: camera-space position, normal, reflection
    // vector), then binds the texture.
    virtual int SetTextureAndCoords(int stage, IDirect3DBaseTexture9* texture, int index) = 0;

    // ---- texture stages (EStageOp codes) ----
    virtual int SetTextureStageOperation(int stage, int op) = 0;
    virtual int IsStageOperationSupported(int op) = 0;
    virtual int SetStageColorOp(int stage, int op) = 0;
    virtual int GetStageColorOp(int stage) = 0;
    // Saves the current colour operation on the colour-operation stack and sets op → 1.
    virtual int PushStageColorOp(int stage, int op);
    // 0 when the stack is empty; else sets the top value on the stage and drops it.
    virtual int PopStageColorOp(int stage);
    virtual int SetStageAlphaOp(int stage, int op) = 0;
    virtual int GetStageAlphaOp(int stage) = 0;
    virtual int PushStageAlphaOp(int stage, int op);
    virtual int PopStageAlphaOp(int stage);
    // Saves and restores the stage's seven fixed-function states, at most 8 deep per stage.
    virtual int SaveTextureStageState(int stage) = 0;
    virtual int RestoreTextureStageState(int stage) = 0;

    // ---- material, viewport, clip planes and lights ----
    virtual int SetMaterial(const float diffuse[4], const float ambient[4], const float specular[4],
                            const float emissive[4], float power) = 0;
    virtual int GetMaterial(float diffuse[4], float ambient[4], float specular[4], float emissive[4],
                            float* power) = 0;
    virtual int SetViewport(const t_viewport& viewport) = 0;
    virtual int GetViewport(t_viewport* viewport) = 0;
    virtual uint32_t GetClipPlaneMask() = 0;
    virtual int SetClipPlaneMask(uint32_t mask) = 0;
    virtual int GetClipPlane(int index, float plane[4]) = 0;
    virtual int SetClipPlane(int index, const float plane[4]) = 0;
    virtual int GetClipPlaneCount() = 0;
    virtual int EnableLighting(int enable) = 0;
    // The capability record's light count.
    virtual int GetMaxLights() = 0;
    virtual int GetLight(int index, t_light* light) = 0;
    virtual int SetLight(int index, const t_light& light) = 0;
    virtual int EnableLight(int index, int enable) = 0;
    virtual int IsLightEnabled(int index) = 0;

    // ---- state blocks ----
    virtual int BeginStateBlock() = 0;
    virtual IDirect3DStateBlock9* EndStateBlock() = 0;
    virtual int ApplyStateBlock(IDirect3DStateBlock9* block) = 0;
    virtual int DeleteStateBlock(IDirect3DStateBlock9* block) = 0;
    virtual int CaptureStateBlock(IDirect3DStateBlock9* block) = 0;

    // ---- draw calls and shaders (EPrimitiveKind kinds) ----
    virtual int DrawIndexedPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count,
                                       const void* indices, int index_count, int indices_32bit) = 0;
    virtual int DrawPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count) = 0;
    virtual int SetVertexShaderHandle(VShaderHandle handle) = 0;
    virtual int SetVertexShader(VShaderHandle handle) = 0;
    // A vertex shader from GLSL source (the layer's convention) → its handle, or 0.
    virtual VShaderHandle CreateVertexShader(const char* source) = 0;
    virtual int ReleaseVertexShader(VShaderHandle handle) = 0;
    virtual int SetFVF(uint32_t fvf) = 0;
    virtual int SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual IDirect3DPixelShader9* CreatePixelShader(const char* source) = 0;
    virtual int ReleasePixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual int SetVertexShaderCounted(VShaderHandle handle) = 0;
    virtual int PushPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual int PopPixelShader() = 0;
    virtual int SetPixelShaderConstants(int first, const float* values, int count) = 0;
    virtual int SetVertexShaderConstants(int first, const float* values, int count) = 0;
    virtual int DrawIndexedBuffers(int kind, t_vb_record* vertices, t_ib_record* indices, int count) = 0;
    virtual int DrawPrimitive(int kind, int count, int start_vertex, int vertex_count) = 0;
    virtual int DrawIndexedPrimitive(int kind, int min_index, int vertex_count, int start_index, int count) = 0;
    // The form with a base vertex, which must be 0 (0 answered otherwise).
    int DrawIndexedPrimitive(int kind, int base_vertex, int min_index, int vertex_count, int start_index,
                             int count);
    // SetVertexShaderHandle of the engine vertex format's FVF code.
    int SelectVertexFormat(uint32_t engine_format);

    // ---- state stacks ----
    // SaveRenderState, then SetRenderState → the set's result, 0 when the save was refused.
    virtual int PushRenderState(int id, RSValue value);
    // Pushes the current value → 1; a fifth save is refused (0, "render-state stack overflow").
    virtual int SaveRenderState(int id);
    // Pops and sets the saved value → 1; refused at depth 0.
    virtual int PopRenderState(int id);
    // Sets again the value last popped (valid at depth 0) → 1; refused at depth 4.
    virtual int ReapplyRenderState(int id);
    virtual int PushSamplerState(int sampler, int kind, RSValue value);
    virtual int SaveSamplerState(int sampler, int kind);
    virtual int PopSamplerState(int sampler, int kind);
    virtual int ReapplySamplerState(int sampler, int kind);

    // ---- streams and vertex declarations ----
    virtual int SetStreamSource(int stream, t_vb_record* record) = 0;
    virtual int SetIndices(t_ib_record* record) = 0;
    // A declaration from engine elements → its id (from 1), or 0.
    virtual uint32_t CreateVertexDeclarationWithStreams(const t_vertex_element_stream* elements, int count) = 0;
    virtual uint32_t CreateVertexDeclaration(const t_vertex_element* elements, int count) = 0;
    // The one declaration of an engine vertex format, built on first request → its id, or 0.
    virtual uint32_t GetVertexDecl(uint32_t engine_format) = 0;
    // Binds the declaration of the id → 1, or 0.
    virtual int SetVertexDeclaration(uint32_t id) = 0;

    // ---- texture surfaces, render targets and cursor ----
    virtual CTextureSurface* CreateTextureSurface() = 0;
    // Whether textures of the engine pixel format can be made.
    virtual int IsTextureFormatSupported(int engine_format) = 0;
    virtual int CopyBackBuffer(const RECT* source, IDirect3DSurface9* dest, const RECT* dest_rect) = 0;
    virtual CRenderTargetTexture* CreateRenderTargetTexture(int width, int height, int color_format, int depth,
                                                            int depth_format) = 0;
    virtual void DestroyRenderTargetTexture(CRenderTargetTexture* target) = 0;
    // The same texture.
    virtual IDirect3DBaseTexture9* GetD3DTexture(IDirect3DBaseTexture9* texture) = 0;
    virtual int PushRenderTarget(int index, IDirect3DSurface9* color, IDirect3DSurface9* depth,
                                 IDirect3DSurface9** saved_color, IDirect3DSurface9** saved_depth);
    virtual int PopRenderTarget(int index, IDirect3DSurface9* saved_color, IDirect3DSurface9* saved_depth);
    virtual void ScreenToRay(float x, float y, const Matrix44& camera, Vec3* origin, Vec3* direction) = 0;
    virtual int SetCursorImage(int hot_x, int hot_y, IDirect3DBaseTexture9* texture) = 0;
    virtual int SetHardwareCursor(int count) = 0;
    virtual int SetCursorPosition(int x, int y) = 0;
    virtual void HideCursor(int hide) = 0;

    // ---- debug drawing and captures ----
    virtual int DrawPolygonOutlineD(const double* points, int stride, int count, uint32_t colour) = 0;
    virtual int DrawPolygonOutline(const float* points, int stride, int count, uint32_t colour) = 0;
    virtual int DrawPolygonD(const double* points, int stride, int count, uint32_t colour) = 0;
    virtual int DrawPolygon(const float* points, int stride, int count, uint32_t colour) = 0;
    virtual int SaveBufferTGA(int kind, const char* path) = 0;
    virtual int DrawNormals(const float* vertices, int stride, int count, uint32_t colour) = 0;
    virtual void DrawCross(const Vec3& centre, float half_size, uint32_t colour);
    virtual void DrawBox(const Vec3& minimum, const Vec3& maximum, uint32_t colour);
    virtual void DrawOrientedBox(const t_oriented_box& box, uint32_t colour);
    virtual void DrawAxes(const Matrix44& matrix, float length);
    // The colour-first forms of DrawBox and DrawOrientedBox.
    void DrawBox(uint32_t colour, const Vec3& minimum, const Vec3& maximum) { DrawBox(minimum, maximum, colour); }
    void DrawOrientedBox(uint32_t colour, const t_oriented_box& box) { DrawOrientedBox(box, colour); }
    // Draws the statistics line (FormatStatsLine) in a box through the 2-D layer; nothing without one.
    virtual void PrintStats(int x, int y, int text_size, int box_height, uint32_t text_colour, uint32_t box_colour);
    virtual int SaveScreenshot(const char* path, int width, int height) = 0;
    virtual int BeginOverdrawCount();
    virtual int EndOverdrawCount(int show);

    // ---- device state, queries and listeners ----
    virtual int IsDeviceReady() = 0;
    virtual int CanResetDevice() = 0;
    virtual int ResetDevice() = 0;
    virtual int IsOcclusionQuerySupported() = 0;
    virtual t_occlusion_query* CreateOcclusionQuery() = 0;
    virtual int DeleteOcclusionQuery(t_occlusion_query* query) = 0;
    virtual int BeginOcclusionQuery(t_occlusion_query* query) = 0;
    virtual int EndOcclusionQuery(t_occlusion_query* query) = 0;
    virtual int GetOcclusionQueryResult(t_occlusion_query* query, uint32_t* pixels, int wait) = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual int BeginDeviceReset() = 0;
    virtual int EndDeviceReset() = 0;
    // Appends (object, priority) to the listener list → the entry (owned by the list).
    virtual t_device_listener* AddDeviceListener(CBaseObject* object, int32_t priority);
    // Unlinks and frees the entry → 1; 0 for an entry not in the list. A listener may leave, or
    // remove another, while the list is told; a removed listener is not told again.
    virtual int RemoveDeviceListener(t_device_listener* entry);
    // 2, 1, 0 or 3 from the shader versions and the stage count.
    virtual int GetShaderTier() = 0;

    // ---- construction and reset steps ----
    // Creates the servers and the 2-D layer of the parts built so far → 1.
    virtual int CreateServers();
    virtual void DestroyServers();
    // Tell the servers of the loss and the restore → 1.
    virtual int ServersDeviceLost();
    virtual int ServersDeviceRestored();
    virtual int SetDefaultStates() = 0;
    virtual int FillCaps(t_caps* caps) = 0;
    virtual int CreateDeviceObjects() = 0;
    virtual int ReleaseDeviceObjects() = 0;
    virtual int InvalidateTransformCaches() = 0;
    virtual int ToggleFullscreen(int width, int height, int format, int refresh) = 0;
    virtual int IsD3DTextureFormatSupported(D3DFORMAT format) = 0;
    virtual void InvalidateVertexSizeCache() = 0;
    virtual int CreateDebugFont() = 0;
    virtual int DestroyDebugFont() = 0;
    // Tell the core (with DEVICE_INIT_CORE) and the listeners that the device is lost, and what
    // the Direct3D part releases with it.
    virtual void OnDeviceLost() = 0;
    virtual void OnDeviceRestored() = 0;
    virtual int QueryRenderTargetSize(int* width, int* height) = 0;
    virtual void InvalidateScreenSize() = 0;

    // ---- the core's view of the device (CRenderDeviceIface) and the display object ----
    // Hardware instancing: vertex shader model 3; the vendor variant: the "INST" format.
    int SupportsHWInstancing() override;
    int SupportsATIInstancing() override;
    // The shadow-map formats of the adapter identification (gpuid/device_id.h): on NVIDIA hardware
    // the D16 and D24S8 depth textures → 1 (0 elsewhere); the "DF16" and "DF24" depth textures → 1
    // (both 0 on NVIDIA hardware); 0 when the adapter cannot be identified.
    int QueryNVShadowMaps(int32_t* smap16, int32_t* smap32) override;
    int QueryATIShadowMaps(int32_t* smap16, int32_t* smap32) override;
    // → 0.
    int32_t QueryDevice(int32_t a, int32_t b) override;
    void LoadDeferredTextures(int32_t value) override;
    IDisplayDevice* GetDisplayDevice() override { return this; }
    void DumpTextures() override;
    void DumpShaders() override;
    void DumpBuffers() override;
    // SetFullscreen with the mode flags (2, or 3 for 16-bit colour) as the engine pixel format.
    int SetDisplayMode(int fullscreen, int width, int height, int mode_flags, int refresh_hz) override;

    // ---- for the render-target textures ----
    // The render-target texture that is the target, with whether it has a depth surface and a
    // stencil (Clear reads them); null when the back buffer is.
    void SetActiveRenderTarget(CRenderTargetTexture* target, int has_depth, int has_stencil);
    CRenderTargetTexture* GetActiveRenderTarget() const { return m_active_target; }

    // The stored gamma (the reflected member "gamma").
    float GetGammaValue() const { return m_gamma; }

protected:
    // Tell the core (when tell_core is set: DEVICE_INIT_CORE) and every listener in the order
    // they were added of the loss; of the restore the listeners by priority, highest first, and
    // then the core.
    void NotifyDeviceLost(int tell_core);
    void NotifyDeviceRestored(int tell_core);
    // Tells every listener (code, 0): in list order, or by priority, highest first.
    void NotifyListeners(int code, bool by_priority);
    // Fills the ramp of one channel for the gamma (256 16-bit entries).
    static void BuildGammaRamp(float gamma, uint16_t ramp[256]);
    // Frame counter + 1, every other word 0.
    static void ResetStats(t_render_stats* stats);
    int ActiveTargetHasDepth() const { return m_active_has_depth; }
    int ActiveTargetHasStencil() const { return m_active_has_stencil; }

    CEngineCore* m_core = nullptr;
    CCoreRenderIface* m_core_render = nullptr;
    // Created by CreateServers as the later parts of the device are built.
    CShaderCache* m_shader_cache = nullptr;
    CTextureServer* m_texture_server = nullptr;
    CVBServer* m_vb_server = nullptr;
    CIBServer* m_ib_server = nullptr;
    CGFX2D* m_gfx2d = nullptr;

private:
    // Accessor of the reflected member "gamma": read gives the stored gamma, write calls SetGamma
    // and stores the value.
    static int GammaAccessor(void* object, int32_t selector, CNTuple* value, int direction);
    // Index of a (sampler, kind) pair in the sampler stacks; an internal error outside them.
    static int SamplerSlot(int sampler, int kind);
    int PopStageOp(std::vector<int32_t>& stack, int stage, int alpha);

    std::unique_ptr<CAttributeSet> m_attributes;
    CRenderTargetTexture* m_active_target = nullptr;
    int m_active_has_depth = 0;
    int m_active_has_stencil = 0;
    // Saved values are pointer-wide (RSValue): RENDERSTATE_TEXTURE0 saves a texture.
    RSValue m_rs_stack[kRenderStateSlots][kStateStackDepth] = {};
    int32_t m_rs_depth[kRenderStateSlots] = {};
    RSValue m_sampler_stack[kSamplerCount * kSamplerKinds][kStateStackDepth] = {};
    int32_t m_sampler_depth[kSamplerCount * kSamplerKinds] = {};
    std::vector<int32_t> m_color_op_stack;  // one stack for every stage
    std::vector<int32_t> m_alpha_op_stack;
    // An entry whose object is null was removed while the list was told (m_notifying > 0).
    std::list<t_device_listener> m_listeners;
    int m_notifying = 0;
    RendWindowEventHandler m_window_handler = nullptr;
    uintptr_t m_window_user = 0;
    float m_gamma = 1.0f;
};

// The statistics line of the block: "%d t, %d v, %d G, %d DP, %d RS, %d TX, %d SB, %d TM, %d VS,
// %d PS, %d VB, %d IB, %d FX, %d SP, %d FVF, %d LC, %d SSC, L (%d\%d), PF %d", the second L figure
// being L plus the next word → the length written (cut to size).
int FormatStatsLine(const t_render_stats& stats, char* out, int size);

// The text of a Direct3D error code: "Unknown DirectX error" for every code.
const char* D3DErrorText(int32_t code);

// The core's render device as a CRendDevice, or null (no core, no device, or another kind).
CRendDevice* GetCoreRendDevice(CEngineCore* core);
