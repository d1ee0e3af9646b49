// The actuator mesh on the recording device and on the headless GL device: tube topology with the
// doubled seam, rings written under a moved mesh, the hanging rope (sag, a rope exactly as long
// as its span, a vertical rope, a count that no longer fits), bounds reported once per change,
// the grid, the free triangle list, the ray tests, the render atom, the refusals of meshes the
// 16-bit indices cannot hold, and the sag's sine.
#include "render/texture_fixture.h"

#include "quorv/actuators/actuator_mesh.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include "mesh/render_atom.h"

#include <cmath>
#include <memory>
#include <vector>

namespace quorv_test {
namespace {

constexpr const char* kOnePass = "{ STAGE MTEX BLEND ONE ZERO 0 { } }";
using t_vertex = CActuatorMesh::t_vertex;

// 0: the recording device, 1: the headless GL device.
class ActuatorMeshTest : public render_test::FilesDeviceTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        Write("DATA/SHADERS/invalid_shader.shader", kOnePass);
        Write("DATA/SHADERS/actuator_ropeex.shader", kOnePass);
        if (GetParam() == 0) {
            m_recording = std::make_unique<CRecordingRendDevice>(m_core.get());
            ASSERT_EQ(m_recording->Init(64, 64, 0, 0, nullptr, nullptr), 1);
            m_dev = m_recording.get();
        } else {
            m_dev = MakeDevice();
        }
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_mesh = std::make_unique<CActuatorMesh>(m_scene.get(), m_dev);
        TakeLines();
    }
    void TearDown() override
    {
        m_mesh.reset();
        m_scene.reset();
        m_recording.reset();
        FilesDeviceTest::TearDown();
    }
    // The mesh's vertices and indices as they stand (locked and unlocked again).
    std::vector<t_vertex> Vertices()
    {
        EXPECT_EQ(m_mesh->Lock(), 1);
        std::vector<t_vertex> out(m_mesh->GetLockedVertices(), m_mesh->GetLockedVertices() + m_mesh->GetVertexCapacity());
        EXPECT_EQ(m_mesh->Unlock(), 1);
        return out;
    }
    std::vector<uint16_t> Indices()
    {
        EXPECT_EQ(m_mesh->Lock(), 1);
        std::vector<uint16_t> out(m_mesh->GetLockedIndices(), m_mesh->GetLockedIndices() + m_mesh->GetIndexCapacity());
        EXPECT_EQ(m_mesh->Unlock(), 1);
        return out;
    }
    static void ExpectAt(const Vec3& got, const Vec3& want, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    std::unique_ptr<CRecordingRendDevice> m_recording;
    CRendDevice* m_dev = nullptr;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CActuatorMesh> m_mesh;
};

TEST_P(ActuatorMeshTest, TubeTopologyWithTheSeamDoubled)
{
    ASSERT_EQ(m_mesh->BuildTube(nullptr, 2, 3), 1);
    EXPECT_EQ(m_mesh->GetRingSize(), 4);
    EXPECT_EQ(m_mesh->GetVertexCapacity(), 12);
    EXPECT_EQ(m_mesh->GetUsedIndexCount(), 2 * 2 * 3 * 3);
    EXPECT_NE(m_mesh->GetShader(), 0u);  // the default shader's script
    std::vector<uint16_t> expected;
    for (int s = 0; s < 2; ++s) {
        for (int j = 0; j < 3; ++j) {
            const int c = s * 4 + j;
            for (int i : {c, c + 5, c + 4, c, c + 1, c + 5})
                expected.push_back(uint16_t(i));
        }
    }
    EXPECT_EQ(Indices(), expected);

    // A ring of radius 2 around the identity: the seam's two vertices meet, u runs 0 to 1.
    Matrix44 ring;
    ring.SetIdentity();
    ASSERT_EQ(m_mesh->Lock(), 1);
    ASSERT_EQ(m_mesh->WriteRing(1, ring, 2.0f), 1);
    EXPECT_EQ(m_mesh->WriteRing(3, ring, 2.0f), 0);  // beyond the three rings
    ASSERT_EQ(m_mesh->Unlock(), 1);
    EXPECT_EQ(m_mesh->WriteRing(0, ring, 2.0f), 0);  // unlocked
    const std::vector<t_vertex> v = Vertices();
    ExpectAt(v[4].position, Vec3(2, 0, 0));
    ExpectAt(v[7].position, v[4].position);
    ExpectAt(v[5].position, Vec3(-1, Sqrtf(3.0f), 0));
    ExpectAt(v[4].normal, Vec3(0, -2, 0));
    EXPECT_EQ(v[4].u, 0.0f);
    EXPECT_EQ(v[7].u, 1.0f);
    EXPECT_EQ(v[5].v, 1.0f);
}

TEST_P(ActuatorMeshTest, ARingUnderAMovedMeshLandsInMeshSpace)
{
    ASSERT_EQ(m_mesh->BuildTube(nullptr, 1, 4), 1);
    Matrix44 placed;  // a quarter turn about y, moved to (5, 0, 0)
    placed.SetIdentity();
    placed.SetColumn(0, Vec3(0, 0, -1));
    placed.SetColumn(2, Vec3(1, 0, 0));
    placed.SetTranslation(Vec3(5, 0, 0));
    m_mesh->SetLocalTM(placed, 0);
    Matrix44 ring;
    ring.SetIdentity();
    ring.SetTranslation(Vec3(5, 2, 3));  // in the world
    ASSERT_EQ(m_mesh->Lock(), 1);
    ASSERT_EQ(m_mesh->WriteRing(1, ring, 1.0f), 1);
    ASSERT_EQ(m_mesh->Unlock(), 1);
    const std::vector<t_vertex> v = Vertices();
    // The centre (0, 2, 3) from the mesh is (-3, 2, 0) in its frame; world x is the mesh's -z.
    ExpectAt(v[5].position, Vec3(-3, 2, 1));
    ExpectAt(m_mesh->GetWorldTM().TransformPoint(v[5].position), Vec3(6, 2, 3));
}

TEST_P(ActuatorMeshTest, HangingRopes)
{
    ASSERT_EQ(m_mesh->BuildTube(nullptr, 4, 6), 1);
    const Vec3 a(0, 10, 0), b(10, 10, 0);
    float lowest = 0.0f;
    // Sagging by 3 at the middle.
    ASSERT_EQ(m_mesh->BuildHangingRope(4, 6, a, b, Sqrtf(136.0f), 0.5f, &lowest), 1);
    EXPECT_NEAR(lowest, 7.0f, 1e-4f);
    std::vector<t_vertex> v = Vertices();
    for (int s = 0; s <= 4; ++s) {
        SCOPED_TRACE(s);
        Vec3 centre;  // the ring's mean, relative to A
        for (int j = 0; j < 6; ++j)
            centre = Vec3Add(centre, Vec3Scale(v[s * 7 + j].position, 1.0f / 6.0f));
        const float h = s / 4.0f;
        ExpectAt(centre, Vec3(10 * h, -3 * SinApprox(h * 3.14159265f), 0));
        for (int j = 0; j <= 6; ++j)
            EXPECT_NEAR(Vec3Length(Vec3Sub(v[s * 7 + j].position, centre)), 0.5f, 1e-4f);
        ExpectAt(v[s * 7].position, v[s * 7 + 6].position);
    }
    EXPECT_NEAR(v[4 * 7].v, 4.0f, 1e-5f);
    EXPECT_NEAR(v[2 * 7].v, 2.0f * 0.5f, 1e-5f);  // halfway along the curve

    // Exactly as long as its span: built hanging with no sag, on the straight line.
    ASSERT_EQ(m_mesh->BuildHangingRope(4, 6, a, b, 10.0f, 0.5f, &lowest), 1);
    EXPECT_EQ(lowest, 10.0f);
    v = Vertices();
    for (int s = 0; s <= 4; ++s)
        EXPECT_NEAR(v[s * 7].position.y, 0.0f, 0.5f + 1e-5f);

    // Hanging straight down (taut): the x-axis frame, the radius kept.
    ASSERT_EQ(m_mesh->BuildHangingRope(4, 6, a, Vec3(0, 0, 0), 5.0f, 0.5f, &lowest), 1);
    EXPECT_EQ(lowest, 0.0f);
    v = Vertices();
    for (int j = 0; j <= 6; ++j) {
        const Vec3 p = v[2 * 7 + j].position;  // ring 2, halfway down
        EXPECT_NEAR(p.y, -5.0f, 1e-5f);
        EXPECT_NEAR(Sqrtf(p.x * p.x + p.z * p.z), 0.5f, 1e-4f);
    }

    // Counts that no longer fit the tube: nothing written.
    const std::vector<t_vertex> before = Vertices();
    EXPECT_EQ(m_mesh->BuildHangingRope(4, 7, a, b, 20.0f, 0.5f, &lowest), 0);
    EXPECT_EQ(m_mesh->BuildHangingRope(5, 6, a, b, 20.0f, 0.5f, &lowest), 0);
    EXPECT_EQ(m_mesh->BuildHangingRope(0, 6, a, b, 20.0f, 0.5f, &lowest), 0);
    const std::vector<t_vertex> after = Vertices();
    for (size_t i = 0; i < before.size(); ++i)
        ExpectAt(after[i].position, before[i].position, 0.0f);
}

TEST_P(ActuatorMeshTest, TheGridItsBoundsAndTheRayTest)
{
    ASSERT_EQ(m_mesh->BuildGrid(nullptr, 2.0f, 1.0f, 3, 2), 1);
    const std::vector<t_vertex> v = Vertices();
    ExpectAt(v[0].position, Vec3(-2, 1, 0));
    ExpectAt(v[2].position, Vec3(2, 1, 0));
    ExpectAt(v[4].position, Vec3(0, -1, 0));
    ExpectAt(v[4].normal, Vec3(0, 0, -1));
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[5].v, 1.0f);
    EXPECT_EQ(v[1].u, 0.5f);
    EXPECT_EQ(Indices(), (std::vector<uint16_t>{0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4}));
    Vec3 lo, hi;
    m_mesh->SetLocalTM([] { Matrix44 m; m.SetIdentity(); m.SetTranslation(Vec3(9, 9, 9)); return m; }(), 0);
    EXPECT_EQ(m_mesh->GetLocalBounds(&lo, &hi), 1);  // local corners: the translation is not taken off
    ExpectAt(lo, Vec3(-2, -1, 0));
    ExpectAt(hi, Vec3(2, 1, 0));
    EXPECT_EQ(m_mesh->GetLocalBounds(&lo, &hi), 0);
    m_mesh->SetLocalBoundsFlag(0);
    m_mesh->SetBounds(Vec3(10, 10, 10), Vec3(11, 12, 13));  // world corners
    EXPECT_EQ(m_mesh->GetLocalBounds(&lo, &hi), 1);
    ExpectAt(lo, Vec3(1, 1, 1));
    ExpectAt(hi, Vec3(2, 3, 4));
    EXPECT_EQ(m_mesh->GetLocalBounds(&lo, &hi), 0);

    ASSERT_EQ(m_mesh->Lock(), 1);
    int32_t at = 0;
    float t = 0.0f;
    EXPECT_EQ(m_mesh->RayTest(Vec3(1.5f, 0.8f, -4), Vec3(0, 0, 2), &at, &t), 1);  // front
    EXPECT_EQ(at, 6);
    EXPECT_NEAR(t, 2.0f, 1e-5f);
    EXPECT_EQ(m_mesh->RayTest(Vec3(-1.5f, 0.5f, 4), Vec3(0, 0, -1), &at, &t), 1);  // back
    EXPECT_EQ(at, 0);
    EXPECT_NEAR(t, 4.0f, 1e-5f);
    EXPECT_EQ(m_mesh->RayTest(Vec3(-1.5f, 0.5f, 4), Vec3(0, 0, 1), &at, &t), 0);  // away from it
    EXPECT_EQ(at, -1);
    EXPECT_EQ(m_mesh->RayTest(Vec3(-3, 0.5f, 0), Vec3(1, 0, 0), &at, &t), 0);  // in its plane
    EXPECT_EQ(at, -1);
    ASSERT_EQ(m_mesh->Unlock(), 1);
}

TEST_P(ActuatorMeshTest, TheTriangleListAndTheRenderAtom)
{
    CRenderAtom atoms[2];
    CRenderAtomRequest request;
    request.out = atoms;
    request.capacity = 2;
    request.serial = 1;
    EXPECT_EQ(m_mesh->GetRenderAtoms(&request), 1);  // no buffers: no atom
    EXPECT_EQ(request.count, 0);

    const t_vertex corners[3] = {{Vec3(0, 0, 0), Vec3(0, 0, 1), 0, 0},
                                 {Vec3(1, 0, 0), Vec3(0, 0, 1), 1, 0},
                                 {Vec3(0, 1, 0), Vec3(0, 0, 1), 0, 1}};
    EXPECT_EQ(m_mesh->CreateTriangleList(corners, 3, 6, nullptr, 0, 9), 0);
    EXPECT_NE(TakeErrors().find("every triangle owns its vertices"), std::string::npos);
    ASSERT_EQ(m_mesh->CreateTriangleList(corners, 3, 3, nullptr, 0, 9), 1);
    EXPECT_EQ(m_mesh->GetVertexCapacity(), 9);
    EXPECT_EQ(m_mesh->GetUsedVertexCount(), 3);
    EXPECT_EQ(m_mesh->GetUsedIndexCount(), 3);
    EXPECT_EQ(Indices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ExpectAt(Vertices()[1].position, Vec3(1, 0, 0));

    Matrix44 placed;
    placed.SetIdentity();
    placed.SetTranslation(Vec3(4, 5, 6));
    m_mesh->SetLocalTM(placed, 0);
    ASSERT_EQ(m_mesh->GetRenderAtoms(&request), 1);
    ASSERT_EQ(request.count, 1);
    EXPECT_EQ(atoms[0].node, m_mesh.get());
    EXPECT_EQ(atoms[0].shader_ref, m_mesh->GetShader());
    EXPECT_NE(atoms[0].shader, nullptr);
    EXPECT_NE(atoms[0].vb, nullptr);
    EXPECT_NE(atoms[0].ib, nullptr);
    EXPECT_EQ(atoms[0].vertex_format, 1034u);
    EXPECT_EQ(atoms[0].prim_count, 1);
    EXPECT_EQ(atoms[0].num_vertices, 3);
    EXPECT_EQ(atoms[0].world[3], 4.0f);
    EXPECT_EQ(atoms[0].world[11], 6.0f);
    request.capacity = 0;
    EXPECT_EQ(m_mesh->GetRenderAtoms(&request), 0);
}

TEST_P(ActuatorMeshTest, MeshesTheIndicesCannotHoldAreRefused)
{
    struct t_case {
        const char* name;
        int vertices, triangles;
    };
    const t_case cases[] = {{"no triangles", 4, 0}, {"no vertices", 0, 2}, {"too many vertices", 65537, 2}};
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_mesh->Create(nullptr, c.vertices, c.triangles), 0);
        EXPECT_NE(TakeErrors().find("CActuatorMesh::Create"), std::string::npos);
        EXPECT_EQ(m_mesh->GetVertexCapacity(), 0);
    }
    EXPECT_EQ(m_mesh->Create(nullptr, 65536, 2), 1);
    EXPECT_EQ(m_mesh->BuildTube(nullptr, 0, 4), 0);       // a rope of no segments
    EXPECT_EQ(m_mesh->BuildTube(nullptr, 300, 300), 0);   // 90,601 vertices
    EXPECT_EQ(m_mesh->BuildGrid(nullptr, 1, 1, 1, 5), 0);  // one column
    EXPECT_EQ(m_mesh->GetVertexCapacity(), 0);
    TakeLines();
}

INSTANTIATE_TEST_SUITE_P(Devices, ActuatorMeshTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "Recording" : "GL"; });

TEST(ActuatorMeshRope, RaysAgainstTheHangingCurve)
{
    const Vec3 a(0, 10, 0), b(10, 10, 0);
    const float sagging = Sqrtf(136.0f);  // 3 below the span at the middle
    // Down through the lowest point, from 3 above the span: the curve is met 6 units down of 20.
    const float t = CActuatorMesh::RayVsHangingRope(Vec3(5, 13, 0), Vec3(0, -20, 0), 4, 6, a, b, sagging, 0.25f);
    EXPECT_NEAR(t, 0.3f, 0.02f);
    EXPECT_EQ(CActuatorMesh::RayVsHangingRope(Vec3(5, 13, 5), Vec3(0, -20, 0), 4, 6, a, b, sagging, 0.25f), -1.0f);
    EXPECT_EQ(CActuatorMesh::RayVsHangingRope(Vec3(5, 13, 0), Vec3(0, -20, 0), 0, 6, a, b, sagging, 0.25f), -1.0f);
    // Taut: the segment A-B itself.
    EXPECT_NEAR(CActuatorMesh::RayVsHangingRope(Vec3(5, 12, 0), Vec3(0, -4, 0), 4, 6, a, b, 5.0f, 0.25f), 0.5f, 1e-4f);
    float u = 0.0f, v = 0.0f;
    CActuatorMesh::RectRatio(Vec3(1, 2, 0), Vec3(5, 4, 0), Vec3(2, 3.5f, 9), &u, &v);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.75f);
}

TEST(ActuatorMeshRope, TheSagSineFollowsTheSineOverEveryTurn)
{
    for (float x : {-7.0f, -3.0f, -1.0f, 0.0f, 0.5f, 1.5707964f, 2.0f, 3.0f, 3.14159265f, 4.0f, 5.5f, 6.2f, 9.0f, 20.0f}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(SinApprox(x), std::sin(x), 2e-6f);
    }
}

}  // namespace
}  // namespace quorv_test
