// CHLSL_Renderer's atom passes: the forward pass over a sorted atom list, the
// terrain pass and the decal passes. Each pass binds through its own change
// cache and restores every state it pushed.
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/attribute/attr_set.h"
#include "foundation/perf/perf_monitor.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/dlight/light_batch.h"
#include "rbackend/dlight/light_node_sweep_prune.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/renderer/atom_pass_helpers.h"
#include "rbackend/renderer/material_states.h"
#include "rbackend/renderer/terrain_material.h"
#include "rbackend/shadow/csm_params.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/shadow_csm.h"
#include "rbackend/tech/tech_tree.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light_env_sample.h"
#include "scene/object/geometry_node.h"
#include "scene/scene_imports.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

constexpr int kStageOpSelectArg1 = 26;
// The mask has one bit per channel: 1 + 2 + 4 = 7 writes red, green and blue, and 8 more for alpha
// gives 15.
constexpr RSValue kColorWriteRGB = 7;
constexpr RSValue kColorWriteRGBA = 15;
constexpr int kCullNone = 2;
// A light-cache cell that sees at least this much of the sun lets the sun light its objects.
constexpr float kSunVisibleCell = 0.1f;

// Both ends are included: 6 and 9 clear four stages.
void UnbindStages(CRendDevice* device, int first, int last)
{
    for (int stage = first; stage <= last; ++stage)
        device->SetTexture(stage, nullptr);
}

// The sampler states a stage of the forward pass pushes: minification, magnification, mip
// filter and addressing. Shadow stages filter by point while no cascade map offers a hardware
// shadow format.
struct t_stage_samplers {
    // The order of the fields matters, as the constants below and PushSunShadowStages fill them by
    // position.
    RSValue min, mag, mip, address;
};
constexpr int kSpotStage = 1;
constexpr int kFirstShadowStage = 6;
constexpr int kLastShadowStage = 9;  // stages 6-8 carry the spot shadow maps, 9 none
constexpr t_stage_samplers kSpotSamplers = {1, 1, 0, 2};
constexpr t_stage_samplers kShadowSamplers = {0, 0, 0, 2};
// The sun's cascades: the atlas's colour, its depth and the projector texture.
constexpr int kAtlasColourStage = 3;
constexpr int kCascadeStage = 4;
constexpr int kProjectorStage = 5;

// Each call pushes four states and needs one PopStageSamplers on the same stage to take them off
// again.
void PushStageSamplers(CRendDevice* device, int stage, const t_stage_samplers& samplers)
{
    device->PushSamplerState(stage, SAMPLER_MINFILTER, samplers.min);
    device->PushSamplerState(stage, SAMPLER_MAGFILTER, samplers.mag);
    device->PushSamplerState(stage, SAMPLER_MIPFILTER, samplers.mip);
    device->PushSamplerState(stage, SAMPLER_ADDRESS, samplers.address);
}

void PopStageSamplers(CRendDevice* device, int stage)
{
    for (int kind : {SAMPLER_ADDRESS, SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
        device->PopSamplerState(stage, kind);
}

// The node's light set of the frame, or null (index -1 or outside the table).
const t_light_set* LightSetOf(const CGeometryNode& node, const t_light_set* sets, int count)
{
    return sets && node.m_light_set >= 0 && node.m_light_set < count ? &sets[node.m_light_set] : nullptr;
}

} // namespace

// Orders opaque before translucent and, within each, plain before alpha-tested. Technique comes
// next, so that RenderSortedAtoms finds long runs of it; light set, light cache cell, shader,
// vertex format and vertex buffer follow to keep changes within a run few. The sort fields must
// already be written by AssignForwardSortKeys.
bool CompareRenderAtomsByKey(const CRenderAtom* a, const CRenderAtom* b)
{
    const auto key = [](const CRenderAtom* atom) {
        const uint32_t flags = atom_pass::FlagsOf(*atom);
        // Atoms without a node get -1 and so sort ahead of light set 0, while their cache value,
        // the largest unsigned one, puts them last among atoms of equal light set.
        const int32_t light_set = atom->node ? atom->node->m_light_set : -1;
        const uint32_t cache = atom->node ? uint32_t(atom->node->m_light_cache_id) : 0xFFFFFFFFu;
        return std::make_tuple(flags & atom_pass::kFlagTranslucent, flags & atom_pass::kFlagAlphaTested, atom_pass::TechniqueOf(*atom), light_set,
                               cache, uint32_t(atom->shader_ref), atom->vertex_format,
                               reinterpret_cast<uintptr_t>(atom->vb));
    };
    return key(a) < key(b);
}

// Builds an offset from 0 to 63: the spot count, capped at 3, in the low two bits, then one bit
// each for point lights, material maps, soft shadows and local shadows. One point light, two
// spots, material maps and local shadows without soft shadows give 2 + 4 + 8 + 32 = 46. The
// techniques from T_DLIGHT_FIRST on must be laid out in this order.
int CHLSL_Renderer::SelectDLightTechnique(int points, int spots, int material_maps, int local_shadows, int)
{
    const int s = spots <= 2 ? std::max(spots, 0) : 3;
    return T_DLIGHT_FIRST + s + (points ? 4 : 0) + (material_maps ? 8 : 0) + (m_settings.enable_soft_shadows ? 16 : 0) +
           (local_shadows ? 32 : 0);
}

// A slot with no key (negative) falls back to the key of T_OUTDOOR_INVALID. The fallback covers
// only a missing key: one that the tree does not hold gives null, and the caller then skips the
// run.
const t_tech_entry* CHLSL_Renderer::FindSceneTechniqueRun(int index) const
{
    int32_t key = m_tech_slots->GetSlotKey(TST_SCENE, index);
    if (key < 0)
        key = m_tech_slots->GetSlotKey(TST_SCENE, T_OUTDOOR_INVALID);
    return key >= 0 ? m_tech_tree->Find(uint32_t(key)) : nullptr;
}

// Unlike FindSceneTechniqueRun this has no substitute technique. An entry it returns has a
// non-null effect, which RenderDecalAtoms relies on without checking.
const t_tech_entry* CHLSL_Renderer::FindPassTechnique(int index, const char* pass)
{
    const int32_t key = m_tech_slots && m_tech_tree ? m_tech_slots->GetSlotKey(TST_SCENE, index) : -1;
    const t_tech_entry* entry = key >= 0 ? m_tech_tree->Find(uint32_t(key)) : nullptr;
    if (entry && entry->effect)
        return entry;
    // The bit set remembers which slots were reported, so a pass that runs every frame logs its
    // missing technique once. The range test comes first because it guards the bit index.
    if (index >= 0 && index < kSceneSlots && !m_missing_pass_techniques.test(size_t(index))) {
        m_missing_pass_techniques.set(size_t(index));
        Error("%s: no technique %s; the pass is skipped", pass, TechSlotName(TST_SCENE, index));
    }
    return nullptr;
}

// Writes technique and flag byte into each atom's sort key, leaving its other bits alone. The
// tests go from strongest to weakest: selection wins over everything, even a missing shader, then
// atoms lacking a node or shader get the invalid technique, and the rest are chosen by their
// lights and material.
void CHLSL_Renderer::AssignForwardSortKeys(std::vector<CRenderAtom*>& atoms, const t_light_set* sets, int set_count)
{
    for (CRenderAtom* atom : atoms) {
        if (atom->node && (atom->node->GetSysFlags() & SCENE_OBJECT_SELECTED)) {
            atom_pass::SetSortFields(*atom, T_OUTDOOR_EDITOR_SELECTED_OBJ, atom_pass::FlagsOf(*atom));
        } else if (!atom->node || !atom->shader) {
            atom_pass::SetSortFields(*atom, T_OUTDOOR_INVALID, 0);
        } else {
            const t_material_info& material = atom->shader->GetMaterialInfo();
            const bool translucent = material.flags & MATERIAL_ALPHA_BLEND;
            const t_light_set* set = LightSetOf(*atom->node, sets, set_count);
            // The setting caps the spot count only for choosing the technique; the light set
            // itself is not changed. With a cap of 2, a set of 3 spots selects the two-spot
            // technique.
            const int spots = set ? std::min<int>(set->spots, m_settings.max_dlights_per_object) : 0;
            const int points = set ? set->points : 0;
            // Translucent materials are kept off the material-map techniques even when they have a
            // texture in slot 2.
            const int maps = m_settings.enable_material_maps && material.textures[2] && !translucent;
            const int technique = SelectDLightTechnique(points, spots, maps, m_settings.enable_local_shadows, 0);
            atom_pass::SetSortFields(*atom, technique,
                          (translucent ? atom_pass::kFlagTranslucent : 0) |
                              ((material.flags & MATERIAL_ALPHATEST) ? atom_pass::kFlagAlphaTested : 0));
        }
    }
}

// Draws the list in runs of one technique, keeping local copies of what was last sent so that an
// atom sends only what differs from the one before. The early return comes before anything is
// pushed, so it has nothing to restore; past it, every push is matched at the end. The caller's
// list comes back sorted.
int CHLSL_Renderer::RenderSortedAtoms(std::vector<CRenderAtom*>& atoms, const CRenderView& view)
{
    CV_PERF_MONITOR("CHLSL_Renderer_RenderSortedAtoms", "Render");
    CDX9_HLSL_Shader* shading = m_effects[REFFECT_SHADING];
    if (atoms.empty() || !shading || !m_tech_slots || !m_tech_tree)
        return 1;
    // 1-3. The frame's light sets, the frame ambient and the matrices.
    int set_count = 0;
    const t_light_set* sets = GetFrameLightSets(&set_count);
    CSphericalHarmonics frame_ambient;
    BuildFrameAmbient(view, &frame_ambient);
    // With dbg_lighting on, the renderer's default ambient replaces the one built from the scene's
    // settings.
    CSphericalHarmonics& ambient = m_settings.dbg_lighting ? m_default_ambient : frame_ambient;
    const float direct_scale = view.scene ? view.scene->GetWater().m_direct_illum_scale : 1.0f;
    const float indirect_scale =
        (view.scene ? view.scene->GetWater().m_indirect_illum_scale : 1.0f) * m_settings.gi_scale;
    shading->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
    shading->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ), m_frame_matrices.proj);
    shading->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), m_frame_matrices.view);

    // 4. The texture stages: the diffuse texture's filtering, the spot projection texture, the
    // spot shadow maps (the shadow-buffer renderer's stages 3-5 join once it exists).
    atom_pass::PushFiltering(m_device, 0);
    SetTextureFiltering(0);
    PushStageSamplers(m_device, kSpotStage, kSpotSamplers);
    m_device->SetTexture(kSpotStage, m_textures[TEX_SPOTLIGHT] ? m_device->GetCachedBitmap(m_textures[TEX_SPOTLIGHT])
                                                              : nullptr);
    for (int stage = kFirstShadowStage; stage <= kLastShadowStage; ++stage)
        PushStageSamplers(m_device, stage, kShadowSamplers);
    // Starts the shadow stages empty, which is the state that the null entries of bound_maps
    // describe below.
    UnbindStages(m_device, kFirstShadowStage, kLastShadowStage);
    PushSunShadowStages();

    // 5. Keys and order.
    AssignForwardSortKeys(atoms, sets, set_count);
    // The keys have just been written; sorting before that would use whatever technique and flags
    // the atoms held earlier.
    std::sort(atoms.begin(), atoms.end(), CompareRenderAtomsByKey);

    // 6-7. The blend states and the ambient light.
    const int pushed[] = {RENDERSTATE_CULLMODE,        RENDERSTATE_ALPHAREF,     RENDERSTATE_ALPHATESTENABLE,
                          RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_ZWRITEENABLE, RENDERSTATE_COLORWRITEENABLE};
    // These six are saved without a new value, because the atoms set them as they come; the three
    // after them get one value for the whole pass.
    for (int id : pushed)
        m_device->SaveRenderState(id);
    m_device->PushRenderState(RENDERSTATE_ALPHAFUNC, 4);
    m_device->PushRenderState(RENDERSTATE_SRCBLEND, 4);
    m_device->PushRenderState(RENDERSTATE_DESTBLEND, 5);
    // Read after the pushes, so the copy starts from what the device holds now.
    // ApplyMaterialStates is handed this same copy for each new shader, and the cull and
    // colour-mask choices below read from it.
    t_material_state_cache states = ReadMaterialStates(m_device);
    SetSHLighting(ambient, 1.0f, 1.0f);

    // 8. Runs of one technique.
    const FxHandle world = m_tech_slots->GetStdParam(SP_WORLD);
    const FxHandle two_sided = m_tech_slots->GetStdParam(SP_TWO_SIDED_LIGHTING);
    const FxHandle base_weight = m_tech_slots->GetStdParam(SP_BASE_MAP_WEIGHT);
    CAtomChangeCache cache(m_device);
    // These start at the values that the end of the pass writes back, so nothing is sent until an
    // atom needs another. The mask starts at -1, which neither mask equals, and is therefore set
    // for the first atom.
    float two_sided_value = 1.0f;
    float base_weight_value = 0.0f;
    RSValue write_mask = -1;
    int changes = 0;
    int light_set_changes = 0;
    // Separate flags are needed because the start values are real ones: -1 is an atom without a
    // light set and 0 the cell of an atom without a node. Without the flags, a first atom with
    // those values would send no lights.
    bool light_set_known = false, cache_cell_known = false;
    int32_t last_light_set = -1, last_cache_cell = 0;
    IDirect3DBaseTexture9* shadow_maps[light_batch::kSpotLightsPerObject] = {};
    IDirect3DBaseTexture9* bound_maps[light_batch::kSpotLightsPerObject] = {};
    for (size_t first = 0; first < atoms.size();) {
        const int index = atom_pass::TechniqueOf(*atoms[first]);
        // Finds the end of the run, one past its last atom. Techniques 5, 5, 7 give the runs 0 to
        // 2 and 2 to 3.
        size_t end = first + 1;
        while (end < atoms.size() && atom_pass::TechniqueOf(*atoms[end]) == index)
            ++end;
        const t_tech_entry* entry = FindSceneTechniqueRun(index);
        CDX9_HLSL_Shader* effect = entry ? entry->effect : nullptr;
        int passes = 0;
        // A run whose technique is missing or fails to begin is skipped whole; first still moves
        // on to end, so the loop terminates.
        if (effect && effect->BeginTechnique(entry->technique, &passes)) {
            for (int pass = 0; pass < passes; ++pass) {
                effect->BeginEffectPass(pass);
                // Starts true so that the first draw of each pass commits, whether or not that
                // atom changes a parameter.
                bool commit = true;
                for (size_t i = first; i < end; ++i) {
                    const CRenderAtom& atom = *atoms[i];
                    // An atom can still get here without a shader, through the invalid technique
                    // or by being selected, and everything below reads its material.
                    if (!atom.shader)
                        continue;
                    const t_material_info& material = atom.shader->GetMaterialInfo();
                    // The result is not needed here: buffers and declaration are set directly on
                    // the device and are not effect parameters, so they call for no commit.
                    cache.BindGeometry(atom);
                    // ChangeShader stands first so that the shader is recorded even while
                    // dbg_ignore_mat_rs keeps its states from being applied.
                    if (cache.ChangeShader(atom.shader) && !m_settings.dbg_ignore_mat_rs)
                        ApplyMaterialStates(m_device, atom.shader, material, &states, &changes);
                    // Must follow ApplyMaterialStates, which may just have changed the cull mode.
                    // Atoms drawn without culling get -1, all others 1.
                    const float wanted = states.cull_mode == kCullNone ? -1.0f : 1.0f;
                    if (wanted != two_sided_value && two_sided) {
                        two_sided_value = wanted;
                        effect->SetValue(two_sided, &two_sided_value, sizeof(float));
                        ++changes;
                        commit = true;
                    }
                    // The base texture's colour and alpha join only where the material has one:
                    // an unbound stage reads black.
                    const float textured = material.textures[0] ? 1.0f : 0.0f;
                    if (textured != base_weight_value && base_weight) {
                        base_weight_value = textured;
                        effect->SetValue(base_weight, &base_weight_value, sizeof(float));
                        ++changes;
                        commit = true;
                    }
                    // Alpha is left unwritten while alpha test or blending is on, so such atoms do
                    // not alter the alpha already in the target.
                    const RSValue mask = states.alpha_test || states.alpha_blend ? kColorWriteRGB : kColorWriteRGBA;
                    if (mask != write_mask) {
                        write_mask = mask;
                        m_device->SetRenderState(RENDERSTATE_COLORWRITEENABLE, mask);
                    }
                    const t_light_set* set = atom.node ? LightSetOf(*atom.node, sets, set_count) : nullptr;
                    // An index outside the table counts as -1, the same as no set, so going from
                    // one to the other sends nothing again.
                    const int32_t light_set = set ? atom.node->m_light_set : -1;
                    if (!light_set_known || light_set != last_light_set) {
                        light_set_known = true;
                        last_light_set = light_set;
                        // Also called with null, when an atom without lights follows a lit one;
                        // the previous lights would otherwise stay in force.
                        SetPointLightsBatch(set, direct_scale);
                        // Cleared before the call that fills them, so that a spot without a shadow
                        // map does not keep the map of the previous set.
                        std::fill(std::begin(shadow_maps), std::end(shadow_maps), nullptr);
                        SetSpotLightsBatch(set, direct_scale, shadow_maps);
                        if (set && m_settings.enable_local_shadows) {
                            const int maps = std::min<int>(set->spots, light_batch::kSpotLightsPerObject);
                            // Spot j uses stage 6 + j. Only maps that differ from those bound are
                            // set, and the assignment inside the call keeps bound_maps in step
                            // with the device.
                            for (int j = 0; j < maps; ++j)
                                if (shadow_maps[j] != bound_maps[j])
                                    m_device->SetTexture(kFirstShadowStage + j, bound_maps[j] = shadow_maps[j]);
                        }
                        ++light_set_changes;
                        commit = true;
                    }
                    const int32_t cell = atom.node ? atom.node->m_light_cache_id : 0;
                    if (!cache_cell_known || cell != last_cache_cell) {
                        cache_cell_known = true;
                        last_cache_cell = cell;
                        // Without a resolved sample, or without harmonics in it, the atom gets the
                        // ambient chosen at the start at full scale. With one, the sun term is all
                        // or nothing: a value of 0.05 passes 0 and one of 0.1 or more passes 1.
                        if (CLightEnvSample* sample = m_light_cache_cells.Resolve(cell); sample && sample->GetSH())
                            SetSHLighting(*sample->GetSH(), indirect_scale,
                                          sample->GetSunOcclusion() >= kSunVisibleCell ? 1.0f : 0.0f);
                        else
                            SetSHLighting(ambient, 1.0f, 1.0f);
                        commit = true;
                    }
                    // The |= evaluates its right side even when commit is already true. A
                    // short-circuiting || would skip SetWorld and draw the atom with the previous
                    // matrix.
                    commit |= cache.SetWorld(effect, world, atom);
                    // Textures go straight to the device, so they do not touch commit. A material
                    // without a base texture passes 0, which empties the stage.
                    cache.BindTexture(0, material.textures[0]);
                    if (m_settings.enable_material_maps)
                        cache.BindTexture(2, material.textures[2]);
                    // Comes after all parameter changes of the atom and right before its draw, so
                    // several changes cost one commit.
                    if (commit) {
                        effect->CommitChanges();
                        commit = false;
                    }
                    m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom.min_index, atom.num_vertices,
                                                   atom.start_index, atom.prim_count);
                }
                effect->EndEffectPass();
            }
            effect->End();
        }
        first = end;
    }

    // 9-10. Restore, and count the light-set changes.
    if (two_sided && two_sided_value != 1.0f) {
        two_sided_value = 1.0f;
        shading->SetValue(two_sided, &two_sided_value, sizeof(float));
    }
    if (base_weight && base_weight_value != 0.0f) {
        base_weight_value = 0.0f;
        shading->SetValue(base_weight, &base_weight_value, sizeof(float));
    }
    m_device->PopRenderState(RENDERSTATE_DESTBLEND);
    m_device->PopRenderState(RENDERSTATE_SRCBLEND);
    m_device->PopRenderState(RENDERSTATE_ALPHAFUNC);
    for (int id : pushed)
        m_device->PopRenderState(id);
    for (int stage = kLastShadowStage; stage >= kFirstShadowStage; --stage)
        PopStageSamplers(m_device, stage);
    PopSunShadowStages();
    PopStageSamplers(m_device, kSpotStage);
    atom_pass::PopFiltering(m_device, 0);
    // Takes the base, spot, material, cascade and shadow textures off the device, so that none
    // stays bound for later passes.
    UnbindStages(m_device, 0, 9);
    (*m_device->GetStats())[STAT_LIGHT_SET_CHANGES] += light_set_changes;
    return 1;
}

// The sky colour sets the harmonics and a quarter of the sky intensity scales them: intensity 4
// keeps the colour as it is, 2 halves it. Without a scene or settings, ambient is left as the
// caller passed it.
void CHLSL_Renderer::BuildFrameAmbient(const CRenderView& view, CSphericalHarmonics* ambient)
{
    CAttributeSet* settings = view.scene ? view.scene->GetSettings() : nullptr;
    if (!settings)
        return;
    ambient->SetFromConstantLight(settings->GetColor("Environment\\Sky color"), 7);
    ambient->ScaleChannels(settings->GetFloat("Environment\\Sky intensity") / 4.0f, 7);
}

// Draws with pass 0 of one technique, picked by the soft-shadow setting. If it is missing or does
// not begin, nothing is drawn, but the filter states pushed at the top are still popped.
int CHLSL_Renderer::RenderTerrainAtoms(const std::vector<CRenderAtom*>& atoms, const CRenderView&)
{
    UnbindStages(m_device, 0, 7);
    for (int stage = 0; stage < 3; ++stage) {
        atom_pass::PushFiltering(m_device, stage);
        SetTextureFiltering(stage);
    }
    const int index = m_settings.enable_soft_shadows ? T_OUTDOOR_DX9_CSM_TERRAIN_SOFT_SHADOWS : T_OUTDOOR_DX9_CSM_TERRAIN;
    const t_tech_entry* entry = FindPassTechnique(index, "RenderTerrainAtoms");
    CDX9_HLSL_Shader* effect = entry ? entry->effect : nullptr;
    int passes = 0;
    if (effect && effect->BeginTechnique(entry->technique, &passes)) {
        effect->BeginEffectPass(0);
        // These are set with the pass already open, so they need a commit. The first atom drawn
        // makes one for certain, because a fresh cache reports the first BindTexture on a stage as
        // a change.
        effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
        effect->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ), m_frame_matrices.proj);
        effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), m_frame_matrices.view);
        const FxHandle world = m_tech_slots->GetStdParam(SP_WORLD);
        CAtomChangeCache cache(m_device);
        for (CRenderAtom* atom : atoms) {
            // The cast of a null shader gives null too, so the one test on terrain covers a
            // missing shader, a shader of another kind and a source without a material.
            auto* source = dynamic_cast<ITerrainMaterialSource*>(atom->shader);
            const t_terrain_material* terrain = source ? source->GetTerrainMaterial() : nullptr;
            if (!terrain)
                continue;
            bool changed = false;
            if (atom->node) {
                Vec3 min, max;
                atom->node->GetCurrentBox(&min, &max);
                const float box_min[3] = {min.x, min.y, min.z}, box_max[3] = {max.x, max.y, max.z};
                effect->SetValue(m_tech_slots->GetStdParam(SP_TERRAIN_MIN), box_min, sizeof(box_min));
                effect->SetValue(m_tech_slots->GetStdParam(SP_TERRAIN_MAX), box_max, sizeof(box_max));
                // Scales the layers by the size of the node's box, so that tiling follows world
                // size: u = scale * width / 10240. For a width of 512, su is 1024 / 51.2 = 20, and
                // a layer scale of 40 gives u = 2. The v scale does the same along z.
                const float su = 1024.0f / ((max.x - min.x) / 10.0f);
                const float sv = 1024.0f / ((max.z - min.z) / 10.0f);
                float u[3], v[3];
                for (int i = 0; i < 3; ++i) {
                    u[i] = terrain->layer_scales[i] / su;
                    v[i] = terrain->layer_scales[i] / sv;
                }
                effect->SetValue(m_tech_slots->GetStdParam(SP_TERRAIN_U_SCALE), u, sizeof(u));
                effect->SetValue(m_tech_slots->GetStdParam(SP_TERRAIN_V_SCALE), v, sizeof(v));
                // The box values are sent without comparing them, so each atom with a node
                // commits.
                changed = true;
            }
            changed |= cache.BindGeometry(*atom);
            changed |= cache.SetWorld(effect, world, *atom);
            for (int stage = 0; stage < 3; ++stage)
                changed |= cache.BindTexture(stage, terrain->layer_textures[stage]);
            // Without a blend map the white texture takes its place, so stage 4 is not left empty.
            changed |= cache.BindTexture(4, terrain->blend_map ? terrain->blend_map : m_textures[TEX_WHITE]);
            changed |= cache.BindTexture(3, terrain->extra_texture);
            if (changed)
                effect->CommitChanges();
            m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom->min_index, atom->num_vertices,
                                           atom->start_index, atom->prim_count);
        }
        effect->EndEffectPass();
        effect->End();
    }
    for (int stage = 2; stage >= 0; --stage)
        atom_pass::PopFiltering(m_device, stage);
    return 1;
}

// Gathers the parts that can carry decals from the atoms just drawn. Atoms without a node or mesh
// are passed over and do not count towards kMaxDecalSources; once that many parts are found, the
// rest get no decals this time.
void CHLSL_Renderer::RenderAtomDecals(const CRenderView& view, const CRenderAtom* atoms, int count)
{
    m_decal_parts.clear();
    for (int i = 0; i < count && int(m_decal_parts.size()) < kMaxDecalSources; ++i)
        if (atoms[i].node && atoms[i].mesh)
            AddDecalPart(atoms[i].node, atoms[i].mesh, atoms[i].world);
    RenderPartDecals(view);
}

// Does for render elements what RenderAtomDecals does for atoms. Both fill the same part list, so
// each clears it first.
void CHLSL_Renderer::RenderElementDecals(const CRenderView& view, const CRElement* elements, int count)
{
    m_decal_parts.clear();
    for (int i = 0; i < count && int(m_decal_parts.size()) < kMaxDecalSources; ++i)
        if (elements[i].node && elements[i].mesh)
            AddDecalPart(elements[i].node, elements[i].mesh, elements[i].world);
    RenderPartDecals(view);
}

// The matrix is copied, but node and mesh are kept as pointers and must live until
// RenderPartDecals has run. The limit on the number of parts is held by the callers, not here.
void CHLSL_Renderer::AddDecalPart(CBaseObject* node, CMesh* mesh, const float world[12])
{
    t_decal_visible_part& part = m_decal_parts.emplace_back();
    part.node = node;
    part.mesh = mesh;
    std::copy(world, world + 12, part.world);
}

// Has the scene's decal source turn the gathered parts into atoms in the renderer's decal store,
// which holds kSecondAtomStore of them, then draws what was written. With decals off, no parts, no
// source or no store it does nothing.
void CHLSL_Renderer::RenderPartDecals(const CRenderView& view)
{
    auto* decals = view.scene ? dynamic_cast<IDecalAtomSource*>(view.scene->GetDecals()) : nullptr;
    if (!m_settings.enable_decals || m_decal_parts.empty() || !decals || !m_decal_store)
        return;
    int written = 0;
    decals->GetRenderDecals(m_decal_parts.data(), int(m_decal_parts.size()), m_decal_store.get(), &written,
                            kSecondAtomStore, int32_t(m_frame));
    if (written > 0)
        RenderDecalAtoms(view, m_decal_store.get(), written);
}

// Reorders the caller's array in place, by shader first, to keep state changes few. The order
// rests on addresses, so it can differ from run to run, and atoms with equal keys may swap places.
void CHLSL_Renderer::RenderDecalAtoms(const CRenderView&, CRenderAtom* atoms, int count)
{
    std::sort(atoms, atoms + count, [](const CRenderAtom& a, const CRenderAtom& b) {
        return std::make_tuple(reinterpret_cast<uintptr_t>(a.shader), a.vertex_format,
                               reinterpret_cast<uintptr_t>(a.vb)) <
               std::make_tuple(reinterpret_cast<uintptr_t>(b.shader), b.vertex_format,
                               reinterpret_cast<uintptr_t>(b.vb));
    });
    const t_tech_entry* entry = FindPassTechnique(T_DECAL, "RenderDecalAtoms");
    if (!entry)
        return;
    CDX9_HLSL_Shader* effect = entry->effect;
    atom_pass::PushFiltering(m_device, 0);
    SetTextureFiltering(0);
    m_device->SetTexture(0, nullptr);
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ), m_frame_matrices.proj);
    effect->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), m_frame_matrices.view);
    Matrix44 identity;
    identity.SetIdentity();
    const FxHandle world = m_tech_slots->GetStdParam(SP_WORLD);
    // Gives World a defined value from the start. The fresh cache holds serial 0, so this identity
    // stays in force until an atom with another serial arrives.
    effect->SetMatrix(world, identity);
    int passes = 0;
    effect->BeginTechnique(entry->technique, &passes);
    effect->BeginEffectPass(0);

    m_device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 0);
    // The blend factors are saved without a new value, since each shader may bring its own.
    m_device->SaveRenderState(RENDERSTATE_SRCBLEND);
    m_device->SaveRenderState(RENDERSTATE_DESTBLEND);
    m_device->PushStageColorOp(0, kStageOpSelectArg1);
    m_device->PushStageAlphaOp(0, kStageOpSelectArg1);
    m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, kColorWriteRGB);

    CAtomChangeCache cache(m_device);
    // These mirror what the device was just given: blending off and both stage operations at
    // kStageOpSelectArg1. The factors were only saved, so -1 marks them as unknown and the first
    // valid factor is always set.
    int blend = 0, source = -1, destination = -1, color_op = kStageOpSelectArg1, alpha_op = kStageOpSelectArg1;
    for (int i = 0; i < count; ++i) {
        const CRenderAtom& atom = atoms[i];
        if (!atom.shader)
            continue;
        bool changed = cache.BindGeometry(atom);
        changed |= cache.SetWorld(effect, world, atom);
        changed |= cache.BindTexture(0, atom.shader->GetMaterialInfo().textures[0]);
        if (cache.ChangeShader(atom.shader)) {
            // The defaults stand for what the shader does not fill in. Blending falls back to 0,
            // off, while a factor or operation still at -1 leaves the last one in place.
            int b = 0, s = -1, d = -1, c = -1, a = -1;
            atom.shader->GetPassBlend(0, &b, &s, &d);
            atom.shader->GetStageOperations(0, 0, &c, &a);
            if (b != blend)
                m_device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, blend = b);
            if (s >= 0 && s != source)
                m_device->SetRenderState(RENDERSTATE_SRCBLEND, source = s);
            if (d >= 0 && d != destination)
                m_device->SetRenderState(RENDERSTATE_DESTBLEND, destination = d);
            if (c >= 0 && c != color_op)
                m_device->SetStageColorOp(0, color_op = c);
            if (a >= 0 && a != alpha_op)
                m_device->SetStageAlphaOp(0, alpha_op = a);
            changed = true;
        }
        if (changed)
            effect->CommitChanges();
        m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom.min_index, atom.num_vertices, atom.start_index,
                                       atom.prim_count);
    }
    // From here on, each push and save above is undone once.
    effect->EndEffectPass();
    effect->End();
    m_device->PopStageAlphaOp(0);
    m_device->PopStageColorOp(0);
    m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    m_device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    m_device->PopRenderState(RENDERSTATE_SRCBLEND);
    m_device->PopRenderState(RENDERSTATE_DESTBLEND);
    m_device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
    atom_pass::PopFiltering(m_device, 0);
}

// All sampler states are pushed before the early return, so PopSunShadowStages can pop the same
// number whether or not shadows are on.
void CHLSL_Renderer::PushSunShadowStages()
{
    CShadowCSM2* csm = m_sb_render ? m_sb_render->GetCSM() : nullptr;
    // Filtering of the cascade depth is turned on only if the map has a hardware shadow format;
    // without one, or without cascades, it stays at 0.
    const RSValue depth_filter = csm && csm->HasHWShadowFormat() ? 1 : 0;
    for (int kind : {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER})
        m_device->PushSamplerState(kAtlasColourStage, kind, 0);
    PushStageSamplers(m_device, kCascadeStage, {depth_filter, depth_filter, 0, 2});
    PushStageSamplers(m_device, kProjectorStage, {0, 0, 0, 2});
    // Only cascades of this frame: with sun shadows off the stages stay empty and the cascades'
    // planes put every point outside them (u = -1), so nothing is shadowed.
    if (!csm || !m_settings.enable_shadows) {
        const float outside[8] = {0, 0, 0, -1, 0, 0, 0, -1};
        SetStdParam(SP_CSM_PARAMS, outside, sizeof(outside));
        return;
    }
    int width = 0, height = 0;
    // m_sb_render needs no test of its own here: csm is non-null, and it was obtained through
    // m_sb_render.
    m_device->SetTexture(kAtlasColourStage, m_sb_render->GetSuperSurfaceColorTexture());
    m_device->SetTexture(kCascadeStage, csm->GetDepthTexture());
    m_device->SetTexture(kProjectorStage, m_sb_render->GetProjectorTexture(&width, &height));
    SetStdParam(SP_LIGHT_PLANE, m_sb_render->GetCSMParams()->light_plane, 4 * sizeof(float));
}

// Undoes PushSunShadowStages in reverse order and must be called once for each call of it.
// Textures set there are not unbound here; RenderSortedAtoms does that afterwards.
void CHLSL_Renderer::PopSunShadowStages()
{
    PopStageSamplers(m_device, kProjectorStage);
    PopStageSamplers(m_device, kCascadeStage);
    for (int kind : {SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
        m_device->PopSamplerState(kAtlasColourStage, kind);
}
