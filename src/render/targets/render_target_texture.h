// CRenderTargetTexture: a colour texture that can be made the device's render
// target, with an optional depth surface or depth texture (the shadow-buffer
// formats 31-33 make a depth texture), that saves and restores the previous
// target, depth surface and viewport around its use (Begin, End). The device
// makes them (CRendDevice::CreateRenderTargetTexture), keeps every one in a
// list, releases their Direct3D objects when the device is lost and makes
// them again, at their size, when it is restored. Other subsystems hold the
// pointer as their render-target id.
#pragma once

#include "foundation/object/base_object.h"
#include "platform/d3d9/d3d9_types.h"

class CRendDevice;
class IDirect3DSurface9;
class IDirect3DTexture9;

class CRenderTargetTexture : public CBaseObject {
public:
    // The device must not be null.
    explicit CRenderTargetTexture(CRendDevice* device);
    // Release.
    ~CRenderTargetTexture() override;
    CRenderTargetTexture(const CRenderTargetTexture&) = delete;
    CRenderTargetTexture& operator=(const CRenderTargetTexture&) = delete;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Bytes per pixel of the colour format.
    int GetBytesPerPixel() const;
    // Makes the texture render target 0 (with keep_depth the screen's depth buffer stays; else its
    // own depth surface or none), its size the viewport, and itself the device's active target;
    // begins a scene unless inside_scene → 1, or the scene's result. A nested Begin, or a Begin
    // without a colour surface, is an internal error.
    int Begin(CRendDevice* device, int inside_scene, int keep_depth);
    // Ends the scene unless inside_scene (0 when that fails), gives back the saved target, depth
    // surface and viewport → 1. An End without Begin is an internal error.
    int End(CRendDevice* device, int inside_scene, int keep_depth);
    IDirect3DTexture9* GetTexture() const { return m_color_texture; }
    IDirect3DSurface9* GetSurface() const { return m_color_surface; }
    IDirect3DTexture9* GetDepthTexture() const { return m_depth_texture; }
    IDirect3DSurface9* GetDepthSurface() const { return m_depth_surface; }
    int GetFormat() const { return m_color_format; }
    int GetDepthFormat() const { return m_depth_format; }
    // Copies the colour surface into the surface: a default-pool render target through StretchRect,
    // a system-memory surface of the same size and format through GetRenderTargetData → 1, or 0
    // after "D3D_error: %s".
    int CopyToSurface(IDirect3DSurface9* surface);
    // Render targets are not lockable: the lock is refused with "D3D_error:%s", *bits 0 → 0.
    int Lock(int* pitch, void** bits);
    int Unlock();
    // Copies the colour surface into a system-memory surface of its size and format → 1, or 0.
    int GetRenderTargetData(IDirect3DSurface9* system_memory_surface);
    int HasStencil() const { return m_depth_has_stencil; }
    int HasDepth() const { return m_has_depth; }
    // Clamps the size to 1..the maximum texture size, checks the formats with the adapter (0 without
    // a report when one cannot be had), and makes the Direct3D objects → 1, or 0 after a report.
    int Create(int width, int height, int color_format, int depth, int depth_format, int unused);
    // Releases the colour and depth surfaces and textures.
    void Release();
    // The device's loss and restore: Release → 1; Create again with the stored size and formats.
    int DeviceLost();
    int DeviceRestored();

private:
    int CheckFormats(D3DFORMAT color, D3DFORMAT depth, int depth_texture);

    int m_width = 0, m_height = 0;
    int m_color_format = -1, m_depth_format = -1;
    int m_has_depth = 0;
    int m_depth_has_stencil = 0;
    IDirect3DTexture9* m_color_texture = nullptr;
    IDirect3DTexture9* m_depth_texture = nullptr;
    IDirect3DSurface9* m_color_surface = nullptr;
    IDirect3DSurface9* m_depth_surface = nullptr;
    IDirect3DSurface9* m_saved_depth = nullptr;
    IDirect3DSurface9* m_saved_target = nullptr;
    int m_saved = 0;
    D3DVIEWPORT9 m_saved_viewport = {};
    CRendDevice* m_device;
};
