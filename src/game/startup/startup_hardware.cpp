/*
 * Answers the start-up checks from the real machine, through the CPU detection, the adapter id
 * query and trial textures on the Direct3D device. A format counts as supported when creating a
 * small texture of it succeeds.
 */
#include "game/startup/startup_hardware.h"

#include "foundation/os/cpu.h"
#include "platform/d3d9/d3d9.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"

namespace {

// Whether a texture of the size, usage and format can be made on the device (it is released at once).
int CanCreateTexture(CRendDevice* device, UINT size, DWORD usage, D3DFORMAT format)
{
    IDirect3DDevice9* d3d = device ? device->GetD3DDevice() : nullptr;
    IDirect3DTexture9* texture = nullptr;
    // Without a device the answer is 0. A failed creation leaves nothing to release.
    if (!d3d || FAILED(d3d->CreateTexture(size, size, 1, usage, format, D3DPOOL_DEFAULT, &texture)))
        return 0;
    texture->Release();
    return 1;
}

}  // namespace

void CStartupHardware::QueryDirectXVersion(int* major, int* minor, char* letter)
{
    ::QueryDirectXVersion(major, minor, letter);
}

uint32_t CStartupHardware::GetCpuFeatures()
{
    // Detection must run before the read, since the feature bits are taken from a global.
    DetectCpuFeatures();
    return g_cpu_features;
}

int CStartupHardware::GetGPUIds(uint32_t* device_id, uint32_t* vendor_id)
{
    // Read into locals first, so the caller's values change only on success.
    int32_t device = 0, vendor = 0;
    if (!::GetGPUIds(&device, &vendor))
        return 0;
    *device_id = uint32_t(device);
    *vendor_id = uint32_t(vendor);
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
