// The water plane: its quad, reflection matrix, mirrored camera and texture
// matrix; and whole frames on the engine's Direct3D device, headless, in
// which the water shows the reflection of a coloured cube above it, only
// reflective nodes reach the reflection unless reflect_all is set, and no
// water is drawn while the scene or the renderer turns it off, or without
// the post-effect targets.
#include "rbackend/forward_light_support.h"
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "rbackend/water/water_plane.h"
#include "render/render_fixture.h"
#include "render/shader/shader.h"
#include "scene/graph/scene.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace rbackend_test {
namespace {

TEST(WaterPlane, TheQuadSpansFortyThousandUnitsAtTheWaterLevelWithSixtyFourRepeats)
{
    water::t_quad_vertex quad[water::kQuadVertices];
    water::BuildWaterQuad(-3.5f, quad);
    for (const water::t_quad_vertex& v : quad) {
        EXPECT_EQ(v.y, -3.5f);
        EXPECT_EQ(std::fabs(v.x), 20000.0f);
        EXPECT_EQ(std::fabs(v.z), 20000.0f);
        // u and v run from 0 at -20000 to 64 at 20000: 64 repeats over 40000 units.
        EXPECT_EQ(v.u, (v.x + 20000.0f) / 40000.0f * 64.0f);
        EXPECT_EQ(v.v, (v.z + 20000.0f) / 40000.0f * 64.0f);
    }
    EXPECT_EQ(water::kQuadFormat, 0x400u | 0x8u);  // one texture-coordinate pair and a position
}

TEST(WaterPlane, TheTextureMatrixKeepsDirect3DsHalfTexel)
{
    const struct {
        int x, y;
        float u, v;
    } cases[] = {{512, 512, 0.5009765625f, 0.4990234375f}, {1024, 256, 0.50048828125f, 0.498046875f}};
    for (const auto& c : cases) {
        const Matrix44 t = WaterTextureMatrix(c.x, c.y);
        EXPECT_EQ(t.m[3], c.u);
        EXPECT_EQ(t.m[7], c.v);
        EXPECT_EQ(t.m[0], 0.5f);
        EXPECT_EQ(t.m[5], 0.5f);
        EXPECT_EQ(t.m[10], 1.0f);
        EXPECT_EQ(t.m[15], 1.0f);
    }
}

TEST(WaterPlane, TheReflectionMatrixMirrorsPointsInThePlane)
{
    const float tilted = 1.0f / std::sqrt(2.0f);
    const struct {
        float plane[4];
        Vec3 point, mirrored;
    } cases[] = {
        {{0, 1, 0, -2}, Vec3(3, 5, -1), Vec3(3, -1, -1)},
        {{0, 1, 0, -2}, Vec3(3, 2, -1), Vec3(3, 2, -1)},  // on the plane: unmoved
        {{1, 0, 0, 0}, Vec3(4, 1, 2), Vec3(-4, 1, 2)},
        {{tilted, tilted, 0, 0}, Vec3(1, 1, 0), Vec3(-1, -1, 0)},
    };
    for (const auto& c : cases) {
        Matrix44 r;
        MakeReflectionMatrix(r, c.plane);
        const Vec3 p = r.TransformPoint(c.point);
        EXPECT_NEAR(p.x, c.mirrored.x, 1e-5f);
        EXPECT_NEAR(p.y, c.mirrored.y, 1e-5f);
        EXPECT_NEAR(p.z, c.mirrored.z, 1e-5f);
        EXPECT_EQ(r.m[12], 0.0f);
        EXPECT_EQ(r.m[15], 1.0f);
    }
}

TEST(WaterPlane, TheMirroredCameraIsBuiltAlikeAboveAndBelowTheWater)
{
    const struct {
        Vec3 eye, ahead;
        float roll;
    } cases[] = {
        {Vec3(0, 6, -4), Vec3(0, 5.4f, -3.2f), 0.0f},   // above the water at y = 1, looking down
        {Vec3(2, -3, 1), Vec3(2.6f, -2.2f, 1), 0.3f},   // below it, looking up
    };
    for (const auto& c : cases) {
        CCamera camera;
        camera.SetFovX(70.0f);
        camera.SetLookAt(c.eye, c.ahead, c.roll, nullptr);
        CCamera mirrored;
        ReflectCameraInWater(camera, 1.0f, &mirrored);
        const Vec3 eye = mirrored.GetPosition();
        EXPECT_NEAR(eye.x, c.eye.x, 1e-4f);
        EXPECT_NEAR(eye.y, 2.0f - c.eye.y, 1e-4f);
        EXPECT_NEAR(eye.z, c.eye.z, 1e-4f);
        const Vec3 direction = camera.GetDirection();
        const Vec3 reflected = mirrored.GetDirection();
        EXPECT_NEAR(reflected.x, direction.x, 1e-4f);
        EXPECT_NEAR(reflected.y, -direction.y, 1e-4f);
        EXPECT_NEAR(reflected.z, direction.z, 1e-4f);
        EXPECT_EQ(mirrored.GetRoll(), -c.roll);
        EXPECT_EQ(mirrored.GetFovX(), 70.0f);
    }
}

// Pixels where one channel (16 red, 8 green, 0 blue) exceeds both others by 60, below the row.
int CountDominant(const std::vector<uint32_t>& pixels, int width, int shift, int below_row = -1)
{
    int count = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (int(i / size_t(width)) <= below_row)
            continue;
        const int channel = int((pixels[i] >> shift) & 0xFF);
        int others = 0;
        for (int s : {16, 8, 0})
            if (s != shift)
                others = std::max(others, int((pixels[i] >> s) & 0xFF));
        count += channel > others + 60 ? 1 : 0;
    }
    return count;
}

// The lowest row that holds a pixel where the channel dominates; -1 without one.
int LowestDominantRow(const std::vector<uint32_t>& pixels, int width, int shift)
{
    int row = -1;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (CountDominant({pixels[i]}, 1, shift))
            row = std::max(row, int(i / size_t(width)));
    return row;
}

constexpr float kWaterLevel = -1.0f;

// A red unit cube at the origin, reflective, and a green square to its right, not reflective,
// above water at y = -1 that reflects purely (Fresnel bias 1, no bumps), seen from above.
class WaterPixelTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        CAttributeSet* settings = m_scene->GetSettings();
        ASSERT_NE(settings, nullptr);
        *static_cast<float*>(settings->GetValueAddress("Environment\\Sun intensity")) = 0.0f;
        *static_cast<float*>(settings->GetValueAddress("Environment\\Sky intensity")) = 4.0f;  // ambient 1
        *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Sky color")) = 0xFFFFFFFFu;
        t_scene_water& water = m_scene->GetWater();
        water.m_enable_water = true;
        water.m_water_y_level = kWaterLevel;
        water.m_water_fresnel_bias = 1.0f;
        water.m_water_refl_bump_scale = 0.0f;
        water.m_water_refr_bump_scale = 0.0f;
        m_material = MakeMaterial(m_device.get(), kOpaqueMaterial);
        ASSERT_NE(m_material, nullptr);
        m_cube = MakeCubeNode(m_scene.get(), m_device.get(), m_material.get(), 0xFFFF0000u);
        m_cube->SetBox(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
        m_cube->SetSysFlags(m_cube->GetSysFlags() | SCENE_OBJECT_REFLECTIVE);
        m_square = MakeQuadNode(m_scene.get(), m_device.get(), m_material.get(), 1.5f, 0.0f, 0.0f, 1.0f, 0xFF00FF00u);
        m_square->SetBox(Vec3(1.0f, -0.5f, -0.01f), Vec3(2.0f, 0.5f, 0.01f));
        m_nodes = {m_cube.get(), m_square.get()};
        m_renderer->Settings().clear_framebuffer = 1;  // every frame starts from the clear colour
    }
    void TearDown() override
    {
        m_nodes.clear();
        m_cube.reset();
        m_square.reset();
        m_material.reset();
        m_scene.reset();
        RendererPixelTest::TearDown();
    }
    // One frame seen from above and in front of the cube → the back buffer.
    std::vector<uint32_t> Render()
    {
        CCamera camera;
        camera.SetFovX(60.0f);
        camera.SetFovY(60.0f);
        camera.SetLookAt(Vec3(0.75f, 1.5f, -4.5f), Vec3(0.75f, -1.2f, 0.0f), 0.0f, nullptr);
        EXPECT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        CRenderView view;
        view.scene = m_scene.get();
        view.camera = &camera;
        view.visible_nodes = &m_nodes;
        view.time = 1.0f;
        return DrawFrame(view);
    }
    // The frame without water, then with it.
    void RenderWithoutAndWithWater(std::vector<uint32_t>* dry, std::vector<uint32_t>* wet)
    {
        m_scene->GetWater().m_enable_water = false;
        *dry = Render();
        m_scene->GetWater().m_enable_water = true;
        *wet = Render();
    }

    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CShader> m_material;
    std::unique_ptr<CMeshNode> m_cube, m_square;
    std::vector<CSceneObject*> m_nodes;
};

TEST_F(WaterPixelTest, TheWaterReflectsARedCubeAboveIt)
{
    std::vector<uint32_t> dry, wet;
    RenderWithoutAndWithWater(&dry, &wet);
    const int cube_bottom = LowestDominantRow(dry, kSize, 16);
    ASSERT_GT(cube_bottom, 0) << "the cube is in view";
    EXPECT_EQ(CountDominant(dry, kSize, 16, cube_bottom), 0);
    // The reflection: red pixels under the cube's image, in the water.
    EXPECT_GT(CountDominant(wet, kSize, 16, cube_bottom), 20);
}

TEST_F(WaterPixelTest, OnlyReflectiveNodesAreReflectedUnlessReflectAllIsSet)
{
    for (int reflect_all : {0, 1}) {
        SCOPED_TRACE(reflect_all);
        m_renderer->Settings().reflect_all = reflect_all;
        std::vector<uint32_t> dry, wet;
        RenderWithoutAndWithWater(&dry, &wet);
        const int square_bottom = LowestDominantRow(dry, kSize, 8);
        EXPECT_GT(CountDominant(wet, kSize, 16, LowestDominantRow(dry, kSize, 16)), 20);
        const int green = CountDominant(wet, kSize, 8, square_bottom);
        if (reflect_all)
            EXPECT_GT(green, 10);
        else
            EXPECT_EQ(green, 0);
    }
}

TEST_F(WaterPixelTest, NoWaterIsDrawnWhileTheSceneOrTheRendererTurnsItOff)
{
    m_scene->GetWater().m_enable_water = false;
    const std::vector<uint32_t> dry = Render();
    const struct {
        bool scene;
        int renderer;
    } cases[] = {{false, 1}, {true, 0}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene << " " << c.renderer);
        m_scene->GetWater().m_enable_water = c.scene;
        m_renderer->Settings().enable_water = c.renderer;
        const std::vector<uint32_t> frame = Render();
        if (c.scene && c.renderer)
            EXPECT_NE(frame, dry) << "the water shows";
        else
            EXPECT_EQ(frame, dry);
    }
}

// The renderer without its fixed post-effect targets (fx_rt_sizex 0).
class WaterWithoutTargetsTest : public WaterPixelTest {
protected:
    std::unique_ptr<CHLSL_Renderer> NewRenderer() override
    {
        fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script",
                           "variables R {\nint fx_rt_sizex = 0;\n}\n");
        m_scripts = std::make_unique<CCoreScripts>(m_core.get());
        return WaterPixelTest::NewRenderer();
    }
};

TEST_F(WaterWithoutTargetsTest, TheWaterIsSkippedWithoutItsTargets)
{
    ASSERT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH), nullptr);
    std::vector<uint32_t> dry, wet;
    RenderWithoutAndWithWater(&dry, &wet);
    EXPECT_EQ(wet, dry);
    CCamera camera;
    CRenderView view;
    view.scene = m_scene.get();
    view.camera = &camera;
    EXPECT_EQ(m_renderer->RenderWaterPlane(view, kWaterLevel, m_nodes, {}, 0), 0);
}

}  // namespace
}  // namespace rbackend_test
