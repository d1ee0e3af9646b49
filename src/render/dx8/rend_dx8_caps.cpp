// The Direct3D 9 device's capability record and its answers about formats,
// buffers and shader tiers; its texture surfaces (made by the core's
// "texture_surface" constructor).
#include "render/dx8/rend_device_dx8.h"

#include "core/server/engine_core.h"
#include "platform/d3d9/d3d9.h"
#include "render/caps/caps_record.h"
#include "render/texture/tex_surface.h"

#include <algorithm>

namespace {

constexpr const char* kBufferBits = "CRendDeviceDX8::GetBufferBits():";

} // namespace

// Returns 0 and leaves the record untouched when there is no Direct3D object or neither device
// type reports its capabilities.
int CRendDeviceDX8::FillCaps(t_caps* caps)
{
    if (!m_d3d)
        return 0;
    if (m_use_ref_device)
        Log("Render core\\Debug\\Use ref device: no reference device here, the hardware capabilities are used");
    D3DCAPS9 d3d_caps;
    HRESULT hr = m_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &d3d_caps);
    // The reference device type is asked only after the hardware one fails.
    if (FAILED(hr))
        hr = m_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, &d3d_caps);
    if (FAILED(hr)) {
        Error("DXError: %s", D3DErrorText(hr));
        return 0;
    }
    return FillCapsFrom(d3d_caps, caps);
}

int CRendDeviceDX8::FillCapsFrom(const D3DCAPS9& d3d_caps, t_caps* caps)
{
    D3DDEVICE_CREATION_PARAMETERS creation = {};
    // Before a device exists there are no creation parameters to read, so software processing
    // counts as off.
    const bool software = m_device && SUCCEEDED(m_device->GetCreationParameters(&creation)) &&
                          (creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    FillCapsRecord(d3d_caps, caps);
    // This has to follow FillCapsRecord, which would overwrite it, and precede the forcing below,
    // which then compares against 1.1 instead of the hardware's version.
    if (software) {
        caps->vs_major = 1;
        caps->vs_minor = 1;
    }
    // A forced version never raises the hardware's.
    struct t_forced {
        // These point into the caller's record, so the loop both reads the current version and
        // writes the forced one through them.
        int32_t* major;
        int32_t* minor;
        int32_t wanted_major, wanted_minor;
        const char* line;
    };
    // m_forced_versions holds the vertex pair at 0 and 1 and the pixel pair at 2 and 3.
    const t_forced forced[2] = {
        {&caps->ps_major, &caps->ps_minor, m_forced_versions[2], m_forced_versions[3], "Forcing PS version %d.%d"},
        {&caps->vs_major, &caps->vs_minor, m_forced_versions[0], m_forced_versions[1], "Forcing VS version %d.%d"},
    };
    for (const t_forced& f : forced) {
        // A negative major or minor turns forcing off for that pair. With pixel version 3.0, a
        // wanted 2.0 is applied and logged; with 2.0, a wanted 3.0 changes nothing.
        if (f.wanted_major >= 0 && f.wanted_minor >= 0 &&
            ShaderVersionAtLeast(*f.major, *f.minor, f.wanted_major, f.wanted_minor)) {
            *f.major = f.wanted_major;
            *f.minor = f.wanted_minor;
            Log(f.line, f.wanted_major, f.wanted_minor);
        }
    }
    // The answers from here on come from probing the device and its colour buffer, not from
    // d3d_caps.
    caps->occlusion_query = IsOcclusionQuerySupported();
    static constexpr D3DFORMAT kDxt[5] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    for (int i = 0; i < 5; ++i)
        caps->dxt[i] = IsD3DTextureFormatSupported(kDxt[i]);
    return 1;
}

int CRendDeviceDX8::GetMaxTextureStages()
{
    return std::min(m_caps.max_simultaneous_textures, m_stage_limit);
}

int CRendDeviceDX8::GetShaderTier()
{
    // The tier depends on the limited stage count, so lowering m_stage_limit can affect it too.
    return CapsShaderTier(m_caps, GetMaxTextureStages());
}

int CRendDeviceDX8::IsOcclusionQuerySupported()
{
    if (!m_device)
        return 0;
    IDirect3DQuery9* query = nullptr;
    const HRESULT hr = m_device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query);
    if (query)
        query->Release();
    // Only D3DERR_NOTAVAILABLE counts as a lack of support; another failure code still answers 1.
    return hr == D3DERR_NOTAVAILABLE ? 0 : 1;
}

int CRendDeviceDX8::IsD3DTextureFormatSupported(D3DFORMAT format)
{
    D3DSURFACE_DESC desc = {};
    const HRESULT hr = GetBufferDesc(BUFFER_COLOR, &desc);
    if (FAILED(hr)) {
        Error("%s", D3DErrorText(hr));
        return 0;
    }
    // CheckDeviceFormat expects a display format, and one with alpha is not valid there, so
    // A8R8G8B8 is replaced by its alpha-less twin of the same layout.
    const D3DFORMAT adapter = desc.Format == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : desc.Format;
    return SUCCEEDED(m_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapter, 0, D3DRTYPE_TEXTURE,
                                              format))
               ? 1
               : 0;
}

CTextureSurface* CRendDeviceDX8::CreateTextureSurface()
{
    // The cast yields null if the core returns an object that is not a CTextureSurface.
    return dynamic_cast<CTextureSurface*>(m_core->CreateTextureSurface(this));
}

int CRendDeviceDX8::IsTextureFormatSupported(int engine_format)
{
    if (!m_d3d)
        return 0;
    // The adapter format is fixed here instead of read from the colour buffer, so this check needs
    // only the Direct3D object and works before a device is created.
    return SUCCEEDED(m_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                              D3DRTYPE_TEXTURE, GetD3DFormat(engine_format)))
               ? 1
               : 0;
}

int CRendDeviceDX8::GetBufferBits(int kind)
{
    if (!m_device)
        return 0;
    D3DSURFACE_DESC desc = {};
    const HRESULT hr = GetBufferDesc(kind, &desc);
    if (FAILED(hr))
        return ReportD3D(kBufferBits, hr);
    // A format without an entry gives null, which the colour and depth cases answer with 0 bits.
    const t_d3d_format_info* info = D3DFormatInfo(desc.Format);
    switch (kind) {
    case BUFFER_COLOR:
        return info ? int(info->bits_per_pixel) : 0;
    case BUFFER_DEPTH:
        return info ? int(info->depth_bits) : 0;
    case BUFFER_STENCIL:
        // Stencil bits are derived from the format itself: 1 for D15S1, 8 for D24S8, and 0 for the
        // rest.
        return desc.Format == D3DFMT_D15S1 ? 1 : desc.Format == D3DFMT_D24S8 ? 8 : 0;
    default:
        return 0;
    }
}
