// The light effect: its waves on a light's intensity, the colour between its
// two colours, switching the light off and keeping the light's own values
// while both effects are off; LerpColor.
#include "game_object_fixture.h"

#include "foundation/util/noise.h"
#include "gameobjects/fx/light_fx.h"
#include "scene/lighting/light.h"

#include <cmath>
#include <string>

namespace gameobjects_test {
namespace {

// Lights keep their colour and intensity in the "CLight"."params" record.
const char* const kLightExtensions = R"(struct LightParams {
    INT32 type = 0;
    COLOR light_color = 4294967295;
    COLOR color2 = 4294967295;
    UINT32 reserved = 0;
    FLOAT intensity = 1.0 <0, 9999>;
    FLOAT radius = 100.0;
    FLOAT range_param = 0.0;
    FLOAT box_size_x = 1.0;
    FLOAT box_size_y = 1.0;
    FLOAT box_size_z = 1.0;
};
extend CSceneObject { }
extend CLight { LightParams params; }
)";

const char* const kEffectScript = R"(variables G {
    int enable_intensity_noise = 0; int intensity_noise_wave = 0; float intensity_noise_amplitude = 1.0;
    float intensity_noise_bias = 0.0; float intensity_noise_T0 = 1.0; float intensity_noise_T1 = 1.0;
    float intensity_noise_offset = 0.0;
    int enable_color_noise = 0; int color_noise_wave = 0; float color_noise_amplitude = 1.0;
    float color_noise_bias = 0.0; float color_noise_T0 = 1.0; float color_noise_T1 = 1.0;
    float color_noise_offset = 0.0; int light_off = 0;
}
Intensity(int wave, float a, float t0, float t1, float b) {
    global.enable_intensity_noise = 1; global.intensity_noise_wave = param.wave;
    global.intensity_noise_amplitude = param.a; global.intensity_noise_T0 = param.t0;
    global.intensity_noise_T1 = param.t1; global.intensity_noise_bias = param.b;
}
Colour(int wave, float a) {
    global.enable_color_noise = 1; global.color_noise_wave = param.wave; global.color_noise_amplitude = param.a;
}
Off(int off) { global.light_off = param.off; }
Quiet() { global.enable_intensity_noise = 0; global.enable_color_noise = 0; }
)";

class LightFXTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(kLightExtensions), 1) << TakeErrors();
        m_fx = MakeObject<CLightFX, CLight>("lamp", kEffectScript);
        m_light = static_cast<CLight*>(m_fx->GetSceneObj());
        m_light->SetColor(0xFF204060u);
        m_light->SetIntensity(2.0f);
        Start(m_fx);
    }
    void TearDown() override
    {
        if (m_fx && m_fx->IsInSimulation())
            m_game->RemoveFromSimulation(m_fx, 0);
        GameObjectTest::TearDown();
    }
    // The light's intensity after an update at the time.
    float IntensityAt(float t)
    {
        m_fx->OnUpdate(t, 0.1f);
        return m_light->GetIntensity();
    }

    CLightFX* m_fx = nullptr;
    CLight* m_light = nullptr;
};

TEST_F(LightFXTest, EveryWaveKindDrivesTheIntensity)
{
    EXPECT_EQ(m_fx->IsCompatible(m_light), 1);
    EXPECT_EQ(m_fx->IsCompatible(Make("helper")), 0);
    const auto noise = [](float u) { return Noise1D(u / 1.0001f) + 0.5f; };
    struct {
        int wave;
        float a, t0, t1, b, time, expected;
    } const kCases[] = {
        {0, 2.0f, 1.0f, 1.0f, 0.5f, 0.3f, 2.0f * noise(0.3f) + 0.5f},
        {1, 5.0f, 4.0f, 1.0f, 0.0f, 1.0f, 5.0f},   // a quarter period up
        {1, 5.0f, 4.0f, 1.0f, 0.0f, 3.0f, 0.0f},   // -5, clamped
        {2, 2.0f, 1.0f, 1.0f, 0.5f, 0.5f, 1.5f},   // rising: half of the amplitude
        {2, 2.0f, 1.0f, 1.0f, 0.5f, 1.5f, 0.5f},   // in the pause: the bias
        {3, 2.0f, 1.0f, 2.0f, 0.0f, 0.5f, 1.5f},   // falling by A / T1 a second
        {4, 1.0f, 1.0f, 3.0f, 0.0f, 0.5f, 1.0f},   // high in the first second of four
        {4, 1.0f, 1.0f, 3.0f, 0.0f, 3.9f, 0.0f},
        {4, 1.0f, 1.0f, 3.0f, 0.0f, 4.5f, 1.0f},
        {5, 2.0f, 1.0f, 1.0f, 1.0f, 0.3f, noise(0.3f) >= 0.5f ? 3.0f : 1.0f},
        {5, 2.0f, 1.0f, 1.0f, 1.0f, 0.7f, noise(0.7f) >= 0.5f ? 3.0f : 1.0f},
        {9, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f},   // no such kind
    };
    for (const auto& c : kCases) {
        CallScript(m_fx, "Intensity",
                   {CScriptValue::Int(c.wave), CScriptValue::Float(c.a), CScriptValue::Float(c.t0),
                    CScriptValue::Float(c.t1), CScriptValue::Float(c.b)});
        EXPECT_NEAR(IntensityAt(c.time), c.expected, 1e-5f) << "wave " << c.wave << " at " << c.time;
    }
    // The colour stays the light's own while only the intensity moves.
    EXPECT_EQ(m_light->GetColor(), 0xFF204060u);
}

TEST_F(LightFXTest, TheColourMovesBetweenItsTwoColoursAndNeverPastTheSecond)
{
    CallScript(m_fx, "Colour", {CScriptValue::Int(4), CScriptValue::Float(5.0f)});  // pulse far above 1
    IntensityAt(0.5f);
    EXPECT_EQ(m_light->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(m_light->GetIntensity(), 2.0f);
    IntensityAt(1.5f);  // the pause: factor 0
    EXPECT_EQ(m_light->GetColor(), 0xFFFF0000u);

    struct {
        uint32_t c0, c1;
        float f;
        uint32_t expected;
    } const kLerps[] = {
        {0x10203040u, 0x20406080u, 0.5f, 0x18304860u},
        {0x00000003u, 0x00000000u, 0.5f, 0x00000001u},  // 1.5 truncated
        {0x00000000u, 0x000000FFu, 0.999f, 0x000000FEu},
        {0xFF000000u, 0x00FFFFFFu, 2.0f, 0x00FFFFFFu},  // clamped to the second colour
        {0xFF000000u, 0x00FFFFFFu, -1.0f, 0xFF000000u},
    };
    for (const auto& c : kLerps)
        EXPECT_EQ(LerpColor(c.c0, c.c1, c.f), c.expected) << std::hex << c.c0 << " " << c.c1 << " " << c.f;
}

TEST_F(LightFXTest, OffMeansNoLightAndNoEffectMeansTheLightsOwnValues)
{
    EXPECT_EQ(m_fx->GetBaseColor(), 0xFF204060u);
    EXPECT_EQ(m_fx->GetBaseIntensity(), 2.0f);
    CallScript(m_fx, "Intensity", {CScriptValue::Int(4), CScriptValue::Float(7.0f), CScriptValue::Float(1.0f),
                                   CScriptValue::Float(1.0f), CScriptValue::Float(0.0f)});
    CallScript(m_fx, "Colour", {CScriptValue::Int(4), CScriptValue::Float(1.0f)});
    CallScript(m_fx, "Off", {CScriptValue::Int(1)});
    m_light->SetColor(0xFF0000FFu);
    EXPECT_EQ(IntensityAt(0.5f), 0.0f);
    EXPECT_EQ(m_light->GetColor(), 0xFF0000FFu);

    // With both effects off the light's own values come back every frame.
    CallScript(m_fx, "Off", {CScriptValue::Int(0)});
    CallScript(m_fx, "Quiet");
    for (float t : {1.0f, 1.1f}) {
        m_light->SetColor(0xFF0000FFu);
        m_light->SetIntensity(9.0f);
        EXPECT_EQ(IntensityAt(t), 2.0f);
        EXPECT_EQ(m_light->GetColor(), 0xFF204060u);
    }
}

}  // namespace
}  // namespace gameobjects_test
