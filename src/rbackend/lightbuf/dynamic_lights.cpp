// CHLSL_Renderer's dynamic lights of the light buffer: every spot light that
// touches a light-mapped receiver through a lit light-geometry interaction is
// added into the buffer once per (light, receiver), in runs of one technique
// and one light, each light kept to its own frustum by user clip planes and
// to one addition per pixel by its stencil reference.
#include "rbackend/renderer/hlsl_renderer.h"

#include "foundation/math/matrix_utils.h"
#include "geometry/model/anim_model.h"
#include "mesh/lighting/light_geom_interaction_mgr.h"
#include "mesh/mesh_imports.h"
#include "platform/d3d9/d3d9_state.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/lightbuf/lightbuf_rules.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/shadow_csm.h"
#include "rbackend/tech/tech_tree.h"
#include "render/device/rend_geometry.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_mgr.h"
#include "scene/object/geometry_node.h"
#include "scene/renderer/world_visible_set.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr int kClipPlanes = 6;
// The low six bits, one for each of the kClipPlanes planes; the two constants must change
// together.
constexpr uint32_t kClipPlaneMask = 0x3F;
// The GetLightType value that this pass treats as a spot light; others are left out.
constexpr int kSpotLightType = 1;
// The stages of the pass: projection texture, atlas colour, cascade map, projector, spot shadow map.
constexpr int kProjectionStage = 1;
constexpr int kAtlasStage = 3;
constexpr int kCascadeStage = 4;
constexpr int kProjectorStage = 5;
constexpr int kShadowStage = 6;

// One spot light on one receiver, drawn with the technique (scene-table position).
struct t_dlight_record {
    // Not null in a stored record, as the gathering loop tests it. Both pointers are borrowed for
    // the length of one RenderDynamicLights call.
    CLight* light = nullptr;
    CSceneObject* receiver = nullptr;
    int technique = 0;
};

// Needs a PopStage with the same address argument, otherwise the saved address state is left
// behind or one too many is popped.
void PushStage(CRendDevice* device, int stage, RSValue filter, RSValue mip, bool address)
{
    device->PushSamplerState(stage, SAMPLER_MINFILTER, filter);
    device->PushSamplerState(stage, SAMPLER_MAGFILTER, filter);
    device->PushSamplerState(stage, SAMPLER_MIPFILTER, mip);
    if (address)
        device->PushSamplerState(stage, SAMPLER_ADDRESS, 2);
}

void PopStage(CRendDevice* device, int stage, bool address)
{
    // Undoes PushStage in reverse order.
    if (address)
        device->PopSamplerState(stage, SAMPLER_ADDRESS);
    for (int kind : {SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
        device->PopSamplerState(stage, kind);
}

CLightGeomInteractionMgr* InteractionsOf(const CRenderView& view)
{
    CLightMgr* lights = view.scene ? view.scene->GetLightMgr() : nullptr;
    return lights ? lights->GetInteractionMgr() : nullptr;
}

// The receiver as the interactions read it: a model's light node, or the object itself when it
// is one.
IMeshLightNode* LightNodeOf(CSceneObject* receiver)
{
    if (auto* model = dynamic_cast<CAnimModel*>(receiver))
        return model->GetMeshLightNode();
    return dynamic_cast<IMeshLightNode*>(receiver);
}

} // namespace

void CHLSL_Renderer::GatherLightReceivers(const CRenderView& view, const std::vector<CSceneObject*>& receivers,
                                          std::vector<CSceneObject*>* out)
{
    // The caller's receivers have priority and the world's models fill what is left: if the cap
    // were 10, eight receivers would leave room for two models. The size of out is what counts, so
    // entries already in it use up the cap too.
    for (CSceneObject* receiver : receivers) {
        if (int(out->size()) >= kMaxLightReceivers)
            return;
        out->push_back(receiver);
    }
    if (auto* world = dynamic_cast<CWorldVisibleSetCtxImpl*>(view.world))
        for (int i = 0; i < world->GetModelCount() && int(out->size()) < kMaxLightReceivers; ++i)
            out->push_back(world->GetModel(i));
}

void CHLSL_Renderer::GetReceiverLights(CSceneObject* receiver, std::vector<CLight*>* out)
{
    // Adds to out without clearing it. A receiver that is not a CGeometryNode, or a missing light
    // system, adds nothing.
    if (auto* node = dynamic_cast<CGeometryNode*>(receiver); node && m_dlight_sys)
        m_dlight_sys->GetNodeLights(node, out);
}

int CHLSL_Renderer::HasLitInteraction(const CRenderView& view, CLight* light, CSceneObject* receiver)
{
    CLightGeomInteractionMgr* interactions = InteractionsOf(view);
    IMeshLightNode* node = LightNodeOf(receiver);
    int triangles = 0, vertices = 0;
    // Both counts must be non-zero, so an interaction that exists but holds no geometry does not
    // become a record.
    return interactions && node && interactions->GetCounts(light, node, &triangles, &vertices) && triangles &&
           vertices;
}

int CHLSL_Renderer::DrawLitInteraction(const CRenderView& view, CLight* light, CSceneObject* receiver,
                                       CShader* effect, t_render_cache* cache)
{
    CLightGeomInteractionMgr* interactions = InteractionsOf(view);
    IMeshLightNode* node = LightNodeOf(receiver);
    // Repeats the lookups of HasLitInteraction instead of relying on it, and answers 0 when the
    // manager or the node is missing.
    return interactions && node ? interactions->Render(m_device, node, light, effect, cache, 1) : 0;
}

void CHLSL_Renderer::SetLightClipPlanes(CLight* light, const Matrix44& matrix)
{
    // Other lights leave the device's planes as they were; the records hold spot lights only.
    if (!light || light->GetLightType() != kSpotLightType)
        return;
    float planes[kClipPlanes][4];
    light->GetSpotFrustumPlanes(planes, 1.0f, light->GetRadius());
    for (int i = 0; i < kClipPlanes; ++i) {
        float clip[4];
        // Multiplies the matrix by the plane as a column. The caller passes the inverse transpose
        // of view_proj, which is how planes, unlike points, are transformed. If view_proj only
        // moved x by +5, the last row would start with -5 and the plane (1, 0, 0, -2) would become
        // (1, 0, 0, -7): the boundary x = 2 is now x = 7.
        for (int r = 0; r < 4; ++r)
            clip[r] = matrix.m[4 * r] * planes[i][0] + matrix.m[4 * r + 1] * planes[i][1] +
                      matrix.m[4 * r + 2] * planes[i][2] + matrix.m[4 * r + 3] * planes[i][3];
        m_device->SetClipPlane(i, clip);
    }
}

// Works in three stretches: set the device up, draw the sorted records, undo the set-up in
// reverse. After the first push there must be no early return, or the saved states would stay on
// their stacks; a record that cannot be drawn is therefore skipped inside the loop.
void CHLSL_Renderer::RenderDynamicLights(const CRenderView& view, const std::vector<CSceneObject*>& receivers)
{
    // These tests come before any device state is touched, so returning here needs no clean-up.
    CDX9_HLSL_Shader* shading = m_effects[REFFECT_SHADING];
    if (!shading || !m_tech_slots || !m_tech_tree)
        return;
    CRendDevice* device = m_device;
    // 1. Clip planes and the stencil scheme.
    const t_caps* caps = device->GetCaps();
    // Either all six planes are used or none; a device with fewer draws the lights without this
    // limit.
    const bool clip_planes =
        m_settings.enable_lights_clip_planes && caps && caps->max_user_clip_planes >= kClipPlanes;
    // The complexity view turns the stencil scheme off, so overlapping triangles of one light all
    // add up there.
    const bool stencil = m_settings.lm_dlight_use_stencil_fix && !m_settings.show_lm_dlights_complexity;

    // 2. Textures and samplers.
    for (int stage = 0; stage <= 9; ++stage)
        device->SetTexture(stage, nullptr);
    // Saved by hand because SetTextureFiltering sets these stages up itself; the last loop of the
    // function pops the four states again.
    for (int stage : {0, 2}) {
        for (int kind : {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER, SAMPLER_MAXANISOTROPY})
            device->SaveSamplerState(stage, kind);
        SetTextureFiltering(stage);
    }
    PushStage(device, kProjectionStage, 1, 0, true);
    device->SetTexture(kProjectionStage,
                       m_textures[TEX_SPOTLIGHT] ? device->GetCachedBitmap(m_textures[TEX_SPOTLIGHT]) : nullptr);
    PushStage(device, kAtlasStage, 0, 0, false);
    PushStage(device, kProjectorStage, 0, 0, true);
    // The shadow stages filter when the cascade map has a hardware shadow format, fetched four at
    // a time from a DF format.
    CShadowCSM2* csm = m_sb_render ? m_sb_render->GetCSM() : nullptr;
    const RSValue shadow_filter = csm && csm->HasHWShadowFormat() ? 1 : 0;
    // Needs both a DF format and the setting. The flag is kept in a local so that the pops at the
    // end match the pushes exactly.
    const bool fetch4 = csm && csm->HasDFShadowFormat() && m_settings.use_fetch4;
    PushStage(device, kCascadeStage, shadow_filter, 0, true);
    PushStage(device, kShadowStage, shadow_filter, 0, true);
    if (fetch4)
        for (int stage : {kShadowStage, kCascadeStage})
            PushFetch4State(device, stage, 1);
    // Without the shadow renderer these two stages keep the null textures set above.
    if (m_sb_render) {
        device->SetTexture(kAtlasStage, m_sb_render->GetSuperSurfaceColorTexture());
        int width = 0, height = 0;
        device->SetTexture(kProjectorStage, m_sb_render->GetProjectorTexture(&width, &height));
    }

    // 3. Matrices and states.
    shading->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
    shading->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ), m_frame_matrices.proj);
    shading->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), m_frame_matrices.view);
    // ONE plus ONE adds each light to what is there: 0.25 in the buffer and 0.5 from a light give
    // 0.75. The debug setting turns blending off, so a light then replaces the value.
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, m_settings.dbg_disable_light_add_blend ? 0 : 1);
    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_ONE);
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_ONE);
    // Depth is tested but not written, and LESSEQUAL lets surfaces through at the depth they
    // already have, so further lights can be added on the same pixels.
    device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    device->PushRenderState(RENDERSTATE_ZFUNC, CMP_LESSEQUAL);
    // A pixel passes while its stencil differs from the light's reference and then takes that
    // reference. With reference 5, the first triangle finds 4, adds its light and writes 5; a
    // second triangle of the same light finds 5 and is rejected. The next light, with 6, passes
    // again.
    const int stencil_states[][2] = {
        {RENDERSTATE_STENCILENABLE, 1},           {RENDERSTATE_STENCILFUNC, CMP_NOTEQUAL},
        {RENDERSTATE_STENCILREF, 1},              {RENDERSTATE_STENCILMASK, -1},
        {RENDERSTATE_STENCILWRITEMASK, -1},       {RENDERSTATE_STENCILFAIL, STENCILOP_KEEP},
        {RENDERSTATE_STENCILZFAIL, STENCILOP_KEEP}, {RENDERSTATE_STENCILPASS, STENCILOP_REPLACE},
    };
    if (stencil)
        for (const auto& state : stencil_states)
            device->PushRenderState(state[0], RSValue(uint32_t(state[1])));
    Matrix44 clip_matrix;
    uint32_t saved_clip_mask = 0;
    if (clip_planes) {
        Matrix44 inverse;
        // A view_proj without an inverse falls back to identity, and the planes then pass through
        // unchanged.
        if (!Matrix44Inverse(m_frame_matrices.view_proj, inverse))
            inverse.SetIdentity();
        clip_matrix = TransposeMatrix(inverse);
        // The mask is set directly, not pushed, so its old value has to be kept for the end.
        saved_clip_mask = device->GetClipPlaneMask();
        // The planes are enabled before they are filled. No draw comes in between, because the
        // first record always sets its light's planes.
        device->SetClipPlaneMask(kClipPlaneMask);
    }
    // Direct3D 9 takes float states as the raw bits in an integer, so 1.0 is handed over as
    // 0x3F800000.
    device->PushRenderState(RENDERSTATE_DEPTHBIAS, RSValue(D3DFloatState(m_settings.light_pass_depth_bias)));
    device->PushRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS,
                            RSValue(D3DFloatState(m_settings.light_pass_depth_slope)));

    // 4-6. The (light, receiver) records in technique-then-light order.
    std::vector<CSceneObject*> lit;
    lit.reserve(size_t(kMaxLightReceivers));
    GatherLightReceivers(view, receivers, &lit);
    std::vector<t_dlight_record> records;
    std::vector<CLight*> lights;
    for (CSceneObject* receiver : lit) {
        // GetReceiverLights appends, so without this the lights of earlier receivers would be
        // paired with this one.
        lights.clear();
        GetReceiverLights(receiver, &lights);
        // Null lights, other light types and pairs without lit geometry drop out here, which lets
        // the drawing loop use each record untested.
        for (CLight* light : lights)
            if (light && light->GetLightType() == kSpotLightType && HasLitInteraction(view, light, receiver))
                records.push_back(
                    {light, receiver, SelectSpotLightTechnique(m_settings, light->GetSpotMaskChannel())});
    }
    // Sorting by technique first keeps technique changes few; the light's address only serves to
    // bring equal lights together. The technique is chosen from the settings and the light's mask
    // channel, not from the receiver, so a light's records form one run and share one stencil
    // reference. Receivers within a run have no fixed order.
    std::sort(records.begin(), records.end(), [](const t_dlight_record& a, const t_dlight_record& b) {
        return std::make_tuple(a.technique, reinterpret_cast<uintptr_t>(a.light)) <
               std::make_tuple(b.technique, reinterpret_cast<uintptr_t>(b.light));
    });

    // 7. One light's constants, clip planes, shadow map and stencil reference per run of it.
    const float direct_scale = view.scene ? view.scene->GetWater().m_direct_illum_scale : 1.0f;
    // Null matches no record, so the first one always goes through the light set-up.
    CLight* last_light = nullptr;
    int last_technique = -1;
    // While this is not null, its technique is begun; null means that the current run is not
    // drawn. The loop and the restore step both decide by it what has to be ended.
    const t_tech_entry* entry = nullptr;
    uint32_t reference = 0;
    t_render_cache cache;
    for (const t_dlight_record& record : records) {
        // This may run while the previous light's pass is still open, as a new light of the same
        // technique does not begin a new one.
        if (record.light != last_light) {
            last_light = record.light;
            if (clip_planes)
                SetLightClipPlanes(record.light, clip_matrix);
            device->SetTexture(kShadowStage, GetSpotShadowMap(record.light));
            // Overwrites the reference pushed earlier, so the pop at the end still brings back the
            // caller's value. The increment comes first: the lights get 1, 2, 3 and so on.
            if (stencil)
                device->SetRenderState(RENDERSTATE_STENCILREF, RSValue(++reference));
            CLight* one[1] = {record.light};
            SetSpotLightConstants(one, 1, direct_scale);
        }
        if (record.technique != last_technique) {
            if (entry) {
                // The pass has to be ended before its technique, and both before the next
                // technique begins.
                entry->effect->EndEffectPass();
                entry->effect->End();
            }
            // Stored even if the lookup or the begin below fails, so a technique that cannot be
            // used is tried once and not again for each record of its run.
            last_technique = record.technique;
            const int32_t key = m_tech_slots->GetSlotKey(TST_SCENE, record.technique);
            // A negative key or an unknown entry leaves null, and the records of that technique
            // are skipped.
            entry = key >= 0 ? m_tech_tree->Find(uint32_t(key)) : nullptr;
            int passes = 0;
            // Cleared on failure so that nothing is later ended that was never begun.
            if (entry && (!entry->effect || !entry->effect->BeginTechnique(entry->technique, &passes)))
                entry = nullptr;
            if (entry)
                entry->effect->BeginEffectPass(0);
        }
        if (entry) {
            // Constants for a new light may have been set with the pass already open; without this
            // call the draw would use those of the light before.
            entry->effect->CommitChanges();
            DrawLitInteraction(view, record.light, record.receiver, entry->effect, &cache);
        }
    }

    // 8. Restore.
    if (entry) {
        // The loop ends a technique only when another one follows, so the last is still open here.
        entry->effect->EndEffectPass();
        entry->effect->End();
    }
    device->PopRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS);
    device->PopRenderState(RENDERSTATE_DEPTHBIAS);
    if (clip_planes)
        device->SetClipPlaneMask(saved_clip_mask);
    // Walks the same table backwards, so the pops mirror the pushes.
    if (stencil)
        for (int i = int(std::size(stencil_states)) - 1; i >= 0; --i)
            device->PopRenderState(stencil_states[i][0]);
    device->PopRenderState(RENDERSTATE_ZFUNC);
    device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    // Pushed after the sampler states of these stages, so it is popped before them.
    if (fetch4)
        for (int stage : {kCascadeStage, kShadowStage})
            PopFetch4State(device, stage);
    PopStage(device, kShadowStage, true);
    PopStage(device, kCascadeStage, true);
    PopStage(device, kProjectorStage, true);
    PopStage(device, kAtlasStage, false);
    PopStage(device, kProjectionStage, true);
    // Stages and states run opposite to the saving loop. Only states are restored; the textures
    // bound in this function stay bound.
    for (int stage : {2, 0})
        for (int kind : {SAMPLER_MAXANISOTROPY, SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
            device->PopSamplerState(stage, kind);
}
