/*
 * Answers hardware questions by reading the primary adapter's identifier once and by trying to
 * create small textures. GetGPUIds fills the two cached ids; IsNvidiaGPU, IsAtiGPU and, through
 * them, DetectDepthTextureFormat and IsNullRenderTargetSupported read that cache, so GetGPUIds
 * must succeed first. The format probes share CanCreate, which keeps no texture, while the two
 * depth-texture creators share CreateDepthStencil, which hands its texture to the caller. The
 * Fetch4 pair works through the render device's sampler-state stack instead.
 */
#include "render/gpuid/device_id.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "platform/image/d3dx_texture.h"
#include "render/rend_device.h"

#include <cctype>

namespace {

constexpr const char* kDeviceIdSource = "device_id";
constexpr uint32_t kFetch4On = MakeFourCC('G', 'E', 'T', '4');
constexpr uint32_t kFetch4Off = MakeFourCC('G', 'E', 'T', '1');

// The adapter ids once read; -1 before.
int32_t g_device_id = -1;
int32_t g_vendor_id = -1;

// Whether a texture of the kind can be made on the device (made and released at once).
bool CanCreate(IDirect3DDevice9* device, int size, DWORD usage, D3DFORMAT format, bool through_d3dx)
{
    // Starts null so that the release is skipped when creation fails and leaves no texture.
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr =
        through_d3dx ? D3DXCreateTexture(device, UINT(size), UINT(size), 1, usage, format, D3DPOOL_DEFAULT, &texture)
                     : device->CreateTexture(UINT(size), UINT(size), 1, usage, format, D3DPOOL_DEFAULT, &texture);
    SafeRelease(texture);
    return SUCCEEDED(hr);
}

// The caller owns the returned reference. The texture lives in the default pool, so it must be
// released before the Direct3D device can be reset.
IDirect3DTexture9* CreateDepthStencil(CRendDevice* device, int width, int height, D3DFORMAT format)
{
    IDirect3DDevice9* d3d_device = device->GetD3DDevice();
    IDirect3DTexture9* texture = nullptr;
    if (!d3d_device)
        return nullptr;
    if (FAILED(d3d_device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT,
                                         &texture))) {
        SafeRelease(texture);
        return nullptr;
    }
    return texture;
}

} // namespace

// The letter passes through unsigned char because tolower is undefined for negative char values;
// 'C' becomes 'c' and a space stays a space.
int QueryDirectXVersion(int* major, int* minor, char* letter)
{
    *major = 0;
    *minor = 0;
    *letter = ' ';
    D3D9GetRuntimeVersion(major, minor, letter);
    *letter = char(std::tolower(static_cast<unsigned char>(*letter)));
    return 0;
}

int GetGPUIds(int32_t* device_id, int32_t* vendor_id)
{
    // The cache counts as unread only while both ids are -1. They are stored together after
    // success, so a failed call leaves the outputs untouched and the next call tries again.
    if (g_device_id == -1 && g_vendor_id == -1) {
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return 0;
        D3DADAPTER_IDENTIFIER9 identifier = {};
        const HRESULT hr = d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
        // The identifier is already copied into the local record, so the object is released before
        // the result is checked, which covers both outcomes.
        d3d->Release();
        if (FAILED(hr))
            return 0;
        g_device_id = int32_t(identifier.DeviceId);
        g_vendor_id = int32_t(identifier.VendorId);
    }
    *device_id = g_device_id;
    *vendor_id = g_vendor_id;
    return 1;
}

bool IsNvidiaGPUIds(int32_t device_id, int32_t vendor_id)
{
    // For example, 0x12D2 with device 0x19 matches, but with device 0x20 it does not.
    return vendor_id == kVendorNvidia || (vendor_id == kVendorNvidiaLegacy && (device_id == 0x18 || device_id == 0x19));
}

bool IsAtiGPUIds(int32_t, int32_t vendor_id)
{
    return vendor_id == kVendorAti;
}

bool IsNvidiaGPU()
{
    if (g_device_id == -1 && g_vendor_id == -1)
        AssertFailed(kDeviceIdSource, __LINE__);
    return IsNvidiaGPUIds(g_device_id, g_vendor_id);
}

bool IsAtiGPU()
{
    if (g_device_id == -1 && g_vendor_id == -1)
        AssertFailed(kDeviceIdSource, __LINE__);
    return IsAtiGPUIds(g_device_id, g_vendor_id);
}

int ProbeDepthTextureFormats(CRendDevice* device, int* d16, int* d24s8)
{
    // Without a Direct3D device both answers are 0, yet the result is still 1.
    IDirect3DDevice9* d3d_device = device->GetD3DDevice();
    *d24s8 = d3d_device && CanCreate(d3d_device, 64, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, true) ? 1 : 0;
    *d16 = d3d_device && CanCreate(d3d_device, 64, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, true) ? 1 : 0;
    return 1;
}

int DetectDepthTextureFormat(CRendDevice* device, int* df16, int* df24)
{
    *df16 = *df24 = 0;
    // The vendor test runs first, so the ids must be cached even on hardware below pixel shader
    // 2.0.
    if (IsNvidiaGPU() || device->GetCaps()->ps_major < 2)
        return 1;
    IDirect3DDevice9* d3d_device = device->GetD3DDevice();
    if (!d3d_device)
        return 1;
    *df16 = CanCreate(d3d_device, 32, D3DUSAGE_DEPTHSTENCIL, D3DFMT_DF16, false) ? 1 : 0;
    *df24 = CanCreate(d3d_device, 32, D3DUSAGE_DEPTHSTENCIL, D3DFMT_DF24, false) ? 1 : 0;
    return 1;
}

int SupportsDF24(CRendDevice* device)
{
    int df16 = 0, df24 = 0;
    DetectDepthTextureFormat(device, &df16, &df24);
    return df24;
}

int IsNullRenderTargetSupported(CRendDevice* device)
{
    if (IsAtiGPU()) {
        int df16 = 0, df24 = 0;
        DetectDepthTextureFormat(device, &df16, &df24);
        return 1;
    }
    // Other vendors must pass a real creation test; without a Direct3D device the answer is 0.
    IDirect3DDevice9* d3d_device = device->GetD3DDevice();
    return d3d_device && CanCreate(d3d_device, 32, D3DUSAGE_RENDERTARGET, D3DFMT_NULL_RT, false) ? 1 : 0;
}

IDirect3DTexture9* CreateDepthTexture(CRendDevice* device, int width, int height, int depth24)
{
    return CreateDepthStencil(device, width, height, depth24 ? D3DFMT_D24S8 : D3DFMT_D16);
}

IDirect3DTexture9* CreateFourccDepthTexture(CRendDevice* device, int width, int height, int depth24)
{
    return CreateDepthStencil(device, width, height, depth24 ? D3DFMT_DF24 : D3DFMT_DF16);
}

int PushFetch4State(CRendDevice* device, int sampler, int on)
{
    // The code travels as the value of the LOD-bias state. Each sampler and kind has four save
    // slots, so pushes need matching pops.
    return device->PushSamplerState(sampler, SAMPLER_MIPMAPLODBIAS, on ? kFetch4On : kFetch4Off);
}

int PopFetch4State(CRendDevice* device, int sampler)
{
    return device->PopSamplerState(sampler, SAMPLER_MIPMAPLODBIAS);
}
