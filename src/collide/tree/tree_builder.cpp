#include "collide/tree/tree_builder.h"

#include "collide/prim_types.h"
#include "collide/tree/tree_node_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace {

constexpr float kMinRadius = 0.00001f;
constexpr int kMaxGridCells = 100;
constexpr int kFirstQueueCapacity = 32;

constexpr int kModeSearch = 1;
constexpr int kModeEnter = 2;
constexpr int kModeHigherOnly = 4;

float Radius(const t_prim_box& box) { return Vec3Length(box.half); }

// Cells along one axis of the build grid: extent / average radius, truncated, within 1-100.
int GridCells(float extent, float average_radius)
{
    const float cells = extent / average_radius;
    if (!(cells >= 1.0f))
        return 1;
    return cells >= float(kMaxGridCells) ? kMaxGridCells : int(cells);
}

}  // namespace

// Leaves ------------------------------------------------------------------------------------------

t_prim_box CTreeBuilder::LeafBounds(int32_t offset) const
{
    if (m_triangles)
        return PrimitiveBounds(PRIM_TRIANGLE, m_triangles + offset);
    const int32_t* record = m_records + offset;
    float floats[16];
    const int32_t n = PrimRecordFloatCount(record[0]);
    for (int32_t i = 0; i < n; ++i)
        floats[i] = std::bit_cast<float>(record[1 + i]);
    return PrimitiveBounds(PrimCodeKind(record[0]), floats);
}

int32_t CTreeBuilder::LeafFlags(int32_t offset) const
{
    if (m_triangles)
        return 0;
    // The flags word is the second word after the floats; a record with fewer extra words has none.
    const int32_t* record = m_records + offset;
    return PrimCodeExtra(record[0]) >= 2 ? record[2 + PrimRecordFloatCount(record[0])] : 0;
}

int32_t CTreeBuilder::LeafRecordWords(const int32_t* records, int32_t offset) const
{
    return int32_t(NextPrimitiveRecord(records + offset) - (records + offset));
}

void CTreeBuilder::GrowByPrimitive(int node, int32_t offset)
{
    const t_prim_box box = LeafBounds(offset);
    t_node& n = Node(node);
    if (n.refit) {
        n.box = box;
        n.refit = 0;
    } else {
        n.box = UnionBounds(n.box, box);
    }
}

void CTreeBuilder::MergeBounds(int node, int a, int b)
{
    const t_node& na = Node(a);
    const t_node& nb = Node(b);
    const t_prim_box box = UnionBounds(na.box, nb.box);
    const int32_t flags = na.prim_flags | nb.prim_flags;
    t_node& n = Node(node);
    n.box = box;
    n.prim_flags = flags;
}

void CTreeBuilder::FitToLeaves(int node)
{
    m_scratch.clear();
    m_scratch.push_back({node, 0});
    while (!m_scratch.empty()) {
        const int32_t at = m_scratch.back().node;
        m_scratch.pop_back();
        const t_node& n = Node(at);
        if (n.flags & TREE_NODE_LEAF) {
            GrowByPrimitive(node, n.child0);
        } else {
            m_scratch.push_back({n.child1, 0});
            m_scratch.push_back({n.child0, 0});
        }
    }
}

// Grid and queue ----------------------------------------------------------------------------------

int CTreeBuilder::RemoveFromGrid(int node)
{
    int cell[3];
    m_grid.CellOfPoint(Node(node).box.centre, cell);
    return m_grid.Remove(m_grid.CellIndex(cell[0], cell[1], cell[2]), node, cell[0], cell[1], cell[2]);
}

void CTreeBuilder::Push(int node, float key)
{
    if (m_queue_count >= m_queue_capacity) {
        const int32_t capacity = m_queue_capacity ? m_queue_capacity * 2 : kFirstQueueCapacity;
        std::unique_ptr<t_queue_entry[]> queue(new (std::nothrow) t_queue_entry[size_t(capacity)]);
        if (!queue)
            return;  // the candidate is dropped; the build goes on without it
        if (m_queue)
            std::copy_n(m_queue.get(), m_queue_count, queue.get());
        m_queue = std::move(queue);
        m_queue_capacity = capacity;
    }
    int32_t at = m_queue_count++;
    while (at > 1 && key < m_queue[size_t(at / 2)].key) {
        m_queue[size_t(at)] = m_queue[size_t(at / 2)];
        at /= 2;
    }
    m_queue[size_t(at)] = {node, key};
}

int CTreeBuilder::Pop()
{
    const int32_t node = m_queue[1].node;
    const t_queue_entry last = m_queue[size_t(--m_queue_count)];
    int32_t at = 1;
    for (;;) {
        int32_t child = at * 2;
        if (child >= m_queue_count)
            break;
        if (child + 1 < m_queue_count && m_queue[size_t(child)].key > m_queue[size_t(child + 1)].key)
            ++child;
        if (last.key < m_queue[size_t(child)].key)
            break;
        m_queue[size_t(at)] = m_queue[size_t(child)];
        at = child;
    }
    if (m_queue_count > 1)
        m_queue[size_t(at)] = last;
    return node;
}

// Search ------------------------------------------------------------------------------------------

int CTreeBuilder::EvaluateNode(int node, int mode, float radius)
{
    if (!m_grid.GetCellCount())
        return 0;  // no build is running
    const Vec3 centre = Node(node).box.centre;
    if (mode & kModeSearch) {
        const Vec3 reach(radius, radius, radius);
        const int list = m_grid.QueryBox(Vec3Sub(centre, reach), Vec3Add(centre, reach));
        CSpatialGrid3D::CPool& pool = m_grid.GetPool();
        for (int i = pool.Entry(list).prev; i != list; i = pool.Entry(i).prev) {
            const int other = pool.Entry(i).value;
            if (other == node || ((mode & kModeHigherOnly) && other < node))
                continue;
            if (!(Vec3LengthSq(Vec3Sub(centre, Node(other).box.centre)) <= radius * radius))
                continue;  // too far, or not a number
            const int candidate = m_nodes.InsertAfter(m_list, t_node{});
            MergeBounds(candidate, node, other);
            t_node& c = Node(candidate);
            c.child0 = node;
            c.child1 = other;
            c.flags = TREE_NODE_CANDIDATE;
            Push(candidate, Radius(c.box));
        }
        m_grid.FreeList(list);
    }
    if (mode & kModeEnter) {
        int cell[3];
        m_grid.CellOfPoint(centre, cell);
        m_grid.Insert(m_grid.CellIndex(cell[0], cell[1], cell[2]), node, cell[0], cell[1], cell[2]);
    }
    return 1;
}

int CTreeBuilder::FindCandidates(float radius)
{
    if (m_list < 0)
        return 2;
    int visited = 0;
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev) {
        if (Node(i).flags & (TREE_NODE_CANDIDATE | TREE_NODE_CONSUMED))
            continue;
        if (!EvaluateNode(i, kModeSearch | kModeHigherOnly, radius))
            return 2;
        ++visited;
    }
    if (m_queue_count > 1)
        return 3;
    return visited >= 2 ? 0 : 1;
}

// Build -------------------------------------------------------------------------------------------

void CTreeBuilder::BeginBuild(const int32_t* records, const float* triangles)
{
    Clear();
    m_records = records;
    m_triangles = triangles;
    m_list = m_nodes.NewHead();
    m_queue_count = 1;
    m_min_radius = 0.0f;
    m_sum_radius = 0.0f;
}

void CTreeBuilder::AddLeaf(int32_t offset, bool first)
{
    const int node = m_nodes.InsertAfter(m_list, t_node{});
    t_node& n = Node(node);
    n.box = LeafBounds(offset);
    n.prim_flags = LeafFlags(offset);
    n.child0 = offset;
    n.flags = TREE_NODE_ACCEPTED | TREE_NODE_LEAF;

    const float radius = Radius(n.box);
    const Vec3 lo = Vec3Sub(n.box.centre, n.box.half), hi = Vec3Add(n.box.centre, n.box.half);
    if (first) {
        m_min_radius = radius;
        m_leaves_min = lo;
        m_leaves_max = hi;
    } else {
        m_min_radius = std::min(m_min_radius, radius);
        m_leaves_min = Vec3(std::min(m_leaves_min.x, lo.x), std::min(m_leaves_min.y, lo.y), std::min(m_leaves_min.z, lo.z));
        m_leaves_max = Vec3(std::max(m_leaves_max.x, hi.x), std::max(m_leaves_max.y, hi.y), std::max(m_leaves_max.z, hi.z));
    }
    m_sum_radius += radius;
}

int CTreeBuilder::Build(const int32_t* records, int count, int max_merges, float size_limit)
{
    BeginBuild(records, nullptr);
    int32_t offset = 0;
    for (int i = 0; i < count; ++i) {
        AddLeaf(offset, i == 0);
        offset += LeafRecordWords(records, offset);
    }
    return FinishBuild(count, max_merges, size_limit);
}

int CTreeBuilder::BuildFromTriangles(const float* positions, int count, int max_merges, float size_limit)
{
    BeginBuild(nullptr, positions);
    for (int i = 0; i < count; ++i)
        AddLeaf(9 * i, i == 0);
    return FinishBuild(count, max_merges, size_limit);
}

int CTreeBuilder::FinishBuild(int count, int max_merges, float size_limit)
{
    if (count <= 0)
        return 0;
    if (count == 1) {
        m_root = m_nodes.Entry(m_list).next;
        return 1;
    }
    const float min_radius = std::max(m_min_radius, kMinRadius);
    const float average_radius = m_sum_radius / float(count);
    m_scratch.clear();
    const Vec3 extent = Vec3Sub(m_leaves_max, m_leaves_min);
    if (!m_grid.Init(GridCells(extent.x, average_radius), GridCells(extent.y, average_radius),
                     GridCells(extent.z, average_radius), m_leaves_min, m_leaves_max)) {
        EndBuild();
        return 0;
    }
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev)
        EvaluateNode(i, kModeEnter, 0.0f);

    int last = -1, merges = 0;
    for (float radius = min_radius;;) {
        radius *= 2.0f;
        if (!std::isfinite(radius))
            break;  // non-finite input: the centres never come within reach
        const int found = FindCandidates(radius);
        if (found == 1)
            m_root = last;
        if (found == 1 || found == 2)
            break;
        while (m_queue_count > 1) {
            const int candidate = Pop();
            t_node& c = Node(candidate);
            if (size_limit >= 0.0f && size_limit < Radius(c.box))
                return StopAtSizeLimit();
            if ((Node(c.child0).flags | Node(c.child1).flags) & TREE_NODE_CONSUMED) {
                m_nodes.Free(candidate);  // stale: a child was merged already
                continue;
            }
            c.refit = 1;
            FitToLeaves(candidate);
            Node(Node(candidate).child0).flags |= TREE_NODE_CONSUMED;
            Node(Node(candidate).child1).flags |= TREE_NODE_CONSUMED;
            Node(candidate).flags = TREE_NODE_ACCEPTED;
            RemoveFromGrid(Node(candidate).child0);
            RemoveFromGrid(Node(candidate).child1);
            EvaluateNode(candidate, kModeSearch | kModeEnter, radius);
            last = candidate;
            if (++merges == max_merges) {
                m_root = last;
                EndBuild();
                return 1;
            }
        }
    }
    EndBuild();
    return m_root >= 0;
}

int CTreeBuilder::StopAtSizeLimit()
{
    for (int i = m_nodes.Entry(m_list).next; i != m_list; i = m_nodes.Entry(i).next)
        Node(i).flags |= TREE_NODE_FOREST_ROOT;
    for (int i = m_nodes.Entry(m_list).next; i != m_list;) {
        const int next = m_nodes.Entry(i).next;
        if (Node(i).flags & TREE_NODE_CANDIDATE)
            m_nodes.Free(i);
        i = next;
    }
    for (int i = m_nodes.Entry(m_list).next; i != m_list; i = m_nodes.Entry(i).next) {
        const t_node& n = Node(i);
        if (n.flags & TREE_NODE_LEAF)
            continue;
        Node(n.child0).flags &= ~TREE_NODE_FOREST_ROOT;
        Node(n.child1).flags &= ~TREE_NODE_FOREST_ROOT;
    }
    EndBuild();
    return 1;
}

void CTreeBuilder::EndBuild()
{
    m_grid.Release();
    m_queue.reset();
    m_queue_count = 1;
    m_queue_capacity = 0;
}

void CTreeBuilder::Clear()
{
    m_nodes.Reset();
    m_list = -1;
    m_root = -1;
    m_records = nullptr;
    m_triangles = nullptr;
    std::vector<t_walk_step>().swap(m_scratch);
}
