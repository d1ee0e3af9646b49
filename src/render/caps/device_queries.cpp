/*
 * Answers questions about display modes and optional device features, and switches alpha to
 * coverage. The mode queries share one process-wide list, enumerated at first use unless
 * SetDisplayModeList has supplied one. The feature queries read the device's capability record or
 * ask Direct3D or D3DX on each call.
 */
#include "render/caps/device_queries.h"

#include "platform/d3d9/d3d9.h"
#include "platform/image/d3dx_profile.h"
#include "render/rend_device.h"

#include <strings.h>

#include <optional>

namespace {

constexpr uint32_t kAlphaToCoverageOn = 0x314D3241;   // "A2M1"
constexpr uint32_t kAlphaToCoverageOff = 0x304D3241;  // "A2M0"

// The optional tells a list not yet made from one that is empty, so an enumeration that found
// nothing is not repeated.
std::optional<std::vector<D3DDISPLAYMODE>>& ModeList()
{
    static std::optional<std::vector<D3DDISPLAYMODE>> list;
    return list;
}

std::vector<D3DDISPLAYMODE> EnumerateModes()
{
    std::vector<D3DDISPLAYMODE> modes;
    // A temporary Direct3D object of its own, so the modes can be listed before any device exists.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return modes;
    static constexpr int kFormats[] = {PIXELFORMAT_A8R8G8B8, PIXELFORMAT_X8R8G8B8, PIXELFORMAT_R8G8B8,
                                       PIXELFORMAT_R5G6B5,   PIXELFORMAT_A1R5G5B5, PIXELFORMAT_A4R4G4B4,
                                       PIXELFORMAT_X4R4G4B4};
    // Modes are appended format by format, so the same size and rate can appear more than once
    // with different formats.
    for (int format : kFormats) {
        const D3DFORMAT d3d_format = CRendDevice::GetD3DFormat(format);
        const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, d3d_format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode;
            if (SUCCEEDED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, d3d_format, i, &mode)))
                modes.push_back(mode);
        }
    }
    d3d->Release();
    return modes;
}

// Whether D3DX names the profile the best pixel shader profile of the device (case ignored),
// decided by the shader version first.
int SupportsPixelShaderProfile(CRendDevice* device, const char* profile)
{
    const t_caps* caps = device->GetCaps();
    // Version 3 and up passes for any profile and below 2 fails, so D3DX decides only for major
    // version 2. There the match is with the single best profile, so ps_2_a and ps_2_b cannot both
    // succeed.
    if (caps->ps_major >= 3)
        return 1;
    if (caps->ps_major < 2)
        return 0;
    const char* best = D3DXGetPixelShaderProfile(device->GetD3DDevice());
    return best && strcasecmp(best, profile) == 0 ? 1 : 0;
}

} // namespace

const std::vector<D3DDISPLAYMODE>& GetDisplayModeList()
{
    std::optional<std::vector<D3DDISPLAYMODE>>& list = ModeList();
    if (!list)
        list = EnumerateModes();
    return *list;
}

// Replaces the contents behind the reference GetDisplayModeList returns, so iterators into the old
// list become invalid.
void SetDisplayModeList(std::vector<D3DDISPLAYMODE> modes)
{
    ModeList() = std::move(modes);
}

int IsDisplayModeSupported(int width, int height, int refresh, int engine_format)
{
    const D3DFORMAT format = CRendDevice::GetD3DFormat(engine_format);
    for (const D3DDISPLAYMODE& mode : GetDisplayModeList()) {
        // A refresh of 0 accepts any rate; size and format must match exactly.
        if (int(mode.Width) == width && int(mode.Height) == height && mode.Format == format &&
            (refresh == 0 || int(mode.RefreshRate) == refresh))
            return 1;
    }
    return 0;
}

// Ignores the pixel format. With 60, 75 and 85 Hz listed, asking for 75 gives 75 and asking for 70
// gives 85, the highest; a size not listed gives -1.
int GetBestRefreshRate(int width, int height, int refresh)
{
    int best = -1;
    for (const D3DDISPLAYMODE& mode : GetDisplayModeList()) {
        if (int(mode.Width) != width || int(mode.Height) != height)
            continue;
        if (int(mode.RefreshRate) == refresh)
            return refresh;
        if (int(mode.RefreshRate) > best)
            best = int(mode.RefreshRate);
    }
    return best;
}

int SupportsVertexShader3(CRendDevice* device)
{
    return device->GetCaps()->vs_major > 2 ? 1 : 0;
}

int SupportsInstancingFormat(CRendDevice* device)
{
    IDirect3DDevice9* d3d_device = device->GetD3DDevice();
    IDirect3D9* d3d = nullptr;
    if (!d3d_device || FAILED(d3d_device->GetDirect3D(&d3d)))
        return 0;
    const HRESULT hr = d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                              D3DRTYPE_SURFACE, D3DFMT_INST);
    // GetDirect3D added a reference, which must be given back here.
    d3d->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}

int IsDebugRuntime()
{
    return 0;
}

int SupportsPixelShader2b(CRendDevice* device)
{
    return SupportsPixelShaderProfile(device, "ps_2_b");
}

int SupportsPixelShader2a(CRendDevice* device)
{
    return SupportsPixelShaderProfile(device, "ps_2_a");
}

void AlphaToCoverageOn(CRendDevice* device, int flag)
{
    // Direct3D's point-size state carries the code here. A flag of 0 still pushes a value, so each
    // call needs one matching AlphaToCoverageOff to pop it.
    device->PushRenderState(RENDERSTATE_POINTSIZE, flag ? kAlphaToCoverageOn : kAlphaToCoverageOff);
}

void AlphaToCoverageOff(CRendDevice* device)
{
    device->PopRenderState(RENDERSTATE_POINTSIZE);
}
