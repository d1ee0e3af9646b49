// The framework's device settings and how it chooses them: the windowed and
// the full-screen pick over the enumeration records, the start settings, and
// the multisampling of a requested antialiasing quality.
#pragma once

#include "render/framework/dx_enumeration.h"

// What one presentation mode (windowed or full screen) would create.
struct t_dx_settings_half {
    t_dx_adapter_info* adapter = nullptr;  // into the enumeration
    t_dx_device_info* device = nullptr;
    t_dx_device_combo* combo = nullptr;
    D3DDISPLAYMODE display_mode = {};
    D3DFORMAT depth_format = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
    DWORD multisample_quality = 0;
    int vertex_processing = VP_SOFTWARE;
    UINT present_interval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct t_dx_settings {
    bool windowed = true;  // which half is current
    t_dx_settings_half windowed_half, fullscreen_half;
    t_dx_settings_half& Current() { return windowed ? windowed_half : fullscreen_half; }
};

// The best windowed combination on the primary adapter's desktop format (HAL first, a back
// buffer in the desktop format ends the search); fills the windowed half with the desktop mode
// and the first depth format, multisample type (quality 0), vertex processing and interval, and
// makes the settings windowed → true; false when there is none.
bool PickWindowedMode(const CDXEnumeration& enumeration, bool require_hal, bool require_ref, t_dx_settings* settings);
// The best full-screen combination (HAL first, then one on its adapter's desktop format, a back
// buffer in that format ending the search), with the display mode of the desktop's size and rate,
// else the last sorted mode of the desktop's width, else the first of the format; interval
// DEFAULT; makes the settings full screen → true; false when there is none.
bool PickFullscreenMode(const CDXEnumeration& enumeration, bool require_hal, bool require_ref,
                        t_dx_settings* settings);
// Both picks; windowed when a windowed choice exists → S_OK; kDXAppErrorNoCompatibleDevices
// without any choice.
HRESULT PickStartSettings(const CDXEnumeration& enumeration, t_dx_settings* settings);

// Multisampling for a requested antialiasing quality (-1: none) after the device answered a
// non-maskable multisample check with `check` and `levels` quality levels: when the quality is 0 or
// more and the check answered exactly D3D_OK, D3DMULTISAMPLE_NONMASKABLE with quality
// min(requested, levels - 1) → 1; else the values stay → 0.
int PickAntialiasing(int requested, HRESULT check, DWORD levels, D3DMULTISAMPLE_TYPE* type, DWORD* quality);
