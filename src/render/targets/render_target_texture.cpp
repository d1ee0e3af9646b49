/*
 * Owns a colour render-target texture with an optional depth buffer, and swaps them in and out of
 * the device. Create checks the formats through CheckFormats and makes the default-pool objects;
 * Release drops them but keeps size and formats, from which DeviceRestored creates them again.
 * Begin saves the device's target, depth surface and viewport, and End puts them back, so the two
 * must be paired with the same inside_scene and keep_depth. CopyToSurface and GetRenderTargetData
 * bring the pixels out.
 */
#include "render/targets/render_target_texture.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "platform/image/d3dx_texture.h"
#include "render/rend_device.h"

#include <algorithm>

namespace {

constexpr const char* kRenderTargetTextureSource = "rend_texture";

// Relies on the shadow-buffer formats having consecutive numbers.
bool IsShadowBuffer(int format)
{
    return format >= PIXELFORMAT_SHADOWBUFFER16 && format <= PIXELFORMAT_SHADOWBUFFER32;
}

// Takes the pointer by reference so that the member itself becomes null; releasing twice is then
// harmless.
template <typename T>
void ReleaseAndForget(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

CRenderTargetTexture::CRenderTargetTexture(CRendDevice* device) : m_device(device)
{
    if (!device)
        AssertFailed(kRenderTargetTextureSource, __LINE__);
}

CRenderTargetTexture::~CRenderTargetTexture()
{
    Release();
}

int CRenderTargetTexture::GetBytesPerPixel() const
{
    // 32 bits give 4 and 16 bits give 2; a format of fewer than 8 bits, or one without an entry,
    // gives 0.
    const t_d3d_format_info* info = D3DFormatInfo(CRendDevice::GetD3DFormat(m_color_format));
    return info ? int(info->bits_per_pixel / 8) : 0;
}

// Reads m_has_depth to decide whether the depth format matters, so Create must set that member
// first.
int CRenderTargetTexture::CheckFormats(D3DFORMAT color, D3DFORMAT depth, int depth_texture)
{
    IDirect3DDevice9* device = m_device->GetD3DDevice();
    IDirect3D9* d3d = nullptr;
    D3DDEVICE_CREATION_PARAMETERS creation;
    D3DDISPLAYMODE mode;
    // GetDirect3D adds a reference, given back by the Release at the end; the early return happens
    // only when none was obtained.
    if (!device || FAILED(device->GetDirect3D(&d3d)))
        return 0;
    // The order matters: the creation parameters name the adapter, whose display mode the format
    // checks then need.
    int ok = SUCCEEDED(device->GetCreationParameters(&creation)) &&
             SUCCEEDED(d3d->GetAdapterDisplayMode(creation.AdapterOrdinal, &mode)) &&
             SUCCEEDED(d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                              D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, color));
    // The depth format must be usable as the kind of resource Create will make, and must also work
    // together with this colour format.
    if (ok && m_has_depth)
        ok = SUCCEEDED(d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                              D3DUSAGE_DEPTHSTENCIL,
                                              depth_texture ? D3DRTYPE_TEXTURE : D3DRTYPE_SURFACE, depth)) &&
             SUCCEEDED(d3d->CheckDepthStencilMatch(creation.AdapterOrdinal, creation.DeviceType, mode.Format, color,
                                                   depth));
    d3d->Release();
    return ok;
}

int CRenderTargetTexture::Create(int width, int height, int color_format, int depth, int depth_format, int)
{
    // Lets Create run again on a live object without leaking the earlier surfaces and textures.
    Release();
    // The lower bound of 1 keeps the clamp's range valid even if the device reports 0. With a
    // limit of 4096, a width of 0 becomes 1 and 5000 becomes 4096.
    const int limit = std::max(1, int(m_device->GetCaps()->max_texture_size));
    width = std::clamp(width, 1, limit);
    height = std::clamp(height, 1, limit);
    const int depth_texture = IsShadowBuffer(depth_format);
    m_color_format = color_format;
    m_depth_format = depth_format;
    m_has_depth = depth ? 1 : 0;
    const D3DFORMAT color = CRendDevice::GetD3DFormat(color_format);
    const D3DFORMAT depth_d3d = CRendDevice::GetD3DFormat(depth_format);
    if (!CheckFormats(color, depth_d3d, depth_texture))
        return 0;
    m_width = width;
    m_height = height;
    // Taken from the format even when no depth was asked for; Begin uses it only if a depth
    // surface exists.
    m_depth_has_stencil = depth_d3d == D3DFMT_D15S1 || depth_d3d == D3DFMT_D24S8;
    IDirect3DDevice9* device = m_device->GetD3DDevice();
    HRESULT hr = D3DXCreateTexture(device, UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, color,
                                   D3DPOOL_DEFAULT, &m_color_texture);
    // Each step runs only if the one before succeeded, so a single failure exit below serves them
    // all.
    if (SUCCEEDED(hr))
        hr = m_color_texture->GetSurfaceLevel(0, &m_color_surface);
    if (SUCCEEDED(hr) && m_has_depth) {
        if (depth_texture) {
            hr = device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_DEPTHSTENCIL, depth_d3d,
                                       D3DPOOL_DEFAULT, &m_depth_texture);
            if (SUCCEEDED(hr))
                hr = m_depth_texture->GetSurfaceLevel(0, &m_depth_surface);
        } else {
            // No multisampling, and the discard argument is 1: the depth contents may be lost once
            // another depth surface is set.
            hr = device->CreateDepthStencilSurface(UINT(width), UINT(height), depth_d3d, D3DMULTISAMPLE_NONE, 0, 1,
                                                   &m_depth_surface);
        }
    }
    if (FAILED(hr)) {
        Error("D3D_error: %s", D3DErrorText(hr));
        // Drops whatever was made before the failing step, leaving all four pointers null.
        Release();
        return 0;
    }
    return 1;
}

// Covers only what Create made; the references that Begin takes on the previous target and depth
// surface are given back by End.
void CRenderTargetTexture::Release()
{
    ReleaseAndForget(m_color_surface);
    ReleaseAndForget(m_color_texture);
    ReleaseAndForget(m_depth_surface);
    ReleaseAndForget(m_depth_texture);
}

int CRenderTargetTexture::DeviceLost()
{
    Release();
    return 1;
}

int CRenderTargetTexture::DeviceRestored()
{
    return Create(m_width, m_height, m_color_format, m_has_depth, m_depth_format, 0);
}

int CRenderTargetTexture::Begin(CRendDevice* device, int inside_scene, int keep_depth)
{
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    if (!m_color_texture || !m_color_surface || m_saved || !d3d)
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    // Must be read before SetRenderTarget, which resets the viewport to the whole new target.
    d3d->GetViewport(&m_saved_viewport);
    // The getters add references, which keep the old target and depth surface alive until End
    // releases them.
    if (FAILED(d3d->GetRenderTarget(0, &m_saved_target)))
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    // A device without a depth buffer has none to save.
    const HRESULT depth = d3d->GetDepthStencilSurface(&m_saved_depth);
    if (FAILED(depth) && depth != D3DERR_NOTFOUND)
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    m_saved = 1;
    if (FAILED(d3d->SetRenderTarget(0, m_color_surface)))
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    int has_depth = 0, has_stencil = 0;
    if (keep_depth) {
        // The saved depth surface is unbound and bound again, as in End. It may be null, and then
        // the pass has no depth or stencil.
        d3d->SetDepthStencilSurface(nullptr);
        d3d->SetDepthStencilSurface(m_saved_depth);
        if (m_saved_depth) {
            const t_d3d_format_info* info = D3DFormatInfo(m_saved_depth->Desc().format);
            has_depth = 1;
            has_stencil = info && info->stencil_bits > 0;
        }
    } else {
        d3d->SetDepthStencilSurface(m_depth_surface);
        has_depth = m_depth_surface ? 1 : 0;
        has_stencil = m_depth_surface ? m_depth_has_stencil : 0;
    }
    // Set after the target, whose change would overwrite it. A 512 x 256 texture gets 0, 0, 512,
    // 256, with the depth range of the previous viewport.
    const D3DVIEWPORT9 viewport = {0, 0, DWORD(m_width), DWORD(m_height), m_saved_viewport.MinZ,
                                   m_saved_viewport.MaxZ};
    d3d->SetViewport(&viewport);
    device->SetActiveRenderTarget(this, has_depth, has_stencil);
    return inside_scene ? 1 : device->BeginScene();
}

int CRenderTargetTexture::End(CRendDevice* device, int inside_scene, int keep_depth)
{
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    if (!m_saved || !m_saved_target || !d3d)
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    // When the scene cannot be ended nothing is restored and m_saved stays set.
    if (!inside_scene && !device->EndScene(0))
        return 0;
    d3d->SetRenderTarget(0, m_saved_target);
    if (keep_depth)
        d3d->SetDepthStencilSurface(nullptr);
    d3d->SetDepthStencilSurface(m_saved_depth);
    ReleaseAndForget(m_saved_target);
    ReleaseAndForget(m_saved_depth);
    m_saved = 0;
    // Comes after SetRenderTarget for the same reason as in Begin: that call resets the viewport.
    d3d->SetViewport(&m_saved_viewport);
    device->SetActiveRenderTarget(nullptr, 0, 0);
    return 1;
}

int CRenderTargetTexture::CopyToSurface(IDirect3DSurface9* surface)
{
    IDirect3DDevice9* d3d = m_device->GetD3DDevice();
    if (!d3d || !m_color_surface || !surface)
        return 0;
    // Direct3D's surface update refuses a render-target source: a copy on the card for a
    // default-pool destination, the read-back for a system-memory one.
    const HRESULT hr = surface->Desc().pool == D3DPOOL_DEFAULT
                           ? d3d->StretchRect(m_color_surface, nullptr, surface, nullptr, D3DTEXF_NONE)
                           : d3d->GetRenderTargetData(m_color_surface, surface);
    if (FAILED(hr)) {
        Error("D3D_error: %s", D3DErrorText(hr));
        return 0;
    }
    return 1;
}

int CRenderTargetTexture::Lock(int* pitch, void** bits)
{
    if (!m_color_surface)
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    D3DLOCKED_RECT locked;
    const HRESULT hr = m_color_surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) {
        Error("D3D_error:%s", D3DErrorText(hr));
        *bits = nullptr;
        return 0;
    }
    *pitch = locked.Pitch;
    *bits = locked.pBits;
    return 1;
}

int CRenderTargetTexture::Unlock()
{
    if (!m_color_surface)
        AssertFailed(kRenderTargetTextureSource, __LINE__);
    const HRESULT hr = m_color_surface->UnlockRect();
    if (FAILED(hr)) {
        Error("D3D_error: %s", D3DErrorText(hr));
        return 0;
    }
    return 1;
}

int CRenderTargetTexture::GetRenderTargetData(IDirect3DSurface9* system_memory_surface)
{
    IDirect3DDevice9* d3d = m_device->GetD3DDevice();
    // A missing device or colour surface is reported like a Direct3D failure, whereas
    // CopyToSurface returns 0 silently for them.
    const HRESULT hr = d3d && m_color_surface ? d3d->GetRenderTargetData(m_color_surface, system_memory_surface)
                                              : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        Error("D3D_error: %s", D3DErrorText(hr));
        return 0;
    }
    return 1;
}
