// Whole frames on the engine's Direct3D device, headless: a white spot light
// shines down at a slant on a crate standing over a grey ground. The scene's
// spot shadow masks draw the crate into the light's map (the scene hands the
// crate over as a custom caster) and the shadowed dynamic-light technique
// reads the map, so the ground is dark where the crate hides the light and lit
// beside it; without local shadows the same place is lit. The next frame,
// nothing having changed, keeps the map without drawing it again.
#include "rbackend/forward_light_support.h"
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "render/render_fixture.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/spot_shadow_masks.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_dist_map.h"
#include "scene/lighting/light_mgr.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace rbackend_test {
namespace {

// The crate's depth: the unit cube drawn with the shadow effect's begun technique.
class CCubeCaster : public ISBCustomCaster {
public:
    void DrawShadow(CRendDevice* device, CShader* effect) override
    {
        Matrix44 world;
        world.SetIdentity();
        effect->SetMatrix(effect->GetParamHandle("World", nullptr), world);
        effect->CommitChanges();
        device->SetStreamSource(0, m_cube.vb);
        device->SetIndices(m_cube.ib);
        device->SetVertexDeclaration(device->GetVertexDecl(t_unit_cube::kFormat));
        device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, 0, 24, 0, 12);
    }
    t_unit_cube m_cube;
};

// A scene whose crate casts its shadow as a custom caster.
class CCrateScene : public scene_support::CTestScene, public ISBCustomCasterProvider {
public:
    using CTestScene::CTestScene;
    ISBCustomCaster* GetCustomCaster(CLight*, CSceneObject* caster) override
    {
        return caster == m_crate ? &m_caster : nullptr;
    }
    CSceneObject* m_crate = nullptr;
    CCubeCaster m_caster;
};

CSBRender* g_sb_render = nullptr;  // the shadow-buffer renderer the test hook hands to new managers

CDynamicShadowMaskMgr* MakeTestMasks(CScene* scene) { return new CDynamicSpotShadowMaskMgrImpl2(scene, g_sb_render); }

class SpotShadowPixelTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_renderer->GetSBRender(), nullptr);
        g_sb_render = m_renderer->GetSBRender();
        m_previous_hook = SetShadowMaskMgrHook(MakeTestMasks);
        m_records = std::make_unique<CLightRecords>(m_core.get(), m_dir);
        ASSERT_TRUE(m_records->IsReady());
        m_scene = std::make_unique<CCrateScene>(m_core.get());
        m_scene->MakeLightMgr();
        m_subdivision = std::make_unique<CDAABBSubdiv>(nullptr);
        m_scene->m_subdivision = m_subdivision.get();
        CAttributeSet* settings = m_scene->GetSettings();
        ASSERT_NE(settings, nullptr);
        *static_cast<float*>(settings->GetValueAddress("Environment\\Sun intensity")) = 0.0f;
        *static_cast<float*>(settings->GetValueAddress("Environment\\Sky intensity")) = 0.2f;
        *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Sky color")) = 0xFFFFFFFFu;
        m_scene->m_caster.m_cube = MakeUnitCube(m_device.get());
    }
    void TearDown() override
    {
        for (CSceneObject* node : m_nodes)
            m_subdivision->RemoveObject(node);
        m_nodes.clear();
        m_owned.clear();
        m_light.reset();
        if (m_scene) {
            ReleaseUnitCube(m_device.get(), m_scene->m_caster.m_cube);
            m_scene->m_subdivision = nullptr;
            m_scene->DropLightMgr();
        }
        m_subdivision.reset();
        m_scene.reset();
        m_material.reset();
        m_records.reset();
        SetShadowMaskMgrHook(m_previous_hook);
        g_sb_render = nullptr;
        RendererPixelTest::TearDown();
    }
    void AddVisible(std::unique_ptr<CMeshNode> node, const Vec3& min, const Vec3& max)
    {
        node->SetBox(min, max);
        m_subdivision->AddObject(node.get());
        m_nodes.push_back(node.get());
        m_owned.push_back(std::move(node));
    }
    // One frame seen from above and in front of the crate → the back buffer.
    std::vector<uint32_t> RenderFrame(std::vector<CSceneObject*>* lights)
    {
        CCamera camera;
        camera.SetLookAt(kEye, Vec3(0.0f, -1.5f, 0.0f), 0.0f, nullptr);
        EXPECT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        CRenderView view;
        view.scene = m_scene.get();
        view.camera = &camera;
        view.visible_nodes = &m_nodes;
        view.view_lights = lights;
        view.time = 1.0f;
        std::vector<uint32_t> pixels = DrawFrame(view);
        m_view_proj = m_renderer->FrameMatrices().view_proj;
        return pixels;
    }
    // The green level of the pixel where the world point shows.
    int Green(const std::vector<uint32_t>& pixels, const Vec3& p)
    {
        int x = 0, y = 0;
        ScreenPixel(m_view_proj, p, kSize, &x, &y);
        EXPECT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << x << ", " << y;
        return int((pixels[size_t(std::clamp(y, 0, kSize - 1) * kSize + std::clamp(x, 0, kSize - 1))] >> 8) & 0xFF);
    }

    static inline const Vec3 kEye = Vec3(0.0f, 5.0f, -6.0f);
    ShadowMaskMgrHook m_previous_hook = nullptr;
    std::unique_ptr<CLightRecords> m_records;
    std::unique_ptr<CCrateScene> m_scene;
    std::unique_ptr<CDAABBSubdiv> m_subdivision;
    std::vector<std::unique_ptr<CMeshNode>> m_owned;
    std::vector<CSceneObject*> m_nodes;
    std::unique_ptr<CLight> m_light;
    std::unique_ptr<CShader> m_material;
    Matrix44 m_view_proj;
};

TEST_F(SpotShadowPixelTest, TheCrateShadowsTheGroundWhereItHidesTheSpotLight)
{
    m_material = MakeMaterial(m_device.get(), kOpaqueMaterial);
    ASSERT_NE(m_material, nullptr);
    // The ground at y -1.5 (clockwise seen from above) and the crate, the unit cube at the origin.
    const uint32_t grey = 0xFFC0C0C0u;
    const std::vector<CMeshNode::t_vertex> ground = {
        {{-6, -1.5f, -6}, {0, 1, 0}, grey}, {{-6, -1.5f, 6}, {0, 1, 0}, grey},
        {{6, -1.5f, 6}, {0, 1, 0}, grey},   {{6, -1.5f, -6}, {0, 1, 0}, grey}};
    AddVisible(std::make_unique<CMeshNode>(m_scene.get(), m_device.get(), m_material.get(), ground,
                                           std::vector<uint16_t>{0, 1, 2, 0, 2, 3}),
               Vec3(-6, -1.6f, -6), Vec3(6, -1.4f, 6));
    AddVisible(MakeCubeNode(m_scene.get(), m_device.get(), m_material.get(), grey), Vec3(-0.5f, -0.5f, -0.5f),
               Vec3(0.5f, 0.5f, 0.5f));
    m_scene->m_crate = m_nodes.back();

    // The light up and to the left, shining past the crate's top towards +x: the crate's shadow
    // falls on the ground from x 0.5 to about 1.8.
    m_light = std::make_unique<CLight>(m_scene.get());
    m_light->SetType(1);
    m_light->SetColor(0xFFFFFFFFu);
    m_light->SetIntensity(3.0f);
    m_light->SetRadius(20.0f);
    m_light->fallof = 90.0f;
    const Vec3 position(-3.0f, 6.0f, 0.0f);
    Vec3 dir(3.5f, -7.5f, 0.0f);
    Vec3Normalize(dir);
    Vec3 x_axis = Vec3Cross(Vec3(0, 1, 0), dir);
    Vec3Normalize(x_axis);
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetColumn(0, x_axis);
    placement.SetColumn(1, Vec3Cross(dir, x_axis));
    placement.SetColumn(2, dir);
    placement.SetTranslation(position);
    m_light->SetLocalTM(placement, 1);
    m_light->ComputeAOE(20.0f);
    m_light->GetDistMap()->Fill(1e6f);
    std::vector<CSceneObject*> lights = {m_light.get()};

    const Vec3 shadowed(1.2f, -1.5f, 0.0f), lit(1.2f, -1.5f, -1.8f);
    std::vector<uint32_t> pixels = RenderFrame(&lights);
    CSBRender* sb = m_renderer->GetSBRender();
    EXPECT_EQ(sb->Stats().dsm_requests, 1) << "the light's map drawn";
    EXPECT_GT(m_light->GetSpotMaskChannel(), 0);
    EXPECT_NE(m_renderer->GetSpotShadowMap(m_light.get()), nullptr);
    const int dark = Green(pixels, shadowed), bright = Green(pixels, lit);
    EXPECT_GT(bright, 120) << "the ground beside the shadow is lit";
    EXPECT_LT(dark * 2, bright) << "the crate's shadow: " << dark << " against " << bright;

    // Nothing changed: the map stays the light's and is not drawn again, the shadow stays.
    pixels = RenderFrame(&lights);
    EXPECT_EQ(sb->Stats().dsm_requests, 0);
    EXPECT_NE(m_renderer->GetSpotShadowMap(m_light.get()), nullptr);
    EXPECT_NEAR(Green(pixels, shadowed), dark, 2);

    // Without local shadows the same place is lit.
    m_renderer->Settings().enable_local_shadows = 0;
    pixels = RenderFrame(&lights);
    EXPECT_GT(Green(pixels, shadowed), dark * 2) << "unshadowed";
}

} // namespace
} // namespace rbackend_test
