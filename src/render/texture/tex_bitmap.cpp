// Texture bitmaps: load flags to surface flags, the surface made through
// the core, and texel access in A8R8G8B8.
#include "render/texture/tex_bitmap.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "render/rend_device.h"
#include "render/texture/tex_surface.h"

#include <cmath>

namespace {

constexpr const char* kTexBitmapSource = "tx_bitmap";

} // namespace

// Starts from texel class 2 with compression chosen automatically. Either force flag turns that
// choice off, and since TXF_FORCE32 is tested last it wins when both are set.
t_surface_request SurfaceRequestOf(uint32_t load_flags, int dxt1, int dxt3, int dxt5)
{
    t_surface_request request = {2, 0, 0};
    bool automatic = true;
    if (load_flags & TXF_FORCE16) {
        request.texel_class = 2;
        automatic = false;
    }
    if (load_flags & TXF_FORCE32) {
        request.texel_class = 4;
        automatic = false;
    }
    uint32_t compression = 0;
    // At most one format is picked, in the order DXT3, DXT5, DXT1.
    if (automatic)
        compression = dxt3 ? uint32_t(SURFACE_DXT3) : dxt5 ? uint32_t(SURFACE_DXT5) : dxt1 ? uint32_t(SURFACE_DXT1) : 0u;
    // Clears the choice without making another: if DXT5 was picked because DXT3 is unsupported, no
    // compression flag remains. A picked DXT3 is unaffected.
    if (load_flags & TXF_NO_DXT1_DXT5)
        compression &= ~uint32_t(SURFACE_DXT1 | SURFACE_DXT5);
    request.flags = compression;
    // Each row carries one load flag over to one surface flag, independently of the others; a load
    // flag without a row and without a test above has no effect on the flags.
    static const struct {
        uint32_t load, surface;
    } kTranslated[] = {
        {TXF_NO_SIZE_LIMIT, SURFACE_NO_SIZE_LIMIT}, {TXF_SINGLE_MIP, SURFACE_ONE_MIP}, {TXF_CACHED, SURFACE_KEEP_FILE},
        {TXF_CUBE, SURFACE_CUBE}, {TXF_MANAGED, SURFACE_MANAGED}, {TXF_KEEP_FORMAT, SURFACE_KEEP_FORMAT},
        {TXF_SYSTEM_MEMORY, SURFACE_SYSTEM_MEMORY},
    };
    for (const auto& bit : kTranslated) {
        if (load_flags & bit.load)
            request.flags |= bit.surface;
    }
    request.pass_limits = (load_flags & TXF_CACHED) ? 1 : 0;
    return request;
}

// The negated test turns NaN as well as negative values into 0. In the default rounding mode ties
// go to the even number: 0.5 scales to 127.5 and becomes 128, while 2.5 would become 2.
uint32_t ChannelByte(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(std::nearbyint(scaled));
}

CTextureBitmap::CTextureBitmap(CRendDevice* device, CEngineCore* core) : m_device(device), m_core(core) {}

CTextureBitmap::~CTextureBitmap() = default;

int CTextureBitmap::Load(const char* path, uint32_t flags, int max_width, int max_height)
{
    const t_caps* caps = m_device->GetCaps();
    // The entries are indexed one below the format's number: 0, 2 and 4 stand for DXT1, DXT3 and
    // DXT5.
    const t_surface_request request = SurfaceRequestOf(flags, caps->dxt[0], caps->dxt[2], caps->dxt[4]);
    // The new surface replaces and destroys any earlier one. The cast gives null if the core
    // returns another type, which counts as an internal error.
    m_surface.reset(dynamic_cast<CTextureSurface*>(m_core->CreateTextureSurface(m_device)));
    if (!m_surface)
        AssertFailed(kTexBitmapSource, __LINE__);
    m_flags = flags;
    // Only TXF_CACHED lets the caller's size limits through; otherwise both are passed as -1.
    if (!request.pass_limits)
        max_width = max_height = -1;
    if (!m_surface->Init(max_width, max_height, request.texel_class, request.flags))
        AssertFailed(kTexBitmapSource, __LINE__);
    return m_surface->Load(path);
}

int CTextureBitmap::Create(int width, int height, int format)
{
    m_surface.reset(dynamic_cast<CTextureSurface*>(m_core->CreateTextureSurface(m_device)));
    if (!m_surface)
        AssertFailed(kTexBitmapSource, __LINE__);
    m_flags = 0;
    // One mip level in system memory.
    return m_surface->Create(width, height, format, SURFACE_SYSTEM_MEMORY | SURFACE_ONE_MIP, 1);
}

int CTextureBitmap::SaveToFile(const char* path)
{
    return m_surface ? m_surface->SaveToFile(path) : 0;
}

int CTextureBitmap::SaveDDS(const char* path)
{
    return m_surface ? m_surface->SaveDDS(path) : 0;
}

// Afterwards the size reads 0 x 0 and saving, copying and locking return 0, until Load or Create
// makes a new surface.
void CTextureBitmap::ReleaseSurface()
{
    m_surface.reset();
}

int CTextureBitmap::CopyTo(CTextureBitmap* other)
{
    return m_surface && other && other->m_surface ? m_surface->CopyTo(other->m_surface.get()) : 0;
}

void CTextureBitmap::GetSize(int* width, int* height)
{
    *width = m_surface ? m_surface->GetWidth() : 0;
    *height = m_surface ? m_surface->GetHeight() : 0;
}

int CTextureBitmap::Lock()
{
    int width = 0, height = 0;
    // Locks level 0; the size it reports is dropped, as GetSize supplies it.
    return m_surface ? m_surface->LockForAccess(0, &width, &height) : 0;
}

int CTextureBitmap::Unlock()
{
    return m_surface ? m_surface->UnlockAccess(0) : 0;
}

void CTextureBitmap::GetPixelRGBA(int x, int y, float* red, float* green, float* blue, float* alpha)
{
    // Splits 0xAARRGGBB into fractions of 1: 0x80FF0000 gives red 1, green and blue 0, and alpha
    // 128 / 255, about 0.502.
    uint32_t texel = 0;
    GetPixel(x, y, &texel);
    constexpr float kScale = 1.0f / 255.0f;
    *red = float((texel >> 16) & 0xFF) * kScale;
    *green = float((texel >> 8) & 0xFF) * kScale;
    *blue = float(texel & 0xFF) * kScale;
    *alpha = float(texel >> 24) * kScale;
}

// Texel access goes through here, so a missing surface is an internal error, not the quiet 0 that
// Lock returns.
CTextureSurface& CTextureBitmap::Surface()
{
    if (!m_surface)
        AssertFailed(kTexBitmapSource, __LINE__);
    return *m_surface;
}

void CTextureBitmap::GetPixel(int x, int y, uint32_t* value)
{
    *value = Surface().GetTexel(x, y);
}

void CTextureBitmap::SetPixelRGBA(int x, int y, float red, float green, float blue, float alpha)
{
    // ChannelByte limits each channel to 0-255, so none spills into its neighbour's bits: red 2.0
    // is stored as 255.
    SetPixel(x, y, ChannelByte(alpha) << 24 | ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue));
}

void CTextureBitmap::SetPixel(int x, int y, uint32_t value)
{
    Surface().SetTexel(x, y, value);
}
