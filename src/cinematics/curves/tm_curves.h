// The three curves a transform track runs through its keys: CTMVectorCurve
// for the positions and for the scales (a C2 cubic spline of uniform
// spacing through the knots, as cubic Bezier segments, with arc lengths) and
// CTMRotationCurve for the rotations (spherical quadrangle interpolation).
// A knot's weight is 1 for a smooth pass and 0 for a stop (zero velocity) at
// that knot. Both curves evaluate by the segment whose start is the last knot
// not after the time, so a segment of zero duration is never evaluated;
// before the first knot they hold the first knot's value, at or after the
// last knot the last knot's. Owned by their track; main thread only.
#pragma once

#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The index k (0 .. n - 2) of the segment that holds t: the last knot whose time is not after t,
// clamped to the first and last segment outside the knots' range. At least two knots.
template <typename TKnot>
int FindCurveSegment(const std::vector<TKnot>& knots, float t)
{
    const auto after = std::upper_bound(knots.begin(), knots.end(), t,
                                        [](float time, const TKnot& knot) { return time < knot.time; });
    return std::clamp(int(after - knots.begin()) - 1, 0, int(knots.size()) - 2);
}

// The parameter of t on segment k, clamped to [0, 1] (0 at the segment's start, 1 at or after its
// end, so that a segment of zero duration gives 1).
template <typename TKnot>
float CurveSegmentParam(const std::vector<TKnot>& knots, int k, float t)
{
    const float start = knots[size_t(k)].time;
    const float end = knots[size_t(k) + 1].time;
    if (!(t > start))
        return 0.0f;
    if (!(t < end))
        return 1.0f;
    return (t - start) / (end - start);
}

class CTMVectorCurve {
public:
    struct t_knot {
        Vec3 value;     // the point the curve passes through
        Vec3 tangent;   // offset to the neighbouring Bezier control points (after: +, before: -)
        float time = 0.0f;
        float weight = 1.0f;
        float length = 0.0f;  // arc length from the first knot
    };

    // n knots at the origin with zero tangents, time 0 and weight 1.
    void SetSize(int n);
    int GetCount() const { return int(m_knots.size()); }
    t_knot& Knot(int i) { return m_knots[size_t(i)]; }
    const t_knot& Knot(int i) const { return m_knots[size_t(i)]; }
    float GetLength() const { return m_length; }

    // Tangents of the spline through the values (the end tangents computed too), stops at
    // neighbours closer than 0.01, the arc lengths (of the unweighted tangents), then every
    // tangent times its weight.
    void Build();
    // The value at t, and the first and second derivatives with respect to time when asked (zero
    // outside the knots' range). At least one knot.
    void Evaluate(float t, Vec3* value, Vec3* velocity, Vec3* acceleration) const;
    // The four control points of segment k (12 floats) with the tangents as they are stored.
    void ControlPoints(int k, float* points) const;
    // The path length from the point at t (0 for a negative t; t taken on the first or last
    // segment outside the knots' range) to the first later knot of weight 0, and that knot's time
    // into *stop_time when given → the length; 1e9 (stop time untouched) with fewer than two knots
    // or without such a knot.
    float DistanceToNextStop(float t, float* stop_time) const;

private:
    std::vector<t_knot> m_knots;
    float m_length = 0.0f;
};

class CTMRotationCurve {
public:
    struct t_knot {
        Quat q;   // the rotation at this knot
        Quat a;   // outgoing control rotation of the segment that starts here
        Quat b;   // incoming control rotation at the next knot, same segment
        float time = 0.0f;
        float weight = 1.0f;
    };

    // n identity knots at time 0 with weight 1.
    void SetSize(int n);
    int GetCount() const { return int(m_knots.size()); }
    t_knot& Knot(int i) { return m_knots[size_t(i)]; }
    const t_knot& Knot(int i) const { return m_knots[size_t(i)]; }

    // Neighbours into one hemisphere (stops where they nearly coincide), then the control
    // rotations of every segment.
    void Build();
    // The rotation at t. At least one knot.
    Quat Evaluate(float t) const;

private:
    std::vector<t_knot> m_knots;
};
