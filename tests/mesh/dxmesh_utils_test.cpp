// The D3DX mesh utilities: optimising a mesh keeps what each triangle draws,
// ignoring the vertices leaves the vertex array as it was, the remap variant
// hands the caller a new array, and without a Direct3D device nothing changes.
#include "device_mesh_fixture.h"

#include "mesh/tools/dxmesh_utils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mesh_test {
namespace {

// An n x n grid of positions with its triangles row by row.
t_test_mesh PositionGrid(int n)
{
    t_test_mesh mesh;
    // Vertices are added row by row, so point (x, z) gets index z * (n + 1) + x; the triangles
    // below rely on that order.
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            mesh.Add({float(x), 0, float(z)});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // a and b are the cell's corners in row z, c and d those in row z + 1. With n = 8,
            // cell x = 0, z = 1 gives a = 9, b = 10, c = 18, d = 19.
            const auto a = uint16_t(z * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                       d = uint16_t(c + 1);
            mesh.Triangle(a, c, b);
            mesh.Triangle(b, c, d);
        }
    return mesh;
}

// Each corner's position (x * 100 + z), triangle by triangle.
std::vector<float> Corners(const std::vector<float>& words, const std::vector<uint16_t>& indices)
{
    std::vector<float> corners;
    // The key names a corner by its place, whatever its vertex number: (3, 5) becomes 305. Keys
    // stay distinct as long as z is a whole number below 100.
    for (uint16_t index : indices)
        corners.push_back(words[index * 3u] * 100 + words[index * 3u + 2]);
    return corners;
}

// Only the order of the triangles is dropped. The three corners of each keep theirs, so a triangle
// with swapped or rotated corners no longer matches.
std::vector<std::vector<float>> SortedTriangles(const std::vector<float>& corners)
{
    std::vector<std::vector<float>> triangles;
    for (size_t i = 0; i < corners.size(); i += 3)
        triangles.push_back({corners[i], corners[i + 1], corners[i + 2]});
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

TEST_F(DeviceMeshTest, OptimisingBuffersKeepsEveryTriangleAndIgnoringVerticesKeepsTheArray)
{
    const t_test_mesh grid = PositionGrid(8);
    const auto before = SortedTriangles(Corners(grid.words, grid.indices));
    for (int ignore : {0, 1}) {
        // The call works in place, so each pass needs a fresh copy of the grid.
        t_test_mesh mesh = grid;
        ASSERT_EQ(DxOptimizeBuffers(mesh.words.data(), FVF_XYZ, mesh.VertexCount(), mesh.indices.data(),
                                    int(mesh.indices.size()), ignore),
                  1);
        // Without this check, a call that changed nothing would still pass the triangle
        // comparison.
        EXPECT_NE(mesh.indices, grid.indices) << ignore;
        EXPECT_EQ(mesh.words == grid.words, ignore == 1);
        EXPECT_EQ(SortedTriangles(Corners(mesh.words, mesh.indices)), before) << ignore;
    }
}

TEST_F(DeviceMeshTest, TheRemapVariantGivesTheCallerANewArray)
{
    t_test_mesh mesh = PositionGrid(4);
    const t_test_mesh source = mesh;
    std::vector<uint8_t> vertices;
    int count = 0;
    std::vector<uint32_t> face_remap, vertex_remap;
    ASSERT_EQ(DxOptimizeBuffersRemap(mesh.words.data(), FVF_XYZ, mesh.VertexCount(), &vertices, &count,
                                     mesh.indices.data(), int(mesh.indices.size()), nullptr, 0, &face_remap,
                                     &vertex_remap),
              1);
    EXPECT_EQ(mesh.words, source.words);  // the caller's vertices stay
    // Each of the 25 grid points belongs to some triangle, so no vertex may be dropped.
    ASSERT_EQ(count, source.VertexCount());
    ASSERT_EQ(vertex_remap.size(), size_t(count));
    ASSERT_EQ(face_remap.size(), source.indices.size() / 3);
    // The new array arrives as bytes, four to a float.
    std::vector<float> words(vertices.size() / 4);
    std::memcpy(words.data(), vertices.data(), vertices.size());
    // The remap runs from new to old: vertex_remap[v] is the source index of new vertex v.
    for (size_t v = 0; v < vertex_remap.size(); ++v)
        EXPECT_EQ(words[v * 3], source.words[vertex_remap[v] * 3]);
    // The indices were rewritten in place to number the new array, so they are read with words and
    // not with mesh.words.
    EXPECT_EQ(SortedTriangles(Corners(words, mesh.indices)), SortedTriangles(Corners(source.words, source.indices)));
}

TEST_F(DeviceMeshTest, OptimisingAMeshMovesItsTagsWithItsTriangles)
{
    auto mesh = MakeSysMesh(PositionGrid(5), false);
    ASSERT_TRUE(mesh);
    std::vector<int32_t> tags(size_t(mesh->GetNumTriangles()));
    // The tag records the triangle's original position, counted from 1.
    for (size_t t = 0; t < tags.size(); ++t)
        tags[t] = int32_t(t + 1);
    mesh->SetTriangleTags(tags);
    const std::vector<Vec3> corners = CornerPositions(mesh.get());
    ASSERT_EQ(DxOptimizeCMesh(mesh.get(), 0), 1);
    EXPECT_EQ(mesh->GetNumVertices(), 36);
    const std::vector<Vec3> after = CornerPositions(mesh.get());
    ASSERT_EQ(after.size(), corners.size());
    for (int t = 0; t < mesh->GetNumTriangles(); ++t) {
        // Tag 8 leads back to triangle 7, whose corners are entries 21 to 23 of the list taken
        // before the call.
        const int old = mesh->GetTriangleTag(t) - 1;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after[size_t(t * 3 + k)].x, corners[size_t(old * 3 + k)].x);
    }
}

TEST_F(MeshTest, WithoutADirect3DDeviceNothingIsOptimised)
{
    t_test_mesh mesh = PositionGrid(2);
    const t_test_mesh source = mesh;
    EXPECT_EQ(DxOptimizeBuffers(mesh.words.data(), FVF_XYZ, mesh.VertexCount(), mesh.indices.data(),
                                int(mesh.indices.size()), 0),
              0);
    // A refused call must leave the indices as they were, not half rewritten.
    EXPECT_EQ(mesh.indices, source.indices);
    auto sys = MakeSysMesh(mesh, false);
    EXPECT_EQ(DxOptimizeCMesh(sys.get(), 1), 0);
}

} // namespace
} // namespace mesh_test
