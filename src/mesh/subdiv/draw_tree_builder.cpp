/*
 * Flattens a source's triangles into nine floats each, in primitive order, and builds the
 * collision tree over them. The node getters read that finished tree, so they need a Build that
 * returned 1.
 */
#include "mesh/subdiv/draw_tree_builder.h"

int CMeshDrawTreeBuilder::Build(CMeshDrawTreeSource* source)
{
    m_builder.Clear();
    m_positions.clear();
    const int count = source->GetPrimitiveCount();
    if (count <= 0)
        return 0;
    // Triangle i starts at float 9 * i, so triangle 2 fills floats 18 to 26.
    m_positions.reserve(size_t(count) * 9);
    for (int i = 0; i < count; ++i) {
        if (source->GetPrimitiveVertexCount(i) != 3)
            return 0;
        for (int j = 0; j < 3; ++j) {
            Vec3 p;
            if (!source->GetPrimitiveVertex(i, j, &p))
                return 0;
            m_positions.insert(m_positions.end(), {p.x, p.y, p.z});
        }
    }
    if (!m_builder.BuildFromTriangles(m_positions.data(), count) || m_builder.GetRoot() < 0)
        return 0;
    return m_builder.CountLeaves(m_builder.GetRoot()) == count ? 1 : 0;
}

int CMeshDrawTreeBuilder::GetChildCount(int node) const
{
    return (m_builder.GetNode(node).flags & TREE_NODE_LEAF) ? 0 : 2;
}

int CMeshDrawTreeBuilder::GetChild(int node, int i) const
{
    const CTreeBuilder::t_node& n = m_builder.GetNode(node);
    return i == 0 ? n.child0 : n.child1;
}
