// The whole frame on the engine's Direct3D device, headless: a unit cube lit
// by a white sun whose light travels along -x, seen from the front right, is
// drawn by the renderer's frame (constants, classification, clear, the
// visible nodes' atoms forward lit) and read back: its +x face, turned to the
// sun, is brighter than its -z face, which only the sky lights.
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9.h"
#include "render/render_fixture.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

namespace rbackend_test {
namespace {

using LitCubeTest = RendererPixelTest;

// The mean of the red channel over the pixels of the half that are not the black clear colour.
double MeanLit(const std::vector<uint32_t>& pixels, int width, bool right_half, int* count)
{
    double sum = 0.0;
    *count = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int x = int(i % size_t(width));
        if ((x >= width / 2) != right_half || (pixels[i] & 0xFFFFFFu) == 0)
            continue;
        sum += double((pixels[i] >> 16) & 0xFF);
        ++*count;
    }
    return *count ? sum / *count : 0.0;
}

TEST_F(LitCubeTest, TheFaceTurnedToTheSunIsBrighter)
{
    scene_support::CTestScene scene;
    CAttributeSet* settings = scene.GetSettings();
    ASSERT_NE(settings, nullptr);
    *static_cast<float*>(settings->GetValueAddress("Environment\\Default sun dir-x")) = -1.0f;
    *static_cast<float*>(settings->GetValueAddress("Environment\\Default sun dir-y")) = 0.0f;
    *static_cast<float*>(settings->GetValueAddress("Environment\\Default sun dir-z")) = 0.0f;
    *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Default sun color")) = 0xFFFFFFFFu;
    std::unique_ptr<CMeshNode> cube = MakeCubeNode(&scene, m_device.get(), m_renderer->GetEffect(REFFECT_SHADING),
                                                   0xFFFFFFFFu);
    std::vector<CSceneObject*> nodes = {cube.get()};
    CCamera camera;
    camera.SetLookAt(Vec3(2.0f, 0.3f, -2.0f), Vec3(0, 0, 0), 0.0f, nullptr);
    ASSERT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
    CRenderView view;
    view.scene = &scene;
    view.camera = &camera;
    view.visible_nodes = &nodes;
    view.time = 1.0f;
    const std::vector<uint32_t> pixels = DrawFrame(view);
    const int width = kSize;
    int lit_count = 0, shaded_count = 0;
    const double lit = MeanLit(pixels, width, true, &lit_count);      // +x face: right
    const double shaded = MeanLit(pixels, width, false, &shaded_count);  // -z face: left
    EXPECT_GT(lit_count, 100);
    EXPECT_GT(shaded_count, 100);
    EXPECT_GT(lit, shaded + 40.0) << "lit " << lit << ", shaded " << shaded;
}

} // namespace
} // namespace rbackend_test
