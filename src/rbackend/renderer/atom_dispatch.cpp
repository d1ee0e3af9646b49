// CHLSL_Renderer's render-atom dispatch: the request every producer is asked
// with, the gathering of the visible nodes' atoms into the atom store, the
// split of a filled store into the terrain, translucent and forward lists,
// and the plain one-technique draw of the z-fill and wireframe passes.
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "rbackend/pools/dgeom_pool.h"
#include "rbackend/pools/temp_matctx_pool.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/renderer/hw_fog.h"
#include "rbackend/renderer/material_states.h"
#include "rbackend/tech/tech_tree.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/shader/shader_pool.h"
#include "scene/object/geometry_node.h"
#include "scene/renderer/world_visible_set.h"

namespace {

// The far end of the frustum the producers cull against.
constexpr float kRequestFarDistance = 999999.0f;
constexpr int kTerrainShaderType = 2;

// Either sign is enough, the material flag or the shader type. An atom without a shader is not
// terrain.
bool IsTerrainAtom(const CRenderAtom& atom)
{
    return atom.shader &&
           ((atom.shader->GetMaterialInfo().flags & kMaterialTerrain) || atom.shader->GetShaderType() == kTerrainShaderType);
}

bool IsSelected(const CGeometryNode* node)
{
    return node && (node->GetSysFlags() & SCENE_OBJECT_SELECTED);
}

} // namespace

// Fills the parts of the request that hold for the whole frame; view_dist, out, capacity and count
// are left to the caller for each node. The matrices are copied from m_frame_matrices, which must
// already be those of this view.
void CHLSL_Renderer::FillAtomRequest(CRenderAtomRequest* request, const CRenderView& view, uint32_t flags)
{
    request->frame = int32_t(m_frame);
    request->flags = flags;
    request->time = view.time;
    request->camera = view.camera;
    request->view_proj = m_frame_matrices.view_proj;
    request->view = m_frame_matrices.view;
    request->proj = m_frame_matrices.proj;
    // The planes live in a member array, so a later fill overwrites those an earlier request
    // points to. With no camera the count is 0 and the pointer null.
    request->num_planes = view.camera ? view.camera->GetFrustumPlanes(0.0f, kRequestFarDistance, m_request_planes) : 0;
    request->planes = request->num_planes ? &m_request_planes[0][0] : nullptr;
    request->dgeom_pool = GetDGeomPool();
    request->temp_matctx_pool = GetTempMatCtxPool();
    request->temp_shader_pool = GetTempShaderPool();
    request->dcull_threshold = m_settings.dcull_threshold;
    if (view.camera) {
        // Detail culling measures a part's size across the screen, along the camera's right axis.
        Vec3 right, up, forward;
        view.camera->GetAxes(right, up, forward);
        request->view_axis[0] = right.x;
        request->view_axis[1] = right.y;
        request->view_axis[2] = right.z;
    }
    // Counting starts at 1 because a fresh CAtomChangeCache holds serial 0; an atom stamped 0
    // would look already sent and draw without its World matrix.
    request->serial = 1;
    if (m_core) {
        request->physics_view = m_core->GetScriptVar(CSV_COLORIZE_PHYS_OBJS).AsInt();
        request->highlight_mask = uint32_t(m_core->GetScriptVar(CSV_DBG_VIS_OBJ_FLAGS).AsInt());
    }
}

// Exactly one of the two animation flags is set: advance when the core reports the game as
// running, frozen otherwise or when there is no core.
uint32_t CHLSL_Renderer::GetVisibleNodesRequestFlags()
{
    uint32_t flags = 0;
    if (m_core) {
        flags |= m_core->GetGameInt() ? RATOM_ANIMATIONS_ADVANCE : RATOM_ANIMATIONS_FROZEN;
        if (m_core->GetScriptVar(CSV_COLORIZE_AI_OBJS).AsInt())
            flags |= RATOM_COLORIZE_AI_OBJS;
        const int32_t* show_ai = m_core->GetVarAddrs().show_ai_materials;
        if (show_ai && *show_ai)
            flags |= RATOM_SHOW_AI_MATERIALS;
    } else {
        flags |= RATOM_ANIMATIONS_FROZEN;
    }
    if (m_settings.enable_ratoms_dcull)
        flags |= RATOM_DETAIL_CULL;
    if (m_settings.collapse_materials)
        flags |= RATOM_COLLAPSE_MATERIALS;
    if (m_settings.show_batches)
        flags |= RATOM_SHOW_BATCHES;
    if (m_settings.use_meshes_subdiv)
        flags |= RATOM_USE_MESHES_SUBDIV;
    if (m_settings.show_rejected_sun_casters)
        flags |= RATOM_SHOW_REJECTED_SUN_CASTERS;
    return flags;
}

// Producers append atoms to one fixed store. When a node reports failure, what was gathered is
// drawn, the store starts over and the same node is asked once more. A second failure, now with
// the whole store on offer, ends the walk with result 0.
int CHLSL_Renderer::RenderVisibleNodes(const CRenderView& view, const std::vector<CSceneObject*>& nodes)
{
    CV_PERF_MONITOR("CHLSL_Renderer_RenderVisibleNodes", "Render");
    CRenderAtom* const store = m_atom_store.get();
    CRenderAtomRequest request;
    FillAtomRequest(&request, view, GetVisibleNodesRequestFlags());
    const bool fog = m_settings.use_hw_fog != 0;
    if (fog)
        HWFogOn(m_device, view);

    int written = 0;
    if (auto* world = dynamic_cast<CWorldVisibleSetCtxImpl*>(view.world)) {
        CWorldVisibleSetCtxImpl::t_render_request opaque;
        opaque.out = store;
        opaque.capacity = kAtomStore - 1;
        opaque.group = request.serial;
        world->GetRenderRecords(opaque, 0, 0);
        written = opaque.count;
        // The nodes go on counting where the world's records stopped. A serial used twice for
        // different transforms would make the change cache skip the second matrix.
        request.serial = opaque.group;
    }
    int result = 1;
    for (CSceneObject* object : nodes) {
        auto* node = dynamic_cast<CGeometryNode*>(object);
        if (!node)
            continue;
        request.view_dist = node->m_view_distance;
        request.out = store + written;
        request.capacity = kAtomStore - written - 1;
        request.count = 0;
        if (!node->GetRenderAtoms(&request)) {
            // This must run before the store is reused, since the lists built in DispatchAtoms
            // point into it. The failed attempt's count was never added to written, so its partial
            // atoms are not drawn.
            DispatchAtoms(store, written, view, 0);
            written = 0;
            request.out = store;
            request.capacity = kAtomStore - 1;
            request.count = 0;
            if (!node->GetRenderAtoms(&request)) {
                result = 0;
                break;
            }
        }
        written += request.count;
    }
    // After a failure nothing is left to draw: the flush before the second attempt has already
    // reset written to 0.
    if (result)
        DispatchAtoms(store, written, view, 0);
    if (fog)
        HWFogOff(m_device, view);
    return result;
}

// The three lists hold pointers into atoms, so they are good only until the store is filled again.
// Each call clears them first.
int CHLSL_Renderer::DispatchAtoms(CRenderAtom* atoms, int count, const CRenderView& view, int list)
{
    CV_ASSERT(list >= 0 && list < kForwardLists);
    std::vector<CRenderAtom*>& forward = m_forward_atoms[list];
    m_terrain_atoms.clear();
    m_translucent_atoms.clear();
    forward.clear();
    for (int i = 0; i < count; ++i) {
        CRenderAtom& atom = atoms[i];
        // Selected terrain goes to the forward list instead, where AssignForwardSortKeys gives it
        // the technique for selected objects.
        if (IsTerrainAtom(atom))
            (IsSelected(atom.node) ? forward : m_terrain_atoms).push_back(&atom);
        else if (atom.shader && (atom.shader->GetMaterialInfo().flags & MATERIAL_ALPHA_BLEND))
            m_translucent_atoms.push_back(&atom);
        else
            forward.push_back(&atom);
    }
    if (!m_terrain_atoms.empty())
        RenderTerrainAtoms(m_terrain_atoms, view);
    RenderSortedAtoms(forward, view);
    // Decals follow the surfaces they lie on. The forward pass sorts only its list of pointers, so
    // atoms is still in store order here.
    RenderAtomDecals(view, atoms, count);
    return 1;
}

// A nonzero begun means the caller has already opened the technique and its pass and will close
// them; otherwise both happen here, for pass 0 alone. Returns 0 with nothing drawn when the key
// has no entry or the effect is null.
int CHLSL_Renderer::DrawAtomsWithTechnique(CRenderAtom* atoms, int count, CShader* effect, uint32_t key, int begun)
{
    const t_tech_entry* entry = m_tech_tree ? m_tech_tree->Find(key) : nullptr;
    if (!entry || !effect)
        return 0;
    int passes = 0;
    if (!begun) {
        effect->BeginTechnique(entry->technique, &passes);
        effect->BeginEffectPass(0);
    }
    const FxHandle world = m_tech_slots->GetStdParam(SP_WORLD);
    CAtomChangeCache cache(m_device);
    for (int i = 0; i < count; ++i) {
        const CRenderAtom& atom = atoms[i];
        cache.BindGeometry(atom);
        // The pass is already open, so a new matrix has to be committed before the draw that uses
        // it.
        if (cache.SetWorld(effect, world, atom))
            effect->CommitChanges();
        m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom.min_index, atom.num_vertices, atom.start_index,
                                       atom.prim_count);
    }
    if (!begun) {
        effect->EndEffectPass();
        effect->End();
    }
    return 1;
}
