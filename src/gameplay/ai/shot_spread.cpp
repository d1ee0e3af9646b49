/*
 * Scatters an aim by two successive rotations, the second about the aim itself, which keeps the
 * tilt angle.
 */
#include "gameplay/ai/shot_spread.h"

#include "foundation/math/look_at.h"

Vec3 SpreadShotDirection(const Vec3& u, float tilt, float spin)
{
    // Perpendicular to u: u.z * u.x - u.x * u.z = 0.
    Vec3 axis(u.z, 0.0f, -u.x);
    Vec3Normalize(axis);
    Matrix44 tilt_tm;
    AxisAngleMatrix(axis, tilt, 0.00001f, tilt_tm);
    const Vec3 tilted = Mat34RotateVector(tilt_tm, u);
    Matrix44 spin_tm;
    AxisAngleMatrix(u, spin, 0.00001f, spin_tm);
    return Mat34RotateVector(spin_tm, tilted);
}
