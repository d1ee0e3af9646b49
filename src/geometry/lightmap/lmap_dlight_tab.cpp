/*
 * Keeps a one-row float texture that is filled through a locked pointer. The constructor either
 * ends with a usable texture or leaves m_texture null, and m_locked doubles as the lock state: the
 * setters all pass through SetTexel, which refuses to write while it is null. Callers therefore go
 * Lock, setters, Unlock.
 */
#include "geometry/lightmap/lmap_dlight_tab.h"

#include "render/rend_device.h"
#include "render/render_types.h"
#include "render/texture/tex_surface.h"

CLMapDLightTab::CLMapDLightTab(CRendDevice* device)
{
    if (!device->IsTextureFormatSupported(PIXELFORMAT_F32R32G32B32A))
        return;
    CTextureSurface* texture = device->CreateTextureSurface();
    // Managed pool (no surface flags), the full mip chain (0 levels).
    if (texture && !texture->Create(kWidth, kHeight, PIXELFORMAT_F32R32G32B32A, 0, 0)) {
        // A surface whose creation failed is dropped, so a non-null m_texture means a created
        // texture.
        delete texture;
        texture = nullptr;
    }
    m_texture = texture;
}

CLMapDLightTab::~CLMapDLightTab()
{
    if (m_locked)
        Unlock();
    delete m_texture;
}

int CLMapDLightTab::Lock()
{
    void* bits = nullptr;
    if (!m_texture || m_locked || !m_texture->Lock(&m_pitch, 0, &bits) || !bits)
        return 0;
    m_locked = static_cast<float*>(bits);
    return 1;
}

int CLMapDLightTab::Unlock()
{
    if (!m_locked)
        return 0;
    // Cleared first, so the table counts as unlocked even when the surface reports a failure.
    m_locked = nullptr;
    return m_texture->Unlock(0, nullptr);
}

int CLMapDLightTab::SetTexel(int texel, float a, float b, float c, float d)
{
    if (!m_locked || texel < 0 || texel >= kWidth)
        return 0;
    float* out = m_locked + 4 * texel;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    return 1;
}

int CLMapDLightTab::SetSection0(int i, float a, float b, float c, float d)
{
    return i >= 0 && i < kSectionSize && SetTexel(i, a, b, c, d);
}

int CLMapDLightTab::SetSection1(int i, float a, float b, float c)
{
    return i >= 0 && i < kSectionSize && SetTexel(kSectionSize + i, a, b, c, 0.0f);
}

int CLMapDLightTab::SetSection2(int i, float a, float b, float c, float d)
{
    return i >= 0 && i < kSectionSize && SetTexel(2 * kSectionSize + i, a, b, c, d);
}

int CLMapDLightTab::SetEntry(int i, const float values[kEntryFloats])
{
    // Entry 5 fills texels 5, 261 and 517. The three setters share the same range and lock checks,
    // so a refused entry writes nothing.
    return SetSection0(i, values[0], values[1], values[2], values[3]) &&
           SetSection1(i, values[4], values[5], values[6]) &&
           SetSection2(i, values[7], values[8], values[9], values[10]);
}
