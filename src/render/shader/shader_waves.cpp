/*
 * Evaluates waves at a time t, builds texture-coordinate matrices from them, and converts floats
 * to bytes and integers. TCModMatrix calls EvalWave for the angle of a rotation and the factors of
 * a stretch; PackColorARGB passes each channel through ColorChannelByte to RoundedByte. Nothing is
 * kept between calls.
 */
#include "render/shader/shader_waves.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The position of x in a cycle of the given length: x − length × floor(x / length).
float CyclePosition(float x, float length) { return x - length * std::floor(x / length); }

} // namespace

float EvalWave(float t, const t_shader_wave& wave)
{
    const float* v = wave.values;
    switch (wave.shape) {
    case WAVE_CONST:
        return v[0];
    case WAVE_SINE:
        // The order of the numbers differs by shape: here amplitude, period, phase, base; in the
        // cyclic shapes phase and base move to v[3] and v[4].
        return v[3] + v[0] * float(std::sin(2.0 * kPi * double(t + v[2]) / double(v[1])));
    case WAVE_TRIANGLE:
    case WAVE_SAWTOOTH:
    case WAVE_INVSAWTOOTH:
    case WAVE_SQUARE: {
        const float amp = v[0], on = v[1], off = v[2], phase = v[3], base = v[4];
        const float s = CyclePosition(t + phase, on + off);
        // With on and off both 0 the position is NaN; the negated test sends it to the base, ahead
        // of the divisions by on.
        if (!(s < on))
            return base;
        switch (wave.shape) {
        // With base 0, amp 1 and on 2, s = 0 gives 0, s = 0.5 gives 0.5 and s = 1 the peak 1.
        case WAVE_TRIANGLE: return base + amp - std::fabs(amp * (2.0f * s - on) / on);
        case WAVE_SAWTOOTH: return base + s * amp / on;
        case WAVE_INVSAWTOOTH: return base + amp - s * amp / on;
        default: return base + amp;
        }
    }
    default:
        return 0.0f;
    }
}

bool TCModMatrix(const t_shader_tcmod& mod, float t, int dimension, Matrix44* out)
{
    Matrix44& m = *out;
    m.SetIdentity();
    // The column that takes translations: the third for 2-D coordinates, the fourth for 3-D.
    const int column = dimension == 2 ? 2 : 3;
    const float* n = mod.numbers;
    switch (mod.kind) {
    case TCMOD_SCALE:
        m.m[0] = n[0];
        m.m[5] = n[1];
        return true;
    case TCMOD_SHIFT:
        m.m[column] = n[0] * t;
        m.m[4 + column] = n[1] * t;
        return true;
    case TCMOD_TRANSLATE:
        m.m[column] = n[0];
        m.m[4 + column] = n[1];
        return true;
    case TCMOD_SHIFT3:
        m.m[3] = n[0] * t;
        m.m[7] = n[1] * t;
        m.m[11] = n[2] * t;
        return true;
    case TCMOD_ROTATE: {
        const double angle = double(EvalWave(t, mod.waves[0])) * kPi / 180.0;
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        const float cu = n[0], cv = n[1];
        m.m[0] = c;
        m.m[1] = s;
        m.m[4] = -s;
        m.m[5] = c;
        // Keeps the centre fixed: at 90 degrees (c 0, s 1) about (0.5, 0.5) the translations are 0
        // and 1, and the centre maps to itself.
        m.m[column] = cu - (c * cu + s * cv);
        m.m[4 + column] = cv - (-s * cu + c * cv);
        return true;
    }
    case TCMOD_STRETCH:
    case TCMOD_STRETCH3:
        m.m[0] = EvalWave(t, mod.waves[0]);
        m.m[5] = EvalWave(t, mod.waves[1]);
        if (mod.kind == TCMOD_STRETCH3)
            m.m[10] = EvalWave(t, mod.waves[2]);
        return true;
    default:
        return false;
    }
}

uint8_t RoundedByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // From 254.5 up the sum below would reach 255 or leave the byte's range.
    if (value >= 254.5f)
        return 255;
    return uint8_t(value + 0.5f);
}

uint8_t ColorChannelByte(float value) { return RoundedByte(value * 255.0f); }

uint32_t PackColorARGB(float red, float green, float blue, float alpha)
{
    return uint32_t(ColorChannelByte(alpha)) << 24 | uint32_t(ColorChannelByte(red)) << 16 |
           uint32_t(ColorChannelByte(green)) << 8 | uint32_t(ColorChannelByte(blue));
}

int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    // As a float this limit is 2147483648, the first value the cast cannot hold.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
