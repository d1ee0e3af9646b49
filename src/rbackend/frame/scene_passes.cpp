// CHLSL_Renderer::RenderScene: the world passes of one view in their fixed
// order, the sky pass with its occlusion query, and the visibility filter's
// batch of box queries. Passes whose sub-object the renderer does not have
// (dynamic shadow maps, sun cascades, the light buffer, the water plane) are
// skipped while it is missing.
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/attribute/attr_set.h"
#include "foundation/math/look_at.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/renderer/hw_fog.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/shadow/spot_shadow_masks.h"
#include "rbackend/tech/tech_tree.h"
#include "render/device/rend_geometry.h"
#include "render/rend_device.h"
#include "render/targets/render_target_texture.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light_mgr.h"
#include "scene/sky/sky_dome.h"

#include <cmath>

namespace {

constexpr int kSkyAtoms = 32;

// The matrix that maps a world point into the sun-glare texture: S x T x Ps x Vs, with Vs a camera
// at the eye looking along the negated sun direction, Ps a square perspective of the glare angle
// (near 1, far 9999), T the translation by (1, 1, 0) and S the scale (0.5, 0.5, 0, 1).
Matrix44 SunGlareMatrix(const Vec3& eye, const float sun_dir[3], float glare_size)
{
    Vec3 towards(-sun_dir[0], -sun_dir[1], -sun_dir[2]);
    Vec3Normalize(towards);
    const Vec3 up = std::fabs(towards.y) > 0.99f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    Matrix44 sun_view;
    BuildLookAtMatrix(eye, Vec3(eye.x + towards.x, eye.y + towards.y, eye.z + towards.z), up, 0.0f, sun_view);
    const float angle = glare_size * 120.0f;
    const Matrix44 projection = TransposeMatrix(PerspectiveMatrix(angle, angle, 1.0f, 9999.0f));
    Matrix44 translate;
    translate.SetIdentity();
    translate.m[3] = 1.0f;
    translate.m[7] = 1.0f;
    Matrix44 scale;
    scale.SetIdentity();
    scale.m[0] = 0.5f;
    scale.m[5] = 0.5f;
    scale.m[10] = 0.0f;
    return scale.Multiply(translate).Multiply(projection).Multiply(sun_view);
}

} // namespace

int CHLSL_Renderer::RenderScene(const CRenderView& view)
{
    CV_PERF_MONITOR("CHLSL_Renderer_RenderScene", "Render");
    const bool world = !view.ui_only;
    // 1. The spot lights' dynamic shadow maps.
    if (world)
        UpdateSpotShadowMasks(view);
    // 2. The sun's cascades.
    if (world && m_sb_render && m_settings.enable_shadows)
        UpdateSunShadows(view);
    // 3.
    if (m_show_depth_complexity.AsInt())
        m_device->BeginOverdrawCount();
    // 4. The visible geometry, forward lit.
    if (world)
        RenderVisibleNodes(view, m_visible_nodes);
    // 5. The filter's box queries, interleaved before the sky.
    const bool filter_usable = m_settings.use_occl_query_filter && m_vis_filter && m_vis_filter->IsInitialized();
    if (world && filter_usable && m_settings.interleave_occl_queries)
        IssueDLightNodesVisQueries(view);
    // 6. The light buffer and the light-mapped material pass.
    if (world)
        RenderLighting(view, m_visible_lmap_nodes);
    // 7. The sky.
    CAttributeSet* settings = view.scene ? view.scene->GetSettings() : nullptr;
    if (world && m_settings.enable_sky && settings && settings->GetBool("Sky\\enable sky"))
        RenderSky(view, 0, 0);
    // 8. The filter's box queries after the sky, without interleaving.
    if (world && filter_usable && !m_settings.interleave_occl_queries)
        IssueDLightNodesVisQueries(view);
    // 9. The back buffer as the water pass reads it.
    if (CRenderTargetTexture* copy = m_fx_targets[FX_RT_PLAIN])
        m_device->CopyBackBuffer(nullptr, copy->GetSurface(), nullptr);
    // 10. The water plane.
    if (world && view.scene && view.scene->GetWater().m_enable_water && m_settings.enable_water)
        RenderWaterPlane(view, view.scene->GetWater().m_water_y_level, m_visible_nodes, m_visible_lmap_nodes, 0);
    // 11. The translucent atoms of the last dispatch.
    std::vector<CRenderAtom*>& translucent = GetTranslucentAtoms();
    if (world && !translucent.empty()) {
        if (m_settings.use_hw_fog)
            HWFogOn(m_device, view);
        RenderSortedAtoms(translucent, view);
        if (m_settings.use_hw_fog)
            HWFogOff(m_device, view);
    }
    return 1;
}

void CHLSL_Renderer::UpdateSpotShadowMasks(const CRenderView& view)
{
    CLightMgr* lights = view.scene ? view.scene->GetLightMgr() : nullptr;
    auto* masks = lights ? dynamic_cast<CDynamicSpotShadowMaskMgrImpl2*>(lights->GetShadowMaskMgr()) : nullptr;
    if (!masks)
        return;
    CDynamicSpotShadowMaskMgrImpl2::t_update_params params;
    params.depth_bias = m_settings.dsm_depth_bias;
    params.slope_depth_bias = m_settings.dsm_depth_slope;
    params.frame = int32_t(GetFrameCounter());
    params.projections_only = !(m_settings.enable_dsm && m_settings.enable_local_shadows && m_sb_render);
    params.add_anim_stamps = m_settings.anims_invalidate_dsm;
    masks->BeginUpdate();
    masks->UpdateLightsDSMs(m_node_lists[NL_SHADOW_LIGHTS], m_dlight_sys.get(), params);
    masks->NewFrame();
}

void CHLSL_Renderer::IssueDLightNodesVisQueries(const CRenderView& /*view*/)
{
    CV_PERF_MONITOR("CHLSL_Renderer_IssueDLightNodesVisQueries", "Render");
    if (!m_vis_filter)
        return;
    const t_tech_entry* entry = FindPassTechnique(T_OCCL_QUERY, "IssueDLightNodesVisQueries");
    if (!entry)
        return;
    int passes = 0;
    entry->effect->BeginTechnique(entry->technique, &passes);
    entry->effect->BeginEffectPass(0);
    entry->effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
    m_vis_filter->BeginQueries();
    m_vis_filter->FlushQueries(entry->effect);
    m_vis_filter->EndQueries();
    entry->effect->EndEffectPass();
    entry->effect->End();
}

int CHLSL_Renderer::RenderSky(const CRenderView& view, int /*reserved*/, int no_query)
{
    CV_PERF_MONITOR("CHLSL_Renderer_RenderSky", "Render");
    auto* sky = view.scene ? dynamic_cast<CSkyDome*>(view.scene->GetSkyDome()) : nullptr;
    if (!sky || !view.camera)
        return 0;
    const bool use_query = m_settings.use_sky_occl && m_occl_query && !no_query;
    CRenderAtom atoms[kSkyAtoms];
    CRenderAtomRequest request;
    FillAtomRequest(&request, view, 0);
    request.planes = nullptr;
    request.num_planes = 0;
    request.out = atoms;
    request.capacity = kSkyAtoms;
    if (!sky->GetRenderAtoms(&request) || request.count <= 0)
        return 0;

    CRendDevice* device = m_device;
    const int filter_kinds[3] = {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER};
    for (int kind : filter_kinds)
        device->PushSamplerState(0, kind, device->GetSamplerState(0, kind));
    SetTextureFiltering(0);
    device->SetTexture(0, device->GetCachedBitmap(sky->GetSkyTexture()));
    device->SetTexture(1, device->GetCachedBitmap(sky->GetSunGlareTexture()));
    device->SetTexture(2, sky->GetGradientTexture());
    for (int stage = 1; stage <= 2; ++stage) {
        device->PushSamplerState(stage, SAMPLER_MINFILTER, 1);
        device->PushSamplerState(stage, SAMPLER_MAGFILTER, 1);
        device->PushSamplerState(stage, SAMPLER_MIPFILTER, 0);
        device->PushSamplerState(stage, SAMPLER_ADDRESS, 2);
    }

    bool visible = true;
    if (use_query && m_occl_query_pending) {
        uint32_t pixels = 0;
        visible = device->GetOcclusionQueryResult(m_occl_query, &pixels, 1) && pixels >= kOcclusionPixelThreshold;
    }
    if (use_query)
        device->BeginOcclusionQuery(m_occl_query);
    device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, visible ? 15 : 0);

    // Without its technique the sky draws nothing; its query still brackets the pass.
    const t_tech_entry* entry = FindPassTechnique(visible ? T_DX9_SKY : T_COLOR_BLUE, "RenderSky");
    CDX9_HLSL_Shader* effect = entry ? entry->effect : nullptr;
    if (effect) {
        effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
        effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), m_frame_matrices.view);
        effect->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ),
                          SunGlareMatrix(view.camera->GetPosition(), m_sun_dir, sky->GetSunGlareSize()));
        int passes = 0;
        effect->BeginTechnique(entry->technique, &passes);
        effect->BeginEffectPass(0);
        CAtomChangeCache cache(device);
        const FxHandle world = m_tech_slots->GetStdParam(SP_WORLD);
        for (int i = 0; i < request.count; ++i) {
            const CRenderAtom& atom = atoms[i];
            if (!atom.shader)
                continue;
            cache.BindGeometry(atom);
            cache.SetWorld(effect, world, atom);
            effect->CommitChanges();
            device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom.min_index, atom.num_vertices, atom.start_index,
                                         atom.prim_count);
        }
    }
    if (use_query) {
        device->EndOcclusionQuery(m_occl_query);
        m_occl_query_pending = 1;
    }
    if (effect) {
        effect->EndEffectPass();
        effect->End();
    }
    device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    for (int stage = 2; stage >= 1; --stage)
        for (int kind : {SAMPLER_ADDRESS, SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
            device->PopSamplerState(stage, kind);
    for (int i = 2; i >= 0; --i)
        device->PopSamplerState(0, filter_kinds[i]);
    return 1;
}
