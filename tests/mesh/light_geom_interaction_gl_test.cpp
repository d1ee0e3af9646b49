// Light-geometry interactions for real, on a headless Direct3D device: a spot
// light straight above the demo's generated crate standing on its floor, the
// interactions of both drawn with RenderAll through T_DIST_RGB of the demo's
// system effect. Seen from above, exactly the lit square (the spot frustum's
// cut through the floor, the crate's top inside it) is drawn.
#include "mesh/hom_device_fixture.h"

#include "mesh/device_mesh_fixture.h"
#include "mesh/hom_fixture.h"
#include "mesh/lighting/light_geom_interaction_mgr.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "render/shader/shader.h"
#include "render/texture_fixture.h"
#include "support/mesh/light_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mesh_test {
namespace {

constexpr uint32_t kClear = 0x0000FFu;
// T_DIST_RGB with the plane (0, 0, 0, 50000): every point at distance 0.5, written 0x800000.
constexpr uint32_t kLit = 0x800000u;
constexpr float kEyeHeight = 60.0f;

class LightInteractionsOnGL : public HOMDeviceTest {
protected:
    void SetUp() override
    {
        HOMDeviceTest::SetUp();
        m_gl = MakeDirect3DDevice();
        ASSERT_NE(m_gl, nullptr);
    }
    void TearDown() override
    {
        m_manager.reset();
        m_crate.reset();
        m_floor.reset();
        if (m_shader)
            m_gl->ReleaseShader(m_shader);
        HOMDeviceTest::TearDown();
    }
    // The pixel where the world point shows from the eye above the origin.
    uint32_t ColourAt(float x, float y, float z)
    {
        const float depth = kEyeHeight - y;
        const int px = int(32.0f + 32.0f * x / depth), py = int(32.0f - 32.0f * z / depth);
        int width = 0;
        const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_gl->GetD3DDevice(), &width);
        return pixels.empty() ? 0 : pixels[size_t(py) * size_t(width) + size_t(px)] & 0xFFFFFFu;
    }

    CRendDeviceDX8* m_gl = nullptr;
    ShaderHandle m_shader = 0;
    std::unique_ptr<CD3DTMesh> m_crate, m_floor;
    std::unique_ptr<CLightGeomInteractionMgrImpl> m_manager;
};

TEST_F(LightInteractionsOnGL, RenderAllCoversTheLitPixelsOnly)
{
    m_crate = LoadDemoRecord<CD3DTMesh>("crate.d3dmesh", m_core.get());
    m_floor = LoadDemoRecord<CD3DTMesh>("floor.d3dmesh", m_core.get());
    ASSERT_NE(m_crate, nullptr);
    ASSERT_NE(m_floor, nullptr);
    CFakeLightNode crate, floor;
    crate.AddPart(m_crate.get());
    floor.AddPart(m_floor.get());
    // Above the crate, shining down with a 40 degree cone: the frustum meets the floor in the
    // square |x|, |z| <= 50 tan 20 = 18.2.
    CFakeSpotLight light(Vec3(0, 50, 0), Vec3(0, -1, 0), 40.0f, 100.0f);
    m_manager = std::make_unique<CLightGeomInteractionMgrImpl>(m_gl);
    int triangles = 0, vertices = 0;
    ASSERT_EQ(m_manager->GetCounts(&light, &crate, &triangles, &vertices), 1);
    EXPECT_EQ(triangles, 2) << "only the top faces the light";
    ASSERT_EQ(m_manager->GetCounts(&light, &floor, &triangles, &vertices), 1);
    EXPECT_GT(triangles, 0);

    m_shader = m_gl->LoadShader("DATA\\HLSL10\\system.shader");
    CShader* effect = m_shader ? m_gl->GetShaderEffect(m_shader) : nullptr;
    ASSERT_NE(effect, nullptr) << TakeErrors();
    const int technique = effect->FindTechnique("T_DIST_RGB");
    ASSERT_GE(technique, 0);
    Matrix44 view;  // the eye above the origin looking down, z of the world up the screen
    view.m[0] = 1.0f;
    view.m[6] = 1.0f;
    view.m[9] = -1.0f;
    view.m[11] = kEyeHeight;
    view.m[15] = 1.0f;
    const Matrix44 projection = PerspectiveFov90(5.0f, 1000.0f);
    effect->SetMatrix(effect->GetParamHandle("ViewProj", nullptr), projection.Multiply(view));
    const float plane[4] = {0, 0, 0, 50000.0f};
    effect->SetValue(effect->GetParamHandle("dist_plane", nullptr), plane, sizeof(plane));

    ASSERT_EQ(m_gl->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 255, 0, 1.0f, 0), 1);
    ASSERT_EQ(m_gl->BeginScene(), 1);
    int passes = 0;
    effect->BeginTechnique(technique, &passes);
    effect->BeginEffectPass(0);
    m_manager->RenderAll(m_gl, effect);
    effect->EndEffectPass();
    effect->End();
    ASSERT_EQ(m_gl->EndScene(0), 1);

    EXPECT_EQ(ColourAt(0, 10, 0), kLit) << "the crate's top";
    EXPECT_EQ(ColourAt(13.0f, 0, 13.0f), kLit) << "the floor inside the square";
    EXPECT_EQ(ColourAt(16.0f, 0, 0), kLit);
    EXPECT_EQ(ColourAt(-10.0f, 0, -15.0f), kLit);
    EXPECT_EQ(ColourAt(23.0f, 0, 0), kClear) << "the floor beyond the square";
    EXPECT_EQ(ColourAt(0, 0, -24.0f), kClear);
    EXPECT_EQ(ColourAt(30.0f, 0, 30.0f), kClear);
}

} // namespace
} // namespace mesh_test
