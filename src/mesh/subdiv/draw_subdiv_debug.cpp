// The debug views of the subdivided draw mesh: node boxes, leaves drawn in
// ten colours, triangle outlines, and the log dump of the arrays.
#include "mesh/subdiv/draw_subdiv.h"

#include "render/rend_device.h"

namespace {

// A leaf takes the colour at its position in the depth-first leaf list modulo ten, so leaves 0 and
// 10 share one. DebugDrawLeaves and DebugDrawTriangles index the table the same way, which gives a
// leaf the same colour in both views.
constexpr uint32_t kLeafColours[10] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF,
                                       0xFF00FFFF, 0xFFFF8000, 0xFF80FF00, 0xFFFF0080, 0xFF8000FF};
constexpr uint32_t kLeafBoxColour = 0xFFFF0080;
constexpr uint32_t kInnerBoxColour = 0xFF00FF00;

} // namespace

int CMeshDrawSubdivImpl::DebugDrawBoxes(CRendDevice* device, int leaves_only)
{
    // Runs over the node array and follows no child links, so an empty mesh draws nothing and
    // needs no check.
    for (const t_node& node : m_nodes) {
        if (node.IsLeaf())
            device->DrawBox(node.min, node.max, kLeafBoxColour);
        else if (!leaves_only)
            device->DrawBox(node.min, node.max, kInnerBoxColour);
    }
    return 1;
}

int CMeshDrawSubdivImpl::DebugDrawLeaves(CRendDevice* device)
{
    // The leaf collection starts at node 0, so a mesh without nodes has to leave before it.
    if (m_nodes.empty())
        return 1;
    if (m_indices && m_indices->GetDeviceBuffer())
        device->SetIndices(m_indices->GetDeviceBuffer());
    std::vector<int> leaves;
    CollectLeavesDepthFirst(0, &leaves);
    for (size_t i = 0; i < leaves.size(); ++i) {
        device->SetRenderState(RENDERSTATE_TEXTUREFACTOR, RSValue(kLeafColours[i % 10]));
        const t_node& node = m_nodes[size_t(leaves[i])];
        for (int k = 0; k < node.element_count; ++k) {
            const t_element& e = m_elements[size_t(node.first_element + k)];
            // Both ends of the vertex range count, so vertices 10 to 25 give a span of 16. The
            // subtraction runs in 64 bits because the difference of two ints may not fit an int.
            const int span = int(int64_t(e.max_vertex) - e.min_vertex + 1);
            device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, e.min_vertex, span, e.first_index, e.triangle_count);
        }
    }
    return 1;
}

int CMeshDrawSubdivImpl::DebugDrawTriangles(CRendDevice* device, CMeshDrawSubdivVertices* vertices)
{
    // Indices are locked before vertices and released in reverse, and each Unlock runs only if its
    // own Lock succeeded.
    if (!m_nodes.empty() && m_indices && m_indices->Lock()) {
        if (vertices->Lock()) {
            std::vector<int> leaves;
            CollectLeavesDepthFirst(0, &leaves);
            for (size_t i = 0; i < leaves.size(); ++i) {
                const uint32_t colour = kLeafColours[i % 10];
                const t_node& node = m_nodes[size_t(leaves[i])];
                device->DrawBox(node.min, node.max, colour);
                for (int k = 0; k < node.element_count; ++k) {
                    const t_element& e = m_elements[size_t(node.first_element + k)];
                    for (int t = 0; t < e.triangle_count; ++t) {
                        Vec3 p[3];
                        // With first_index 30, corner 1 of triangle 2 reads index 30 + 6 + 1 = 37.
                        for (int c = 0; c < 3; ++c)
                            p[c] = vertices->GetPosition(m_indices->GetIndex(e.first_index + 3 * t + c));
                        // The modulo closes the outline: edges 0-1, 1-2 and 2-0.
                        for (int c = 0; c < 3; ++c)
                            device->AddLine3D(p[c], p[(c + 1) % 3], colour);
                    }
                }
            }
            vertices->Unlock();
        }
        m_indices->Unlock();
    }
    // Flushes even when a lock failed or there are no nodes, and the result of the flush is the
    // return value.
    return device->FlushLines3D();
}

void CMeshDrawSubdivImpl::Dump(CBaseObject* log) const
{
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const t_node& node = m_nodes[i];
        int triangles = 0, chunks = 0, next_index = -1;
        for (int k = 0; k < node.element_count; ++k) {
            const t_element& e = m_elements[size_t(node.first_element + k)];
            triangles += e.triangle_count;
            // A chunk is a run of elements whose index ranges follow each other. Starts 0, 12 and
            // 30 with 4 triangles each give two chunks: 12 continues the first range, but 30 is
            // not the expected 24.
            if (k == 0 || e.first_index != next_index)
                ++chunks;
            next_index = e.first_index + 3 * e.triangle_count;
        }
        log->Log("Node#%03d: %d leaf, childs [%d, %d], %d mat-offs, %d num materials, %d tris, %d IB chunks", int(i),
                 node.IsLeaf() ? 1 : 0, node.child[0], node.child[1], node.first_element, node.element_count,
                 triangles, chunks);
        // The logged idx-end is one past the last index, so inside a chunk it equals the idx-start
        // of the following element.
        for (int k = 0; k < node.element_count; ++k) {
            const t_element& e = m_elements[size_t(node.first_element + k)];
            log->Log("Material#%02d: idx-start %d, idx-end %d, n_tris %d, min-vidx %d, max-vidx %d", k, e.first_index,
                     e.first_index + 3 * e.triangle_count, e.triangle_count, e.min_vertex, e.max_vertex);
        }
    }
}
