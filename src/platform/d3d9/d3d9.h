// The Direct3D 9 stand-in on OpenGL: the Direct3D object (one adapter, its
// identity, display modes, format and capability answers) and its entry
// point. Include this header for the whole layer.
#pragma once

#include "platform/d3d9/d3d9_buffer.h"
#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_query.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/d3d_format.h"

// The adapter's PCI identity. The start-up checks accept NVIDIA or ATI; we
// report NVIDIA, whose engine paths need no vendor-only formats.
constexpr DWORD kD3D9AdapterVendorId = 0x10DE;
constexpr DWORD kD3D9AdapterDeviceId = 0x0001;

class IDirect3D9 final : public CD3DUnknown {
public:
    UINT GetAdapterCount() const { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, D3DFORMAT back_buffer_format,
                            BOOL windowed);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                              D3DRESOURCETYPE resource_type, D3DFORMAT format);
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality_levels);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                   D3DFORMAT render_target_format, D3DFORMAT depth_stencil_format);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    // Creates the device on pp->hDeviceWindow (or focus_window) when one is
    // given, else headless; the back buffer is pp's size (the window's
    // drawable size when 0 in a window).
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                         D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device);
};

// The Direct3D object; null when `sdk_version` is not D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

// The Direct3D runtime version the layer stands in for: 9.0c.
void D3D9GetRuntimeVersion(int* major, int* minor, char* letter);
