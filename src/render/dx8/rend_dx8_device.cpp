// The Direct3D 9 device's construction, Init and Shutdown, its window and
// display state, the gamma ramp, and the notifications of device loss and
// restore; the core's constructor "render_device" makes it.
#include "render/dx8/rend_device_dx8.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/platform_window.h"

namespace {

constexpr const char* kSource = "d3drenddx8";
constexpr const char* kInit = "CRendDeviceDX8::Init():";

CBaseObject* MakeRenderDevice(CEngineCore* core, CBaseObject*)
{
    return new CRendDeviceDX8(core);
}

[[maybe_unused]] const int g_registered = AddCoreConstructor("render_device", MakeRenderDevice);

} // namespace

CRendDeviceDX8::CRendDeviceDX8(CEngineCore* core) : CRendDevice(core)
{
    if (!core)
        AssertFailed(kSource, __LINE__);
    CAttributeSet* config = core->GetAttributes();
    m_stage_limit = config->GetInt("Render core\\Debug\\max TMUs");
    m_use_ref_device = config->GetBool("Render core\\Debug\\Use ref device");
    static const char* const kForced[4] = {"Render core\\Debug\\force VS ver maj", "Render core\\Debug\\force VS ver min",
                                           "Render core\\Debug\\force PS ver maj", "Render core\\Debug\\force PS ver min"};
    for (int i = 0; i < 4; ++i)
        m_forced_versions[i] = config->GetInt(kForced[i]);
}

CRendDeviceDX8::~CRendDeviceDX8()
{
    Shutdown();
}

int CRendDeviceDX8::Init(int width, int height, int, uint32_t flags, CGUIWindow* window, CGUIWindow*)
{
    for (int32_t& value : m_custom_values)
        value = 0;
    if (flags & DEVICE_INIT_UNSUPPORTED)
        AssertFailed(kSource, __LINE__);
    // Until the device makes a window of its own, a device without one renders headless.
    if (window) {
        m_window = window;
        m_window_given = 1;
        window->SetUserSlot(0, this);
    }
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = UINT(width);
    pp.BackBufferHeight = UINT(height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window ? window->GetHandle() : nullptr;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d || FAILED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device))) {
        Error("%s: error initializing DX framework", kInit);
        Shutdown();
        return 0;
    }
    m_initial_width = width;
    m_initial_height = height;
    m_init_flags = flags;
    if (!MeasureDevice()) {
        Error("%s: cannot init device", kInit);
        return 0;
    }
    if (!CreateServers())
        AssertFailed(kSource, __LINE__);
    InvalidateScreenSize();
    int screen_width = 0, screen_height = 0;
    GetScreenSize(&screen_width, &screen_height);
    return 1;
}

int CRendDeviceDX8::MeasureDevice()
{
    for (int32_t& depth : m_saved_stage_depth)
        depth = 0;
    if (!FillCaps(&m_caps))
        return 0;
    m_stream_offset = m_caps.stream_offset;
    m_stencil_bits = GetBufferBits(BUFFER_STENCIL);
    m_depth_bits = GetBufferBits(BUFFER_DEPTH);
    m_color_bits = GetBufferBits(BUFFER_COLOR);
    return CreateDrawObjects();
}

void CRendDeviceDX8::Shutdown()
{
    DestroyServers();
    DestroyDrawObjects();
    ReleaseDeviceObjects();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    SetWindowEventHandler(nullptr, 0);
    if (m_window && m_window_given)
        m_window->SetUserSlot(0, nullptr);
    m_window = nullptr;
    m_window_given = 0;
    m_stencil_bits = m_depth_bits = m_color_bits = 0;
    InvalidateScreenSize();
}

int CRendDeviceDX8::ReleaseDeviceObjects()
{
    return 1;
}

// ---- window and display state ----

int CRendDeviceDX8::SetFullscreen(int fullscreen, int width, int height, int format, int refresh)
{
    if ((fullscreen != 0) == (m_fullscreen != 0))
        return 1;
    if (!ToggleFullscreen(width, height, format, refresh))
        return 0;
    m_fullscreen = fullscreen;
    return 1;
}

int CRendDeviceDX8::ShowWindow(int show)
{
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
    if (index < 0 || index > 7)
        AssertFailed(kSource, __LINE__);
    m_custom_values[index] = value;
}

int32_t CRendDeviceDX8::GetCustomValue(int index)
{
    if (index < 0 || index > 7)
        AssertFailed(kSource, __LINE__);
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
    HRESULT hr = kind == BUFFER_COLOR ? m_device->GetRenderTarget(0, &surface)
                                      : m_device->GetDepthStencilSurface(&surface);
    if (SUCCEEDED(hr)) {
        hr = surface->GetDesc(desc);
        surface->Release();
    }
    return hr;
}

int CRendDeviceDX8::QueryRenderTargetSize(int* width, int* height)
{
    D3DSURFACE_DESC desc;
    if (FAILED(GetBufferDesc(BUFFER_COLOR, &desc)))
        return 0;
    *width = int(desc.Width);
    *height = int(desc.Height);
    return 1;
}

void CRendDeviceDX8::GetScreenSize(int* width, int* height)
{
    if (!m_screen_valid && QueryRenderTargetSize(&m_screen_width, &m_screen_height))
        m_screen_valid = 1;
    *width = m_screen_width;
    *height = m_screen_height;
}

int CRendDeviceDX8::GetColorBufferBytes()
{
    D3DSURFACE_DESC desc;
    const t_d3d_format_info* info = SUCCEEDED(GetBufferDesc(BUFFER_COLOR, &desc)) ? D3DFormatInfo(desc.Format) : nullptr;
    return info ? int(info->bits_per_pixel / 8) : 0;
}

// ---- gamma ----

int CRendDeviceDX8::SetGamma(float gamma)
{
    if (!m_caps.fullscreen_gamma || !m_device)
        return 0;
    D3DGAMMARAMP ramp;
    BuildGammaRamp(gamma, ramp.red);
    for (int i = 0; i < 256; ++i)
        ramp.green[i] = ramp.blue[i] = ramp.red[i];
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    return 1;
}

// ---- loss and restore: the listeners' part ----

void CRendDeviceDX8::OnDeviceLost()
{
    NotifyDeviceLost(m_init_flags & DEVICE_INIT_CORE);
    ReleaseDrawObjects();
}

void CRendDeviceDX8::OnDeviceRestored()
{
    RestoreDrawObjects();
    NotifyDeviceRestored(m_init_flags & DEVICE_INIT_CORE);
}
