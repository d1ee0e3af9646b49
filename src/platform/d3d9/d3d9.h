// The Direct3D 9 stand-in on OpenGL: the Direct3D object (one adapter, its
// identity, display modes, format and capability answers) and its entry
// point. Include this header for the whole layer.
//
// How the layer is laid out (src/platform/d3d9/):
//   d3d9_types.h, d3d9_caps.h, d3d9_state_types.h  Direct3D's declarations, our own
//   d3d_format.h          the format table: sizes, channels, GL stand-ins
//   d3d9_conventions.h    where Direct3D's conventions meet GL's (rows, pixel
//                         centres, depth range, matrices, winding)
//   d3d9_context.h        the GL context: SDL window or EGL surfaceless
//   d3d9_gl_probe.h       what the GL implementation offers, measured once
//   d3d9_adapter.cpp      this header's IDirect3D9: modes, checks, caps
//   d3d9_device.h         IDirect3DDevice9: swap chain, targets, copies, draws
//   d3d9_state.h          the state model, with Direct3D's defaults
//   d3d9_state_block.h    state blocks: recorded, applied, captured
//   d3d9_device_state.cpp the device's Set/Get calls and state blocks
//   d3d9_device_draw.cpp  the draw calls
//   d3d9_vertex_input.h   FVF codes and vertex declarations as elements
//   d3d9_pipeline.h       the draw path: state to GL, the program cache
//   d3d9_raster_state.h   the GL raster state of a draw, set where it changed
//   d3d9_ffp.h            the fixed-function key, its uniforms; the GLSL
//                         generator is d3d9_ffp_shader_gen.cpp
//   d3d9_shader.h         shaders (GLSL), declarations, their conventions
//   d3d9_resource.h       reference counting and the resource base
//   d3d9_buffer.h         vertex and index buffers
//   d3d9_texture.h        surfaces, textures and cube textures
//   d3d9_query.h          occlusion and event queries
// Not carried out (the engine does not use them): vertex blending
// (D3DRS_VERTEXBLEND), stream frequencies, sphere-map coordinates beyond a
// plain normal mapping, sRGB reads and writes, fog after pixel shaders,
// D3DSBT_PIXELSTATE and D3DSBT_VERTEXSTATE blocks.
// Beyond Direct3D: the device's own back buffer and automatic depth-stencil
// surface lock read-only (the render device reads them back).
// Lifetime: Release as in Direct3D; every resource holds its device. A
// device never loses itself on GL; IDirect3DDevice9::SimulateDeviceLoss lets
// tests walk the lost-device path.
#pragma once

#include "platform/d3d9/d3d9_buffer.h"
#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_query.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_state_block.h"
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
