/*
 * Turns primitive records or plain triangles into a binary tree of boxes by merging near
 * neighbours upwards. The two build entries make one leaf per primitive in a ring of nodes, and
 * FinishBuild then alternates between a search pass with a doubled radius and emptying a min-heap
 * of the merges that pass proposed. Leaves, merged nodes and waiting proposals share one array and
 * one ring and are told apart by their flags, so links between them are indices. A record build of
 * two or more leaves without limits leaves this path once its leaves exist and goes to SplitBuild.
 */
#include "collide/tree/tree_builder.h"

#include "collide/prim_types.h"
#include "collide/tree/tree_node_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace {

// Floor of the first search radius. Point-like leaves have radius 0, and doubling 0 would never
// bring two separate centres within reach.
constexpr float kMinRadius = 0.00001f;
constexpr int kMaxGridCells = 100;
constexpr int kFirstQueueCapacity = 32;
constexpr int kMaxNearCells = 4096;  // cells along one axis of the neighbour grid

constexpr int kModeSearch = 1;
constexpr int kModeEnter = 2;
constexpr int kModeHigherOnly = 4;

// Half the box's diagonal. It is the queue key of a proposal and the value held against the size
// limit.
float Radius(const t_prim_box& box) { return Vec3Length(box.half); }

// Cells along one axis of the build grid: extent / average radius, truncated, within 1-100.
int GridCells(float extent, float average_radius)
{
    const float cells = extent / average_radius;
    // Written as a negated test so that a NaN also ends here: leaves that are all one point give 0
    // / 0 and get a single cell. Otherwise an extent of 10 with an average radius of 0.4 gives 25
    // cells, and one of 0.05 gives 200, cut to 100.
    if (!(cells >= 1.0f))
        return 1;
    return cells >= float(kMaxGridCells) ? kMaxGridCells : int(cells);
}

}  // namespace

// Leaves ------------------------------------------------------------------------------------------

t_prim_box CTreeBuilder::LeafBounds(int32_t offset) const
{
    // A triangle leaf's offset counts floats from the start of the positions, a record leaf's
    // counts words from the start of the records.
    if (m_triangles)
        return PrimitiveBounds(PRIM_TRIANGLE, m_triangles + offset);
    const int32_t* record = m_records + offset;
    // Sixteen is the largest count in the float table, so the data of any code fits.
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
    // With nine floats and two extra words, the code is word 0, the floats are words 1-9 and the
    // flags are word 11, which is 2 + 9.
    return PrimCodeExtra(record[0]) >= 2 ? record[2 + PrimRecordFloatCount(record[0])] : 0;
}

int32_t CTreeBuilder::LeafRecordWords(const int32_t* records, int32_t offset) const
{
    // The base is a parameter because the serialiser passes its own pointer; those records must
    // have the layout the tree was built over, as leaves keep offsets into it.
    return int32_t(NextPrimitiveRecord(records + offset) - (records + offset));
}

// Gives a proposal its provisional box and the OR of both children's flags. The box sets its place
// in the queue; FitToLeaves replaces it if the merge is accepted, while the flags stay.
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
    // Child 0's leaves come first and grow exactly child 0's box, which was fitted the same way
    // over the same leaves (a leaf's box is its primitive's): the walk starts from that box and
    // grows it over child 1's leaves, so a merge costs the smaller side's walk, not the whole tree.
    t_node& fitted = Node(node);
    t_prim_box box = Node(fitted.child0).box;
    // The stack is shared with the serialiser's walks, so it is emptied before use and holds
    // nothing between calls.
    m_scratch.clear();
    m_scratch.push_back({fitted.child1, 0});
    while (!m_scratch.empty()) {
        const int32_t at = m_scratch.back().node;
        m_scratch.pop_back();
        const t_node& n = Node(at);
        if (n.flags & TREE_NODE_LEAF) {
            box = UnionBounds(box, n.box);
        } else {
            // Child 1 goes on the stack first so that child 0 is taken first. Each union rounds
            // its centre and half extents, so another leaf order could change the last bits of the
            // box.
            m_scratch.push_back({n.child1, 0});
            m_scratch.push_back({n.child0, 0});
        }
    }
    Node(node).box = box;
}

// Grid and queue ----------------------------------------------------------------------------------

int CTreeBuilder::RemoveFromGrid(int node)
{
    int cell[3];
    // The cell is worked out again from the centre, not stored. This finds the node because its
    // box no longer changes once it has been entered; a merged node is fitted to its leaves before
    // EnterNode for that reason.
    m_near.CellOfPoint(Node(node).box.centre, cell);
    return m_near.Remove(m_near.CellIndex(cell[0], cell[1], cell[2]), node, cell[0], cell[1], cell[2]);
}

void CTreeBuilder::EnterNode(int node)
{
    t_node& n = Node(node);
    int cell[3];
    m_grid.CellOfPoint(n.box.centre, cell);
    n.grid_cell = m_grid.CellIndex(cell[0], cell[1], cell[2]);
    // Each entry gets its own number, so the sort by cell and order in ProposeNeighbours has no
    // ties.
    n.grid_order = m_grid_entries++;
    m_near.CellOfPoint(n.box.centre, cell);
    m_near.Insert(m_near.CellIndex(cell[0], cell[1], cell[2]), node, cell[0], cell[1], cell[2]);
}

void CTreeBuilder::LayNearGrid(float radius, int active)
{
    // Cells about the search radius wide, so that a search reads a few cells; no more cells than
    // a few per active node.
    const Vec3 extent = Vec3Sub(m_leaves_max, m_leaves_min);
    int cells[3];
    for (int axis = 0; axis < 3; ++axis) {
        // The quotient is capped while still a float, since converting one too large for an int is
        // undefined. A NaN fails the comparison and gives one cell.
        const float across = Vec3Get(extent, axis) / radius;
        cells[axis] = across >= 1.0f ? int(std::min(across, float(kMaxNearCells))) : 1;
    }
    // For 1000 active nodes the limit is 8000 cells. A grid of 40 x 30 x 20 has 24000, so 40 is
    // halved to leave 12000, then 30 is halved to leave 6000, and the loop stops.
    const int64_t most = std::max<int64_t>(4096, 8 * int64_t(active));
    while (int64_t(cells[0]) * cells[1] * cells[2] > most) {
        int* widest = std::max_element(cells, cells + 3);
        *widest = std::max(1, *widest / 2);
    }
    // The bounds are those of the leaves and stay fixed during the merging, so equal cell counts
    // mean the same grid, and the nodes already in it can stay.
    if (m_near.GetCellCount() && cells[0] == m_near.GetAxisCells(0) && cells[1] == m_near.GetAxisCells(1) &&
        cells[2] == m_near.GetAxisCells(2))
        return;
    // The first laying of a build finds no earlier grid and enters nothing, because FinishBuild
    // enters the leaves itself right after; filling the grid here too would enter them twice.
    const bool entered = m_near.GetCellCount() != 0;
    m_near.Init(cells[0], cells[1], cells[2], m_leaves_min, m_leaves_max);
    if (!entered)
        return;
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev) {
        // Proposals and nodes that already have a parent share the ring but must not be found by a
        // search.
        if (Node(i).flags & (TREE_NODE_CANDIDATE | TREE_NODE_CONSUMED))
            continue;
        int cell[3];
        m_near.CellOfPoint(Node(i).box.centre, cell);
        m_near.Insert(m_near.CellIndex(cell[0], cell[1], cell[2]), i, cell[0], cell[1], cell[2]);
    }
}

void CTreeBuilder::Push(int node, float key)
{
    // Slot 0 is unused and the count is one past the last entry, so 1 means empty and the parent
    // of slot n is n / 2.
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
    // Larger parents move down and the new entry is written once, at the end. The comparison is
    // strict, so an entry does not climb past one with an equal key.
    while (at > 1 && key < m_queue[size_t(at / 2)].key) {
        m_queue[size_t(at)] = m_queue[size_t(at / 2)];
        at /= 2;
    }
    m_queue[size_t(at)] = {node, key};
}

int CTreeBuilder::Pop()
{
    // The queue must hold an entry, that is, the count must be above 1; FinishBuild tests this
    // before each call.
    const int32_t node = m_queue[1].node;
    // The last entry fills the gap at the top: smaller children move up along one path until it
    // fits. In a heap with keys 1, 4, 2, 5 the 5 is taken out, 2 moves to the top and 5 lands in
    // slot 3.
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
    // When the entry taken was the only one, there is nothing left to place.
    if (m_queue_count > 1)
        m_queue[size_t(at)] = last;
    return node;
}

// Search ------------------------------------------------------------------------------------------

void CTreeBuilder::ProposeNeighbours(int node, float radius, bool higher_only)
{
    // The search grid's box query over the cells within the radius gives the nodes of those cells
    // row by row (y, then z, then x), each cell's in the order they were entered, and proposes
    // those whose centres lie within the radius. The finer grid finds the same nodes without
    // reading the rest of those large cells; ordered by their search-grid cell and entry, they
    // are proposed in the same order.
    const Vec3 centre = Node(node).box.centre;
    const Vec3 reach(radius, radius, radius);
    Vec3 box_min, box_max;
    CSpatialGrid3D::OrderCorners(Vec3Sub(centre, reach), Vec3Add(centre, reach), box_min, box_max);
    int range[6];
    // The range holds the lowest x, y, z cell in 0-2 and the highest in 3-5.
    m_grid.CellRangeOfBox(box_min, box_max, range);
    const int nx = m_grid.GetAxisCells(0), nz = m_grid.GetAxisCells(2);

    // Rounding may admit a centre just beyond the radius on one axis: the fine search reaches a
    // little further, and the distance test decides as the query did.
    const float beyond = radius * (1.0f + 1.0f / 1024.0f);
    const Vec3 wide(beyond, beyond, beyond);
    CSpatialGrid3D::OrderCorners(Vec3Sub(centre, wide), Vec3Add(centre, wide), box_min, box_max);
    int near[6];
    m_near.CellRangeOfBox(box_min, box_max, near);
    const CSpatialGrid3D::CPool& pool = m_near.GetPool();
    m_found.clear();
    for (int iy = near[1]; iy <= near[4]; ++iy) {
        for (int iz = near[2]; iz <= near[5]; ++iz) {
            for (int ix = near[0]; ix <= near[3]; ++ix) {
                const int head = m_near.GetCellHead(m_near.CellIndex(ix, iy, iz));
                if (head < 0)
                    continue;
                for (int i = pool.Entry(head).next; i != head; i = pool.Entry(i).next) {
                    const int other = pool.Entry(i).value;
                    // In a full pass both nodes of a pair are searched from, so taking only higher
                    // indices there proposes the pair once.
                    if (other == node || (higher_only && other < node))
                        continue;
                    const t_node& o = Node(other);
                    if (!(Vec3LengthSq(Vec3Sub(centre, o.box.centre)) <= radius * radius))
                        continue;  // too far, or not a number
                    // Undoes the cell numbering x + nx * (z + nz * y). With nx = 10 and nz = 5,
                    // cell 237 gives x = 7, then 23 % 5 = 3 for z and 23 / 5 = 4 for y.
                    const int ox = o.grid_cell % nx, oz = o.grid_cell / nx % nz, oy = o.grid_cell / nx / nz;
                    if (ox < range[0] || ox > range[3] || oy < range[1] || oy > range[4] || oz < range[2] || oz > range[5])
                        continue;  // outside the cells the query reads
                    m_found.push_back({o.grid_cell, o.grid_order, other});
                }
            }
        }
    }
    std::sort(m_found.begin(), m_found.end(), [](const t_found& a, const t_found& b) {
        return a.cell != b.cell ? a.cell < b.cell : a.order < b.order;
    });
    // The proposals are made after the grid walk, in sorted order, because the order of pushes can
    // decide which of two equal keys is merged first.
    for (const t_found& found : m_found) {
        t_node proposal{};
        proposal.child0 = node;
        proposal.child1 = found.node;
        proposal.flags = TREE_NODE_CANDIDATE;
        // Inserting may move the node array, so only indices and copied values are kept across
        // this call.
        const int candidate = m_nodes.InsertAfter(m_list, proposal);
        MergeBounds(candidate, node, found.node);
        Push(candidate, Radius(Node(candidate).box));
    }
}

int CTreeBuilder::EvaluateNode(int node, int mode, float radius)
{
    if (!m_grid.GetCellCount())
        return 0;  // no build is running
    if (mode & kModeSearch)
        ProposeNeighbours(node, radius, (mode & kModeHigherOnly) != 0);
    if (mode & kModeEnter)
        EnterNode(node);
    return 1;
}

int CTreeBuilder::FindCandidates(float radius)
{
    if (m_list < 0)
        return 2;
    if (!m_grid.GetCellCount())
        return 2;
    int active = 0;
    // Walking backwards from the head meets the leaves in input order, as each was inserted right
    // after the head.
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev)
        active += (Node(i).flags & (TREE_NODE_CANDIDATE | TREE_NODE_CONSUMED)) ? 0 : 1;
    // This must come before the searches, which read the grid of this radius.
    LayNearGrid(radius, active);
    int visited = 0;
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev) {
        // The searches of this loop put their proposals into the same ring, right after the head,
        // where the backward walk ends; it meets them last and skips them here.
        if (Node(i).flags & (TREE_NODE_CANDIDATE | TREE_NODE_CONSUMED))
            continue;
        if (!EvaluateNode(i, kModeSearch | kModeHigherOnly, radius))
            return 2;
        ++visited;
    }
    if (m_queue_count > 1)
        return 3;
    // Two or more nodes without a proposal are too far apart for this radius, and the caller tries
    // again with twice the reach.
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
    t_node leaf{};
    leaf.box = LeafBounds(offset);
    // In a leaf this field is an input offset, not a node index, so walks must test the leaf flag
    // before following it.
    leaf.child0 = offset;
    leaf.child1 = -1;
    leaf.flags = TREE_NODE_ACCEPTED | TREE_NODE_LEAF;
    leaf.prim_flags = LeafFlags(offset);
    const t_node& n = Node(m_nodes.InsertAfter(m_list, leaf));

    const float radius = Radius(n.box);
    const Vec3 lo = Vec3Sub(n.box.centre, n.box.half), hi = Vec3Add(n.box.centre, n.box.half);
    // The first leaf sets the minimum and the bounds outright, so nothing left from an earlier
    // build can enter them.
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
    m_nodes.Reserve(2 * count);  // the head, the leaves and, split top-down, one node fewer above them
    int32_t offset = 0;
    for (int i = 0; i < count; ++i) {
        AddLeaf(offset, i == 0);
        // Records have varying lengths, so each offset follows from the length of the record
        // before.
        offset += LeafRecordWords(records, offset);
    }
    if (count >= 2 && max_merges == -1 && size_limit < 0.0f)
        return SplitBuild(count);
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
        // The ring holds just the head and this leaf, so the leaf is the head's neighbour. No grid
        // is needed.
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
    m_grid_entries = 0;
    // Laid for twice the smallest radius because the loop doubles before its first search. With a
    // smallest radius of 0.5 both use 1.0, so the first pass keeps this grid.
    LayNearGrid(2.0f * min_radius, count);
    for (int i = m_nodes.Entry(m_list).prev; i != m_list; i = m_nodes.Entry(i).prev)
        EvaluateNode(i, kModeEnter, 0.0f);

    int last = -1, merges = 0;
    for (float radius = min_radius;;) {
        radius *= 2.0f;
        if (!std::isfinite(radius))
            break;  // non-finite input: the centres never come within reach
        const int found = FindCandidates(radius);
        // One active node is left, and it is the latest merge, since each merge takes two nodes
        // away and adds one.
        if (found == 1)
            m_root = last;
        if (found == 1 || found == 2)
            break;
        while (m_queue_count > 1) {
            const int candidate = Pop();
            t_node& c = Node(candidate);
            // The heap gives the smallest key first, so every proposal still waiting is at least
            // as large and the build can stop. A radius equal to the limit still merges.
            if (size_limit >= 0.0f && size_limit < Radius(c.box))
                return StopAtSizeLimit();
            // A merge leaves other proposals for its children in the queue; they are recognised
            // here when their turn comes. Consumed nodes are not freed, so the indices in such a
            // proposal still name the same nodes.
            if ((Node(c.child0).flags | Node(c.child1).flags) & TREE_NODE_CONSUMED) {
                m_nodes.Free(candidate);  // stale: a child was merged already
                continue;
            }
            FitToLeaves(candidate);
            Node(Node(candidate).child0).flags |= TREE_NODE_CONSUMED;
            Node(Node(candidate).child1).flags |= TREE_NODE_CONSUMED;
            // Replaces the candidate flag, without which the next pass would skip the node and it
            // could never get a parent.
            Node(candidate).flags = TREE_NODE_ACCEPTED;
            RemoveFromGrid(Node(candidate).child0);
            RemoveFromGrid(Node(candidate).child1);
            // The children are out of the grid by now, so the new node cannot be paired with them.
            // It searches in both index directions, as its neighbours may not search again in this
            // pass, and its proposals join the queue being emptied.
            EvaluateNode(candidate, kModeSearch | kModeEnter, radius);
            last = candidate;
            // The count runs up from 1, so a limit of -1 is never met.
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
    // Flags every node first and then takes the flag from each node with a parent. If A and B were
    // merged into D and C stayed alone, D clears A and B, and the roots are D and C.
    for (int i = m_nodes.Entry(m_list).next; i != m_list; i = m_nodes.Entry(i).next)
        Node(i).flags |= TREE_NODE_FOREST_ROOT;
    for (int i = m_nodes.Entry(m_list).next; i != m_list;) {
        // The next index is read before the node may be freed, as freeing takes it out of the
        // ring. Proposals must be gone before the last loop, or they would clear the flag of
        // children they never merged.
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
    // Empty grids are also what makes EvaluateNode and FindCandidates answer that no build is
    // running. The nodes are left alone, since they are the finished tree.
    m_grid.Release();
    m_near.Release();
    m_queue.reset();
    m_queue_count = 1;
    m_queue_capacity = 0;
}

void CTreeBuilder::Clear()
{
    m_nodes.Reset();
    m_list = -1;
    m_root = -1;
    // The next serialisation must count leaves again, as the counts belong to the tree being
    // dropped.
    m_leaves_counted = false;
    m_records = nullptr;
    m_triangles = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<t_walk_step>().swap(m_scratch);
}

void CTreeBuilder::Release()
{
    Clear();
    // Assigning a new list drops the array itself, where Reset in Clear keeps its room.
    m_nodes = CHyperListT<t_node>();
    std::vector<t_split_leaf>().swap(m_split_leaves);
    std::vector<t_split_range>().swap(m_split_ranges);
    std::vector<int32_t>().swap(m_split_inner);
}
