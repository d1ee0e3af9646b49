// CShadowCSM2: the sun's six cascaded shadow maps in one depth texture, the
// cascade atlas (a CSMapSuperSurface without colour target, three tiles by
// two of t = atlas width / 3 texels). It describes the cascades (tiles, base
// radii 20, 30, 80, 160, 320, 640 and so split distances 20, 50, 130, 290,
// 610, 1250; scales 1, 2, 4, ..., 32) and renders into the atlas: Begin pushes
// the depth-bias states and the atlas target and clears its depth once,
// SetCascadeViewport selects a tile, End gives the previous targets back.
// CSBRender::CSM_UpdateFrame fits the cascades to the camera and draws the
// casters (sb_render_csm.cpp).
//
// Reflected members (read/write, not saved): depth_bias, bias_slope,
// CSM_margin (the inset, in atlas texels, of each cascade's usable area in
// its tile). Configuration path "csm" of the renderer; its command
// "SaveCSM" saves the atlas's colour surface to "ssurf.dds" in the user
// folder, as "SavePostFX_RT" saves its target (the atlas has none: nothing is
// saved and the answer is true).
//
// Life: made and initialised by CSBRender::Init on the atlas, destroyed
// before the atlas by CSBRender. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "render/render_types.h"

#include <cstdint>

class CEngineCore;
class CNTuple;
class CRendDevice;
class CSMapSuperSurface;
class IDirect3DSurface9;
class IDirect3DTexture9;

class CShadowCSM2 : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int kCascades = 6;
    static constexpr float kBaseRadius[kCascades] = {20.0f, 30.0f, 80.0f, 160.0f, 320.0f, 640.0f};
    // "SaveCSM" writes it into the user folder.
    static constexpr const char* kSaveFile = "ssurf.dds";

    struct t_settings {
        float depth_bias = 0.00015f;
        float bias_slope = 3.0f;
        float CSM_margin = 1.5f;
    };

    // One cascade: its tile in atlas texels and its base radius.
    struct t_cascade {
        int32_t tile_w = 0, tile_h = 0, tile_x = 0, tile_y = 0;
        float base_radius = 0.0f;
    };

    // The core locates the user folder of "SaveCSM" (none: the command saves nothing).
    explicit CShadowCSM2(CEngineCore* core = nullptr);
    ~CShadowCSM2() override;
    CShadowCSM2(const CShadowCSM2&) = delete;
    CShadowCSM2& operator=(const CShadowCSM2&) = delete;

    // Keeps the atlas (not owned), the tile size width / 3 and the cascades, and logs
    // "CSM: r_base %.3f, max_r %.3f" → true.
    virtual bool Init(CSMapSuperSurface* atlas);
    // Whether the atlas's device makes D16/D24S8 (HW) or DF16/DF24 (DF) depth textures; false
    // without atlas.
    virtual bool HasHWShadowFormat();
    virtual bool HasDFShadowFormat();
    virtual int GetCascadeCount() { return kCascades; }
    // The atlas depth texture (the atlas must be set).
    virtual IDirect3DTexture9* GetDepthTexture();
    virtual int GetTileSize(int /*cascade*/) { return m_tile; }
    virtual float GetInvTileSize(int /*cascade*/) { return m_tile ? 1.0f / float(m_tile) : 0.0f; }
    // The far distance of the cascade from the camera: the sum of the base radii up to it.
    virtual float GetSplitDistance(int cascade);
    // The near distance: the previous cascade's split distance, 0 for cascade 0.
    float GetNearDistance(int cascade) { return cascade > 0 ? GetSplitDistance(cascade - 1) : 0.0f; }
    virtual float GetMargin() { return m_settings.CSM_margin; }
    // 2^cascade.
    virtual float GetCascadeScale(int cascade) { return float(1 << cascade); }
    // Pushes the depth-bias states (depth_bias, bias_slope) and colour writes off, saves the
    // viewport, makes the atlas the target (false when it cannot: the states stay pushed), the
    // viewport the whole atlas, begins the scene when asked and clears depth to 1.
    virtual bool Begin(CRendDevice* device, bool begin_scene);
    // Gives the previous target back (false when it cannot), ends the scene when asked, restores
    // the viewport (depth 0..1) and pops the states.
    virtual bool End(CRendDevice* device, bool end_scene);
    // The viewport of the cascade's tile, keeping the current depth range.
    virtual void SetCascadeViewport(CRendDevice* device, int cascade);
    virtual bool EndCascade(CRendDevice* /*device*/, int /*cascade*/) { return true; }
    // The atlas depth texture on the top-left 768 x 256 of the screen.
    virtual void DebugDraw(CRendDevice* device);

    // "SaveCSM" → the save's result as the boolean result; other commands go to the base.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;

    // The cascade's tile in normalised atlas coordinates (x0, x1, y0, y1).
    void GetTileRect(int cascade, float rect[4]) const;
    const t_cascade& GetCascade(int cascade) const { return m_cascades[cascade]; }
    CSMapSuperSurface* GetAtlas() const { return m_atlas; }
    t_settings& Settings() { return m_settings; }

private:
    void AttachMembers();

    CEngineCore* m_core;
    t_settings m_settings;
    CSMapSuperSurface* m_atlas = nullptr;
    int32_t m_tile = 0;
    t_cascade m_cascades[kCascades];
    IDirect3DSurface9* m_saved_colour = nullptr;
    IDirect3DSurface9* m_saved_depth = nullptr;
    t_viewport m_saved_viewport;
};
