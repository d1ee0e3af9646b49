// The z-fill pass on the engine's Direct3D device, headless: the pass with
// nothing to fill, the candidates it takes, and the screen-size test of a
// mesh seen by a camera 10 units before the origin looking along +z.
#include "rbackend/pixel_fixture.h"

#include "game/camera/camera.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "rbackend/occlusion/zfill_elements.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

namespace rbackend_test {
namespace {

// Drives the z-fill pass and its candidate gathering against one shared view. Before each test the
// fixture aims the camera, sets a 60 degree perspective and hands the view to the renderer as
// frame constants. One test runs the whole pass; the others call the gathering, the coverage
// comparison or a CZFillGatherCtx directly. The contexts are built from the view-projection matrix
// the fixture left in the renderer, and they append to a vector the test owns, so results are read
// from that vector.
class ZFillTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this check stops
        // here before m_device is used.
        ASSERT_FALSE(HasFatalFailure());
        m_camera.SetLookAt(Vec3(0.0f, 0.0f, -10.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
        ASSERT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        m_view.scene = &m_scene;
        m_view.camera = &m_camera;
        m_view.time = 1.0f;
        // Has to follow the camera and perspective setup, because the tests later read the
        // view-projection matrix back through FrameMatrices().
        m_renderer->SetFrameConstants(m_view);
    }

    scene_support::CTestScene m_scene;
    CCamera m_camera;
    CRenderView m_view;
};

TEST_F(ZFillTest, WithNothingToFillThePassStillRunsAndRestoresTheColourMask)
{
    const RSValue mask = m_device->GetRenderState(RENDERSTATE_COLORWRITEENABLE);
    m_device->BeginScene();
    EXPECT_EQ(m_renderer->RenderZFill(m_view), 1);
    m_device->EndScene(0);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_COLORWRITEENABLE), mask);
    // An equal value alone would not show a leftover push, so the pop must also find an empty
    // stack and return 0.
    EXPECT_EQ(m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE), 0) << "nothing left pushed";
    EXPECT_TRUE(m_renderer->GetZFillElements().empty());
}

TEST_F(ZFillTest, ACandidateThatIsNoAnimatedModelAddsNothing)
{
    CBlockNode terrain(&m_scene, m_device.get(), m_renderer->GetEffect(REFFECT_SHADING));
    terrain.m_lod_factor[0] = terrain.m_lod_factor[1] = 255;
    // Starts with three stale elements, so an empty result also proves that gathering clears the
    // list it is given.
    std::vector<CZFillElement> elements(3);
    m_renderer->GatherZFillElements(m_view, {&terrain}, &elements);
    EXPECT_TRUE(elements.empty());
}

TEST_F(ZFillTest, CandidatesSortByTheirCoverageProduct)
{
    CBlockNode wide(&m_scene, m_device.get(), nullptr), square(&m_scene, m_device.get(), nullptr);
    wide.m_lod_factor[0] = 255;
    wide.m_lod_factor[1] = 60;  // 0.235
    // (130 / 255)² is 0.26 against 1.0 x 0.235 for the wide node. A sum would order them the other
    // way, 260 against 315.
    square.m_lod_factor[0] = square.m_lod_factor[1] = 130;  // 0.26
    EXPECT_TRUE(CompareNodesByCoverage(&square, &wide));
    EXPECT_FALSE(CompareNodesByCoverage(&wide, &square));
    // A node must not sort before itself, as std::sort requires a strict ordering.
    EXPECT_FALSE(CompareNodesByCoverage(&wide, &wide));
}

TEST_F(ZFillTest, AMeshSmallerThanAFiftiethOfTheScreenIsLeftOutUnlessBehindTheCamera)
{
    // At 10 units a box edge of 2r spans r x cot(30°) / 10 of the half screen: below 0.05 of
    // the screen when r < 0.2887.
    std::vector<CZFillElement> elements;
    // Elements 1, 5 and 9 form the second column of the inverse view matrix, the camera's up axis
    // in world space.
    const Vec3 up(m_camera.GetInvViewMatrix().m[1], m_camera.GetInvViewMatrix().m[5],
                  m_camera.GetInvViewMatrix().m[9]);
    const CZFillGatherCtx context(m_renderer->FrameMatrices().view_proj, up, &elements);
    // The two cases around the limit give 0.35 x 1.732 / 10 = 0.061 and 0.25 x 1.732 / 10 = 0.043,
    // on either side of 0.05.
    const struct {
        const char* name;
        Vec3 centre;
        float half_edge;
        // With 0 the size test is bypassed and the mesh is kept, however small its box.
        int valid;
        bool accepted;
    } cases[] = {
        {"large", Vec3(0, 0, 0), 1.0f, 1, true},
        {"just above the size", Vec3(0, 0, 0), 0.35f, 1, true},
        {"just below the size", Vec3(0, 0, 0), 0.25f, 1, false},
        {"far and tiny", Vec3(1, 1, 50), 0.05f, 1, false},
        {"tiny, centre behind the camera", Vec3(0, 0, -20), 0.05f, 1, true},
        {"tiny, box not valid", Vec3(0, 0, 0), 0.01f, 0, true},
    };
    Matrix44 world;
    world.SetIdentity();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZFillGatherCtx::t_box box;
        box.min = Vec3(c.centre.x - c.half_edge, c.centre.y - c.half_edge / 2, c.centre.z - c.half_edge);
        box.max = Vec3(c.centre.x + c.half_edge, c.centre.y + c.half_edge / 2, c.centre.z + c.half_edge);
        box.valid = c.valid;
        EXPECT_EQ(context.AcceptNode(box, world), c.accepted);
        EXPECT_EQ(context.IsTooSmall(box, world), !c.accepted);
    }
    // The world matrix places the box: the large box moved behind the camera is still accepted,
    // and scaled down far away it is not.
    CZFillGatherCtx::t_box unit;
    unit.min = Vec3(-0.5f, -0.5f, -0.5f);
    unit.max = Vec3(0.5f, 0.5f, 0.5f);
    // m[11] is the z translation. The box is now 70 units from the camera and spans about 0.5 x
    // 1.732 / 70 = 0.012, under the limit.
    world.m[11] = 60.0f;
    EXPECT_TRUE(context.IsTooSmall(unit, world));
    world.m[11] = -30.0f;
    EXPECT_FALSE(context.IsTooSmall(unit, world));
}

TEST_F(ZFillTest, TheListStopsAt1023ElementsWhileMeshesAreStillVisited)
{
    CD3DTMesh mesh(m_core.get());
    ASSERT_EQ(mesh.Create(3, 1, CD3DTMesh::kMemoryFormat), 1);
    std::vector<CMesh::t_material> materials(1);
    materials[0].triangle_count = 1;
    // The highest vertex index, not a count: 2 for three vertices.
    materials[0].max_vertex = 2;
    mesh.SetMaterials(materials);
    mesh.ClassifyMaterials();
    std::vector<CZFillElement> elements;
    CZFillGatherCtx context(m_renderer->FrameMatrices().view_proj, Vec3(0, 1, 0), &elements);
    Matrix44 world;
    world.SetIdentity();
    world.m[3] = 2.0f;
    // The coverage is context state, copied into the elements added after it.
    context.SetNodeCoverage(0.25f);
    context.AddMeshElements(&mesh, world, 0);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].prim_count, 1);
    EXPECT_EQ(elements[0].max_index, 2);
    EXPECT_EQ(elements[0].world[3], 2.0f);
    // The serial is raised for each visited mesh, so the first one gets 1.
    EXPECT_EQ(elements[0].matrix_serial, 1);
    EXPECT_EQ(elements[0].coverage, 0.25f);
    EXPECT_NE(elements[0].vb, nullptr);
    EXPECT_NE(elements[0].ib, nullptr);
    // One call came before the loop and 1099 run in it, which makes 1100 meshes for 1023 elements.
    for (int i = 1; i < 1100; ++i)
        context.AddMeshElements(&mesh, world, 0);
    EXPECT_EQ(elements.size(), size_t(CZFillElement::kMaxElements));
    EXPECT_EQ(context.GetMeshSerial(), 1100);
    context.AddMeshElements(&mesh, world, 1);
    context.AddMeshElements(nullptr, world, 0);
    EXPECT_EQ(context.GetMeshSerial(), 1100) << "skipped meshes and no mesh add nothing";
}

} // namespace
} // namespace rbackend_test
