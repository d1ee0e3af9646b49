// The squared distance between a segment and an oriented box, in closed form: in the box's frame
// the squared distance of the segment's point at t is a convex sum of one clamped quadratic per
// axis, so its slope is piecewise linear and rises with t; the minimum lies where it crosses 0.
#include "collide/prim/distance.h"
#include "collide/prim/prim_read.h"

#include <algorithm>

namespace {

// The segment a + t d in the box's frame, with the box's half extents.
struct t_box_segment {
    float a[3], d[3], h[3];

    // Half the slope of the squared distance at t.
    float Slope(float t) const
    {
        float slope = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = a[i] + t * d[i];
            if (x > h[i])
                slope += (x - h[i]) * d[i];
            else if (x < -h[i])
                slope += (x + h[i]) * d[i];
        }
        return slope;
    }
    float DistSq(float t) const
    {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = a[i] + t * d[i];
            const float out = x > h[i] ? x - h[i] : x < -h[i] ? x + h[i] : 0.0f;
            sum += out * out;
        }
        return sum;
    }
    // The zero of the slope between the parameters lo and hi, where the axes outside the box
    // do not change (those outside at their midpoint).
    float SlopeZero(float lo, float hi) const
    {
        const float mid = 0.5f * (lo + hi);
        float constant = 0.0f, rate = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = a[i] + mid * d[i];
            if (x > h[i] || x < -h[i]) {
                constant += (a[i] - (x > h[i] ? h[i] : -h[i])) * d[i];
                rate += d[i] * d[i];
            }
        }
        return rate > 0.0f ? std::clamp(-constant / rate, lo, hi) : lo;
    }
};

}  // namespace

float SegmentObbDistSq(const float* box, const Vec3& p, const Vec3& q)
{
    t_box_segment s;
    const Vec3 from = Vec3Sub(p, MatrixTranslation(box)), along = Vec3Sub(q, p);
    float breaks[7];  // at most two a face pair, then 1
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis = MatrixColumn(box, i);
        s.a[i] = Vec3Dot(axis, from);
        s.d[i] = Vec3Dot(axis, along);
        s.h[i] = box[12 + i];
        if (s.d[i] != 0.0f) {
            for (const float face : {s.h[i], -s.h[i]}) {
                const float t = (face - s.a[i]) / s.d[i];
                if (!(t > 0.0f && t < 1.0f))
                    continue;
                int at = count++;  // kept in rising order
                for (; at > 0 && breaks[at - 1] > t; --at)
                    breaks[at] = breaks[at - 1];
                breaks[at] = t;
            }
        }
    }
    if (!(s.Slope(0.0f) < 0.0f))
        return s.DistSq(0.0f);
    if (!(s.Slope(1.0f) > 0.0f))
        return s.DistSq(1.0f);
    breaks[count++] = 1.0f;
    float lo = 0.0f;
    for (int k = 0; k < count; ++k) {
        if (s.Slope(breaks[k]) >= 0.0f)
            return s.DistSq(s.SlopeZero(lo, breaks[k]));
        lo = breaks[k];
    }
    return s.DistSq(1.0f);
}
