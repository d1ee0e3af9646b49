// The base part of the render device: construction with the core, the
// reflected gamma member, the owned servers and what is forwarded to them,
// and the core's view of the device.
#include "render/rend_device.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/ntuple/ntuple.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/caps/device_queries.h"
#include "render/debugdraw.h"
#include "render/gpuid/device_id.h"
#include "render/gfx2d/gfx2d.h"
#include "render/shader/shader.h"
#include "render/shader/shader_cache.h"
#include "render/texture/tex_server.h"

#include <cmath>

// Ties the render device to the core and owns five helper objects: the vertex-buffer, index-buffer
// and texture servers, the shader cache and the 2-D layer. CreateServers has to run before the
// forwarding methods reach anything; without their server they answer 0 or null, or do nothing.
// Device loss and restore pass through the servers in a fixed order and stop at the first failure.
// The rest adapts overloads to the device's other methods and answers capability questions for the
// core.
CRTTI CRendDevice::ms_rtti("CRendDevice", sizeof(CRendDevice), &CBaseObject::ms_rtti);

CRendDevice::CRendDevice(CEngineCore* core) : m_core(core)
{
    // Static, so the class's member table is attached once however many devices are built.
    static bool attached = false;
    // gamma goes through an accessor and not a plain offset because writing it must also call
    // SetGamma.
    static CRTTI::t_member_dscr members[] = {
        {"gamma", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CRendDevice::GammaAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/render/device/renderer");
    m_attributes = std::make_unique<CAttributeSet>(core, nullptr, "", 0);
    m_color_op_stack.reserve(16);
    m_alpha_op_stack.reserve(16);
    // A device may be built without a core; it then has no core render object, hears no events and
    // gets no servers.
    if (core) {
        m_core_render = core->GetCoreRender();
        core->AddEventListener(this);
    }
}

// By now any derived part is already destroyed, so virtual calls from the servers' destructors
// reach this class's versions. A derived device whose overrides they need must call DestroyServers
// in its own destructor; the call here then finds null pointers and does nothing.
CRendDevice::~CRendDevice()
{
    DestroyServers();
    if (m_core)
        m_core->RemoveEventListener(this);
}

// Direction 0 reads the gamma into the value, any other direction writes it. The answer is 0 for
// an object that is not a render device or a value that gives no float, and the gamma then stays
// as it was.
int CRendDevice::GammaAccessor(void* object, int32_t, CNTuple* value, int direction)
{
    // The object is the start of the complete object, whose first base is the base object.
    auto* device = dynamic_cast<CRendDevice*>(static_cast<CBaseObject*>(object));
    if (!device)
        return 0;
    if (direction == 0)
        return value->SetFloat(0, device->m_gamma);
    float gamma = 0.0f;
    if (!value->GetFloat(0, &gamma))
        return 0;
    device->SetGamma(gamma);
    device->m_gamma = gamma;
    return 1;
}

void* CRendDevice::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CRenderDeviceIface>(this, crc, code);
}

int CRendDevice::OnNotify(CCoreEvent*)
{
    return 0;
}

// The shader cache hears of the change before the texture server. Their answers are not looked at:
// the result is 1 in every case.
int CRendDevice::OnDeviceNotify(int* notification)
{
    if (m_shader_cache)
        m_shader_cache->OnDeviceNotify(notification);
    if (m_texture_server)
        m_texture_server->OnDeviceNotify(notification);
    return 1;
}

void CRendDevice::SetWindowEventHandler(RendWindowEventHandler handler, uintptr_t user)
{
    m_window_handler = handler;
    m_window_user = user;
}

// ---- the servers: each later part of the device creates its own here, in this order: texture
// server, shader cache, vertex-buffer server, index-buffer server, 2-D layer ----

int CRendDevice::CreateServers()
{
    // The device the debug drawing falls back on.
    g_GuiDebugDevice = this;
    // A test device without a core has no servers.
    if (!m_core)
        return 1;
    // Each server is made only while its pointer is null, so calling again adds what is absent and
    // replaces nothing. DestroyServers deletes them in the reverse of the order used here.
    if (!m_vb_server)
        m_vb_server = new CVBServer(m_core, this);
    if (!m_ib_server)
        m_ib_server = new CIBServer(m_core, this);
    if (!m_texture_server)
        m_texture_server = new CTextureServer(m_core, this);
    if (!m_shader_cache)
        m_shader_cache = new CShaderCache(this);
    if (!m_gfx2d)
        m_gfx2d = new CGFX2D(this);
    return 1;
}

void CRendDevice::DestroyServers()
{
    // Cleared only if it still names this device: another device may have put itself there since.
    if (g_GuiDebugDevice == this)
        g_GuiDebugDevice = nullptr;
    delete m_gfx2d;
    // Each pointer is nulled as its object goes, so later forwards fall back to their empty
    // answers and a second call is harmless.
    m_gfx2d = nullptr;
    // Shaders release their textures: the cache goes before the texture server.
    delete m_shader_cache;
    m_shader_cache = nullptr;
    delete m_texture_server;
    m_texture_server = nullptr;
    delete m_ib_server;
    m_ib_server = nullptr;
    delete m_vb_server;
    m_vb_server = nullptr;
}

// The first server to fail ends the chain with 0, and those after it are not told. The texture
// server is not part of this chain or of the restoring one; it gets its news through
// OnDeviceNotify.
int CRendDevice::ServersDeviceLost()
{
    // The shader cache first, the 2-D layer last.
    if (m_shader_cache && !m_shader_cache->DeviceLost())
        return 0;
    if (m_vb_server && !m_vb_server->DeviceLost())
        return 0;
    if (m_ib_server && !m_ib_server->DeviceLost())
        return 0;
    return m_gfx2d ? m_gfx2d->OnDeviceLost() : 1;
}

// Index buffers, vertex buffers, shader cache: the reverse of their order on loss. The 2-D layer
// comes last both times.
int CRendDevice::ServersDeviceRestored()
{
    if (m_ib_server && !m_ib_server->DeviceRestored())
        return 0;
    if (m_vb_server && !m_vb_server->DeviceRestored())
        return 0;
    if (m_shader_cache && !m_shader_cache->DeviceRestored())
        return 0;
    return m_gfx2d ? m_gfx2d->OnDeviceRestored() : 1;
}

TexHandle CRendDevice::LoadTexture(const char* name, uint32_t flags)
{
    return m_texture_server ? m_texture_server->LoadTexture(name, flags) : 0;
}

IDirect3DBaseTexture9* CRendDevice::GetCachedBitmap(TexHandle handle)
{
    return m_texture_server ? m_texture_server->GetCachedBitmap(handle) : nullptr;
}

void CRendDevice::ReleaseTexture(TexHandle handle)
{
    if (m_texture_server)
        m_texture_server->ReleaseTexture(handle);
}

// Without a texture server the sizes come back as -1 and the result is 0, but alpha is left
// untouched, so a caller must check the result before reading it.
int CRendDevice::GetTextureInfo(TexHandle handle, int* width, int* height, int* bytes_per_texel, int* alpha)
{
    if (m_texture_server)
        return m_texture_server->GetTextureHandleInfo(handle, width, height, bytes_per_texel, alpha);
    *width = *height = *bytes_per_texel = -1;
    return 0;
}

const char* CRendDevice::GetTextureName(TexHandle handle)
{
    return m_texture_server ? m_texture_server->GetTextureHandleName(handle) : nullptr;
}

ShaderHandle CRendDevice::AddRefShader(ShaderHandle handle)
{
    return m_shader_cache ? m_shader_cache->AddRef(handle) : 0;
}

ShaderHandle CRendDevice::LoadShader(const char* path)
{
    return m_shader_cache ? m_shader_cache->GetShader(path) : 0;
}

void CRendDevice::ReleaseShader(ShaderHandle handle)
{
    if (m_shader_cache)
        m_shader_cache->Release(handle);
}

CShader* CRendDevice::GetShaderObject(ShaderHandle handle)
{
    return m_shader_cache ? m_shader_cache->GetShaderObject(handle) : nullptr;
}

CShader* CRendDevice::GetShaderEffect(ShaderHandle handle)
{
    CShader* shader = GetShaderObject(handle);
    // A missing object and a shader of any other type both give null, so callers need a single
    // test.
    return shader && shader->GetShaderType() == 3 ? shader : nullptr;
}

uint32_t CRendDevice::CreateCustomShader(const char* name, const char* factory)
{
    // The cache takes the factory first and the name second, the other way round from this method.
    // Both are plain strings, so the compiler would not notice a swap.
    return m_shader_cache ? m_shader_cache->GetCustomShader(factory, name) : 0;
}

CBaseObject* CRendDevice::GetShaderFromHandle(uint32_t handle)
{
    return GetShaderObject(handle);
}

CBaseObject* CRendDevice::GetShaderCacheObject()
{
    return m_shader_cache;
}

int CRendDevice::BeginScene()
{
    // Without progress events: a loading screen drawn on them would begin a scene inside this one.
    if (m_texture_server)
        m_texture_server->LoadDeferred(0);
    return 1;
}

void CRendDevice::LoadDeferredTextures(int32_t value)
{
    if (m_texture_server)
        m_texture_server->LoadDeferred(value);
}

void CRendDevice::Begin2D()
{
    if (m_gfx2d)
        m_gfx2d->SetResolution(0, 0);
}

void CRendDevice::End2D()
{
    if (m_gfx2d)
        m_gfx2d->Commit();
}

void CRendDevice::DumpTextures()
{
    if (m_texture_server)
        m_texture_server->DumpInfo();
}

void CRendDevice::DumpShaders()
{
    if (m_shader_cache)
        m_shader_cache->Dump();
}

void CRendDevice::DumpBuffers()
{
    if (m_vb_server)
        m_vb_server->DumpInfo();
    if (m_ib_server)
        m_ib_server->DumpInfo();
}

// ---- operations of the base whose parts come later ----

int CRendDevice::SetProjectionParams(float, float, float, float)
{
    return 1;
}

// ---- overloads other subsystems call ----

int CRendDevice::PushWorldMatrix(const Matrix44& matrix, int multiply)
{
    t_matrix34 rows;
    // The 12 entries are the upper three rows of four. The bottom row is dropped, so the matrix
    // should be affine, with 0, 0, 0, 1 there; a projection would lose its perspective part.
    for (int i = 0; i < 12; ++i)
        rows.m[i] = matrix.m[i];
    return PushWorldMatrix(rows, multiply);
}

int CRendDevice::DrawIndexedPrimitive(int kind, int base_vertex, int min_index, int vertex_count, int start_index,
                                      int count)
{
    // Refused and not ignored: drawing with the offset dropped would take the wrong vertices from
    // the buffer.
    if (base_vertex != 0) {
        Error("CRendDevice::DrawIndexedPrimitive(): base vertex %d, only 0 is drawn", base_vertex);
        return 0;
    }
    return DrawIndexedPrimitive(kind, min_index, vertex_count, start_index, count);
}

int CRendDevice::SelectVertexFormat(uint32_t engine_format)
{
    return SetVertexShaderHandle(GetD3DVertexFormat(engine_format));
}

void CRendDevice::SetActiveRenderTarget(CRenderTargetTexture* target, int has_depth, int has_stencil)
{
    m_active_target = target;
    // Without a target both flags are forced to 0, whatever the caller passes, so no depth or
    // stencil is claimed for a target that is not there.
    m_active_has_depth = target ? has_depth : 0;
    m_active_has_stencil = target ? has_stencil : 0;
}

// ---- the core's view ----

int CRendDevice::SupportsHWInstancing()
{
    return SupportsVertexShader3(this);
}

int CRendDevice::SupportsATIInstancing()
{
    return SupportsInstancingFormat(this);
}

int CRendDevice::QueryNVShadowMaps(int32_t* smap16, int32_t* smap32)
{
    *smap16 = *smap32 = 0;
    // The outputs are already zeroed, so they hold a value on every early return. A result of 1
    // means that the formats were probed, not that one was found: the caller has to look at the
    // outputs.
    int32_t device_id = 0, vendor_id = 0;
    if (!GetGPUIds(&device_id, &vendor_id) || !IsNvidiaGPU())
        return 0;
    int d16 = 0, d24s8 = 0;
    ProbeDepthTextureFormats(this, &d16, &d24s8);
    *smap16 = d16;
    *smap32 = d24s8;
    return 1;
}

int CRendDevice::QueryATIShadowMaps(int32_t* smap16, int32_t* smap32)
{
    *smap16 = *smap32 = 0;
    // Unlike QueryNVShadowMaps there is no test of the maker: every device that gives its ids is
    // probed.
    int32_t device_id = 0, vendor_id = 0;
    if (!GetGPUIds(&device_id, &vendor_id))
        return 0;
    int df16 = 0, df24 = 0;
    DetectDepthTextureFormat(this, &df16, &df24);
    *smap16 = df16;
    *smap32 = df24;
    return 1;
}

int32_t CRendDevice::QueryDevice(int32_t, int32_t)
{
    return 0;
}

int CRendDevice::SetDisplayMode(int fullscreen, int width, int height, int mode_flags, int refresh_hz)
{
    return SetFullscreen(fullscreen, width, height, mode_flags, refresh_hz);
}

const char* D3DErrorText(int32_t)
{
    return "Unknown DirectX error";
}

CRendDevice* GetCoreRendDevice(CEngineCore* core)
{
    // A null core, a core without a device and a device of another class all end as null, since
    // dynamic_cast turns null into null.
    CRenderDeviceIface* device = core ? core->GetRenderDevice() : nullptr;
    return dynamic_cast<CRendDevice*>(device);
}

void CRendDevice::BuildGammaRamp(float gamma, uint16_t ramp[256])
{
    for (int i = 0; i < 256; ++i) {
        // The 0.4 is added before int() cuts the fraction, so a result that pow leaves a hair
        // under a whole number still reaches it. With gamma 2, entry 64 gives 127.75 + 0.4 =
        // 128.15, so 128. The last entry comes to 255.4 and takes the limit of 255.
        const double value = std::pow(double(i) / 255.0, 1.0 / double(gamma)) * 255.0 + 0.4;
        // Above 255 (or no number, for a gamma below 0) the entry is 255.
        ramp[i] = uint16_t((value < 255.0 ? int(value) : 255) * 256);
    }
}
