// The whole frame on the engine's Direct3D device, headless: a unit cube lit
// by a white sun whose light travels along -x, seen from the front right, is
// drawn by the renderer's frame (constants, classification, clear, the
// visible nodes' atoms forward lit) and read back: its +x face, turned to the
// sun, is brighter than its -z face, which only the sky lights.
#include "rbackend/hlsl_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/attribute/attr_set.h"
#include "core/server/core_factory.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9.h"
#include "render/dx8/rend_device_dx8.h"
#include "render/render_fixture.h"
#include "render/vertex/fvf_vertex.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rbackend_test {
namespace {

constexpr uint32_t kCubeFormat = FVF_XYZ | FVF_NORMAL;

// A unit cube around the origin, one atom of 12 triangles (clockwise seen from outside).
class CCubeNode : public scene_support::CBoxNode {
public:
    CCubeNode(CScene* scene, CRendDevice* device, CShader* shader) : CBoxNode(scene), m_device(device), m_shader(shader)
    {
        const float faces[6][3][3] = {  // normal, u, v with u x v = normal
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        };
        const float corner_signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        float vertices[24][6];
        uint16_t indices[36];
        for (int f = 0; f < 6; ++f) {
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 3; ++k) {
                    vertices[f * 4 + c][k] = 0.5f * (faces[f][0][k] + corner_signs[c][0] * faces[f][1][k] +
                                                     corner_signs[c][1] * faces[f][2][k]);
                    vertices[f * 4 + c][3 + k] = faces[f][0][k];
                }
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i)
                indices[f * 6 + i] = uint16_t(f * 4 + quad[i]);
        }
        m_vb = device->CreateVertexBuffer(24, kCubeFormat, BUFFER_MANAGED);
        m_ib = device->CreateIndexBuffer(36, BUFFER_MANAGED);
        std::memcpy(device->LockVertexBufferAll(m_vb, 0, 0), vertices, sizeof(vertices));
        device->UnlockVertexBuffer(m_vb);
        std::memcpy(device->LockIndexBufferAll(m_ib, 0, 0), indices, sizeof(indices));
        device->UnlockIndexBuffer(m_ib);
    }
    ~CCubeNode() override
    {
        m_device->ReleaseVertexBuffer(m_vb);
        m_device->ReleaseIndexBuffer(m_ib);
    }
    int GetRenderAtoms(CRenderAtomRequest* request) override
    {
        request->count = 0;
        if (request->capacity < 1)
            return 0;
        CRenderAtom& atom = request->out[0];
        atom = CRenderAtom();
        atom.node = this;
        atom.shader = m_shader;
        atom.vb = m_vb;
        atom.ib = m_ib;
        atom.vertex_format = kCubeFormat;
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
    t_vb_record* m_vb = nullptr;
    t_ib_record* m_ib = nullptr;
};

class LitCubeTest : public render_test::RenderCoreTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        RenderCoreTest::SetUp();
        m_core.reset();
        m_core = std::make_unique<CHLSLCore>();
        const std::filesystem::path effects = std::filesystem::path(CORVANE_SOURCE_DIR) / "data/DATA/HLSL10";
        for (const auto& entry : std::filesystem::directory_iterator(effects)) {
            std::ifstream in(entry.path(), std::ios::binary);
            fixture::WriteFile(m_dir / ("DATA/HLSL10/" + entry.path().filename().string()),
                               std::string(std::istreambuf_iterator<char>(in), {}));
        }
        fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script", "variables R {\n}\n");
        ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
        RegisterCoreFactory(m_core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
        m_device.reset(static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
        ASSERT_NE(m_device, nullptr);
        static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
        ASSERT_EQ(m_device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr), 1)
            << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
        m_scripts = std::make_unique<CCoreScripts>(m_core.get());
        m_renderer = std::make_unique<CHLSL_Renderer>(m_core.get());
        ASSERT_EQ(m_renderer->Init(m_device.get()), 1);
    }
    void TearDown() override
    {
        if (m_renderer)
            m_renderer->Done(m_device.get());
        m_renderer.reset();
        m_device.reset();
        m_scripts.reset();
        RenderCoreTest::TearDown();
    }

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreScripts> m_scripts;
    std::unique_ptr<CRendDeviceDX8> m_device;
    std::unique_ptr<CHLSL_Renderer> m_renderer;
};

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
