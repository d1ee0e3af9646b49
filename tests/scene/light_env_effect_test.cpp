// The light environment's effect on a recording device over a headless GL
// layer device: the demo's "DATA\HLSL10\lenv_sample.shader" gives the three
// parameters; an effect without one of them is reported and dropped.
#include "mesh/hom_device_fixture.h"

#include "scene/lighting/light_env.h"
#include "support/scene/test_scene.h"

#include <gmock/gmock.h>

#include <string>

namespace scene_test {
namespace {

using testing::HasSubstr;

// An effect with "World" and "ViewProj" only.
constexpr const char* kTwoParameters = R"(shared float4x4 World;
shared float4x4 ViewProj;
float4 VS(float4 position : POSITION) : POSITION { return mul(mul(position, World), ViewProj); }
float4 PS() : COLOR0 { return float4(1, 1, 1, 1); }
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

class LightEnvEffectTest : public mesh_test::HOMDeviceTest {
protected:
    // The demo's shader script and effect script, and the effect text given (empty: the demo's).
    void WriteEffect(const std::string& effect)
    {
        for (const char* name : {"lenv_sample.shader", "lenv_sample.script", "lenv_sample.fx"}) {
            std::string text = fixture::ReadHostFile(std::string(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/") + name);
            if (!effect.empty() && std::string(name) == "lenv_sample.fx")
                text = effect;
            fixture::WriteFile(m_dir / (std::string("DATA/HLSL10/") + name), text);
        }
    }
};

TEST_F(LightEnvEffectTest, TheDemoEffectGivesItsThreeParameters)
{
    WriteEffect("");
    MakeRecordingDevice();
    scene_support::CTestScene scene(m_core.get());
    CLightEnv env(&scene);
    EXPECT_NE(env.GetEffect(), nullptr) << TakeLines();
    EXPECT_NE(env.GetWorldParam(), nullptr);
    EXPECT_NE(env.GetViewProjParam(), nullptr);
    EXPECT_NE(env.GetSHLightingParam(), nullptr);
}

TEST_F(LightEnvEffectTest, AnEffectWithoutAParameterIsReportedAndDropped)
{
    WriteEffect(kTwoParameters);
    MakeRecordingDevice();
    scene_support::CTestScene scene(m_core.get());
    TakeLines();
    CLightEnv env(&scene);
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("\"DATA\\HLSL10\\lenv_sample.shader\" has no parameter \"SH_Lighting\""));
    EXPECT_THAT(lines, testing::Not(HasSubstr("\"World\""))) << "the effect itself loaded";
    EXPECT_EQ(env.GetEffect(), nullptr);
    EXPECT_EQ(env.GetWorldParam(), nullptr);
}

TEST_F(LightEnvEffectTest, AMissingEffectFileLeavesNoEffect)
{
    MakeRecordingDevice();
    scene_support::CTestScene scene(m_core.get());
    CLightEnv env(&scene);
    EXPECT_EQ(env.GetEffect(), nullptr);
    EXPECT_EQ(env.GetSHLightingParam(), nullptr);
}

}  // namespace
}  // namespace scene_test
