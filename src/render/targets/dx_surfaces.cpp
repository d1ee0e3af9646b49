/*
 * Makes Direct3D 9 textures and surfaces, locks, saves and releases them, and turns failed
 * HRESULTs into null, 0 or false. Engine formats go through CRendDevice::GetD3DFormat on creation.
 * The three lock functions build their flags with LockFlags and report through Locked; a
 * successful lock needs its matching unlock. What is created belongs to the caller, who gives it
 * back with DxSurfaceFree for a t_sysmem_surface and with DxRelease or DxReleaseObject otherwise.
 */
#include "render/targets/dx_surfaces.h"

#include "platform/d3d9/d3d9.h"
#include "platform/image/d3dx_texture.h"
#include "render/rend_device.h"

namespace {

// The caller supplies the read-only flags because they differ: the system-memory lock adds
// D3DLOCK_NO_DIRTY_UPDATE, the texture-level and cube-face locks do not.
DWORD LockFlags(int read_only, int discard, DWORD read_only_flags)
{
    return (read_only ? read_only_flags : 0) | (discard ? D3DLOCK_DISCARD : 0);
}

// Reads the rectangle only after success, since a null handle leaves it unfilled. On failure *bits
// becomes null and *pitch keeps its old value.
int Locked(HRESULT hr, const D3DLOCKED_RECT& locked, void** bits, int* pitch)
{
    if (FAILED(hr)) {
        *bits = nullptr;
        return 0;
    }
    *bits = locked.pBits;
    *pitch = locked.Pitch;
    return 1;
}

} // namespace

t_sysmem_surface* DxCreateSysMemSurface(int width, int height, int engine_format, IDirect3DDevice9* device)
{
    // The record starts with null pointers, so when either step below fails DxSurfaceFree releases
    // just what was obtained.
    auto* record = new t_sysmem_surface{nullptr, nullptr, width, height, engine_format};
    if (FAILED(D3DXCreateTexture(device, UINT(width), UINT(height), 1, 0, CRendDevice::GetD3DFormat(engine_format),
                                 D3DPOOL_SYSTEMMEM, &record->texture)) ||
        FAILED(record->texture->GetSurfaceLevel(0, &record->surface))) {
        DxSurfaceFree(record);
        return nullptr;
    }
    return record;
}

// Adds no reference: the pointer is good only as long as the record holds it.
IDirect3DSurface9* DxSurfaceGetSurface(t_sysmem_surface* record)
{
    return record ? record->surface : nullptr;
}

void DxSurfaceFree(t_sysmem_surface* record)
{
    if (!record)
        return;
    // GetSurfaceLevel gave the surface a reference of its own, so surface and texture are each
    // released.
    if (record->surface)
        record->surface->Release();
    if (record->texture)
        record->texture->Release();
    delete record;
}

int DxSurfaceLock(t_sysmem_surface* record, void** bits, int* pitch, int read_only, int discard)
{
    D3DLOCKED_RECT locked;
    // D3DLOCK_NO_DIRTY_UPDATE keeps a mere read from marking the texture dirty, which would make a
    // later UpdateTexture copy the region again.
    const HRESULT hr = record ? record->texture->LockRect(
                                    0, &locked, nullptr,
                                    LockFlags(read_only, discard, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE))
                              : D3DERR_INVALIDCALL;
    return Locked(hr, locked, bits, pitch);
}

int DxSurfaceUnlock(t_sysmem_surface* record)
{
    return record && SUCCEEDED(record->texture->UnlockRect(0)) ? 1 : 0;
}

IDirect3DTexture9* DxCreateManagedTexture(int width, int height, int engine_format, IDirect3DDevice9* device,
                                          int levels)
{
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks Direct3D for the full mip chain: 256 x 64 then gets 9 levels, down
    // to 1 x 1.
    if (!device || FAILED(device->CreateTexture(UINT(width), UINT(height), UINT(levels), 0,
                                                CRendDevice::GetD3DFormat(engine_format), D3DPOOL_MANAGED, &texture)))
        return nullptr;
    return texture;
}

IDirect3DSurface9* DxGetSurfaceLevel(IDirect3DTexture9* texture, int level)
{
    // The reference added here is separate from the texture's, so the caller must release the
    // surface as well.
    IDirect3DSurface9* surface = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(UINT(level), &surface)))
        return nullptr;
    return surface;
}

int DxGetLevelSize(IDirect3DTexture9* texture, int level, int* width, int* height)
{
    // On failure *width and *height stay untouched. Level 2 of a 256 x 64 texture answers 64 x 16.
    D3DSURFACE_DESC desc;
    if (!texture || FAILED(texture->GetLevelDesc(UINT(level), &desc)))
        return 0;
    *width = int(desc.Width);
    *height = int(desc.Height);
    return 1;
}

int DxLockTextureLevel(IDirect3DTexture9* texture, int level, void** bits, int* pitch, int read_only, int discard)
{
    D3DLOCKED_RECT locked;
    // A null texture takes the same way out as a failed lock, so *bits is null in both cases.
    const HRESULT hr = texture ? texture->LockRect(UINT(level), &locked, nullptr,
                                                   LockFlags(read_only, discard, D3DLOCK_READONLY))
                               : D3DERR_INVALIDCALL;
    return Locked(hr, locked, bits, pitch);
}

int DxUnlockTextureLevel(IDirect3DTexture9* texture, int level)
{
    return texture && SUCCEEDED(texture->UnlockRect(UINT(level))) ? 1 : 0;
}

IDirect3DCubeTexture9* DxCreateCubeTexture(int edge, int engine_format, IDirect3DDevice9* device)
{
    IDirect3DCubeTexture9* cube = nullptr;
    if (!device || FAILED(D3DXCreateCubeTexture(device, UINT(edge), 1, 0, CRendDevice::GetD3DFormat(engine_format),
                                                D3DPOOL_MANAGED, &cube)))
        return nullptr;
    return cube;
}

int DxLockCubeFace(IDirect3DCubeTexture9* cube, int face, void** bits, int* pitch, int read_only, int discard)
{
    D3DLOCKED_RECT locked;
    // The range test comes before the cast to D3DCUBEMAP_FACES: face -1 or 6 yields 0 and null
    // bits without a call to Direct3D.
    const HRESULT hr = cube && face >= 0 && face < 6
                           ? cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr,
                                            LockFlags(read_only, discard, D3DLOCK_READONLY))
                           : D3DERR_INVALIDCALL;
    return Locked(hr, locked, bits, pitch);
}

int DxUnlockCubeFace(IDirect3DCubeTexture9* cube, int face)
{
    return cube && face >= 0 && face < 6 && SUCCEEDED(cube->UnlockRect(D3DCUBEMAP_FACES(face), 0)) ? 1 : 0;
}

// Default-pool textures do not survive a device reset: the owner must release this one beforehand
// and make it again afterwards.
IDirect3DTexture9* DxCreateRenderTargetTexture(IDirect3DDevice9* device, int width, int height, int engine_format)
{
    IDirect3DTexture9* texture = nullptr;
    if (!device || FAILED(D3DXCreateTexture(device, UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET,
                                            CRendDevice::GetD3DFormat(engine_format), D3DPOOL_DEFAULT, &texture)))
        return nullptr;
    return texture;
}

int DxPushRenderTarget(CRendDevice* device, int index, IDirect3DSurface9* color, IDirect3DSurface9* depth,
                       IDirect3DSurface9** saved_color, IDirect3DSurface9** saved_depth)
{
    return device->PushRenderTarget(index, color, depth, saved_color, saved_depth);
}

int DxPopRenderTarget(CRendDevice* device, int index, IDirect3DSurface9* saved_color, IDirect3DSurface9* saved_depth)
{
    return device->PopRenderTarget(index, saved_color, saved_depth);
}

bool DxSaveSurfaceDDS(IDirect3DSurface9* surface, const char* path)
{
    return SUCCEEDED(D3DXSaveSurfaceToFileA(path, D3DXIFF_DDS, surface, nullptr, nullptr));
}

bool DxSaveSurfaceRectDDS(IDirect3DSurface9* surface, const char* path, int left, int top, int right, int bottom)
{
    // Right and bottom are exclusive: 0, 0, 64, 32 saves 64 x 32 texels.
    const RECT rect = {left, top, right, bottom};
    return SUCCEEDED(D3DXSaveSurfaceToFileA(path, D3DXIFF_DDS, surface, nullptr, &rect));
}

UINT DxRelease(CD3DUnknown* object)
{
    // Release answers the references left, so 0 means either that the object is gone or that the
    // pointer was null.
    return object ? object->Release() : 0;
}

int DxReleaseObject(CD3DUnknown* object)
{
    DxRelease(object);
    return 1;
}
