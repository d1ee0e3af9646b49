// The hierarchical occlusion map for real, on a headless Direct3D device: the
// read-back line of Init, a quad occluder drawn with T_DIST_RGB of the demo's
// system effect read back with its encoded depth (alpha in the top byte), the
// pyramid it builds and the boxes it hides, and the target saved as DDS.
#include "mesh/hom_device_fixture.h"

#include "game/camera/camera.h"
#include "mesh/hom_fixture.h"
#include "platform/image/image_file.h"
#include "render/vertex/fvf_vertex.h"

#include <gmock/gmock.h>

#include <cstring>

namespace mesh_test {
namespace {

using testing::HasSubstr;

// The quad's distance of 500 as T_DIST_RGB writes it: ceil(500 * 0.00001 * 2^24) = 0x0147AF, alpha 0.
constexpr uint32_t kQuadTexel = 0x000147AFu;
constexpr uint32_t kEmptyTexel = 0xFFFFFFFFu;

class VisibilityHOMOnGL : public HOMDeviceTest {
protected:
    void SetUp() override
    {
        HOMDeviceTest::SetUp();
        m_gl = MakeDirect3DDevice();
        MakeHOM();
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
    }
    void TearDown() override
    {
        if (m_quad.m_vertex_buffer)
            m_gl->ReleaseVertexBuffer(m_quad.m_vertex_buffer);
        if (m_quad.m_index_buffer)
            m_gl->ReleaseIndexBuffer(m_quad.m_index_buffer);
        HOMDeviceTest::TearDown();
    }
    // The occluder: a square at z = 500 from -100 to 100 on x and y, facing the camera.
    void MakeQuad()
    {
        const float corners[4][3] = {{-100, -100, 500}, {100, -100, 500}, {100, 100, 500}, {-100, 100, 500}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_quad.m_vertex_buffer = m_gl->CreateVertexBuffer(4, FVF_XYZ, BUFFER_MANAGED);
        m_quad.m_index_buffer = m_gl->CreateIndexBuffer(6, BUFFER_MANAGED);
        ASSERT_NE(m_quad.m_vertex_buffer, nullptr);
        ASSERT_NE(m_quad.m_index_buffer, nullptr);
        std::memcpy(m_gl->LockVertexBufferAll(m_quad.m_vertex_buffer, 0, 0), corners, sizeof(corners));
        m_gl->UnlockVertexBuffer(m_quad.m_vertex_buffer);
        std::memcpy(m_gl->LockIndexBufferAll(m_quad.m_index_buffer, 0, 0), indices, sizeof(indices));
        m_gl->UnlockIndexBuffer(m_quad.m_index_buffer);
        m_quad.m_declaration = m_gl->GetVertexDecl(FVF_XYZ);
        m_quad.m_index_count = 6;
        m_quad.m_vertex_count = 4;
    }
    // One frame of the map: the camera at the origin looking along +z, the quad, the pyramid.
    void DrawFrame()
    {
        const Matrix44 projection = PerspectiveFov90(1.0f, 1000.0f);
        ASSERT_EQ(m_gl->SetTransform(TRANSFORM_PROJECTION, projection), 1);
        m_hom->SetViewerPos(m_camera.GetPosition());
        m_hom->SetViewMatrix(m_camera.GetViewMatrix());
        m_hom->SetProjMatrix(projection);
        ASSERT_TRUE(m_hom->BeginOccluders(&m_camera, 1.0f, 1000.0f));
        ASSERT_EQ(m_hom->Clear(), 1);
        t_occluder_state_cache cache;
        Matrix44 world;
        world.SetIdentity();
        EXPECT_TRUE(m_hom->RenderOccluder(&m_quad, &cache, world));
        EXPECT_EQ(m_hom->EndOccluders(), 1);
        ASSERT_TRUE(m_hom->Build());
    }

    CRendDeviceDX8* m_gl = nullptr;
    CCamera m_camera;
    COcclusionMeshHW m_quad;
};

TEST_F(VisibilityHOMOnGL, AQuadOccluderHidesTheBoxesBehindIt)
{
    ASSERT_TRUE(m_hom->Init(64, 64)) << TakeErrors();
    EXPECT_THAT(TakeLines(), HasSubstr("CVisibilityHOM_DX: Init 64x64, readback : 0.000 MB.s-1 [1 iters,"));
    MakeQuad();
    DrawFrame();

    // The quad covers texels 26 .. 37 around the centre: the finest cells there hold its depth,
    // the corners nothing.
    const uint32_t* finest = m_hom->GetLevels()[4];
    const uint32_t* centre = finest + 2 * (16 * 32 + 16);
    EXPECT_EQ(centre[0], kQuadTexel);
    EXPECT_EQ(centre[1], kQuadTexel);
    EXPECT_EQ(finest[0], kEmptyTexel);
    EXPECT_EQ(finest[1], kEmptyTexel);
    const uint32_t* root = m_hom->GetLevels()[0];
    EXPECT_EQ(root[0], kQuadTexel) << "the top-left quarter holds a corner of the quad";
    EXPECT_EQ(root[1], kEmptyTexel);

    EXPECT_EQ(m_hom->IsAABBVisible(BoxQuery(Vec3(-20, -20, 600), Vec3(20, 20, 650))), 0) << "behind the quad";
    EXPECT_EQ(m_hom->IsAABBVisible(BoxQuery(Vec3(300, -20, 600), Vec3(340, 20, 650))), 1) << "beside it";
    EXPECT_EQ(m_hom->IsAABBVisible(BoxQuery(Vec3(-20, -20, 200), Vec3(20, 20, 250))), 1) << "in front of it";
    EXPECT_EQ(m_hom->GetAABBQueries(), 3);
    EXPECT_EQ(m_hom->GetAABBCulled(), 1);
}

TEST_F(VisibilityHOMOnGL, TheTargetSavesAsADDSFileTheImageLayerReads)
{
    ASSERT_TRUE(m_hom->Init(64, 64)) << TakeErrors();
    EXPECT_FALSE(m_hom->SaveTarget((m_dir / "NO_SUCH_FOLDER/target.dds").c_str()));
    MakeQuad();
    DrawFrame();
    const std::string path = m_dir / "target.dds";
    ASSERT_TRUE(m_hom->SaveTarget(path.c_str()));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), &bytes));
    CImage image;
    ASSERT_TRUE(LoadImageFromMemory(bytes.data(), bytes.size(), 0, &image));
    ASSERT_EQ(image.GetWidth(), 64u);
    ASSERT_EQ(image.GetHeight(), 64u);
    EXPECT_EQ(image.GetFormat(), D3DFMT_A8R8G8B8);
    const t_image_level& level = image.Level(0, 0);
    auto texel = [&](int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, level.data.data() + size_t(y) * level.pitch + 4 * size_t(x), 4);
        return value;
    };
    EXPECT_EQ(texel(32, 32), kQuadTexel);
    EXPECT_EQ(texel(27, 36), kQuadTexel);
    EXPECT_EQ(texel(2, 60), kEmptyTexel);
}

} // namespace
} // namespace mesh_test
