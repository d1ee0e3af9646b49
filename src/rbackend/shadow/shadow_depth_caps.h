// What the shadow surfaces ask of the adapter before they make depth maps:
// which depth-texture formats (D16, D24S8 and the vendor formats DF16 and
// DF24) can be made and whether the NULL render-target format exists, and
// the making of one depth texture of a format. The questions go through a
// table of the adapter-identification calls (render/gpuid/device_id.h), so
// that tests can answer them for adapters this machine is not. Main thread
// only.
#pragma once

class CRendDevice;
class IDirect3DTexture9;

// The depth-texture formats of the shadow maps.
enum EShadowDepthFormat : int {
    SHADOW_DEPTH_D16,
    SHADOW_DEPTH_D24S8,
    SHADOW_DEPTH_DF16,
    SHADOW_DEPTH_DF24,
};

// The adapter calls; the defaults are those of render/gpuid/device_id.h.
struct t_shadow_depth_probes {
    // Whether D16 and D24S8 depth textures can be made → 1.
    int (*probe_hw)(CRendDevice* device, int* d16, int* d24s8);
    // Whether DF16 and DF24 depth textures can be made → 1.
    int (*probe_df)(CRendDevice* device, int* df16, int* df24);
    // Whether the NULL render-target format can be made → 1 or 0.
    int (*null_rt)(CRendDevice* device);
    // A one-level depth-stencil texture, D24S8 or D16 (respectively DF24 or DF16), or null.
    IDirect3DTexture9* (*create_hw)(CRendDevice* device, int width, int height, int depth24);
    IDirect3DTexture9* (*create_df)(CRendDevice* device, int width, int height, int depth24);

    // The adapter-identification calls (the adapter's ids are read first, as they need).
    static const t_shadow_depth_probes& Default();
};

// The answers of one probing.
struct t_shadow_depth_caps {
    bool d16_ok = false, d24s8_ok = false, df16_ok = false, df24_ok = false;
    bool null_rt_ok = false;

    bool HasHWDepthFormats() const { return d16_ok || d24s8_ok; }
    bool HasDFDepthFormats() const { return df16_ok || df24_ok; }
    // Whether the format can be made.
    bool Has(EShadowDepthFormat format) const;
};

// Asks the four depth formats and the NULL render target of the device.
t_shadow_depth_caps ProbeShadowDepthCaps(CRendDevice* device, const t_shadow_depth_probes& probes);
// A one-level depth texture of the size in the format, or null.
IDirect3DTexture9* CreateShadowDepthTexture(CRendDevice* device, const t_shadow_depth_probes& probes,
                                            EShadowDepthFormat format, int width, int height);
// Bytes per texel of the format: 2 for the 16-bit formats, 4 for the others.
int ShadowDepthBytes(EShadowDepthFormat format);
