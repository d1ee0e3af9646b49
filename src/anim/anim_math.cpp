/*
 * Approximates the arc cosine, interpolates quaternions with it and packs boxes into 16-bit
 * ranges.
 */
#include "anim/anim_math.h"

#include "foundation/math/fast_inv_sqrt.h"

#include <algorithm>

float AnimFastAcos(float x)
{
    constexpr float kPi = 3.14159265f;
    if (x >= 1.0f)
        return 0.0f;
    if (x <= -1.0f)
        return kPi;
    const float y = std::fabs(x);
    // The returns above took every |x| >= 1, so 1 - y is positive for any number that gets here.
    const float root = 1.0f / FastInvSqrt(1.0f - y);
    const float value = root * (1.5707288f + y * (-0.2121144f + y * (0.0742610f - 0.0187293f * y)));
    return x < 0.0f ? kPi - value : value;
}

Quat AnimSlerp(const Quat& a, const Quat& b_in, float u)
{
    Quat b = b_in;
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0.0f) {
        b = Quat(-b.x, -b.y, -b.z, -b.w);
        c = -c;
    }
    float wa = 1.0f - u;
    float wb = u;
    // Ends that nearly coincide keep the linear weights, because sin(theta) would be a divisor
    // close to zero.
    if (1.0f - c > 0.001f) {
        const float theta = AnimFastAcos(c);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - u) * theta) / s;
        wb = std::sin(u * theta) / s;
    }
    return Quat(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
}

namespace {

int16_t QuantizeBoxEnd(float value, float far_end)
{
    // Tested first because std::clamp lets a NaN through, and converting a NaN to int16_t is
    // undefined.
    if (std::isnan(value))
        return int16_t(far_end);
    return int16_t(std::clamp(value, -32767.0f, 32767.0f));
}

} // namespace

void QuantizeBox(const Vec3& min, const Vec3& max, int16_t out_min[3], int16_t out_max[3])
{
    for (int i = 0; i < 3; ++i) {
        out_min[i] = QuantizeBoxEnd(std::floor(Vec3Get(min, i)), -32767.0f);
        out_max[i] = QuantizeBoxEnd(std::ceil(Vec3Get(max, i)), 32767.0f);
    }
}
