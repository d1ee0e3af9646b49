// CHLSL_Renderer ("renderer_hlsl"): the render back end the core makes at
// start-up. On top of CRendererBase it holds the five effect shaders of the
// renderer with their technique tree, slot tables and standard parameters,
// the system textures, the device kind found from the device caps, the
// post-effect render targets (two of fx_rt_sizex x fx_rt_sizey, and one
// sized after the back buffer within the screen_fx bounds, made again after
// a device reset), the default ambient light, the per-frame work lists and
// about a hundred tunables (t_settings, reflected under "core.renderer.").
//
// The dynamic-light system ("dlight") is made with the renderer; the
// hardware visibility filter ("hw_occl", occlusion/) and, on DX9-class
// devices, the shadow-buffer renderer ("sbsys") are made at Init, the filter
// hearing the device events through the renderer. The particle renderer
// (psys/psys_renderer.h) is made at Init on the shading effect; every step
// that uses a missing sub-object skips it.
// A frame (RenderFrame, frame/hlsl_frame.cpp) sets the frame constants
// (frame/frame_constants.cpp), sorts the view's nodes into the frame lists,
// clears, runs the world passes (RenderScene, frame/scene_passes.cpp) and
// the overlays, and calls the view's OnAfterScene.
//
// Life: as CRendererBase; the device-lost and device-reset core events may
// arrive between frames at any time after Init. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/strings/shared_str.h"
#include "mesh/lighting/spherical_harmonics.h"
#include "mesh/render_atom.h"
#include "rbackend/dlight/light_cache_cells.h"
#include "rbackend/occlusion/zfill_elements.h"
#include "rbackend/renderer/renderer_base.h"
#include "rbackend/tech/tech_slots.h"
#include "scene/scene_imports.h"

#include <bitset>
#include <memory>
#include <utility>
#include <vector>

class CCamera;
class CDLightCuller;
class CDX9_HLSL_Shader;
class CGeometryNode;
class CLight;
class IDirect3DBaseTexture9;
class CMesh;
class COcclQueryVisFilterImpl;
class CPSysRenderer;
class CRenderTargetTexture;
class CRTechTree;
class CSBRender;
class ISBElementGenerator;
struct t_caps;
struct t_light_set;
struct t_occlusion_query;
struct t_render_cache;
struct t_tech_entry;

// Device kinds, from the device caps.
enum EDeviceKind : int32_t {
    DEVICE_NOT_DETECTED = 0,
    DEVICE_GENERIC = 1,
    DEVICE_DX8 = 2,
    DEVICE_DX8_PLUS = 3,
    DEVICE_DX9 = 4,
};

// The kind's name as the log shows it ("DX9").
const char* DeviceKindName(int kind);

// What the device caps decide.
struct t_device_kind {
    int32_t kind = DEVICE_NOT_DETECTED;
    int32_t ps_major = 0, ps_minor = 0, vs_major = 0, vs_minor = 0;
    int32_t sm3 = 0;  // vertex and pixel shader at least 3.0
};

// The device kind of the caps on an adapter of that vendor: DX9 from shader 2.0 and six stages,
// DX8_PLUS from VS 1.1 / PS 1.4 and four, DX8 from 1.1 / 1.1 and four, else GENERIC; NVIDIA
// without shader model 3 runs as DX8 with both versions 1.1.
t_device_kind DetectDeviceKind(const t_caps& caps, bool nvidia);

// One bound of the screen post-effect target: the back-buffer extent within [min, max], a
// non-positive bound being none; below the lower bound the lower bound wins.
int ScreenTargetExtent(int back_buffer, int min_size, int max_size);
// The depth format of "screen_fx_depth_bits" (16, 24, 32), or PIXELFORMAT_NONE.
int ScreenTargetDepthFormat(int depth_bits);

// The dynamic lights the frame may use: the shadow-buffer renderer's shadow-map count when it has
// maps; 8 without a renderer and when its pool made none (0 would leave the frame unlit).
int DynamicLightBudget(int shadow_maps);

class CHLSL_Renderer : public CRendererBase {
    CV_DECLARE_RTTI()

public:
    static constexpr int kAtomStore = 4096;
    static constexpr int kSecondAtomStore = 1024;
    static constexpr int kEffects = REFFECT_COUNT;
    static constexpr int kSystemTextures = 5;
    static constexpr uint32_t kOcclusionPixelThreshold = 16;
    static constexpr int kDefaultDynamicLights = 8;

    enum ESystemTexture : int32_t { TEX_WHITE, TEX_WATER_BUMP, TEX_SPOTLIGHT, TEX_ENV_CUBE, TEX_NORMALIZER };
    // The two fixed-size post-effect targets.
    enum EFxTarget : int32_t { FX_RT_DEPTH, FX_RT_PLAIN, FX_RT_COUNT };

    // The reflected members, all 32-bit, at their defaults.
    struct t_settings {
        int32_t use_meshes_subdiv = 1, use_world_rend_subdiv = 1, enable_zfill = 1, enable_shadows = 1,
                enable_water = 1, enable_sky = 1, enable_decals = 1, enable_postfx = 1, enable_flashlights = 1,
                enable_material_maps = 1, enable_local_shadows = 1, enable_global_shadows = 1, enable_lightmaps = 1,
                use_fetch4 = 1, use_cheap_spotlights = 1, lm_separate_csm_rendering = 1, use_occl_query_filter = 1,
                occl_cull_stat_opt = 1, lm_dlight_use_stencil_fix = 1, reflect_world = 1, reflect_lmap_nodes = 1,
                enable_dsm = 1, anims_invalidate_dsm = 1, blur_dsm = 1, interleave_occl_queries = 1,
                enable_water_occl_culling = 1, enable_lbuff_filtering = 1, enable_bloom = 1, use_hw_fog = 1,
                use_sky_occl = 1, enable_lm_dlights = 1;
        int32_t enable_soft_shadows = 0, enable_ratoms_dcull = 0, enable_lights_clip_planes = 0,
                enable_lm_material_maps = 0, force_dx8_mode = 0, collapse_materials = 0, use_ATI_A2C = 0,
                lm_spotlights_use_dbranching = 0, csm_ssc_only = 0, show_occl_cull_stats = 0, reflect_all = 0,
                wireframe_overlay = 0, clear_framebuffer = 0, enable_rblur = 0, enable_expl_rblur = 0,
                enable_blur = 0, dbg_disable_light_add_blend = 0, dbg_lighting = 0, dbg_show_dlight_sys_info = 0,
                dbg_show_postfx_rt = 0, dbg_lmap_lights_aoe = 0, dbg_lmap_show_occl = 0,
                dbg_lmap_show_activelights = 0, dbg_lmap_show_diff = 0, dbg_ignore_mat_rs = 0, dbg_sb = 0,
                dbg_display_pmon = 0, show_smap_supersurf = 0, show_lights_aabbs = 0,
                show_lm_dlights_complexity = 0, show_batches = 0, show_sun_ssc = 0, show_rejected_sun_casters = 0,
                show_dest_alpha = 0, show_vis_query_stats = 0, show_wrld_subdiv_boxes = 0,
                show_spots_complexity = 0, enable_dbg = 0, is_dx9 = 0;
        int32_t max_dlights_per_object = 2147483647, bloom_blur_iters = 2, dbg_pmon_sort_mode = 0, tex_filter = 2,
                tex_anisotropy = 4;
        CSharedStr dbg_pmon_scope;
        float sun_lighting_fudge = -0.1f, sun_ambient_dimming = 0.1f, light_pass_depth_bias = -0.00001f,
              light_pass_depth_slope = -2.0f, dsm_depth_bias = 0.0002f, dsm_depth_slope = 2.0f, rblur_start = 1.0f,
              rblur_width = -0.1f, rblur_bias = -0.2f, rblur_scale = 1.0f, rblur_cx = 0.5f, rblur_cy = 0.5f,
              blur_width = 4.0f, gi_scale = 1.0f, dcull_threshold = 0.02f;
    };

    // Occlusion counts of the current frame.
    struct t_occl_stats {
        int32_t issued = 0, ready = 0, tested = 0, occluded = 0;
    };
    // The frame's camera matrices: the camera's view, the device's projection and proj x view.
    // Kept once per frame before any pass draws; every pass loads them into its effect.
    struct t_frame_matrices {
        Matrix44 view, proj, view_proj;
    };
    // The two light-culling counters of the frame (lights tested, lights left visible); the frame
    // zeroes them and no pass raises them yet.
    struct t_light_cull_stats {
        int32_t tested = 0, visible = 0;
    };
    // Forward lists of the dispatch: 0 the main pass, 1 the reflection.
    static constexpr int kForwardLists = 2;
    // Decal atoms asked for per decal pass, at most.
    static constexpr int kMaxDecalSources = 2048;

    explicit CHLSL_Renderer(CEngineCore* core);
    ~CHLSL_Renderer() override;

    const char* GetName() const override { return "CHLSL_Renderer"; }

    // Base start-up, then the textures, the device kind, the effects, the technique tables and
    // the post-effect targets → 1. An effect that is missing or no HLSL effect, or a main effect
    // that did not compile, is an Error each → 0 (the core then stops the start-up).
    int Init(CRenderDeviceIface* device) override;
    // Releases everything Init made, then the base part.
    void Done(CRenderDeviceIface* device) override;
    using CRendererBase::Done;
    // Base, then the sub-objects' caches, the scene's light maps and the work lists.
    void FlushCaches() override;
    // Not offered here: an Error (internal error) → 0.
    int QueryBackendCode() override;

    // Draws the view: constants, frame lists, clear, world passes, overlays and the view's own
    // drawing, in their fixed order → RenderScene's result; 0 without a device. The view's scene,
    // camera and lists may each be null (a view of the user interface only carries none).
    int RenderFrame(const CRenderView& view) override;
    COcclQueryVisFilter* GetVisFilter() override;
    // The filter itself whatever use_occl_query_filter says (null before Init and after Done).
    COcclQueryVisFilterImpl* GetOcclQueryFilter() const { return m_vis_filter.get(); }
    // Draws the frame's z-fill element list with the effect (technique and pass begun by the
    // caller) → DrawZFillElements' answer.
    int SubmitElements(CShader* effect) override;
    void SetOcclusionStats(int issued, int gathered, int occluded) override;
    int AreShadowsEnabled() override;

    // "csm", "sbsys", "dlight", "hw_occl" (while they exist), then the base's "fx".
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // "SavePostFX_RT", "FlushCaches", "LMgrInfo"; anything else goes to the script object.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    using CScriptObject::CVarCall;
    // Device lost: the screen target and the filter's queries go; device reset: both are made
    // again and the next frame clears once; the clear-request event only asks for the clear.
    // Passed on (0).
    int OnNotify(CCoreEvent* event) override;

    // Sets the stage's filters from tex_filter (0-3; other values leave them).
    void SetTextureFiltering(int stage);

    // ---- what the frame passes read ----
    t_settings& Settings() { return m_settings; }
    const t_device_kind& GetDeviceKind() const { return m_kind; }
    int IsATI() const { return m_ati; }
    int HasDF24() const { return m_df24; }
    CDX9_HLSL_Shader* GetEffect(int index) const { return m_effects[index]; }
    uint32_t GetEffectHandle(int index) const { return m_effect_handles[index]; }
    CRTechTree* GetTechTree() const { return m_tech_tree.get(); }
    CTechSlots* GetTechSlots() const { return m_tech_slots.get(); }
    uint32_t GetSystemTexture(int which) const { return m_textures[which]; }
    CRenderTargetTexture* GetFxTarget(int which) const { return m_fx_targets[which]; }
    CRenderTargetTexture* GetScreenTarget() const { return m_screen_target; }
    const CSphericalHarmonics& GetDefaultAmbient() const { return m_default_ambient; }
    const t_occl_stats& GetOcclStats() const { return m_occl_stats; }
    // Reads and resets the one-time frame-buffer clear request.
    int TakeClearRequest();
    // The count the dynamic-light system was given at Init.
    int GetDynamicLightCount() const { return m_dlight_count; }
    // The dynamic-light system ("dlight"): the frame lights, their nodes and the light sets of
    // the last frame; made with the renderer.
    CDLightCuller* GetDLightCuller() const { return m_dlight_sys.get(); }
    // The shadow-buffer renderer, or null (not a DX9-class device, or its Init failed).
    CSBRender* GetSBRender() const { return m_sb_render.get(); }
    // The particle renderer (made at Init; null before and after Done).
    CPSysRenderer* GetPSysRenderer() const { return m_psys_renderer.get(); }
    t_frame_matrices& FrameMatrices() { return m_frame_matrices; }
    t_light_cull_stats& LightCullStats() { return m_light_cull; }

    // ---- render-atom dispatch (atom_dispatch.cpp, atom_passes.cpp) ----
    // The request every producer of the frame is asked with: frame, time, camera, the six frustum
    // planes for 0 to 999999, the three frame matrices, the pools, dcull_threshold with the
    // camera's right axis as the detail-culling axis, the core's debug flags, transform serial 1,
    // the given request flags; the write position and room are the caller's.
    void FillAtomRequest(CRenderAtomRequest* request, const CRenderView& view, uint32_t flags);
    // The request flags of the visible nodes (game flag, AI colours, culling, collapsing, ...).
    uint32_t GetVisibleNodesRequestFlags();
    // Asks the world, then every node for its atoms into the atom store, dispatching whenever the
    // store is full, under hardware fog when use_hw_fog is set → 1, or 0 when a node refuses to
    // fill into an empty store (the remaining nodes are not drawn).
    int RenderVisibleNodes(const CRenderView& view, const std::vector<CSceneObject*>& nodes);
    // Splits the atoms into the terrain, translucent and forward (of the list index) lists and
    // draws the terrain, the forward atoms and their decals → 1. The translucent list keeps the
    // atoms of this dispatch until the next one.
    int DispatchAtoms(CRenderAtom* atoms, int count, const CRenderView& view, int list);
    // Draws the atoms with the technique of the key (technique tree) on the effect with only the
    // geometry and World through the change cache; begun: the caller has begun technique and pass
    // → 1 (0 when the key is not in the tree).
    int DrawAtomsWithTechnique(CRenderAtom* atoms, int count, CShader* effect, uint32_t key, int begun);
    // The terrain pass over terrain-shader atoms → 1.
    int RenderTerrainAtoms(const std::vector<CRenderAtom*>& atoms, const CRenderView& view);
    // Asks the scene's decal system once for the decal atoms on the atoms (on the elements) that
    // carry a node and a mesh, the first kMaxDecalSources of them, into the decal store, and draws
    // them; nothing without enable_decals or a decal system.
    void RenderAtomDecals(const CRenderView& view, const CRenderAtom* atoms, int count);
    void RenderElementDecals(const CRenderView& view, const CRElement* elements, int count);
    // Draws decal atoms with T_DECAL, sorted by shader, vertex format and vertex buffer.
    void RenderDecalAtoms(const CRenderView& view, CRenderAtom* atoms, int count);
    // Forward lighting of an atom list: each atom gets its technique and flag byte in its sort
    // key (AssignForwardSortKeys), the list is sorted (CompareRenderAtomsByKey) and drawn in runs
    // of one technique, the node's light batches (its light set's lights and spot shadow maps on
    // stages 6-8) and its light-cache cell's ambient sent when they change, the material's base
    // texture on stage 0 with BaseMapWeight 1 where it has one (0 again after the pass), so that
    // a blended material blends by its texture's alpha; CommitChanges once per atom at most, only
    // after a change → 1.
    int RenderSortedAtoms(std::vector<CRenderAtom*>& atoms, const CRenderView& view);
    // The scene technique a run of atoms with technique index `index` draws with: its slot's, else
    // T_OUTDOOR_INVALID's; null when neither is in the tree.
    const t_tech_entry* FindSceneTechniqueRun(int index) const;
    // The scene technique a whole pass draws with (its entry with its effect), or null: then the
    // pass named is skipped, and said once per technique ("%s: no technique %s; the pass is
    // skipped").
    const t_tech_entry* FindPassTechnique(int index, const char* pass);
    // Writes every atom's technique index and flag byte: editor-selected nodes draw with
    // T_OUTDOOR_EDITOR_SELECTED_OBJ (flag byte kept), atoms without node or shader with
    // T_OUTDOOR_INVALID, the others with the dynamic-light technique of their node's light set
    // (spots limited to max_dlights_per_object) and their material's translucent and alpha-tested
    // flags.
    void AssignForwardSortKeys(std::vector<CRenderAtom*>& atoms, const t_light_set* sets, int set_count);
    // The frame's ambient light: the scene's sky colour (RGB) times its sky intensity / 4; left
    // clear without a scene.
    void BuildFrameAmbient(const CRenderView& view, CSphericalHarmonics* ambient);
    // The scene-table index of the dynamic-light technique: 17 + s + 4p + 8m + 16 soft + 32
    // shadows (global shadows is not used).
    int SelectDLightTechnique(int points, int spots, int material_maps, int local_shadows, int global_shadows);
    // ---- per-object light batches (light_batches.cpp) ----
    // The nodes' light-cache cells (ClassifyVisibleNodes assigns them, the sorted pass reads them).
    CLightCacheCells& GetLightCacheCells() { return m_light_cache_cells; }
    // The light sets of the frame (index = CGeometryNode::m_light_set) and their count: the
    // dynamic-light system's, none without it.
    virtual const t_light_set* GetFrameLightSets(int* count);
    // The shadow map of a spot light for the forward pass's shadow stages: the texture of the map
    // its scene's spot shadow masks gave it this frame (its mask slot), or null.
    virtual IDirect3DBaseTexture9* GetSpotShadowMap(CLight* light);
    // With a set that has point lights: "PointLights" from its first 4 point lights, their diffuse
    // colours times (fade x scale); without a set or points nothing is sent and the block keeps
    // its values.
    void SetPointLightsBatch(const t_light_set* set, float scale);
    // With a set that has spot lights: its first 3 spot lights' shadow maps into shadow_maps
    // (entries 0-2, when given) and their "SpotLights" block, where a spot without a map has a
    // zero projection (the shadowed techniques then leave it unshadowed); else nothing → 1.
    int SetSpotLightsBatch(const t_light_set* set, float scale, IDirect3DBaseTexture9* shadow_maps[3]);
    // The whole "SpotLights" block of the lights (count 0 sends the defaults) → the effect's answer.
    int SetSpotLightConstants(CLight* const* lights, int count, float scale);
    // "SH_Lighting": the light's 36 prepared floats (a scaled copy when scale is not 1) and the
    // flag → 1.
    int SetSHLighting(CSphericalHarmonics& light, float scale, float flag);
    // The translucent atoms of the last dispatch (RenderScene draws them under fog).
    std::vector<CRenderAtom*>& GetTranslucentAtoms() { return m_translucent_atoms; }
    // The atom store (kAtomStore atoms) and the decal store (kSecondAtomStore).
    CRenderAtom* GetAtomStore() { return m_atom_store.get(); }
    CRenderAtom* GetDecalStore() { return m_decal_store.get(); }

    // ---- the light buffer and the light-mapped material pass (lightbuf/) ----
    // The light-mapped world of the view: the light buffer (the screen post-effect target) takes
    // the indirect light and the dynamic spot lights of the light-mapped elements, then the
    // material pass draws the elements multiplied by it (under hardware fog with use_hw_fog),
    // then their decals → 0 when the light buffer or the material pass fails, else 1 (also when
    // there are neither receivers nor a world, and nothing is drawn).
    int RenderLighting(const CRenderView& view, const std::vector<CSceneObject*>& receivers);
    // Makes the light buffer the render target (the screen's depth kept), clears it (black, or
    // with enable_dbg a new random colour each frame; stencil 0; depth only when the buffer has a
    // depth surface of its own), draws the indirect light and, with enable_lm_dlights, the
    // dynamic lights, and gives the target back → 0 without the buffer or when it cannot become
    // the target; else whether the target came back.
    int RenderLightBuffer(const CRenderView& view, const std::vector<CSceneObject*>& receivers);
    // The elements' indirect light (T_LMAP_AMBIENT_SKY, alpha-tested materials
    // T_LMAP_AMBIENT_SKY_TRANSPARENT) scaled by "IndirectLightingScale", translucent materials
    // left out.
    void RenderIndirectLighting(const CRenderView& view, const std::vector<CSceneObject*>& receivers);
    // Every spot light that touches a light-mapped receiver with an interaction, added once per
    // (light, receiver) in technique-then-light order; the light's clip planes (with
    // enable_lights_clip_planes), shadow map, stencil reference (1, 2, 3, ... per light, with
    // lm_dlight_use_stencil_fix) and "SpotLights" are set once per light.
    void RenderDynamicLights(const CRenderView& view, const std::vector<CSceneObject*>& receivers);
    // The elements with their materials times the light buffer sampled in screen space → 0
    // without the light buffer, else 1. The element list then holds this pass's elements.
    int RenderMaterialPass(const CRenderView& view, const std::vector<CSceneObject*>& receivers);
    // A spot light's frustum from 1 to its range, each plane carried by the matrix (the inverse
    // transpose of ViewProj: clip space under shaders), into user clip planes 0-5; nothing for
    // another kind of light.
    void SetLightClipPlanes(CLight* light, const Matrix44& matrix);
    // Appends the light-mapped elements of the receivers (the light-map manager's) and of the
    // view's world, for the material pass (material) or the indirect pass, at most kMaxLightMapElements.
    virtual void GatherLightMapElements(const CRenderView& view, const std::vector<CSceneObject*>& receivers,
                                        int material, std::vector<CRElement>* out);
    // The receivers of dynamic lights: the list, then the world's visible models, at most
    // kMaxLightReceivers.
    virtual void GatherLightReceivers(const CRenderView& view, const std::vector<CSceneObject*>& receivers,
                                      std::vector<CSceneObject*>* out);
    // The frame's lights that touch the receiver (the dynamic-light system's).
    virtual void GetReceiverLights(CSceneObject* receiver, std::vector<CLight*>* out);
    // Whether the scene's light-geometry interaction of the light and receiver (a model through
    // its light node) lights anything (both its triangle and vertex counts non-zero).
    virtual int HasLitInteraction(const CRenderView& view, CLight* light, CSceneObject* receiver);
    // Draws the receiver's triangles lit by the light with the begun technique of the effect → the
    // interaction's answer.
    virtual int DrawLitInteraction(const CRenderView& view, CLight* light, CSceneObject* receiver, CShader* effect,
                                   t_render_cache* cache);
    static constexpr int kMaxLightMapElements = 4096;
    static constexpr int kMaxLightReceivers = 2048;

    // ---- overlays (frame_overlays.cpp), each through the device's 2-D layer ----
    // The statistics line at the top-left corner (dbg_display_rend_info).
    void DrawFrameStats(const CRenderView& view);
    // The occlusion-query line 15 pixels above the bottom, only with show_occl_cull_stats.
    void DrawVisQueryStats();
    // The performance warning line 35 pixels above the bottom, only with
    // dbg_enable_performance_warnings in editor mode and a limit exceeded or a helper missing.
    void DrawPerformanceWarnings(const CRenderView& view);
    // The frame's dynamic and SH dynamic light counts: the lights the dynamic-light system
    // processed in the last frame, and 0.
    virtual void GetDynamicLightCounts(int* lights, int* sh_lights);

    // ---- the frame (frame/) ----
    // The frame matrices and the view-wide blocks of the shading effect (sun, sky and specular
    // colours, atmosphere, camera plane, viewer, view and sun directions) → 1.
    int SetFrameConstants(const CRenderView& view);
    // "WaterParams" then "LightingParams" → 0 without the shading effect, either handle or a
    // scene, or when "WaterParams" is refused; else the answer for "LightingParams".
    int SetWaterAndLightingParams(const CRenderView& view);
    // Empties the frame lists and sorts the view's visible nodes into them (particle systems,
    // z-fill candidates, the light-mapped receivers of the light buffer, which are nodes with a
    // light-map node set, and the other visible geometry), stamping each; then the shadow casters
    // (null: none) that pass the caster test, and the view's lights.
    void ClassifyVisibleNodes(const CRenderView& view, const std::vector<CSceneObject*>* shadow_casters);
    // With enable_flashlights: the scene's flash lights join the frame light list.
    void AppendFlashlights(CScene* scene);
    // Clears depth and stencil over the whole screen, and colour (the scene's "Environment\Clear
    // screen color") with clear_framebuffer, a ui_only view, the clear request, post effects that
    // run (enable_postfx on a DX9 device: they read the whole frame, stale pixels would feed back)
    // or the scene's "Environment\always clear screen"; the viewport is saved and restored.
    void ClearFrame(const CRenderView& view);
    // The world passes in their order (a ui_only view runs none but the depth-complexity count) → 1.
    int RenderScene(const CRenderView& view);
    // The sun's cascades (frame/sun_shadows.cpp): fills the shadow-buffer renderer's cascade
    // record from the view (no dynamic casters with csm_ssc_only; a null static set without a
    // "$sun_ssc" helper), updates the cascades and sends their light-space planes as CSMParams.
    void UpdateSunShadows(const CRenderView& view);
    // The forward pass's sun-shadow stages (atom_passes.cpp): sampler states of stages 3-5
    // pushed; with the shadow-buffer renderer and enable_shadows the atlas colour (3), the cascades' depth (4,
    // filtered when the atlas has a hardware shadow format) and the projector texture (5) bound,
    // and LightPlane the cascades' depth plane; otherwise CSMParams puts every point outside the
    // cascades. The pop restores the sampler states.
    void PushSunShadowStages();
    void PopSunShadowStages();
    // The element generator the shadow-buffer renderer is made with (null: the animated models'
    // own elements); a test renderer hands its own.
    virtual ISBElementGenerator* GetShadowElementGenerator() { return nullptr; }
    // The scene's spot shadow masks for the frame's shadow-map lights: maps with enable_dsm,
    // enable_local_shadows and the shadow-buffer renderer, else the lights' projections only.
    void UpdateSpotShadowMasks(const CRenderView& view);
    // The visibility filter's queued box queries, drawn with T_OCCL_QUERY of the shading effect;
    // nothing without the filter or the technique (FindPassTechnique).
    void IssueDLightNodesVisQueries(const CRenderView& view);
    // Appends the world's opaque atoms, then its z-fill atoms while room remains, at out (room
    // atoms at most) → the atoms written; 0 without a world.
    int FillWorldAtoms(const CRenderView& view, CRenderAtom* out, int room);

    // ---- the z-fill pass (occlusion/zfill_pass.cpp) ----
    // T_ZFILL with colour writes off: the world, then the largest models' meshes → 1. Without the
    // T_ZFILL technique the pass is skipped (FindPassTechnique).
    int RenderZFill(const CRenderView& view);
    // The world's depth atoms with the begun T_ZFILL technique → 1.
    int ZFillWorld(const CRenderView& view, CShader* effect);
    // The z-fill elements of the candidates (animated models only, in order) into the list, at
    // most CZFillElement::kMaxElements.
    void GatherZFillElements(const CRenderView& view, const std::vector<CSceneObject*>& candidates,
                             std::vector<CZFillElement>* elements);
    // Draws the elements sorted by vertex buffer, format and matrix serial with the begun
    // technique of the effect, sending buffers, format and World only on change → 1.
    int DrawZFillElements(std::vector<CZFillElement>& elements, CShader* effect);
    const std::vector<CZFillElement>& GetZFillElements() const { return m_zfill_elements; }
    // The sky dome with its occlusion query (no_query: without) → 0 when the dome fills no atoms.
    int RenderSky(const CRenderView& view, int reserved, int no_query);
    // "CamPlane", "ViewerPos" and "ViewDir" of the camera.
    void SetCameraParams(CCamera& camera);

    // ---- the water plane (water/water_pass.cpp) ----
    // The reflection of the reflective nodes' atoms of this frame (all with reflect_all) and the
    // world's reflective atoms, drawn from the camera mirrored at the water level h into the first
    // post-effect target through the forward list of the index; then the quad with the water
    // technique → 0 when either post-effect target is missing, else 1 (also when the visibility
    // filter or the occlusion map hides the water, or the water technique is missing: nothing is
    // drawn).
    int RenderWaterPlane(const CRenderView& view, float h, const std::vector<CSceneObject*>& visible,
                         const std::vector<CSceneObject*>& receivers, int list);
    // The reflection's forward pass over the atoms with the view's camera and the device's
    // projection: ambient and sun only, T_OUTDOOR_SIMPLE (vertex format flag 16) or
    // T_OUTDOOR_SIMPLE_LM_VERTEX, translucent atoms left out → 1; 0 when the device has no
    // texture stages.
    int RenderReflectedAtoms(std::vector<CRenderAtom*>& atoms, const CRenderView& view);
    // The world's reflective atoms asked for at most.
    static constexpr int kReflectionAtoms = 1023;
    // The visible nodes and the world drawn with T_WIREFRAME_OVERLAY.
    void RenderWireframeOverlay(const CRenderView& view);
    // The static sun shadow casters of the helper "$sun_ssc", additively in green.
    void ShowSunShadowCasters(CScene* scene);
    // The destination alpha as grey levels over the whole screen.
    void ShowDestAlpha();
    // Each light's box of half-size its range, as debug lines in the colour.
    void DrawLightBoxes(const std::vector<CSceneObject*>& lights, uint32_t colour);
    // Restores the viewport ClearFrame saved, then the statistics and occlusion-map overlays.
    void DrawEndOfFrameOverlays(const CRenderView& view);

    // The frame lists beside the visible geometry and shadow casters, by index of m_node_lists.
    enum ENodeList : int32_t { NL_ZFILL = 0, NL_PARTICLES = 1, NL_FRAME_LIGHTS = 2, NL_SHADOW_LIGHTS = 3 };
    const std::vector<CSceneObject*>& GetVisibleGeometry() const { return m_visible_nodes; }
    const std::vector<CSceneObject*>& GetVisibleShadowCasters() const { return m_visible_sh_nodes; }
    const std::vector<CSceneObject*>& GetLightMapReceivers() const { return m_visible_lmap_nodes; }
    const std::vector<CSceneObject*>& GetNodeList(int list) const { return m_node_lists[list]; }
    float GetFrameTime() const { return m_frame_time; }
    // The frame's normalised sun direction.
    const float* GetSunDirection() const { return m_sun_dir; }
    // Animated models whose pose changed in the last classification.
    int GetAnimatedNodeCount() const { return m_animated_nodes; }

private:
    // Appends a part to the decal pass's list.
    void AddDecalPart(CBaseObject* node, CMesh* mesh, const float world[12]);
    // Asks the scene's decal system for the atoms of the listed parts and draws them.
    void RenderPartDecals(const CRenderView& view);
    // Whether the candidate casts the frame's dynamic sun shadow (it is then prepared).
    bool TakesShadowCaster(const CRenderView& view, CSceneObject* object);
    // The performance monitor's report (dbg_display_pmon).
    void DrawPerformanceMonitor();
    // Sets the standard parameter of the shading effect → 0 without the effect or the handle.
    int SetStdParam(int param, const void* data, uint32_t bytes);
    void BindGlobals();
    void AttachMembers();
    // The textures, effects and technique tables of Init.
    void LoadSystemTextures();
    void DetectDevice();
    // The shadow-buffer renderer on the shadows effect; dropped with an Error when its Init fails.
    void CreateSBRender();
    // The five effects → 1; 0 after an Error for each one missing or of another kind, or for a
    // main effect without its compiled effect.
    int LoadEffects();
    void ResolveTechniques();
    void CreateFxTargets();
    void CreateScreenTarget();
    void ReleaseScreenTarget();
    void ReleaseTarget(CRenderTargetTexture*& target);
    int SavePostFXTarget();
    void PrintLightMapInfo();

    t_settings m_settings;
    t_device_kind m_kind;
    int32_t m_ati = 0;
    int32_t m_df24 = 0;

    CDX9_HLSL_Shader* m_effects[kEffects] = {};
    uint32_t m_effect_handles[kEffects] = {};
    std::unique_ptr<CRTechTree> m_tech_tree;
    std::unique_ptr<CTechSlots> m_tech_slots;
    uint32_t m_textures[kSystemTextures] = {};

    // Sub-objects of the frame passes; null until they exist.
    std::unique_ptr<CDLightCuller> m_dlight_sys;
    std::unique_ptr<CSBRender> m_sb_render;  // DX9-class devices only
    std::unique_ptr<COcclQueryVisFilterImpl> m_vis_filter;
    std::unique_ptr<CPSysRenderer> m_psys_renderer;
    t_occlusion_query* m_occl_query = nullptr;
    int32_t m_occl_query_pending = 0;
    int32_t m_dlight_count = 0;

    CLightCacheCells m_light_cache_cells;

    CRenderTargetTexture* m_fx_targets[FX_RT_COUNT] = {};
    CRenderTargetTexture* m_screen_target = nullptr;
    CSphericalHarmonics m_default_ambient;

    std::vector<CSceneObject*> m_visible_nodes;
    std::vector<CSceneObject*> m_visible_sh_nodes;
    std::vector<CSceneObject*> m_visible_lmap_nodes;
    std::vector<CSceneObject*> m_lit_nodes;  // the visible geometry and the receivers, for the lights
    std::vector<CSceneObject*> m_node_lists[4];
    std::vector<CZFillElement> m_zfill_elements;
    std::vector<CZFillElement*> m_zfill_order;  // the draw order of DrawZFillElements
    std::vector<std::pair<CMesh*, Matrix44>> m_zfill_meshes;  // one model's meshes while gathering

    // The scene techniques a pass found missing, each said once.
    std::bitset<kSceneSlots> m_missing_pass_techniques;
    t_occl_stats m_occl_stats;
    t_light_cull_stats m_light_cull;
    int32_t m_clear_request = 1;
    t_frame_matrices m_frame_matrices;

    // The atom stores and the dispatch lists; reserved once.
    std::unique_ptr<CRenderAtom[]> m_atom_store;
    std::unique_ptr<CRenderAtom[]> m_decal_store;
    std::vector<t_decal_visible_part> m_decal_parts;  // the parts of the current decal pass
    std::vector<CRenderAtom*> m_terrain_atoms;
    std::vector<CRenderAtom*> m_translucent_atoms;
    std::vector<CRenderAtom*> m_forward_atoms[kForwardLists];
    std::unique_ptr<CRenderAtom[]> m_reflection_store = std::make_unique<CRenderAtom[]>(kReflectionAtoms);
    // The light-buffer and material passes' elements and their draw order; reserved once.
    std::vector<CRElement> m_lmap_elements;
    std::vector<CRElement*> m_lmap_order;
    float m_request_planes[6][4] = {};  // the frustum planes of the last atom request
    float m_frame_time = 0.0f;
    float m_sun_dir[3] = {0.0f, -1.0f, 0.0f};
    t_viewport m_saved_viewport;
    int32_t m_animated_nodes = 0;

    CScriptGlobalVar m_max_visible_nodes;
    CScriptGlobalVar m_max_visible_sh_nodes;
    CScriptGlobalVar m_max_visible_lmap_nodes;
    CScriptGlobalVar m_spotlight_tex_id;
    CScriptGlobalVar m_waterbump_tex_id;
    CScriptGlobalVar m_fx_rt_sizex;
    CScriptGlobalVar m_fx_rt_sizey;
    CScriptGlobalVar m_screen_fx_max_rt_sizex;
    CScriptGlobalVar m_screen_fx_min_rt_sizex;
    CScriptGlobalVar m_screen_fx_max_rt_sizey;
    CScriptGlobalVar m_screen_fx_min_rt_sizey;
    CScriptGlobalVar m_screen_fx_depth_bits;
    CScriptGlobalVar m_show_depth_complexity;
    CScriptGlobalVar m_dbg_display_rend_info;
    CScriptGlobalVar m_dbg_draw_HOM;
    CScriptGlobalVar m_dbg_draw_HOM_stats;
    CScriptGlobalVar m_dbg_enable_performance_warnings;
    CScriptGlobalVar m_dbg_perf_max_dlights;
    CScriptGlobalVar m_dbg_perf_max_sh_dlights;
};

// The order of the forward pass: opaque before translucent, not alpha-tested before alpha-tested,
// then technique index, the node's light set (signed), its light-cache handle (unsigned), the
// shader handle, the vertex format and the vertex buffer, each ascending; not stable.
bool CompareRenderAtomsByKey(const CRenderAtom* a, const CRenderAtom* b);
