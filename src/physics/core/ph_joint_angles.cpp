/*
 * Measures how far one joint frame is turned outside an allowed range relative to another.
 * AngularLimitViolation picks one of three tests, two for swing and one for twist, which work on
 * the columns of the relative rotation. HingeAngleViolation goes through the Euler angles instead
 * and gives a signed result. Angles are in radians, and no state is kept between calls.
 */
#include "physics/core/ph_joint_angles.h"

#include "collide/fast_math.h"
#include "foundation/math/quat.h"

#include <algorithm>
#include <cmath>

namespace PHYSICS {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.14159265f;
constexpr float kMaxInvLength = 100000.0f;  // axes shorter than 1e-5 give no correction
constexpr float kMinSwing = 1e-4f;

float ClampedAsin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

// Normalises v with the fast inverse square root; false when it is shorter than 1e-5.
bool NormaliseAxis(Vec3& v)
{
    const float inv = FastInvSqrt2(Vec3LengthSq(v));
    v = Vec3Scale(v, inv);
    return !(inv > kMaxInvLength);
}

int TwistViolation(const Matrix44& r, float lower, float upper, float* violation, Vec3* axis)
{
    const Vec3 c(r.m[2], r.m[6], r.m[10]);
    const Vec3 x_axis(r.m[0], r.m[4], r.m[8]);
    // The cross product of Z with frame 0's Z: it is the axis of the swing, and its length is the
    // sine of the swing angle.
    Vec3 s(-c.y, c.x, 0);
    float length = Vec3Length(s);
    Vec3 v = x_axis;
    if (length >= kMinSwing) {
        s = Vec3Scale(s, 1.0f / length);
        const float swing = std::asin(std::min(length, 1.0f));
        // The arcsine cannot tell a swing from its supplement. For a swing of 120 degrees it gives
        // 60, and turning by 60 + 180 = 240 degrees is the same as turning back by 120.
        const float unswing = c.z >= 0 ? -swing : swing + kPi;
        v = QuatRotateVector(QuatFromAxisAngle(s, unswing), x_axis);
    } else if (c.z < 0) {
        // Z turned about: the twist has no meaning.
        return 0;
    }
    // Without a swing to undo the twist is the turn of frame 0's X axis about Z itself, so that a
    // pure twist (a hinge made of a ball joint or a six-axis joint) is limited too.
    const float twist = std::atan2(v.y, v.x);
    // A twist exactly on a bound counts as outside, with a violation of 0.
    if (lower < twist && twist < upper)
        return 0;
    if (twist <= lower) {
        *violation = lower - twist;
        *axis = Vec3(0, 0, -1);
    } else {
        *violation = twist - upper;
        *axis = Vec3(0, 0, 1);
    }
    return 1;
}

int PlaneViolation(int kind, const Matrix44& r, float lower, float upper, float* violation, Vec3* axis)
{
    const Vec3 c(r.m[2], r.m[6], r.m[10]);
    const float p = kind == 0 ? c.y : c.x;
    // Only the bound on the side Z leans to is tested. The normal points to the allowed side, so
    // for an upper bound of 30 degrees and a lean of 40 in that plane, d is -sin 10, about -0.17.
    const float bound = p >= 0 ? upper : lower;
    const float sign = p >= 0 ? -1.0f : 1.0f;
    const Vec3 normal = kind == 0 ? Vec3(0, sign * std::cos(bound), -sign * std::sin(bound))
                                  : Vec3(sign * std::cos(bound), 0, -sign * std::sin(bound));
    const float d = Vec3Dot(c, normal);
    if (d >= 0)
        return 0;
    const Vec3 proj = Vec3Sub(c, Vec3Scale(normal, d));
    Vec3 across = Vec3Cross(proj, c);
    if (!NormaliseAxis(across))
        return 0;
    *axis = across;
    // The angle between Z and its projection on the bounding plane, 10 degrees in that example.
    // Rounding can push the cosine above 1, where acos has no result.
    const float k = Vec3Dot(proj, c) / Vec3Length(proj);
    *violation = k > 1 ? 0.0f : std::acos(k);
    return 1;
}

int AngleViolation(int kind, const Matrix44& r, float lower, float upper, float* violation, Vec3* axis)
{
    const Vec3 c(r.m[2], r.m[6], r.m[10]);
    const Vec3 e = kind == 0 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const float angle = ClampedAsin(kind == 0 ? c.y : c.x);
    Vec3 across;
    float amount;
    if (angle < lower) {
        across = Vec3Cross(e, c);
        amount = lower - angle;
    } else if (angle > upper) {
        // The operands are swapped against the lower case so that the axis follows the overshoot
        // on either side. If Z lies along e the product vanishes and no correction is reported.
        across = Vec3Cross(c, e);
        amount = angle - upper;
    } else {
        return 0;
    }
    if (!NormaliseAxis(across))
        return 0;
    *axis = across;
    *violation = amount;
    return 1;
}

} // namespace

int EulerAnglesFromMatrix(int order, const Matrix44& r, float* a, float* b, float* c)
{
    const float* m = r.m;
    if (order == 0) {
        // At the pole only the sum or difference of a and c is determined, so c is set to 0 and a
        // takes the whole turn. Testing with >= also keeps asin within its domain after rounding.
        if (m[2] >= 1 || m[2] <= -1) {
            const float pole = std::atan2(m[4], m[5]);
            *a = m[2] >= 1 ? pole : -pole;
            *b = m[2] >= 1 ? kHalfPi : -kHalfPi;
            *c = 0;
            return 0;
        }
        *a = std::atan2(-m[6], m[10]);
        *b = std::asin(m[2]);
        *c = std::atan2(-m[1], m[0]);
        return 1;
    }
    if (order == 1) {
        if (m[6] >= 1 || m[6] <= -1) {
            *a = m[6] >= 1 ? std::atan2(-m[1], m[0]) : std::atan2(m[1], m[0]);
            *b = m[6] >= 1 ? -kHalfPi : kHalfPi;
            *c = 0;
            return 0;
        }
        *a = std::atan2(m[2], m[10]);
        *b = std::asin(-m[6]);
        *c = std::atan2(m[4], m[5]);
        return 1;
    }
    return 0;
}

int HingeAngleViolation(const Matrix44& r, const float range[2], float* violation)
{
    float a = 0, b, c;
    // The result can be ignored because order 1 writes a at the poles too.
    EulerAnglesFromMatrix(1, r, &a, &b, &c);
    if (range[0] > a) {
        *violation = range[0] - a;
        return 1;
    }
    if (a > range[1]) {
        *violation = range[1] - a;
        return 1;
    }
    *violation = 0;
    return 0;
}

int AngularLimitViolation(int kind, int test, const Matrix44& r, float lower, float upper, float* violation,
                          Vec3* axis)
{
    // The twist ignores test. On a return of 0 neither violation nor axis has been written.
    if (kind == 2)
        return TwistViolation(r, lower, upper, violation, axis);
    if (test == 0)
        return PlaneViolation(kind, r, lower, upper, violation, axis);
    return AngleViolation(kind, r, lower, upper, violation, axis);
}

} // namespace PHYSICS
