// The visibility walks of the subdivided draw mesh: the plain plane walk,
// the walk with cached occlusion-map tests, the hardware-filtered walk, and
// the render atoms of the visible leaves. A walk collects at most 1024
// leaves into a fixed list and allocates nothing.
#include "mesh/subdiv/draw_subdiv.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/util/int_hash.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "mesh/render_atom.h"
#include "mesh/subdiv/cache_table.h"
#include "mesh/subdiv/vis_filter.h"

#include <algorithm>
#include <cstring>

namespace {

// Six set bits, the starting mask that every walk hands to the root.
constexpr uint32_t kAllPlanes = 0x3F;
constexpr float kOcclusionViewerMargin = 1.0f;
constexpr float kFilterViewerMargin = 25.0f;
constexpr float kQueryGrowth = 0.05f;
constexpr float kMaxCacheAge = 0.5f;

// The box is widened by grow on each side and its faces count as inside: with min.x 0 and grow 25,
// a viewer at x = -25 still passes.
bool ViewerInside(const Vec3& viewer, const Vec3& min, const Vec3& max, float grow)
{
    return viewer.x >= min.x - grow && viewer.y >= min.y - grow && viewer.z >= min.z - grow &&
           viewer.x <= max.x + grow && viewer.y <= max.y + grow && viewer.z <= max.z + grow;
}

// The box starts inside out, so the first leaf collected replaces both corners. If no leaf is
// visible it stays that way, with min above max, and a reader of the box must expect this.
void ResetVisibleBox(CMeshDrawSubdivImpl::t_vis_request& request)
{
    request.visible_min = Vec3(1e9f, 1e9f, 1e9f);
    request.visible_max = Vec3(-1e9f, -1e9f, -1e9f);
}

// The 16-bit stagger of a node's cache window.
uint32_t NodeStagger(uint32_t node)
{
    // Depends on the node index alone, so a node keeps its stagger from query to query. Folding
    // the high half into the low half lets all 32 hash bits take part.
    const uint32_t x = WangHash32(node);
    return (x ^ (x >> 16)) & 0xFFFF;
}

// The key is the node index plus a tag; FilteredWalk asks for the answer with the same pair, so
// the two must stay in step.
void QueueBox(COcclQueryVisFilter* filter, const CMeshDrawSubdivImpl::t_node& node, int index, float time)
{
    const Vec3 grow(kQueryGrowth, kQueryGrowth, kQueryGrowth);
    const Vec3 min(node.min.x - grow.x, node.min.y - grow.y, node.min.z - grow.z);
    const Vec3 max(node.max.x + grow.x, node.max.y + grow.y, node.max.z + grow.z);
    filter->AddAABBQueryOpt(min, max, t_vis_key{uint32_t(index), COcclQueryVisFilter::kTagDrawSubdivNode}, time);
}

// Payload of a cached occlusion answer.
enum ECachePayload { CACHE_TIME = 0, CACHE_VISIBLE_RUN = 1, CACHE_HIDDEN = 2 };

} // namespace

void CMeshDrawSubdivImpl::CollectLeaf(int node, t_vis_request& request, t_leaf_list& leaves) const
{
    // Once the list is full, further leaves are dropped and do not widen the visible box either,
    // so the box covers exactly the listed leaves.
    if (leaves.count >= kMaxVisibleLeaves)
        return;
    leaves.nodes[leaves.count++] = node;
    const t_node& n = m_nodes[size_t(node)];
    Vec3& lo = request.visible_min;
    Vec3& hi = request.visible_max;
    lo = Vec3(std::min(lo.x, n.min.x), std::min(lo.y, n.min.y), std::min(lo.z, n.min.z));
    hi = Vec3(std::max(hi.x, n.max.x), std::max(hi.y, n.max.y), std::max(hi.z, n.max.z));
}

// The mask is passed by value: what AABBPlanesTest changes in it reaches the children of this node
// but not its siblings.
void CMeshDrawSubdivImpl::PlainWalk(int index, uint32_t mask, t_vis_request& request, t_leaf_list& leaves)
{
    if (leaves.count >= kMaxVisibleLeaves)
        return;
    const t_node& node = m_nodes[size_t(index)];
    if (!AABBPlanesTest(node.min, node.max, request.planes, &mask))
        return;
    // A viewer inside the box or within the margin skips the occlusion test and the node counts as
    // visible. A hidden answer cuts off the whole subtree.
    if (request.hom && !ViewerInside(request.viewer, node.min, node.max, kOcclusionViewerMargin) &&
        !CachedOcclusionTest(request, index, mask))
        return;
    if (node.IsLeaf()) {
        CollectLeaf(index, request, leaves);
        return;
    }
    // The first child's subtree is finished before the second begins, so this order decides which
    // leaves are kept when the list fills up.
    for (int16_t child : node.child) {
        if (child >= 0)
            PlainWalk(child, mask, request, leaves);
    }
}

// Needs request.hom to be set, which PlainWalk checks first. Without a cache every call runs the
// real test; with one, a recent visible answer can stand in for it.
bool CMeshDrawSubdivImpl::CachedOcclusionTest(t_vis_request& request, int node, uint32_t mask)
{
    CacheTable4096* table = request.cache ? &request.cache->GetTable() : nullptr;
    CacheTable4096::t_entry* entry = nullptr;
    if (table) {
        ++request.cache->m_lookups;
        entry = table->Find(uint32_t(node), 0);
    }
    uint32_t run = 0;
    if (entry) {
        ++request.cache->m_hits;
        table->Touch(entry);
        // The payload holds 32-bit words, so the time is kept as the bits of a float and copied
        // back, not converted.
        float stamp;
        std::memcpy(&stamp, &entry->payload[CACHE_TIME], 4);
        run = entry->payload[CACHE_VISIBLE_RUN];
        const float age = request.time - stamp;
        const float n = float(run);
        // The longer a node has stayed visible, the longer its answer lasts. Before the stagger, a
        // run of 1 gives (1.25 - 0.5) * 0.5 = 0.375 and a run of 3 gives 0.575, with 0.625 as the
        // limit. The stagger moves this by -0.25 to +0.25, so nodes tested together do not all
        // expire together.
        const float window = (1.25f - 1.0f / (n * n + 1.0f)) * 0.5f +
                             (float(NodeStagger(uint32_t(node))) / 65535.0f - 0.5f) * 0.5f;
        // Hidden answers are never reused, so a node that comes into view is not held back by the
        // cache. A negative age, from a time earlier than the stamp, also forces a new test.
        // Accepting an answer leaves its stamp alone, so it cannot prolong itself.
        if (age >= 0.0f && age <= kMaxCacheAge && !entry->payload[CACHE_HIDDEN] && request.time <= stamp + window) {
            ++request.cache_accepted;
            return true;
        }
    }
    const t_node& n = m_nodes[size_t(node)];
    CVisibilityHOM_DX::t_aabb_query query;
    std::memcpy(query.min, &n.min, sizeof(Vec3));
    std::memcpy(query.max, &n.max, sizeof(Vec3));
    query.clip_mask = mask;
    const int visible = request.hom->IsAABBVisible(query);
    ++request.occlusion_tests;
    if (table) {
        uint32_t payload[3];
        std::memcpy(&payload[CACHE_TIME], &request.time, 4);
        // A visible answer lengthens the run, from 2 to 3 for instance. A hidden one resets it to
        // 0, so the next visible answer starts again at 1.
        payload[CACHE_VISIBLE_RUN] = visible ? (entry ? run + 1 : 1) : 0;
        payload[CACHE_HIDDEN] = visible ? 0 : 1;
        table->Store(uint32_t(node), 0, payload);
    }
    return visible != 0;
}

// Without a filter this is a pure plane walk; request.hom is not consulted here.
void CMeshDrawSubdivImpl::FilteredWalk(int index, uint32_t mask, t_vis_request& request, t_leaf_list& leaves)
{
    if (leaves.count >= kMaxVisibleLeaves)
        return;
    const t_node& node = m_nodes[size_t(index)];
    if (!AABBPlanesTest(node.min, node.max, request.planes, &mask))
        return;
    COcclQueryVisFilter* filter = request.filter;
    if (filter && !ViewerInside(request.viewer, node.min, node.max, kFilterViewerMargin)) {
        const t_vis_key key{uint32_t(index), COcclQueryVisFilter::kTagDrawSubdivNode};
        // The answer is fetched before the box is queued again under the same key. The box is
        // queued whatever the answer, so a hidden node keeps being queried and can become visible
        // again.
        const int visible = filter->NodeVisibleOpt2(key, request.time);
        QueueBox(filter, node, index, request.time);
        if (!visible) {
            // The walk stops here, so the children would not queue themselves; doing it for them
            // keeps their queries going while the parent is hidden.
            for (int16_t child : node.child) {
                if (child >= 0)
                    QueueBox(filter, m_nodes[size_t(child)], child, request.time);
            }
            return;
        }
    }
    if (node.IsLeaf()) {
        CollectLeaf(index, request, leaves);
        return;
    }
    for (int16_t child : node.child) {
        if (child >= 0)
            FilteredWalk(child, mask, request, leaves);
    }
}

int CMeshDrawSubdivImpl::GetVisibleElements(t_vis_request& request, std::vector<t_visible_element>* out)
{
    ResetVisibleBox(request);
    if (m_nodes.empty())
        return 1;
    t_leaf_list leaves;
    PlainWalk(0, kAllPlanes, request, leaves);
    for (int i = 0; i < leaves.count; ++i)
        AddNodeElements(leaves.nodes[i], out);
    return 1;
}

int CMeshDrawSubdivImpl::GetVisibleElementsOccl(t_vis_request& request, std::vector<t_visible_element>* out)
{
    CV_PERF_MONITOR("CMeshDrawSubdivImpl_GetVisibleElementsOccl", "Render");
    ResetVisibleBox(request);
    if (m_nodes.empty())
        return 1;
    t_leaf_list leaves;
    FilteredWalk(0, kAllPlanes, request, leaves);
    for (int i = 0; i < leaves.count; ++i) {
        t_node& node = m_nodes[size_t(leaves.nodes[i])];
        // Bit 0 marks a leaf whose elements are already in the output, so a leaf listed twice adds
        // them once.
        if (node.flags & 1)
            continue;
        node.flags |= 1;
        AddNodeElements(leaves.nodes[i], out);
    }
    // The marks must go before returning, or the next query would skip these leaves. Clearing a
    // leaf twice does no harm.
    for (int i = 0; i < leaves.count; ++i)
        m_nodes[size_t(leaves.nodes[i])].flags &= uint8_t(~1u);
    return 1;
}

int CMeshDrawSubdivImpl::GetVisibleElementsFiltered(t_vis_request& request, std::vector<t_visible_element>* out)
{
    ResetVisibleBox(request);
    if (m_nodes.empty())
        return 1;
    t_leaf_list leaves;
    FilteredWalk(0, kAllPlanes, request, leaves);
    for (int i = 0; i < leaves.count; ++i)
        AddNodeElements(leaves.nodes[i], out);
    return 1;
}

int CMeshDrawSubdivImpl::RenderVisible(t_vis_request& request)
{
    ResetVisibleBox(request);
    if (m_nodes.empty() || !request.atoms)
        return 1;
    // The atoms come from the plain plane walk: no occlusion tests here.
    CVisibilityHOM_DX* hom = request.hom;
    // PlainWalk skips its occlusion test when hom is null. The pointer is put back right after the
    // walk, so the caller finds the request unchanged in this respect.
    request.hom = nullptr;
    t_leaf_list leaves;
    PlainWalk(0, kAllPlanes, request, leaves);
    request.hom = hom;
    CRenderAtomRequest& atoms = *request.atoms;
    t_ib_record* ib = m_indices ? m_indices->GetDeviceBuffer() : nullptr;
    for (int l = 0; l < leaves.count; ++l) {
        const int index = leaves.nodes[l];
        const t_node& node = m_nodes[size_t(index)];
        // Merging can only lower the number of atoms, so the element count is an upper limit and
        // capacity cannot go below zero. A leaf that might not fit is skipped whole, while a
        // smaller one later may still be drawn.
        if (node.element_count > atoms.capacity)
            continue;
        // Chosen by node index, not by list position, so a leaf keeps its tint when the set of
        // visible leaves changes.
        const CEngineCore::t_system_material* tint =
            g_EngineCore ? g_EngineCore->GetSystemMaterial(CEngineCore::SYSTEM_MATERIAL_DEBUG_TINT0 +
                                                           index % CEngineCore::SYSTEM_MATERIAL_DEBUG_TINT_COUNT)
                         : nullptr;
        for (int i = 0; i < node.element_count;) {
            const t_element& first = m_elements[size_t(node.first_element + i)];
            int triangles = first.triangle_count, lowest = first.min_vertex, highest = first.max_vertex;
            // Merge the following elements whose index ranges continue this one.
            for (++i; i < node.element_count; ++i) {
                const t_element& next = m_elements[size_t(node.first_element + i)];
                // With first_index 60 and 10 triangles so far, the next element must start at 90.
                // Materials are not compared, since the atom takes its shader from the tint.
                if (next.first_index != first.first_index + 3 * triangles)
                    break;
                triangles += next.triangle_count;
                // The merged draw must cover the vertices of all its elements, so the range grows
                // to the lowest and highest of them.
                lowest = std::min(lowest, next.min_vertex);
                highest = std::max(highest, next.max_vertex);
            }
            // Moves the caller's output pointer, so atoms of a later call with the same request
            // follow these; capacity and count are adjusted along with it below.
            CRenderAtom& atom = *atoms.out++;
            atom = CRenderAtom{};
            atom.mesh = request.mesh;
            if (tint) {
                atom.shader_ref = tint->shader_ref;
                atom.shader = tint->shader;
            }
            atom.vb = request.vb;
            atom.ib = ib;
            atom.vertex_format = request.vertex_format;
            atom.start_index = first.first_index;
            atom.prim_count = triangles;
            atom.min_index = lowest;
            // Counts both ends, as in a range of 4 to 9 giving 6, and subtracts in 64 bits to
            // avoid int overflow.
            atom.num_vertices = int32_t(int64_t(highest) - lowest + 1);
            std::memcpy(atom.world, request.transform.m, sizeof(atom.world));
            atom.serial = request.serial;
            --atoms.capacity;
            ++atoms.count;
        }
    }
    return 1;
}
