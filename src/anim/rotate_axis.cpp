#include "anim/rotate_axis.h"

#include <algorithm>
#include <cmath>

namespace {

// The right-handed rotation by angle about the unit axis (p' = R p).
void RotationAbout(const Vec3& a, float angle, Matrix44& out)
{
    const float c = std::cos(angle), s = std::sin(angle), l = 1.0f - c;
    out.SetIdentity();
    out.m[0] = c + l * a.x * a.x;
    out.m[1] = l * a.x * a.y - s * a.z;
    out.m[2] = l * a.x * a.z + s * a.y;
    out.m[4] = l * a.x * a.y + s * a.z;
    out.m[5] = c + l * a.y * a.y;
    out.m[6] = l * a.y * a.z - s * a.x;
    out.m[8] = l * a.x * a.z - s * a.y;
    out.m[9] = l * a.y * a.z + s * a.x;
    out.m[10] = c + l * a.z * a.z;
}

// A unit vector at right angles to the unit vector v.
Vec3 AnyPerpendicular(const Vec3& v)
{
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
    turn_axis = Vec3Length(turn_axis) > 0.000001f ? Vec3GetNormalized(turn_axis) : AnyPerpendicular(from);
    float angle = gain * std::acos(std::clamp(cosine, -1.0f, 1.0f));
    const float bound = std::fabs(limit);
    if (std::fabs(angle) > bound)
        angle = std::copysign(bound, angle);
    Matrix44 turn;
    RotationAbout(turn_axis, angle, turn);
    Matrix44 turned;
    Matrix44Multiply(turn, m, turned);
    turned.SetTranslation(origin);
    m = turned;
    if (rotation)
        *rotation = turn;
    return 1;
}
