#include "collide/prim/distance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kParallel = 0.00001f;

// The quadratic Q(s, t) = a00 s^2 + 2 a01 s t + a11 t^2 + 2 b0 s + 2 b1 t + c of the squared
// distance between a0 + s D0 and b0 + t D1.
struct t_pair_quadratic {
    float a00, a01, a11, b0, b1, c, det;

    t_pair_quadratic(const Vec3& a0, const Vec3& a1, const Vec3& b0_, const Vec3& b1_)
    {
        const Vec3 d0 = Vec3Sub(a1, a0), d1 = Vec3Sub(b1_, b0_), delta = Vec3Sub(a0, b0_);
        a00 = Vec3Dot(d0, d0);
        a01 = -Vec3Dot(d0, d1);
        a11 = Vec3Dot(d1, d1);
        b0 = Vec3Dot(delta, d0);
        b1 = -Vec3Dot(delta, d1);
        c = Vec3Dot(delta, delta);
        det = std::fabs(a00 * a11 - a01 * a01);
    }

    // The minimum over t in [0, 1] with s fixed at 0.
    float AtS0(float& t) const
    {
        if (b1 >= 0.0f) {
            t = 0.0f;
            return c;
        }
        if (-b1 >= a11) {
            t = 1.0f;
            return a11 + 2.0f * b1 + c;
        }
        t = -b1 / a11;
        return b1 * t + c;
    }
    // The minimum over s in [0, 1] with t fixed at 0.
    float AtT0(float& s) const
    {
        if (b0 >= 0.0f) {
            s = 0.0f;
            return c;
        }
        if (-b0 >= a00) {
            s = 1.0f;
            return a00 + 2.0f * b0 + c;
        }
        s = -b0 / a00;
        return b0 * s + c;
    }
    // The minimum over t in [0, 1] with s fixed at 1.
    float AtS1(float& t) const
    {
        const float tmp = a01 + b1;
        if (tmp >= 0.0f) {
            t = 0.0f;
            return a00 + 2.0f * b0 + c;
        }
        if (-tmp >= a11) {
            t = 1.0f;
            return a00 + a11 + c + 2.0f * (b0 + tmp);
        }
        t = -tmp / a11;
        return tmp * t + a00 + 2.0f * b0 + c;
    }
    // The minimum over s in [0, 1] with t fixed at 1.
    float AtT1(float& s) const
    {
        const float tmp = a01 + b0;
        if (tmp >= 0.0f) {
            s = 0.0f;
            return a11 + 2.0f * b1 + c;
        }
        if (-tmp >= a00) {
            s = 1.0f;
            return a00 + a11 + c + 2.0f * (b1 + tmp);
        }
        s = -tmp / a00;
        return tmp * s + a11 + 2.0f * b1 + c;
    }
    float Value(float s, float t) const
    {
        return s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
    }

    // The minimum over the unit square of a non-parallel pair, by the region of (sn, tn) =
    // (s, t) * det relative to [0, det] x [0, det].
    float SquareMinimum(float& s, float& t) const
    {
        const float sn = a01 * b1 - a11 * b0, tn = a01 * b0 - a00 * b1;
        if (sn >= 0.0f && sn <= det && tn >= 0.0f && tn <= det) {
            const float inv_det = 1.0f / det;
            s = sn * inv_det;
            t = tn * inv_det;
            return Value(s, t);
        }
        if (sn >= 0.0f && sn <= det) {
            if (tn > det) {
                t = 1.0f;
                return AtT1(s);
            }
            t = 0.0f;
            return AtT0(s);
        }
        if (sn > det) {
            if (tn >= 0.0f && tn <= det) {
                s = 1.0f;
                return AtS1(t);
            }
            if (tn > det) {
                if (-(a01 + b0) <= a00) {
                    t = 1.0f;
                    return AtT1(s);
                }
                s = 1.0f;
                return AtS1(t);
            }
            if (-b0 < a00) {
                t = 0.0f;
                return AtT0(s);
            }
            s = 1.0f;
            return AtS1(t);
        }
        if (tn >= 0.0f && tn <= det) {
            s = 0.0f;
            return AtS0(t);
        }
        if (tn > det) {
            if (a01 + b0 < 0.0f) {
                t = 1.0f;
                return AtT1(s);
            }
            s = 0.0f;
            return AtS0(t);
        }
        if (b0 < 0.0f) {
            t = 0.0f;
            return AtT0(s);
        }
        s = 0.0f;
        return AtS0(t);
    }

    // One closest pair of (nearly) parallel segments.
    float ParallelMinimum(float& s, float& t) const
    {
        if (a01 > 0.0f) {
            if (b0 >= 0.0f) {
                s = 0.0f;
                t = 0.0f;
                return c;
            }
            if (-b0 <= a00) {
                s = -b0 / a00;
                t = 0.0f;
                return b0 * s + c;
            }
            s = 1.0f;
            const float m = a00 + b0;
            if (-m >= a01) {
                t = 1.0f;
                return a00 + a11 + c + 2.0f * (a01 + b0 + b1);
            }
            t = -m / a01;
            return a00 + 2.0f * b0 + c + t * (a11 * t + 2.0f * (a01 + b1));
        }
        if (-b0 >= a00) {
            s = 1.0f;
            t = 0.0f;
            return a00 + 2.0f * b0 + c;
        }
        if (b0 <= 0.0f) {
            s = -b0 / a00;
            t = 0.0f;
            return b0 * s + c;
        }
        s = 0.0f;
        if (b0 >= -a01) {
            t = 1.0f;
            return a11 + 2.0f * b1 + c;
        }
        t = -b0 / a01;
        return c + t * (2.0f * b1 + a11 * t);
    }
};

void Store(float* out, float value)
{
    if (out)
        *out = value;
}

}  // namespace

float SegmentSegmentDistSq(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float* s_out,
                           float* t_out)
{
    const t_pair_quadratic q(a0, a1, b0, b1);
    float s, t;
    // The parallel limit scales with A00 A11 once that exceeds 1: for longer segments the
    // rounding of A00 A11 - A01^2 alone passes 1e-5, and the region method would then divide
    // rounding noise by it.
    const float limit = kParallel * std::max(1.0f, q.a00 * q.a11);
    const float value = q.det >= limit ? q.SquareMinimum(s, t) : q.ParallelMinimum(s, t);
    Store(s_out, s);
    Store(t_out, t);
    return std::fabs(value);
}

float LineLineClosest(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float* s_out, float* t_out)
{
    const t_pair_quadratic q(a0, a1, b0, b1);
    const float det_sq = q.det * q.det;
    float s, t, value;
    if (det_sq * det_sq > kParallel) {
        const float inv_det = 1.0f / q.det;
        s = (q.a01 * q.b1 - q.a11 * q.b0) * inv_det;
        t = (q.a01 * q.b0 - q.a00 * q.b1) * inv_det;
        value = std::fabs(q.Value(s, t));
    } else {
        s = -q.b0 / q.a00;
        t = 0.0f;
        value = q.c + q.b0 * s;
    }
    Store(s_out, s);
    Store(t_out, t);
    return value;
}
