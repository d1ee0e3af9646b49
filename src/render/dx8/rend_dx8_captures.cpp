// CPU access to the colour and depth buffers, the TGA dump, screenshots in
// BMP, JPEG and DDS, and the copy of the back buffer into another surface.
// Paths are engine paths, mapped to the host's as every file the engine
// writes.
#include "render/dx8/rend_device_dx8.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/host_path.h"
#include "platform/d3d9/d3d9.h"
#include "platform/image/d3dx_texture.h"
#include "render/capture/jpeg_writer.h"
#include "render/capture/tga_dump.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kRendDx8CapturesSource = "d3d8_render";
constexpr const char* kLockBuffer = "CRendDeviceDX8::LockBuffer():";
constexpr const char* kUnlockBuffer = "CRendDeviceDX8::UnlockBuffer():";
constexpr const char* kSaveBufferTGA = "CRendDeviceDX8::SaveBufferTGA():";

// The file type of a screenshot's name: ".dds" and ".jpg" in any case, BMP for every other.
D3DXIMAGE_FILEFORMAT ScreenshotFormat(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (dot && strcasecmp(dot, ".dds") == 0)
        return D3DXIFF_DDS;
    if (dot && strcasecmp(dot, ".jpg") == 0)
        return D3DXIFF_JPG;
    return D3DXIFF_BMP;
}

} // namespace

IDirect3DSurface9* CRendDeviceDX8::BufferSurface(int kind, const char* operation)
{
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr = !m_device              ? D3DERR_INVALIDCALL
                       : kind == BUFFER_COLOR ? m_device->GetRenderTarget(0, &surface)
                                              : m_device->GetDepthStencilSurface(&surface);
    if (FAILED(hr)) {
        Error("%s: D3D_error: %s", operation, D3DErrorText(hr));
        return nullptr;
    }
    return surface;
}

int CRendDeviceDX8::LockBuffer(int kind, int* pitch, void** bits)
{
    if (kind == BUFFER_STENCIL) {
        Error("%s: unsupported", kLockBuffer);
        *bits = nullptr;
        *pitch = -1;
        return 0;
    }
    if (kind != BUFFER_COLOR && kind != BUFFER_DEPTH)
        return 1;
    IDirect3DSurface9* surface = BufferSurface(kind, kLockBuffer);
    if (!surface)
        return 0;
    // The layer lets the device's own buffers lock for reading only; callers read them.
    D3DLOCKED_RECT locked;
    const HRESULT hr = surface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY);
    if (FAILED(hr)) {
        surface->Release();
        Error("%s: D3D_error: %s", kLockBuffer, D3DErrorText(hr));
        return 0;
    }
    m_locked_buffers[kind - 1] = surface;
    *pitch = locked.Pitch;
    *bits = locked.pBits;
    return 1;
}

int CRendDeviceDX8::UnlockBuffer(int kind)
{
    if (kind == BUFFER_STENCIL) {
        Error("%s: unsupported", kUnlockBuffer);
        return 0;
    }
    if (kind != BUFFER_COLOR && kind != BUFFER_DEPTH)
        return 1;
    IDirect3DSurface9*& surface = m_locked_buffers[kind - 1];
    const HRESULT hr = surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
    if (surface)
        surface->Release();
    surface = nullptr;
    if (FAILED(hr)) {
        Error("%s: D3D_error: %s", kUnlockBuffer, D3DErrorText(hr));
        return 0;
    }
    return 1;
}

int CRendDeviceDX8::SaveBufferTGA(int kind, const char* path)
{
    // Only the colour and depth kinds have pixels to write: a header promising absent pixels
    // would be a broken file.
    if (kind != BUFFER_COLOR && kind != BUFFER_DEPTH) {
        Error("%s: unsupported", kSaveBufferTGA);
        return 0;
    }
    FILE* file = std::fopen(HostPath(path).c_str(), "w+b");
    if (!file)
        return 0;
    int pitch = 0;
    void* bits = nullptr;
    bool ok = LockBuffer(kind, &pitch, &bits);
    if (ok) {
        // The header gives the size of the surface whose rows follow (render target 0's, or the
        // depth buffer's, which a render-target texture may make differ), and each pixel gives
        // its own bytes: the surface format's pixel size, whatever its depth bits.
        D3DSURFACE_DESC desc;
        m_locked_buffers[kind - 1]->GetDesc(&desc);
        const t_d3d_format_info* info = D3DFormatInfo(desc.Format);
        const int pixel_bytes = info ? int(info->bits_per_pixel / 8) : 0;
        uint8_t header[18];
        TgaDumpHeader(header, int(desc.Width), int(desc.Height));
        ok = pixel_bytes > 0 && std::fwrite(header, 1, sizeof header, file) == sizeof header &&
             WriteTgaDumpRows(file, static_cast<const uint8_t*>(bits), pitch, int(desc.Width), int(desc.Height),
                              pixel_bytes);
        ok = UnlockBuffer(kind) && ok;
    }
    ok = std::fclose(file) == 0 && ok;
    return ok ? 1 : 0;
}

int CRendDeviceDX8::SaveScreenshot(const char* path, int width, int height)
{
    const D3DXIMAGE_FILEFORMAT format = ScreenshotFormat(path);
    const std::string host = HostPath(path);
    D3DDISPLAYMODE mode;
    IDirect3DSurface9* back = nullptr;
    if (!m_device || FAILED(m_device->GetDisplayMode(0, &mode)) ||
        FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return 0;
    if (width < 1 || height < 1) {
        const HRESULT hr = D3DXSaveSurfaceToFileA(host.c_str(), format, back, nullptr, nullptr);
        back->Release();
        return SUCCEEDED(hr) ? 1 : 0;
    }
    IDirect3DSurface9* scaled = nullptr;
    int ok = SUCCEEDED(m_device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_A8R8G8B8,
                                                             D3DPOOL_SYSTEMMEM, &scaled)) &&
             SUCCEEDED(D3DXLoadSurfaceFromSurface(scaled, nullptr, nullptr, back, nullptr, nullptr, D3DX_DEFAULT, 0));
    if (ok && format == D3DXIFF_JPG) {
        D3DLOCKED_RECT locked;
        ok = SUCCEEDED(scaled->LockRect(&locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE));
        if (ok) {
            ok = SaveJPEGFile(m_core ? static_cast<CBaseObject*>(m_core) : this, path, locked.pBits, width, height,
                              4, locked.Pitch, -1);
            scaled->UnlockRect();
        }
    } else if (ok) {
        ok = SUCCEEDED(D3DXSaveSurfaceToFileA(host.c_str(), format, scaled, nullptr, nullptr));
    }
    if (scaled)
        scaled->Release();
    back->Release();
    return ok ? 1 : 0;
}

int CRendDeviceDX8::CopyBackBuffer(const RECT* source, IDirect3DSurface9* dest, const RECT* dest_rect)
{
    if (GetActiveRenderTarget()) {
        AssertFailed(kRendDx8CapturesSource, __LINE__);
        return 0;
    }
    IDirect3DSurface9* back = nullptr;
    if (!m_device || FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return 0;
    const HRESULT hr = m_device->StretchRect(back, source, dest, dest_rect, D3DTEXF_NONE);
    back->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}
