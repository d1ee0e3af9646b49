// CHLSL_Renderer::RenderFrame: one view's frame in its fixed order of steps,
// the node classification into the frame lists, the clear and the frame's
// debug overlays. Steps whose sub-object the renderer does not have (the
// dynamic-light system, the shadow-buffer renderer, the render
// effects' drawing, the particle renderer, the post effects) are skipped
// while it is missing. A view without a scene, camera or lists (a view of
// the user interface only) is drawn without touching them.
#include "rbackend/renderer/hlsl_renderer.h"

#include "anim/anim_object.h"
#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "core/stats/engine_stats.h"
#include "foundation/perf/perf_monitor.h"
#include "geometry/model/anim_model.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "platform/d3d9/d3d9_state.h"
#include "rbackend/debug/debug_views.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/postfx/post_effects.h"
#include "rbackend/psys/psys_renderer.h"
#include "rbackend/renderfx/render_fx.h"
#include "rbackend/shadow/sb_render.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "render/view_callback.h"
#include "scene/graph/scene.h"
#include "scene/helper/ssc_helper.h"
#include "scene/helper/wrld_subdiv_helper.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_mgr.h"
#include "scene/lighting/light_vis_cache.h"
#include "scene/renderer/world_render_subdiv.h"
#include "scene/renderer/world_visible_set.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <algorithm>

namespace {

// Direct3D 9 pixel shaders address at most 16 samplers, so this covers the stages they can read.
constexpr int kUnboundStages = 16;
// A node flag word's bits the classification reads.
constexpr uint32_t kNodeNeverCached = 0x10000;
// TakesShadowCaster turns away an object with this bit even if it has the cast-shadows flag.
constexpr uint32_t kCasterExcluded = 0x20;
// The node kind of particle systems.
constexpr int kParticleNodeKind = 6;
// A z-fill candidate covers at least 0.2 of the screen in both directions.
constexpr int kZFillCoverage = 51;
constexpr float kDebugViewWidth = 1027.0f;  // not 1024: the debug view's own width
constexpr float kDebugViewHeight = 768.0f;

// Clears the stages so that a later pass does not sample a texture left by an earlier one.
void UnbindTextures(CRendDevice* device)
{
    for (int stage = 0; stage < kUnboundStages; ++stage)
        device->SetTexture(stage, nullptr);
}

// With both shaders null, Direct3D 9 draws through the fixed-function pipeline, which the debug
// drawing here relies on for its texture-stage states.
void NoShaders(CRendDevice* device)
{
    device->SetVertexShader(0);
    device->SetPixelShader(nullptr);
}

// Advances the model's animated object to the frame time → 1 when it changed.
int AnimateModel(CAnimModel* model, float time)
{
    CAnimObject* object = model->GetAnimObject();
    if (!object)
        return 0;
    int changed = 0;
    object->SetTime(time, &changed);
    // Runs even when the time step changed nothing, so the bone matrices are current for whoever
    // draws the model next.
    object->MakeBoneMatricesCurrent();
    return changed ? 1 : 0;
}

} // namespace

// Later steps depend on what earlier ones leave behind: classification fills the node and light
// lists, the dynamic lights work from those lists, and ClearFrame saves the viewport that the
// final overlays restore. Returns 0 without a device, otherwise the result of RenderScene; the
// overlays do not affect it.
int CHLSL_Renderer::RenderFrame(const CRenderView& view)
{
    CV_PERF_MONITOR("CHLSL_Renderer_RenderFrame", "Render");
    if (!m_device)
        return 0;
    CRendDevice* device = m_device;
    // 1. The reduced path.
    const bool reduced = m_settings.force_dx8_mode || m_kind.kind < DEVICE_DX9;
    // 2-3. The frame number, the frame time, the constants.
    ++m_frame;
    // Set before classification, which animates models to this time and stamps it on the nodes.
    m_frame_time = view.time;
    SetFrameConstants(view);
    // 4. The shadow-buffer renderer's frame.
    if (m_sb_render)
        m_sb_render->BeginFrame();
    // 5. The frame lists.
    ClassifyVisibleNodes(view, reduced ? nullptr : view.shadow_casters);
    // 6. The flash lights, then the dynamic lights: frame lights, their nodes and light sets.
    if (!view.ui_only && view.scene) {
        // Must follow ClassifyVisibleNodes, which clears the frame-light list; flash lights added
        // earlier would be lost.
        AppendFlashlights(view.scene);
        // The light-mapped receivers take their lights too (the light buffer's spot lights).
        const std::vector<CSceneObject*>* lit = &m_visible_nodes;
        // The two lists are joined only when there are light-mapped nodes; otherwise the visible
        // list is passed directly and no copy is made.
        if (!m_visible_lmap_nodes.empty()) {
            m_lit_nodes.assign(m_visible_nodes.begin(), m_visible_nodes.end());
            m_lit_nodes.insert(m_lit_nodes.end(), m_visible_lmap_nodes.begin(), m_visible_lmap_nodes.end());
            lit = &m_lit_nodes;
        }
        // Comes after the flash lights are appended and before the scene is drawn, so the update
        // sees the complete light list and its results are there for drawing.
        m_dlight_sys->Update(view.scene, m_frame_matrices.view, m_frame_matrices.proj, *lit,
                             m_node_lists[NL_FRAME_LIGHTS], &m_node_lists[NL_SHADOW_LIGHTS],
                             m_settings.anims_invalidate_dsm);
    }
    // 7-9. The scene, the clear, the water and lighting blocks.
    device->BeginScene();
    ClearFrame(view);
    SetWaterAndLightingParams(view);
    // 10.
    if (m_settings.enable_zfill)
        RenderZFill(view);
    // 11. The world.
    const int result = RenderScene(view);
    // 12-14.
    if (m_settings.wireframe_overlay)
        RenderWireframeOverlay(view);
    // ShowSunShadowCasters sets up fixed-function states, which have no effect while the scene's
    // pixel shader is bound.
    NoShaders(device);
    if (m_settings.show_sun_ssc && view.scene)
        ShowSunShadowCasters(view.scene);
    // 15. The render effects: the frame lights' coronas and the textured lines.
    if (!view.ui_only && m_fx)
        m_fx->DrawFrameEffects(m_node_lists[NL_FRAME_LIGHTS]);
    // 16. The particle systems, with the frame's camera matrices in the shading effect.
    if (!view.ui_only && m_psys_renderer && !m_node_lists[NL_PARTICLES].empty()) {
        // The particles use the matrix product made in SetFrameConstants. An effect without this
        // parameter is left as it is.
        if (m_effects[REFFECT_SHADING] && m_tech_slots && m_tech_slots->GetStdParam(SP_VIEW_PROJ))
            m_effects[REFFECT_SHADING]->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
        m_psys_renderer->Render(m_frame_time, m_node_lists[NL_PARTICLES], view.camera, device);
    }
    // 17-19.
    if (m_settings.show_dest_alpha)
        ShowDestAlpha();
    // No scene texture stays bound in these stages when the post effects start.
    UnbindTextures(device);
    if (m_show_depth_complexity.AsInt())
        device->EndOverdrawCount(1);
    // 20. The post effects.
    if (!view.ui_only)
        CPostEffects(PostEffectInputs(*this)).ApplyPostEffects(view.request ? view.request->post_effects : nullptr);
    // 21-32: the overlays and the view's own drawing.
    {
        CV_PERF_MONITOR("CHLSL_Renderer_DrawOverlays", "Render");
        // 21-24.
        NoShaders(device);
        if (m_settings.show_lights_aabbs && view.view_lights) {
            DrawLightBoxes(*view.view_lights, 0xFFFF0000u);
            device->FlushLines3D();
        }
        if (m_settings.show_vis_query_stats && view.scene)
            if (auto* subdivision = dynamic_cast<CDAABBSubdiv*>(view.scene->GetSubdivision()))
                subdivision->PrintStats(device);
        if (m_settings.show_wrld_subdiv_boxes && view.scene)
            if (auto* helper = dynamic_cast<CWrldSubdivHelper*>(view.scene->FindObject("$wrld_render_subdiv")))
                if (CWorldRenderSubdivImpl* world = helper->GetSubdivision())
                    world->DebugDraw(device);
        // 25. (The editor display.) 26. The dynamic-light statistics. 27. (The shadow atlas view.)
        if (m_settings.dbg_show_dlight_sys_info)
            m_dlight_sys->DrawDebugInfo(0, 0, device);
        // 28.
        if (m_settings.dbg_show_postfx_rt && m_screen_target)
            DrawRenderTarget(device, m_screen_target, 0.0f, 0.0f, kDebugViewWidth, kDebugViewHeight, 0.0f, 0.0f, 1.0f,
                             1.0f);
        // 29. The view's own drawing.
        if (view.frame_callback)
            view.frame_callback->OnAfterScene(m_frame_time, device);
        // 30. The shadow-buffer renderer's statistics. 31-32. The warnings, the query line, the rest.
        if (m_settings.dbg_sb && m_sb_render)
            m_sb_render->DrawStats(device->GetGFX2D(), 0.0f, 728.0f, 15.0f, 20.0f);
        DrawPerformanceWarnings(view);
        DrawVisQueryStats();
        DrawEndOfFrameOverlays(view);
    }
    // 33-34.
    device->EndScene(m_core && m_core->GetScriptVar(CSV_DISPLAY_R_STATS).AsInt() ? 1 : 0);
    if (m_settings.dbg_display_pmon)
        DrawPerformanceMonitor();
    // 35-36.
    UnbindTextures(device);
    // Together with the calls around it, this leaves no textures, vertex stream 0, index buffer or
    // shaders bound from this frame.
    device->SetStreamSource(0, nullptr);
    device->SetIndices(nullptr);
    NoShaders(device);
    // A clear request lasts one frame: ClearFrame has already read it above.
    m_clear_request = 0;
    ++g_RenderFrameCounter;
    return result;
}

// Rebuilds the frame lists from the view. A geometry node goes to exactly one of the particle,
// light-mapped or forward lists; the z-fill list is an extra one that a node of the last two kinds
// may also join. Null entries and objects that are not geometry nodes are dropped. The per-node
// render state is reset on the way, before the dynamic lights and the drawing use it.
void CHLSL_Renderer::ClassifyVisibleNodes(const CRenderView& view, const std::vector<CSceneObject*>* shadow_casters)
{
    // Clearing at the start, even when the view has no lists, keeps nodes of the previous frame
    // from being drawn again.
    m_visible_nodes.clear();
    m_visible_sh_nodes.clear();
    m_visible_lmap_nodes.clear();
    m_node_lists[NL_ZFILL].clear();
    m_zfill_elements.clear();
    m_node_lists[NL_PARTICLES].clear();
    m_node_lists[NL_FRAME_LIGHTS].clear();
    m_light_cull = {};
    m_animated_nodes = 0;
    if (view.visible_nodes) {
        for (CSceneObject* object : *view.visible_nodes) {
            if (!object || !object->IsGeometryNode())
                continue;
            auto* node = static_cast<CGeometryNode*>(object);
            const int kind = node->GetHelperType();
            // Drops the light set of the previous frame before the dynamic-light update runs.
            node->m_light_set = -1;
            // The id -2 marks a node that stays out of the light cache. Ids 0 and -1 ask for an
            // assignment here; other ids are kept, so a node already assigned is not assigned
            // again.
            if (node->GetSysFlags() & kNodeNeverCached)
                node->m_light_cache_id = -2;
            else if (node->m_light_cache_id == 0 || node->m_light_cache_id == -1)
                m_light_cache_cells.AssignLightCache(view.scene, node);
            // Only models whose animation really changed are counted.
            if (auto* model = dynamic_cast<CAnimModel*>(node))
                m_animated_nodes += AnimateModel(model, m_frame_time);
            node->SetRtFlags(node->GetRtFlags() & ~uint32_t(SO_VIS_SMALL_CULLED));
            node->m_lit_mark = 0;
            node->m_last_render_time = m_frame_time;
            node->m_last_render_frame = int32_t(m_frame);
            // Particle systems leave the loop here, so they reach neither the z-fill list nor the
            // lists of lit nodes.
            if (kind == kParticleNodeKind) {
                m_node_lists[NL_PARTICLES].push_back(node);
                continue;
            }
            // Both factors must reach the limit: 60 and 50 fail, 51 and 51 pass.
            if (m_settings.enable_zfill && node->m_lod_factor[0] >= kZFillCoverage &&
                node->m_lod_factor[1] >= kZFillCoverage)
                m_node_lists[NL_ZFILL].push_back(node);
            // A light-mapped node is the light buffer's receiver, drawn by the material pass; an
            // editor-selected one stays forward drawn with its selection.
            if (node->GetLightMapNode() && !(node->GetSysFlags() & SCENE_OBJECT_SELECTED))
                m_visible_lmap_nodes.push_back(node);
            else
                m_visible_nodes.push_back(node);
        }
    }
    // RenderFrame passes null on the reduced path, which leaves the caster list empty.
    if (shadow_casters)
        for (CSceneObject* object : *shadow_casters)
            if (object && TakesShadowCaster(view, object))
                m_visible_sh_nodes.push_back(object);
    // The view's lights are taken without a filter, ahead of the flash lights that
    // AppendFlashlights adds later.
    if (view.view_lights)
        m_node_lists[NL_FRAME_LIGHTS].insert(m_node_lists[NL_FRAME_LIGHTS].end(), view.view_lights->begin(),
                                             view.view_lights->end());
    t_render_stats& stats = *m_device->GetStats();
    // Light-mapped nodes were split off above but still count as visible geometry. Particle
    // systems are not included.
    stats[STAT_GEOMETRY] = int32_t(m_visible_nodes.size() + m_visible_lmap_nodes.size());
    stats[STAT_LIGHTS] = int32_t(m_node_lists[NL_FRAME_LIGHTS].size());
    stats[STAT_LIGHTS_CULLED] = m_light_cull.visible;
}

// Decides whether an object joins the caster list and prepares it if so. The cheap flag tests come
// first, the sun-visibility query next, and animation last, so that rejected objects are not
// animated.
bool CHLSL_Renderer::TakesShadowCaster(const CRenderView& view, CSceneObject* object)
{
    const uint32_t flags = object->GetSysFlags();
    if ((object->GetRtFlags() & SO_SUN_VIS_MARK) || !(flags & SCENE_OBJECT_CAST_PROJECTED_SHADOWS) ||
        (flags & kCasterExcluded))
        return false;
    // World nodes skip the sun query. Other objects need a scene, a light manager and a sun
    // visibility cache; if one of these is missing, they are rejected.
    if (!(flags & SCENE_OBJECT_WORLD_NODE)) {
        CLightMgr* lights = view.scene ? view.scene->GetLightMgr() : nullptr;
        CLightVisCacheImpl* sun = lights ? lights->GetSunVisCache() : nullptr;
        if (!sun || !sun->IsSunVisible(object, m_frame_time))
            return false;
    }
    if (auto* node = dynamic_cast<CGeometryNode*>(object))
        node->m_lit_mark = 0;
    // A caster may be outside the visible list, where the classification loop would not have
    // animated it. Its shadow needs the pose of this frame too.
    if (auto* model = dynamic_cast<CAnimModel*>(object))
        AnimateModel(model, m_frame_time);
    return true;
}

void CHLSL_Renderer::AppendFlashlights(CScene* scene)
{
    CLightMgr* lights = scene->GetLightMgr();
    if (!m_settings.enable_flashlights || !lights)
        return;
    for (CLight* light : lights->GetFlashLights())
        m_node_lists[NL_FRAME_LIGHTS].push_back(light);
}

// Clears the whole target whatever the view's viewport is, then puts that viewport back. Depth and
// stencil are cleared each time, colour only on one of the conditions below.
void CHLSL_Renderer::ClearFrame(const CRenderView& view)
{
    // Kept in a member because DrawEndOfFrameOverlays restores it again at the end of the frame.
    m_device->GetViewport(&m_saved_viewport);
    int width = 0;
    int height = 0;
    m_device->GetScreenSize(&width, &height);
    // Starting from a copy keeps the viewport fields that are not overwritten below.
    t_viewport full = m_saved_viewport;
    full.x = 0.0f;
    full.y = 0.0f;
    full.width = float(width);
    full.height = float(height);
    // Direct3D 9 limits a clear to the current viewport, so a smaller one would leave the rest of
    // the target uncleared.
    m_device->SetViewport(full);
    CAttributeSet* settings = view.scene ? view.scene->GetSettings() : nullptr;
    // The post effects read the whole frame and add onto it: where the world draws nothing, the
    // last frame's result would be read again and its glow would grow to white. A frame they run
    // on clears colour, as does a scene that asks for it.
    const bool post_effects = m_settings.enable_postfx && m_kind.kind == DEVICE_DX9;
    const bool scene_clears = settings && settings->GetBool("Environment\\always clear screen");
    uint32_t flags = CLEAR_DEPTH | CLEAR_STENCIL;
    if (m_settings.clear_framebuffer || view.ui_only || m_clear_request || post_effects || scene_clears)
        flags |= CLEAR_COLOR;
    // Without settings the clear colour is black. A setting of 0x00204060 is passed as 32, 64 and
    // 96, with alpha fixed at 255.
    const uint32_t colour = settings ? settings->GetColor("Environment\\Clear screen color") : 0u;
    m_device->Clear(flags, int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF), 255, 1.0f, 0);
    m_device->SetViewport(m_saved_viewport);
}

// Gathers atoms of the forward nodes and the world into the shared store and draws them in batches
// with the overlay technique. Light-mapped nodes are not gathered here. Nothing is drawn if the
// technique has no slot key or the effect is absent.
void CHLSL_Renderer::RenderWireframeOverlay(const CRenderView& view)
{
    const int32_t key = m_tech_slots ? m_tech_slots->GetSlotKey(TST_SCENE, T_WIREFRAME_OVERLAY) : -1;
    CDX9_HLSL_Shader* effect = m_effects[REFFECT_SHADING];
    if (key < 0 || !effect)
        return;
    CRenderAtom* store = m_atom_store.get();
    CRenderAtomRequest request;
    FillAtomRequest(&request, view, GetVisibleNodesRequestFlags() | RATOM_COLLAPSE_MATERIALS);
    int written = 0;
    // Draws the batch and rewinds the store, so the next atoms overwrite those already drawn.
    auto flush = [&] {
        DrawAtomsWithTechnique(store, written, effect, uint32_t(key), 0);
        written = 0;
    };
    // Tries a node in the remaining room first; if it is refused, draws the batch and tries once
    // more with the store empty. A second refusal skips the node, so the loop cannot run on.
    auto fill = [&](CGeometryNode* node) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            request.out = store + written;
            // One slot is held back: with 100 atoms written, the node is offered kAtomStore - 101.
            request.capacity = kAtomStore - written - 1;
            request.count = 0;
            request.view_dist = node->m_view_distance;
            if (node->GetRenderAtoms(&request)) {
                written += request.count;
                return;
            }
            if (written == 0)
                return;  // refuses even an empty store
            flush();
        }
    };
    for (CSceneObject* object : m_visible_nodes)
        fill(static_cast<CGeometryNode*>(object));
    // The world atoms share the last batch with the nodes, in whatever room those left.
    written += FillWorldAtoms(view, store + written, kAtomStore - written - 1);
    flush();
}

// Collects the world's records in two passes and returns their total, or 0 when the view has no
// world set of this type.
int CHLSL_Renderer::FillWorldAtoms(const CRenderView& view, CRenderAtom* out, int room)
{
    auto* world = dynamic_cast<CWorldVisibleSetCtxImpl*>(view.world);
    if (!world)
        return 0;
    int written = 0;
    // The second pass writes behind the first: with room 1000 and 300 records from the first, it
    // starts at out + 300 with capacity 700.
    for (uint32_t flags : {0u, uint32_t(CWorldVisibleSetCtxImpl::REQUEST_MERGE_RANGES |
                                        CWorldVisibleSetCtxImpl::REQUEST_SKIP_UNUSABLE)}) {
        CWorldVisibleSetCtxImpl::t_render_request records;
        records.flags = flags;
        records.out = out + written;
        records.capacity = room - written;
        written += world->GetRenderRecords(records, 0, 0);
    }
    return written;
}

// Draws the static sun shadow casters as a green additive layer over the finished scene. Does
// nothing if the scene has no such helper object.
void CHLSL_Renderer::ShowSunShadowCasters(CScene* scene)
{
    auto* helper = dynamic_cast<CStaticShadowCastersSetHelper*>(scene->FindObject("$sun_ssc"));
    if (!helper)
        return;
    CRendDevice* device = m_device;
    device->SetTexture(0, nullptr);
    device->PushSamplerState(0, SAMPLER_COLORARG1, TEXARG_TFACTOR);
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    // One plus one blending adds the colour to the picture. The green of 128 shows a single layer
    // at half strength, and two overlapping layers saturate it.
    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_ONE);
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_ONE);
    device->PushRenderState(RENDERSTATE_TEXTUREFACTOR, RSValue(0xFF008000u));
    device->PushStageColorOp(0, STAGEOP_SELECTARG1);
    // Direct3D 9 takes these biases as float bits in an integer state, hence D3DFloatState.
    // Negative values pull the layer towards the viewer, so it does not flicker against the same
    // surfaces drawn before.
    device->PushRenderState(RENDERSTATE_DEPTHBIAS, RSValue(D3DFloatState(-0.00001f)));
    device->PushRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS, RSValue(D3DFloatState(-2.0f)));
    helper->DrawAll(device);
    // Each push above has its pop here, in reverse order; a new state needs both.
    device->PopRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS);
    device->PopRenderState(RENDERSTATE_DEPTHBIAS);
    device->PopStageColorOp(0);
    device->PopRenderState(RENDERSTATE_TEXTUREFACTOR);
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    device->PopSamplerState(0, SAMPLER_COLORARG1);
}

// Shows the alpha channel of the target as grey by blending a white rectangle over the screen.
void CHLSL_Renderer::ShowDestAlpha()
{
    CGFX2D* gfx = m_device->GetGFX2D();
    if (!gfx)
        return;
    m_device->Begin2D();
    m_device->PushPixelShader(nullptr);
    m_device->SetTexture(0, nullptr);
    m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    // The result is white times destination alpha, plus nothing of the old colour: alpha 128
    // appears as grey 128.
    m_device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_DESTALPHA);
    m_device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_ZERO);
    gfx->Rect(0.0f, 0.0f, CGFX2D::kVirtualWidth, CGFX2D::kVirtualHeight, 0xFFFFFFFFu);
    m_device->End2D();
    m_device->PopRenderState(RENDERSTATE_DESTBLEND);
    m_device->PopRenderState(RENDERSTATE_SRCBLEND);
    m_device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    m_device->PopPixelShader();
}

// Draws the cube that encloses each light's radius. A light at (10, 0, 5) with radius 4 gets a box
// from (6, -4, 1) to (14, 4, 9). Entries that are not lights are skipped.
void CHLSL_Renderer::DrawLightBoxes(const std::vector<CSceneObject*>& lights, uint32_t colour)
{
    for (CSceneObject* object : lights) {
        auto* light = dynamic_cast<CLight*>(object);
        if (!light)
            continue;
        const Vec3 centre = light->GetWorldPosition();
        const float range = light->GetRadius();
        m_device->DrawBox(Vec3(centre.x - range, centre.y - range, centre.z - range),
                          Vec3(centre.x + range, centre.y + range, centre.z + range), colour);
    }
}

// Relies on ClearFrame having saved the viewport earlier in the same frame. The occlusion-map
// views appear only when the core's auxiliary object is of the expected type.
void CHLSL_Renderer::DrawEndOfFrameOverlays(const CRenderView& view)
{
    m_device->SetViewport(m_saved_viewport);
    if (m_dbg_display_rend_info.AsInt())
        DrawFrameStats(view);
    auto* map = m_core ? dynamic_cast<CVisibilityHOM_DX*>(m_core->GetAuxObject()) : nullptr;
    if (!map)
        return;
    if (m_dbg_draw_HOM.AsInt())
        map->DrawTarget(m_device);
    // Drawing the map brings its statistics along; they can also be shown alone.
    if (m_dbg_draw_HOM.AsInt() || m_dbg_draw_HOM_stats.AsInt())
        map->DrawStats(m_device, 0, 748, 15, 20);
}

// Brings the monitor up to the frame time before reporting, so the figures include the latest
// update. Needs the 2D drawing object as well as the monitor.
void CHLSL_Renderer::DrawPerformanceMonitor()
{
    CPerfMonitorMgr* monitor = GetPerfMonitorMgr();
    if (!monitor || !m_device->GetGFX2D())
        return;
    monitor->Update(m_frame_time);
    const char* scope = m_settings.dbg_pmon_scope.GetText();
    // An empty scope text is passed as null, the same as no scope. The sort mode is clamped, so a
    // setting of 7 acts as 2 and -1 as 0.
    monitor->Report(40, 0, 0, 15, 17, 0xFFFFFF00u, m_device->GetGFX2D(), scope && *scope ? scope : nullptr,
                    std::clamp(m_settings.dbg_pmon_sort_mode, 0, 2));
}
