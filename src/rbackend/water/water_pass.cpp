// CHLSL_Renderer's water plane: the world seen in the water is drawn from the
// mirrored camera into the first post-effect target (near plane on the water
// through an oblique projection), then the quad is drawn from memory with the
// water technique over that reflection, the back-buffer copy RenderScene made
// (refraction) and the bump map. The reflection is a plain forward pass: the
// ambient light and the sun, no dynamic lights, no translucent atoms.
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/matrix_utils.h"
#include "game/camera/camera.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/renderer/atom_pass_helpers.h"
#include "rbackend/renderer/hw_fog.h"
#include "rbackend/renderer/material_states.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/tech/tech_tree.h"
#include "rbackend/water/water_plane.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/targets/render_target_texture.h"
#include "scene/object/geometry_node.h"
#include "scene/renderer/world_visible_set.h"

#include <algorithm>
#include <cstring>

namespace {

// The visibility filter's key of the water and the pixels it must show.
constexpr t_vis_key kWaterVisKey = {0, 64};
constexpr uint32_t kWaterVisThreshold = 256;
// The reflection clips 0.1 below the water, and its camera sees as far as this.
constexpr float kClipBelowWater = 0.1f;
constexpr float kReflectionFar = 99999.0f;
// One bit for each of the six frustum planes: 63 is binary 111111.
constexpr uint32_t kAllPlanes = 63;
constexpr int kCullNone = 2;
// Stages of the water technique.
enum EWaterStage : int { WS_BUMP = 0, WS_REFLECTION = 1, WS_REFRACTION = 2, WS_NORMALIZER = 3, WS_PROJECTOR = 5 };
// One more than the highest named stage, 5, so the clearing loop at the end of RenderWaterPlane
// covers stages 0 to 5, including the unnamed stage 4.
constexpr int kWaterStages = 6;

Matrix44 Identity()
{
    Matrix44 m;
    m.SetIdentity();
    return m;
}

// Whether the box lies at least partly inside the planes.
bool BoxInPlanes(const Vec3& min, const Vec3& max, const float planes[6][4], int count)
{
    // One bit per plane to test: a count of 5 gives (1 << 5) - 1 = 31, and 6 or more is held at 63
    // because the array has six planes. The mask is a local because the test takes its address.
    uint32_t mask = count >= 6 ? kAllPlanes : (1u << count) - 1;
    return AABBPlanesTest(min, max, planes, &mask) != 0;
}

} // namespace

// Returns 0 when a target or the camera is missing and 1 otherwise, also when the water is hidden
// or its technique is not found, so 1 does not mean that a quad was drawn. The early returns come
// either before the reflection target is begun or after it is ended and the projection restored,
// so none leaves device state half changed. Keep that when adding one.
int CHLSL_Renderer::RenderWaterPlane(const CRenderView& view, float h, const std::vector<CSceneObject*>& visible,
                                     const std::vector<CSceneObject*>& /*receivers*/, int list)
{
    CV_ASSERT(list >= 0 && list < kForwardLists);
    // 1. The quad.
    water::t_quad_vertex quad[water::kQuadVertices];
    water::BuildWaterQuad(h, quad);
    const float s = water::kQuadHalfSize;
    // 2. The visibility filter's answer from its last batch; the box is queued for the next one.
    if (m_settings.enable_water_occl_culling && m_vis_filter && m_vis_filter->IsInitialized()) {
        // The quad is flat, so the queried box reaches 0.1 to each side of it: at h = 10 it spans
        // y from 9.9 to 10.1.
        const float y = kClipBelowWater;
        // Queued before the answer is read, because the hidden case returns just below. With the
        // order reversed, a hidden frame would queue no new query, and the water would have
        // nothing to bring it back into view.
        m_vis_filter->AddAABBQueryOpt(Vec3(-s, h - y, -s), Vec3(s, h + y, s), kWaterVisKey, m_frame_time);
        if (!m_vis_filter->NodeVisibleOpt(kWaterVisKey, m_frame_time, kWaterVisThreshold))
            return 1;
    }
    // 3.
    CRenderTargetTexture* reflection = m_fx_targets[FX_RT_DEPTH];
    CRenderTargetTexture* refraction = m_fx_targets[FX_RT_PLAIN];
    // Tested before the device is touched, so returning here needs no clean-up.
    if (!reflection || !refraction || !view.camera)
        return 0;
    // 4. The core's occlusion map.
    if (auto* map = m_core ? dynamic_cast<CVisibilityHOM_DX*>(m_core->GetAuxObject()) : nullptr) {
        CVisibilityHOM_DX::t_aabb_query query;
        const float min[3] = {-s, h, -s}, max[3] = {s, h + kClipBelowWater, s};
        std::memcpy(query.min, min, sizeof(min));
        std::memcpy(query.max, max, sizeof(max));
        query.clip_mask = kAllPlanes;
        if (!map->IsAABBVisible(query))
            return 1;
    }

    // 5-7. The mirrored camera, the target and the projection clipped at the water.
    CCamera mirrored;
    // Works on a local camera, so the view's own camera stays as it was. The planes taken from it
    // below are those of the mirrored view, and the reflected nodes are culled against them rather
    // than against the main view.
    ReflectCameraInWater(*view.camera, h, &mirrored);
    float planes[6][4];
    const int plane_count = mirrored.GetFrustumPlanes(0.0f, kReflectionFar, planes);
    // Paired with reflection->End after the sky. There is no return between the two, and a new one
    // would leave the target bound and the oblique projection set.
    reflection->Begin(m_device, 1, 0);
    m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, 255, 255, 255, 255, 1.0f, 0);
    Matrix44 projection;
    projection.SetIdentity();
    // The current projection is kept for three uses: the oblique one is built from it, the device
    // gets it back after the reflection, and the quad is drawn with it.
    m_device->GetTransform(TRANSFORM_PROJECTION, &projection);
    // The plane y - h + 0.1 = 0. At h = 10 the last term is -9.9, so the cut lies at y = 9.9. The
    // small overlap keeps geometry that meets the water from showing a gap at the shoreline.
    const float clip_plane[4] = {0.0f, 1.0f, 0.0f, -h + kClipBelowWater};
    Matrix44 oblique;
    ObliqueClipProjection(mirrored.GetViewMatrix(), projection, clip_plane, oblique);
    m_device->SetTransform(TRANSFORM_PROJECTION, oblique);

    // 8. The reflective atoms the nodes filled this frame, then the world's.
    std::vector<CRenderAtom*>& atoms = m_forward_atoms[list];
    atoms.clear();
    m_terrain_atoms.clear();
    for (CSceneObject* object : visible) {
        auto* node = dynamic_cast<CGeometryNode*>(object);
        // With reflect_all set, each geometry node qualifies; otherwise the node needs the
        // reflective flag. Objects that are not geometry nodes fail the cast and are skipped.
        if (!node || !(m_settings.reflect_all || (node->GetSysFlags() & SCENE_OBJECT_REFLECTIVE)))
            continue;
        Vec3 min, max;
        node->GetCurrentBox(&min, &max);
        int32_t count = 0;
        // Asked with this frame's number. A node that returns no atoms is left out of the
        // reflection.
        CRenderAtom* filled = node->GetCachedRenderAtoms(int32_t(m_frame), &count);
        if (!filled || !BoxInPlanes(min, max, planes, plane_count))
            continue;
        for (int32_t i = 0; i < count; ++i)
            atoms.push_back(&filled[i]);
    }
    auto* world = dynamic_cast<CWorldVisibleSetCtxImpl*>(view.world);
    if (m_settings.reflect_world && world) {
        CWorldVisibleSetCtxImpl::t_render_request request;
        request.out = m_reflection_store.get();
        request.capacity = kReflectionAtoms;
        request.group = 1;
        world->GetRenderRecords(request, SCENE_OBJECT_REFLECTIVE, 0);
        // Both queries share one request and one store, so the lightmapped one is made only while
        // there is room left. The loop below then reads the combined count.
        if (m_settings.reflect_lmap_nodes && request.count < request.capacity)
            world->GetLightmappedRenderRecords(request, SCENE_OBJECT_REFLECTIVE, 0);
        for (int32_t i = 0; i < request.count; ++i)
            atoms.push_back(&m_reflection_store[size_t(i)]);
    }

    // 9. Drawn from the mirrored camera, with the sky.
    CRenderView mirrored_view = view;
    mirrored_view.camera = &mirrored;
    // RenderReflectedAtoms takes its shader constants from m_frame_matrices, not from the view it
    // is given, so the members are swapped for the mirrored ones and put back after the sky.
    // Matrices use column vectors, hence projection times view.
    const t_frame_matrices frame = m_frame_matrices;
    m_frame_matrices.view = mirrored.GetViewMatrix();
    m_frame_matrices.proj = oblique;
    m_frame_matrices.view_proj = oblique.Multiply(m_frame_matrices.view);
    RenderReflectedAtoms(atoms, mirrored_view);
    RenderSky(mirrored_view, 0, 1);
    m_frame_matrices = frame;
    // RenderReflectedAtoms set the camera constants to the mirrored camera; the water and later
    // passes need the real one.
    SetCameraParams(*view.camera);

    // 10.
    reflection->End(m_device, 1, 0);
    m_device->SetTransform(TRANSFORM_PROJECTION, projection);

    // 11. The water technique.
    const int index = m_settings.enable_soft_shadows ? T_WATER_CSM_SOFT_SHADOWS : T_WATER_CSM;
    const t_tech_entry* entry = FindPassTechnique(index, "RenderWaterPlane");
    // Nothing has been pushed yet, so there is nothing to pop. The reflection has been drawn by
    // now, but the quad is left out.
    if (!entry)
        return 1;
    CDX9_HLSL_Shader* effect = entry->effect;
    m_device->SelectVertexFormat(water::kQuadFormat);

    // 12. The stages.
    atom_pass::PushFiltering(m_device, WS_BUMP);
    SetTextureFiltering(WS_BUMP);
    m_device->SetTexture(WS_BUMP, m_device->GetCachedBitmap(m_textures[TEX_WATER_BUMP]));
    m_device->PushSamplerState(WS_REFLECTION, SAMPLER_MAGFILTER, 1);
    m_device->SetTexture(WS_REFLECTION, reflection->GetTexture());
    m_device->PushSamplerState(WS_REFRACTION, SAMPLER_MAGFILTER, 1);
    m_device->SetTexture(WS_REFRACTION, refraction->GetTexture());
    m_device->SetTexture(WS_NORMALIZER, m_device->GetCachedBitmap(m_textures[TEX_NORMALIZER]));
    m_device->PushSamplerState(WS_PROJECTOR, SAMPLER_MINFILTER, 0);
    int projector_width = 0, projector_height = 0;
    // Without a shadow renderer the stage is set to null, so no earlier texture stays bound there.
    m_device->SetTexture(WS_PROJECTOR, m_sb_render ? m_sb_render->GetProjectorTexture(&projector_width, &projector_height)
                                                   : nullptr);
    // 13.
    if (m_settings.use_hw_fog)
        HWFogOn(m_device, view);

    // 14. The constants: T x P x V maps a point of the water onto the reflection target.
    const Matrix44& camera_view = m_frame_matrices.view;
    // Uses the saved projection rather than the oblique one, and the real camera's view, which
    // step 9 put back. The same product places the quad on the screen and, multiplied by the
    // texture matrix, finds each water point in the reflection.
    const Matrix44 view_proj = projection.Multiply(camera_view);
    const Matrix44 texture = WaterTextureMatrix(reflection->GetWidth(), reflection->GetHeight());
    // BuildWaterQuad writes world positions, so the world matrix has nothing to add.
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_WORLD), Identity());
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), view_proj);
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ), texture.Multiply(view_proj));
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), camera_view);
    // The real eye, not the mirrored one: the water surface itself is seen from the view camera.
    const Vec3 eye = view.camera->GetPosition();
    const float viewer[4] = {eye.x, eye.y, eye.z, 0.0f};
    effect->SetValue(m_tech_slots->GetStdParam(SP_VIEWER_POS), viewer, sizeof(viewer));

    // 15. The quad.
    m_device->PushRenderState(RENDERSTATE_CULLMODE, kCullNone);
    int passes = 0;
    effect->BeginTechnique(entry->technique, &passes);
    effect->BeginEffectPass(0);
    effect->CommitChanges();
    m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLELIST, CRendDevice::GetD3DVertexFormat(water::kQuadFormat), quad,
                              water::kQuadVertices);
    effect->EndEffectPass();
    effect->End();

    // 16. Restore.
    if (m_settings.use_hw_fog)
        HWFogOff(m_device, view);
    m_device->PopRenderState(RENDERSTATE_CULLMODE);
    atom_pass::PopFiltering(m_device, WS_BUMP);
    m_device->PopSamplerState(WS_REFLECTION, SAMPLER_MAGFILTER);
    m_device->PopSamplerState(WS_REFRACTION, SAMPLER_MAGFILTER);
    m_device->PopSamplerState(WS_PROJECTOR, SAMPLER_MINFILTER);
    // Unbinding matters most for the two targets: left on a stage, they would still be bound as
    // textures when something next renders into them.
    for (int stage = 0; stage < kWaterStages; ++stage)
        m_device->SetTexture(stage, nullptr);
    return 1;
}

// Expects the caller to have begun the target and put the mirrored matrices into m_frame_matrices.
// It reorders the list and rewrites the sort fields of the atoms it points to, which include the
// nodes' own cached atoms. Returns 0 when the device reports no texture stages; a missing effect
// or camera gives 1 with nothing drawn.
int CHLSL_Renderer::RenderReflectedAtoms(std::vector<CRenderAtom*>& atoms, const CRenderView& view)
{
    // 1.
    const int stages = m_device->GetMaxTextureStages();
    if (stages <= 0)
        return 0;
    for (int stage = 0; stage < stages; ++stage)
        m_device->SetTexture(stage, nullptr);
    CDX9_HLSL_Shader* shading = m_effects[REFFECT_SHADING];
    if (!shading || !view.camera)
        return 1;
    const FxHandle world = shading->GetParamHandle("World", nullptr);

    // 2. The camera's constants and the frame ambient.
    SetCameraParams(*view.camera);
    shading->SetMatrix(shading->GetParamHandle("ViewProj", nullptr), m_frame_matrices.view_proj);
    shading->SetMatrix(shading->GetParamHandle("Proj", nullptr), m_frame_matrices.proj);
    shading->SetMatrix(shading->GetParamHandle("View", nullptr), m_frame_matrices.view);
    CSphericalHarmonics ambient;
    BuildFrameAmbient(view, &ambient);
    SetSHLighting(ambient, 1.0f, 1.0f);

    // 3.
    atom_pass::PushFiltering(m_device, 0);
    SetTextureFiltering(0);

    // 4-5. Keys and order.
    for (CRenderAtom* atom : atoms) {
        if (atom->node && (atom->node->GetSysFlags() & SCENE_OBJECT_SELECTED)) {
            atom_pass::SetSortFields(*atom, T_OUTDOOR_EDITOR_SELECTED_OBJ, atom_pass::FlagsOf(*atom));
        } else if (!atom->shader) {
            atom_pass::SetSortFields(*atom, T_OUTDOOR_INVALID, 0);
        } else {
            const int technique = (atom->vertex_format & 16) ? T_OUTDOOR_SIMPLE : T_OUTDOOR_SIMPLE_LM_VERTEX;
            // The material decides here whether the atom is left out: the draw loop skips atoms
            // that carry this flag.
            const bool translucent = atom->shader->GetMaterialInfo().flags & MATERIAL_ALPHA_BLEND;
            atom_pass::SetSortFields(*atom, technique, translucent ? atom_pass::kFlagTranslucent : 0);
        }
    }
    // The run loop below relies on this order to find atoms of one technique side by side.
    // Unsorted, the same technique would be begun again and again.
    std::sort(atoms.begin(), atoms.end(), CompareRenderAtomsByKey);

    // 6. The states the materials change.
    const int saved[] = {RENDERSTATE_CULLMODE, RENDERSTATE_ALPHAREF, RENDERSTATE_ALPHATESTENABLE,
                         RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_ZWRITEENABLE};
    // Saved without a new value, because ApplyMaterialStates changes these per material. Each is
    // popped once at the end.
    for (int id : saved)
        m_device->SaveRenderState(id);
    m_device->PushRenderState(RENDERSTATE_ALPHAFUNC, 4);
    m_device->PushRenderState(RENDERSTATE_SRCBLEND, 4);
    m_device->PushRenderState(RENDERSTATE_DESTBLEND, 5);
    // Read after the pushes above and before the first material, so the cache starts from what the
    // device really holds.
    t_material_state_cache states = ReadMaterialStates(m_device);
    if (m_settings.use_hw_fog)
        HWFogOn(m_device, view);

    // 7. Runs of one technique; translucent atoms stay out.
    CAtomChangeCache cache(m_device);
    int changes = 0;
    // With techniques 5, 5, 7 the runs are atoms 0 to 1 and then atom 2. first moves to end even
    // when the technique is missing or fails to begin, so such a run is skipped and the loop still
    // ends.
    for (size_t first = 0; first < atoms.size();) {
        const int index = atom_pass::TechniqueOf(*atoms[first]);
        size_t end = first + 1;
        while (end < atoms.size() && atom_pass::TechniqueOf(*atoms[end]) == index)
            ++end;
        const t_tech_entry* entry = FindSceneTechniqueRun(index);
        CDX9_HLSL_Shader* effect = entry ? entry->effect : nullptr;
        int passes = 0;
        if (effect && effect->BeginTechnique(entry->technique, &passes)) {
            for (int pass = 0; pass < passes; ++pass) {
                effect->BeginEffectPass(pass);
                // Atoms are walked inside the pass, so a pass is begun once for the whole run
                // rather than once per atom.
                for (size_t i = first; i < end; ++i) {
                    const CRenderAtom& atom = *atoms[i];
                    if (!atom.shader || (atom_pass::FlagsOf(atom) & atom_pass::kFlagTranslucent))
                        continue;
                    const t_material_info& material = atom.shader->GetMaterialInfo();
                    bool commit = cache.BindGeometry(atom);
                    if (cache.ChangeShader(atom.shader)) {
                        // The debug setting leaves the device states alone, but a new shader still
                        // asks for a commit.
                        if (!m_settings.dbg_ignore_mat_rs)
                            ApplyMaterialStates(m_device, atom.shader, material, &states, &changes);
                        commit = true;
                    }
                    // The |= is deliberate in effect: it evaluates its right side even when commit
                    // is already true. Written with ||, an earlier change would skip setting the
                    // world matrix or binding the texture.
                    commit |= cache.SetWorld(effect, world, atom);
                    commit |= cache.BindTexture(0, material.textures[0]);
                    // A Direct3D effect sends parameters to the device when a pass begins. Values
                    // changed inside an open pass reach the next draw only through this call.
                    if (commit)
                        effect->CommitChanges();
                    m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom.min_index, atom.num_vertices,
                                                   atom.start_index, atom.prim_count);
                }
                effect->EndEffectPass();
            }
            effect->End();
        }
        first = end;
    }

    // 8.
    if (m_settings.use_hw_fog)
        HWFogOff(m_device, view);
    m_device->PopRenderState(RENDERSTATE_DESTBLEND);
    m_device->PopRenderState(RENDERSTATE_SRCBLEND);
    m_device->PopRenderState(RENDERSTATE_ALPHAFUNC);
    // Matches the SaveRenderState loop above, one pop for each saved state.
    for (int id : saved)
        m_device->PopRenderState(id);
    atom_pass::PopFiltering(m_device, 0);
    return 1;
}
