#include "game/startup/startup_hardware.h"

#include <cctype>

#include "foundation/os/cpu.h"
#include "platform/d3d9/d3d9.h"
#include "render/rend_device.h"

namespace {

// Whether a texture of the size, usage and format can be made on the device (it is released at once).
int CanCreateTexture(CRendDevice* device, UINT size, DWORD usage, D3DFORMAT format)
{
    IDirect3DDevice9* d3d = device ? device->GetD3DDevice() : nullptr;
    IDirect3DTexture9* texture = nullptr;
    if (!d3d || FAILED(d3d->CreateTexture(size, size, 1, usage, format, D3DPOOL_DEFAULT, &texture)))
        return 0;
    texture->Release();
    return 1;
}

}  // namespace

bool IsNvidiaAdapter(uint32_t device_id, uint32_t vendor_id)
{
    return vendor_id == kVendorNvidia || (vendor_id == kVendorNvidiaAlt && (device_id == 0x18 || device_id == 0x19));
}

bool IsAtiAdapter(uint32_t, uint32_t vendor_id)
{
    return vendor_id == kVendorAti;
}

void CStartupHardware::QueryDirectXVersion(int* major, int* minor, char* letter)
{
    D3D9GetRuntimeVersion(major, minor, letter);
    *letter = char(std::tolower(static_cast<unsigned char>(*letter)));
}

uint32_t CStartupHardware::GetCpuFeatures()
{
    DetectCpuFeatures();
    return g_cpu_features;
}

int CStartupHardware::GetGPUIds(uint32_t* device_id, uint32_t* vendor_id)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return 0;
    D3DADAPTER_IDENTIFIER9 identifier;
    const bool ok = SUCCEEDED(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier));
    d3d->Release();
    if (!ok)
        return 0;
    *device_id = identifier.DeviceId;
    *vendor_id = identifier.VendorId;
    return 1;
}

void CStartupHardware::ProbeDepthTextureFormats(CRendDevice* device, int* d16, int* d24s8)
{
    *d24s8 = CanCreateTexture(device, 64, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8);
    *d16 = CanCreateTexture(device, 64, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16);
}

int CStartupHardware::IsNullRenderTargetSupported(CRendDevice* device)
{
    return CanCreateTexture(device, 32, D3DUSAGE_RENDERTARGET, D3DFMT_NULL_RT);
}
