// CSBRender: the shadow-buffer renderer of the HLSL renderer. It owns every
// surface the shadow system renders depth into (the cascade atlas, a
// CSMapSuperSurface without colour target; the pool of dynamic shadow maps,
// CSMapSurfPool: 3 of 1024, 6 of 512 and 24 of 256 texels; the projector
// texture and the cube unroller), draws shadow casters into them through the
// shadows effect, and offers the targets and techniques with which other
// parts render into those maps: spot depth maps, point-light cubes redrawn
// per face only when the sum of their casters' transform stamps changed, and
// unrolled point-light cubes inside a super-surface cell.
//
// Casters reach the maps as shadow render elements (t_sb_element), drawn by
// DrawElements in the element order (plain, then alpha-tested, then
// alpha-tested two-sided) with T_FILL_SB_OPAQUE, switching to
// T_FILL_SB_TRANSPARENT at the first alpha-tested one; in DSM mode the caller
// has begun the technique (BeginDSMFill, BeginDepthFill). The elements of an
// animated model come from the render-element cache, reset every frame.
//
// Configuration: the script "CONFIG\RENDERER\sb_render.script" (max_ssurf_size,
// cube_unroller_size, smap_cube_size, csm_projector_tex_sizex/-y,
// csm_depth_range) and the reflected members of t_settings.
//
// Life: the renderer constructs it on a DX9-class device with the core, the
// device and its shadows effect, then Init (false: the renderer drops it),
// BeginFrame every frame, destruction at shutdown (which releases the
// surfaces); Reinit rebuilds the surfaces. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"
#include "rbackend/shadow/sb_cube_faces.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCubeUnroller;
class CEngineCore;
class CSMProjectorTexture;
class CSBCasterCollector;
class CShadowCSM2;
class CGFX2D;
class CLight;
class CRendDevice;
class CSBRElementCache;
class ISBElementGenerator;
class CSMapSuperSurface;
class CSMapSurfPool;
class CSceneObject;
class CShader;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class IDirect3DTexture9;
struct t_csm_params;
struct t_csm_projector_texel;
struct t_sb_element;

// A caster that draws its own shadow: the provider of RenderSpotLightDSM hands them out.
class ISBCustomCaster {
public:
    virtual ~ISBCustomCaster() = default;
    // Draws the caster's depth with the effect, whose technique and pass the caller has begun.
    virtual void DrawShadow(CRendDevice* device, CShader* effect) = 0;
};

// Who may replace a caster of a light by a custom shadow object (the scene, for the spot
// shadow masks). The object stays the provider's.
class ISBCustomCasterProvider {
public:
    virtual ~ISBCustomCasterProvider() = default;
    // The custom shadow object of the caster for the light, or null to draw its elements.
    virtual ISBCustomCaster* GetCustomCaster(CLight* light, CSceneObject* caster) = 0;
};

// The six faces of a point light's cube target.
class ISBCubeTarget {
public:
    virtual ~ISBCubeTarget() = default;
    // Makes mip level `level` of the cube the render target → true.
    virtual bool BeginCube(int level) = 0;
    // Renders into face 0-5 (+X, -X, +Y, -Y, +Z, -Z) from now on → true.
    virtual bool SelectFace(int face) = 0;
    // Gives the previous targets back.
    virtual void EndCube() = 0;
};

// The cascade atlas's size: T = min(requested, device maximum) clamped to 1536..8192, a tile of
// T / 3 texels, three tiles by two.
void SBCascadeAtlasSize(int requested, int device_max, int* width, int* height);

class CSBRender : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kConfigScript = "CONFIG\\RENDERER\\sb_render.script";
    static constexpr int kElementCapacity = 2048;
    static constexpr int kCascades = 6;
    static constexpr int kMaxCascadeLeaves = 2048;
    static constexpr int kDynamicMaps = 24;
    // The dynamic shadow-map classes: (size, count).
    static constexpr int kPoolClasses[3][2] = {{1024, 3}, {512, 6}, {256, 24}};
    // Spot depth maps: the drawing projection's range and the divisor of the shadow depth.
    static constexpr float kSpotNear = 1.0f, kSpotFar = 500.0f, kSpotDepthRange = 499.0f;

    // The reflected members, at their defaults (csm_depth_range and max_csm_tex_size from the
    // script).
    struct t_settings {
        int32_t enable_dcull = 1;
        float dcull_threshold = 0.025f;
        int32_t disable_dp = 0;   // skip every draw call of elements (states and lists still run)
        int32_t disable_ssc = 0;
        float csm_vs_zbias = 0.0f;
        float csm_depth_range = 2500.0f;
        int32_t max_csm_tex_size = 3072;
        int32_t enable_cb_culling = 1;
        float cb_culling_threshold = 16.0f;
        float uv_scalex = 1.0f, uv_scaley = 1.0f;
    };

    // The per-frame counters of the statistics line; BeginFrame zeroes them.
    struct t_stats {
        int32_t sun_casters = 0, meshes = 0, elements = 0;
        int32_t cascade_elements[kCascades] = {};
        int32_t sun_rejected = 0;
        int32_t dsm_requests = 0, unrolled_requests = 0;
        int32_t dsm_casters = 0, custom_objects = 0, dsm_elements = 0, faces = 0;
        int32_t mask_counters[3] = {};  // kept by the spot shadow masks
    };

    // The core is the renderer's (the script server that loads the configuration is the current
    // one). Binds the script variables, loads the script, computes the cube faces, looks the techniques
    // and parameters up in the effect (null: none), logs the element buffer, makes the element
    // cache (with the generator, not owned; null: the models' own) and asks whether the device
    // makes NULL render targets.
    CSBRender(CEngineCore* core, CRendDevice* device, CShader* effect, ISBElementGenerator* generator = nullptr);
    ~CSBRender() override;
    CSBRender(const CSBRender&) = delete;
    CSBRender& operator=(const CSBRender&) = delete;

    const char* GetName() const override { return "CSBRender"; }

    // Makes the projector texture, the atlas and the shadow-map pool, logs the pool's size, and
    // the cube unroller → true; false (with what was made released) when the projector texture
    // or the atlas cannot be made. Without the pool there are no dynamic maps (GetDSMCount 0);
    // without the unroller its texture reads null.
    virtual bool Init();
    // Releases the projector texture, the unroller, the atlas and the pool → true. (Done of the
    // script object releases the script; this is the surfaces' end.)
    virtual bool ReleaseSurfaces();
    virtual CSMapSuperSurface* GetSuperSurface() { return m_super_surface.get(); }
    virtual CSMapSurfPool* GetSMapPool() { return m_pool.get(); }
    // The atlas's colour texture; null without one.
    virtual IDirect3DTexture9* GetSuperSurfaceColorTexture();
    // Resets the element cache and zeroes the statistics → true.
    virtual bool BeginFrame();
    // The projector texture with its size; null before Init.
    virtual IDirect3DTexture9* GetProjectorTexture(int* width, int* height);
    // Makes the atlas the render target, saving the viewport and targets → false without atlas.
    virtual bool BeginSBTarget();
    virtual bool EndSBTarget();
    // Makes the pooled map the depth target with the NULL-format (else the pool's dummy) colour
    // surface, the viewport the map, and clears depth to 1 → false without a colour surface to
    // pair it with or when the target cannot be set.
    virtual bool BeginSMapTarget(IDirect3DSurface9* depth_surface, int size);
    virtual bool EndSMapTarget();
    // T_FILL_DSM_OPAQUE pass 0; EndFill ends the pass and technique.
    virtual bool BeginDSMFill();
    virtual bool EndFill();
    // T_FILL_DEPTH pass 0 with DepthAdjust (1, 0, 0, 0).
    virtual bool BeginDepthFill();
    // One point light into the faces of the cube target whose casters' stamp sum differs from
    // signature[face]; face_mask gets the faces drawn → false when a face cannot be selected (the
    // faces after it keep their signatures).
    virtual bool RenderPointLightCube(ISBCubeTarget* cube, int level, CLight* light,
                                      const std::vector<CSceneObject*>& candidates, int32_t signature[6],
                                      uint32_t* face_mask, int32_t frame);
    // One spot light into the current target (with use_cell, into the atlas cell, cleared first):
    // the candidates in the light's radius frustum that cast (or the provider's custom objects
    // for them) with the depth of LightPlane; signature becomes the sum of those candidates'
    // transform stamps (and animation stamps with add_extra_stamps) → true, false when the cell
    // cannot be begun.
    virtual bool RenderSpotLightDSM(ISBCustomCasterProvider* provider, int cell, CLight* light,
                                    const std::vector<CSceneObject*>& candidates, int32_t* signature, int unused,
                                    int32_t frame, bool use_cell, bool add_extra_stamps);
    // One point light into the six face squares of an atlas cell → the cell's end, false when
    // the cell cannot be begun.
    virtual bool RenderPointLightUnrolled(int cell, CLight* light, const std::vector<CSceneObject*>& candidates,
                                          int32_t frame);
    // The number of dynamic shadow maps: 24 with the pool, 0 without.
    virtual int GetDSMCount() { return m_dsm_count; }
    // BeginSBTarget with T_DRAW_GRID pass 0; EndGridDraw ends both.
    virtual bool BeginGridDraw();
    virtual bool EndGridDraw();
    // The unroller's cube texture, null without unroller.
    virtual IDirect3DCubeTexture9* GetCubeUnrollerTexture();
    virtual int GetCubeSize() { return m_cube_size; }
    // ReleaseSurfaces, then Init.
    virtual bool Reinit();
    // The statistics line in white on a blue box through the 2-D layer (back-buffer resolution),
    // characters w by h.
    virtual void DrawStats(CGFX2D* gfx, float x, float y, float w, float h);

    // ---- the sun's cascaded shadow maps (sb_render_csm.cpp) ----
    // The cascades' object; null before Init.
    virtual CShadowCSM2* GetCSM() { return m_csm.get(); }
    // The record the caller fills before CSM_UpdateFrame.
    virtual t_csm_params* GetCSMParams() { return m_csm_params.get(); }
    // Fits the six cascades to the camera, culls the static and dynamic sun casters against the
    // caster volume and the cascades (and the receivers), draws them into the atlas with one
    // depth clear and fills the projector texture → true. Needs the atlas and the cascades (false
    // without them, nothing drawn).
    virtual bool CSM_UpdateFrame(t_csm_params* params);

    // Draws the element list in the element order (the caller sorted it). Outside DSM mode it
    // begins T_FILL_SB_OPAQUE and switches to T_FILL_SB_TRANSPARENT at the first alpha-tested
    // element; in DSM mode the caller's technique stays and only the alpha test goes on.
    void DrawElements(const std::vector<const t_sb_element*>& list, bool dsm_mode);
    // The elements of the animated models among the nodes (from the element cache), sorted and
    // drawn in DSM mode; the count drawn into *element_count → true.
    bool GatherAndDrawElements(const std::vector<CSceneObject*>& nodes, int* element_count, int32_t frame);
    // Each custom caster draws itself with the device and the effect → true.
    bool DrawCustomCasters(const std::vector<ISBCustomCaster*>& casters);

    // The statistics line as DrawStats prints it.
    std::string FormatStats() const;

    t_settings& Settings() { return m_settings; }
    t_stats& Stats() { return m_stats; }
    const t_sb_cube_faces& GetCubeFaces() const { return m_cube_faces; }
    CShader* GetEffect() const { return m_effect; }
    CSBRElementCache* GetElementCache() const { return m_element_cache.get(); }

private:
    enum ETechnique : int32_t { T_OPAQUE, T_TRANSPARENT, T_DSM_OPAQUE, T_DEPTH, T_GRID, T_COUNT };
    enum EParam : int32_t { P_WORLD, P_VIEW_PROJ, P_LIGHT_PLANE, P_DEPTH_ADJUST, P_LIGHT_POS, P_DEPTH_MASK_TC,
                            P_COUNT };

    void BindGlobals();
    void AttachMembers();
    void LookUpEffect();
    bool BeginTechnique(int technique);
    void EndTechnique();
    void SetMatrix(int param, const Matrix44& matrix);
    void SetVector(int param, const float* values, int count);
    // The candidates (with the flag) whose world box lies within the light's radius, into the
    // face lists of the faces they touch, with the faces' stamp sums.
    void DistributeOverFaces(CLight* light, const std::vector<CSceneObject*>& candidates, uint32_t flag,
                             int32_t sums[6]);

    CRendDevice* m_device;
    CShader* m_effect;
    CEngineCore* m_core;  // the cascades' "SaveCSM" writes into its user folder
    int m_techniques[T_COUNT] = {-1, -1, -1, -1, -1};
    const char* m_params[P_COUNT] = {};
    bool m_null_rt_ok = false;

    t_settings m_settings;
    t_stats m_stats;
    int m_cube_size = 128;
    t_sb_cube_faces m_cube_faces;

    std::unique_ptr<CSMapSuperSurface> m_super_surface;
    std::unique_ptr<CSMapSurfPool> m_pool;
    std::unique_ptr<CCubeUnroller> m_unroller;
    std::unique_ptr<CSBRElementCache> m_element_cache;
    std::unique_ptr<CSMProjectorTexture> m_projector;
    int m_dsm_count = 0;

    // Saved by the target operations.
    t_viewport m_saved_viewport;
    IDirect3DSurface9* m_saved_colour = nullptr;
    IDirect3DSurface9* m_saved_depth = nullptr;
    IDirect3DSurface9* m_smap_saved_colour = nullptr;
    IDirect3DSurface9* m_smap_saved_depth = nullptr;

    // Per-frame lists, truncated and refilled; capacity kept.
    std::vector<CSceneObject*> m_face_lists[6];
    std::vector<ISBCustomCaster*> m_custom;
    std::vector<const t_sb_element*> m_gathered;

    // The sun's cascades: the object, its frame record, the caster collector, the element array
    // (grows beyond kElementCapacity only for static casters) and one list per cascade.
    std::unique_ptr<CShadowCSM2> m_csm;
    std::unique_ptr<t_csm_params> m_csm_params;
    std::unique_ptr<CSBCasterCollector> m_collector;
    std::vector<t_sb_element> m_sun_elements;
    std::vector<const t_sb_element*> m_cascade_lists[kCascades];
    // The static set's leaves per cascade (at most kMaxCascadeLeaves each).
    std::vector<int32_t> m_cascade_leaves[kCascades];
    std::vector<t_csm_projector_texel> m_projector_texels;
    bool m_csm_volume_reported = false;  // the missing caster volume is logged once
    void CSMCollectStatic(t_csm_params* params);
    void CSMCollectDynamic(t_csm_params* params);
    // Distributes the element array over the cascades, draws each cascade's list, empties both.
    void CSMDrawElements(t_csm_params* params);
    void CSMFillProjector(const t_csm_params& params);

    CScriptGlobalVar m_max_ssurf_size;
    CScriptGlobalVar m_cube_unroller_size;
    CScriptGlobalVar m_smap_cube_size;
    CScriptGlobalVar m_csm_projector_tex_sizex;
    CScriptGlobalVar m_csm_projector_tex_sizey;
    CScriptGlobalVar m_csm_depth_range;
};
