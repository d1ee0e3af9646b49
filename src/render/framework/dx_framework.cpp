/*
 * Brings a Direct3D 9 device up, resets it, moves it between a window and full screen, and tears
 * it down. Create fills the enumeration and the settings, and CreateDeviceFromSettings turns the
 * current half of those settings into present parameters and a device. Later changes go through
 * ResetDevice, or through a release and a new creation when the adapter or device type differs.
 * Two flags record which hooks have succeeded, so that each teardown runs only the matching lost
 * and destroyed hooks. The settings point into the enumeration, so the two must be cleared
 * together.
 */
#include "render/framework/dx_framework.h"

#include "foundation/object/base_object.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/platform_window.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The one behaviour the device is created with, whatever kind of vertex processing was picked.
constexpr DWORD kCreateFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_NOWINDOWCHANGES;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

int Width(const t_platform_rect& rect)
{
    return rect.right - rect.left;
}

int Height(const t_platform_rect& rect)
{
    return rect.bottom - rect.top;
}

} // namespace

int CDXFramework::s_pause_count = 0;

CDXFramework::CDXFramework(CBaseObject* owner) : m_owner(owner)
{
    // A virtual call in a constructor reaches this class's own Pause, so an override in a derived
    // class does not see this first pause.
    Pause(true);
}

CDXFramework::~CDXFramework()
{
    // The hooks called from here are this class's empty ones, because the derived part is already
    // gone. A derived class that needs its own hooks to run must call ReleaseDevice in its own
    // destructor.
    ReleaseDevice();
    if (m_d3d)
        m_d3d->Release();
}

void CDXFramework::SetWindow(CPlatformWindow* window, int headless_width, int headless_height)
{
    m_window = window;
    // With a window these are only start values, which ReadWindowRects overwrites in Create.
    // Headless, they stay and give the back buffer size.
    m_client_rect = {0, 0, headless_width, headless_height};
    m_window_bounds = m_client_rect;
}

HRESULT CDXFramework::Fail(const char* what, HRESULT hr)
{
    if (m_owner)
        m_owner->Error("CDXFramework: %s (0x%08X)", what, uint32_t(hr));
    return hr;
}

HRESULT CDXFramework::ApplyWindowStyle()
{
    if (!m_window)
        return S_OK;
    if (m_windowed) {
        if (m_window->IsFullscreen())
            m_window->SetFullscreen(0, nullptr);
        m_window->SetBorder(m_windowed_border);
    } else {
        m_window->SetBorder(0);
    }
    return S_OK;
}

HRESULT CDXFramework::ConfirmDevice(const D3DCAPS9&, DWORD, D3DFORMAT, D3DFORMAT)
{
    return S_OK;
}

void CDXFramework::Pause(bool pause)
{
    s_pause_count += pause ? 1 : -1;
}

HRESULT CDXFramework::Create()
{
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d)
        return Fail("no Direct3D 9", kDXAppErrorNoDirect3D);
    m_enumeration.uses_depth_buffer = m_uses_depth_buffer;
    m_enumeration.min_stencil_bits = m_min_stencil_bits;
    // The callable keeps a pointer to this object, which works because the enumeration is a member
    // and the framework cannot be copied. It goes through the virtual ConfirmDevice, so a derived
    // class can turn combinations down.
    m_enumeration.confirm = [this](const D3DCAPS9& caps, DWORD flags, D3DFORMAT adapter, D3DFORMAT back_buffer) {
        return SUCCEEDED(ConfirmDevice(caps, flags, adapter, back_buffer));
    };
    HRESULT hr = m_enumeration.Enumerate(m_d3d);
    if (SUCCEEDED(hr)) {
        // The border has to be read before ApplyWindowStyle first changes it, since this value is
        // what a return to windowed mode puts back.
        m_windowed_border = m_window ? m_window->HasBorder() : 1;
        ReadWindowRects();
        hr = PickStartSettings(m_enumeration, &m_settings);
        if (SUCCEEDED(hr))
            hr = OnInit();
        if (SUCCEEDED(hr))
            hr = CreateDeviceFromSettings();
    }
    if (FAILED(hr)) {
        // The settings hold raw pointers into the enumeration's adapters, so they are cleared
        // before the adapters are deleted.
        m_settings = t_settings();
        m_enumeration.adapters.DeleteAll();
        m_d3d->Release();
        m_d3d = nullptr;
        return Fail("no device could be created", hr);
    }
    Pause(false);
    return S_OK;
}

void CDXFramework::ReadWindowRects()
{
    if (!m_window)
        return;
    m_window->GetWindowRect(&m_window_bounds);
    m_window->GetClientRect(&m_client_rect);
}

void CDXFramework::RestoreWindowBounds()
{
    if (!m_window)
        return;
    m_window->SetWindowRect(m_window_bounds);
    m_window->Show(1);
}

void CDXFramework::BuildPresentParameters()
{
    const t_dx_settings_half& half = m_settings.Current();
    m_pp = {};
    m_pp.Windowed = m_settings.windowed;
    m_pp.BackBufferCount = 1;
    m_pp.MultiSampleType = half.multisample;
    m_pp.MultiSampleQuality = half.multisample_quality;
    m_pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_pp.hDeviceWindow = m_window ? m_window->GetHandle() : nullptr;
    // Without a depth buffer these three fields stay zero from the reset above, and Direct3D
    // creates no depth surface.
    if (m_enumeration.uses_depth_buffer) {
        m_pp.EnableAutoDepthStencil = 1;
        m_pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        m_pp.AutoDepthStencilFormat = half.depth_format;
    }
    // Windowed, the size follows the client rectangle and the refresh rate stays 0, as Direct3D
    // demands for a window. In full screen both come from the chosen display mode.
    if (m_settings.windowed) {
        m_pp.BackBufferWidth = UINT(Width(m_client_rect));
        m_pp.BackBufferHeight = UINT(Height(m_client_rect));
    } else {
        m_pp.BackBufferWidth = half.display_mode.Width;
        m_pp.BackBufferHeight = half.display_mode.Height;
        m_pp.FullScreen_RefreshRateInHz = m_settings.fullscreen_half.display_mode.RefreshRate;
    }
    // Whatever the enumeration chose.
    m_pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
}

void CDXFramework::BuildDescription(const t_dx_settings_half& half)
{
    const D3DDEVTYPE type = half.device->device_type;
    const bool hal = type == D3DDEVTYPE_HAL;
    std::string text = hal ? "HAL" : type == D3DDEVTYPE_REF ? "REF" : "SW";
    text += hal ? " (hw vp)" : " (simulated hw vp)";
    if (hal)
        text += std::string(": ") + half.adapter->identifier.Description;
    // The text is cut to leave room for the terminator: the buffer holds 90 bytes, so at most 89
    // are copied. "HAL (hw vp): " takes 13 of them, which leaves 76 for the adapter's name.
    const size_t length = std::min(text.size(), sizeof m_description - 1);
    std::memcpy(m_description, text.data(), length);
    m_description[length] = 0;
}

void CDXFramework::ReadBackBufferDesc()
{
    IDirect3DSurface9* back_buffer = nullptr;
    if (SUCCEEDED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer))) {
        back_buffer->GetDesc(&m_back_buffer_desc);
        // GetBackBuffer adds a reference. If it were kept, the next Reset of the device would
        // fail.
        back_buffer->Release();
    }
}

HRESULT CDXFramework::CreateDeviceFromSettings()
{
    const t_dx_settings_half& half = m_settings.Current();
    if (!half.combo)
        return kDXAppErrorNoCompatibleDevices;
    m_windowed = m_settings.windowed;
    ApplyWindowStyle();
    BuildPresentParameters();
    // PickAntialiasing writes only on success, so a failed check leaves the multisampling that
    // BuildPresentParameters took from the half.
    if (m_aa_quality >= 0) {
        DWORD levels = 0;
        const HRESULT check = m_d3d->CheckDeviceMultiSampleType(0, half.device->device_type, m_pp.BackBufferFormat,
                                                                m_pp.Windowed, D3DMULTISAMPLE_NONMASKABLE, &levels);
        PickAntialiasing(m_aa_quality, check, levels, &m_pp.MultiSampleType, &m_pp.MultiSampleQuality);
    }
    m_pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    HRESULT hr = m_d3d->CreateDevice(half.combo->adapter, half.device->device_type, m_pp.hDeviceWindow, kCreateFlags,
                                     &m_pp, &m_device);
    if (SUCCEEDED(hr)) {
        if (m_windowed)
            RestoreWindowBounds();
        BuildDescription(half);
        ReadBackBufferDesc();
        hr = OnDeviceCreated();
        if (FAILED(hr)) {
            // m_objects_created is still false here, so the ReleaseDevice below does not run this
            // hook a second time.
            OnDeviceDestroyed();
        } else {
            m_objects_created = true;
            hr = OnDeviceReset();
            if (SUCCEEDED(hr)) {
                m_objects_restored = true;
                return S_OK;
            }
            // Called directly because m_objects_restored is not set yet. ReleaseDevice then adds
            // only the destroyed hook, as m_objects_created is already true.
            OnDeviceLost();
        }
        ReleaseDevice();
    }
    // A hardware device that cannot be made falls back once to the reference rasterizer in a window.
    if (hr != kDXAppErrorMediaNotFound && hr != kFileNotFound && half.device->device_type == D3DDEVTYPE_HAL &&
        PickWindowedMode(m_enumeration, false, true, &m_settings)) {
        m_windowed = true;
        ApplyWindowStyle();
        RestoreWindowBounds();
        // The recursion goes one level deep at most: the new pick is a reference device, so the
        // HAL test above fails the next time. Missing files are excluded because another device
        // would not bring them back.
        return CreateDeviceFromSettings();
    }
    return hr;
}

HRESULT CDXFramework::ResetDevice()
{
    // Default-pool objects must be gone before Reset, or it fails. Clearing the flag keeps a
    // second call after a failed reset from running the lost hook again.
    if (m_objects_restored) {
        OnDeviceLost();
        m_objects_restored = false;
    }
    HRESULT hr = m_device->Reset(&m_pp);
    if (FAILED(hr))
        return hr;
    ReadBackBufferDesc();
    hr = OnDeviceReset();
    if (FAILED(hr)) {
        // Lets the hook drop whatever a partly failed restore has made; the flag stays false, so
        // ReleaseDevice will not repeat it.
        OnDeviceLost();
        return hr;
    }
    m_objects_restored = true;
    return S_OK;
}

void CDXFramework::ReleaseDevice()
{
    if (!m_device)
        return;
    // Teardown mirrors creation: lost, destroyed, then the device itself. Clearing each flag and
    // the pointer makes a repeated call harmless.
    if (m_objects_restored) {
        OnDeviceLost();
        m_objects_restored = false;
    }
    if (m_objects_created) {
        OnDeviceDestroyed();
        m_objects_created = false;
    }
    m_device->Release();
    m_device = nullptr;
}

HRESULT CDXFramework::ResizeBackBuffer(int width, int height)
{
    if (m_ignore_size_change)
        return S_OK;
    const t_platform_rect old_client = m_client_rect;
    ReadWindowRects();
    // Only the size counts. A window that merely moved returns here, with its new bounds already
    // stored. Headless, the rectangles never change, so the call ends here too.
    if (Width(old_client) == Width(m_client_rect) && Height(old_client) == Height(m_client_rect))
        return S_OK;
    Pause(true);
    // Both values must be positive to be used: (1024, 0) falls back to the client size for width
    // and height alike.
    const bool given = width > 0 && height > 0;
    m_pp.BackBufferWidth = UINT(given ? width : Width(m_client_rect));
    m_pp.BackBufferHeight = UINT(given ? height : Height(m_client_rect));
    const HRESULT hr = m_device ? ResetDevice() : S_OK;
    Pause(false);
    return hr;
}

HRESULT CDXFramework::SwitchFullscreen(const D3DDISPLAYMODE& mode)
{
    const t_dx_settings_half& before = m_settings.Current();
    const UINT adapter = before.combo ? before.combo->adapter : 0;
    const D3DDEVTYPE type = before.device ? before.device->device_type : D3DDEVTYPE_HAL;
    Pause(true);
    // While this is set, ResizeBackBuffer returns before it reads the window, so size changes
    // caused by the switch neither start a nested reset nor overwrite the bounds to be restored.
    m_ignore_size_change = true;
    t_dx_settings_half& fullscreen = m_settings.fullscreen_half;
    fullscreen.display_mode = mode;
    m_windowed = !m_windowed;
    m_settings.windowed = m_windowed;
    if (m_aa_quality < 0) {
        fullscreen.multisample = D3DMULTISAMPLE_NONE;
        fullscreen.multisample_quality = 0;
    } else if (fullscreen.device) {
        DWORD levels = 0;
        const HRESULT check = m_d3d->CheckDeviceMultiSampleType(0, fullscreen.device->device_type, mode.Format,
                                                                m_windowed, D3DMULTISAMPLE_NONMASKABLE, &levels);
        PickAntialiasing(m_aa_quality, check, levels, &fullscreen.multisample, &fullscreen.multisample_quality);
    }
    ApplyWindowStyle();
    const t_dx_settings_half& now = m_settings.Current();
    // Stands when the target half was never filled, for example when the start found windowed
    // combinations only.
    HRESULT hr = kDXAppErrorNoCompatibleDevices;
    // Reset can change the mode of a device but not its adapter or type, so it serves only when
    // both match the values saved before the flip. Otherwise the device is released and created
    // anew.
    if (now.combo && now.combo->adapter == adapter && now.device->device_type == type) {
        BuildPresentParameters();
        hr = ResetDevice();
    } else if (now.combo) {
        ReleaseDevice();
        hr = CreateDeviceFromSettings();
    }
    m_ignore_size_change = false;
    if (SUCCEEDED(hr)) {
        if (m_windowed)
            RestoreWindowBounds();
        Pause(false);
        return S_OK;
    }
    if (!m_windowed) {
        m_windowed = true;
        m_settings.windowed = true;
        ApplyWindowStyle();
        RestoreWindowBounds();
    }
    return Fail("cannot switch the presentation mode", hr);
}
