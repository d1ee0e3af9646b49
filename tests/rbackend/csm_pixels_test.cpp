// The sun's cascaded shadows through the whole frame on the engine's Direct3D
// device, headless: a unit cube stands before a wall facing the camera and
// the sun shines past it along +x and +z, and a little down. The frame updates the cascades
// (the cube drawn into the atlas), and the forward pass lights the wall
// through the shipped shading effect, which finds the cascade in the
// projector texture and compares with the atlas: the wall is darker where
// the cube hides the sun (on the side away from the light, and below) than
// on the side of the light or above, and as bright as there with sun shadows
// off.
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "mesh/render_atom.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/shadow/sb_element_writer.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "render/render_fixture.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rbackend_test {
namespace {

// The elements of any geometry node's own render atoms (the models' generator takes animated
// models only).
class CNodeAtomElements : public ISBElementGenerator {
public:
    int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t frame) override
    {
        auto* geometry = dynamic_cast<CGeometryNode*>(node);
        CRenderAtom atoms[4];
        CRenderAtomRequest request;
        request.frame = frame;
        request.out = atoms;
        request.capacity = 4;
        request.serial = 1;
        if (!geometry || !geometry->GetRenderAtoms(&request))
            return 0;
        return m_writer.WriteAtoms(atoms, request.count, node, out, capacity);
    }

private:
    CSBElementWriter m_writer;
};

class CNodeShadowRenderer : public CHLSL_Renderer {
public:
    using CHLSL_Renderer::CHLSL_Renderer;
    ISBElementGenerator* GetShadowElementGenerator() override { return &m_elements; }
    CNodeAtomElements m_elements;
};

class CSMPixelTest : public RendererPixelTest {
protected:
    std::unique_ptr<CHLSL_Renderer> NewRenderer() override
    {
        return std::make_unique<CNodeShadowRenderer>(m_core.get());
    }

    // One frame of the cube before the wall → the back buffer.
    std::vector<uint32_t> DrawFrame()
    {
        scene_support::CTestScene scene;
        CAttributeSet* settings = scene.GetSettings();
        EXPECT_NE(settings, nullptr);
        if (!settings)
            return {};
        const float sun[3] = {1.0f, -0.5f, 1.0f};
        const char* axes[3] = {"Environment\\Default sun dir-x", "Environment\\Default sun dir-y",
                               "Environment\\Default sun dir-z"};
        for (int k = 0; k < 3; ++k)
            *static_cast<float*>(settings->GetValueAddress(axes[k])) = sun[k];
        *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Default sun color")) = 0xFFFFFFFFu;
        *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Sky color")) = 0xFF202020u;
        CShader* shading = m_renderer->GetEffect(REFFECT_SHADING);
        std::unique_ptr<CMeshNode> cube = MakeCubeNode(&scene, m_device.get(), shading, 0xFFFFFFFFu);
        std::unique_ptr<CMeshNode> wall = MakeQuadNode(&scene, m_device.get(), shading, 0, 0, 5, 30, 0xFFFFFFFFu);
        cube->SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS | SCENE_OBJECT_WORLD_NODE);
        cube->SetBox(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
        std::vector<CSceneObject*> nodes = {cube.get(), wall.get()};
        std::vector<CSceneObject*> casters = {cube.get()};
        CCamera camera;
        camera.SetFovX(60.0f);
        camera.SetFovY(60.0f);
        camera.SetLookAt(Vec3(0, 0, -10), Vec3(0, 0, 0), 0.0f, nullptr);
        EXPECT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        CRenderView view;
        view.scene = &scene;
        view.camera = &camera;
        view.visible_nodes = &nodes;
        view.shadow_casters = &casters;
        view.time = 1.0f;
        return RendererPixelTest::DrawFrame(view);
    }
    // The red channel at the screen place of a wall point (x, y on the wall z = 5, camera at z -10
    // with 60 degrees: the wall spans x and y within 15 tan 30).
    static int WallRed(const std::vector<uint32_t>& pixels, float x, float y)
    {
        const float half = 15.0f * 0.57735f;
        const int column = std::clamp(int((0.5f + 0.5f * x / half) * kSize), 0, kSize - 1);
        const int row = std::clamp(int((0.5f - 0.5f * y / half) * kSize), 0, kSize - 1);
        return int((pixels[size_t(row * kSize + column)] >> 16) & 0xFF);
    }
};

TEST_F(CSMPixelTest, TheCubeShadowsTheWallOnTheSideAwayFromTheSun)
{
    ASSERT_NE(m_renderer->GetSBRender(), nullptr);
    const std::vector<uint32_t> shadowed = DrawFrame();
    ASSERT_EQ(shadowed.size(), size_t(kSize * kSize));
    EXPECT_EQ(m_renderer->GetSBRender()->Stats().cascade_elements[0], 1);
    // The shadow of the cube falls 5 to the right of it and 2.5 below (the sun travels +x as far
    // as +z, and half as far down).
    const int in_shadow = WallRed(shadowed, 5.0f, -2.5f);
    const int sunlit = WallRed(shadowed, -5.0f, -2.5f);
    const int above = WallRed(shadowed, 5.0f, 2.5f);
    EXPECT_LT(in_shadow + 60, sunlit) << "shadow " << in_shadow << ", lit " << sunlit;
    EXPECT_LT(in_shadow + 60, above) << "shadow " << in_shadow << ", above " << above;

    // Without sun shadows the same place is lit.
    m_renderer->Settings().enable_shadows = 0;
    const std::vector<uint32_t> unshadowed = DrawFrame();
    ASSERT_EQ(unshadowed.size(), size_t(kSize * kSize));
    EXPECT_NEAR(WallRed(unshadowed, 5.0f, -2.5f), WallRed(unshadowed, -5.0f, -2.5f), 8);
}

} // namespace
} // namespace rbackend_test
