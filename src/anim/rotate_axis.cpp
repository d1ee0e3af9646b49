/*
 * Finds the shortest turn that carries a matrix column onto the direction of a point, scales and
 * bounds its angle, and applies it while the translation stays put.
 */
#include "anim/rotate_axis.h"

#include "foundation/math/look_at.h"

#include <algorithm>
#include <cmath>

namespace {

// A unit vector at right angles to the unit vector v.
Vec3 AnyPerpendicular(const Vec3& v)
{
    // A cross product of parallel vectors vanishes, so v = (1, 0, 0) is crossed with y instead of
    // x.
    const Vec3 other = std::fabs(v.x) < 0.9f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    return Vec3GetNormalized(Vec3Cross(v, other));
}

} // namespace

int RotateAxisToward(Matrix44& m, int axis, const Vec3& target, float limit, float gain, Matrix44* rotation)
{
    if (rotation)
        rotation->SetIdentity();
    const Vec3 origin = m.GetTranslation();
    const Vec3 to_target = Vec3Sub(target, origin);
    const Vec3 current = m.GetColumn(axis);
    const float target_length = Vec3Length(to_target), axis_length = Vec3Length(current);
    if (target_length < 0.000005f || axis_length <= 0.0f)
        return 0;
    const Vec3 from = Vec3Scale(current, 1.0f / axis_length);
    const Vec3 to = Vec3Scale(to_target, 1.0f / target_length);
    const float cosine = Vec3Dot(from, to);
    if (cosine > 0.99999f)
        return 0;
    Vec3 turn_axis = Vec3Cross(from, to);
    // Opposite directions also give a vanishing cross product; a half turn about any perpendicular
    // joins them.
    turn_axis = Vec3Length(turn_axis) > 0.000001f ? Vec3GetNormalized(turn_axis) : AnyPerpendicular(from);
    // Rounding can push the cosine just past ±1, where acos yields NaN. With gain 0.5 and limit
    // 0.4, an angle of 1.2 becomes 0.6, then 0.4.
    float angle = gain * std::acos(std::clamp(cosine, -1.0f, 1.0f));
    const float bound = std::fabs(limit);
    if (std::fabs(angle) > bound)
        angle = std::copysign(bound, angle);
    // The cameras' axis-angle matrix turns the other way round: p' = R p by angle needs -angle.
    Matrix44 turn;
    AxisAngleMatrix(turn_axis, -angle, 0.0f, turn);
    Matrix44 turned;
    Matrix44Multiply(turn, m, turned);
    // The product turned the translation too, so the origin is put back.
    turned.SetTranslation(origin);
    m = turned;
    if (rotation)
        *rotation = turn;
    return 1;
}
