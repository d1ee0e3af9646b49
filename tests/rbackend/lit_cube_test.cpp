// The whole frame on the engine's Direct3D device, headless: a unit cube lit
// by a white sun whose light travels along -x, seen from the front right, is
// drawn by the renderer's frame (constants, classification, clear, the
// visible nodes' atoms forward lit) and read back: its +x face, turned to the
// sun, is brighter than its -z face, which only the sky lights.
#include "rbackend/dx8_renderer_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9.h"
#include "render/render_fixture.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

namespace rbackend_test {
namespace {

// A unit cube around the origin, one atom of 12 triangles (clockwise seen from outside).
class CCubeNode : public scene_support::CBoxNode {
public:
    CCubeNode(CScene* scene, CRendDevice* device, CShader* shader)
        : CBoxNode(scene), m_device(device), m_shader(shader), m_cube(MakeUnitCube(device))
    {
    }
    ~CCubeNode() override { ReleaseUnitCube(m_device, m_cube); }
    int GetRenderAtoms(CRenderAtomRequest* request) override
    {
        request->count = 0;
        if (request->capacity < 1)
            return 0;
        CRenderAtom& atom = request->out[0];
        atom = CRenderAtom();
        atom.node = this;
        atom.shader = m_shader;
        atom.vb = m_cube.vb;
        atom.ib = m_cube.ib;
        atom.vertex_format = t_unit_cube::kFormat;
        atom.prim_count = 12;
        atom.num_vertices = 24;
        atom.world[0] = atom.world[5] = atom.world[10] = 1.0f;
        atom.serial = ++request->serial;
        request->count = 1;
        return 1;
    }

private:
    CRendDevice* m_device;
    CShader* m_shader;
    t_unit_cube m_cube;
};

using LitCubeTest = DX8RendererTest;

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
    CCubeNode cube(&scene, m_device.get(), m_renderer->GetEffect(REFFECT_SHADING));
    std::vector<CSceneObject*> nodes = {&cube};
    CCamera camera;
    camera.SetLookAt(Vec3(2.0f, 0.3f, -2.0f), Vec3(0, 0, 0), 0.0f, nullptr);
    ASSERT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
    CRenderView view;
    view.scene = &scene;
    view.camera = &camera;
    view.visible_nodes = &nodes;
    view.time = 1.0f;
    m_renderer->BeginFrame(&camera, m_device.get(), view.time, 0.0f);
    EXPECT_EQ(m_renderer->RenderFrame(view), 1);
    m_renderer->EndFrame(m_device.get());

    int width = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
    ASSERT_EQ(width, kSize);
    int lit_count = 0, shaded_count = 0;
    const double lit = MeanLit(pixels, width, true, &lit_count);      // +x face: right
    const double shaded = MeanLit(pixels, width, false, &shaded_count);  // -z face: left
    EXPECT_GT(lit_count, 100);
    EXPECT_GT(shaded_count, 100);
    EXPECT_GT(lit, shaded + 40.0) << "lit " << lit << ", shaded " << shaded;
}

} // namespace
} // namespace rbackend_test
