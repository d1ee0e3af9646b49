// What the render backend offers the engine. Its factories, registered with
// the core at start-up:
//   renderer/hlsl_renderer.h  "renderer_hlsl" (CHLSL_Renderer over CRendererBase, an
//                             IRenderBackend, scene/render_view.h): the render back end; its
//                             configuration script "CONFIG\RENDERER\hlsl_renderer.script", its
//                             members under "core.renderer.", the effects, technique tables,
//                             device kind and post-effect targets; commands "SavePostFX_RT",
//                             "FlushCaches", "LMgrInfo"
//   hlsl/hlsl_shader.h        "dx_hlsl_shader" (CDX9_HLSL_Shader): the effect shader that shader
//                             scripts make with "CUSTOMSHADER"; LoadFXFile, Apply, techniques and
//                             parameter handles
//   terrain/terrain_shader.h  "terrain_shader" (CTerrainShader): the terrain's shader that shader
//                             scripts make with "CUSTOMSHADER"; two parameters and the material
//                             layers (GetMatLayers) read from the file its block names; draws
//                             nothing itself; null without a render device
//   shadow/sb_mgr.h           "sb_mgr" (CShadowBufferMgrImpl): the shadow-buffer manager the
//                             renderer keeps; stateless, fixed answers
//   renderfx/render_fx.h      "render_fx" (CRenderFX, an IRenderFX; made by the renderer with the
//                             core's device, none is an assertion failure): flash lights (0 at
//                             max_flash_lights - 1, or without a scene with a light manager),
//                             explosion blurs (GatherExplosionBlurs: the newest, at least one),
//                             the camera shake, textured lines (0 at 512), and coronas of the frame
//                             lights (AddCoronaLight, RenderCoronas: at most 128, drawn without
//                             depth test); its configuration "CONFIG\RENDERER\render_fx.script",
//                             the renderer's "fx"; CoronaDistanceFade
//   texblock/texblock_compress.h  "texblock_compress_wavelet" (CTextureBlockWaveletCompressor): a
//                             placeholder compressor that builds the coefficient layout
//                             (BuildWaveletLayout) and leaves the block as it is
// and the pieces the renderer builds on:
//   hlsl/hlsl_exports.h       the hardware predicates the effect scripts choose variants with
//   tech/tech_tree.h          CRTechTree, ParseTechniqueName, TechniqueKey: techniques by key
//   tech/tech_slots.h         the technique-slot tables, the system techniques and the standard
//                             parameters, in the order the frame passes index them
//   pools/temp_matctx_pool.h  CTempMatCtxPool: per-frame material contexts (the temporary shader
//                             pool is render's CShaderPoolImp); null at capacity until Reset
//   pools/dgeom_pool.h        CDGeomPoolImpl: per-frame vertex and index ranges in shared pages
//                             of the servers' buffers, locked between BeginUpdate and EndUpdate
//   debug/debug_views.h       DrawTexturedRect, DrawRenderTarget, IsRenderTargetFormatSupported,
//                             COverdrawView, MakeSceneLabel, DrawSceneDebug: the debug views
//   renderer/hlsl_renderer.h  the atom dispatch of the frame: RenderVisibleNodes (0 when a node
//                             cannot fill an empty store), DispatchAtoms, RenderSortedAtoms,
//                             RenderTerrainAtoms, DrawAtomsWithTechnique, the decal passes
//                             (RenderAtomDecals, RenderElementDecals, RenderDecalAtoms), and the
//                             overlays DrawFrameStats, DrawVisQueryStats, DrawPerformanceWarnings
//   renderer/atom_change_cache.h  CAtomChangeCache: a pass's binds, re-sent only on change (World
//                             by transform serial)
//   renderer/material_states.h    ApplyMaterialStates: alpha test, blend and cull of a material,
//                             only what changes
//   renderer/hw_fog.h         HWFogOn, HWFogOff: the sky dome's linear fog pushed and popped
//   renderer/frame_overlays.h the overlay texts (statistics, occlusion queries, warnings)
//   renderer/terrain_material.h   ITerrainMaterialSource: what the terrain pass reads of a
//                             terrain shader (null: no terrain data)
//   renderer/hlsl_renderer.h  the per-object light batches of the forward pass:
//                             SetPointLightsBatch, SetSpotLightsBatch (nothing sent without a set
//                             or without its kind of light), SetSpotLightConstants, SetSHLighting
//   renderer/hlsl_renderer.h  the light-mapped world: RenderLighting (0 when the light buffer or
//                             the material pass fails), RenderLightBuffer (0 without the screen
//                             target), RenderIndirectLighting, RenderDynamicLights,
//                             RenderMaterialPass, SetLightClipPlanes, and the element, receiver
//                             and interaction steps they ask (GatherLightMapElements, ...)
//   lightbuf/lightbuf_rules.h SelectMaterialTechnique, SelectSpotLightTechnique,
//                             LightBufferUVOffset, CompareLightMapElements, CompareMaterialElements:
//                             the pure decisions of those passes
//   lightbuf/element_runs.h   DrawElementRuns, CElementTextures: the element loop both passes share
//   dlight/light_batch.h      PackPointLights, TakeSpotLights, PackSpotLights, PackSHLighting: the
//                             "PointLights", "SpotLights" and "SH_Lighting" blocks (240, 480, 148
//                             bytes) filled into caller arrays
//   dlight/light_cache_cells.h  CLightCacheCells: a node's light-cache handle (the sample of its
//                             reference point; -1 without one) and back to the sample (null when
//                             gone)
//   frame/frame_constants.h   ColorIntensityParam, BuildAtmosphereParams, BuildWaterParams,
//                             BuildLightingParams: the frame's constant blocks of the shading
//                             effect, filled into caller arrays
//   frame/atmosphere_scattering.h  CAtmosphereScattering: the scattering coefficients behind the
//                             atmosphere block
//   sb_element.h              t_sb_element, SBElementLess: one shadow-caster draw and the element
//                             order
//   shadow/smap_surf_pool.h   CSMapSurfPool: the dynamic lights' depth maps by size class; Alloc 0
//                             when none is free, Free refuses a handle that is not out; handles
//                             survive device loss and reset (fresh textures, a new GetGeneration)
//   shadow/smap_super_surface.h  CSMapSuperSurface: one large depth map (the cascade atlas) with
//                             optional colour target and cells (CSMapRectAllocator); made again
//                             after a device reset
//   shadow/shadow_depth_caps.h   ProbeShadowDepthCaps, CreateShadowDepthTexture through
//                             t_shadow_depth_probes (the adapter calls, replaceable by tests)
//   shadow/sbr_element_cache.h   CSBRElementCache: casters' shadow elements kept per frame (null in
//                             place when the store is full); ISBElementGenerator writes them
//   shadow/sb_element_writer.h   CSBElementWriter: a model's render atoms as shadow elements
//   shadow/pixel_format_names.h  PixelFormatName ("PIXELFORMAT_NONE" for unknown values),
//                             PixelFormatBytes (0 for compressed and storage-less formats)
//   shadow/sb_render_utils.h  CSMProjectorTexture (false when it cannot be made), FloatToHalf,
//                             CCubeUnroller (false when the cube cannot be made or filled),
//                             GatherCachedElements (0 for a list without models)
//   dlight/dlight_culler.h    CDLightCuller, the renderer's "dlight" (made with it): Update (the
//                             frame's dynamic lights), GetLightNodes, GetNodeLights, GetLightSets
//                             (the light sets of CGeometryNode::m_light_set), GetLightCounts, the
//                             debug views; its "cd" is the sweep and prune
//   postfx/post_effects.h     CPostEffects (from PostEffectInputs, for one frame): ApplyPostEffects
//                             (nothing without enable_postfx or below DX9), Bloom, PoissonBlur,
//                             RadialBlur, ExplosionRadialBlur (0 without the screen target or the
//                             img_process effect), DrawFullScreenPass and DrawQuadPass (0 when the
//                             technique is missing); BlurRequestValue, BloomBlurIterations (1-999)
//   dlight/light_node_sweep_prune.h  CLightNodeSweepPrune (a CLightNodeCD): frame lights nearest
//                             first with fades, light-node pairs sorted both ways, light sets of at
//                             most 16 lights (1024 a frame), lit_set_signature; nothing allocated
//                             per frame; max_frame_lights is clamped to the frame-light limit (the
//                             dynamic shadow-map count) when set
//   dlight/light_cull_utils.h the node gatherer of a point or spot light, the screen extent of a
//                             light's box, and the handle identities (LightObjectOrder,
//                             LightObjectHash) that order and key the light tables
//   dlight/light_occl_cache.h CLightOcclCache: light-node occlusion factors kept across frames by
//                             handle serials and transform stamps (2048 entries, LRU)
//   shadow/sb_render.h        CSBRender: the renderer's shadow-buffer renderer (DX9-class devices;
//                             GetSBRender, "sbsys"): Init false without projector texture or atlas
//                             (the pool is optional: GetDSMCount 24 or 0); DrawElements, spot maps
//                             (RenderSpotLightDSM: signature = the stamp sum of the candidates in
//                             the radius frustum), point-light cubes redrawn per face only when
//                             their casters' stamp sum changed (ISBCubeTarget; false when a face
//                             cannot be selected), unrolled cubes (false without a cell);
//                             ISBCustomCasterProvider hands out casters that draw themselves;
//                             SBCascadeAtlasSize: the atlas for a device
//   shadow/shadow_csm.h       CShadowCSM2: the sun's six cascades in the 3x2 atlas ("csm", GetCSM;
//                             split distances 20 .. 1250); Begin/End false when the atlas target
//                             cannot be pushed or popped; "SaveCSM" true (nothing to save)
//   shadow/csm_params.h       t_csm_params: the cascade record the scene pass fills and
//                             CSBRender::CSM_UpdateFrame completes (false without atlas or camera)
//   shadow/csm_fit.h          the cascades' geometry: light-space box, fitting, caster volume (false
//                             for a degenerate sun direction), box classification, receiver mask,
//                             projector texels (column W - 1 never written)
//   shadow/sb_caster_collector.h  CSBCasterCollector: the sun's dynamic casters as elements, flushed
//                             when the array is full
//   shadow/spot_shadow_masks.h  CDynamicSpotShadowMaskMgrImpl2: the spot lights' dynamic shadow
//                             maps (1024, 512, 256 by screen extent, nearest first; flash lights
//                             and lights beyond every map get none, the latter logged once), drawn
//                             again only when the light's stamp or lit-set signature changed; the
//                             scene's shadow-mask hook (MakeSpotShadowMaskMgr, null without an
//                             HLSL renderer in the core) is set at start-up; RenderScene step 1
//                             runs it, GetSpotShadowMap reads its maps (null without one)
//   shadow/sb_caster_source.h ISBCasterSource: a light's shadow candidates (CDLightCuller answers)
//   shadow/sb_cube_faces.h    SBComputeCubeFaces, SBCubeFaceProjection: the point-light cube's face
//                             views and planes
//   occlusion/occl_query_vis_filter.h  COcclQueryVisFilterImpl: the hardware visibility filter
//                             ("hw_occl", GetVisFilter); answers a frame late, a key without a
//                             result is visible; uninitialized (everything visible) without
//                             device queries and between a device loss and its reset
//   psys/psys_renderer.h      CPSysRenderer, the renderer's particle pass (made at Init,
//                             GetPSysRenderer): Render draws the frame's particle systems'
//                             emitters in one T_PARTICLE_SYS pass, at most max_visible_psystems
//                             ("CONFIG\RENDERER\psys_renderer.script") a frame, by render order,
//                             batch key and distance (far first) → 0 when nothing was drawn;
//                             EmitterDrawsBefore, SortEmitterDrawList, BoxDistanceKey (saturates
//                             at 0xFFFFFFFF)
//   occlusion/zfill_elements.h  CZFillElement, CZFillGatherCtx, CompareNodesByCoverage: the z-fill
//                             pass's elements (at most 1023 a frame) and its screen-size test;
//                             the pass itself is CHLSL_Renderer::RenderZFill (enable_zfill)
//   water/water_plane.h       BuildWaterQuad, MakeReflectionMatrix, ReflectCameraInWater,
//                             WaterTextureMatrix: the water quad (64 repeats over 40000 units),
//                             the mirrored camera and the reflection's half-texel texture matrix;
//                             the pass is CHLSL_Renderer::RenderWaterPlane (0 without the
//                             post-effect targets), its reflection RenderReflectedAtoms (reflective
//                             nodes, SCENE_OBJECT_REFLECTIVE, or all with reflect_all)
//   renderer/atom_pass_helpers.h  the technique and flag fields of an atom's sort key, and the
//                             saving of a stage's filter states, shared by the lit atom passes
//
// Life: the core runs the backend's core links at start-up; shaders come and go with the shader
// cache; the pools are reset at the start of every frame; the renderer (Init) scans its main effect into the technique tree and resolves the slot
// tables once, then reads them every frame. Per view the scene renderer calls BeginFrame,
// RenderFrame (constants, frame lists, clear, the z-fill, RenderScene's world passes with the
// filter's query batch, overlays, the view's OnAfterScene) and EndFrame; before its traversal it
// collects the filter's results of the last frame (AsyncGetResults).
#pragma once

#include <cstdint>

class IDirect3DBaseTexture9;

// Hands effect shaders the render targets their "r_target" textures name (by the CRC-32 of the
// rt_id text); the renderer implements it.
class CRenderTargetProvider {
public:
    virtual ~CRenderTargetProvider() = default;
    // The texture of the target, or null.
    virtual IDirect3DBaseTexture9* GetRenderTargetTexture(uint32_t rt_id) = 0;
};
