// Leaf counts and the serialised form of a built tree. The walks keep their own
// stack (the builder's scratch buffer), so deep trees cannot exhaust the call stack.
#include "collide/prim_types.h"
#include "collide/tree/tree_builder.h"

#include <bit>
#include <cstring>

namespace {

constexpr int32_t kHeaderWords = 9;
constexpr int32_t kNodeBoxCode = PrimCodeWord(PRIM_AABB, 1);
static_assert(kNodeBoxCode == 261);

// A closing step of Serialize: the header at `arg` gets its size once its subtree is written.
constexpr int32_t kCloseHeader = -1;

}  // namespace

int CTreeBuilder::CountLeaves(int node)
{
    // Nodes in pre-order; counted in reverse, every child comes before its parent.
    m_scratch.clear();
    m_scratch.push_back({node, 0});
    for (size_t i = 0; i < m_scratch.size(); ++i) {
        const t_node& n = Node(m_scratch[i].node);
        if (!(n.flags & TREE_NODE_LEAF)) {
            m_scratch.push_back({n.child0, 0});
            m_scratch.push_back({n.child1, 0});
        }
    }
    for (size_t i = m_scratch.size(); i-- > 0;) {
        t_node& n = Node(m_scratch[i].node);
        n.leaf_count = (n.flags & TREE_NODE_LEAF) ? 1 : Node(n.child0).leaf_count + Node(n.child1).leaf_count;
    }
    return Node(node).leaf_count;
}

bool CTreeBuilder::WrittenAsRecords(const t_node& node, int bucket) const
{
    return (node.flags & TREE_NODE_LEAF) || node.leaf_count <= bucket;
}

int CTreeBuilder::GetSerializedSize(const int32_t* records, int bucket) { return WriteTree(records, nullptr, bucket); }

int CTreeBuilder::Serialize(const int32_t* records, int32_t* out, int bucket) { return WriteTree(records, out, bucket); }

int CTreeBuilder::WriteTree(const int32_t* records, int32_t* out, int bucket)
{
    if (m_root < 0 || m_triangles)
        return -1;
    if (!m_leaves_counted) {
        CountLeaves(m_root);
        m_leaves_counted = true;
    }
    int32_t at = 0;
    m_scratch.clear();
    m_scratch.push_back({m_root, 1});
    while (!m_scratch.empty()) {
        const t_walk_step step = m_scratch.back();
        m_scratch.pop_back();
        if (step.node == kCloseHeader) {
            const int32_t size = at - step.arg;
            out[step.arg] = out[step.arg] < 0 ? -size : size;
            continue;
        }
        const t_node& n = Node(step.node);
        if (step.arg && out) {
            // Word 0 holds the sign until the size is known.
            out[at] = WrittenAsRecords(n, bucket) ? -1 : 1;
            out[at + 1] = kNodeBoxCode;
            const float box[6] = {n.box.centre.x, n.box.centre.y, n.box.centre.z,
                                  n.box.half.x,   n.box.half.y,   n.box.half.z};
            for (int i = 0; i < 6; ++i)
                out[at + 2 + i] = std::bit_cast<int32_t>(box[i]);
            out[at + 8] = n.prim_flags;
            m_scratch.push_back({kCloseHeader, at});
        }
        if (step.arg)
            at += kHeaderWords;
        if (n.flags & TREE_NODE_LEAF) {
            const int32_t words = LeafRecordWords(records, n.child0);
            if (out)
                std::memcpy(out + at, records + n.child0, sizeof(int32_t) * size_t(words));
            at += words;
        } else {
            const int32_t headers = step.arg && !WrittenAsRecords(n, bucket);
            m_scratch.push_back({n.child1, headers});
            m_scratch.push_back({n.child0, headers});
        }
    }
    return at;
}
