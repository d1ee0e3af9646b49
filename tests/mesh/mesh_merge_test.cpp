// Mesh merge: welding tolerances and hash cells, format conversion, one
// material per shader with contiguous ranges, the vertex limits, normals by
// the inverse transpose, repeatable output, and empty inputs; the triangle
// walk over a part source.
#include "device_mesh_fixture.h"

#include "mesh/mesh_imports.h"
#include "mesh/tools/mesh_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace mesh_test {
namespace {

// Eight 32-bit words per vertex: position in words 0 to 2, normal in 3 to 5, texture coordinates
// in 6 and 7. The tests that read vertex bytes back rely on this order and on the 32-byte stride.
constexpr uint32_t k1034 = FVF_XYZ | FVF_NORMAL | FVF_UV0;

// Gives the merge its output mesh. The mesh is allocated with new and ownership passes out, so the
// fixture's Merge wraps the result in a unique_ptr; the core pointer is borrowed.
class CD3DCreator : public CMeshCreator {
public:
    explicit CD3DCreator(CEngineCore* core) : m_core(core) {}
    CMesh* CreateMesh() override { return new CD3DTMesh(m_core); }
    CEngineCore* m_core;
};

// A vertex of format 1034 given word by word.
std::vector<float> V(float x, float y, float z, float nx = 0, float ny = 1, float nz = 0, float u = 0, float v = 0)
{
    return {x, y, z, nx, ny, nz, u, v};
}

// t_test_mesh::Add takes an initializer list, which a vector cannot become, so stored vertices are
// appended here.
void Add(t_test_mesh& mesh, const std::vector<float>& vertex)
{
    mesh.words.insert(mesh.words.end(), vertex.begin(), vertex.end());
}

// Each record in m_records points at a mesh owned by m_inputs, so the two are filled together and
// must be cleared together.
class MeshMergeTest : public DeviceMeshTest {
protected:
    void SetUp() override
    {
        DeviceMeshTest::SetUp();
        m_creator = std::make_unique<CD3DCreator>(m_shaders->Core());
        m_shader_a = m_shaders->AddShader(kPlainShader);
        m_shader_b = m_shaders->AddShader(kNoLofShader);
        TakeLines();  // the shaders' state blocks on a device that makes none
    }
    void TearDown() override
    {
        // The input meshes go before the base class takes its device and shaders down.
        m_inputs.clear();
        DeviceMeshTest::TearDown();
    }
    // An input holding the test mesh, every triangle with the shader, placed by the matrix.
    void AddInput(const t_test_mesh& source, ShaderHandle shader, const Matrix44* matrix = nullptr)
    {
        auto mesh = MakeSysMesh(source, false);
        // A failed ASSERT leaves this function and not the test, which would then go on without
        // the input.
        ASSERT_TRUE(mesh);
        CMesh::t_material material;
        material.shader_handle = shader;
        material.shader = m_shaders->GetShader(shader);
        material.triangle_count = mesh->GetNumTriangles();
        mesh->SetMaterials({material});
        // One entry per triangle, all naming material 0, the single one set above.
        mesh->SetTriangleMaterials(std::vector<int32_t>(size_t(mesh->GetNumTriangles()), 0));
        CMeshMerge::t_input input;
        input.mesh = mesh.get();
        if (matrix)
            input.matrix = *matrix;
        else
            input.matrix.SetIdentity();
        m_records.push_back(input);
        // The record took the raw pointer before this move. Moving the unique_ptr leaves the mesh
        // at its address, so the record stays valid while m_inputs grows.
        m_inputs.push_back(std::move(mesh));
    }
    // Runs a new merge object over all records, given as a begin and end pointer. A refused merge
    // returns null, which becomes an empty pointer the tests check as false.
    std::unique_ptr<CMesh> Merge(uint32_t format = k1034, int max_vertices = 65535)
    {
        CMeshMergeImpl merge;
        return std::unique_ptr<CMesh>(merge.Merge(m_records.data(), m_records.data() + m_records.size(), 0, format,
                                                  m_creator.get(), max_vertices));
    }

    std::unique_ptr<CD3DCreator> m_creator;
    ShaderHandle m_shader_a = 0, m_shader_b = 0;
    std::vector<std::unique_ptr<CMeshSysMem>> m_inputs;
    std::vector<CMeshMerge::t_input> m_records;
};

// A triangle of format 1034 whose first corner is the given vertex; the others lie far apart.
t_test_mesh CornerTriangle(const std::vector<float>& corner, float far)
{
    t_test_mesh mesh;
    mesh.format = k1034;
    Add(mesh, corner);
    Add(mesh, V(far, 5, 0));
    Add(mesh, V(far, 6, 1));
    mesh.Triangle(0, 1, 2);
    return mesh;
}

TEST_F(MeshMergeTest, CornersWeldWithinTheTolerancesAndTheirHashCell)
{
    struct t_case {
        const char* what;
        std::vector<float> a, b;
        bool welded;
    } cases[] = {
        {"positions 0.0005 apart", {0.5f, 0, 0, 0, 1, 0, 0, 0}, {0.5005f, 0, 0, 0, 1, 0, 0, 0}, true},
        {"either side of a 0.1 cell", {0.0999f, 0, 0, 0, 1, 0, 0, 0}, {0.1001f, 0, 0, 0, 1, 0, 0, 0}, false},
        {"x and -x", {0.3f, 0, 0, 0, 1, 0, 0, 0}, {-0.3f, 0, 0, 0, 1, 0, 0, 0}, false},
        {"normals 0.00005 apart", {0.5f, 0, 0, 0, 1, 0, 0, 0}, {0.5f, 0, 0, 0.00005f, 1, 0, 0, 0}, true},
        {"normals 0.0002 apart", {0.5f, 0, 0, 0, 1, 0, 0, 0}, {0.5f, 0, 0, 0.0002f, 1, 0, 0, 0}, false},
        {"texture coordinates 0.002 apart", {0.5f, 0, 0, 0, 1, 0, 0.5f, 0}, {0.5f, 0, 0, 0, 1, 0, 0.502f, 0}, false},
    };
    for (const t_case& c : cases) {
        m_records.clear();
        m_inputs.clear();
        // The far corners stand at x 10 and x 20, so they cannot weld across the inputs and the
        // vertex count depends on the first corners only.
        t_test_mesh first = CornerTriangle(c.a, 10), second = CornerTriangle(c.b, 20);
        AddInput(first, m_shader_a);
        AddInput(second, m_shader_a);
        auto merged = Merge();
        ASSERT_TRUE(merged) << c.what;
        // Six corners go in; one welded pair leaves five.
        EXPECT_EQ(merged->GetNumVertices(), c.welded ? 5 : 6) << c.what;
        EXPECT_EQ(merged->GetNumTriangles(), 2) << c.what;
    }
}

// Coordinates whose tenths pass the 32-bit integer range (and NaN) hash without an undefined
// conversion: cells stay apart up to 2^32 tenths, and beyond it everything shares the last one.
TEST(MeshWeldHash, HugeCoordinatesAndNaNHashSafely)
{
    auto hash = [](float x) {
        const float position[3] = {x, 0.0f, 0.0f};
        return VertexWeldHash(position, FVF_XYZ);
    };
    // The tenths are 3e9 and 4e9, both past the signed 32-bit range but below 2^32, so the cells
    // still differ.
    EXPECT_NE(hash(3e8f), hash(4e8f));
    EXPECT_EQ(hash(1e10f), hash(-1e30f));
    EXPECT_EQ(hash(std::nanf("")), hash(1e10f));
    // The sign is dropped and the tenths are cut to whole numbers: 2.5 and 2.9 both give cell 2,
    // while 3.5 below gives cell 3.
    EXPECT_EQ(hash(0.25f), hash(-0.29f));
    EXPECT_NE(hash(0.25f), hash(0.35f));
}

// Shader B comes first and third in the input list with shader A between, so its triangles must be
// gathered from separate inputs to form one range.
TEST_F(MeshMergeTest, FormatsConvertAndEachShaderIsOneContiguousMaterial)
{
    const t_test_mesh positions = PositionMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2});
    Matrix44 apart;
    apart.SetTranslationMatrix(Vec3(5, 0, 0));
    AddInput(positions, m_shader_b);
    AddInput(CornerTriangle(V(0, 0, 3, 0, 0, 1, 0.25f, 0.75f), 30), m_shader_a);
    AddInput(positions, m_shader_b, &apart);
    auto merged = Merge();
    ASSERT_TRUE(merged) << TakeErrors();
    ASSERT_EQ(merged->GetMaterialCount(), 2);
    // 4 + 3 + 4 vertices: no position is shared between the inputs, so nothing welds.
    EXPECT_EQ(merged->GetNumVertices(), 11);
    int covered = 0;
    for (int m = 0; m < 2; ++m) {
        const CMesh::t_material& material = merged->GetMaterial(m);
        EXPECT_EQ(material.triangle_count, material.shader_handle == m_shader_b ? 4 : 1);
        // first_index counts corners, so a third of it is the first triangle of the range.
        for (int t = material.first_index / 3; t < material.first_index / 3 + material.triangle_count; ++t)
            EXPECT_EQ(merged->GetTriangleMaterial(t), m);
        covered += material.triangle_count;
    }
    EXPECT_EQ(covered, 5);
    // The position-only inputs got zero normals and texture coordinates; the moved copy sits at x 5.
    const std::vector<uint8_t> bytes = VertexBytes(merged.get());
    int zero_normals = 0, moved = 0;
    for (int v = 0; v < merged->GetNumVertices(); ++v) {
        float words[8];
        std::memcpy(words, bytes.data() + v * 32, 32);
        zero_normals += words[3] == 0 && words[4] == 0 && words[5] == 0 && words[6] == 0 && words[7] == 0;
        moved += words[0] >= 5.0f && words[0] <= 6.0f;
    }
    // Four vertices from each of the two position-only inputs. The corner triangle's vertices all
    // have a unit normal and are not counted.
    EXPECT_EQ(zero_normals, 8);
    EXPECT_EQ(moved, 4);
}

TEST_F(MeshMergeTest, VertexTotalsAboveTheLimitsAreRefusedQuietly)
{
    // 65536 vertices in all pass, as the record readers take them (a 16-bit index names each); one
    // more does not, nor does the caller's own limit.
    t_test_mesh big;
    // 65534 vertices here and 2 in the next input make 65536. The triangles name just a few of
    // them, so the limit must count the vertices the inputs hold, not those in use.
    for (int i = 0; i < 65534; ++i)
        big.Add({float(i), 0, 0});
    big.Triangle(0, 1, 2);
    AddInput(big, m_shader_a);
    AddInput(PositionMesh({{0, 1, 0}, {1, 1, 0}}, {0, 1, 0}), m_shader_a);
    EXPECT_TRUE(Merge(FVF_XYZ, kMesh16BitMaxVertices));
    EXPECT_FALSE(Merge(FVF_XYZ, 65535));
    AddInput(PositionMesh({{0, 2, 0}}, {0, 0, 0}), m_shader_a);
    // The caller allows 1048576 here, so the refusal of 65537 vertices comes from the merge's own
    // 16-bit bound.
    EXPECT_FALSE(Merge(FVF_XYZ, 1 << 20));
    EXPECT_EQ(TakeErrors(), "");
}

// Scaling x by 2 halves the normal's x under the inverse transpose: (0.707, 0.707, 0) becomes
// (0.354, 0.707, 0). The matrix itself would give 1.414 in x, and normalising would change both
// components.
TEST_F(MeshMergeTest, NormalsFollowTheInverseTransposeUnnormalised)
{
    const float s = std::sqrt(0.5f);
    Matrix44 stretch;
    stretch.SetScale(Vec3(2, 1, 1));
    AddInput(CornerTriangle(V(0, 0, 0, s, s, 0), 10), m_shader_a, &stretch);
    auto merged = Merge();
    ASSERT_TRUE(merged);
    const std::vector<uint8_t> bytes = VertexBytes(merged.get());
    bool found = false;
    for (int v = 0; v < 3; ++v) {
        float words[8];
        std::memcpy(words, bytes.data() + v * 32, 32);
        // Only the first corner stays at x 0; the others move from 10 to 20. The found flag keeps
        // the test from passing when no vertex was checked.
        if (words[0] != 0.0f)
            continue;
        found = true;
        EXPECT_FLOAT_EQ(words[3], 0.5f * s);
        EXPECT_FLOAT_EQ(words[4], s);
        EXPECT_EQ(words[5], 0.0f);
    }
    EXPECT_TRUE(found);
}

// Each grid has 25 vertices. The second and third inputs coincide and weld although their shaders
// differ; along x = 4 the first grid has u = 1 and the moved ones u = 0, so those stay apart,
// leaving 25 + 25.
TEST_F(MeshMergeTest, TwoMergesOfTheSameInputsSaveTheSameRecord)
{
    t_test_mesh grid;
    grid.format = k1034;
    for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 5; ++x)
            Add(grid, V(float(x), 0, float(z), 0, 1, 0, float(x) / 4, float(z) / 4));
    for (uint16_t z = 0; z < 4; ++z)
        for (uint16_t x = 0; x < 4; ++x) {
            // Rows are five vertices long, so a + 5 is the next vertex along z.
            const uint16_t a = uint16_t(z * 5 + x);
            grid.Triangle(a, uint16_t(a + 5), uint16_t(a + 1));
            grid.Triangle(uint16_t(a + 1), uint16_t(a + 5), uint16_t(a + 6));
        }
    Matrix44 apart;
    apart.SetTranslationMatrix(Vec3(4, 0, 0));  // meets the edge x = 4 with other texture coordinates
    AddInput(grid, m_shader_b);
    AddInput(grid, m_shader_a, &apart);
    AddInput(grid, m_shader_b, &apart);
    auto first = Merge();
    auto second = Merge();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetNumVertices(), 50);  // the two moved copies weld, the edge does not
    EXPECT_EQ(SaveBytes(first.get(), true), SaveBytes(second.get(), true));
}

TEST_F(MeshMergeTest, NoGeometryIsReported)
{
    EXPECT_FALSE(Merge());
    EXPECT_NE(TakeErrors().find("CMeshMergeImpl: no input geometry"), std::string::npos);
    // Triangles without vertices beside vertices without triangles: nothing to weld.
    AddInput(PositionMesh({}, {0, 0, 0}), m_shader_a);
    AddInput(PositionMesh({{0, 0, 0}}, {}), m_shader_a);
    EXPECT_FALSE(Merge());
    EXPECT_NE(TakeErrors().find("CMeshMergeImpl: no input geometry"), std::string::npos);
}

// Two parts of one mesh at their node and local placements.
class CTwoParts : public IMeshPartSource {
public:
    void MakeBoneMatricesCurrent() override { ++m_made_current; }
    void VisitParts(const t_visit& visit) override
    {
        Matrix44 node, local;
        node.SetTranslationMatrix(Vec3(10, 0, 0));
        local.SetScale(Vec3(2, 2, 2));
        visit(m_mesh, node, local);
        // A part without a mesh: the walk must pass over it, and the expected log has no entry for
        // it.
        visit(nullptr, node, local);
        node.SetIdentity();
        visit(m_mesh, node, node);
    }
    CMesh* m_mesh = nullptr;
    int m_made_current = 0;
};

// Writes the walk as text so that order and placement are compared in one string: triangle number,
// index of the third corner, and that corner's placed x cut to an integer.
class CCollectingSink : public CMeshTriangleSink {
public:
    void BeginMesh(CMesh*, const Matrix44&, uint32_t format) override { m_log += "begin " + std::to_string(format) + ";"; }
    void EndMesh(CMesh*, const Matrix44&) override { m_log += "end;"; }
    void Triangle(CMesh*, int triangle, const int32_t indices[3], const void* const vertices[3],
                  const Matrix44& world) override
    {
        Vec3 p;
        // The position is the first element of the vertex, so the first 12 bytes are enough
        // whatever the format.
        std::memcpy(&p, vertices[2], sizeof(p));
        const Vec3 placed = world.TransformPoint(p);
        m_log += std::to_string(triangle) + ":" + std::to_string(indices[2]) + "@" + std::to_string(int(placed.x)) + ";";
    }
    std::string m_log;
};

TEST(MeshTriangleWalk, EveryPartAtItsWorldPlacement)
{
    auto mesh = MakeSysMesh(PositionMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2}), false);
    CTwoParts parts;
    parts.m_mesh = mesh.get();
    CCollectingSink sink;
    Matrix44 world;
    world.SetTranslationMatrix(Vec3(100, 0, 0));
    EXPECT_EQ(MeshForEachTriangle(&world, &parts, &sink), 1);
    EXPECT_EQ(parts.m_made_current, 1);
    // The third corner has x = 1. In the first part the local scale makes it 2, the node 12 and
    // the world 112; applying the node before the scale would give 122. The second part has
    // identity placements and gives 101.
    EXPECT_EQ(sink.m_log, "begin 8;0:2@112;end;begin 8;0:2@101;end;");
}

} // namespace
} // namespace mesh_test
