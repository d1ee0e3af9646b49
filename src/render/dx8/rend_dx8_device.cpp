// The Direct3D 9 device's construction, Init and Shutdown, the objects that
// hang on the Direct3D device (capabilities, default states, the debug
// font), its window and display state and the gamma ramp; the core's
// constructor "render_device" makes it.
#include "render/dx8/rend_device_dx8.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/platform_window.h"
#include "render/framework/dx_font.h"
#include "render/framework/dx_framework.h"

#include <algorithm>
#include <cstdint>

namespace {

// Brings the rendering device up and takes it down again. A static registration lets the core
// construct it; the constructor only reads configuration, and Init then has the framework create
// the Direct3D device, borrows its pointers and builds the dependent objects. Shutdown undoes this
// in reverse, dependents before the framework, and the destructor runs it too, which also cleans
// up after an Init that returned 0 halfway. The remaining methods serve the window, buffer
// descriptions and gamma, and several of them answer a failure value while m_device is null.
constexpr const char* kRendDx8DeviceSource = "d3drenddx8";
constexpr const char* kInit = "CRendDeviceDX8::Init():";

CBaseObject* MakeRenderDevice(CEngineCore* core, CBaseObject*)
{
    return new CRendDeviceDX8(core);
}

// The variable exists only for its initializer, which registers the constructor function during
// static initialization, before any core asks for the device.
[[maybe_unused]] const int g_rend_dx8_device_registered = AddCoreConstructor("render_device", MakeRenderDevice);

} // namespace

CRendDeviceDX8::CRendDeviceDX8(CEngineCore* core) : CRendDevice(core)
{
    if (!core)
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    CAttributeSet* config = core->GetAttributes();
    // These settings are read once here, so a later change in the configuration does not reach an
    // existing device.
    m_stage_limit = config->GetInt("Render core\\Debug\\max TMUs");
    m_use_ref_device = config->GetBool("Render core\\Debug\\Use ref device");
    static const char* const kForced[4] = {"Render core\\Debug\\force VS ver maj", "Render core\\Debug\\force VS ver min",
                                           "Render core\\Debug\\force PS ver maj", "Render core\\Debug\\force PS ver min"};
    // The order is vertex shader major, minor, then pixel shader major, minor.
    for (int i = 0; i < 4; ++i)
        m_forced_versions[i] = config->GetInt(kForced[i]);
}

CRendDeviceDX8::~CRendDeviceDX8()
{
    Shutdown();
}

int CRendDeviceDX8::Init(int width, int height, int, uint32_t flags, CGUIWindow* window, CGUIWindow*)
{
    m_framework = std::make_unique<CDXFramework>(m_core);
    for (int32_t& value : m_custom_values)
        value = 0;
    if (flags & DEVICE_INIT_UNSUPPORTED)
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    // Without a window the device renders headless, its client area being the size asked for.
    if (window) {
        m_window = window;
        m_window_given = 1;
        // Slot 0 of the window points back to this device. Shutdown must clear it, or the window
        // would keep a pointer to a destroyed object.
        window->SetUserSlot(0, this);
    }
    m_framework->SetWindow(m_window, width, height);
    // Depth, stencil and antialiasing wishes have to reach the framework before Create() makes the
    // device.
    if (flags & DEVICE_INIT_DEPTH)
        m_framework->SetUsesDepthBuffer(true);
    if (flags & DEVICE_INIT_STENCIL8)
        m_framework->SetMinStencilBits(8);
    CAttributeSet* config = m_core->GetAttributes();
    // Quality -1 is set when antialiasing is off. When it is on but DEVICE_INIT_CORE is absent,
    // the framework keeps its own setting.
    if (!config->GetBool("Render core\\antialiasing"))
        m_framework->SetAntialiasingQuality(-1);
    else if (flags & DEVICE_INIT_CORE)
        m_framework->SetAntialiasingQuality(config->GetInt("Render core\\aa_quality"));
    if (FAILED(m_framework->Create())) {
        Error("%s: error initializing DX framework", kInit);
        return 0;
    }
    // Both pointers are borrowed: Shutdown sets them to null without a Release, after the
    // framework is gone.
    m_d3d = m_framework->GetD3D();
    m_device = m_framework->GetDevice();
    if (!m_device)
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    m_initial_width = width;
    m_initial_height = height;
    // The flags must be stored before CreateDeviceObjects, because SetDefaultStates tests them for
    // DEVICE_INIT_CLIPPING.
    m_init_flags = flags;
    if (!CreateDeviceObjects()) {
        Error("%s: cannot init device", kInit);
        return 0;
    }
    if (!CreateServers())
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    InvalidateScreenSize();
    int screen_width = 0, screen_height = 0;
    // The two locals are thrown away; the call is made to fill the cached screen size.
    GetScreenSize(&screen_width, &screen_height);
    return 1;
}

int CRendDeviceDX8::CreateDeviceObjects()
{
    InvalidateTransformCaches();
    for (auto& stage : m_saved_stages)
        for (auto& entry : stage)
            std::fill(std::begin(entry), std::end(entry), 0u);
    std::fill(std::begin(m_saved_stage_depth), std::end(m_saved_stage_depth), 0);
    // Capabilities come first because SetDefaultStates reads the anisotropy limit from them.
    if (!FillCaps(&m_caps))
        return 0;
    SetDefaultStates();
    m_stream_offset = m_caps.stream_offset;
    // A missing font does not stop Init; only FillCaps and CreateDrawObjects can make this method
    // fail.
    CreateDebugFont();
    m_stencil_bits = GetBufferBits(BUFFER_STENCIL);
    m_depth_bits = GetBufferBits(BUFFER_DEPTH);
    m_color_bits = GetBufferBits(BUFFER_COLOR);
    return CreateDrawObjects();
}

int CRendDeviceDX8::ReleaseDeviceObjects()
{
    return 1;
}

int CRendDeviceDX8::SetDefaultStates()
{
    // With fixed-function lighting off, vertex colours are used as they are. The material and
    // normal states below matter once lighting is switched on.
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    m_device->SetRenderState(D3DRS_LOCALVIEWER, 1);
    if (m_init_flags & DEVICE_INIT_CLIPPING)
        m_device->SetRenderState(D3DRS_CLIPPING, 1);
    m_device->SetRenderState(D3DRS_DITHERENABLE, 1);
    m_device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    // Under lighting, the diffuse colour comes from the vertex while specular comes from the
    // material. COLORVERTEX must be on for the vertex colour to count.
    m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    m_device->SetRenderState(D3DRS_COLORVERTEX, 1);
    // The limit is the smaller of the hardware's and 8: a maximum of 16 gives 8, a maximum of 4
    // gives 4.
    const DWORD anisotropy = DWORD(std::min(m_caps.max_anisotropy, 8));
    for (int stage = 0; stage < GetMaxTextureStages(); ++stage) {
        m_device->SetSamplerState(DWORD(stage), D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(DWORD(stage), D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Point mip filtering picks one mip level instead of blending two.
        m_device->SetSamplerState(DWORD(stage), D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        // The limit has no effect under the linear filters set above; it applies once a stage is
        // switched to anisotropic filtering.
        m_device->SetSamplerState(DWORD(stage), D3DSAMP_MAXANISOTROPY, anisotropy);
        m_device->SetSamplerState(DWORD(stage), D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
        // Texture coordinates pass through without a texture matrix.
        m_device->SetTextureStageState(DWORD(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    D3DMATERIAL9 material = {};
    material.Diffuse = material.Ambient = material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    if (FAILED(m_device->SetMaterial(&material)))
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    ResetStats(&m_stats);
    return 1;
}

int CRendDeviceDX8::CreateDebugFont()
{
    // Dropping the old font first lets this method be called again to rebuild it.
    DestroyDebugFont();
    m_debug_font = std::make_unique<CDXFont>("Arial", 10, DXFONT_BOLD);
    HRESULT hr = m_debug_font->Build(m_device);
    if (SUCCEEDED(hr))
        hr = m_debug_font->Restore();
    // Without its glyphs (no system font) the device draws no debug text and goes on.
    if (FAILED(hr))
        ReportD3D("CRendDeviceDX8::CreateDebugFont():", hr);
    return 1;
}

int CRendDeviceDX8::DestroyDebugFont()
{
    if (m_debug_font) {
        m_debug_font->Release();
        m_debug_font.reset();
    }
    return 1;
}

void CRendDeviceDX8::Shutdown()
{
    // Everything made from the device goes before the framework is destroyed, since these objects
    // may still need the device to release themselves.
    DestroyServers();
    DestroyDrawObjects();
    DestroyDebugFont();
    if (!ReleaseDeviceObjects())
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    // State blocks should have been deleted by their users by now. Each one left is logged with
    // its address and allocation number, which helps to find who made it.
    if (!m_state_blocks.empty()) {
        Error("RendDevice: %d state-block still allocated", int(m_state_blocks.size()));
        for (const auto& [block, id] : m_state_blocks)
            Error("0x%016llX : alloc-ID (%010d)", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)), id);
        m_state_blocks.clear();
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    }
    m_framework.reset();
    m_device = nullptr;
    m_d3d = nullptr;
    SetWindowEventHandler(nullptr, 0);
    // The slot is cleared only if Init filled it.
    if (m_window && m_window_given)
        m_window->SetUserSlot(0, nullptr);
    m_window = nullptr;
    m_window_given = 0;
    m_stencil_bits = m_depth_bits = m_color_bits = 0;
    InvalidateScreenSize();
}

// ---- window and display state ----

int CRendDeviceDX8::ShowWindow(int show)
{
    // The wish is remembered even without a window, when the answer is 0.
    m_shown = show;
    return m_window ? m_window->Show(show) : 0;
}

int CRendDeviceDX8::SetWindowParent(CGUIWindow* parent)
{
    if (!m_window)
        return 0;
    m_window->SetParentWindow(parent);
    return 1;
}

int CRendDeviceDX8::EvictManagedResources()
{
    return m_device && SUCCEEDED(m_device->EvictManagedResources()) ? 1 : 0;
}

void CRendDeviceDX8::SetCustomValue(int index, int32_t value)
{
    // Valid indices are 0 to 7.
    if (index < 0 || index > 7)
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    m_custom_values[index] = value;
}

int32_t CRendDeviceDX8::GetCustomValue(int index)
{
    if (index < 0 || index > 7)
        AssertFailed(kRendDx8DeviceSource, __LINE__);
    return m_custom_values[index];
}

uint32_t CRendDeviceDX8::GetAvailableTextureMem()
{
    return m_device ? m_device->GetAvailableTextureMem() : 0;
}

int32_t CRendDeviceDX8::GetBufferDesc(int kind, D3DSURFACE_DESC* desc)
{
    if (!m_device)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface9* surface = nullptr;
    // Any kind other than BUFFER_COLOR is answered from the depth-stencil surface.
    HRESULT hr = kind == BUFFER_COLOR ? m_device->GetRenderTarget(0, &surface)
                                      : m_device->GetDepthStencilSurface(&surface);
    if (SUCCEEDED(hr)) {
        hr = surface->GetDesc(desc);
        // Both getters add a reference to the surface, which has to be given back here or the
        // surface would stay alive and block a device reset.
        surface->Release();
    }
    return hr;
}

int CRendDeviceDX8::QueryRenderTargetSize(int* width, int* height)
{
    D3DSURFACE_DESC desc;
    // This measures whatever is bound as render target 0, so the size is the back buffer's only
    // while that is bound. On failure the outputs stay untouched.
    if (FAILED(GetBufferDesc(BUFFER_COLOR, &desc)))
        return 0;
    *width = int(desc.Width);
    *height = int(desc.Height);
    return 1;
}

void CRendDeviceDX8::GetScreenSize(int* width, int* height)
{
    // The device is asked once and the answer kept until InvalidateScreenSize. If the query fails,
    // the last known size is returned and the next call asks again.
    if (!m_screen_valid && QueryRenderTargetSize(&m_screen_width, &m_screen_height))
        m_screen_valid = 1;
    *width = m_screen_width;
    *height = m_screen_height;
}

int CRendDeviceDX8::GetColorBufferBytes()
{
    D3DSURFACE_DESC desc;
    const t_d3d_format_info* info = SUCCEEDED(GetBufferDesc(BUFFER_COLOR, &desc)) ? D3DFormatInfo(desc.Format) : nullptr;
    // A 32-bit format gives 4 bytes and a 16-bit one 2; an unknown format or a failed query gives
    // 0.
    return info ? int(info->bits_per_pixel / 8) : 0;
}

// ---- gamma ----

int CRendDeviceDX8::SetGamma(float gamma)
{
    if (!m_caps.fullscreen_gamma || !m_device)
        return 0;
    D3DGAMMARAMP ramp;
    BuildGammaRamp(gamma, ramp.red);
    // One curve is computed and shared by the three channels, so gamma changes brightness without
    // tinting.
    for (int i = 0; i < 256; ++i)
        ramp.green[i] = ramp.blue[i] = ramp.red[i];
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    return 1;
}
