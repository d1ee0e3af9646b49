/*
 * Builds row-major rotation matrices about the main axes, a free axis or a pivot point, and
 * converts a matrix's rotation part back to a quaternion. The four angle-based builders pass nine
 * values to one routine that writes them over an identity, which leaves the fourth row and column
 * untouched. No state is kept between calls.
 */
#include "anim/controller_rot.h"

#include <cmath>

namespace {

Matrix44 Rows(float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2)
{
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = a0, m.m[1] = a1, m.m[2] = a2;
    m.m[4] = b0, m.m[5] = b1, m.m[6] = b2;
    m.m[8] = c0, m.m[9] = c1, m.m[10] = c2;
    return m;
}

} // namespace

Matrix44 ControllerRotX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Rows(1, 0, 0, 0, c, s, 0, -s, c);
}

Matrix44 ControllerRotY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Rows(c, 0, -s, 0, 1, 0, s, 0, c);
}

Matrix44 ControllerRotZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Rows(c, s, 0, -s, c, 0, 0, 0, 1);
}

Matrix44 ControllerRotAxis(const Vec3& axis, float angle)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Dividing by a length near zero would give huge or undefined components, so no turn is made.
    if (length < 0.00001f)
        return Rows(1, 0, 0, 0, 1, 0, 0, 0, 1);
    const float x = axis.x / length, y = axis.y / length, z = axis.z / length;
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    return Rows(1 - k * (y * y + z * z), k * x * y + s * z, k * x * z - s * y,
                k * x * y - s * z, 1 - k * (x * x + z * z), k * y * z + s * x,
                k * x * z + s * y, k * y * z - s * x, 1 - k * (x * x + y * y));
}

Matrix44 ControllerAboutPoint(Matrix44 rotation, const Vec3& p)
{
    // Where the bare rotation sends p is measured first; the offset then brings it back, so p maps
    // to itself.
    const Vec3 moved = rotation.TransformPoint(p);
    rotation.SetTranslation(Vec3(p.x - moved.x, p.y - moved.y, p.z - moved.z));
    return rotation;
}

Quat ControllerQuatFromMatrix(const Matrix44& m)
{
    auto at = [&m](int r, int c) { return m.m[4 * r + c]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > 0.0f) {
        const float w = 0.5f * std::sqrt(trace + 1.0f);
        const float f = 0.25f / w;
        return Quat((at(1, 2) - at(2, 1)) * f, (at(2, 0) - at(0, 2)) * f, (at(0, 1) - at(1, 0)) * f, w);
    }
    // The largest diagonal element i with its cyclic successors j, k.
    int i = 0;
    if (at(1, 1) > at(0, 0))
        i = 1;
    if (at(2, 2) > at(i, i))
        i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    float q[3];
    // The trace is 0 or less here, so w may be 0 and cannot be the divisor. A half turn about x
    // has the diagonal (1, -1, -1): i is 0, root is 2, and the result is (1, 0, 0, 0).
    const float root = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1.0f);
    q[i] = 0.5f * root;
    const float f = 0.5f / root;
    q[j] = (at(i, j) + at(j, i)) * f;
    q[k] = (at(i, k) + at(k, i)) * f;
    return Quat(q[0], q[1], q[2], (at(j, k) - at(k, j)) * f);
}
