/*
 * Turns a sorted list of render elements into indexed draw calls. The caller assigns each
 * element's technique and sorts the list. DrawElementRuns then cuts it wherever the technique
 * changes and looks the technique up in the tech tree. For each pass it applies the material
 * states, runs the caller's step, binds the geometry, sets World, commits and draws, in that
 * order. The state, texture and geometry caches remember the last values set, so they hold only
 * while nothing else changes the same device state during the loop.
 */
#include "rbackend/lightbuf/element_runs.h"

#include "mesh/meshes/mesh_base.h"
#include "mesh/render_atom.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/lightbuf/lightbuf_rules.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "rbackend/renderer/material_states.h"
#include "rbackend/tech/tech_tree.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

bool CElementTextures::Bind(int stage, IDirect3DBaseTexture9* texture)
{
    // A null texture leaves the stage's previous texture in place. The record starts as null, so a
    // caller should clear the stages it uses before the first bind.
    if (!texture || stage < 0 || stage >= kStages || m_bound[stage] == texture)
        return false;
    m_bound[stage] = texture;
    m_device->SetTexture(stage, texture);
    return true;
}

IDirect3DBaseTexture9* DeviceTexture(CRendDevice* device, TexHandle handle)
{
    return handle ? device->GetCachedBitmap(handle) : nullptr;
}

CShader* ElementShader(const CRElement& element)
{
    const auto* material = static_cast<const CMesh::t_material*>(element.material);
    return material ? material->shader : nullptr;
}

namespace {

// The tree entry of a light-map technique, T_LMAP_INVALID's for an empty slot, or null.
const t_tech_entry* LightmapEntry(CHLSL_Renderer& renderer, int technique)
{
    CTechSlots* slots = renderer.GetTechSlots();
    int32_t key = slots->GetSlotKey(TST_LIGHTMAP, technique);
    // A negative key marks an empty slot. The fallback slot may be empty too, which is why the key
    // is tested again before the tree lookup.
    if (key < 0)
        key = slots->GetSlotKey(TST_LIGHTMAP, T_LMAP_INVALID);
    const t_tech_entry* entry = key >= 0 ? renderer.GetTechTree()->Find(uint32_t(key)) : nullptr;
    return entry && entry->effect ? entry : nullptr;
}

// Buffers and declaration (the element's own, else the light-map vertex format's) on change.
class CElementGeometry {
public:
    explicit CElementGeometry(CRendDevice* device) : m_cache(device) {}
    bool Bind(const CRElement& element)
    {
        if (!element.vertex_decl)
            return m_cache.BindBuffers(element.vb, element.ib, kLightMapVertexFormat);
        // The result is stored first because both binds must run. Joining the calls directly with
        // || would skip the declaration whenever the buffers had changed.
        const bool streams = m_cache.BindBuffers(element.vb, element.ib, kLightMapVertexFormat);
        return m_cache.BindDeclaration(element.vertex_decl) || streams;
    }

private:
    CAtomChangeCache m_cache;
};

} // namespace

int DrawElementRuns(CHLSL_Renderer& renderer, const std::vector<CRElement*>& order, t_material_state_cache* states,
                    const ElementStep& step)
{
    CRendDevice* device = renderer.GetDevice();
    const bool material_states = !renderer.Settings().dbg_ignore_mat_rs;
    CElementGeometry geometry(device);
    int drawn = 0;
    int changes = 0;
    // Only neighbours are compared, so a technique that reappears later in an unsorted list still
    // draws but is begun again.
    for (size_t first = 0; first < order.size();) {
        const int technique = order[first]->technique;
        size_t end = first + 1;
        while (end < order.size() && order[end]->technique == technique)
            ++end;
        const t_tech_entry* entry = LightmapEntry(renderer, technique);
        int passes = 0;
        if (entry && entry->effect->BeginTechnique(entry->technique, &passes)) {
            CDX9_HLSL_Shader* effect = entry->effect;
            const FxHandle world = effect->GetParamHandle("World", nullptr);
            for (int pass = 0; pass < passes; ++pass) {
                effect->BeginEffectPass(pass);
                const CShader* last_shader = nullptr;
                bool shader_known = false;
                // These records restart in every pass, so the first opaque element of a pass sets
                // World and commits whatever the previous pass left.
                bool world_known = false;
                int32_t last_ordinal = 0;
                for (size_t i = first; i < end; ++i) {
                    const CRElement& element = *order[i];
                    if (element.translucent)
                        continue;
                    CShader* shader = ElementShader(element);
                    // An element without a shader draws with the states of the element before it.
                    // The next one with a shader then differs from last_shader and applies its
                    // own.
                    if (material_states && shader && (!shader_known || shader != last_shader))
                        ApplyMaterialStates(device, shader, shader->GetMaterialInfo(), states, &changes);
                    shader_known = true;
                    last_shader = shader;
                    // The step runs after the material states, so it can read the updated cache
                    // for this element.
                    bool commit = step(element, effect);
                    // Bind stands on the left of || so that it runs even when the step already
                    // asked for a commit.
                    commit = geometry.Bind(element) || commit;
                    // Elements of one ordinal share their matrix; ordinal 0 carries none.
                    if (!world_known || element.ordinal != last_ordinal || element.ordinal == 0) {
                        world_known = true;
                        last_ordinal = element.ordinal;
                        if (world)
                            effect->SetMatrix(world, CompleteWorldMatrix(element.world));
                        commit = true;
                    }
                    if (commit || i == first)
                        effect->CommitChanges();
                    // The vertex range is inclusive: min_vertex 10 and max_vertex 13 give 4
                    // vertices.
                    device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, element.min_vertex,
                                                 element.max_vertex - element.min_vertex + 1, element.first_index,
                                                 element.triangle_count);
                    // The count rises once per pass, so an opaque element in a two-pass technique
                    // adds 2.
                    ++drawn;
                }
                effect->EndEffectPass();
            }
            effect->End();
        }
        first = end;
    }
    return drawn;
}
