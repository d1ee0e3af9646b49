// Waves, texture-coordinate modifier matrices and colour packing.
#include "render/shader/shader_waves.h"

#include <gtest/gtest.h>

#include <cmath>


namespace {

// Checks plain functions that turn a time into wave values and texture-coordinate matrices, and
// fractions into colour bytes. The time is an argument, so no clock or device is needed and each
// result can be worked out by hand. Waves also feed the matrices: the rotation and stretch
// modifiers take their angle and factors from waves that are constant here. This helper copies the
// listed numbers from the front without a bounds check, so a list must not be longer than the
// wave's array.
t_shader_wave Wave(uint8_t shape, std::initializer_list<float> values)
{
    t_shader_wave wave;
    wave.shape = shape;
    int i = 0;
    for (float v : values)
        wave.values[i++] = v;
    return wave;
}

TEST(ShaderWaves, EveryShapeGivesItsValue)
{
    struct t_case {
        t_shader_wave wave;
        float t;
        float value;
    };
    // SINE takes amplitude, period, phase and offset, with the phase added to the time: {2, 4, 1,
    // 10} at 0 is 2 * sin(2 pi * 1 / 4) + 10 = 12. The shapes after it take amplitude, on time,
    // off time, phase and offset. The square at -0.5 wraps to 1.5, in the off part, and gives 0.
    // The triangle peaks halfway through its on time, so at 1 it is 2 + 1 = 3. The inverse
    // sawtooth at 0.5 is 4 * (1 - 0.25) + 1 = 4.
    const t_case cases[] = {
        {Wave(WAVE_NOISE, {1, 2, 3, 4}), 0.7f, 0.0f},
        {Wave(99, {1, 2, 3, 4, 5}), 0.7f, 0.0f},
        {Wave(WAVE_CONST, {7}), 123.0f, 7.0f},
        {Wave(WAVE_SINE, {1, 2, 0, 0}), 0.5f, 1.0f},
        {Wave(WAVE_SINE, {2, 4, 1, 10}), 0.0f, 12.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0, 0}), 0.0f, 1.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0, 0}), 0.999f, 1.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0, 0}), 1.0f, 0.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0, 0}), 1.999f, 0.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0, 0}), 2.5f, 1.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0, 0}), -0.5f, 0.0f},
        {Wave(WAVE_SQUARE, {1, 1, 1, 0.5f, 0}), 0.75f, 0.0f},
        {Wave(WAVE_TRIANGLE, {2, 2, 2, 0, 1}), 1.0f, 3.0f},
        {Wave(WAVE_TRIANGLE, {2, 2, 2, 0, 1}), 0.5f, 2.0f},
        {Wave(WAVE_TRIANGLE, {2, 2, 2, 0, 1}), 3.0f, 1.0f},
        {Wave(WAVE_SAWTOOTH, {4, 2, 2, 0, 1}), 1.0f, 3.0f},
        {Wave(WAVE_SAWTOOTH, {4, 2, 2, 0, 1}), 2.5f, 1.0f},
        {Wave(WAVE_INVSAWTOOTH, {4, 2, 2, 0, 1}), 0.5f, 4.0f},
    };
    for (const t_case& c : cases)
        EXPECT_NEAR(EvalWave(c.t, c.wave), c.value, 1e-5f) << int(c.wave.shape) << " at " << c.t;
    // A cycle of no length gives no number, and no fault.
    EXPECT_EQ(EvalWave(1.0f, Wave(WAVE_SQUARE, {1, 0, 0, 0, 5})), 5.0f);
}

TEST(ShaderWaves, ModifiersBuildTheirMatrices)
{
    auto mod = [](uint8_t kind, std::initializer_list<float> numbers) {
        t_shader_tcmod m;
        m.kind = kind;
        int i = 0;
        for (float v : numbers)
            m.numbers[i++] = v;
        return m;
    };
    Matrix44 m;
    ASSERT_TRUE(TCModMatrix(mod(TCMOD_SCALE, {2, 3}), 0.0f, 2, &m));
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], scale[i]) << i;
    // Translations go to the third column for 2-D coordinates and to the fourth for 3-D.
    ASSERT_TRUE(TCModMatrix(mod(TCMOD_SHIFT, {0.5f, 2}), 3.0f, 2, &m));
    // A shift grows with time: 0.5 * 3 = 1.5 and 2 * 3 = 6.
    EXPECT_EQ(m.m[2], 1.5f);
    EXPECT_EQ(m.m[6], 6.0f);
    EXPECT_EQ(m.m[3], 0.0f);
    ASSERT_TRUE(TCModMatrix(mod(TCMOD_TRANSLATE, {0.5f, 2}), 3.0f, 3, &m));
    // A translation ignores the time, so 0.5 stays 0.5 at time 3.
    EXPECT_EQ(m.m[3], 0.5f);
    EXPECT_EQ(m.m[7], 2.0f);
    ASSERT_TRUE(TCModMatrix(mod(TCMOD_SHIFT3, {1, 2, 3}), 2.0f, 2, &m));
    // The three-number shift uses the fourth column even for 2-D coordinates.
    EXPECT_EQ(m.m[3], 2.0f);
    EXPECT_EQ(m.m[7], 4.0f);
    EXPECT_EQ(m.m[11], 6.0f);
    // A quarter turn about the centre (0.5, 0.5) keeps the centre where it is.
    t_shader_tcmod rotate = mod(TCMOD_ROTATE, {0.5f, 0.5f});
    rotate.waves[0] = Wave(WAVE_CONST, {90});
    ASSERT_TRUE(TCModMatrix(rotate, 0.0f, 2, &m));
    // Row by column this is u' = 0 * 0.5 + 1 * 0.5 + 0 and v' = -1 * 0.5 + 0 * 0.5 + 1, both 0.5.
    EXPECT_NEAR(m.m[0] * 0.5f + m.m[1] * 0.5f + m.m[2], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[4] * 0.5f + m.m[5] * 0.5f + m.m[6], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[4], -1.0f, 1e-6f);
    t_shader_tcmod stretch = mod(TCMOD_STRETCH3, {});
    stretch.waves[0] = Wave(WAVE_CONST, {2});
    stretch.waves[1] = Wave(WAVE_CONST, {3});
    stretch.waves[2] = Wave(WAVE_CONST, {4});
    ASSERT_TRUE(TCModMatrix(stretch, 0.0f, 3, &m));
    // The diagonal is 2 + 3 + 4 and the untouched 1.
    EXPECT_EQ(m.m[0] + m.m[5] + m.m[10] + m.m[15], 10.0f);
    // No matrix is defined for these two: the identity.
    for (uint8_t kind : {TCMOD_TURB, TCMOD_ABSWORLD}) {
        // The matrix still holds the stretch here, so a false result must also overwrite it.
        EXPECT_FALSE(TCModMatrix(mod(kind, {1, 2, 3, 4, 5, 6, 7, 8}), 1.0f, 2, &m));
        EXPECT_EQ(m.m[0] + m.m[5] + m.m[10] + m.m[15], 4.0f);
        EXPECT_EQ(m.m[2], 0.0f);
    }
}

TEST(ShaderWaves, ColourChannelsAreRoundedAndClampedToTheirByte)
{
    // The arguments run red, green, blue, alpha, but alpha lands in the top byte. Green is 127.5,
    // rounded to 0x80.
    EXPECT_EQ(PackColorARGB(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF8000u);
    // A channel above 1 stays in its own byte.
    EXPECT_EQ(PackColorARGB(2.0f, 0.0f, 0.0f, 0.0f), 0x00FF0000u);
    // Negative and NaN channels become 0, 1.5 becomes 0xFF, and alpha 0.2 is 51, or 0x33.
    EXPECT_EQ(PackColorARGB(-1.0f, NAN, 1.5f, 0.2f), 0x330000FFu);
    EXPECT_EQ(RoundedByte(127.5f), 128);
    EXPECT_EQ(RoundedByte(300.0f), 255);
    EXPECT_EQ(TruncateToInt(-2.9f), -2);
    // A plain cast of such values to int is undefined in C++, so the function limits them itself.
    EXPECT_EQ(TruncateToInt(1e20f), INT32_MAX);
    EXPECT_EQ(TruncateToInt(NAN), 0);
}

} // namespace
