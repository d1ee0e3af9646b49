/*
 * Copies lit triangles into shared buffer pages once and replays them as indexed draws. Build
 * takes world-space vertices and indices from the manager's collector, reserves a vertex range and
 * then an index range, fills each under lock and records one element for the draw. Render walks
 * the elements and sets only the state that the caller's cache does not already hold. The
 * allocation fields record what Release has to give back, and the destructor goes through Release,
 * so the manager and its pages must outlive the object.
 */
#include "mesh/lighting/light_geom_interaction.h"

#include "foundation/perf/perf_monitor.h"
#include "mesh/lighting/light_geom_cd.h"
#include "mesh/lighting/light_geom_interaction_mgr.h"
#include "mesh/mesh_imports.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"

#include <algorithm>
#include <cstring>

namespace {

// Has to match both the format the manager gives its vertex pages and the layout of t_clip_vertex,
// because Build copies the vertices as raw bytes and fetches the declaration with this value.
constexpr uint32_t kPageFormat = FVF_XYZ | FVF_NORMAL;

} // namespace

// Both transform stamps are taken here and not in Build, so a second Build does not make a stale
// interaction valid again; the manager creates a new one instead. Light and node must not be null,
// as the initialisers call into them.
CLightGeomInteractionImpl::CLightGeomInteractionImpl(CLightGeomInteractionMgrImpl* manager, IMeshLight* light,
                                                     IMeshLightNode* node)
    : m_manager(manager), m_light(light), m_node(node), m_light_ref(light->GetLightRef()),
      m_node_ref(node->GetNodeRef()), m_light_stamp(light->GetTransformStamp()),
      m_node_stamp(node->GetTransformStamp())
{
}

CLightGeomInteractionImpl::~CLightGeomInteractionImpl() { Release(); }

// The handle is the test for a living object: the bare pointer is handed out only while the handle
// resolves, so code here uses the getters and not m_light or m_node.
IMeshLight* CLightGeomInteractionImpl::GetLight() { return m_light_ref.Get() ? m_light : nullptr; }

IMeshLightNode* CLightGeomInteractionImpl::GetNode() { return m_node_ref.Get() ? m_node : nullptr; }

int CLightGeomInteractionImpl::IsValid()
{
    IMeshLight* light = GetLight();
    IMeshLightNode* node = GetNode();
    // The null tests stand first so that a vanished light or node is never asked for its stamp.
    return light && node && light->GetTransformStamp() == m_light_stamp &&
                   node->GetTransformStamp() == m_node_stamp
               ? 1
               : 0;
}

const std::vector<t_relement>& CLightGeomInteractionImpl::GetRElements()
{
    CV_PERF_MONITOR("CLightGeomInteractionImpl_GetRElements", nullptr);
    return m_elements;
}

int CLightGeomInteractionImpl::GetMemoryUsage()
{
    // One element with 300 indices gives 84 + 300 + 124 = 508.
    return GetElementCount() * kElementMemory + m_index_count + kBaseMemory;
}

void CLightGeomInteractionImpl::SetBounds(const Vec3& min, const Vec3& max)
{
    m_box_min = min;
    m_box_max = max;
}

void CLightGeomInteractionImpl::GetBounds(Vec3* min, Vec3* max) const
{
    *min = m_box_min;
    *max = m_box_max;
}

// A non-null page pointer marks a range that is held. Resetting the fields afterwards makes a
// second call harmless, which matters because both Build and the destructor call this.
void CLightGeomInteractionImpl::Release()
{
    m_elements.clear();
    if (m_index_page)
        m_manager->FreeIndices(m_index_page, m_index_start, m_index_count, m_index_chunk);
    if (m_vertex_page)
        m_manager->FreeVertices(m_vertex_page, m_vertex_start, m_vertex_alloc_count, m_vertex_chunk);
    m_index_page = nullptr;
    m_vertex_page = nullptr;
    m_index_count = m_index_start = m_vertex_alloc_count = m_vertex_start = 0;
    m_index_chunk = m_vertex_chunk = -1;
    m_triangle_count = m_vertex_count = 0;
}

int CLightGeomInteractionImpl::Build()
{
    Release();
    IMeshLight* light = GetLight();
    IMeshLightNode* node = GetNode();
    if (!light || !node)
        return 0;
    if (!node->IsAnimModel())
        return 1;  // no geometry to light
    std::vector<uint32_t> indices;
    std::vector<CLightGeomCD::t_clip_vertex> vertices;
    Vec3 box_min, box_max;
    m_manager->GetTriangleCollector()->CollectTriangles(light, node, node->GetWorldMatrix(), &indices, &vertices,
                                                        &box_min, &box_max);
    SetBounds(box_min, box_max);
    // Nothing lit counts as success: the interaction holds no elements and no page ranges, and the
    // manager still files it, so an unlit pair is not collected again until a stamp changes.
    if (indices.empty() || vertices.empty())
        return 1;
    // The element names a single vertex page and a single index page, so neither list may be
    // split. The sizes are compared as size_t, before they are narrowed to int.
    if (vertices.size() > size_t(CLightGeomInteractionMgrImpl::kVertexPageSize) ||
        indices.size() > size_t(CLightGeomInteractionMgrImpl::kIndexPageSize)) {
        Error("CLightGeomInteractionImpl::Build: %d vertices and %d indices do not fit one page (%d, %d)",
              int(vertices.size()), int(indices.size()), CLightGeomInteractionMgrImpl::kVertexPageSize,
              CLightGeomInteractionMgrImpl::kIndexPageSize);
        return 0;
    }

    const int vertex_count = int(vertices.size());
    // Vertices go first because the indices written below need m_vertex_start. After a refusal the
    // fields return to the state that Release takes as nothing held.
    if (!m_manager->AllocVertices(vertex_count, &m_vertex_page, &m_vertex_start, &m_vertex_chunk)) {
        m_vertex_page = nullptr;
        m_vertex_start = 0;
        m_vertex_chunk = -1;
        return 0;
    }
    // Set before the lock, so that when the lock is refused Release still returns the whole range.
    m_vertex_alloc_count = vertex_count;
    auto* vertex_data = static_cast<uint8_t*>(m_manager->LockVertices(m_vertex_page, m_vertex_start, m_vertex_chunk));
    if (!vertex_data) {
        Error("CLightGeomInteractionImpl::Build: a vertex page refused its lock");
        return 0;
    }
    static_assert(sizeof(CLightGeomCD::t_clip_vertex) == 24, "position and normal, as the page format");
    std::memcpy(vertex_data, vertices.data(), vertices.size() * sizeof(CLightGeomCD::t_clip_vertex));
    m_manager->UnlockVertices(m_vertex_page, m_vertex_start, m_vertex_chunk);

    const int index_count = int(indices.size());
    if (!m_manager->AllocIndices(index_count, &m_index_page, &m_index_start, &m_index_chunk)) {
        m_index_page = nullptr;
        m_index_start = 0;
        m_index_chunk = -1;
        return 0;
    }
    m_index_count = index_count;
    auto* index_data = static_cast<uint16_t*>(m_manager->LockIndices(m_index_page, m_index_start, m_index_chunk));
    if (!index_data) {
        Error("CLightGeomInteractionImpl::Build: an index page refused its lock");
        return 0;
    }
    // The draw call gets no base vertex, so the indices are made absolute within the page: with a
    // range starting at 100, the triangle 0, 1, 2 is stored as 100, 101, 102. The sum has to fit
    // into 16 bits.
    for (int i = 0; i < index_count; ++i)
        index_data[i] = uint16_t(uint32_t(m_vertex_start) + indices[size_t(i)]);
    m_manager->UnlockIndices(m_index_page, m_index_start, m_index_chunk);

    // The early return for empty lists guarantees that both iterators can be dereferenced. Indices
    // 0 to 2 in a range starting at 100 give 100 and 102, from which Render derives 102 - 100 + 1
    // = 3 vertices.
    const auto [lowest, highest] = std::minmax_element(indices.begin(), indices.end());
    t_relement element;
    element.index_page = m_index_page;
    element.vertex_page = m_vertex_page;
    element.index_count = index_count;
    element.min_vertex = int32_t(*lowest) + m_vertex_start;
    element.max_vertex = int32_t(*highest) + m_vertex_start;
    element.declaration = m_manager->GetDevice()->GetVertexDecl(kPageFormat);
    // The matrix keeps its identity default because the vertices are already in world space, and
    // first_index keeps 0 because the element starts at the beginning of the allocation.
    m_elements.push_back(element);
    m_vertex_count += element.max_vertex - element.min_vertex + 1;
    m_triangle_count += index_count / 3;
    return 1;
}

// The cache must describe what is really set on the device; if other code changes the streams,
// indices or declaration in between, the caller needs a fresh cache.
int CLightGeomInteractionImpl::Render(CRendDevice* device, CShader* effect, t_render_cache* cache, int no_textures)
{
    if (!GetNode())
        return 0;
    for (const t_relement& element : m_elements) {
        if (cache->vertex_page != element.vertex_page) {
            device->SetStreamSource(0, element.vertex_page->GetRecord());
            cache->vertex_page = element.vertex_page;
        }
        if (cache->index_page != element.index_page) {
            device->SetIndices(element.index_page->GetRecord());
            cache->index_page = element.index_page;
        }
        // Compared in 64 bits so that the initial -1 differs from every 32-bit declaration value.
        if (cache->declaration != int64_t(element.declaration)) {
            device->SetVertexDeclaration(element.declaration);
            cache->declaration = element.declaration;
        }
        if (!no_textures && element.texture && cache->texture != element.texture) {
            device->SetTexture(0, element.texture);
            cache->texture = element.texture;
        }
        if (effect) {
            Matrix44 world;
            std::copy(element.matrix, element.matrix + 12, world.m);
            world.m[15] = 1.0f;
            effect->SetMatrix(effect->GetParamHandle("World", nullptr), world);
            effect->CommitChanges();
        }
        device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, element.min_vertex,
                                     element.max_vertex - element.min_vertex + 1,
                                     element.first_index + m_index_start, element.index_count / 3);
    }
    return 1;
}
