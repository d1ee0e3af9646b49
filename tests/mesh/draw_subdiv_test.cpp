// The subdivided draw mesh: its build (leaves, materials, links, the
// degenerated-triangle count, 16-bit limits), the walks (planes, the cached
// occlusion test, the hardware filter, the 1024-leaf cap), the render atoms,
// the checks, the dump and the index rewrite.
#include "mesh_base_fixture.h"

#include "mesh/render_atom.h"
#include "mesh/subdiv/cache_table.h"
#include "mesh/subdiv/subdiv_indices.h"
#include "support/mesh/draw_subdiv_fakes.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

namespace mesh_test {
namespace {

using testing::HasSubstr;
using Impl = CMeshDrawSubdivImpl;

// Exercises the subdivided draw mesh without a render device: a build from a triangle list, then
// the walks that pick visible elements from the node tree, and the operations on the finished
// index buffer. The walks append to the caller's list and write the visible box and counters into
// the request, so tests that reuse a request or list reset them in between. An element carries the
// node it came from, and the elements of a leaf come out together. This helper relies on that and
// folds each run into one entry, so a leaf emitted in two separate runs would appear twice. Fake
// occlusion maps and filters supply the answers and record what was asked.
std::vector<int> NodesOf(const std::vector<Impl::t_visible_element>& elements)
{
    std::vector<int> nodes;
    for (const auto& e : elements) {
        if (nodes.empty() || nodes.back() != e.node)
            nodes.push_back(e.node);
    }
    return nodes;
}

// The leaves in walk order (depth-first, child 0 first).
class CLeafOrder : public CMeshDrawSubdivVisitor {
public:
    // Inner nodes are passed over without being stored. Returning 1 for them as well lets the walk
    // go on to their children.
    int VisitNode(int node, int is_leaf, const Vec3&, const Vec3&, uintptr_t) override
    {
        if (is_leaf)
            m_leaves.push_back(node);
        return 1;
    }
    std::vector<int> m_leaves;
};

// This order is the reference for the capped walks: the first 1024 entries here are the leaves
// those walks must return.
std::vector<int> LeafOrder(Impl& mesh)
{
    CLeafOrder order;
    mesh.Visit(&order, 0);
    return order.m_leaves;
}

// The holder is used without a check, so the mesh must have been built with one.
std::vector<int32_t> IndexBuffer(Impl& mesh)
{
    std::vector<int32_t> indices;
    mesh.GetIndices()->ReadToList(&indices);
    return indices;
}

using DrawSubdivTest = MeshTest;

TEST_F(DrawSubdivTest, AnEmptyMeshAnswersEveryQueryAtOnce)
{
    auto mesh = MakeMeshDrawSubdiv();
    Impl::t_vis_request request;
    SetOpenPlanes(request);
    CFakeHOM hom;
    CFakeVisFilter filter;
    request.hom = &hom;
    request.filter = &filter;
    // One entry is already in the list. It has to survive, since a walk neither clears the list
    // nor adds to it when there are no nodes.
    std::vector<Impl::t_visible_element> out(1);
    for (auto walk : {&Impl::GetVisibleElements, &Impl::GetVisibleElementsOccl, &Impl::GetVisibleElementsFiltered}) {
        request.visible_min = request.visible_max = Vec3(0, 0, 0);
        EXPECT_EQ(((*mesh).*walk)(request, &out), 1);
        EXPECT_EQ(out.size(), 1u);
        // The visible box starts inside out, at 1e9 and -1e9, so that the first leaf joined to it
        // sets every side. With no leaves it stays that way, and callers can recognise an empty
        // result by min > max.
        EXPECT_EQ(request.visible_min.x, 1e9f);
        EXPECT_EQ(request.visible_max.z, -1e9f);
    }
    // Neither the occlusion map nor the filter may be asked anything when the mesh has no nodes.
    EXPECT_EQ(hom.m_tests, 0);
    EXPECT_TRUE(filter.m_asked.empty());
    CTestVertices vertices({});
    EXPECT_TRUE(mesh->CheckBoxes());
    EXPECT_TRUE(mesh->CheckTriangles(&vertices));
    std::vector<Impl::t_index_triple> triangles;
    mesh->GetTriangles(&triangles);
    EXPECT_TRUE(triangles.empty());
    EXPECT_EQ(mesh->RewriteIndices({}), 0);
    EXPECT_EQ(mesh->GetNodeCount(), 0);
    EXPECT_EQ(mesh->GetLeafCount(), 0);
    EXPECT_EQ(mesh->GetMemorySize(), 60);
}

TEST_F(DrawSubdivTest, ALargeMinimumMakesTheRootALeafWithOneAscendingElementPerMaterial)
{
    const t_test_grid grid = MakeTestGrid(4, 4, 1.0f, {5, 2, 9, 2});
    // Two separate limits stop the split at the root: a minimum of 1000 triangles against the
    // grid's 32, and a minimum size of 10 against a grid only 4 wide.
    for (const auto& [min_triangles, size] : {std::pair{1000, Vec3(0, 0, 0)}, std::pair{0, Vec3(10, 10, 10)}}) {
        auto mesh = BuildTestMesh(grid.triangles, min_triangles, size);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetNodeCount(), 1);
        ASSERT_EQ(mesh->GetElements().size(), 3u);
        const auto& e = mesh->GetElements();
        EXPECT_EQ(e[0].material, 2);
        EXPECT_EQ(e[1].material, 5);
        EXPECT_EQ(e[2].material, 9);
        // Material 2 appears twice in the list of four and so covers 8 of the 16 quads, or 16
        // triangles. They share one element although their quads are not neighbours.
        EXPECT_EQ(e[0].triangle_count, 16);
        EXPECT_EQ(e[1].triangle_count + e[2].triangle_count, 16);
        // Contiguous ranges in order; every triangle's indices inside its element's vertex range.
        EXPECT_EQ(e[0].first_index, 0);
        // The 16 triangles of the first element take 48 indices, and the next range starts right
        // behind them.
        EXPECT_EQ(e[1].first_index, 48);
        EXPECT_EQ(e[2].first_index, 48 + 3 * e[1].triangle_count);
        // Each row has five vertices. Column 1 begins at vertex 1 of the first row, and column 3
        // ends at the last of the 25 vertices, number 24.
        EXPECT_EQ(e[0].min_vertex, 1) << "material 2: the quads of columns 1 and 3";
        EXPECT_EQ(e[0].max_vertex, 24);
        EXPECT_EQ(mesh->GetTriangleCount(), 32);
        // The leaf box: the corners grown by 0.5.
        EXPECT_EQ(mesh->GetNodes()[0].min.x, -0.5f);
        EXPECT_EQ(mesh->GetNodes()[0].max.y, 4.5f);
    }
}

TEST_F(DrawSubdivTest, TheBuildCoversEveryTriangleOnceWithBoxesAndRangesThatHold)
{
    const t_test_grid grid = MakeTestGrid(8, 8, 2.0f, {0, 1, 2});
    auto mesh = BuildTestMesh(grid.triangles, 6);
    ASSERT_NE(mesh, nullptr);
    EXPECT_GT(mesh->GetLeafCount(), 4);
    EXPECT_EQ(mesh->GetNodeCount(), int(mesh->GetNodes().size()));
    EXPECT_TRUE(mesh->CheckBoxes());
    CTestVertices vertices(grid.positions);
    EXPECT_TRUE(mesh->CheckTriangles(&vertices));
    std::vector<Impl::t_index_triple> triangles;
    mesh->GetTriangles(&triangles);
    // Multisets keep duplicates, so a triangle stored twice or lost shows up. The three indices
    // are compared in their given order, so the winding must survive the build as well.
    std::multiset<std::array<int, 3>> built, given;
    for (const auto& t : triangles)
        built.insert({t.index[0], t.index[1], t.index[2]});
    for (const auto& t : grid.triangles)
        given.insert({t.index[0], t.index[1], t.index[2]});
    EXPECT_EQ(built, given);
    for (const auto& node : mesh->GetNodes()) {
        if (!node.IsLeaf()) {
            EXPECT_EQ(node.element_count, 0) << "elements on leaves only";
            continue;
        }
        // Strictly ascending materials also mean that a leaf has no two elements with the same
        // material.
        for (int i = 1; i < node.element_count; ++i)
            EXPECT_LT(mesh->GetElements()[size_t(node.first_element + i - 1)].material,
                      mesh->GetElements()[size_t(node.first_element + i)].material);
    }

    // A moved vertex leaves its leaf.
    vertices.m_positions[10].z = 3.0f;
    EXPECT_FALSE(mesh->CheckTriangles(&vertices));

    // The index rewrite of the triangles as GetTriangles gave them restores the same buffer.
    const std::vector<int32_t> before = IndexBuffer(*mesh);
    // A copy, because the rewrite works on the mesh's own elements and the old values are needed
    // for the comparison.
    const auto elements = mesh->GetElements();
    std::vector<Impl::t_triangle_record> records;
    // 99 is not a material of this grid, yet the buffer comes back the same: a record's place in
    // the list decides where its triangle goes, not its material.
    for (const auto& t : triangles)
        records.push_back({99, {t.index[0], t.index[1], t.index[2]}});
    ASSERT_EQ(mesh->RewriteIndices(records), 1);
    EXPECT_EQ(IndexBuffer(*mesh), before);
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(mesh->GetElements()[i].first_index, elements[i].first_index);
        EXPECT_EQ(mesh->GetElements()[i].min_vertex, elements[i].min_vertex);
        EXPECT_EQ(mesh->GetElements()[i].max_vertex, elements[i].max_vertex);
    }
    records.pop_back();
    // The list must hold as many records as the mesh has triangles.
    EXPECT_EQ(mesh->RewriteIndices(records), 0) << "one record short";
}

TEST_F(DrawSubdivTest, LeavesSharingAnEdgeLinkEachOtherButNotThroughAVertex)
{
    // Neighbours are found across an edge that two triangles run in opposite directions: triangle
    // 0 goes from 1 to 2 and triangle 1 from 2 to 1. Triangle 2 shares only vertex 3 with triangle
    // 1, which is not enough for a link.
    std::vector<t_test_triangle> triangles(3);
    const Vec3 p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}};
    const int corners[3][3] = {{0, 1, 2}, {1, 3, 2}, {3, 4, 5}};  // 0 and 1 share 1-2 reversed; 2 touches 1 at 3
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k) {
            triangles[size_t(t)].index[k] = corners[t][k];
            triangles[size_t(t)].corner[k] = p[corners[t][k]];
        }
    }
    auto mesh = BuildTestMesh(triangles);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLeafCount(), 3);
    // Which leaf holds which triangle: its element's first vertex index.
    std::map<int, int> leaf_of;  // triangle -> node
    for (size_t n = 0; n < mesh->GetNodes().size(); ++n) {
        const auto& node = mesh->GetNodes()[n];
        if (node.IsLeaf())
            leaf_of[mesh->GetElements()[size_t(node.first_element)].min_vertex] = int(n);
    }
    // A node's links are the link_count entries from first_link on in the array shared by all
    // leaves.
    const auto links = [&](int node) {
        const auto& n = mesh->GetNodes()[size_t(node)];
        return std::vector<uint32_t>(mesh->GetLeafLinks().begin() + n.first_link,
                                     mesh->GetLeafLinks().begin() + n.first_link + n.link_count);
    };
    const int l0 = leaf_of[0], l1 = leaf_of[1], l2 = leaf_of[3];
    EXPECT_EQ(links(l0), std::vector<uint32_t>{uint32_t(l1)});
    EXPECT_EQ(links(l1), std::vector<uint32_t>{uint32_t(l0)});
    EXPECT_TRUE(links(l2).empty());
    EXPECT_EQ(mesh->GetNodes()[0].link_count, 0u) << "inner nodes keep no links";
}

TEST_F(DrawSubdivTest, AZeroAreaTriangleIsKeptAndCounted)
{
    t_test_grid grid = MakeTestGrid(2, 1, 1.0f);
    t_test_triangle flat;
    for (int k = 0; k < 3; ++k) {
        // All three corners lie on one vertical line, at z = 0, 0.001 and 0.002, so the area is
        // zero although the points differ.
        flat.corner[k] = Vec3(0.5f, 0.5f, 0.001f * float(k));
        flat.index[k] = k + 1;
    }
    grid.triangles.push_back(flat);
    auto mesh = BuildTestMesh(grid.triangles, 100);
    ASSERT_NE(mesh, nullptr);
    const std::string lines = TakeLines();
    // The flat triangle is the last of the five given, yet it is logged as #0: the number counts
    // the degenerated triangles and is not a position in the source.
    EXPECT_THAT(lines, HasSubstr("Warning: degenerated triangle#0 <0.500,0.500,0.000>"));
    EXPECT_THAT(lines, HasSubstr("1 degenerated triangle(s) rejected"));
    // The grid gives four triangles and the flat one is the fifth, so it is reported and still
    // part of the mesh.
    EXPECT_EQ(mesh->GetTriangleCount(), 5);
}

TEST_F(DrawSubdivTest, BuildRefusesWhatDoesNotFitAndWhatCannotBegin)
{
    auto mesh = MakeMeshDrawSubdiv();
    CMeshDrawSubdivImpl::t_build_settings settings;
    t_test_grid grid = MakeTestGrid(1, 1, 1.0f);
    grid.triangles[0].index[2] = 70000;
    CTestTriangleSource wide(grid.triangles);
    // Build takes ownership of the index holder, so each attempt needs a new one.
    EXPECT_EQ(mesh->Build(&wide, std::make_unique<CMeshDrawSubdivMemIndices>(), settings), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("do not fit 16 bits"));
    CTestTriangleSource closed(MakeTestGrid(1, 1, 1.0f).triangles);
    closed.m_begin_fails = true;
    EXPECT_EQ(mesh->Build(&closed, std::make_unique<CMeshDrawSubdivMemIndices>(), settings), 0);
    CTestTriangleSource none({});
    EXPECT_EQ(mesh->Build(&none, std::make_unique<CMeshDrawSubdivMemIndices>(), settings), 0);
    // An empty source is refused only after it was begun, so the build must still end it. Equal
    // counts show that no begin is left open.
    EXPECT_EQ(none.m_begins, none.m_ends);
    // All three refusals went to the same mesh, and none of them left nodes behind.
    EXPECT_EQ(mesh->GetNodeCount(), 0);
}

TEST_F(DrawSubdivTest, ThePlanesKeepTheLeavesTheyTouchAndTheVisibleBoxIsTheirUnion)
{
    const t_test_grid grid = MakeTestGrid(16, 4, 4.0f);
    auto mesh = BuildTestMesh(grid.triangles);
    ASSERT_NE(mesh, nullptr);
    Impl::t_vis_request request;
    SetOpenPlanes(request);
    // The kept side is -x + 20 >= 0. The quads starting at x = 20 have boxes from 19.5 and are
    // still touched; those starting at 24 begin at 23.5 and drop out.
    request.planes[2][0] = -1.0f;  // x <= 20
    request.planes[2][3] = 20.0f;
    std::vector<Impl::t_visible_element> out;
    mesh->GetVisibleElements(request, &out);
    std::set<int> expected;
    Vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (int leaf : LeafOrder(*mesh)) {
        const auto& n = mesh->GetNodes()[size_t(leaf)];
        // The box's nearest side decides, so a leaf crossing the plane is kept whole, and the
        // expected union reaches beyond x = 20.
        if (n.min.x <= 20.0f) {
            expected.insert(leaf);
            lo.x = std::min(lo.x, n.min.x);
            hi.x = std::max(hi.x, n.max.x);
        }
    }
    const std::vector<int> nodes = NodesOf(out);
    EXPECT_EQ(std::set<int>(nodes.begin(), nodes.end()), expected);
    // Equal sizes mean that no leaf was returned in two separate runs, which the comparison of
    // sets alone would hide.
    EXPECT_EQ(nodes.size(), expected.size());
    // Makes sure that the plane really cut something off; otherwise a walk that ignores it would
    // pass too.
    EXPECT_LT(expected.size(), size_t(mesh->GetLeafCount()));
    EXPECT_EQ(request.visible_min.x, lo.x);
    EXPECT_EQ(request.visible_max.x, hi.x);
}

TEST_F(DrawSubdivTest, AWalkEmitsTheFirst1024VisibleLeavesInWalkOrder)
{
    const t_test_grid grid = MakeTestGrid(28, 28, 1.0f);  // 1568 single-triangle leaves
    auto mesh = BuildTestMesh(grid.triangles);
    ASSERT_NE(mesh, nullptr);
    const std::vector<int> order = LeafOrder(*mesh);
    ASSERT_EQ(order.size(), 1568u);
    Impl::t_vis_request request;
    SetOpenPlanes(request);
    std::vector<Impl::t_visible_element> out;
    out.reserve(2000);
    mesh->GetVisibleElements(request, &out);
    // The cap counts leaves and not elements, and the walk stops at the first 1024 instead of
    // choosing among all 1568.
    EXPECT_EQ(NodesOf(out), std::vector<int>(order.begin(), order.begin() + Impl::kMaxVisibleLeaves));
    // The second walk would otherwise append behind the first one's elements.
    out.clear();
    mesh->GetVisibleElementsOccl(request, &out);
    EXPECT_EQ(NodesOf(out), std::vector<int>(order.begin(), order.begin() + Impl::kMaxVisibleLeaves));
}

// The cached occlusion walk over a mesh: a fake occlusion map, a result cache and a viewer far off.
struct t_cached_walk {
    // The request points at this object's own occlusion map and cache, so it must not outlive the
    // object. The distant viewer matters because nodes close to the viewer are taken as visible
    // without a test.
    explicit t_cached_walk(Impl* walked) : mesh(walked)
    {
        SetOpenPlanes(request);
        request.hom = &hom;
        request.cache = cache.get();
        request.viewer = Vec3(100, 100, 100);
    }
    // Walks at the time with fresh counts → the visible elements found.
    size_t At(float time)
    {
        request.time = time;
        // The counters are reset on each walk, so they describe that walk alone. The cache is
        // kept, and its entries are what later walks are judged by.
        request.cache_accepted = request.occlusion_tests = 0;
        std::vector<Impl::t_visible_element> out;
        mesh->GetVisibleElements(request, &out);
        return out.size();
    }
    Impl* mesh;
    // Shared by all walks made through this object, starting empty, so the first walk has to test
    // each node it reaches.
    std::unique_ptr<CacheTable4096Owner> cache = std::make_unique<CacheTable4096Owner>();
    CFakeHOM hom;
    Impl::t_vis_request request;
};

TEST_F(DrawSubdivTest, TheCachedOcclusionTestTrustsAVisibleAnswerForItsWindowOnly)
{
    auto mesh = BuildTestMesh(MakeTestGrid(1, 1, 1.0f).triangles, 100);  // the root is the only leaf
    ASSERT_NE(mesh, nullptr);
    t_cached_walk cached(mesh.get());
    Impl::t_vis_request& request = cached.request;
    CacheTable4096Owner* cache = cached.cache.get();
    CFakeHOM& hom = cached.hom;
    // Node 0's stagger hash is 65535: a window of (1.25 - 1/2) * 0.5 + 0.25 = 0.625 after one
    // visible answer, so the age limit of 0.5 decides.
    const float window = 0.625f;
    const auto walk = [&](float time) { return cached.At(time); };
    EXPECT_EQ(walk(10.0f), 1u);
    EXPECT_EQ(request.occlusion_tests, 1);
    // At 10.495 the answer from 10.0 is still within the limit of 0.5, so it is taken from the
    // cache.
    EXPECT_EQ(walk(10.0f + std::min(window, 0.5f) * 0.99f), 1u);
    EXPECT_EQ(request.cache_accepted, 1) << "inside the window";
    EXPECT_EQ(request.occlusion_tests, 0);
    // At 10.51 the answer is too old. The age runs from the test at 10.0: had the accepted answer
    // at 10.495 renewed the entry, this walk would have used it again.
    EXPECT_EQ(walk(10.0f + std::min(window, 0.5f) + 0.01f), 1u);
    EXPECT_EQ(request.occlusion_tests, 1) << "past the window or the age limit";
    // Only real tests count here. The walk in between used the cached answer and left the number
    // alone.
    EXPECT_EQ(cache->GetTable().Find(0, 0)->payload[1], 2u) << "two visible answers in a row";
    EXPECT_EQ(cache->m_lookups, 3u);
    // The first lookup found nothing. The other two found an entry, and the one too old to be used
    // counts as a hit as well.
    EXPECT_EQ(cache->m_hits, 2u);

    // Hidden: stored with its flag and tested again by the next walk.
    hom.m_hidden_from_x = -100.0f;
    EXPECT_EQ(walk(20.0f), 0u);
    EXPECT_EQ(cache->GetTable().Find(0, 0)->payload[2], 1u);
    // Only 0.01 after the last test the node is tested again. A hidden answer is not reused the
    // way a visible one is, so a node that comes into view is not held back by the cache.
    EXPECT_EQ(walk(20.01f), 0u);
    EXPECT_EQ(request.occlusion_tests, 1);

    // A viewer within a unit of the box is never tested.
    request.viewer = Vec3(1.9f, 0.5f, 0.0f);
    // The box ends at x = 1.5, which is 0.4 from the viewer. The node counts as visible although
    // the map would still call it hidden.
    EXPECT_EQ(walk(30.0f), 1u);
    EXPECT_EQ(request.occlusion_tests, 0);
}

// Node 1's stagger, written out: x = not(1 * 2^15) + 1 = 0xFFFF8000, then the shifts, products
// and sums give h = 38682, so after one visible answer its window is
// 0.375 + (38682 / 65535 - 0.5) * 0.5 = 0.4201: accepted 0.41 after its test, tested again at 0.43,
// while its sibling (node 2, window 0.59) and the root (0.625) stay within the age limit.
TEST_F(DrawSubdivTest, ANodesCacheWindowIsStaggeredByItsIndex)
{
    auto mesh = BuildTestMesh(MakeTestGrid(1, 1, 1.0f).triangles, 1);  // the root and two leaves
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNodes().size(), 3u);
    ASSERT_EQ(mesh->GetLeafCount(), 2);
    t_cached_walk cached(mesh.get());
    cached.At(10.0f);
    // The root is tested like the leaves, so three nodes give three tests.
    EXPECT_EQ(cached.request.occlusion_tests, 3);
    cached.At(10.41f);
    EXPECT_EQ(cached.request.occlusion_tests, 0);
    EXPECT_EQ(cached.request.cache_accepted, 3);
    cached.At(10.43f);
    // After 0.43 only node 1, with its window of 0.4201, has run out. Without the stagger all
    // three nodes would be tested again in the same frame.
    EXPECT_EQ(cached.request.occlusion_tests, 1);
    EXPECT_EQ(cached.request.cache_accepted, 2);
    EXPECT_EQ(cached.cache->GetTable().Find(1, 0)->payload[1], 2u) << "node 1 was the one tested again";
    // Node 2 was accepted from the cache, so its count stays at the one answer from the first
    // walk.
    EXPECT_EQ(cached.cache->GetTable().Find(2, 0)->payload[1], 1u);
}

TEST_F(DrawSubdivTest, TheFilteredWalkSkipsNearNodesAndQueuesTheChildrenOfHiddenOnes)
{
    const t_test_grid grid = MakeTestGrid(32, 2, 4.0f);
    auto mesh = BuildTestMesh(grid.triangles, 8);
    ASSERT_NE(mesh, nullptr);
    CFakeVisFilter filter;
    Impl::t_vis_request request;
    SetOpenPlanes(request);
    request.filter = &filter;
    // The viewer stands at the left end of a strip that runs from x = 0 to 128, so both near nodes
    // and nodes well past 25 units occur.
    request.viewer = Vec3(0, 4, 0);
    std::vector<Impl::t_visible_element> out;
    mesh->GetVisibleElementsOccl(request, &out);
    // A node without an answer counts as visible, so the first frame draws the whole mesh while
    // the queries are still open.
    EXPECT_EQ(int(NodesOf(out).size()), mesh->GetLeafCount()) << "nothing answered yet: all visible";
    for (const auto& [id, tag] : filter.m_asked) {
        const auto& n = mesh->GetNodes()[id];
        EXPECT_EQ(tag, 0x20u);
        // The limits are the viewer's position plus 25: 0 + 25 in x and 4 + 25 in y. Nearer nodes
        // are never put to the filter.
        EXPECT_TRUE(n.min.x > 25.0f || n.min.y > 29.0f) << "node " << id << " lies within 25 units";
    }
    for (const auto& node : mesh->GetNodes())
        EXPECT_EQ(node.flags, 0) << "flags cleared after the call";

    // Next frame everything beyond x = 64 answers hidden: such a node queues its children.
    filter.m_hidden_from_x = 64.0f;
    filter.EndFrame();
    // The record of questions is emptied so that the loop below sees only those of the second
    // walk.
    filter.m_asked.clear();
    out.clear();
    mesh->GetVisibleElementsFiltered(request, &out);
    for (int node : NodesOf(out))
        EXPECT_LT(mesh->GetNodes()[size_t(node)].min.x, 64.0f);
    bool hidden_inner = false;
    for (const auto& [id, tag] : filter.m_asked) {
        const auto& n = mesh->GetNodes()[id];
        // Only inner nodes beyond the hidden limit matter here: a leaf has no children to queue,
        // and its child numbers are not usable as node indices.
        if (n.min.x < 64.0f || n.IsLeaf())
            continue;
        hidden_inner = true;
        // Both children must be waiting in the filter under the same tag as their parent, although
        // the walk returned nothing from below the hidden node.
        EXPECT_EQ(filter.m_pending.count({uint32_t(n.child[0]), 0x20u}), 1u);
        EXPECT_EQ(filter.m_pending.count({uint32_t(n.child[1]), 0x20u}), 1u);
    }
    // Without this the loop could skip every node and the test would pass without checking a
    // single child.
    EXPECT_TRUE(hidden_inner);
}

TEST_F(DrawSubdivTest, RenderVisibleMergesFollowingRangesIntoOneAtomTintedByTheNode)
{
    auto mesh = BuildTestMesh(MakeTestGrid(3, 1, 1.0f, {0, 1, 2}).triangles, 100);
    ASSERT_NE(mesh, nullptr);
    // The minimum of 100 keeps the six triangles in one leaf, with one element for each of the
    // three materials.
    ASSERT_EQ(mesh->GetElements().size(), 3u);
    const CEngineCore::t_system_material tint{42, nullptr};
    g_EngineCore->SetSystemMaterial(CEngineCore::SYSTEM_MATERIAL_DEBUG_TINT0, &tint);
    CRenderAtom atoms[4];
    CRenderAtomRequest list;
    list.out = atoms;
    list.capacity = 4;
    Impl::t_vis_request request;
    SetOpenPlanes(request);
    request.transform.SetIdentity();
    request.transform.m[3] = 7.0f;
    request.vertex_format = 0x112;
    request.serial = 5;
    request.atoms = &list;
    EXPECT_EQ(mesh->RenderVisible(request), 1);
    // The three index ranges follow each other without a gap and all take the node's tint instead
    // of their own materials, so a single atom covers them.
    ASSERT_EQ(list.count, 1);
    // The walk moves the list forward as it fills it: one atom was used, so three of the four
    // records are free and out points at the second.
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(list.out, atoms + 1);
    EXPECT_EQ(atoms[0].start_index, 0);
    EXPECT_EQ(atoms[0].prim_count, 6);
    EXPECT_EQ(atoms[0].min_index, 0);
    // The vertex range is the union over the merged elements: four columns by two rows of
    // vertices, 0 to 7.
    EXPECT_EQ(atoms[0].num_vertices, 8);
    EXPECT_EQ(atoms[0].shader_ref, 42u);
    EXPECT_EQ(atoms[0].vertex_format, 0x112u);
    EXPECT_EQ(atoms[0].serial, 5);
    EXPECT_EQ(atoms[0].world[3], 7.0f);
    // A leaf with more elements than free records adds nothing.
    list.capacity = 2;
    list.count = 0;
    mesh->RenderVisible(request);
    EXPECT_EQ(list.count, 0);
    // The engine core is global, so the tint is taken out again and cannot colour the atoms of
    // later tests.
    g_EngineCore->SetSystemMaterial(CEngineCore::SYSTEM_MATERIAL_DEBUG_TINT0, nullptr);
    EXPECT_EQ(g_EngineCore->GetSystemMaterial(CEngineCore::SYSTEM_MATERIAL_DEBUG_TINT0), nullptr);
}

TEST_F(DrawSubdivTest, DumpWritesANodeLineAndAMaterialLinePerElement)
{
    auto mesh = BuildTestMesh(MakeTestGrid(2, 1, 1.0f, {3, 1}).triangles, 100);
    ASSERT_NE(mesh, nullptr);
    // Drops the lines logged so far, since the comparison below is on the whole text and must see
    // only what Dump writes.
    TakeLines();
    mesh->Dump(mesh.get());
    // The number after Material# is the element's place in the leaf, not its material. Place 00 is
    // material 1, the second quad with vertices 1 to 5; place 01 is material 3, the first quad
    // with 0 to 4. idx-end is one past the last index, so 6 ends the first range and starts the
    // next.
    EXPECT_EQ(TakeLines(),
              "Node#000: 1 leaf, childs [-1, -1], 0 mat-offs, 2 num materials, 4 tris, 1 IB chunks\n"
              "Material#00: idx-start 0, idx-end 6, n_tris 2, min-vidx 1, max-vidx 5\n"
              "Material#01: idx-start 6, idx-end 12, n_tris 2, min-vidx 0, max-vidx 4\n");
}

} // namespace
} // namespace mesh_test
