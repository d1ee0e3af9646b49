// Welds, adjacency, islands, connected sets and shadow edges of the mesh tools.
#include "mesh/tools/triangle_adjacency.h"
#include "mesh/mesh_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using t_tolerances = CMeshTools::t_weld_tolerances;

// Returns one welded vertex number per triangle corner, three to a triangle. Equal numbers mean
// the corners were welded.
std::vector<uint32_t> WeldedCorners(const t_test_mesh& mesh, uint32_t weld_flags, const t_tolerances& tolerances)
{
    CMeshTools tools;
    EXPECT_EQ(mesh.Set(tools), 1);
    std::vector<uint32_t> corners;
    EXPECT_EQ(tools.WeldIndices32(&corners, weld_flags, tolerances), 1);
    return corners;
}

// A pair welds when it shares a cell and every compared element is within tolerance. So 0.980 and
// 0.985 stay apart although 0.005 is below the 0.01 allowed, and 0.5 and 0.52 stay apart although
// they share a cell. The flags pick the elements compared, and texture set 4 is ignored even when
// picked.
TEST(MeshWeld, PairsOfVerticesWeldOrStayApartByTheSelectedElements)
{
    const float red = ColourWord(0xFFFF0000u), blue = ColourWord(0xFF0000FFu);
    const struct {
        const char* name;
        uint32_t format;
        std::vector<float> a, b, far1, far2;
        uint32_t weld_flags;
        bool weld;
    } cases[] = {
        {"0.999 and 1.001 share cell 1", FVF_XYZ, {0.999f, 0, 0}, {1.001f, 0, 0}, {9, 0, 0}, {0, 9, 0}, FVF_XYZ, true},
        {"0.980 (cell 0) and 0.985 (cell 1)", FVF_XYZ, {0.980f, 0, 0}, {0.985f, 0, 0}, {9, 0, 0}, {0, 9, 0}, FVF_XYZ,
         false},
        {"too far apart in one cell", FVF_XYZ, {0.5f, 0, 0}, {0.52f, 0, 0}, {9, 0, 0}, {0, 9, 0}, FVF_XYZ, false},
        {"texture set 4 never decides", FVF_XYZ | FVF_UV4, {1, 1, 1, 0, 0}, {1, 1, 1, 0.5f, 0.5f},
         {9, 0, 0, 0, 0}, {0, 9, 0, 0, 0}, FVF_XYZ | FVF_UV4 | FVF_UV7, true},
        {"texture set 3 does", FVF_XYZ | FVF_UV3, {1, 1, 1, 0, 0}, {1, 1, 1, 0.5f, 0}, {9, 0, 0, 0, 0},
         {0, 9, 0, 0, 0}, FVF_XYZ | FVF_UV3, false},
        {"colours compare exactly", FVF_XYZ | FVF_DIFFUSE, {1, 1, 1, red}, {1, 1, 1, blue}, {9, 0, 0, red},
         {0, 9, 0, red}, FVF_XYZ | FVF_DIFFUSE, false},
        {"unselected colours do not", FVF_XYZ | FVF_DIFFUSE, {1, 1, 1, red}, {1, 1, 1, blue}, {9, 0, 0, red},
         {0, 9, 0, red}, FVF_XYZ, true},
        {"normals within their tolerance", FVF_XYZ | FVF_NORMAL, {1, 1, 1, 0, 0, 1}, {1, 1, 1, 0, 0.0005f, 1},
         {9, 0, 0, 0, 0, 1}, {0, 9, 0, 0, 0, 1}, FVF_XYZ | FVF_NORMAL, true},
    };
    const t_tolerances tolerances{0.01f, 0.001f, 0.001f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t_test_mesh mesh;
        mesh.format = c.format;
        for (const auto* v : {&c.a, &c.b, &c.far1, &c.far2})
            mesh.words.insert(mesh.words.end(), v->begin(), v->end());
        // The vertices are a, b, far1, far2 in that order, so a is corner 0 and b is corner 3. The
        // far vertices keep both triangles from collapsing when a and b weld.
        mesh.indices = {0, 2, 3, 1, 3, 2};
        const std::vector<uint32_t> corners = WeldedCorners(mesh, c.weld_flags, tolerances);
        ASSERT_EQ(corners.size(), 6u);
        EXPECT_EQ(corners[0] == corners[3], c.weld);
        // Both corners name far1, so they must agree in every case.
        EXPECT_EQ(corners[1], corners[5]);
    }
}

TEST(MeshWeld, WeldedVerticesComeOutInBucketOrder)
{
    // First use (1,0,0), (2,0,0), (0,0,0), (-1,0,0); buckets 1589, 704, 0, and 1589 again for
    // (-1,0,0), which is newer in its chain and so comes first.
    const t_test_mesh mesh = PositionMesh({{1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {-1, 0, 0}}, {0, 1, 2, 2, 1, 3});
    CMeshTools tools;
    ASSERT_EQ(mesh.Set(tools), 1);
    std::vector<Vec3> positions;
    std::vector<uint32_t> corners;
    ASSERT_EQ(tools.WeldPositions(&positions, &corners, 0.01f), 1);
    ASSERT_EQ(positions.size(), 4u);
    // Bucket 0 holds x = 0, bucket 704 holds x = 2, and bucket 1589 holds -1 before 1. The last
    // two share a bucket but not a position, so they remain separate vertices.
    const float expected_x[4] = {0, 2, -1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(positions[size_t(i)].x, expected_x[i]) << i;
    // Input vertices 0, 1, 2, 3 became 3, 1, 0, 2, which turns the corners 0 1 2 2 1 3 into this
    // list.
    EXPECT_EQ(corners, (std::vector<uint32_t>{3, 1, 0, 0, 1, 2}));

    // The vertex weld numbers alike and converts the unique vertices to the weld format.
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> vertex_corners;
    ASSERT_EQ(tools.WeldVertices(&vertices, &vertex_corners, FVF_XYZ | FVF_NORMAL, 0.01f, 0.001f, 0.001f), 1);
    EXPECT_EQ(vertex_corners, corners);
    ASSERT_EQ(vertices.size(), 4u * 24u);
    float last[6];
    // Vertex 3 of the output is the one at x = 1; a vertex of this format takes 24 bytes.
    std::memcpy(last, vertices.data() + 3 * 24, 24);
    EXPECT_EQ(last[0], 1.0f);
    EXPECT_EQ(last[3], 0.0f);  // the normal the mesh lacks is zero

    std::vector<uint16_t> subset;
    // Triangle 1 has the corners x = 0, 2, -1. The subset is numbered on its own, again in bucket
    // order, which here gives 0, 1, 2.
    ASSERT_EQ(tools.WeldTriangleSubset16({1}, &subset, FVF_XYZ, {0.01f, 0, 0}), 1);
    EXPECT_EQ(subset, (std::vector<uint16_t>{0, 1, 2}));
    testing::internal::CaptureStderr();
    // The mesh has triangles 0 and 1, so 2 is the first number out of range. The call fails and
    // leaves the earlier three corners in the output.
    EXPECT_EQ(tools.WeldTriangleSubset16({2}, &subset, FVF_XYZ, {0.01f, 0, 0}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("triangle 2"), std::string::npos);
    EXPECT_EQ(subset.size(), 3u);
}

TEST(MeshWeld, AViewWithACornerPastTheVerticesIsRefused)
{
    t_test_mesh mesh = PositionMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3});
    CMeshTools tools;
    // Capturing starts before Set because the log must show both lines: the refused view and the
    // weld that then finds no mesh.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mesh.Set(tools), 0);
    EXPECT_FALSE(tools.HasMesh());
    std::vector<Vec3> positions;
    std::vector<uint32_t> corners;
    EXPECT_EQ(tools.WeldPositions(&positions, &corners, 0.01f), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("names vertex 3 of 3"), std::string::npos) << log;
    EXPECT_NE(log.find("no mesh is set"), std::string::npos) << log;
}

// Entry 3 * t + e is the triangle across edge e of triangle t, or -1 for an open edge. The
// relation need not be mutual: with three faces on an edge, triangle 0 names 2, while 1 and 2 both
// name 0.
TEST(MeshAdjacency, OpenEdgesAndTheNeighbourOfAThreeFaceEdge)
{
    const struct {
        const char* name;
        t_test_mesh mesh;
        int open_edges;
        std::vector<int32_t> adjacency;  // empty: not checked
    } cases[] = {
        {"closed box", ClosedBox(), 0, {}},
        {"single triangle", PositionMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), 3, {-1, -1, -1}},
        {"three faces on one edge: the highest reverse triangle", ThreeFacesOnOneEdge(), 6,
         {2, -1, -1, 0, -1, -1, 0, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> adjacency;
        int open = -1;
        ASSERT_EQ(BuildTriangleAdjacency16(&adjacency, c.mesh.indices.data(), int(c.mesh.indices.size() / 3), &open),
                  1);
        EXPECT_EQ(open, c.open_edges);
        EXPECT_EQ(int(std::count(adjacency.begin(), adjacency.end(), -1)), c.open_edges);
        if (!c.adjacency.empty()) {
            EXPECT_EQ(adjacency, c.adjacency);
        }

        // The 32-bit build must agree entry for entry, and it accepts null in place of the
        // open-edge count.
        const std::vector<uint32_t> wide(c.mesh.indices.begin(), c.mesh.indices.end());
        std::vector<int32_t> adjacency32;
        ASSERT_EQ(BuildTriangleAdjacency32(&adjacency32, wide.data(), int(wide.size() / 3), nullptr), 1);
        EXPECT_EQ(adjacency32, adjacency);
    }
}

TEST(MeshAdjacency, WeldedAdjacencyClosesABoxWhoseFacesHaveTheirOwnCorners)
{
    // Every triangle of the box with corners of its own: only the weld joins them.
    const t_test_mesh box = ClosedBox();
    t_test_mesh split;
    for (uint16_t index : box.indices) {
        const float* p = &box.words[size_t(index) * 3];
        // Each corner is moved in x by 0, 0.001 or 0.002, well within the 0.01 weld, so closing
        // the box takes a tolerance and not just equal positions.
        split.indices.push_back(split.Add({p[0] + 0.001f * float(split.VertexCount() % 3), p[1], p[2]}));
    }
    CMeshTools tools;
    ASSERT_EQ(split.Set(tools), 1);
    std::vector<int32_t> adjacency;
    int open = -1;
    ASSERT_EQ(tools.BuildWeldedAdjacency(&adjacency, FVF_XYZ, &open, 0.01f), 1);
    EXPECT_EQ(open, 0);
    ASSERT_EQ(BuildTriangleAdjacency16(&adjacency, split.indices.data(), 12, &open), 1);
    // By index no two triangles share a vertex, so all 12 * 3 edges are open.
    EXPECT_EQ(open, 36);
}

TEST(MeshIslands, SeparateQuadsComeOutIslandByIsland)
{
    // Quad A (triangles 0 and 2) and quad B (triangles 1 and 3), interleaved.
    const std::vector<uint16_t> indices = {0, 1, 2, 4, 5, 6, 0, 2, 3, 4, 6, 7};
    std::vector<uint16_t> out;
    std::vector<int32_t> sizes;
    ASSERT_EQ(SplitTriangleIslands(indices.data(), int(indices.size()), &out, &sizes), 1);
    // Each island's triangles follow one another, beginning with the island that holds triangle 0.
    // The sizes count triangles, whereas the input length counts indices.
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(sizes, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(SplitTriangleIslands(indices.data(), 0, &out, &sizes), 0);

    CMeshTools tools;
    const std::vector<uint32_t> wide(indices.begin(), indices.end());
    std::vector<int32_t> connected;
    ASSERT_EQ(tools.GetConnectedTriangles(wide.data(), int(wide.size()), &connected, 0), 1);
    EXPECT_EQ(connected, (std::vector<int32_t>{0, 2}));
    // Three indices are the first triangle alone.
    ASSERT_EQ(tools.GetConnectedTriangles(wide.data(), 3, &connected, 0), 1);
    EXPECT_TRUE(connected.empty());  // a lone triangle has no neighbour, so not even itself
}

TEST(MeshIslands, TheFloodFollowsNeighboursInEdgeOrderDepthFirst)
{
    // A fan around vertex 0 whose triangles are listed out of order: 0 -> its edge-2 neighbour first.
    const std::vector<uint16_t> indices = {0, 2, 3, 0, 4, 5, 0, 1, 2, 0, 3, 4};
    std::vector<uint16_t> out;
    std::vector<int32_t> sizes;
    ASSERT_EQ(SplitTriangleIslands(indices.data(), int(indices.size()), &out, &sizes), 1);
    // Triangle 0 (0,2,3): edge 0 (0->2) meets triangle 2, edge 1 (2->3) nothing, edge 2 (3->0) triangle 3;
    // triangle 2 leads nowhere new, triangle 3 (0,3,4) leads to triangle 1 by its edge 2 (4->0).
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 2, 3, 0, 1, 2, 0, 3, 4, 0, 4, 5}));
    EXPECT_EQ(sizes, (std::vector<int32_t>{4}));
}

// Each edge takes four integers: from vertex, to vertex, its own face, and the face it is paired
// with or -1. The counts start at -1 so that a build that does not set them is noticed.
struct t_shadow_edges {
    std::vector<int32_t> edges;
    std::vector<Vec3> positions, normals;
    std::vector<uint16_t> indices;
    int zero = -1, degenerate = -1;
};

t_shadow_edges ShadowEdges(const t_test_mesh& mesh)
{
    CMeshTools tools;
    EXPECT_EQ(mesh.Set(tools), 1);
    t_shadow_edges out;
    EXPECT_EQ(tools.BuildShadowEdges(&out.edges, &out.positions, &out.normals, &out.indices, FVF_XYZ, &out.zero,
                                     &out.degenerate),
              1);
    return out;
}

// Edges are directed and each triangle lists its own, so the box gives 12 * 3 = 36 records and
// every shared edge appears twice. With no edge dropped, triangle t's edge e is record 3 * t + e.
TEST(MeshShadowEdges, EdgesPairWithTheMostCoplanarReverseEdge)
{
    const t_shadow_edges box = ShadowEdges(ClosedBox());
    ASSERT_EQ(box.edges.size(), 4u * 36u);
    EXPECT_EQ(box.zero, 0);
    EXPECT_EQ(box.degenerate, 0);
    for (size_t e = 0; e < 36; ++e)
        EXPECT_GE(box.edges[4 * e + 3], 0) << e;

    // Triangle 0's edge 0->1 pairs with the coplanar triangle 1, not with triangle 2 (which the
    // adjacency picks); triangle 2's edge stays open.
    const t_shadow_edges three = ShadowEdges(ThreeFacesOnOneEdge());
    ASSERT_EQ(three.edges.size(), 4u * 9u);
    EXPECT_EQ(three.edges[3], 1);
    EXPECT_EQ(three.edges[2 * 4 + 2], 0);  // face of edge 2
    EXPECT_EQ(three.edges[3 * 4 + 3], 0);
    // Record 6 is triangle 2's edge 1->0. Its reverse is already paired with triangle 1, so it
    // stays open.
    EXPECT_EQ(three.edges[6 * 4 + 3], -1);
    EXPECT_EQ(three.edges[0], three.edges[3 * 4 + 1]);  // from of 0->1 is to of 1->0
    // Triangle 0 lies in the plane z = 0; the sign is left open, as only the direction of the line
    // matters here.
    EXPECT_FLOAT_EQ(std::fabs(three.normals[0].z), 1.0f);
    EXPECT_EQ(three.positions.size(), 5u);
}

// The first two corners are 0.005 apart and weld, leaving two positions. Edge 0->1 then has equal
// ends, is counted as degenerate and is left out, so two records of four integers remain.
TEST(MeshShadowEdges, CornersWeldedTogetherMakeDegenerateEdges)
{
    const t_shadow_edges out = ShadowEdges(PositionMesh({{0, 0, 0}, {0.005f, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    EXPECT_EQ(out.degenerate, 1);
    EXPECT_EQ(out.positions.size(), 2u);
    EXPECT_EQ(out.indices[0], out.indices[1]);
    ASSERT_EQ(out.edges.size(), 8u);
    EXPECT_EQ(out.edges[0], out.indices[1]);  // the first edge kept runs from corner 1
}

TEST(MeshShadowEdges, MoreReverseEdgesThanTheLimitAreCutWithOneLine)
{
    // Triangle 0 holds 0->1; triangles 1..8193 hold 1->0 with their third corner turned ever further
    // out of triangle 0's plane. Triangle 1, the most coplanar, is the oldest in the chain and
    // falls beyond the first 8192 candidates, so triangle 2 pairs.
    const int reverse = CMeshTools::kMaxReverseEdges + 1;
    t_test_mesh mesh = PositionMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {0, 1, 2});
    for (int i = 1; i <= reverse; ++i) {
        // The angle runs from 0 to just under pi. The square root makes the first steps wide:
        // triangle 2 is already turned by about 0.035 radians, so its normal differs clearly from
        // triangle 1's. At radius 200 neighbouring corners stay at least about 0.038 apart.
        const double angle = 3.14159265358979 * std::sqrt(double(i - 1) / (reverse + 1));
        const uint16_t v = mesh.Add({0.5f, float(-200.0 * std::cos(angle)), float(200.0 * std::sin(angle))});
        mesh.Triangle(1, 0, v);
    }
    testing::internal::CaptureStderr();
    const t_shadow_edges out = ShadowEdges(mesh);
    const std::string log = testing::internal::GetCapturedStderr();
    // The 8193 turned corners and the first triangle's three: none has welded.
    EXPECT_EQ(out.positions.size(), size_t(reverse + 3));
    EXPECT_EQ(out.edges[3], 2);
    // Record 3 * t is the first edge of triangle t. Triangle 2 is paired back with 0, while
    // triangle 1, cut from the candidates, stays open.
    EXPECT_EQ(out.edges[(3 * 2) * 4 + 3], 0);
    EXPECT_EQ(out.edges[(3 * 1) * 4 + 3], -1);
    EXPECT_NE(log.find("has 8193 reverse edges; the first 8192 are considered"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

} // namespace
