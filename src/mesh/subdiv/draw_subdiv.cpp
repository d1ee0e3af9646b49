// The subdivided draw mesh: sizes, element lists, the depth-first walks over
// the leaves (visits, triangles, rewritten indices, checks), the tree check of
// loaded data, and Clear.
#include "mesh/subdiv/draw_subdiv.h"

#include "mesh/base/mesh_log.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Works on a binary box tree held in flat arrays: nodes name their children by index, leaves name
// a run of elements, and an element names a range of the index buffer. The triangle operations
// start from the leaf list of CollectLeavesDepthFirst, whose order, child 0 before child 1, is the
// triangle numbering that GetTriangles and RewriteIndices share. The walks index the arrays
// without range checks of their own, so loaded data has to pass ValidateTree before they run.
// Operations that touch the indices lock the holder and unlock it before they return.
constexpr float kCheckTolerance = 0.0001f;

// Bounds are inclusive and the box is widened by grow on both sides: with a box from 0 to 1 and
// grow 0.0001, 1.00005 passes and 1.001 fails. A NaN coordinate fails every comparison and so
// counts as outside.
bool Inside(const Vec3& p, const Vec3& min, const Vec3& max, float grow)
{
    return p.x >= min.x - grow && p.y >= min.y - grow && p.z >= min.z - grow && p.x <= max.x + grow &&
           p.y <= max.y + grow && p.z <= max.z + grow;
}

} // namespace

std::unique_ptr<CMeshDrawSubdivImpl> MakeMeshDrawSubdiv() { return std::make_unique<CMeshDrawSubdivImpl>(); }

CMeshDrawSubdivImpl::~CMeshDrawSubdivImpl() { Clear(); }

int CMeshDrawSubdivImpl::Clear()
{
    m_elements = {};
    m_nodes = {};
    m_links = {};
    m_indices.reset();
    // The count has to fall with the holder, because GetTriangleCount derives its answer from this
    // field alone.
    m_index_count = 0;
    return 1;
}

// Counts by walking from node 0 rather than taking the array size; the two agree once ValidateTree
// has refused unreached nodes.
int CMeshDrawSubdivImpl::GetNodeCount() const
{
    if (m_nodes.empty())
        return 0;
    std::vector<int> stack{0};
    int count = 0;
    while (!stack.empty()) {
        const t_node& node = m_nodes[size_t(stack.back())];
        stack.pop_back();
        ++count;
        for (int16_t child : node.child) {
            if (child >= 0)
                stack.push_back(child);
        }
    }
    return count;
}

int CMeshDrawSubdivImpl::GetLeafCount() const
{
    std::vector<int> leaves;
    if (!m_nodes.empty())
        CollectLeavesDepthFirst(0, &leaves);
    return int(leaves.size());
}

int CMeshDrawSubdivImpl::GetMemorySize()
{
    // For 10 elements and 5 nodes this gives 13 x 20 + 5 x 44 = 480 bytes, plus what the holder
    // reports.
    return int(m_elements.size() + 3) * 20 + int(m_nodes.size()) * 44 + (m_indices ? m_indices->GetMemorySize() : 0);
}

void CMeshDrawSubdivImpl::CollectLeavesDepthFirst(int node, std::vector<int>* leaves) const
{
    const t_node& n = m_nodes[size_t(node)];
    if (n.IsLeaf()) {
        leaves->push_back(node);
        return;
    }
    for (int16_t child : n.child) {
        // Each slot is tested by itself because a node with a single child is not a leaf. The
        // recursion goes no deeper than the tree, which Build and ValidateTree limit to kMaxDepth
        // levels.
        if (child >= 0)
            CollectLeavesDepthFirst(child, leaves);
    }
}

void CMeshDrawSubdivImpl::AddNodeElements(int node, std::vector<t_visible_element>* out) const
{
    const t_node& n = m_nodes[size_t(node)];
    for (int i = 0; i < n.element_count; ++i) {
        const t_element& e = m_elements[size_t(n.first_element + i)];
        t_visible_element v;
        v.material = e.material;
        v.first_index = e.first_index;
        v.triangle_count = e.triangle_count;
        // The narrowing keeps the value for an element with triangles, since Build and
        // ValidateTree refuse vertex indices outside 0 to 65535.
        v.min_vertex = uint16_t(e.min_vertex);
        v.max_vertex = uint16_t(e.max_vertex);
        v.node = int16_t(node);
        out->push_back(v);
    }
}

int CMeshDrawSubdivImpl::AddElements(const int* nodes, int count, std::vector<t_visible_element>* out)
{
    for (int i = 0; i < count; ++i) {
        // Indices outside the node array are skipped silently, and a node listed twice has its
        // elements appended twice.
        if (nodes[i] >= 0 && size_t(nodes[i]) < m_nodes.size())
            AddNodeElements(nodes[i], out);
    }
    return 1;
}

int CMeshDrawSubdivImpl::Visit(CMeshDrawSubdivVisitor* visitor, uintptr_t user)
{
    if (m_nodes.empty())
        return 1;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        const t_node& node = m_nodes[size_t(index)];
        // A 0 from the visitor prunes only this subtree; nodes already on the stack are still
        // visited.
        if (!visitor->VisitNode(index, node.IsLeaf() ? 1 : 0, node.min, node.max, user))
            continue;
        // Child 1 below child 0 on the stack: child 0's subtree comes first.
        for (int k = 1; k >= 0; --k) {
            if (node.child[k] >= 0)
                stack.push_back(node.child[k]);
        }
    }
    return 1;
}

void CMeshDrawSubdivImpl::GetTriangles(std::vector<t_index_triple>* out)
{
    // Lock comes last in the condition, so none of the early returns leaves the holder locked.
    if (m_nodes.empty() || !m_indices || !m_indices->Lock())
        return;
    out->reserve(out->size() + 1024);
    std::vector<int> leaves;
    CollectLeavesDepthFirst(0, &leaves);
    for (int leaf : leaves) {
        const t_node& node = m_nodes[size_t(leaf)];
        for (int i = 0; i < node.element_count; ++i) {
            const t_element& e = m_elements[size_t(node.first_element + i)];
            for (int t = 0; t < e.triangle_count; ++t) {
                t_index_triple triple;
                for (int k = 0; k < 3; ++k)
                    triple.index[k] = m_indices->GetIndex(e.first_index + 3 * t + k);
                out->push_back(triple);
            }
        }
    }
    m_indices->Unlock();
}

int CMeshDrawSubdivImpl::RewriteIndices(const std::vector<t_triangle_record>& records)
{
    if (m_nodes.empty() || !m_indices)
        return 0;
    std::vector<int> leaves;
    CollectLeavesDepthFirst(0, &leaves);
    size_t triangles = 0;
    for (int leaf : leaves) {
        const t_node& node = m_nodes[size_t(leaf)];
        for (int i = 0; i < node.element_count; ++i)
            triangles += size_t(m_elements[size_t(node.first_element + i)].triangle_count);
    }
    // The count is checked before the lock and before the first write, so a refusal leaves
    // elements and indices as they were. Surplus records are ignored.
    if (records.size() < triangles) {
        MeshError("CMeshDrawSubdivImpl::RewriteIndices: %zu records for %zu triangles", records.size(), triangles);
        return 0;
    }
    if (!m_indices->Lock())
        return 0;
    int t = 0;
    for (int leaf : leaves) {
        const t_node& node = m_nodes[size_t(leaf)];
        for (int i = 0; i < node.element_count; ++i) {
            t_element& e = m_elements[size_t(node.first_element + i)];
            // t runs on across elements and leaves, so the ranges are packed without gaps in walk
            // order. Elements of 2 and 3 triangles get first indices 0 and 6, and the next one
            // starts at 15. The old ranges are not read again, so overwriting them in place loses
            // nothing.
            e.first_index = 3 * t;
            e.min_vertex = 2147483647;
            e.max_vertex = -2147483647;
            for (int j = 0; j < e.triangle_count; ++j, ++t) {
                for (int k = 0; k < 3; ++k) {
                    const int32_t v = records[size_t(t)].index[k];
                    m_indices->SetIndex(e.first_index + 3 * j + k, v);
                    e.min_vertex = std::min(e.min_vertex, v);
                    e.max_vertex = std::max(e.max_vertex, v);
                }
            }
        }
    }
    m_indices->Unlock();
    return 1;
}

bool CMeshDrawSubdivImpl::CheckBoxes() const
{
    if (m_nodes.empty())
        return true;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const t_node& parent = m_nodes[size_t(stack.back())];
        stack.pop_back();
        for (int16_t child : parent.child) {
            if (child < 0)
                continue;
            const t_node& c = m_nodes[size_t(child)];
            // Testing the two extreme corners is enough, as every other point of the child box
            // lies between them. Each box is compared with its direct parent only.
            if (!Inside(c.min, parent.min, parent.max, kCheckTolerance) ||
                !Inside(c.max, parent.min, parent.max, kCheckTolerance))
                return false;
            stack.push_back(child);
        }
    }
    return true;
}

bool CMeshDrawSubdivImpl::CheckTriangles(CMeshDrawSubdivVertices* vertices)
{
    if (m_nodes.empty())
        return true;
    if (!m_indices || !m_indices->Lock())
        return false;
    if (!vertices->Lock()) {
        // The index lock is already held here and must be given back before leaving.
        m_indices->Unlock();
        return false;
    }
    std::vector<int> leaves;
    CollectLeavesDepthFirst(0, &leaves);
    // Every loop tests this flag, so the first vertex outside ends the whole walk and control
    // still reaches both unlocks.
    bool ok = true;
    for (size_t l = 0; l < leaves.size() && ok; ++l) {
        const t_node& node = m_nodes[size_t(leaves[l])];
        for (int i = 0; i < node.element_count && ok; ++i) {
            const t_element& e = m_elements[size_t(node.first_element + i)];
            for (int k = 0; k < 3 * e.triangle_count && ok; ++k) {
                const Vec3 p = vertices->GetPosition(m_indices->GetIndex(e.first_index + k));
                ok = Inside(p, node.min, node.max, kCheckTolerance);
            }
        }
    }
    vertices->Unlock();
    m_indices->Unlock();
    return ok;
}

int CMeshDrawSubdivImpl::ValidateTree()
{
    const size_t node_count = m_nodes.size(), element_count = m_elements.size();
    if (node_count > size_t(kMaxCount) || element_count > size_t(kMaxCount)) {
        MeshError("CMeshDrawSubdivImpl: %zu nodes and %zu elements do not fit 16-bit links", node_count,
                  element_count);
        return 0;
    }
    for (size_t i = 0; i < element_count; ++i) {
        const t_element& e = m_elements[i];
        // The sum is made in 64 bits so that it cannot wrap: first index 2147483646 with one
        // triangle ends at 2147483649 and is refused below. Elements are checked before nodes
        // because the tree walk adds up their triangle counts.
        const int64_t end = int64_t(e.first_index) + 3 * int64_t(e.triangle_count);
        // Without a holder no operation reads the indices; every range stays countable in 32 bits.
        const bool outside = e.triangle_count > 0 && (e.first_index < 0 || e.min_vertex < 0 ||
                                                      e.max_vertex > kMaxVertexIndex ||
                                                      (m_indices && end > m_index_count));
        if (e.triangle_count < 0 || end > int64_t(INT32_MAX) || outside) {
            MeshError("CMeshDrawSubdivImpl: element %zu (indices %d, %d triangles) lies outside %d indices", i,
                      e.first_index, e.triangle_count, m_index_count);
            return 0;
        }
    }
    if (node_count == 0)
        return 1;
    // Each node once from the root, children after their parent: a tree, walked depth-first.
    std::vector<uint8_t> seen(node_count, 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    // The leaves' triangles are written back one after another (RewriteIndices) and read as one
    // list, so together they must fit the index buffer: no two leaves may claim the same range.
    int64_t leaf_triangles = 0;
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const t_node& node = m_nodes[size_t(index)];
        // A node without elements may keep first_element -1, which gives an end of -1 and passes.
        // The link sum below is widened to 64 bits because two 32-bit values could wrap to a small
        // number.
        const int64_t elements_end = int64_t(node.first_element) + node.element_count;
        const uint64_t links_end = uint64_t(node.first_link) + node.link_count;
        if (node.element_count < 0 || (node.element_count > 0 && node.first_element < 0) ||
            elements_end > int64_t(element_count) || links_end > m_links.size()) {
            MeshError("CMeshDrawSubdivImpl: node %d has elements or links outside their arrays", index);
            return 0;
        }
        if (node.IsLeaf()) {
            for (int i = 0; i < node.element_count; ++i)
                leaf_triangles += m_elements[size_t(node.first_element + i)].triangle_count;
            // A buffer of 12 indices holds 4 triangles, so a running total of 5 is refused.
            if (m_indices && leaf_triangles > m_index_count / 3) {
                MeshError("CMeshDrawSubdivImpl: the leaves name more triangles than the %d indices hold",
                          m_index_count);
                return 0;
            }
        }
        // The root has depth 0, so 256 levels pass and a 257th is refused, the same limit Build
        // applies. It bounds the recursion of CollectLeavesDepthFirst.
        if (depth >= kMaxDepth) {
            MeshError("CMeshDrawSubdivImpl: the tree is deeper than %d", kMaxDepth);
            return 0;
        }
        for (int16_t child : node.child) {
            if (child < 0)
                continue;
            // Requiring a child index above its parent's rules out cycles, and the seen mark rules
            // out two parents sharing a child. The range test must stand before the seen lookup,
            // which it guards.
            if (child <= index || size_t(child) >= node_count || seen[size_t(child)]) {
                MeshError("CMeshDrawSubdivImpl: node %d has a bad child %d", index, child);
                return 0;
            }
            seen[size_t(child)] = 1;
            stack.push_back({child, depth + 1});
        }
    }
    for (size_t i = 0; i < node_count; ++i) {
        if (!seen[i]) {
            MeshError("CMeshDrawSubdivImpl: node %zu is not reached from the root", i);
            return 0;
        }
    }
    // One pass over the whole array covers every leaf, since the walk above has shown each node's
    // link range to lie inside it.
    for (uint32_t link : m_links) {
        if (link >= node_count) {
            MeshError("CMeshDrawSubdivImpl: leaf link %u outside %zu nodes", link, node_count);
            return 0;
        }
    }
    return 1;
}
