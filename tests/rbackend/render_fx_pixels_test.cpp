// Whole frames on the engine's Direct3D device, headless, with the render
// effects: a light with a corona behind a grey quad shows nothing in the
// frame its corona is made (it fades in from 0) and its glow texture added
// over the quad once faded in, since coronas are drawn without depth test.
#include "rbackend/forward_light_support.h"
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "foundation/fs_fixture.h"
#include "game/camera/camera.h"
#include "platform/image/image.h"
#include "platform/image/image_codecs.h"
#include "rbackend/renderfx/render_fx.h"
#include "render/render_fixture.h"
#include "render/shader/shader.h"
#include "scene/lighting/light.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace rbackend_test {
namespace {

// An 8 x 8 glow as a TGA file: white inside, black in its outer two texels.
std::string GlowTga()
{
    CImage image;
    image.Create(8, 8, D3DFMT_A8R8G8B8);
    t_image_level& level = image.Level(0, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t texel = x >= 2 && x < 6 && y >= 2 && y < 6 ? 0xFFFFFFFFu : 0xFF000000u;
            std::memcpy(level.data.data() + y * level.pitch + x * 4, &texel, 4);
        }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WriteTga(image, &bytes));
    return std::string(bytes.begin(), bytes.end());
}

class RenderFXPixelTest : public RendererPixelTest {
protected:
    void RegisterFactories() override { RegisterRenderFX(m_core.get()); }
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        // Textures load from their sources, not from a texture cache.
        m_core->SetEditorMode(1);
        fixture::WriteFile(m_dir / "DATA/TEXTURES/FX/corona.tga", GlowTga());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_subdivision = std::make_unique<CDAABBSubdiv>(nullptr);
        m_scene->m_subdivision = m_subdivision.get();
        *static_cast<float*>(m_scene->GetSettings()->GetValueAddress("Environment\\Sun intensity")) = 0.0f;
        *static_cast<float*>(m_scene->GetSettings()->GetValueAddress("Environment\\Sky intensity")) = 0.4f;
    }
    void TearDown() override
    {
        if (m_quad)
            m_subdivision->RemoveObject(m_quad.get());
        m_quad.reset();
        m_light.reset();
        m_material.reset();
        if (m_scene)
            m_scene->m_subdivision = nullptr;
        m_subdivision.reset();
        m_scene.reset();
        RendererPixelTest::TearDown();
    }
    // One frame at the time from the origin looking along +z → the back buffer.
    std::vector<uint32_t> RenderAt(float time)
    {
        CCamera camera;
        camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        EXPECT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        m_device->SetTransform(TRANSFORM_VIEW, camera.GetViewMatrix());
        std::vector<CSceneObject*> nodes{m_quad.get()};
        std::vector<CSceneObject*> lights{m_light.get()};
        CRenderView view;
        view.scene = m_scene.get();
        view.camera = &camera;
        view.visible_nodes = &nodes;
        view.view_lights = &lights;
        view.time = time;
        return DrawFrame(view);
    }

    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CDAABBSubdiv> m_subdivision;
    std::unique_ptr<CShader> m_material;
    std::unique_ptr<CMeshNode> m_quad;
    std::unique_ptr<CLight> m_light;
};

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

TEST_F(RenderFXPixelTest, ACoronaGlowsOverTheQuadInFrontOfItsLightOnceFadedIn)
{
    ASSERT_NE(m_renderer->GetRenderFX(), nullptr);
    m_material = MakeMaterial(m_device.get(), kOpaqueMaterial);
    ASSERT_NE(m_material, nullptr);
    m_quad = MakeQuadNode(m_scene.get(), m_device.get(), m_material.get(), 0.0f, 0.0f, 5.0f, 4.0f, 0xFF808080u);
    m_quad->SetBox(Vec3(-2, -2, 5), Vec3(2, 2, 5));
    m_subdivision->AddObject(m_quad.get());
    m_light = std::make_unique<CLight>(m_scene.get());
    m_light->SetPosition(Vec3(0, 0, 10), 1);
    m_light->m_corona.enable = 1;
    m_light->m_corona.min_dist = 0.0f;
    m_light->m_corona.max_v_size = m_light->m_corona.min_v_size = m_light->m_corona.max_h_size = 3.0f;

    const std::vector<uint32_t> first = RenderAt(1.0f);
    const std::vector<uint32_t> faded_in = RenderAt(1.2f);
    const size_t centre = size_t(kSize / 2) * kSize + kSize / 2;
    // The corona is 3 / 11.55 of the screen (about 17 pixels) across, the quad 44 pixels.
    const size_t rim = centre + 7;      // the texture's black rim
    const size_t beside = centre + 14;  // on the quad, outside the corona
    const uint32_t quad = first[centre];
    EXPECT_LT(Channel(quad, 8), 200) << std::hex << quad << ": the quad, no glow yet";
    EXPECT_EQ(first[beside], quad);
    for (int shift : {0, 8, 16})
        EXPECT_GE(Channel(faded_in[centre], shift), 250) << std::hex << faded_in[centre];
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(Channel(faded_in[beside], shift), Channel(quad, shift), 1) << "the quad beside the glow";
        EXPECT_NEAR(Channel(faded_in[rim], shift), Channel(quad, shift), 1) << "the glow texture's black rim";
    }
}

} // namespace
} // namespace rbackend_test
