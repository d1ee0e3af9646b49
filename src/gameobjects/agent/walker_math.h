// Small helpers of the walker: frames, approaching a value and wrapping angles.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cmath>

// A world direction in the rigid frame m (its axes are the columns).
inline Vec3 WalkerToLocalDir(const Matrix44& m, const Vec3& v)
{
    return Vec3(Vec3Dot(v, m.GetColumn(0)), Vec3Dot(v, m.GetColumn(1)), Vec3Dot(v, m.GetColumn(2)));
}

// A world point in the rigid frame m.
inline Vec3 WalkerToLocalPoint(const Matrix44& m, const Vec3& p)
{
    return WalkerToLocalDir(m, Vec3Sub(p, m.GetTranslation()));
}

// value moved toward target by at most step.
inline float WalkerApproach(float value, float target, float step)
{
    if (value < target)
        return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

// The angle in -pi..pi by one turn added or taken away.
inline float WalkerWrapAngle(float angle)
{
    const float pi = float(M_PI);
    if (angle > pi)
        return angle - 2.0f * pi;
    if (angle < -pi)
        return angle + 2.0f * pi;
    return angle;
}

// The point f of the way from a to b, the direction from the root turned and its length blended;
// a straight blend when either lies on the root.
inline Vec3 WalkerTurnToward(const Vec3& root, const Vec3& a, const Vec3& b, float f)
{
    const Vec3 da = Vec3Sub(a, root), db = Vec3Sub(b, root);
    const float la = Vec3Length(da), lb = Vec3Length(db);
    if (la <= 0.0f || lb <= 0.0f)
        return Vec3Add(a, Vec3Scale(Vec3Sub(b, a), f));
    const Vec3 ua = Vec3Scale(da, 1.0f / la), ub = Vec3Scale(db, 1.0f / lb);
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Vec3Dot(ua, ub)));
    const float omega = std::acos(cosine);
    Vec3 dir;
    if (omega < 1e-4f || std::sin(omega) < 1e-4f) {
        dir = Vec3Add(ua, Vec3Scale(Vec3Sub(ub, ua), f));
    } else {
        const float s = std::sin(omega);
        dir = Vec3Add(Vec3Scale(ua, std::sin((1.0f - f) * omega) / s), Vec3Scale(ub, std::sin(f * omega) / s));
    }
    const float length = Vec3Length(dir);
    if (length > 0.0f)
        dir = Vec3Scale(dir, 1.0f / length);
    return Vec3Add(root, Vec3Scale(dir, la + (lb - la) * f));
}
