// Building the subdivided draw mesh: triangle records from the source, the
// box hierarchy of CMeshDrawTreeBuilder cut where a subtree is small
// enough, per-material index ranges on the leaves, and the leaf links of
// leaves that share an edge (corners welded to a tenth of a unit).
#include "mesh/subdiv/draw_subdiv.h"

#include "mesh/subdiv/draw_tree_builder.h"
#include "mesh/tools/weld_hash.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

// Turns a triangle list into the mesh's flat arrays through a chain of local structures: triangle
// records, the builder's tree copied into flat nodes, a cut tree whose leaves hold triangle
// numbers, then nodes, elements and one index list. A triangle keeps its source number throughout,
// so that number links the builder's primitives to the records. Flatten and Cut both append a
// parent before its children, which gives the depth-first numbering the final nodes keep. Leaf
// links come last, from welded corner ids and directed edges.
constexpr float kDegenerateDistance = 0.01f;
// Added on both sides of every axis of a triangle's box, so even a flat triangle gets a box with
// volume: one lying in z = 0 spans -0.5 to 0.5 in z.
constexpr float kLeafGrowth = 0.5f;
constexpr float kWeldTolerance = 0.01f;

struct t_triangle {
    Vec3 corner[3];
    int32_t index[3];
    int32_t material;
};

// One node of the builder's tree.
struct t_flat_node {
    int triangles = 0;
    // Kept so that GatherTriangles can ask the builder for the primitive; it is read for leaves
    // only.
    int builder_node = 0;
    int child[2] = {-1, -1};
    Vec3 min, max;
};

// One node of the cut tree.
struct t_build_node {
    int child[2] = {-1, -1};
    std::vector<int> triangles;  // leaves only
    Vec3 min, max;
};

Vec3 Min(const Vec3& a, const Vec3& b) { return Vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
Vec3 Max(const Vec3& a, const Vec3& b) { return Vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }

float Distance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The build's triangles as the tree builder's primitives.
class CTriangleTreeSource : public CMeshDrawTreeSource {
public:
    explicit CTriangleTreeSource(CMeshDrawSubdivSource* source) : m_source(source) {}
    int GetPrimitiveCount() override { return m_source->GetTriangleCount(); }
    int GetPrimitiveVertexCount(int) override { return 3; }
    int GetPrimitiveVertex(int primitive, int j, Vec3* position) override
    {
        // All three corners are fetched on each call and one is returned, so j must be 0, 1 or 2.
        Vec3 p[3];
        m_source->GetTrianglePositions(primitive, &p[0], &p[1], &p[2]);
        *position = p[j];
        return 1;
    }

private:
    CMeshDrawSubdivSource* m_source;
};

// Welded vertex ids of positions: the first collected position of the same tenth-of-a-unit
// hash within the tolerance on every axis, else a new id.
class CWeldTable {
public:
    CWeldTable() { m_positions.reserve(8192); }
    int Weld(const Vec3& p)
    {
        const float xyz[3] = {p.x, p.y, p.z};
        // Only positions with the same hash are compared, and an id is the index into m_positions.
        // Two corners at x 1.000 and 1.008, otherwise equal and in one bucket, share an id; 1.000
        // and 1.020 do not.
        std::vector<int>& bucket = m_buckets[HashQuantizedVec3(xyz)];
        for (int id : bucket) {
            const Vec3& q = m_positions[size_t(id)];
            if (std::fabs(q.x - p.x) <= kWeldTolerance && std::fabs(q.y - p.y) <= kWeldTolerance &&
                std::fabs(q.z - p.z) <= kWeldTolerance)
                return id;
        }
        m_positions.push_back(p);
        bucket.push_back(int(m_positions.size()) - 1);
        return bucket.back();
    }

private:
    std::vector<Vec3> m_positions;
    std::unordered_map<uint32_t, std::vector<int>> m_buckets;
};

struct t_edge {
    int a, b, node;
};

// The builder's tree below `node` as flat nodes → the index of node's flat node.
int Flatten(const CMeshDrawTreeBuilder& builder, int node, const std::vector<t_triangle>& triangles,
            std::vector<t_flat_node>* flat)
{
    const int index = int(flat->size());
    flat->push_back({});
    flat->back().builder_node = node;
    const int children = builder.GetChildCount(node);
    if (children == 0) {
        const t_triangle& t = triangles[size_t(builder.GetPrimitive(node))];
        Vec3 lo = t.corner[0], hi = t.corner[0];
        for (const Vec3& c : t.corner)
            lo = Min(lo, c), hi = Max(hi, c);
        const Vec3 grow(kLeafGrowth, kLeafGrowth, kLeafGrowth);
        t_flat_node& f = (*flat)[size_t(index)];
        f.triangles = 1;
        f.min = Vec3(lo.x - grow.x, lo.y - grow.y, lo.z - grow.z);
        f.max = Vec3(hi.x + grow.x, hi.y + grow.y, hi.z + grow.z);
        return index;
    }
    int child[2];
    for (int i = 0; i < 2; ++i)
        child[i] = Flatten(builder, builder.GetChild(node, i), triangles, flat);
    // The reference is taken only after both recursive calls, because their push_back may move the
    // vector's storage. Until then the node is known by its index.
    t_flat_node& f = (*flat)[size_t(index)];
    const t_flat_node& c0 = (*flat)[size_t(child[0])];
    const t_flat_node& c1 = (*flat)[size_t(child[1])];
    f.child[0] = child[0];
    f.child[1] = child[1];
    f.triangles = c0.triangles + c1.triangles;
    f.min = Min(c0.min, c1.min);
    f.max = Max(c0.max, c1.max);
    return index;
}

// The triangles of every builder leaf below the flat node, child 0 first.
void GatherTriangles(const CMeshDrawTreeBuilder& builder, const std::vector<t_flat_node>& flat, int node,
                     std::vector<int>* out)
{
    const t_flat_node& f = flat[size_t(node)];
    if (f.child[0] < 0) {
        out->push_back(builder.GetPrimitive(f.builder_node));
        return;
    }
    GatherTriangles(builder, flat, f.child[0], out);
    GatherTriangles(builder, flat, f.child[1], out);
}

// The cut tree below the flat node → the index of its build node.
int Cut(const CMeshDrawTreeBuilder& builder, const std::vector<t_flat_node>& flat, int node,
        const CMeshDrawSubdivImpl::t_build_settings& settings, std::vector<t_build_node>* out)
{
    const t_flat_node& f = flat[size_t(node)];
    const int index = int(out->size());
    out->push_back({});
    const bool small = settings.min_size.x >= f.max.x - f.min.x && settings.min_size.y >= f.max.y - f.min.y &&
                       settings.min_size.z >= f.max.z - f.min.z;
    // With min_triangles 8, a subtree of 7 becomes one leaf, while one of 8 is split further
    // unless its box is small. The box must fit on all three axes, and since it includes the leaf
    // growth it is at least 1 unit wide on each; a smaller min_size on any axis therefore never
    // stops the cut.
    if (f.child[0] < 0 || f.triangles < settings.min_triangles || small) {
        std::vector<int> triangles;
        GatherTriangles(builder, flat, node, &triangles);
        t_build_node& b = (*out)[size_t(index)];
        b.triangles = std::move(triangles);
        b.min = f.min;
        b.max = f.max;
        return index;
    }
    const int c0 = Cut(builder, flat, f.child[0], settings, out);
    const int c1 = Cut(builder, flat, f.child[1], settings, out);
    // Looked up by index after the recursion, for the same reason as in Flatten: the vector has
    // grown meanwhile.
    t_build_node& b = (*out)[size_t(index)];
    b.child[0] = c0;
    b.child[1] = c1;
    // The union of the children's boxes.
    b.min = Min((*out)[size_t(c0)].min, (*out)[size_t(c1)].min);
    b.max = Max((*out)[size_t(c0)].max, (*out)[size_t(c1)].max);
    return index;
}

// The depth of the cut tree below the node.
int Depth(const std::vector<t_build_node>& nodes, int node)
{
    const t_build_node& b = nodes[size_t(node)];
    // A leaf counts as one level, so a tree of a single leaf has depth 1.
    if (b.child[0] < 0)
        return 1;
    return 1 + std::max(Depth(nodes, b.child[0]), Depth(nodes, b.child[1]));
}

} // namespace

// Reads the source in two Begin and End passes, one for the records and one for the box tree, and
// works in locals until the holder has accepted the indices. A refusal after the first Begin
// therefore leaves the members untouched. The holder is passed by value, so a failed build also
// destroys it.
int CMeshDrawSubdivImpl::Build(CMeshDrawSubdivSource* source, std::unique_ptr<CMeshDrawSubdivIndices> holder,
                               const t_build_settings& settings)
{
    // 1. The triangle records.
    if (!source->Begin()) {
        Error("CMeshDrawSubdivImpl::Build: the triangle source cannot begin");
        Clear();
        return 0;
    }
    source->Prepare();
    const int count = std::max(source->GetTriangleCount(), 0);
    std::vector<t_triangle> triangles(static_cast<size_t>(count));
    int degenerated = 0;
    bool indices_fit = true;
    for (int i = 0; i < count; ++i) {
        t_triangle& t = triangles[size_t(i)];
        source->GetTriangleIndices(i, &t.index[0], &t.index[1], &t.index[2]);
        source->GetTrianglePositions(i, &t.corner[0], &t.corner[1], &t.corner[2]);
        t.material = source->GetTriangleMaterial(i);
        // The result is only collected here; the refusal waits until after the loop so that End is
        // called first.
        for (int32_t v : t.index)
            indices_fit = indices_fit && v >= 0 && v <= kMaxVertexIndex;
        if (t.index[0] == t.index[1] || t.index[1] == t.index[2] || t.index[0] == t.index[2])
            Error("Warning: degenerated triangle <%d,%d,%d>", t.index[0], t.index[1], t.index[2]);
        if (Distance(t.corner[1], t.corner[0]) < kDegenerateDistance &&
            Distance(t.corner[2], t.corner[0]) < kDegenerateDistance) {
            // Logs the first such triangle and then every hundredth, numbers 0, 100, 200, to keep
            // bad input from flooding the log.
            if (degenerated % 100 == 0)
                Error("Warning: degenerated triangle#%d <%.3f,%.3f,%.3f> <%.3f,%.3f,%.3f> <%.3f,%.3f,%.3f>", degenerated,
                      double(t.corner[0].x), double(t.corner[0].y), double(t.corner[0].z), double(t.corner[1].x),
                      double(t.corner[1].y), double(t.corner[1].z), double(t.corner[2].x), double(t.corner[2].y),
                      double(t.corner[2].z));
            ++degenerated;
        }
    }
    source->End();
    if (degenerated)
        Log("%d degenerated triangle(s) rejected", degenerated);
    if (!indices_fit) {
        Error("CMeshDrawSubdivImpl::Build: vertex indices outside 0-%d do not fit 16 bits", kMaxVertexIndex);
        return 0;
    }

    // 2. The box hierarchy.
    if (!source->Begin()) {
        Error("CMeshDrawSubdivImpl::Build: the triangle source cannot begin");
        return 0;
    }
    auto builder = std::make_unique<CMeshDrawTreeBuilder>();
    CTriangleTreeSource primitives(source);
    if (!builder->Build(&primitives)) {
        source->End();
        Error("CMeshDrawSubdivImpl::Build: no box tree over %d triangles", count);
        return 0;
    }

    // 3-5. Flatten, cut, boxes.
    std::vector<t_flat_node> flat;
    flat.reserve(4096);
    Flatten(*builder, builder->GetRoot(), triangles, &flat);
    std::vector<t_build_node> nodes;
    Cut(*builder, flat, 0, settings, &nodes);
    source->End();
    // The builder can go now, because the cut leaves hold their own triangle lists and boxes.
    builder.reset();
    // Checked before any index is narrowed: with at most 32767 nodes the highest index is 32766,
    // which fits int16_t. The depth limit matches the one ValidateTree applies to loaded trees.
    if (nodes.size() > size_t(kMaxCount) || Depth(nodes, 0) > kMaxDepth) {
        Error("CMeshDrawSubdivImpl::Build: %zu nodes (at most %d, %d deep) do not fit 16-bit links", nodes.size(),
              kMaxCount, kMaxDepth);
        return 0;
    }

    // 6. Nodes in depth-first order, elements and edges of the leaves. The cut tree is already
    // numbered depth-first from the root, child 0 first.
    std::vector<t_element> elements;
    std::vector<t_node> out_nodes(nodes.size());
    std::vector<int32_t> index_list;
    std::vector<t_edge> edges;
    CWeldTable weld;
    for (size_t n = 0; n < nodes.size(); ++n) {
        const t_build_node& b = nodes[n];
        t_node& node = out_nodes[n];
        node.min = b.min;
        node.max = b.max;
        node.child[0] = int16_t(b.child[0]);
        node.child[1] = int16_t(b.child[1]);
        if (b.child[0] >= 0)
            continue;
        std::vector<int> order = b.triangles;
        // Sorting brings equal materials together so that each becomes one element, and the stable
        // sort keeps the gathered order within a material. In the first leaf, materials 2, 0, 2
        // give an element for material 0 at index 0 with one triangle and one for material 2 at
        // index 3 with two.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            return triangles[size_t(x)].material < triangles[size_t(y)].material;
        });
        const size_t first_element = elements.size();
        for (size_t i = 0; i < order.size();) {
            t_element e;
            e.material = triangles[size_t(order[i])].material;
            e.first_index = int32_t(index_list.size());
            // The starting values are the reverse of the valid range, so the first vertex replaces
            // both. Each element gets at least one triangle, because the inner loop starts on the
            // triangle whose material it took.
            e.min_vertex = kMaxVertexIndex;
            e.max_vertex = 0;
            for (; i < order.size() && triangles[size_t(order[i])].material == e.material; ++i) {
                for (int32_t v : triangles[size_t(order[i])].index) {
                    index_list.push_back(v);
                    e.min_vertex = std::min(e.min_vertex, v);
                    e.max_vertex = std::max(e.max_vertex, v);
                }
                ++e.triangle_count;
            }
            elements.push_back(e);
        }
        // Must come before the two narrowing casts below, which would otherwise change the values.
        if (elements.size() > size_t(kMaxCount)) {
            Error("CMeshDrawSubdivImpl::Build: more than %d elements do not fit 16-bit links", kMaxCount);
            return 0;
        }
        node.first_element = int16_t(first_element);
        node.element_count = int16_t(elements.size() - first_element);
        for (int t : b.triangles) {
            int id[3];
            for (int k = 0; k < 3; ++k)
                id[k] = weld.Weld(triangles[size_t(t)].corner[k]);
            // Edges keep their direction: corners with ids 5, 9, 7 give 5 to 9, 9 to 7 and 7 to 5.
            // Step 8 relies on this, as two triangles wound the same way run along a shared edge
            // in opposite directions.
            for (int k = 0; k < 3; ++k)
                edges.push_back({id[k], id[(k + 1) % 3], int(n)});
        }
    }

    // 7. The indices.
    if (!holder->CreateFromList(index_list)) {
        Error("CMeshDrawSubdivImpl::Build: the index holder refused %zu indices", index_list.size());
        return 0;
    }
    // From here on nothing can refuse the build, so the members are replaced together.
    m_elements = std::move(elements);
    m_nodes = std::move(out_nodes);
    m_indices = std::move(holder);
    m_index_count = int(index_list.size());

    // 8. Leaf links: the leaves holding an edge in the opposite direction.
    std::map<std::pair<int, int>, std::vector<int>> by_edge;
    for (const t_edge& e : edges)
        by_edge[{e.a, e.b}].push_back(e.node);
    std::vector<std::vector<int>> neighbours(m_nodes.size());
    for (const t_edge& e : edges) {
        // If leaf 3 holds 5 to 9 and leaf 4 holds 9 to 5, each finds the other when its own edge
        // comes up, so the links go both ways. An edge whose reverse nobody holds is a border and
        // adds nothing.
        const auto found = by_edge.find({e.b, e.a});
        if (found == by_edge.end())
            continue;
        for (int other : found->second) {
            if (other != e.node)
                neighbours[size_t(e.node)].push_back(other);
        }
    }
    m_links.clear();
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        if (!m_nodes[n].IsLeaf())
            continue;
        std::vector<int>& list = neighbours[n];
        // Leaves that share several edges meet more than once; unique removes only adjacent
        // duplicates, so the list has to be sorted first.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        // The lists are laid end to end in node order: a first leaf with 2 neighbours takes
        // entries 0 and 1, and the next leaf starts at 2. Inner nodes keep a link count of 0.
        m_nodes[n].first_link = uint32_t(m_links.size());
        m_nodes[n].link_count = uint32_t(list.size());
        m_links.insert(m_links.end(), list.begin(), list.end());
    }
    return 1;
}
