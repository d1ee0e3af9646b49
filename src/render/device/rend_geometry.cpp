/*
 * Stateless helpers for draw counts, matrices and box corners. Matrices are handled as flat
 * row-by-row arrays, where a 3x4 matrix is the first 12 elements of a 4x4 one. The box functions
 * and the edge table share one corner numbering, so a change to one must be made in the others.
 */
#include "render/device/rend_geometry.h"

#include <cmath>
#include <cstring>

int ImmediatePrimitiveCount(int kind, int n, int m)
{
    switch (kind) {
    case PRIMITIVE_TRIANGLELIST:
        return m / 3;
    case PRIMITIVE_TRIANGLESTRIP:
    case PRIMITIVE_TRIANGLEFAN:
        // Needs n of at least 2, or the count goes negative.
        return n - 2;
    case PRIMITIVE_POINTLIST:
        return n;
    case PRIMITIVE_LINELIST:
        return n / 2;
    default:
        return n - 1;
    }
}

Matrix44 IdentityMatrix()
{
    Matrix44 m;
    m.SetIdentity();
    return m;
}

Matrix44 MatrixFromRows(const t_matrix34& rows)
{
    // The copy fills only elements 0 to 11, so the last row has to come from the identity.
    Matrix44 m = IdentityMatrix();
    std::memcpy(m.m, rows.m, sizeof rows.m);
    return m;
}

t_matrix34 MatrixToRows(const Matrix44& m)
{
    t_matrix34 rows;
    std::memcpy(rows.m, m.m, sizeof rows.m);
    return rows;
}

t_matrix34 MultiplyRows(const t_matrix34& top, const t_matrix34& m)
{
    t_matrix34 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float v = top.m[4 * r] * m.m[c] + top.m[4 * r + 1] * m.m[4 + c] + top.m[4 * r + 2] * m.m[8 + c];
            // The implied last row of m is (0, 0, 0, 1), so top's translation enters column 3
            // only: moves of 5 and 2 along x give 2 + 5 = 7.
            out.m[4 * r + c] = c == 3 ? v + top.m[4 * r + 3] : v;
        }
    }
    return out;
}

Matrix44 TransposeMatrix(const Matrix44& m)
{
    Matrix44 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[4 * c + r] = m.m[4 * r + c];
    return t;
}

namespace {

constexpr float kPi = 3.1415927f;

float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

} // namespace

Matrix44 PerspectiveMatrix(float fov_x, float fov_y, float z_near, float z_far)
{
    const float h = Radians(fov_x) * 0.5f, v = Radians(fov_y) * 0.5f;
    Matrix44 m;
    m.m[0] = std::cos(h) / std::sin(h);
    m.m[5] = std::cos(v) / std::sin(v);
    // Maps depth to 0..1 after the divide by w = z: with near 1 and far 101, z = 101 gives (102.01
    // - 1.01) / 101 = 1.
    m.m[10] = z_far / (z_far - z_near);
    m.m[11] = 1.0f;
    m.m[14] = -z_near * z_far / (z_far - z_near);
    return m;
}

Matrix44 PerspectiveFovMatrix(float z_near, float z_far, float fov)
{
    const float half = Radians(fov) * 0.5f;
    // Every term carries a factor s, which the divide by w = s * z cancels, leaving cot(fov / 2)
    // on both axes.
    const float c = std::cos(half), s = std::sin(half), q = s / (1.0f - z_near / z_far);
    Matrix44 m;
    m.m[0] = c;
    m.m[5] = c;
    m.m[10] = q;
    m.m[11] = s;
    m.m[14] = -q * z_near;
    return m;
}

void AxisBoxCorners(const Vec3& minimum, const Vec3& maximum, Vec3 corners[8])
{
    for (int i = 0; i < 8; ++i)
        corners[i] = Vec3((i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y,
                          (i & 4) ? maximum.z : minimum.z);
}

void FrameBoxCorners(const Vec3& centre, const Vec3 half_axes[3], Vec3 corners[8])
{
    for (int i = 0; i < 8; ++i) {
        corners[i] = centre;
        for (int a = 0; a < 3; ++a)
            corners[i] = (i & (1 << a)) ? Vec3Add(corners[i], half_axes[a]) : Vec3Sub(corners[i], half_axes[a]);
    }
}

// The two corners of an edge differ in exactly one bit, the axis it runs along: 1 and 5 differ in
// bit 2, so that edge follows z.
const int kBoxEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
