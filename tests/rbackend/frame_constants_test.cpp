// The frame's constant blocks: colours with their intensity, the atmosphere
// block with its scattering terms and the sky dome's fog, the water block and
// the lighting block with and without a sky dome.
#include "rbackend/frame/atmosphere_scattering.h"
#include "rbackend/frame/frame_constants.h"

#include "scene/graph/scene_settings.h"
#include "scene/sky/sky_dome.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

namespace {

// Each colour byte is scaled by 0.003921569 (1/255) and by intensity / 4, while the fourth float
// keeps the raw intensity. Green 0x80 at intensity 2 gives 128/255 * 0.5, about 0.251.
TEST(FrameConstants, ColourTimesIntensityOverFourWithTheIntensityLast)
{
    struct {
        uint32_t colour;
        float intensity;
        float expected[4];
    } const cases[] = {
        {0xFFFFFFFFu, 0.0f, {0, 0, 0, 0}},                   // a sun at intensity 0 is black
        {0xFFFFFFFFu, 4.0f, {1, 1, 1, 4}},                   // white at 4
        {0x00FF8000u, 2.0f, {0.5f, 128 * 0.003921569f * 0.5f, 0, 2}},  // alpha is not read
    };
    for (const auto& c : cases) {
        float out[4];
        ColorIntensityParam(c.colour, c.intensity, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << std::hex << c.colour << " float " << i;
    }
}

TEST(FrameConstants, ScatteringWithUnitMultipliers)
{
    CAtmosphereScattering scattering;
    scattering.SetParam(CAtmosphereScattering::PARAM_RAYLEIGH, 1.0f);
    scattering.SetParam(CAtmosphereScattering::PARAM_MIE, 1.0f);
    scattering.SetParam(9, 5.0f);  // ignored
    const float sun[3] = {1.0f, 0.5f, 0.0f};
    float out[CAtmosphereScattering::kShaderFloats];
    scattering.GetShaderParams(out, sun, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(out[0], 0.000697143f);
    EXPECT_FLOAT_EQ(out[11], 0.002497619f);
    // The product is formed in double and narrowed to float once. The comparison is exact, so
    // doing the sum or the product in another precision can change the last bit and fail here.
    EXPECT_EQ(out[12], float(-0.693 * double(0.000697143f + 0.005740597f)));
    // The first sun channel, 1.0, times the third argument, 2.0, over the sum of the two
    // coefficients: 2 / 0.00643774, about 310.7.
    EXPECT_FLOAT_EQ(out[15], 2.0f / (0.000697143f + 0.005740597f));
    EXPECT_EQ(out[17], 0.0f);
    // The last three terms are (1 - g)^2 = 0.04, 1 + g^2 = 1.64 and 2g = 1.6.
    EXPECT_FLOAT_EQ(out[18], 0.2f * 0.2f);  // g = 0.8
    EXPECT_FLOAT_EQ(out[19], 1.64f);
    EXPECT_FLOAT_EQ(out[20], 1.6f);
}

class FrameBlocksTest : public testing::Test {
protected:
    // Must stay declared before m_sky, which takes its address on construction and is destroyed
    // before it.
    scene_support::CTestScene m_scene;
    CSkyDome m_sky{&m_scene};
    t_scene_water m_terms;
};

TEST_F(FrameBlocksTest, AtmosphereTakesTheFogOfTheSkyDome)
{
    m_sky.fog_start = 500.0f;
    m_sky.fog_end = 500.0f;  // equal distances: no division by zero
    m_sky.fog_color = 0xFF00FF80u;
    float out[kAtmosphereFloats];
    BuildAtmosphereParams(m_terms, 0xFFFFFFFFu, 1.0f, m_sky, out);
    EXPECT_EQ(out[21], 500.0f);
    // The range 500 - 500 is 0, and the expected factor is 1 / 0.00001 = 100000.
    EXPECT_FLOAT_EQ(out[22], 100000.0f);
    EXPECT_EQ(out[23], 0.0f);
    EXPECT_EQ(out[24], 0.0f);
    // The fog colour 0xFF00FF80 arrives as red 0, green 1 and blue 128/255.
    EXPECT_FLOAT_EQ(out[25], 0.0f);
    EXPECT_FLOAT_EQ(out[26], 1.0f);
    EXPECT_FLOAT_EQ(out[27], 128 * 0.003921569f);
    // The scene's multipliers reach the scattering terms.
    EXPECT_FLOAT_EQ(out[0], 0.000697143f * m_terms.m_atmosphere_sun_rayleigh_scattering);
    // This is the 2g term, so the scene's value serves directly as g.
    EXPECT_FLOAT_EQ(out[20], 2.0f * m_terms.m_atmosphere_mie_scattering_dir);
}

TEST_F(FrameBlocksTest, WaterBlockLayout)
{
    m_terms.m_water_movement_velocity_u = 2.0f;
    m_terms.m_water_shallow_color = 0x80FF0000u;
    float out[kWaterFloats];
    BuildWaterParams(m_terms, 7.5f, out);
    EXPECT_EQ(out[0], m_terms.m_water_fresnel_bias);
    EXPECT_EQ(out[1], m_terms.m_water_fresnel_scale);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[6], m_terms.m_water_bump_layer_freq);
    EXPECT_EQ(out[7], 0.0f);
    EXPECT_EQ(out[9], 7.5f);
    // The velocity is scaled by a hundredth: 2 becomes 0.02.
    EXPECT_FLOAT_EQ(out[10], 0.02f);
    EXPECT_FLOAT_EQ(out[12], 1.0f);
    // Unlike ColorIntensityParam, the water colours keep their alpha: 0x80 in the top byte becomes
    // the fourth float.
    EXPECT_FLOAT_EQ(out[15], 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(out[19], float(m_terms.m_water_deep_color >> 24) * 0.003921569f);
}

TEST_F(FrameBlocksTest, LightingBlockDimsBySunIntensity)
{
    float out[kLightingFloats];
    BuildLightingParams(m_terms, &m_sky, 0.0f, 0.1f, -0.1f, out);
    EXPECT_FLOAT_EQ(out[5], 10000.0f);  // a black sun: 0.1 / 0.00001
    // The pair adds up to 1: 1 - 10000 = -9999.
    EXPECT_FLOAT_EQ(out[6], -9999.0f);
    EXPECT_EQ(out[4], -0.1f);
    EXPECT_EQ(out[1], m_sky.sky_bloom);
    EXPECT_EQ(out[3], m_sky.sun_glare_intensity);
    EXPECT_FLOAT_EQ(out[0], m_terms.m_sky_occlusion_scale * 0.125f);

    // Without a sky dome its values take their stand-bys.
    BuildLightingParams(m_terms, nullptr, 1.0f, 0.1f, -0.1f, out);
    // The values expected for bloom, out[2] and glare when the sky pointer is null.
    const float stand_by[] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(out[1], stand_by[0]);
    EXPECT_EQ(out[2], stand_by[1]);
    EXPECT_EQ(out[3], stand_by[2]);
    EXPECT_EQ(out[8], 1.0f);
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_FLOAT_EQ(out[5], 0.1f / 1.00001f);
}

} // namespace
