// The Direct3D texture and surface calls that the occlusion culling, the
// shadow system, the light maps and the sky make through the render device:
// system-memory surfaces, managed and cube textures with their locks,
// render-target textures, pushing and popping render targets, saving
// surfaces as DDS files. Formats are engine pixel formats; results are
// null, 0 or false on failure.
#pragma once

#include "platform/d3d9/d3d9_types.h"

class CRendDevice;
class IDirect3DBaseTexture9;
class IDirect3DCubeTexture9;
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;
class CD3DUnknown;

// A one-level system-memory texture and its level-0 surface.
struct t_sysmem_surface {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    int width = 0, height = 0;
    int format = 0;  // engine pixel format
};

// Made with D3DX; free it with DxSurfaceFree.
t_sysmem_surface* DxCreateSysMemSurface(int width, int height, int engine_format, IDirect3DDevice9* device);
IDirect3DSurface9* DxSurfaceGetSurface(t_sysmem_surface* record);
void DxSurfaceFree(t_sysmem_surface* record);
// read_only adds READONLY and NO_DIRTY_UPDATE, discard adds DISCARD → 1 with the pointer and pitch.
int DxSurfaceLock(t_sysmem_surface* record, void** bits, int* pitch, int read_only, int discard);
int DxSurfaceUnlock(t_sysmem_surface* record);

// A managed-pool texture with `levels` levels and no usage.
IDirect3DTexture9* DxCreateManagedTexture(int width, int height, int engine_format, IDirect3DDevice9* device,
                                          int levels);
// The level's surface with a reference, or null.
IDirect3DSurface9* DxGetSurfaceLevel(IDirect3DTexture9* texture, int level);
int DxGetLevelSize(IDirect3DTexture9* texture, int level, int* width, int* height);
// read_only adds READONLY, discard adds DISCARD.
int DxLockTextureLevel(IDirect3DTexture9* texture, int level, void** bits, int* pitch, int read_only, int discard);
int DxUnlockTextureLevel(IDirect3DTexture9* texture, int level);

// A one-level managed cube texture made with D3DX.
IDirect3DCubeTexture9* DxCreateCubeTexture(int edge, int engine_format, IDirect3DDevice9* device);
// Locks level 0 of face 0-5 (+X, -X, +Y, -Y, +Z, -Z); flags as DxLockTextureLevel.
int DxLockCubeFace(IDirect3DCubeTexture9* cube, int face, void** bits, int* pitch, int read_only, int discard);
int DxUnlockCubeFace(IDirect3DCubeTexture9* cube, int face);

// A one-level render-target texture in the default pool, made with D3DX.
IDirect3DTexture9* DxCreateRenderTargetTexture(IDirect3DDevice9* device, int width, int height, int engine_format);
// CRendDevice::PushRenderTarget and PopRenderTarget.
int DxPushRenderTarget(CRendDevice* device, int index, IDirect3DSurface9* color, IDirect3DSurface9* depth,
                       IDirect3DSurface9** saved_color, IDirect3DSurface9** saved_depth);
int DxPopRenderTarget(CRendDevice* device, int index, IDirect3DSurface9* saved_color, IDirect3DSurface9* saved_depth);

// Saves the whole surface, or a rectangle of it, as a DDS file at the host path → true on success.
bool DxSaveSurfaceDDS(IDirect3DSurface9* surface, const char* path);
bool DxSaveSurfaceRectDDS(IDirect3DSurface9* surface, const char* path, int left, int top, int right, int bottom);

// Releases the object → what its Release answers; the second form → 1.
UINT DxRelease(CD3DUnknown* object);
int DxReleaseObject(CD3DUnknown* object);
