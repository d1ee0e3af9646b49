/*
 * Turns a list of timed camera keys into a smooth curve. ComputeTangents fills the tangent slots
 * inside the keys, and Evaluate finds the segment around a time and blends its two keys with them.
 * Tangents depend on both neighbours, so ComputeTangents has to run after the last key is added
 * and before Evaluate.
 */
#include "game/camera/scripted/cam_path.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kPathPi = std::numbers::pi_v<float>;

// The weight 2·part / whole of the tangent formulas; 1 where the whole is 0 (keys that share
// their time).
float TangentWeight(float continuity, float part, float whole)
{
    const float c = std::fabs(continuity);
    if (whole == 0.0f)
        return 1.0f;
    // Uneven spacing is evened out here: with continuity 0 and keys at times 0, 1 and 4, the
    // middle key gets 2·1/4 = 0.5 incoming and 2·3/4 = 1.5 outgoing, the same speed per second on
    // both sides. At continuity ±1 the weight is 1.
    return c + (1.0f - c) * 2.0f * part / whole;
}

// The angles of `next` brought within pi of those of `key` by whole turns (non-finite
// differences stay as they are).
void UnwindAngles(const t_cam_key& key, t_cam_key& next)
{
    for (int i = t_cam_key::PITCH; i <= t_cam_key::ROLL; ++i) {
        const float difference = next.v[i] - key.v[i];
        // Keeps the camera from turning the long way round: from 3.0 to -3.0 the difference is
        // -6.0, its remainder about 0.283, and the next angle becomes 3.283.
        if (std::isfinite(difference) && std::fabs(difference) > kPathPi)
            next.v[i] = key.v[i] + std::remainder(difference, 2.0f * kPathPi);
    }
}

}  // namespace

void CCamPath::ComputeTangents()
{
    const size_t count = m_keys.size();
    for (size_t i = 0; i < count; ++i) {
        t_cam_key& key = m_keys[i];
        // Comes before the differences are taken, and runs forward so each key follows an already
        // adjusted one; angles may therefore grow past pi along the path.
        if (i + 1 < count)
            UnwindAngles(key, m_keys[i + 1]);
        // An end key stands in for its absent neighbour, making that difference 0. With tension,
        // continuity and bias 0, the first key's outgoing weight is 2 and its tangent the full
        // step to the second key.
        const t_cam_key& prev = i > 0 ? m_keys[i - 1] : key;
        const t_cam_key& next = i + 1 < count ? m_keys[i + 1] : key;
        const float t = key.v[t_cam_key::TENSION];
        const float c = key.v[t_cam_key::CONTINUITY];
        const float b = key.v[t_cam_key::BIAS];
        const float t_prev = prev.v[t_cam_key::TIME];
        const float t_here = key.v[t_cam_key::TIME];
        const float t_next = next.v[t_cam_key::TIME];
        const float a_in = TangentWeight(c, t_here - t_prev, t_next - t_prev);
        const float a_out = TangentWeight(c, t_next - t_here, t_next - t_prev);
        for (int j = 0; j < t_cam_key::kValues; ++j) {
            const float before = key.v[j] - prev.v[j];
            const float after = next.v[j] - key.v[j];
            key.v[t_cam_key::TAN_IN + j] = a_in * ((1 - t) * (1 - c) * (1 + b) / 2 * before +
                                                   (1 - t) * (1 + c) * (1 - b) / 2 * after);
            key.v[t_cam_key::TAN_OUT + j] = a_out * ((1 - t) * (1 + c) * (1 + b) / 2 * before +
                                                     (1 - t) * (1 - c) * (1 - b) / 2 * after);
        }
    }
}

int CCamPath::Evaluate(float time, float out[t_cam_key::kValues]) const
{
    for (size_t i = 0; i + 1 < m_keys.size(); ++i) {
        const t_cam_key& a = m_keys[i];
        const t_cam_key& b = m_keys[i + 1];
        const float ta = a.v[t_cam_key::TIME];
        const float tb = b.v[t_cam_key::TIME];
        // Both ends count, so at a shared key the earlier segment answers; the negated test also
        // skips a NaN time.
        if (!(ta <= time && time <= tb))
            continue;
        // With s = 1 only h01 is nonzero, which yields the later key and avoids dividing by 0.
        const float s = tb > ta ? (time - ta) / (tb - ta) : 1.0f;
        const float s2 = s * s;
        const float s3 = s2 * s;
        const float h00 = 2 * s3 - 3 * s2 + 1;
        const float h10 = s3 - 2 * s2 + s;
        const float h01 = -2 * s3 + 3 * s2;
        const float h11 = s3 - s2;
        for (int j = 0; j < t_cam_key::kValues; ++j)
            out[j] = h00 * a.v[j] + h10 * a.v[t_cam_key::TAN_OUT + j] + h01 * b.v[j] + h11 * b.v[t_cam_key::TAN_IN + j];
        return 1;
    }
    return 0;
}
