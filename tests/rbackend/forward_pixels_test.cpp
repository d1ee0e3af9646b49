// Whole frames on the engine's Direct3D device, headless, through the
// dynamic-light system and the sorted forward pass: a red point light beside
// a grey cube reaches the cube through the frame's light sets and turns the
// face towards it red while the face turned away stays grey, a red spot
// light only when it shines at the cube; and two
// overlapping translucent quads, handed over nearest first, blend back to
// front (their material-context words order them).
#include "rbackend/forward_light_support.h"
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9.h"
#include "render/render_fixture.h"
#include "rbackend/dlight/dlight_culler.h"
#include "render/shader/shader.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_dist_map.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

namespace rbackend_test {
namespace {

struct t_rgb {
    double r = 0.0, g = 0.0, b = 0.0;
    int count = 0;
};

// The mean colour of the pixels in the column range that are not the black clear colour.
t_rgb MeanColour(const std::vector<uint32_t>& pixels, int width, int first_column, int last_column)
{
    t_rgb mean;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int x = int(i % size_t(width));
        if (x < first_column || x > last_column || (pixels[i] & 0xFFFFFFu) == 0)
            continue;
        mean.r += double((pixels[i] >> 16) & 0xFF);
        mean.g += double((pixels[i] >> 8) & 0xFF);
        mean.b += double(pixels[i] & 0xFF);
        ++mean.count;
    }
    if (mean.count) {
        mean.r /= mean.count;
        mean.g /= mean.count;
        mean.b /= mean.count;
    }
    return mean;
}

class ForwardPixelTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        m_records = std::make_unique<CLightRecords>(m_core.get(), m_dir);
        ASSERT_TRUE(m_records->IsReady());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_subdivision = std::make_unique<CDAABBSubdiv>(nullptr);
        m_scene->m_subdivision = m_subdivision.get();
        CAttributeSet* settings = m_scene->GetSettings();
        ASSERT_NE(settings, nullptr);
        SetFloat("Environment\\Sun intensity", 0.0f);
        *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Sky color")) = 0xFFFFFFFFu;
    }
    void TearDown() override
    {
        for (CSceneObject* node : m_nodes)
            m_subdivision->RemoveObject(node);
        m_nodes.clear();
        m_owned.clear();
        m_light.reset();
        m_materials.clear();
        if (m_scene)
            m_scene->m_subdivision = nullptr;
        m_subdivision.reset();
        m_scene.reset();
        m_records.reset();
        RendererPixelTest::TearDown();
    }
    void SetFloat(const char* path, float value)
    {
        *static_cast<float*>(m_scene->GetSettings()->GetValueAddress(path)) = value;
    }
    // Places the node in the subdivision with the box and makes it visible.
    void AddVisible(std::unique_ptr<CMeshNode> node, const Vec3& min, const Vec3& max)
    {
        node->SetBox(min, max);
        m_subdivision->AddObject(node.get());
        m_nodes.push_back(node.get());
        m_owned.push_back(std::move(node));
    }
    // One frame of the view from the eye towards the target → the back buffer.
    std::vector<uint32_t> RenderFrom(const Vec3& eye, const Vec3& target, std::vector<CSceneObject*>* lights)
    {
        CCamera camera;
        camera.SetLookAt(eye, target, 0.0f, nullptr);
        EXPECT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        CRenderView view;
        view.scene = m_scene.get();
        view.camera = &camera;
        view.visible_nodes = &m_nodes;
        view.view_lights = lights;
        view.time = 1.0f;
        return DrawFrame(view);
    }
    CShader* Material(const char* text)
    {
        m_materials.push_back(MakeMaterial(m_device.get(), text));
        EXPECT_NE(m_materials.back(), nullptr);
        return m_materials.back().get();
    }

    std::unique_ptr<CLightRecords> m_records;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CDAABBSubdiv> m_subdivision;
    std::vector<std::unique_ptr<CMeshNode>> m_owned;
    std::vector<CSceneObject*> m_nodes;
    std::unique_ptr<CLight> m_light;
    std::vector<std::unique_ptr<CShader>> m_materials;
};

TEST_F(ForwardPixelTest, ARedPointLightBesideAGreyCubeLightsTheNearFaceRed)
{
    SetFloat("Environment\\Sky intensity", 0.4f);  // a dim grey ambient
    AddVisible(MakeCubeNode(m_scene.get(), m_device.get(), Material(kOpaqueMaterial), 0xFF808080u),
               Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
    m_light = std::make_unique<CLight>(m_scene.get());
    m_light->SetType(0);
    m_light->SetColor(0xFFFF0000u);
    m_light->SetIntensity(3.0f);
    m_light->SetRadius(10.0f);
    m_light->ComputeAOE(10.0f);
    m_light->GetDistMap()->Fill(1e6f);  // nothing between the light and the cube
    m_light->SetPosition(Vec3(2.5f, 0.0f, 0.0f), 1);
    std::vector<CSceneObject*> lights = {m_light.get()};

    // Seen from the front right: the +x face (towards the light) fills the right half, the -z
    // face (turned away from it) the left half.
    const std::vector<uint32_t> pixels = RenderFrom(Vec3(2.0f, 0.3f, -2.0f), Vec3(0, 0, 0), &lights);
    EXPECT_EQ(m_renderer->GetDLightCuller()->GetCuller()->GetStats().lights, 1);
    const t_rgb near = MeanColour(pixels, kSize, kSize / 2, kSize - 1);
    const t_rgb away = MeanColour(pixels, kSize, 0, kSize / 2 - 1);
    ASSERT_GT(near.count, 100);
    ASSERT_GT(away.count, 100);
    EXPECT_GT(near.r, near.g + 60.0) << "near face " << near.r << " " << near.g << " " << near.b;
    EXPECT_NEAR(near.g, near.b, 3.0);
    EXPECT_NEAR(away.r, away.g, 3.0) << "the face turned away stays grey";
    EXPECT_GT(away.g, 3.0) << "the ambient light reaches it";
}

TEST_F(ForwardPixelTest, ARedSpotLightLightsTheCubeOnlyWhereItShines)
{
    SetFloat("Environment\\Sky intensity", 0.4f);
    AddVisible(MakeCubeNode(m_scene.get(), m_device.get(), Material(kOpaqueMaterial), 0xFF808080u),
               Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
    struct {
        float axis;  // the x of the spot's z axis: -1 towards the cube, 1 away from it
        bool lit;
    } const cases[] = {{-1.0f, true}, {1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        m_light = std::make_unique<CLight>(m_scene.get());
        m_light->SetType(1);
        m_light->SetColor(0xFFFF0000u);
        m_light->SetIntensity(3.0f);
        m_light->SetRadius(10.0f);
        m_light->fallof = 60.0f;
        Matrix44 placement;  // z along (axis, 0, 0), y up, at (2.5, 0, 0)
        placement.SetIdentity();
        placement.SetColumn(0, Vec3(0.0f, 0.0f, -c.axis));
        placement.SetColumn(2, Vec3(c.axis, 0.0f, 0.0f));
        placement.SetTranslation(Vec3(2.5f, 0.0f, 0.0f));
        m_light->SetLocalTM(placement, 1);
        m_light->ComputeAOE(10.0f);
        m_light->GetDistMap()->Fill(1e6f);
        std::vector<CSceneObject*> lights = {m_light.get()};
        const std::vector<uint32_t> pixels = RenderFrom(Vec3(2.0f, 0.3f, -2.0f), Vec3(0, 0, 0), &lights);
        const t_rgb near = MeanColour(pixels, kSize, kSize / 2, kSize - 1);
        ASSERT_GT(near.count, 100);
        if (c.lit)
            EXPECT_GT(near.r, near.g + 60.0) << "near face " << near.r << " " << near.g << " " << near.b;
        else
            EXPECT_NEAR(near.r, near.g, 3.0);
    }
}

TEST_F(ForwardPixelTest, OverlappingTranslucentQuadsBlendBackToFront)
{
    SetFloat("Environment\\Sky intensity", 4.0f);  // ambient 1: the quads show their own colours
    CShader* translucent = Material(kTranslucentMaterial);
    auto near = MakeQuadNode(m_scene.get(), m_device.get(), translucent, 0.3f, 0.0f, 2.0f, 1.0f, 0x800000FFu);
    auto far = MakeQuadNode(m_scene.get(), m_device.get(), translucent, -0.3f, 0.0f, 3.0f, 1.5f, 0x80FF0000u);
    near->m_material_word = 2;  // the filler's order: the far quad first
    far->m_material_word = 1;
    AddVisible(std::move(near), Vec3(-0.2f, -0.5f, 2.0f), Vec3(0.8f, 0.5f, 2.0f));
    AddVisible(std::move(far), Vec3(-1.05f, -0.75f, 3.0f), Vec3(0.45f, 0.75f, 3.0f));

    const std::vector<uint32_t> pixels = RenderFrom(Vec3(0, 0, 0), Vec3(0, 0, 1), nullptr);
    const uint32_t centre = pixels[size_t(kSize / 2) * kSize + kSize / 2];
    const int r = int((centre >> 16) & 0xFF), b = int(centre & 0xFF);
    // Red at half over black, then blue at half over that: (64, 0, 128); the other order would
    // give (128, 0, 64).
    EXPECT_NEAR(r, 64, 4);
    EXPECT_NEAR(b, 128, 4);
    EXPECT_EQ(int((centre >> 8) & 0xFF), 0);
}

} // namespace
} // namespace rbackend_test
