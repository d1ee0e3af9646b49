// Small geometry the camera controllers share: the rotation of a point about an axis through a
// pivot (the one axis-angle matrix of the cameras) and degrees to radians as they convert.
#pragma once

#include "foundation/math/look_at.h"
#include "foundation/math/vec3.h"

constexpr float kCamPi = 3.1415927f;

inline float CamDegToRad(float degrees) { return degrees / 180.0f * kCamPi; }

// The point rotated by angle (radians) about the axis through the pivot; an axis shorter than
// min_length leaves it in place.
inline Vec3 CamRotateAbout(const Vec3& point, const Vec3& axis, float angle, const Vec3& pivot, float min_length)
{
    Matrix44 rotation;
    AxisAngleMatrix(axis, angle, min_length, rotation);
    return Vec3Add(rotation.TransformPoint(Vec3Sub(point, pivot)), pivot);
}
