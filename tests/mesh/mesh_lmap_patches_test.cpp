// Light-map UV patches: islands cut at sharp edges and texture seams, a bent
// strip that stays one patch, folded texture triangles split apart, zero-area
// texture triangles rejected, the log lines of a build, and texel lookups
// (exact at a centroid, by the texel's area in a gap, nothing far away).
#include "mesh/lmap/mesh_lmap_patches.h"
#include "mesh_base_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using testing::HasSubstr;

constexpr uint32_t kFormat = FVF_XYZ | FVF_NORMAL | FVF_UV0;

// Adds a vertex of the chart format.
uint16_t Vertex(t_test_mesh* mesh, const Vec3& p, const Vec3& n, float u, float v)
{
    return mesh->Add({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
}

// A unit square face from o along e1 and e2, mapped to the texture square at (u0, v0) of side s.
void Face(t_test_mesh* mesh, const Vec3& o, const Vec3& e1, const Vec3& e2, float u0, float v0, float s)
{
    const Vec3 n = Vec3GetNormalized(Vec3Cross(e1, e2));
    const uint16_t a = Vertex(mesh, o, n, u0, v0);
    const uint16_t b = Vertex(mesh, Vec3Add(o, e1), n, u0 + s, v0);
    const uint16_t c = Vertex(mesh, Vec3Add(Vec3Add(o, e1), e2), n, u0 + s, v0 + s);
    const uint16_t d = Vertex(mesh, Vec3Add(o, e2), n, u0, v0 + s);
    mesh->Triangle(a, b, c);
    mesh->Triangle(a, c, d);
}

// The unit cube: the four side faces unrolled into one texture strip (their texture
// coordinates join along the shared edges), top and bottom islands of their own.
t_test_mesh Cube()
{
    t_test_mesh mesh;
    mesh.format = kFormat;
    const Vec3 up(0, 1, 0);
    Face(&mesh, Vec3(0, 0, 0), Vec3(1, 0, 0), up, 0.0f, 0.0f, 0.25f);
    Face(&mesh, Vec3(1, 0, 0), Vec3(0, 0, 1), up, 0.25f, 0.0f, 0.25f);
    Face(&mesh, Vec3(1, 0, 1), Vec3(-1, 0, 0), up, 0.5f, 0.0f, 0.25f);
    Face(&mesh, Vec3(0, 0, 1), Vec3(0, 0, -1), up, 0.75f, 0.0f, 0.25f);
    Face(&mesh, Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), 0.0f, 0.5f, 0.25f);
    Face(&mesh, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), 0.5f, 0.5f, 0.25f);
    return mesh;
}

// Two triangles sharing the edge (1, 0, 0)-(0, 1, 0) in position and texture; the second's third
// texture corner is given.
t_test_mesh TwoTriangles(float u, float v)
{
    t_test_mesh mesh;
    mesh.format = kFormat;
    const Vec3 n(0, 0, 1);
    const uint16_t a = Vertex(&mesh, Vec3(0, 0, 0), n, 0, 0);
    const uint16_t b = Vertex(&mesh, Vec3(1, 0, 0), n, 1, 0);
    const uint16_t c = Vertex(&mesh, Vec3(0, 1, 0), n, 0, 1);
    const uint16_t d = Vertex(&mesh, Vec3(1, 1, 0), n, u, v);
    mesh.Triangle(a, b, c);
    mesh.Triangle(b, d, c);
    return mesh;
}

class MeshLMapPatchesTest : public MeshTest {
protected:
    CMeshLMapPatches* Chart(const t_test_mesh& source)
    {
        m_mesh = MakeSysMesh(source, false);
        EXPECT_NE(m_mesh, nullptr);
        return m_mesh ? m_mesh->GetLMapUVPatches() : nullptr;
    }

    std::unique_ptr<CMeshSysMem> m_mesh;
};

TEST_F(MeshLMapPatchesTest, ACubeGivesOnePatchPerFaceAndLogsTheBuild)
{
    CMeshLMapPatches* set = Chart(Cube());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(m_mesh->GetLMapUVPatches(), set) << "kept";
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("CMeshLMapPatchesImpl: building UV charts (mesh \"\": 12 tris, 24 verts)"));
    EXPECT_THAT(lines, HasSubstr("Domain (XYZ UV) compressed from 24 verts -> 18 verts"));
    EXPECT_THAT(lines, HasSubstr("Num patches 6, 12\\12 tris valid"));
    ASSERT_EQ(set->GetPatchCount(), 6) << "neighbouring faces meet at 90 degrees";
    for (int p = 0; p < 6; ++p) {
        CMeshLMapPatch* patch = set->GetPatch(p);
        ASSERT_EQ(patch->GetTriangleCount(), 2);
        EXPECT_FLOAT_EQ(patch->GetStretch(), 4.0f);
        EXPECT_NEAR(patch->GetArea(), 1.0, 1e-6);
        EXPECT_NEAR(patch->GetUVArea(), 0.0625, 1e-6);
        EXPECT_NEAR(patch->GetUVBoxArea(), 0.0625, 1e-6);
        float rgba[4];
        patch->GetDebugColour(rgba);
        EXPECT_EQ(rgba[3], 1.0f);
        EXPECT_EQ(std::fmax(rgba[0], std::fmax(rgba[1], rgba[2])), 1.0f) << "saturated, lightness 0.5";
    }
    EXPECT_FLOAT_EQ(set->GetStretch(), 4.0f);
    int neighbours[3];
    set->GetPatch(0)->GetTriangleNeighbours(0, neighbours);
    EXPECT_THAT(neighbours, testing::Contains(set->GetPatch(0)->GetMeshTriangle(1)));
}

TEST_F(MeshLMapPatchesTest, AGentlyBentStripStaysOnePatch)
{
    t_test_mesh mesh;
    mesh.format = kFormat;
    const int columns = 11;  // 30 degrees per edge, 300 degrees in all
    for (int i = 0; i < columns; ++i) {
        const float angle = float(i) * 0.5235988f;
        const Vec3 n(std::cos(angle), 0, std::sin(angle));
        Vertex(&mesh, Vec3(n.x, 0, n.z), n, float(i) / 10.0f, 0);
        Vertex(&mesh, Vec3(n.x, 1, n.z), n, float(i) / 10.0f, 1);
    }
    for (uint16_t i = 0; i + 1 < columns; ++i) {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * i + 1), c = uint16_t(2 * i + 2), d = uint16_t(2 * i + 3);
        mesh.Triangle(a, c, d);
        mesh.Triangle(a, d, b);
    }
    CMeshLMapPatches* set = Chart(mesh);
    ASSERT_EQ(set->GetPatchCount(), 1);
    EXPECT_EQ(set->GetPatch(0)->GetTriangleCount(), 20);
}

TEST_F(MeshLMapPatchesTest, FoldedTextureTrianglesSplitWhileTouchingOnesStay)
{
    struct t_case {
        const char* what;
        float u, v;
        int patches;
    };
    const t_case cases[] = {
        {"the second texture triangle lies beside the first", 1, 1, 1},
        {"the second texture triangle folds back over the first", 0.2f, 0.2f, 2},
    };
    for (const t_case& c : cases) {
        CMeshLMapPatches* set = Chart(TwoTriangles(c.u, c.v));
        EXPECT_EQ(set->GetPatchCount(), c.patches) << c.what;
    }
}

TEST_F(MeshLMapPatchesTest, ZeroTextureAreaGivesNoPatches)
{
    t_test_mesh mesh = TwoTriangles(0, 0);
    for (size_t i = 6; i < mesh.words.size(); i += 8)
        mesh.words[i] = mesh.words[i + 1] = 0.5f;
    CMeshLMapPatches* set = Chart(mesh);
    EXPECT_EQ(set->GetPatchCount(), 0);
    EXPECT_EQ(set->GetStretch(), 0.0f);
    EXPECT_THAT(TakeErrors(), HasSubstr("CMeshLMapPatchesImpl: 2 zero uv-area triangles rejected from mesh \"\" "));
}

TEST_F(MeshLMapPatchesTest, TexelsAreFoundExactlyOrByTheirArea)
{
    t_test_mesh mesh;
    mesh.format = kFormat;
    const Vec3 n(0, 0, 1);
    mesh.Triangle(Vertex(&mesh, Vec3(0, 0, 0), n, 0, 0), Vertex(&mesh, Vec3(2, 0, 0), n, 1, 0),
                  Vertex(&mesh, Vec3(0, 2, 0), n, 0, 1));
    CMeshLMapPatches* set = Chart(mesh);
    ASSERT_EQ(set->GetPatchCount(), 1);
    CMeshLMapPatch* patch = set->GetPatch(0);

    CMeshLMapPatch::t_sample sample;
    ASSERT_EQ(patch->SampleTexel(1.0f / 3.0f, 1.0f / 3.0f, 0.01f, 0.01f, &sample), 1);
    EXPECT_EQ(sample.exact, 1);
    EXPECT_EQ(sample.patch_triangle, 0);
    EXPECT_EQ(sample.mesh_triangle, 0);
    EXPECT_NEAR(sample.b1, 1.0f / 3.0f, 1e-5);
    EXPECT_NEAR(sample.b2, 1.0f / 3.0f, 1e-5);
    EXPECT_NEAR(sample.position.x, 2.0f / 3.0f, 1e-4);
    EXPECT_NEAR(sample.normal.z, 1.0f, 1e-5);

    // The centre (0.6, 0.6) lies beyond the hypotenuse; the texel's square reaches over it.
    ASSERT_EQ(patch->SampleTexel(0.6f, 0.6f, 0.5f, 0.5f, &sample), 1);
    EXPECT_EQ(sample.exact, 0);
    EXPECT_GE(sample.b1, 0.0f);
    EXPECT_GE(sample.b2, 0.0f);
    EXPECT_LE(sample.b1 + sample.b2, 1.0f + 1e-5f);
    EXPECT_EQ(patch->SampleTexel(0.9f, 0.9f, 0.01f, 0.01f, &sample), 0) << "touches nothing";
    EXPECT_EQ(patch->SampleTexel(1.5f, 0.5f, 0.01f, 0.01f, &sample), 0) << "outside the rectangle";

    float uv[2];
    patch->TriangleToPatchUV(0, 0.5f, 0.25f, uv);
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.25f);
}

} // namespace
