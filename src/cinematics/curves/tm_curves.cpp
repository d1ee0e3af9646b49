/*
 * Builds and samples the position, scale and rotation curves of a track. The knots are sized
 * first, then given their values, times and weights, and Build derives the tangents, arc lengths
 * or control rotations that the evaluators read. Changing a knot afterwards leaves those derived
 * values as they were until the next Build. Sampling finds the segment around the time, turns the
 * time into a parameter from 0 to 1 and evaluates that segment alone. The segment search is
 * binary, so knot times must not decrease.
 */
#include "cinematics/curves/tm_curves.h"

#include "cinematics/curves/bezier.h"
#include "cinematics/curves/tm_quat.h"

#include <cmath>

// ---- the vector curve ----

void CTMVectorCurve::SetSize(int n)
{
    m_knots.assign(size_t(std::max(n, 0)), t_knot());
    m_length = 0.0f;
}

void CTMVectorCurve::ControlPoints(int k, float* points) const
{
    const t_knot& start = m_knots[size_t(k)];
    const t_knot& end = m_knots[size_t(k) + 1];
    // Each tangent is already a third of the derivative with respect to u, so it is added or
    // subtracted without a factor.
    const Vec3 p[4] = {start.value, Vec3Add(start.value, start.tangent), Vec3Sub(end.value, end.tangent), end.value};
    for (int i = 0; i < 4; ++i) {
        points[i * 3] = p[i].x;
        points[i * 3 + 1] = p[i].y;
        points[i * 3 + 2] = p[i].z;
    }
}

void CTMVectorCurve::Build()
{
    const int n = GetCount();
    m_length = 0.0f;
    if (n < 2)
        return;
    // The tridiagonal 1-4-1 system of the interior tangents, the end tangents as they stand.
    if (n > 2) {
        std::vector<float> c(size_t(n), 0.0f);
        std::vector<Vec3> d(static_cast<size_t>(n));
        // Row i reads T[i-1] + 4 T[i] + T[i+1] = P[i+1] - P[i-1], which makes the second
        // derivatives of neighbouring segments meet at knot i. The forward pass removes T[i-1]
        // from each row, and the backward pass then fills in the tangents from the last interior
        // knot down. The end tangents enter as stored: zero after SetSize, but the weighted
        // results of the earlier run if Build is repeated on the same knots. Values 0, 1, 2 with
        // zero end tangents give T[1] = (2 - 0) * 0.25 = 0.5.
        c[1] = 0.25f;
        d[1] = Vec3Scale(Vec3Sub(Vec3Sub(m_knots[2].value, m_knots[0].value), m_knots[0].tangent), 0.25f);
        for (int i = 2; i <= n - 2; ++i) {
            c[size_t(i)] = 1.0f / (4.0f - c[size_t(i) - 1]);
            const Vec3 rhs = Vec3Sub(m_knots[size_t(i) + 1].value, m_knots[size_t(i) - 1].value);
            d[size_t(i)] = Vec3Scale(Vec3Sub(rhs, d[size_t(i) - 1]), c[size_t(i)]);
        }
        for (int i = n - 2; i >= 1; --i)
            m_knots[size_t(i)].tangent = Vec3Sub(d[size_t(i)], Vec3Scale(m_knots[size_t(i) + 1].tangent, c[size_t(i)]));
    }
    // The ends come after the interior because they use the tangents just solved. In the example
    // above both become (1 - 0.5) * 0.25 = 0.125. With two knots the last one already sees the new
    // first tangent.
    t_knot& first = m_knots.front();
    first.tangent = Vec3Scale(Vec3Sub(Vec3Sub(m_knots[1].value, first.value), m_knots[1].tangent), 0.25f);
    t_knot& last = m_knots.back();
    const t_knot& before = m_knots[size_t(n) - 2];
    last.tangent = Vec3Scale(Vec3Sub(Vec3Sub(last.value, before.value), before.tangent), 0.25f);
    // Neighbours that coincide make a stop on both.
    for (int i = 0; i + 1 < n; ++i) {
        const Vec3 gap = Vec3Sub(m_knots[size_t(i) + 1].value, m_knots[size_t(i)].value);
        if (gap.x * gap.x + gap.y * gap.y + gap.z * gap.z < 0.0001f) {
            m_knots[size_t(i)].weight = 0.0f;
            m_knots[size_t(i) + 1].weight = 0.0f;
        }
    }
    // Room for four points of three floats, and for the (4 + 1) * 3 floats that the arc length
    // needs.
    float points[12];
    float scratch[15];
    m_knots[0].length = 0.0f;
    for (int k = 0; k + 1 < n; ++k) {
        ControlPoints(k, points);
        m_knots[size_t(k) + 1].length = m_knots[size_t(k)].length + SplineArcLength(1.0f, 4, 3, points, scratch);
    }
    m_length = m_knots.back().length;
    // The weights go in last, as the lengths above are measured on the full tangents. A weight of
    // 0 puts the inner control points onto the knot, which makes the velocity there zero.
    for (t_knot& knot : m_knots)
        Vec3ScaleInPlace(knot.tangent, knot.weight);
}

void CTMVectorCurve::Evaluate(float t, Vec3* value, Vec3* velocity, Vec3* acceleration) const
{
    const t_knot& first = m_knots.front();
    const t_knot& last = m_knots.back();
    // The negated comparison also sends a NaN time to the first knot. Past this test t lies
    // strictly before the last knot, so the segment found has a duration above zero and the
    // divisions below are defined.
    if (m_knots.size() < 2 || !(t >= first.time) || t >= last.time) {
        *value = !(t >= first.time) ? first.value : last.value;
        if (velocity)
            *velocity = Vec3();
        if (acceleration)
            *acceleration = Vec3();
        return;
    }
    const int k = FindCurveSegment(m_knots, t);
    const float duration = m_knots[size_t(k) + 1].time - m_knots[size_t(k)].time;
    const float u = CurveSegmentParam(m_knots, k, t);
    float points[12];
    ControlPoints(k, points);
    float out[3];
    BezierCubic(u, 3, 0, points, out);
    *value = Vec3(out[0], out[1], out[2]);
    if (velocity) {
        // The derivative is per unit of u; dividing by the duration makes it per unit of time, so
        // a segment lasting 2 halves it.
        BezierCubic(u, 3, 1, points, out);
        *velocity = Vec3(out[0] / duration, out[1] / duration, out[2] / duration);
    }
    if (acceleration) {
        // Divided twice: the square of a short segment's duration may underflow to 0.
        BezierCubic(u, 3, 2, points, out);
        *acceleration = Vec3(out[0] / duration / duration, out[1] / duration / duration, out[2] / duration / duration);
    }
}

float CTMVectorCurve::DistanceToNextStop(float t, float* stop_time) const
{
    const int n = GetCount();
    if (n < 2)
        return 1e9f;
    const float from = t < 0.0f ? 0.0f : t;
    const int c = FindCurveSegment(m_knots, from);
    // The search starts after the segment's first knot, so a stop exactly at t is passed over in
    // favour of the next one.
    for (int stop = c + 1; stop < n; ++stop) {
        const t_knot& knot = m_knots[size_t(stop)];
        if (knot.weight != 0.0f)
            continue;
        float points[12];
        float scratch[15];
        ControlPoints(c, points);
        const float done = SplineArcLength(CurveSegmentParam(m_knots, c, from), 4, 3, points, scratch);
        if (stop_time)
            *stop_time = knot.time;
        return knot.length - m_knots[size_t(c)].length - done;
    }
    return 1e9f;
}

// ---- the rotation curve ----

void CTMRotationCurve::SetSize(int n) { m_knots.assign(size_t(std::max(n, 0)), t_knot()); }

void CTMRotationCurve::Build()
{
    const int n = GetCount();
    // Signs are settled in one forward pass, each knot against its already settled predecessor,
    // because q and -q are the same rotation but would interpolate the long way round. This must
    // finish before the control rotations, which read the neighbours on both sides.
    for (int j = 0; j + 1 < n; ++j) {
        Quat& next = m_knots[size_t(j) + 1].q;
        const float d = TMQuatDot(m_knots[size_t(j)].q, next);
        if (d < 0.0f)
            next = Quat(-next.x, -next.y, -next.z, -next.w);
        // The dot product is the cosine of half the angle between the rotations, so the limit is
        // about 3.6 degrees.
        if (std::fabs(d) > 0.9995f) {
            m_knots[size_t(j)].weight = 0.0f;
            m_knots[size_t(j) + 1].weight = 0.0f;
        }
    }
    // The control rotation at knot i of its neighbours before and after (the ends repeat).
    auto control = [this, n](int i) {
        const t_knot& knot = m_knots[size_t(i)];
        const Quat& before = m_knots[size_t(std::max(i - 1, 0))].q;
        const Quat& after = m_knots[size_t(std::min(i + 1, n - 1))].q;
        const Quat inverse = TMQuatInverse(knot.q);
        const Vec3 sum = Vec3Add(TMQuatLog(QuatMultiply(inverse, after)), TMQuatLog(QuatMultiply(inverse, before)));
        // A weight of 0 makes the exponential the identity, so the control rotation falls onto the
        // knot itself.
        return QuatMultiply(knot.q, TMQuatExp(Vec3Scale(sum, -knot.weight / 4.0f)));
    };
    for (int k = 0; k + 1 < n; ++k) {
        m_knots[size_t(k)].a = control(k);
        m_knots[size_t(k)].b = control(k + 1);
    }
}

Quat CTMRotationCurve::Evaluate(float t) const
{
    const t_knot& first = m_knots.front();
    const t_knot& last = m_knots.back();
    if (!(t >= first.time))
        return first.q;
    if (m_knots.size() < 2 || t >= last.time)
        return last.q;
    const int k = FindCurveSegment(m_knots, t);
    const t_knot& start = m_knots[size_t(k)];
    const t_knot& end = m_knots[size_t(k) + 1];
    const float u = CurveSegmentParam(m_knots, k, t);
    // The weights serve as end slopes, so a stop eases in or out with zero speed.
    const float c = std::clamp(HermiteEase(u, start.weight, end.weight), 0.0f, 1.0f);
    // The blend factor is 0 at both ends, so the curve passes through the knots, and peaks at 0.5
    // for c = 0.5, where the control rotations pull most.
    return TMQuatSlerp(TMQuatSlerp(start.q, end.q, c), TMQuatSlerp(start.a, start.b, c), 2.0f * c * (1.0f - c));
}
