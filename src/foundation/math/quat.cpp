/*
 * Converts quaternions to and from axis-angle and matrix form, and multiplies, inverts, applies
 * and blends them. The two matrix functions share one sign layout and undo each other for unit
 * quaternions, up to a common sign of all four parts. QuatRotateVector turns the opposite way, so
 * a result must stay with one of the two conventions.
 */
#include "foundation/math/quat.h"

#include <cmath>

// QuatToMatrix of the result matches AxisAngleMatrix for the same unit axis and angle.
Quat QuatFromAxisAngle(const Vec3& axis, float angle)
{
    float s = std::sin(angle * 0.5f);
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// Expects a unit q; nothing here normalises it.
void QuatToMatrix(const Quat& q, Matrix44& out)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = out.m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

Quat QuatFromMatrix(const Matrix44& matrix)
{
    auto e = [&](int r, int c) { return matrix.m[4 * r + c]; };
    float trace = e(0, 0) + e(1, 1) + e(2, 2);
    Quat q;
    if (trace > 0.0f) {
        // For a rotation trace + 1 is 4w^2, so s is 2w and f is 1 / (4w).
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        float f = 0.5f / s;
        q.x = (e(1, 2) - e(2, 1)) * f;
        q.y = (e(2, 0) - e(0, 2)) * f;
        q.z = (e(0, 1) - e(1, 0)) * f;
        return q;
    }
    // With w small or zero the largest diagonal element selects the divisor, which keeps s away
    // from zero. A half turn about X, diag(1, -1, -1), gives s = 2, x = 1 and w = 0. The order i,
    // j, k stays cyclic so that the sign of w holds.
    int i = 0, j = 1, k = 2;
    if (e(0, 0) < e(1, 1)) {
        i = 1;
        j = 2;
        k = 0;
    }
    if (e(i, i) < e(2, 2)) {
        i = 2;
        j = 0;
        k = 1;
    }
    float s = std::sqrt(e(i, i) - e(j, j) - e(k, k) + 1.0f);
    float v[3];
    v[i] = s * 0.5f;
    float f = 0.5f / s;
    q.w = (e(j, k) - e(k, j)) * f;
    v[j] = (e(j, i) + e(i, j)) * f;
    v[k] = (e(k, i) + e(i, k)) * f;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    return q;
}

// QuatRotateVector with a * b applies b first; QuatToMatrix(a * b) is the matrix of b times the
// matrix of a.
Quat QuatMultiply(const Quat& a, const Quat& b)
{
    Quat out;
    out.w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    out.x = (a.y * b.z - a.z * b.y) + a.w * b.x + b.w * a.x;
    out.y = (a.z * b.x - a.x * b.z) + a.w * b.y + b.w * a.y;
    out.z = (a.x * b.y - a.y * b.x) + a.w * b.z + b.w * a.z;
    return out;
}

Vec3 QuatRotateVector(const Quat& q, const Vec3& v)
{
    Vec3 u(q.x, q.y, q.z);
    // A quarter turn about +Z takes (1, 0, 0) to (0, 1, 0) here, while QuatToMatrix of the same q
    // gives (0, -1, 0).
    Vec3 t = Vec3Add(Vec3Scale(v, q.w), Vec3Cross(u, v));
    Vec3 out = Vec3Add(Vec3Cross(u, t), Vec3Scale(t, q.w));
    return Vec3AddTo(out, Vec3Scale(u, Vec3Dot(u, v)));
}

Quat QuatInverse(const Quat& q)
{
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n > 0.0f)
        return Quat(-q.x / n, -q.y / n, -q.z / n, q.w / n);
    return Quat();
}

void QuatSlerp(const Quat& a, const Quat& b, Quat& out, float t)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float x = Clamp(std::fabs(c), -1.0f, 1.0f);
    float wa = 1.0f - t;
    float wb = t;
    // Below this gap, about 2.6 degrees between the quaternions, the sine divisor becomes small,
    // so the linear weights stay.
    if (1.0f - x > 0.001f) {
        float angle = std::acos(x);
        float sin_angle = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / sin_angle;
        wb = std::sin(t * angle) / sin_angle;
    }
    // q and -q are the same rotation, so flipping b's weight takes the shorter arc that fabs
    // measured.
    if (c < 0.0f)
        wb = -wb;
    out = Quat(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
}
