// The demo level's frames through the whole engine (demo_level_fixture.h):
// detail culling of render atoms measures a model's parts across the screen
// along the camera's right axis (the crate stays at the default threshold and
// goes at a huge one), the spot light over the crates lights the crate in its
// cone through the crate's light node and not the pillar outside it, the lamp
// before the start camera's target shows its corona, and the renderer's white system
// texture loads.
#include "demo_level_fixture.h"

#include "core/server/engine_core.h"
#include "game/client/client_game.h"
#include "rbackend/renderfx/render_fx.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"
#include "scene/render_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace corvane_test {
namespace {

class DemoLevelFrameTest : public DemoLevelTest {
protected:
    static CScene* Scene() { return dynamic_cast<CScene*>(Engine()->Game()->GetCore()->GetScene()); }
};

TEST_F(DemoLevelFrameTest, DetailCullingMeasuresAModelAcrossTheScreen)
{
    // "crate_a", a box of 10, from the shadow test's camera: its top's middle.
    const Vec3 crate(-20.0f, 0.0f, -70.0f);
    const Vec3 eye(crate.x, 40.0f, crate.z + 50.0f);
    const Vec3 top(crate.x, 10.0f, crate.z);
    m_renderer->Settings().enable_ratoms_dcull = 0;
    const int drawn = Brightness(Frame(eye, crate), top);
    ASSERT_GT(drawn, 0);
    m_renderer->Settings().enable_ratoms_dcull = 1;
    const int kept = Brightness(Frame(eye, crate), top);
    m_renderer->Settings().dcull_threshold = 10.0f;
    const int culled = Brightness(Frame(eye, crate), top);
    EXPECT_NEAR(kept, drawn, 8) << "the crate covers far more than the default threshold of the screen";
    EXPECT_GT(std::abs(culled - drawn), 20) << "a threshold of ten screens culls it";
}

TEST_F(DemoLevelFrameTest, TheSpotLightLightsTheCrateInItsConeThroughItsLightNode)
{
    CScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    auto* spot = dynamic_cast<CLight*>(scene->FindObject("lamp_spot"));
    CSceneObject* inside = scene->FindObject("crate_b");
    CSceneObject* outside = scene->FindObject("pillar");
    ASSERT_TRUE(spot && inside && outside);
    CRenderView view;
    view.scene = scene;
    EXPECT_EQ(m_renderer->HasLitInteraction(view, spot, inside), 1);
    EXPECT_EQ(m_renderer->HasLitInteraction(view, spot, outside), 0);
}

TEST_F(DemoLevelFrameTest, TheLampOverTheStartShowsItsCorona)
{
    CScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    auto* lamp = dynamic_cast<CLight*>(scene->FindObject("lamp_omni"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetCoronaParams().enable, 1) << "the mission turns it on as it begins";
    auto* fx = dynamic_cast<CRenderFX*>(m_renderer->GetRenderFX());
    ASSERT_NE(fx, nullptr);
    // Looking at the lamp (at (0, 30, -20)) from the start camera's place.
    for (int frame = 0; frame < 3; ++frame)
        Frame(Vec3(0.0f, 30.0f, 80.0f), Vec3(0.0f, 30.0f, -20.0f));
    bool shown = false;
    for (const auto& corona : fx->GetCoronas())
        shown = shown || corona.light.Get() == static_cast<void*>(static_cast<CBaseObject*>(lamp));
    EXPECT_TRUE(shown);
}

TEST_F(DemoLevelFrameTest, TheWhiteSystemTextureLoads)
{
    EXPECT_NE(m_renderer->GetSystemTexture(CHLSL_Renderer::TEX_WHITE), 0u);
}

} // namespace
} // namespace corvane_test
