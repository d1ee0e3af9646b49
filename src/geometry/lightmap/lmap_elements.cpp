// The render elements of the visible light-mapped parts: one element a subset of a part's proxy
// mesh, or, merged, a run of opaque subsets whose index ranges follow one another; and the
// elements of plain geometry nodes, one a render atom.
#include "geometry/lightmap/lmap_mgr.h"

#include "anim/anim_object.h"
#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "render/shader/shader.h"
#include "render/texture/tex_surface.h"
#include "scene/graph/scene.h"
#include "scene/object/geometry_node.h"

#include <algorithm>
#include <cstring>

namespace {

// The part mesh's material of the index, or null.
const CMesh::t_material* MaterialOf(CMesh* mesh, int index)
{
    return index >= 0 && index < mesh->GetMaterialCount() ? &mesh->GetMaterial(index) : nullptr;
}

// The far end of the clip planes of an atom request.
constexpr float kAtomViewDistance = 99999.0f;

// The core's "dbg_vis_obj_flags", 0 without a core.
uint32_t DebugVisFlags(CScene* scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    return core ? uint32_t(core->GetScriptVar(CSV_DBG_VIS_OBJ_FLAGS).AsInt()) : 0;
}

// Whether the material's shader has bit 0 or bit 1 of its flag word.
bool IsTranslucent(const CMesh::t_material* material)
{
    // A missing material or shader counts as opaque.
    return material && material->shader && (material->shader->GetFlags() & 0x3);
}

}  // namespace

// Appends to whatever the vector already holds, and max limits its total size, not just the
// additions. On 0 the elements appended so far stay in the vector.
int CLMapMgr::GetRElements(std::vector<CRElement>* elements, const std::vector<CMeshLMap*>& nodes, int max, int merge,
                           int merge_pages)
{
    CV_PERF_MONITOR("CLMapMgr_GetRElements", "Render");
    const uint32_t debug_flags = DebugVisFlags(m_scene);
    int32_t ordinal = 0;
    for (CMeshLMap* node : nodes) {
        CGeometryNode* model = node ? node->GetOwner() : nullptr;
        CAnimObject* object = model ? model->GetAnimObject() : nullptr;
        if (!object)
            continue;
        t_part_element part;
        part.node = model;
        // The part draws with the manager's default material when the debug mask and the model's
        // flags share at least one bit; a mask of 0 turns this off.
        part.override_material = debug_flags && (debug_flags & model->GetFlags());
        const Matrix44 world = model->GetParent() ? model->GetLinkedWorldTM() : model->GetLocalTM();
        for (const auto& entry : node->GetEntries()) {
            // Counted before the checks below, so an entry without proxy or mesh still uses up a
            // number and the first entry gets 1. Models without an animated object are left out
            // before their entries are counted.
            part.ordinal = ++ordinal;
            part.proxy = entry->proxy.get();
            part.mesh = entry->part ? entry->part->mesh : nullptr;
            if (!part.proxy || !part.mesh)
                continue;
            part.world = world.Multiply(object->PartMatrix(entry->part));
            if (!AppendPartElements(elements, part, max, merge, merge_pages))
                return 0;
        }
    }
    return 1;
}

// Turns the part's subsets into elements in order. Each pass starts at one subset, extends the run
// as far as merging allows, and continues behind it, so each subset lands in exactly one element
// unless the limit stops the walk.
int CLMapMgr::AppendPartElements(std::vector<CRElement>* elements, const t_part_element& part, int max, int merge,
                                 int merge_pages) const
{
    const std::vector<CLMapProxyMesh::t_subset>& subsets = part.proxy->GetSubsets();
    for (size_t at = 0; at < subsets.size();) {
        const CLMapProxyMesh::t_subset& first = subsets[at];
        const CMesh::t_material* material = MaterialOf(part.mesh, first.material);
        const bool translucent = IsTranslucent(material);
        // Tested only when another element is due: a full vector still gives 1 for a part without
        // subsets, and a merged run takes up one place.
        if (int(elements->size()) >= max)
            return 0;
        int32_t triangles = first.triangle_count, low = first.min_vertex, high = first.max_vertex;
        size_t next = at + 1;
        // A run grows only over opaque subsets whose indices follow without a gap. Starting at
        // index 0 with 10 triangles, the next subset must begin at 30; if it has 5 triangles, the
        // one after must begin at 45. Unless merge_pages is set, the page must also match. A
        // subset without a material may start a run but never joins one.
        for (; merge && !translucent && next < subsets.size(); ++next) {
            const CLMapProxyMesh::t_subset& subset = subsets[next];
            const CMesh::t_material* next_material = MaterialOf(part.mesh, subset.material);
            if (!next_material || IsTranslucent(next_material) || subset.first_index != first.first_index + 3 * triangles ||
                (!merge_pages && subset.page != first.page))
                break;
            triangles += subset.triangle_count;
            // One draw covers the whole run, so its vertex range has to enclose the ranges of all
            // its subsets.
            low = std::min<int32_t>(low, subset.min_vertex);
            high = std::max<int32_t>(high, subset.max_vertex);
        }
        CRElement element;
        element.vb = part.proxy->GetVB();
        element.ib = part.proxy->GetIB();
        // The element takes page, textures, tag and material from the first subset of the run,
        // also when merge_pages let other pages in. A page outside the list leaves the textures at
        // their initial values.
        if (first.page >= 0 && first.page < GetPageCount())
            for (int submap = 0; submap < kSubmapCount; ++submap)
                if (CTextureSurface* surface = m_pages[size_t(first.page)]->surface[submap].get())
                    element.lmap_textures[submap] = surface->GetD3DTexture();
        element.node = part.node;
        element.mesh = part.mesh;
        const CMesh::t_material* drawn = part.override_material || !material ? &m_default_material : material;
        element.material = const_cast<CMesh::t_material*>(drawn);
        element.shader_key = drawn->shader ? drawn->shader_handle : 0;
        // Subset indices count from the start of the proxy's own range, so the proxy's offset is
        // added: 600 and 30 give 630.
        element.first_index = part.proxy->GetFirstIndex() + first.first_index;
        element.triangle_count = triangles;
        element.min_vertex = low;
        element.max_vertex = high;
        element.tag = uint8_t(first.tag);
        element.page = uint8_t(first.page);
        // Follows the subset's own material, even when the debug override makes the element draw
        // with the default one.
        element.translucent = element.translucent_copy = translucent ? 1 : 0;
        std::memcpy(element.world, part.world.m, sizeof(element.world));
        element.ordinal = part.ordinal;
        element.vertex_decl = 0;
        element.technique = -1;
        elements->push_back(element);
        at = next;
    }
    return 1;
}

// Collects the atoms of all nodes in one fixed array, then makes an element of each. Light-map
// textures and page are not set here and keep their initial values.
int CLMapMgr::GetRElementsFromMeshes(std::vector<CRElement>* elements, const std::vector<CGeometryNode*>& nodes,
                                     int flag, CCamera* view, int value)
{
    CV_PERF_MONITOR("CLMapMgr_GetRElementsFromMeshes", "Render");
    CRenderAtom atoms[kAtomCapacity];
    float planes[6][4] = {};
    CRenderAtomRequest request;
    request.frame = value;
    request.camera = view;
    request.flags = RATOM_ANIMATIONS_FROZEN | (flag ? uint32_t(RATOM_COLLAPSE_MATERIALS) : 0u);
    request.highlight_mask = DebugVisFlags(m_scene);
    // Without a camera the request keeps its initial plane settings.
    if (view) {
        view->GetFrustumPlanes(0.0f, kAtomViewDistance, planes);
        request.planes = &planes[0][0];
        request.num_planes = 6;
    }
    int32_t used = 0;
    for (CGeometryNode* node : nodes) {
        if (!node)
            continue;
        // Each node writes behind the atoms of those before it: once 12 are used, the next starts
        // at atoms + 12 with 12 fewer places.
        request.out = atoms + used;
        request.capacity = kAtomCapacity - used;
        // The request is reused, so a count left from the node before would otherwise be added
        // again for a node that does not set it.
        request.count = 0;
        request.view_dist = node->m_view_distance;
        // A refusal ends the collection, but the atoms of earlier nodes still become elements and
        // the method returns 1.
        if (!node->GetRenderAtoms(&request))
            break;
        // A node never claims more than the room it was given.
        used += std::clamp<int32_t>(request.count, 0, request.capacity);
    }
    elements->reserve(elements->size() + size_t(used));
    for (int32_t i = 0; i < used; ++i) {
        const CRenderAtom& atom = atoms[i];
        CRElement element;
        element.vb = atom.vb;
        element.ib = atom.ib;
        element.node = atom.node;
        element.mesh = atom.mesh;
        // Atoms carry their resolved shader, not the material: the element draws with the
        // stand-by material and takes key and translucency from the atom's shader.
        element.material = const_cast<CMesh::t_material*>(&m_default_material);
        element.shader_key = atom.shader ? atom.shader_ref : 0;
        element.first_index = atom.start_index;
        element.triangle_count = atom.prim_count;
        element.min_vertex = atom.min_index;
        // The upper bound is inclusive: 50 vertices from 100 end at 149.
        element.max_vertex = atom.min_index + atom.num_vertices - 1;
        std::memcpy(element.world, atom.world, sizeof(element.world));
        element.ordinal = atom.serial;
        element.vertex_decl = atom.vertex_format;
        element.technique = -1;
        // Only bit 0 of the shader flags decides here, whereas the light-mapped parts also count
        // bit 1.
        element.translucent = element.translucent_copy = atom.shader && (atom.shader->GetFlags() & 0x1) ? 1 : 0;
        elements->push_back(element);
    }
    return 1;
}
