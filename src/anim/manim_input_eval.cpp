// Evaluation of graph inputs: the operations of expression inputs and the
// Hermite curve of curve inputs.
#include "anim/anim_math.h"
#include "anim/manim_input.h"
#include "anim/manim_node.h"
#include "foundation/util/int_hash.h"
#include "foundation/util/noise.h"

#include <algorithm>
#include <cmath>

namespace {

// Phases at or below this value ask for the sequencer's own phase.
constexpr float kSequencerPhase = -999999.0f;

// Returns Eval's "no value" answer, so a case can return this call directly; out must have room
// for three floats even for a scalar input.
int ZeroResult(float* out)
{
    out[0] = out[1] = out[2] = 0.0f;
    return 0;
}

void StoreVector(float* out, const Vec3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// A pseudo-random number in [0, 1] fixed for the serial: its Wang hash folded to 16 bits.
float SerialRandom(uint32_t serial)
{
    const uint32_t h = WangHash32(serial);
    return float(((h >> 16) ^ h) & 0xFFFFu) / 65535.0f;
}

// One component of a binary operation.
float Combine(int32_t code, float a, float b)
{
    switch (code) {
    case CMAnimInput::OP_MUL:
    // A scalar dot is a plain product; Eval sums the vector form itself.
    case CMAnimInput::OP_DOT:
        return a * b;
    case CMAnimInput::OP_DIV:
        // A divisor within 0.00005 of zero gives 1e9 whatever the signs, so -3 / 0 and 0 / 0 both
        // give +1e9.
        return std::fabs(b) <= 0.00005f ? 1e9f : a / b;
    case CMAnimInput::OP_ADD:
        return a + b;
    case CMAnimInput::OP_SUB:
        return a - b;
    case CMAnimInput::OP_MAX:
        return std::max(a, b);
    default:  // "clamp" and "min"
        return std::min(a, b);
    }
}

// value clamped into [low, high], mapped linearly onto [out_low, out_high]; equal input bounds
// give out_low (the mapping would divide by zero).
float Remap(float value, float low, float high, float out_low, float out_high)
{
    if (high == low)
        return out_low;
    // Mapping [10, 20] onto [0, 1], 15 gives 0.5, and 25 is cut to 20 and gives 1. With low above
    // high this becomes a step: a value below low gives out_low, one at or above it out_high.
    const float c = value < low ? low : value > high ? high : value;
    return out_low + (c - low) * (out_high - out_low) / (high - low);
}

} // namespace

void CMAnimInput::EvalOperand(const t_operand& operand, float x, CMAnimEvalCtx* ctx, float* out)
{
    if (!operand.input) {
        std::copy_n(operand.value, 3, out);
        return;
    }
    // A scalar input may write only out[0], so the other two components need a value first. The
    // result of Eval is not checked: an input without a value counts as zeros.
    out[0] = out[1] = out[2] = 0.0f;
    operand.input->Eval(x, out, ctx);
}

float CMAnimInput::NoisePhase(const CMAnimEvalCtx* ctx) const
{
    const float phase = m_op.params[3];
    if (phase > kSequencerPhase)
        return phase;
    const uint32_t serial = ctx && ctx->m_sequencer ? ctx->m_sequencer->GetSerial() : 0;
    // Eval multiplies the phase by the frequency, so dividing here makes the shift in the noise
    // about the random number itself: 0.5 at frequency 2 gives phase 0.25, and 0.25 * 2 is 0.5
    // again. The small addend keeps a frequency of 0 from dividing by zero.
    return SerialRandom(serial) / (m_op.params[2] + 0.00001f);
}

// Returns 1 with a value, or 0 with three zeros when something the operation needs is absent.
// Apart from the sine wave, a successful scalar case writes only out[0] and leaves the rest as the
// caller had it.
int CMAnimInput::Eval(float x, float* out, CMAnimEvalCtx* ctx)
{
    const bool vector = m_type == TYPE_FLOAT3;
    const int32_t index = m_op.index;
    const float* p = m_op.params;
    switch (m_op.code) {
    case OP_USER_VARIABLE: {
        if (!ctx || !ctx->m_instance)
            return ZeroResult(out);
        const CMAnimUserVars& vars = *ctx->m_instance;
        if (vector)
            StoreVector(out, index < CMAnimUserVars::kUserVectors ? vars.m_user_vectors[index] : Vec3());
        else
            out[0] = index < CMAnimUserVars::kUserFloats ? vars.m_user_floats[index] : 0.0f;
        return 1;
    }
    case OP_SHARED_VARIABLE: {
        if (!ctx || !ctx->m_sequencer)
            return ZeroResult(out);
        if (vector) {
            Vec3 value;
            ctx->m_sequencer->GetInputVector(index, &value);
            StoreVector(out, value);
        } else {
            out[0] = ctx->m_sequencer->GetInputFloat(index);
        }
        return 1;
    }
    case OP_TEMP_VARIABLE: {
        if (!ctx)
            return ZeroResult(out);
        const bool inside = index < CMAnimEvalCtx::kTempValues;
        if (vector)
            StoreVector(out, inside ? ctx->m_temp_vectors[index] : Vec3());
        else
            out[0] = inside ? ctx->m_temp_floats[index] : 0.0f;
        return 1;
    }
    case OP_VARIABLE: {
        const CMAnimNamedValues* values = ctx ? ctx->m_values : nullptr;
        if (vector) {
            // A key that is not found returns 0, whereas an index past the end of the user or
            // temporary tables still returns 1.
            const Vec3* value = values ? values->FindVector(m_op.key) : nullptr;
            if (!value)
                return ZeroResult(out);
            StoreVector(out, *value);
        } else {
            const float* value = values ? values->FindFloat(m_op.key) : nullptr;
            if (!value)
                return ZeroResult(out);
            out[0] = *value;
        }
        return 1;
    }
    case OP_NOISE1D: {
        // low, high, frequency, phase
        const float n = Noise1D((NoisePhase(ctx) + x) * p[2]) + 0.5f;
        // With low 2 and high 6, an n of 0.25 gives 3; n is not clamped here.
        out[0] = p[0] + n * (p[1] - p[0]);
        return 1;
    }
    case OP_QNOISE1D: {
        // low, high, frequency, phase, threshold
        const float n = Noise1D((p[3] + x) * p[2]) + 0.5f;
        out[0] = n >= p[4] ? p[1] : p[0];
        return 1;
    }
    case OP_WAVE_SQUARE: {
        // low, high, high time, low time
        const float t = ReduceIntoPeriod(x, p[2] + p[3] + 0.0001f);
        // The wave starts high: with high time 1 and low time 2, x = 0.5 gives high and x = 1.5
        // low. The 0.0001 in the period keeps it above zero when both times are 0.
        out[0] = t < p[2] ? p[1] : p[0];
        return 1;
    }
    case OP_WAVE_SINE:
        // amplitude, frequency, phase, offset; for "FLOAT3" three of each
        if (!vector) {
            out[0] = out[1] = out[2] = std::sin(p[1] * x + p[2]) * p[0] + p[3];
        } else {
            for (int i = 0; i < 3; ++i)
                out[i] = std::sin(p[3 + i] * x + p[6 + i]) * p[i] + p[9 + i];
        }
        return 1;
    case OP_CONST:
        std::copy_n(p, vector ? 3 : 1, out);
        return 1;
    case OP_REMAP: {
        // input minima, input maxima, output minima, output maxima (one or three of each)
        if (!m_op.source)
            return ZeroResult(out);
        float value[3] = {};
        // The result is not checked, so a source without a value is remapped as zeros.
        m_op.source->Eval(x, value, ctx);
        const int n = vector ? 3 : 1;
        // n is also the stride between the parameter groups: component 1 of a vector reads p[1],
        // p[4], p[7] and p[10], a scalar p[0] to p[3].
        for (int i = 0; i < n; ++i)
            out[i] = Remap(value[i], p[i], p[n + i], p[2 * n + i], p[3 * n + i]);
        return 1;
    }
    case OP_MUL:
    case OP_DIV:
    case OP_ADD:
    case OP_SUB:
    case OP_CLAMP:
    case OP_DOT:
    case OP_MIN:
    case OP_MAX: {
        float a[3], b[3];
        EvalOperand(m_op.operands[0], x, ctx, a);
        EvalOperand(m_op.operands[1], x, ctx, b);
        if (!vector)
            out[0] = Combine(m_op.code, a[0], b[0]);
        else if (m_op.code == OP_DOT)
            out[0] = out[1] = out[2] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        else
            for (int i = 0; i < 3; ++i)
                out[i] = Combine(m_op.code, a[i], b[i]);
        return 1;
    }
    default:  // global variables, 3-D noise and no operation have no value here
        return ZeroResult(out);
    }
}

int CMAnimInputCurve::Eval(float x, float* out, CMAnimEvalCtx*)
{
    const size_t count = m_keys.size();
    // A period of 0 (the last key at time 0) would divide by zero.
    if (count < 2 || m_period == 0.0f) {
        ZeroResult(out);
        return 1;
    }
    const float d = ReduceIntoPeriod(x, m_period);
    // Outside the keys the curve is 0 and does not hold its end values. The negated test also
    // sends a NaN time here.
    if (!(d >= m_keys.front().time && d <= m_keys.back().time)) {
        ZeroResult(out);
        return 1;
    }
    auto after = std::upper_bound(m_keys.begin(), m_keys.end(), d,
                                  [](float time, const t_key& key) { return time < key.time; });
    // The segment starts at the last key not later than d. The cap leaves a key to end it: with
    // keys at 0, 1 and 2, d = 1 gives k = 1, and d = 2 would give 2 but is cut to 1, where f is 1.
    const size_t k = std::min(size_t(std::max<std::ptrdiff_t>(after - m_keys.begin() - 1, 0)), count - 2);
    const t_key& k0 = m_keys[k];
    const t_key& k1 = m_keys[k + 1];
    if (!(k0.time <= d && d <= k1.time)) {  // keys out of time order
        ZeroResult(out);
        return 1;
    }
    const float span = k1.time - k0.time;
    // Two final keys at the same time can give a segment of zero length; f = 0 then returns the
    // first one's value.
    const float f = span > 0.0f ? (d - k0.time) / span : 0.0f;
    const float f2 = f * f;
    const float f3 = f2 * f;
    const int n = m_type == TYPE_FLOAT3 ? 3 : 1;
    for (int i = 0; i < n; ++i) {
        const float v0 = k0.value[i];
        const float v1 = k1.value[i];
        // Tangents are plain value differences, not scaled by key spacing. The end tangent of one
        // segment equals the start tangent of the next, and the first segment starts flat: from 0
        // to 10 at f = 0.5 it gives 5 - 1.25 = 3.75.
        const float m0 = k > 0 ? v0 - m_keys[k - 1].value[i] : 0.0f;
        const float m1 = v1 - v0;
        out[i] = (2.0f * f3 - 3.0f * f2 + 1.0f) * v0 + (3.0f * f2 - 2.0f * f3) * v1 + (f3 - 2.0f * f2 + f) * m0 +
                 (f3 - f2) * m1;
    }
    return 1;
}
