/*
 * Implements the basic constructors, the product and the affine inverses of Matrix44. Each inverse
 * first finds the inverse 3x3 part, by a scaled transpose or by adjugate over determinant, and
 * WriteInverse then derives the translation from it. They differ on a nearly singular source: two
 * reset both matrices to identity, while Matrix33Inverse returns 0 and touches neither.
 */
#include "foundation/math/matrix44.h"

#include <cmath>

void Matrix44::SetIdentity()
{
    *this = Matrix44();
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Clears the translation too, so SetTranslation has to come after this call.
void Matrix44::SetScale(const Vec3& v)
{
    *this = Matrix44();
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
    m[15] = 1.0f;
}

void Matrix44::SetTranslationMatrix(const Vec3& t)
{
    SetIdentity();
    SetTranslation(t);
}

Matrix44 Matrix44::Multiply(const Matrix44& b) const
{
    Matrix44 out;
    Matrix44Multiply(*this, b, out);
    return out;
}

void Matrix44Multiply(const Matrix44& a, const Matrix44& b, Matrix44& out)
{
    // Collected in a local because out may be a or b, whose elements are read until the last one
    // is computed.
    Matrix44 product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            product.m[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] +
                                   a.m[4 * r + 2] * b.m[8 + c] + a.m[4 * r + 3] * b.m[12 + c];
        }
    }
    out = product;
}

Matrix44 MatrixRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix44 out;
    out.SetIdentity();
    // A quarter turn takes (1, 0, 0) to (0, 0, 1), the same sense as AxisAngleMatrix about +Y.
    out.m[0] = c;
    out.m[2] = -s;
    out.m[8] = s;
    out.m[10] = c;
    return out;
}

namespace {

// Adjugate of the upper 3x3 (row-major, 9 floats) and its determinant.
float Adjugate33(const Matrix44& s, float adj[9])
{
    const float* m = s.m;
    float m00 = m[0], m01 = m[1], m02 = m[2];
    float m10 = m[4], m11 = m[5], m12 = m[6];
    float m20 = m[8], m21 = m[9], m22 = m[10];
    adj[0] = m11 * m22 - m21 * m12;
    adj[1] = m21 * m02 - m22 * m01;
    adj[2] = m12 * m01 - m11 * m02;
    adj[3] = m12 * m20 - m22 * m10;
    adj[4] = m22 * m00 - m02 * m20;
    adj[5] = m02 * m10 - m12 * m00;
    adj[6] = m21 * m10 - m11 * m20;
    adj[7] = m01 * m20 - m21 * m00;
    adj[8] = m11 * m00 - m01 * m10;
    // Expands along the first row; the matching cofactors sit in the first column of adj because
    // the adjugate is already transposed.
    return m00 * adj[0] + m01 * adj[3] + m02 * adj[6];
}

// out's upper 3x3 = r (row-major 9 floats), translation = -r * t of source,
// bottom row (0, 0, 0, 1).
void WriteInverse(const Matrix44& source, const float r[9], Matrix44& out)
{
    float tx = source.m[3], ty = source.m[7], tz = source.m[11];
    // The local result lets out be the source matrix itself.
    Matrix44 result;
    for (int row = 0; row < 3; ++row) {
        result.m[4 * row] = r[3 * row];
        result.m[4 * row + 1] = r[3 * row + 1];
        result.m[4 * row + 2] = r[3 * row + 2];
        result.m[4 * row + 3] = -(r[3 * row] * tx + r[3 * row + 1] * ty + r[3 * row + 2] * tz);
    }
    result.m[15] = 1.0f;
    out = result;
}

void ResetBoth(Matrix44& source, Matrix44& out)
{
    source.SetIdentity();
    out.SetIdentity();
}

}  // namespace

void Mat44InverseUniformScale(Matrix44& source, Matrix44& out)
{
    const float* m = source.m;
    float s2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    if (std::fabs(s2) < 0.0005f) {
        ResetBoth(source, out);
        return;
    }
    // For M = s * R the inverse is the transpose over s squared: with scale 2, s2 is 4 and an
    // element 2 becomes 2 * 0.25 = 0.5. Only the first row is measured, so all rows must share its
    // length.
    float d = 1.0f / s2;
    float r[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[3 * row + col] = m[4 * col + row] * d;
    WriteInverse(source, r, out);
}

void Mat44InverseAffine(Matrix44& source, Matrix44& out)
{
    float adj[9];
    float det = Adjugate33(source, adj);
    if (std::fabs(det) <= 0.0001f) {
        ResetBoth(source, out);
        return;
    }
    for (float& v : adj)
        v /= det;
    WriteInverse(source, adj, out);
}

int Matrix33Inverse(const Matrix44& source, Matrix44& out)
{
    float adj[9];
    float det = Adjugate33(source, adj);
    // A uniform scale of 0.01 has determinant 1e-6, so it is inverted here although
    // Mat44InverseAffine would reset it.
    if (std::fabs(det) <= 1e-8f)
        return 0;
    for (float& v : adj)
        v /= det;
    WriteInverse(source, adj, out);
    return 1;
}
