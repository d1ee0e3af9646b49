/*
 * Builds a tree of adapters, device types and format combinations by asking IDirect3D9 about
 * candidates from fixed tables and keeping what passes both the driver's answer and the configured
 * minimums. Control runs from Enumerate down to the Build functions, which fill one combination at
 * a time. A level that ends up with no children is deleted instead of being added, so every
 * adapter in the list has a device and every device has a combination. The limits, flags and
 * confirm function must therefore be set before Enumerate is called.
 */
#include "render/framework/dx_enumeration.h"

#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

// The bit counts stand beside each format so that the minimums can be tested without asking the
// driver.
struct t_depth_format {
    D3DFORMAT format;
    int depth_bits, stencil_bits;
};
constexpr t_depth_format kDepthFormats[] = {{D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},   {D3DFMT_D24X8, 24, 0},
                                            {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0}};

} // namespace

// A pure device is requested together with hardware vertex processing, because Direct3D does not
// accept the pure flag without it. Any value outside the listed kinds gives software processing.
DWORD DXVertexProcessingFlags(int kind)
{
    switch (kind) {
    case VP_MIXED: return D3DCREATE_MIXED_VERTEXPROCESSING;
    case VP_HARDWARE: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case VP_PURE_HARDWARE: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
}

// Gives the narrowest colour channel, so R5G6B5 counts as 5 although green has 6 bits. An unlisted
// format gives 0 and fails any positive minimum.
int DXColorChannelBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 10;
    default: return 0;
    }
}

// Formats with an X channel, such as X8R8G8B8, fall to the default and count as having no alpha.
int DXAlphaChannelBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
    }
}

void SortDisplayModes(CDXValues<D3DDISPLAYMODE>& modes)
{
    // Fewer than two modes need no sorting, and leaving here also keeps modes[0] from
    // dereferencing null on an empty list.
    if (modes.GetSize() < 2)
        return;
    // The values lie contiguously in the array's storage, so a plain pointer range can be sorted
    // in place. For one size and format, 60 Hz comes before 75 Hz.
    D3DDISPLAYMODE* first = &modes[0];
    std::sort(first, first + modes.GetSize(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return std::tie(a.Width, a.Height, a.Format, a.RefreshRate) <
               std::tie(b.Width, b.Height, b.Format, b.RefreshRate);
    });
}

HRESULT CDXEnumeration::Enumerate(IDirect3D9* d3d_object)
{
    d3d = d3d_object;
    // Frees the records of an earlier run, so pointers taken from them do not survive a second
    // call.
    adapters.DeleteAll();
    if (!desktop_mode)
        desktop_mode = [object = d3d_object](UINT adapter, D3DDISPLAYMODE* mode) {
            return object->GetAdapterDisplayMode(adapter, mode);
        };
    for (UINT ordinal = 0; ordinal < d3d->GetAdapterCount(); ++ordinal) {
        auto* adapter = new t_dx_adapter_info;
        adapter->adapter = ordinal;
        d3d->GetAdapterIdentifier(ordinal, 0, &adapter->identifier);
        // Collects the distinct formats of the modes that are kept. Thirty accepted X8R8G8B8 modes
        // leave one entry here, and only these formats are tried when combinations are built.
        CDXValues<D3DFORMAT> used_formats;
        for (D3DFORMAT format : kAdapterFormats) {
            const UINT count = d3d->GetAdapterModeCount(ordinal, format);
            for (UINT index = 0; index < count; ++index) {
                D3DDISPLAYMODE mode;
                if (FAILED(d3d->EnumAdapterModes(ordinal, format, index, &mode)))
                    continue;
                // With the default limits a 640x480 mode in R5G6B5 passes, while 640x400 is
                // dropped for its height. If no mode passes, the format list stays empty and the
                // adapter is dropped below, for windowed use too.
                if (mode.Width < min_fullscreen_width || mode.Height < min_fullscreen_height ||
                    DXColorChannelBits(mode.Format) < min_color_bits)
                    continue;
                adapter->modes.Add(mode);
                if (!used_formats.Contains(mode.Format))
                    used_formats.Add(mode.Format);
            }
        }
        // Modes were gathered one format after another, so sizes are interleaved until this sort.
        SortDisplayModes(adapter->modes);
        EnumerateDevices(adapter, used_formats);
        if (adapter->devices.GetSize() == 0)
            delete adapter;
        else
            adapters.Add(adapter);
    }
    return adapters.GetSize() ? S_OK : kDXAppErrorNoCompatibleDevices;
}

// Tries each device type in table order; a type whose capabilities cannot be read is skipped
// without ending the enumeration.
void CDXEnumeration::EnumerateDevices(t_dx_adapter_info* adapter, const CDXValues<D3DFORMAT>& adapter_formats)
{
    for (D3DDEVTYPE type : kDeviceTypes) {
        auto* device = new t_dx_device_info;
        device->adapter = adapter->adapter;
        device->device_type = type;
        if (FAILED(d3d->GetDeviceCaps(adapter->adapter, type, &device->caps))) {
            delete device;
            continue;
        }
        EnumerateCombos(device, adapter_formats);
        // The device is owned by this function until Add takes it over, so the empty case has to
        // delete it here.
        if (device->combos.GetSize() == 0)
            delete device;
        else
            adapter->devices.Add(device);
    }
}

// Tests every pairing of kept adapter format, back-buffer format and windowed flag: two adapter
// formats make up to 2 * 6 * 2 = 24 candidates. A candidate becomes a record only after the driver
// accepts it, and is deleted again if a required list stays empty.
void CDXEnumeration::EnumerateCombos(t_dx_device_info* device, const CDXValues<D3DFORMAT>& adapter_formats)
{
    for (int i = 0; i < adapter_formats.GetSize(); ++i) {
        for (D3DFORMAT back_buffer : kBackBufferFormats) {
            if (DXAlphaChannelBits(back_buffer) < min_alpha_bits)
                continue;
            for (bool windowed : {false, true}) {
                // Setting both requirements rules out both passes, so no combination is made and
                // Enumerate reports no compatible device.
                if ((!windowed && requires_windowed) || (windowed && requires_fullscreen))
                    continue;
                if (FAILED(d3d->CheckDeviceType(device->adapter, device->device_type, adapter_formats[i], back_buffer,
                                                windowed)))
                    continue;
                auto* combo = new t_dx_device_combo;
                combo->adapter = device->adapter;
                combo->device_type = device->device_type;
                combo->adapter_format = adapter_formats[i];
                combo->back_buffer_format = back_buffer;
                combo->windowed = windowed;
                // Depth formats are looked up only when a depth buffer is wanted; otherwise their
                // list stays empty and does not disqualify the combination.
                if ((uses_depth_buffer && !BuildDepthFormats(combo)) || !BuildMultisampleTypes(combo)) {
                    delete combo;
                    continue;
                }
                // Needs the depth and multisample lists filled above, as it checks their cross
                // product; with no depth formats it adds nothing.
                BuildConflicts(combo);
                if (!BuildVertexProcessing(*device, combo)) {
                    delete combo;
                    continue;
                }
                BuildPresentIntervals(*device, combo);
                device->combos.Add(combo);
            }
        }
    }
}

bool CDXEnumeration::BuildDepthFormats(t_dx_device_combo* combo)
{
    for (const t_depth_format& depth : kDepthFormats) {
        // With the default minimums of 15 and 0 all six formats go on to the driver checks; a
        // stencil minimum of 8 leaves only D24S8.
        if (depth.depth_bits < min_depth_bits || depth.stencil_bits < min_stencil_bits)
            continue;
        // Two separate questions: whether the format exists as a depth-stencil surface in this
        // adapter format, and whether it can be paired with this back buffer.
        if (SUCCEEDED(d3d->CheckDeviceFormat(combo->adapter, combo->device_type, combo->adapter_format,
                                             D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth.format)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(combo->adapter, combo->device_type, combo->adapter_format,
                                                  combo->back_buffer_format, depth.format)))
            combo->depth_formats.Add(depth.format);
    }
    return combo->depth_formats.GetSize() > 0;
}

bool CDXEnumeration::BuildMultisampleTypes(t_dx_device_combo* combo)
{
    // Runs through the consecutive enum values, including the non-maskable type between none and
    // two samples.
    for (uint32_t type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type) {
        DWORD levels = 0;
        if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(combo->adapter, combo->device_type, combo->back_buffer_format,
                                                      combo->windowed, D3DMULTISAMPLE_TYPE(type), &levels))) {
            // Type and level count are added together so that the same index addresses both lists.
            combo->multisample_types.Add(D3DMULTISAMPLE_TYPE(type));
            combo->multisample_qualities.Add(levels);
        }
    }
    return combo->multisample_types.GetSize() > 0;
}

void CDXEnumeration::BuildConflicts(t_dx_device_combo* combo)
{
    for (int d = 0; d < combo->depth_formats.GetSize(); ++d) {
        for (int m = 0; m < combo->multisample_types.GetSize(); ++m) {
            const t_dx_ds_ms_conflict pair = {combo->depth_formats[d], combo->multisample_types[m]};
            // The types were accepted for the back buffer only; the depth surface must support the
            // same sample type, so it is asked separately and a refusal is recorded as a conflict.
            // The level count is not needed, hence the null.
            if (FAILED(d3d->CheckDeviceMultiSampleType(combo->adapter, combo->device_type, pair.depth_format,
                                                       combo->windowed, pair.multisample, nullptr)))
                combo->conflicts.Add(pair);
        }
    }
}

// Offers the kinds from fastest hardware path to software, so the list's order is pure hardware,
// hardware, mixed, software. Without a confirm function software is always accepted; the result is
// false only when confirm turns down every kind offered.
bool CDXEnumeration::BuildVertexProcessing(const t_dx_device_info& device, t_dx_device_combo* combo)
{
    auto accept = [&](int kind) {
        if (!confirm || confirm(device.caps, DXVertexProcessingFlags(kind), combo->adapter_format,
                                combo->back_buffer_format))
            combo->vertex_processing.Add(kind);
    };
    if (device.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if (device.caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
            accept(VP_PURE_HARDWARE);
        accept(VP_HARDWARE);
        if (uses_mixed_vertex_processing)
            accept(VP_MIXED);
    }
    accept(VP_SOFTWARE);
    return combo->vertex_processing.GetSize() > 0;
}

void CDXEnumeration::BuildPresentIntervals(const t_dx_device_info& device, t_dx_device_combo* combo)
{
    static constexpr UINT kIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                          D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                          D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};
    for (UINT interval : kIntervals) {
        // Intervals of two or more frames are withheld from windowed combinations, even if the
        // capabilities list them.
        const bool several_frames = interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                                    interval == D3DPRESENT_INTERVAL_FOUR;
        // D3DPRESENT_INTERVAL_DEFAULT is zero, so the mask test could never find it; it is
        // accepted by name, which also keeps the list from being empty.
        if (interval == D3DPRESENT_INTERVAL_DEFAULT ||
            ((device.caps.PresentationIntervals & interval) && !(combo->windowed && several_frames)))
            combo->present_intervals.Add(interval);
    }
}
