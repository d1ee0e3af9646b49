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
//   frame/frame_constants.h   ColorIntensityParam, BuildAtmosphereParams, BuildWaterParams,
//                             BuildLightingParams: the frame's constant blocks of the shading
//                             effect, filled into caller arrays
//   frame/atmosphere_scattering.h  CAtmosphereScattering: the scattering coefficients behind the
//                             atmosphere block
//   occlusion/occl_query_vis_filter.h  COcclQueryVisFilterImpl: the hardware visibility filter
//                             ("hw_occl", GetVisFilter); answers a frame late, a key without a
//                             result is visible; uninitialized (everything visible) without
//                             device queries and between a device loss and its reset
//   occlusion/zfill_elements.h  CZFillElement, CZFillGatherCtx, CompareNodesByCoverage: the z-fill
//                             pass's elements (at most 1023 a frame) and its screen-size test;
//                             the pass itself is CHLSL_Renderer::RenderZFill (enable_zfill)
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
