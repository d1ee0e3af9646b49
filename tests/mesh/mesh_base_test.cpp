// The mesh base: reference counting with its server, weak handles, material classes from
// shaders, sorting and groups, draw batches, tags, the empty box, the transformed extract and
// the server the animation engine hands out.
#include "core/refobj/ref_obj_server.h"
#include "mesh_base_fixture.h"
#include "render/shader/shader.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using MeshBaseTest = MeshTest;

// Checks the bookkeeping of a mesh without drawing: who holds it, how its materials are classed,
// sorted and batched, and what its tags, box and transformed copy contain. The tests fill meshes
// directly or through ThreeMaterials, with index ranges chosen so that sorting and merging give
// results that can be worked out by hand. The shader table of the fixture supplies the flags that
// decide a material's class, and its reference counts show what a mesh holds.
TEST_F(MeshBaseTest, FirstReferenceFilesTheMeshAndTheLastForgetsIt)
{
    CRefObjServer server;
    m_shaders->SetMeshServer(&server);
    ASSERT_EQ(CoreMeshServer(), &server);
    // The server is declared first and so outlives both meshes.
    CMeshSysMem mesh(CoreMeshServer()), twin(&server);
    mesh.SetName("crate");
    twin.SetName("crate");

    mesh.AddRef();
    EXPECT_EQ(server.Find("crate"), &mesh);
    mesh.AddRef();
    EXPECT_EQ(mesh.GetRefCount(), 2);
    // The name is already filed for the other mesh, so the second registration is refused and the
    // first entry stays.
    EXPECT_EQ(twin.RegisterWithServer(), 0);
    EXPECT_EQ(TakeErrors(), "redefinition (identifier \"crate\")\n");

    mesh.Release();
    EXPECT_EQ(server.Find("crate"), &mesh);
    mesh.Release();
    EXPECT_EQ(server.Find("crate"), nullptr);
    // The last release also cuts the mesh's link to the server. The mesh itself is a local and
    // still there, so it can be read afterwards.
    EXPECT_EQ(mesh.GetServer(), nullptr);
    EXPECT_EQ(mesh.GetRefCount(), 0);

    CMeshSysMem loose;
    loose.SetRefCount(3);
    loose.Release();
    EXPECT_EQ(loose.GetRefCount(), 3) << "without a server nothing changes";
    // The core must not keep the address of a server that ends with this test.
    m_shaders->SetMeshServer(nullptr);
}

TEST_F(MeshBaseTest, WeakHandlesResolveWhileTheMeshLives)
{
    auto mesh = std::make_unique<CMeshSysMem>();
    // The handle holds no reference: destroying the mesh below is not delayed, and Get then
    // answers null.
    const CObjRef handle(mesh->GetHandle());
    EXPECT_EQ(handle.Get(), mesh.get());
    EXPECT_EQ(&mesh->GetHandle().GetFamily(), &g_mesh_family);
    mesh.reset();
    EXPECT_EQ(handle.Get(), nullptr);
}

// A mesh of 30 triangles with three materials of ten triangles each at the given index offsets
// and shaders; triangle materials follow the offsets.
std::unique_ptr<CMeshSysMem> ThreeMaterials(CShaderTableCore& shaders, const char* scripts[3], const int first[3])
{
    auto mesh = std::make_unique<CMeshSysMem>();
    // Thirty triangles make 90 indices, so each offset must be a multiple of 3 and at most 60.
    // EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(mesh->Create(3, 30, FVF_XYZ));
    std::vector<CMesh::t_material> materials(3);
    std::vector<int32_t> triangle_materials(30);
    for (int m = 0; m < 3; ++m) {
        materials[size_t(m)].name = scripts[m];
        materials[size_t(m)].shader_handle = shaders.AddShader(scripts[m]);
        materials[size_t(m)].shader = shaders.GetShader(materials[size_t(m)].shader_handle);
        materials[size_t(m)].first_index = first[m];
        materials[size_t(m)].triangle_count = 10;
        // An index offset divided by 3 is a triangle number: offset 30 gives triangles 10 to 19.
        for (int t = 0; t < 10; ++t)
            triangle_materials[size_t(first[m] / 3 + t)] = m;
    }
    mesh->SetMaterials(materials);
    EXPECT_EQ(mesh->SetTriangleMaterials(triangle_materials), 1);
    return mesh;
}

TEST_F(MeshBaseTest, ClassesComeFromShadersAndSortingGroupsThem)
{
    const char* scripts[3] = {kPlainShader, kAlphaTestShader, kPlainShader};
    const int first[3] = {0, 30, 60};
    auto mesh = ThreeMaterials(*m_shaders, scripts, first);
    const ShaderHandle alpha = mesh->GetMaterial(1).shader_handle;
    EXPECT_EQ(m_shaders->GetShader(alpha)->GetMaterialInfo().flags & 3, 0x1);
    EXPECT_EQ(m_shaders->GetRefCount(alpha), 2) << "the mesh holds its own reference";

    // Classes are set before the sort, which groups by them, and again after it, so that the group
    // ranges refer to the new order.
    mesh->ClassifyMaterials();
    mesh->SortMaterials();
    mesh->ClassifyMaterials();
    mesh->UpdateMaterialFlags();
    EXPECT_EQ(mesh->GetMaterial(0).first_index, 0);
    // The plain material at 60 moves ahead of the alpha-tested one at 30. The triangles stay where
    // they are and only their material numbers change: triangle 15 goes from 1 to 2, triangle 25
    // from 2 to 1.
    EXPECT_EQ(mesh->GetMaterial(1).first_index, 60);
    EXPECT_EQ(mesh->GetMaterial(2).first_index, 30);
    EXPECT_EQ(mesh->GetTriangleMaterial(5), 0);
    EXPECT_EQ(mesh->GetTriangleMaterial(15), 2);
    EXPECT_EQ(mesh->GetTriangleMaterial(25), 1);
    // Each pair is the first material and the count; an empty group has first -1 and count 0.
    const int groups[3][2] = {{0, 2}, {2, 1}, {-1, 0}};
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(mesh->GetGroupFirst(g), groups[g][0]) << g;
        EXPECT_EQ(mesh->GetGroupCount(g), groups[g][1]) << g;
    }
    EXPECT_EQ(mesh->HasClass1Materials(), 1);

    // This mesh is not sorted. The blended group counts 2 from material 0 although a plain one
    // lies between, so first and count describe a solid range only after sorting.
    const char* blended[3] = {kBlendedShader, kPlainShader, kBlendedShader};
    auto second = ThreeMaterials(*m_shaders, blended, first);
    second->ClassifyMaterials();
    EXPECT_EQ(second->GetMaterial(0).class_bits, 2);
    EXPECT_EQ(second->GetGroupFirst(CMesh::GROUP_CLASS2), 0);
    EXPECT_EQ(second->GetGroupCount(CMesh::GROUP_CLASS2), 2);
    EXPECT_EQ(second->GetGroupCount(CMesh::GROUP_CLASS1), 0);

    mesh->Clear();
    // The reference left is the one from AddShader.
    EXPECT_EQ(m_shaders->GetRefCount(alpha), 1) << "Clear releases the material shaders";
    EXPECT_EQ(mesh->GetMaterialCount(), 0);
}

TEST_F(MeshBaseTest, ContiguousMaterialsMergeIntoOneBatch)
{
    const struct {
        int second_first;
        int capacity;
        int result, batches, first_triangles;
    } cases[] = {
        {30, 4, 1, 1, 20},  // [0, 30) and [30, 60) merge
        {60, 4, 1, 2, 10},  // [0, 30) and [60, 90) do not
        {60, 1, 0, 1, 10},  // no room for the second batch
    };
    // Ten triangles from index 0 end at 30, so a second material at 30 continues the run and one
    // at 60 leaves a gap. With room for one batch the call answers 0, but the first batch and the
    // count of 1 are still filled in.
    for (const auto& c : cases) {
        auto mesh = std::make_unique<CMeshSysMem>();
        ASSERT_TRUE(mesh->Create(3, 30, FVF_XYZ));
        std::vector<CMesh::t_material> materials(2);
        // The vertex ranges 0 to 5 and 3 to 9 overlap; the merged batch must span both, 0 to 9.
        materials[0] = {CSharedStr(), 0, nullptr, 0, 10, 0, 5, {}, {}, 0};
        materials[1] = {CSharedStr(), 0, nullptr, c.second_first, 10, 3, 9, {}, {}, 0};
        mesh->SetMaterials(materials);
        mesh->ClassifyMaterials();
        CMesh::t_draw_batch batches[4];
        int count = -1;
        EXPECT_EQ(mesh->GetDrawBatches(CMesh::GROUP_PLAIN, batches, &count, c.capacity), c.result);
        ASSERT_EQ(count, c.batches);
        EXPECT_EQ(batches[0].triangle_count, c.first_triangles);
        EXPECT_EQ(batches[0].material_count, c.batches == 1 && c.result ? 2 : 1);
        if (c.batches == 1 && c.result) {
            EXPECT_EQ(batches[0].min_vertex, 0);
            EXPECT_EQ(batches[0].max_vertex, 9);
        }
    }
}

TEST_F(MeshBaseTest, TagsBoxAndLists)
{
    auto mesh = std::make_unique<CMeshSysMem>();
    ASSERT_TRUE(mesh->Create(3, 2, FVF_XYZ));
    EXPECT_EQ(mesh->GetTriangleTag(0), 0) << "no tags";
    EXPECT_EQ(mesh->SetTriangleTag(0, 5), 0);
    // A list is taken only when it has exactly one tag per triangle, here two.
    EXPECT_EQ(mesh->SetTriangleTags({7, 8, 9}), 0) << "one too many";
    EXPECT_EQ(mesh->SetTriangleTags({7, 8}), 1);
    EXPECT_EQ(mesh->SetTriangleTags({1}), 0);
    EXPECT_EQ(mesh->GetTriangleTag(1), 8) << "a refused list keeps the old tags";
    EXPECT_EQ(mesh->SetTriangleTag(1, 3), 1);
    EXPECT_EQ(mesh->GetTriangleTag(1), 3);
    // Reading out of range gives 0, the same answer as for a mesh without tags; writing out of
    // range is refused.
    EXPECT_EQ(mesh->GetTriangleTag(2), 0);
    EXPECT_EQ(mesh->SetTriangleTag(-1, 3), 0);
    EXPECT_EQ(mesh->SetTriangleTag(2, 3), 0);

    Vec3 min, max;
    mesh->GetBBox(&min, &max);
    // The empty box is inside out, minimum above maximum, so it cannot be mistaken for a box
    // around a point at the origin.
    EXPECT_EQ(min.x, 1e9f);
    EXPECT_EQ(max.z, -1e9f);

    mesh->AllocMaterials(2);
    mesh->SetMaterialName(1, "DATA\\SHADERS\\wall.shader");
    std::vector<std::string> names;
    mesh->GetMaterialNames(&names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "DATA\\SHADERS\\wall.shader"}));
    EXPECT_EQ(mesh->GetMaterialName(2), nullptr);
}

TEST_F(MeshBaseTest, ExtractTransformedRenumbersTheUsedVerticesAndMovesTheirNormals)
{
    // Position, one blend weight, normal: the normal does not follow the position.
    t_test_mesh source;
    source.format = FVF_XYZ | FVF_WEIGHT1 | FVF_NORMAL;
    source.Add({9, 9, 9, 0.25f, 0, 0, 1});  // unused
    source.Add({1, 0, 0, 0.5f, 1, 0, 0});
    source.Add({0, 1, 0, 0.75f, 0, 1, 0});
    source.Add({0, 0, 1, 1.0f, 0, 0, 1});
    // Vertices are renumbered in order of first use: 3 becomes 0, 1 stays 1 and 2 stays 2, so the
    // second triangle 1, 3, 2 turns into 1, 0, 2. Vertex 0 is used by neither and is dropped.
    source.Triangle(3, 1, 2);
    source.Triangle(1, 3, 2);
    auto mesh = MakeSysMesh(source, false);
    ASSERT_NE(mesh, nullptr);
    // A point (x, y, z) goes to (-y, x, z + 10). Vertex 1 moves from (1, 0, 0) to (0, 1, 10),
    // while its normal is only turned, to (0, 1, 0), and its weight 0.5 is copied as it is.
    Matrix44 m;  // a quarter turn about z, then up by 10
    m.SetIdentity();
    m.m[0] = 0;
    m.m[1] = -1;
    m.m[4] = 1;
    m.m[5] = 0;
    m.m[11] = 10;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    int count = 0;
    ASSERT_EQ(mesh->ExtractTransformed(&vertices, &count, &indices, m), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 1, 0, 2}));
    std::vector<float> words(vertices.size() / 4);
    std::memcpy(words.data(), vertices.data(), vertices.size());
    const std::vector<float> expected = {0, 0, 11, 1.0f, 0, 0, 1,    // vertex 3
                                         0, 1, 10, 0.5f, 0, 1, 0,    // vertex 1
                                         -1, 0, 10, 0.75f, -1, 0, 0};  // vertex 2
    EXPECT_EQ(words, expected);
}

} // namespace
