/*
 * Builds rotations about an axis and camera view matrices. BuildLookAtMatrix fills a view from
 * eye, target and up, then passes a nonzero roll to MakeRotationAroundPivot, which takes its 3x3
 * part from AxisAngleMatrix. CameraBasisFromDirection derives side and up axes by the same cross
 * products, but reports failure where the view builder substitutes another up vector.
 */
#include "foundation/math/look_at.h"

#include <cmath>

void AxisAngleMatrix(const Vec3& axis, float angle, float min_length, Matrix44& out)
{
    out.SetIdentity();
    if (Vec3Length(axis) < min_length)
        return;
    const float c = std::cos(angle), s = std::sin(angle), l = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    out.m[0] = 1.0f - l * (y * y + z * z);
    // With these signs a quarter turn about +Z takes (1, 0, 0) to (0, -1, 0), the same sense as
    // QuatToMatrix.
    out.m[1] = l * x * y + s * z;
    out.m[2] = l * x * z - s * y;
    out.m[4] = l * x * y - s * z;
    out.m[5] = 1.0f - l * (x * x + z * z);
    out.m[6] = l * y * z + s * x;
    out.m[8] = l * x * z + s * y;
    out.m[9] = l * y * z - s * x;
    out.m[10] = 1.0f - l * (x * x + y * y);
}

void BuildLookAtMatrix(const Vec3& eye, const Vec3& target, const Vec3& up, float roll, Matrix44& out)
{
    Vec3 forward = Vec3GetNormalized(Vec3Sub(target, eye));
    Vec3 u = up;
    const Vec3 side = Vec3Cross(forward, u);
    if (std::fabs(side.x) < 0.0001f && std::fabs(side.y) < 0.0001f && std::fabs(side.z) < 0.0001f)
        u = Vec3(0.0f, 0.0f, 1.0f);
    Vec3 right = Vec3GetNormalized(Vec3Cross(u, forward));
    Vec3 new_up = Vec3GetNormalized(Vec3Cross(forward, right));
    const Vec3 rows[3] = {right, new_up, forward};
    out.SetIdentity();
    for (int r = 0; r < 3; ++r) {
        out.m[4 * r + 0] = rows[r].x;
        out.m[4 * r + 1] = rows[r].y;
        out.m[4 * r + 2] = rows[r].z;
        // Moves the eye to the view origin: for an eye at (0, 0, -5) looking along +Z, m[11] is 5,
        // the depth of the world origin.
        out.m[4 * r + 3] = -Vec3Dot(rows[r], eye);
    }
    if (roll == 0.0f)
        return;
    Matrix44 rotation;
    MakeRotationAroundPivot(eye, forward, roll, rotation);
    // The roll acts in world space, before the view transform.
    Matrix44Multiply(out, rotation, out);
}

void MakeRotationAroundPivot(const Vec3& pivot, const Vec3& axis, float angle, Matrix44& out)
{
    AxisAngleMatrix(axis, angle, 0.00001f, out);
    // The pivot has to stay fixed: R * pivot + (pivot - R * pivot) = pivot.
    const Vec3 moved = Mat34RotateVector(out, pivot);
    out.SetTranslation(Vec3Sub(pivot, moved));
}

int CameraBasisFromDirection(const Vec3& direction, const Vec3& up, Vec3* side, Vec3* new_up)
{
    const Vec3 d = Vec3GetNormalized(direction);
    const Vec3 cross = Vec3Cross(d, up);
    if (std::fabs(cross.x) < 0.00001f && std::fabs(cross.y) < 0.00001f && std::fabs(cross.z) < 0.00001f)
        return 0;
    *side = Vec3GetNormalized(Vec3Cross(up, d));
    *new_up = Vec3GetNormalized(Vec3Cross(d, *side));
    return 1;
}
