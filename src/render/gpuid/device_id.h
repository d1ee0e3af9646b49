// What the engine asks about the graphics hardware and the Direct3D
// installation, before and after the render device exists: the DirectX
// version, the primary adapter's PCI vendor and device ids, and whether the
// adapter makes the special depth, depth-texture and null render-target
// formats that the shadow system and the start-up checks rely on.
//
// The version and the ids come from the Direct3D layer (9.0 'c'; the
// adapter identifier, read once and cached for the process). The probes make
// their textures on the render device's Direct3D device and release them at
// once. Main thread only.
#pragma once

#include <cstdint>

class CRendDevice;
class IDirect3DTexture9;

// PCI vendors the engine names.
constexpr int32_t kVendorNvidia = 0x10DE;
constexpr int32_t kVendorNvidiaLegacy = 0x12D2;  // NVIDIA with devices 0x18 and 0x19
constexpr int32_t kVendorAti = 0x1002;

// The installed DirectX version: major, minor and a lower-case letter (a space without one) → 0.
int QueryDirectXVersion(int* major, int* minor, char* letter);

// The primary adapter's device and vendor ids, read on the first call and cached → 1; 0 (cache left
// unset) when the Direct3D object cannot be made.
int GetGPUIds(int32_t* device_id, int32_t* vendor_id);
// Vendor 0x10DE, or 0x12D2 with device 0x18 or 0x19.
bool IsNvidiaGPUIds(int32_t device_id, int32_t vendor_id);
// Vendor 0x1002 (the device is not looked at).
bool IsAtiGPUIds(int32_t device_id, int32_t vendor_id);
// The same for the cached ids; before GetGPUIds has read them an internal error.
bool IsNvidiaGPU();
bool IsAtiGPU();

// Whether 64 x 64 depth-stencil textures of D16 and D24S8 can be made → 1.
int ProbeDepthTextureFormats(CRendDevice* device, int* d16, int* d24s8);
// Whether 32 x 32 depth-stencil textures of the formats "DF16" and "DF24" can be made → 1; both 0
// without trying on NVIDIA hardware and below pixel shader 2.0.
int DetectDepthTextureFormat(CRendDevice* device, int* df16, int* df24);
int SupportsDF24(CRendDevice* device);
// Whether a "NULL" render-target texture can be made; ATI hardware answers yes (after
// DetectDepthTextureFormat).
int IsNullRenderTargetSupported(CRendDevice* device);
// A depth-stencil texture of the size, D24S8 (24-bit flag) or D16, respectively "DF24" or "DF16";
// null when it cannot be made.
IDirect3DTexture9* CreateDepthTexture(CRendDevice* device, int width, int height, int depth24);
IDirect3DTexture9* CreateFourccDepthTexture(CRendDevice* device, int width, int height, int depth24);

// Pushes the sampler's SAMPLER_MIPMAPLODBIAS with the four-character code that switches the
// vendor's four-sample fetch on ("GET4") or off ("GET1") → the push's result; the pop restores it.
int PushFetch4State(CRendDevice* device, int sampler, int on);
int PopFetch4State(CRendDevice* device, int sampler);

// Releases the interface unless it is null.
template <class T>
void SafeRelease(T* object)
{
    if (object)
        object->Release();
}
