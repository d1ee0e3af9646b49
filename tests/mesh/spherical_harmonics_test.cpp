// Spherical harmonics: clearing, scaling and the channel mask, the polynomial
// form, projections by the sampler, and the hemisphere light reconstructed
// from its nine coefficients.
#include "foundation/random/mt_random.h"
#include "foundation/rtti/rtti.h"
#include "mesh/lighting/spherical_harmonics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares the nine coefficients of each colour channel with values worked out by hand.
// Coefficients are set directly, taken from a constant or hemisphere light, or projected by a
// sampler that must first be given its grid with Init. Changing them drops the cached polynomial
// form, which has to be rebuilt with UpdatePolynomial before it is read again.
constexpr double kY00 = 0.28209479177387814;
// The solid angle of the whole sphere. A constant light of value 1 projects to kFourPi * kY00 in
// coefficient 0.
constexpr double kFourPi = 12.566371;

// Gives every coefficient its own value, base + 9c + j, so that a mixed-up channel or index shows.
// With base 1, entry 4 of channel 1 is 14.
void Fill(CSphericalHarmonics* sh, float base)
{
    for (int c = 0; c < 4; ++c) {
        float values[9];
        for (int j = 0; j < 9; ++j)
            values[j] = base + float(c * 9 + j);
        sh->SetChannel(c, values);
    }
}

// Σ c·y(l, m) of one channel in the direction (x, y, z).
double Reconstruct(const CSphericalHarmonics& sh, int channel, double x, double y, double z)
{
    // The polar angle is measured from +z, so the direction must have unit length or acos may
    // leave its domain.
    const double theta = std::acos(z);
    const double phi = std::atan2(y, x);
    double sum = 0.0;
    // The bands lie one after another: l(l + 1) + m gives 0 for band 0, 1 to 3 for band 1 and 4 to
    // 8 for band 2.
    for (int l = 0; l < 3; ++l)
        for (int m = -l; m <= l; ++m)
            sum += sh.GetChannel(channel)[l * (l + 1) + m] * CSHSampler::Basis(l, m, theta, phi);
    return sum;
}

TEST(SphericalHarmonicsTest, ClearAndScaleTouchOnlyTheMaskedChannels)
{
    CSphericalHarmonics sh;
    EXPECT_STREQ(sh.GetRTTI()->GetName(), "CSphericalHarmonics");
    EXPECT_STREQ(sh.GetRTTI()->GetParent()->GetName(), "CSphericalHarmonicsBase");
    Fill(&sh, 1.0f);
    sh.UpdatePolynomial();
    ASSERT_TRUE(sh.IsPolynomialCached());
    // Mask 1 selects channel 0 alone, whose entry 4 goes from 5 to 10.
    sh.ScaleChannels(2.0f, 1);
    EXPECT_FALSE(sh.IsPolynomialCached());
    EXPECT_EQ(sh.GetChannel(0)[4], 10.0f);
    EXPECT_EQ(sh.GetChannel(1)[4], 14.0f) << "green untouched";
    EXPECT_EQ(sh.GetChannel(3)[8], 36.0f) << "alpha untouched";

    // Rebuilt so that Clear meets a valid cache and nonzero polynomial values to wipe.
    sh.UpdatePolynomial();
    sh.Clear(15);
    EXPECT_FALSE(sh.IsPolynomialCached());
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 9; ++j) {
            EXPECT_EQ(sh.GetChannel(c)[j], 0.0f);
            EXPECT_EQ(sh.GetPolynomial(c)[j], 0.0f);
        }
}

TEST(SphericalHarmonicsTest, ThePolynomialOfAConstantTerm)
{
    CSphericalHarmonics sh;
    const float c0[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    sh.SetChannel(2, c0);
    sh.UpdatePolynomial();
    // The constant term sits at index 3 of the polynomial and equals the coefficient 1 times kY00.
    const float expected[9] = {0, 0, 0, 0.28209478f, 0, 0, 0, 0, 0};
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ(sh.GetPolynomial(2)[j], expected[j]) << j;
}

TEST(SphericalHarmonicsTest, ConstantLightWritesAlphaOnlyWithTheFullMask)
{
    CSphericalHarmonics sh;
    Fill(&sh, 5.0f);
    sh.SetFromConstantLight(0xFF808080, 7);
    const double grey = 128.0 / 255.0;
    EXPECT_NEAR(sh.GetChannel(0)[0], kFourPi * grey * kY00, 1e-5);
    // Fill left 5 + 3 * 9 = 32 here, and mask 7 covers channels 0 to 2 only.
    EXPECT_EQ(sh.GetChannel(3)[0], 32.0f) << "alpha kept";
    sh.SetFromConstantLight(0xFF808080, 15);
    EXPECT_NEAR(sh.GetChannel(3)[0], kFourPi * kY00, 1e-5);
}

TEST(SphericalHarmonicsTest, TheSamplerProjectsAConstantToBandZeroForEveryJitter)
{
    for (uint32_t seed : {1u, 77u, 123456u}) {
        g_random.Seed(seed);
        g_random.Reload();
        CSHSampler sampler;
        sampler.Init(8, 8, 0);
        ASSERT_EQ(sampler.GetSampleCount(), 64);
        CSphericalHarmonics sh;
        ASSERT_EQ(sampler.ProjectConstant(&sh, 0.25f, 0.5f, 1.0f, 0.0f, 3), 1);
        EXPECT_NEAR(sh.GetChannel(1)[0], kFourPi * 0.5 * kY00, 1e-5) << seed;
        EXPECT_NEAR(sh.GetChannel(2)[0], kFourPi * 1.0 * kY00, 1e-5) << seed;
    }
}

TEST(SphericalHarmonicsTest, ProjectFunctionRefusesAMismatchedGrid)
{
    CSHSampler sampler;
    sampler.Init(4, 4, 0);
    CSphericalHarmonics sh;
    Fill(&sh, 3.0f);
    // The function weighs its values by the sample count itself.
    auto up = [](const CSHSampler::t_sample& sample, void*, int count, float out[4]) {
        out[0] = sample.direction[2] > 0.0f ? 1.0f / float(count) : 0.0f;
        out[1] = out[2] = out[3] = 1.0f / float(count);
    };
    EXPECT_EQ(sampler.ProjectFunction(&sh, up, nullptr, 4, 3, 4), 0);
    EXPECT_EQ(sh.GetChannel(0)[0], 3.0f) << "unchanged";
    ASSERT_EQ(sampler.ProjectFunction(&sh, up, nullptr, 4, 4, 2), 1);
    EXPECT_NEAR(sh.GetChannel(1)[0], kFourPi * kY00, 1e-4) << "a constant over every sample";
    // Fill left 3 + 2 * 9 = 21 in this channel.
    EXPECT_EQ(sh.GetChannel(2)[0], 21.0f) << "only two channels written";
}

TEST(SphericalHarmonicsTest, HemisphereLightReconstructsItsBlend)
{
    CSphericalHarmonics sh;
    // With the direction pointing down, white is seen towards +y and black towards -y. The blend
    // is 0.5 + 0.5y, which gives 0.5 for directions at right angles to it. Being linear in y, it
    // needs nothing above band 1.
    sh.SetFromHemisphereLight(0.0f, -1.0f, 0.0f, 0xFFFFFFFF, 0xFF000000, 7);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(Reconstruct(sh, c, 0, 1, 0), 1.0, 1e-4);
        EXPECT_NEAR(Reconstruct(sh, c, 0, -1, 0), 0.0, 1e-4);
        EXPECT_NEAR(Reconstruct(sh, c, 1, 0, 0), 0.5, 1e-4);
        EXPECT_NEAR(Reconstruct(sh, c, 0, 0, 1), 0.5, 1e-4);
    }
    for (int j = 4; j < 9; ++j)
        EXPECT_EQ(sh.GetChannel(0)[j], 0.0f) << "band 2 of such a blend is 0";
}

} // namespace
