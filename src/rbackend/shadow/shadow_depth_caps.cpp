/*
 * Answers which depth-texture formats an adapter can make, and makes one such texture, with each
 * adapter call going through a replaceable table of function pointers. ProbeShadowDepthCaps turns
 * the table's int answers into flags, Has looks a format up in those flags, and
 * CreateShadowDepthTexture picks the creator that matches the format. In the default table the
 * vendor-dependent questions first read the adapter ids.
 */
#include "rbackend/shadow/shadow_depth_caps.h"

#include "render/gpuid/device_id.h"

#include <cstdint>

namespace {

// The vendor questions need the adapter's ids read (cached after the first call).
void ReadAdapterIds()
{
    int32_t device_id = 0, vendor_id = 0;
    GetGPUIds(&device_id, &vendor_id);
}

int ProbeDF(CRendDevice* device, int* df16, int* df24)
{
    ReadAdapterIds();
    return DetectDepthTextureFormat(device, df16, df24);
}

int ProbeNullRT(CRendDevice* device)
{
    ReadAdapterIds();
    return IsNullRenderTargetSupported(device);
}

} // namespace

const t_shadow_depth_probes& t_shadow_depth_probes::Default()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const t_shadow_depth_probes probes = {ProbeDepthTextureFormats, ProbeDF, ProbeNullRT, CreateDepthTexture,
                                                 CreateFourccDepthTexture};
    return probes;
}

bool t_shadow_depth_caps::Has(EShadowDepthFormat format) const
{
    switch (format) {
    case SHADOW_DEPTH_D16:
        return d16_ok;
    case SHADOW_DEPTH_D24S8:
        return d24s8_ok;
    case SHADOW_DEPTH_DF16:
        return df16_ok;
    case SHADOW_DEPTH_DF24:
        return df24_ok;
    }
    return false;
}

t_shadow_depth_caps ProbeShadowDepthCaps(CRendDevice* device, const t_shadow_depth_probes& probes)
{
    t_shadow_depth_caps caps;
    int d16 = 0, d24s8 = 0, df16 = 0, df24 = 0;
    // Without a device no probe is called and every flag stays false.
    if (device) {
        probes.probe_hw(device, &d16, &d24s8);
        probes.probe_df(device, &df16, &df24);
        caps.null_rt_ok = probes.null_rt(device) != 0;
    }
    caps.d16_ok = d16 != 0;
    caps.d24s8_ok = d24s8 != 0;
    caps.df16_ok = df16 != 0;
    caps.df24_ok = df24 != 0;
    return caps;
}

IDirect3DTexture9* CreateShadowDepthTexture(CRendDevice* device, const t_shadow_depth_probes& probes,
                                            EShadowDepthFormat format, int width, int height)
{
    // Picks within a family, while the creator picks the family: DF24 calls create_df with 1, D16
    // calls create_hw with 0.
    const int depth24 = (format == SHADOW_DEPTH_D24S8 || format == SHADOW_DEPTH_DF24) ? 1 : 0;
    if (format == SHADOW_DEPTH_DF16 || format == SHADOW_DEPTH_DF24)
        return probes.create_df(device, width, height, depth24);
    return probes.create_hw(device, width, height, depth24);
}

int ShadowDepthBytes(EShadowDepthFormat format)
{
    return (format == SHADOW_DEPTH_D16 || format == SHADOW_DEPTH_DF16) ? 2 : 4;
}
