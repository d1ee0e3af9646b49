/*
 * Converts between matrices and quaternions and supplies the inverse, logarithm, exponential and
 * spherical blend that the rotation curve is built from. Logarithm and exponential both work with
 * the full angle, so the halving in one matches the doubling in the other. The functions keep no
 * state and do not normalise their input.
 */
#include "cinematics/curves/tm_quat.h"

#include <algorithm>
#include <cmath>

Quat TMQuatFromMatrix(const Matrix44& matrix)
{
    const float* m = matrix.m;
    const float trace = m[0] + m[5] + m[10];
    Quat q;
    if (trace > 0.0f) {
        // The root equals 2w, so s is 1 / (4w), and each difference of mirrored elements is 4w
        // times one component.
        const float root = std::sqrt(trace + 1.0f);
        const float s = 0.5f / root;
        q.w = root / 2.0f;
        q.x = (m[9] - m[6]) * s;
        q.y = (m[2] - m[8]) * s;
        q.z = (m[4] - m[1]) * s;
        return q;
    }
    // With w small, the largest diagonal element picks the largest of x, y and z as divisor
    // instead, which keeps the division well conditioned. A half turn about z has the diagonal -1,
    // -1, 1: i is 2, h is 2, and the result is z = 1, w = 0.
    int i = 0;
    if (m[5] > m[0])
        i = 1;
    if (m[10] > m[i * 5])
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float h = std::sqrt(m[i * 5] - m[j * 5] - m[k * 5] + 1.0f);
    const float s = 0.5f / h;
    float components[3];
    components[i] = h / 2.0f;
    components[j] = (m[j * 4 + i] + m[i * 4 + j]) * s;
    components[k] = (m[k * 4 + i] + m[i * 4 + k]) * s;
    q.x = components[0];
    q.y = components[1];
    q.z = components[2];
    q.w = (m[k * 4 + j] - m[j * 4 + k]) * s;
    return q;
}

void TMQuatToMatrix(const Quat& q, const Vec3& scale, const Vec3& translation, Matrix44* out)
{
    float* m = out->m;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = (1.0f - 2.0f * (y * y + z * z)) * scale.x;
    m[1] = 2.0f * (x * y - z * w) * scale.y;
    m[2] = 2.0f * (x * z + y * w) * scale.z;
    m[3] = translation.x;
    m[4] = 2.0f * (x * y + z * w) * scale.x;
    m[5] = (1.0f - 2.0f * (x * x + z * z)) * scale.y;
    m[6] = 2.0f * (y * z - x * w) * scale.z;
    m[7] = translation.y;
    m[8] = 2.0f * (x * z - y * w) * scale.x;
    m[9] = 2.0f * (y * z + x * w) * scale.y;
    m[10] = (1.0f - 2.0f * (x * x + y * y)) * scale.z;
    m[11] = translation.z;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

Quat TMQuatInverse(const Quat& q)
{
    const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (norm == 0.0f)
        return Quat(0.0f, 0.0f, 0.0f, 0.0f);
    return Quat(-q.x / norm, -q.y / norm, -q.z / norm, q.w / norm);
}

float TMQuatDot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Vec3 TMQuatLog(const Quat& q)
{
    // At |w| = 1 the sine below would be 0, and rounding can push w past 1, where acos gives NaN.
    if (!(std::fabs(q.w) < 1.0f))
        return Vec3();
    const float h = std::acos(q.w);
    // For a unit quaternion (x, y, z) has length sin h, so the result has length 2h: a quarter
    // turn gives pi / 2.
    const float scale = 2.0f * h / std::sin(h);
    return Vec3(q.x * scale, q.y * scale, q.z * scale);
}

Quat TMQuatExp(const Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float w = std::cos(length / 2.0f);
    // Avoids dividing by a vanishing length; the zero vector gives the identity.
    if (length < 0.0001f)
        return Quat(v.x, v.y, v.z, w);
    const float scale = std::sin(length / 2.0f) / length;
    return Quat(v.x * scale, v.y * scale, v.z * scale, w);
}

Quat TMQuatSlerp(const Quat& p, const Quat& q, float c)
{
    // Rounding can take the dot product of equal rotations just above 1, which acos would turn
    // into NaN.
    const float d = std::clamp(TMQuatDot(p, q), -1.0f, 1.0f);
    const float theta = std::acos(d);
    // Nearly equal inputs would divide by a sine close to 0.
    if (std::fabs(theta) < 0.0001f)
        return p;
    const float sine = std::sin(theta);
    // The factors first, so that c = 0 gives p exactly (a key's own rotation at its time).
    const float a = std::sin((1.0f - c) * theta) / sine;
    const float b = std::sin(c * theta) / sine;
    return Quat(p.x * a + q.x * b, p.y * a + q.y * b, p.z * a + q.z * b, p.w * a + q.w * b);
}
