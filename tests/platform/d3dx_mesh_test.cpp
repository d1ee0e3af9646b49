// The D3DX mesh subset: creation limits, locks, adjacency within an epsilon,
// and the in-place optimisation (attribute sort, vertex-cache order, vertex
// renumbering in first-use order with its remap, faces only when vertices
// are ignored), plus the vertex-cache order measured on a FIFO cache.
#include "d3d9_fixture.h"

#include "platform/d3dx_mesh/d3dx_mesh.h"
#include "platform/d3dx_mesh/vertex_cache_order.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>

namespace {

struct t_position {
    float x, y, z;
};

// An n x n grid of quads on the plane y = 0, triangles row by row.
void Grid(int n, std::vector<t_position>* vertices, std::vector<uint32_t>* indices)
{
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            vertices->push_back({float(x), 0.0f, float(z)});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n) + 1, d = c + 1;
            indices->insert(indices->end(), {a, c, b, b, c, d});
        }
}

class D3DXMeshTest : public D3D9Test {
protected:
    // A 16-bit mesh of positions holding the arrays, attributes per face when given.
    ID3DXMesh* Make(const std::vector<t_position>& vertices, const std::vector<uint32_t>& indices,
                    const std::vector<DWORD>& attributes = {})
    {
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(DWORD(indices.size() / 3), DWORD(vertices.size()), D3DXMESH_SYSTEMMEM,
                                    D3DFVF_XYZ, m_device, &mesh),
                  D3D_OK);
        void* data = nullptr;
        mesh->LockVertexBuffer(0, &data);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(t_position));
        mesh->LockIndexBuffer(0, &data);
        for (size_t i = 0; i < indices.size(); ++i)
            static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
        DWORD* attribute_data = nullptr;
        mesh->LockAttributeBuffer(0, &attribute_data);
        std::copy(attributes.begin(), attributes.end(), attribute_data);
        return mesh;
    }
    static std::vector<t_position> Vertices(ID3DXMesh* mesh)
    {
        void* data = nullptr;
        mesh->LockVertexBuffer(0, &data);
        const auto* first = static_cast<const t_position*>(data);
        return std::vector<t_position>(first, first + mesh->GetNumVertices());
    }
    static std::vector<uint32_t> Indices(ID3DXMesh* mesh)
    {
        std::vector<uint32_t> indices(size_t(mesh->GetNumFaces()) * 3);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = mesh->Index(i);
        return indices;
    }
    // Each corner's position, face by face.
    static std::vector<float> CornerXs(ID3DXMesh* mesh)
    {
        const std::vector<t_position> vertices = Vertices(mesh);
        std::vector<float> xs;
        for (uint32_t index : Indices(mesh))
            xs.push_back(vertices[index].x * 1000.0f + vertices[index].z);
        return xs;
    }
};

TEST_P(D3DXMeshTest, CreationRefusesWhatNoMeshHolds)
{
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, nullptr, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(0, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, m_device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 65537, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, m_device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    ASSERT_EQ(D3DXCreateMeshFVF(1, 65537, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                m_device, &mesh),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_P(D3DXMeshTest, AdjacencyJoinsCornersWithinTheEpsilon)
{
    // Two triangles over the edge x = 1, the second with its own copies of the edge's corners.
    for (const float gap : {0.004f, 0.006f}) {
        ID3DXMesh* mesh = Make({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1 + gap, 0, 1}, {1, 0, gap}, {2, 0, 0}},
                               {0, 1, 2, 3, 4, 5});
        DWORD adjacency[6];
        ASSERT_EQ(mesh->GenerateAdjacency(0.005f, adjacency), D3D_OK);
        const DWORD expected = gap < 0.005f ? 1 : D3DX_NO_NEIGHBOUR;
        EXPECT_EQ(adjacency[1], expected) << gap;  // edge 1-2 of face 0
        EXPECT_EQ(adjacency[0], D3DX_NO_NEIGHBOUR);
        mesh->Release();
    }
}

TEST_P(D3DXMeshTest, OptimisingSortsByAttributeAndRenumbersVerticesInFirstUse)
{
    std::vector<t_position> vertices;
    std::vector<uint32_t> indices;
    Grid(8, &vertices, &indices);
    std::vector<DWORD> attributes(indices.size() / 3);
    for (size_t f = 0; f < attributes.size(); ++f)
        attributes[f] = DWORD(f % 3 == 0 ? 2 : 1);
    ID3DXMesh* mesh = Make(vertices, indices, attributes);
    const std::vector<float> before = CornerXs(mesh);
    std::vector<DWORD> face_remap(attributes.size());
    ID3DXBuffer* vertex_remap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr,
                                    face_remap.data(), &vertex_remap),
              D3D_OK);
    ASSERT_NE(vertex_remap, nullptr);
    ASSERT_EQ(vertex_remap->GetBufferSize(), vertices.size() * 4);
    // Faces by attribute, each new face the old face of the remap, corners in place.
    DWORD* attribute_data = nullptr;
    mesh->LockAttributeBuffer(0, &attribute_data);
    EXPECT_TRUE(std::is_sorted(attribute_data, attribute_data + attributes.size()));
    const std::vector<float> after = CornerXs(mesh);
    for (size_t f = 0; f < face_remap.size(); ++f) {
        EXPECT_EQ(attribute_data[f], attributes[face_remap[f]]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after[f * 3 + size_t(k)], before[face_remap[f] * 3 + size_t(k)]);
    }
    // Vertices in first-use order: the index list never jumps past the next new number.
    uint32_t next = 0;
    for (uint32_t index : Indices(mesh)) {
        EXPECT_LE(index, next);
        next = std::max(next, index + 1);
    }
    const auto* remap = static_cast<const uint32_t*>(vertex_remap->GetBufferPointer());
    const std::vector<t_position> moved = Vertices(mesh);
    for (size_t v = 0; v < moved.size(); ++v)
        EXPECT_EQ(moved[v].x * 1000.0f + moved[v].z, vertices[remap[v]].x * 1000.0f + vertices[remap[v]].z);
    vertex_remap->Release();
    mesh->Release();
}

TEST_P(D3DXMeshTest, IgnoringVerticesReordersOnlyTheFaces)
{
    std::vector<t_position> vertices;
    std::vector<uint32_t> indices;
    Grid(6, &vertices, &indices);
    ID3DXMesh* mesh = Make(vertices, indices, std::vector<DWORD>(indices.size() / 3, 0));
    std::vector<DWORD> face_remap(indices.size() / 3);
    ID3DXBuffer* vertex_remap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS, nullptr, nullptr,
                                    face_remap.data(), &vertex_remap),
              D3D_OK);
    EXPECT_EQ(vertex_remap, nullptr);
    const std::vector<t_position> after = Vertices(mesh);
    EXPECT_EQ(std::memcmp(after.data(), vertices.data(), vertices.size() * sizeof(t_position)), 0);
    EXPECT_NE(Indices(mesh), indices);
    std::vector<DWORD> sorted = face_remap;
    std::sort(sorted.begin(), sorted.end());
    std::vector<DWORD> all(sorted.size());
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(sorted, all);
    mesh->Release();
}

INSTANTIATE_TEST_SUITE_P(D3DX, D3DXMeshTest, testing::Values(D3D9Backend::kHeadless), D3D9BackendName);

// A FIFO cache of exactly `size` entries, kept as a queue: the misses per face.
double QueueFifoMissRatio(const std::vector<uint32_t>& indices, size_t size)
{
    std::deque<uint32_t> queue;
    size_t misses = 0;
    for (uint32_t v : indices) {
        if (std::find(queue.begin(), queue.end(), v) != queue.end())
            continue;
        ++misses;
        queue.push_back(v);
        if (queue.size() > size)
            queue.pop_front();
    }
    return double(misses) / double(indices.size() / 3);
}

TEST(VertexCacheOrder, EveryFaceOnceWithFewerCacheMissesThanRowOrder)
{
    std::vector<t_position> vertices;
    std::vector<uint32_t> indices;
    Grid(64, &vertices, &indices);
    const size_t faces = indices.size() / 3;
    const std::vector<uint32_t> order = VertexCacheFaceOrder(indices.data(), faces, vertices.size());
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> all(faces);
    std::iota(all.begin(), all.end(), 0u);
    ASSERT_EQ(sorted, all);
    std::vector<uint32_t> reordered;
    for (uint32_t f : order)
        reordered.insert(reordered.end(), indices.begin() + f * 3, indices.begin() + f * 3 + 3);
    // Measured by a queue that holds exactly its size: the grid's order is good for small caches too.
    EXPECT_GT(QueueFifoMissRatio(indices, 32), 0.95);
    for (size_t size : {16, 24})
        EXPECT_LE(QueueFifoMissRatio(reordered, size), 0.70) << size;
    EXPECT_EQ(VertexCacheFaceOrder(indices.data(), 0, vertices.size()).size(), 0u);
}

// The FIFO measure holds exactly its size: a triangle drawn twice through three entries misses
// three times, and the measure agrees with the queue on every order and size.
TEST(VertexCacheOrder, TheFifoMeasureHoldsExactlyItsSize)
{
    const uint32_t twice[6] = {0, 1, 2, 0, 1, 2};
    EXPECT_EQ(FifoCacheMissRatio(twice, 2, 3, 3), 1.5);
    EXPECT_EQ(FifoCacheMissRatio(twice, 2, 3, 2), 3.0);
    std::vector<t_position> vertices;
    std::vector<uint32_t> indices;
    Grid(32, &vertices, &indices);
    const size_t faces = indices.size() / 3;
    std::vector<uint32_t> reordered;
    for (uint32_t f : VertexCacheFaceOrder(indices.data(), faces, vertices.size()))
        reordered.insert(reordered.end(), indices.begin() + f * 3, indices.begin() + f * 3 + 3);
    for (const std::vector<uint32_t>* list : {&indices, &reordered})
        for (size_t size : {3, 16, 24, 32})
            EXPECT_EQ(FifoCacheMissRatio(list->data(), faces, vertices.size(), size), QueueFifoMissRatio(*list, size))
                << size;
    EXPECT_EQ(FifoCacheMissRatio(indices.data(), 0, vertices.size(), 32), 0.0);
}

// The order runs of one mesh share a work area: a second run over other vertices, and the
// same run again, come out as from a fresh one.
TEST(VertexCacheOrder, OneWorkAreaServesEveryRun)
{
    std::vector<t_position> vertices;
    std::vector<uint32_t> indices;
    Grid(16, &vertices, &indices);
    const size_t faces = indices.size() / 3, half = faces / 2;
    CVertexCacheOrder work(vertices.size());
    std::vector<uint32_t> first, second, again;
    work.Order(indices.data(), half, &first);
    work.Order(indices.data() + half * 3, faces - half, &second);
    work.Order(indices.data(), half, &again);
    EXPECT_EQ(first, VertexCacheFaceOrder(indices.data(), half, vertices.size()));
    EXPECT_EQ(second, VertexCacheFaceOrder(indices.data() + half * 3, faces - half, vertices.size()));
    EXPECT_EQ(again, first);
}

} // namespace
