// The device enumeration of the Direct3D framework: every adapter, its
// display modes and the device types and format combinations it offers,
// read from IDirect3D9 once when the framework is created. The records are
// plain data so that the mode sort and the start-setting picks
// (dx_settings.h) can also run over records a test builds itself.
#pragma once

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/d3d9_types.h"
#include "render/framework/dx_array.h"

#include <functional>

class IDirect3D9;

// The framework's own failures (negative, distinct).
constexpr HRESULT kDXAppErrorNoDirect3D = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT kDXAppErrorNoCompatibleDevices = static_cast<HRESULT>(0x82000003u);
constexpr HRESULT kDXAppErrorNullReference = static_cast<HRESULT>(0x82000009u);
constexpr HRESULT kDXAppErrorMediaNotFound = static_cast<HRESULT>(0x8200000Bu);

// Vertex-processing kinds of a device combination.
enum EDXVertexProcessing { VP_SOFTWARE = 0, VP_MIXED = 1, VP_HARDWARE = 2, VP_PURE_HARDWARE = 3 };

// The Direct3D creation flags of a vertex-processing kind.
DWORD DXVertexProcessingFlags(int kind);

// Bits of the colour channels and of the alpha channel of a back-buffer or display format.
int DXColorChannelBits(D3DFORMAT format);
int DXAlphaChannelBits(D3DFORMAT format);

// Sorts display modes ascending by width, then height, then format value, then refresh rate.
void SortDisplayModes(CDXValues<D3DDISPLAYMODE>& modes);

// A depth-stencil format that cannot be used with a multisample type.
struct t_dx_ds_ms_conflict {
    D3DFORMAT depth_format;
    D3DMULTISAMPLE_TYPE multisample;
};

// One usable combination of adapter format, back-buffer format and windowed flag.
struct t_dx_device_combo {
    UINT adapter = 0;
    D3DDEVTYPE device_type = D3DDEVTYPE_HAL;
    D3DFORMAT adapter_format = D3DFMT_UNKNOWN;
    D3DFORMAT back_buffer_format = D3DFMT_UNKNOWN;
    bool windowed = false;
    CDXValues<D3DFORMAT> depth_formats;
    CDXValues<D3DMULTISAMPLE_TYPE> multisample_types;
    CDXValues<DWORD> multisample_qualities;  // level count of each type, same order
    CDXValues<t_dx_ds_ms_conflict> conflicts;
    CDXValues<int> vertex_processing;        // EDXVertexProcessing kinds
    CDXValues<UINT> present_intervals;
};

// One device type of an adapter with its capabilities and combinations.
struct t_dx_device_info {
    UINT adapter = 0;
    D3DDEVTYPE device_type = D3DDEVTYPE_HAL;
    D3DCAPS9 caps = {};
    CDXOwnedList<t_dx_device_combo> combos;
};

// One adapter: its identity, its kept display modes (sorted) and its device types.
struct t_dx_adapter_info {
    UINT adapter = 0;
    D3DADAPTER_IDENTIFIER9 identifier = {};
    CDXValues<D3DDISPLAYMODE> modes;
    CDXOwnedList<t_dx_device_info> devices;
};

class CDXEnumeration {
public:
    // Asked of every vertex-processing kind of a combination: (capabilities, creation flags,
    // adapter format, back-buffer format) → whether the kind is accepted.
    using ConfirmFunction = std::function<bool(const D3DCAPS9&, DWORD, D3DFORMAT, D3DFORMAT)>;
    // The current desktop mode of an adapter → S_OK, or a failure.
    using DesktopFunction = std::function<HRESULT(UINT, D3DDISPLAYMODE*)>;

    // Reads everything from the Direct3D object (held, not owned) → S_OK, or
    // kDXAppErrorNoCompatibleDevices when no adapter offers anything usable. Sets the desktop function to
    // the Direct3D object's unless one was set.
    HRESULT Enumerate(IDirect3D9* d3d);

    IDirect3D9* d3d = nullptr;
    CDXOwnedList<t_dx_adapter_info> adapters;
    UINT min_fullscreen_width = 640, min_fullscreen_height = 480;
    int min_color_bits = 5, min_alpha_bits = 0;
    int min_depth_bits = 15, min_stencil_bits = 0;
    bool uses_depth_buffer = false, uses_mixed_vertex_processing = false;
    bool requires_windowed = false, requires_fullscreen = false;
    ConfirmFunction confirm;  // none: every kind is accepted
    DesktopFunction desktop_mode;

private:
    void EnumerateDevices(t_dx_adapter_info* adapter, const CDXValues<D3DFORMAT>& adapter_formats);
    void EnumerateCombos(t_dx_device_info* device, const CDXValues<D3DFORMAT>& adapter_formats);
    bool BuildDepthFormats(t_dx_device_combo* combo);
    bool BuildMultisampleTypes(t_dx_device_combo* combo);
    void BuildConflicts(t_dx_device_combo* combo);
    bool BuildVertexProcessing(const t_dx_device_info& device, t_dx_device_combo* combo);
    void BuildPresentIntervals(const t_dx_device_info& device, t_dx_device_combo* combo);
};
