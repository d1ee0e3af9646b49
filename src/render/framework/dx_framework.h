// CDXFramework: between the render device and the Direct3D layer. It
// creates the Direct3D object, enumerates what the adapter offers
// (dx_enumeration.h), picks the start settings (dx_settings.h), creates the
// IDirect3DDevice9 on the device's window (or headless without one), resets
// it when the back buffer changes size, and switches between windowed and
// full-screen presentation. The render device owns one, sets its options,
// calls Create, takes the Direct3D device and does all drawing itself; the
// scene hooks are empty for it. Window messages never reach the framework:
// the device calls ResizeBackBuffer itself.
//
// The pause count is process-wide: the constructor adds one pause, a
// successful Create takes it back; ResizeBackBuffer and SwitchFullscreen
// pause around their work, and a failed switch leaves its pause counted.
// Main thread only.
#pragma once

#include "foundation/platform_services.h"
#include "render/framework/dx_settings.h"

class CBaseObject;
class IDirect3DDevice9;

class CDXFramework {
public:
    using t_settings = t_dx_settings;

    // `owner` (may be null) hears the reasons of failures as errors.
    explicit CDXFramework(CBaseObject* owner);
    // ReleaseDevice, then the Direct3D object and the enumeration.
    virtual ~CDXFramework();
    CDXFramework(const CDXFramework&) = delete;
    CDXFramework& operator=(const CDXFramework&) = delete;

    // ---- options, set before Create ----
    // The window the device presents in (its SDL window is the device and focus window); without
    // one the device is headless and its client rectangle is the given size.
    void SetWindow(CPlatformWindow* window, int headless_width, int headless_height);
    void SetUsesDepthBuffer(bool on) { m_uses_depth_buffer = on; }
    void SetMinStencilBits(int bits) { m_min_stencil_bits = bits; }
    // -1 (the start value): no antialiasing.
    void SetAntialiasingQuality(int quality) { m_aa_quality = quality; }

    // ---- the framework's operations ----
    // Windowed: the window's saved border, out of full screen; full screen: no border (the
    // device's Reset switches the display mode, as Direct3D does) → 0.
    virtual HRESULT ApplyWindowStyle();
    // Accepts every combination → S_OK.
    virtual HRESULT ConfirmDevice(const D3DCAPS9& caps, DWORD flags, D3DFORMAT adapter_format,
                                  D3DFORMAT back_buffer_format);
    // Scene hooks around the device's life: each succeeds and does nothing.
    virtual HRESULT OnInit() { return S_OK; }
    virtual HRESULT OnDeviceCreated() { return S_OK; }
    virtual HRESULT OnDeviceReset() { return S_OK; }
    virtual HRESULT OnDeviceLost() { return S_OK; }
    virtual HRESULT OnDeviceDestroyed() { return S_OK; }
    // Direct3D, the enumeration, the start settings and the device → 0, or the failing step's
    // negative result (everything released again).
    virtual HRESULT Create();
    // Adds one pause (true) or takes one back.
    virtual void Pause(bool pause);

    // Re-reads the window's rectangles; when the client size changed, resets the device with a
    // back buffer of (width, height) when both are positive, else of the client size → the
    // reset's result; 0 when nothing changed, while a switch runs, or without a device.
    HRESULT ResizeBackBuffer(int width, int height);
    // Flips between windowed and full screen, the full-screen display mode being the given one
    // → 0, or the failure (back in a window).
    HRESULT SwitchFullscreen(const D3DDISPLAYMODE& mode);
    // Resets the device with the present parameters → 0, or Reset's failure unchanged.
    HRESULT ResetDevice();
    // Releases the Direct3D device (after the lost and destroyed hooks); nothing without one.
    void ReleaseDevice();

    // ---- what the render device reads ----
    IDirect3D9* GetD3D() const { return m_d3d; }
    IDirect3DDevice9* GetDevice() const { return m_device; }
    D3DPRESENT_PARAMETERS* GetPresentParameters() { return &m_pp; }
    bool IsWindowed() const { return m_windowed; }
    // "HAL (hw vp): <adapter>", at most 89 characters.
    const char* GetDeviceDescription() const { return m_description; }
    const D3DSURFACE_DESC& GetBackBufferDesc() const { return m_back_buffer_desc; }
    const t_settings& GetSettings() const { return m_settings; }
    const CDXEnumeration& GetEnumeration() const { return m_enumeration; }
    static int GetPauseCount() { return s_pause_count; }

private:
    HRESULT CreateDeviceFromSettings();
    void BuildPresentParameters();
    void ReadWindowRects();
    void RestoreWindowBounds();
    void ReadBackBufferDesc();
    void BuildDescription(const t_dx_settings_half& half);
    // Reports the failure to the owner → hr.
    HRESULT Fail(const char* what, HRESULT hr);

    CBaseObject* m_owner;
    CDXEnumeration m_enumeration;
    t_settings m_settings;
    D3DPRESENT_PARAMETERS m_pp = {};
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    CPlatformWindow* m_window = nullptr;
    int m_windowed_border = 1;
    t_platform_rect m_window_bounds, m_client_rect;
    D3DSURFACE_DESC m_back_buffer_desc = {};
    char m_description[90] = {};
    bool m_windowed = true;
    bool m_ignore_size_change = false;
    bool m_objects_created = false, m_objects_restored = false;
    int m_aa_quality = -1;
    bool m_uses_depth_buffer = false;
    int m_min_stencil_bits = 0;

    static int s_pause_count;
};
