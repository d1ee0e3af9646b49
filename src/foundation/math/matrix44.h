// Matrix44: 4x4 single-precision matrix stored row by row (m[4r + c] is row r,
// column c). Points are column vectors multiplied on the right (p' = M p), the
// translation sits in elements 3, 7 and 11, and A * B applies B first.
#pragma once

#include "foundation/math/vec3.h"

struct Matrix44 {
    float m[16] = {};

    void SetIdentity();
    void SetScale(const Vec3& v);
    void SetTranslationMatrix(const Vec3& t);
    void SetTranslation(const Vec3& t)
    {
        m[3] = t.x;
        m[7] = t.y;
        m[11] = t.z;
    }
    Vec3 GetTranslation() const { return Vec3(m[3], m[7], m[11]); }
    Vec3 GetAxisX() const { return GetColumn(0); }
    Vec3 GetAxisY() const { return GetColumn(1); }
    Vec3 GetAxisZ() const { return GetColumn(2); }
    // (m[i], m[i+4], m[i+8]) for i = 0..3.
    Vec3 GetColumn(int i) const { return Vec3(m[i], m[i + 4], m[i + 8]); }
    // Writes v to (m[i], m[i+4], m[i+8]); the bottom row stays.
    void SetColumn(int i, const Vec3& v)
    {
        m[i] = v.x;
        m[i + 4] = v.y;
        m[i + 8] = v.z;
    }
    void Copy(const Matrix44& source) { *this = source; }
    // Rows 0-2 times (x, y, z, 1); the bottom row is ignored.
    Vec3 TransformPoint(const Vec3& p) const
    {
        return Vec3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                    m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                    m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    // this * b, the full 4x4 product.
    Matrix44 Multiply(const Matrix44& b) const;
};
static_assert(sizeof(Matrix44) == 64, "Matrix44 is sixteen packed floats, as in files");

// Direction transform: the upper 3x3 of m times v, no translation.
inline Vec3 Mat34RotateVector(const Matrix44& m, const Vec3& v)
{
    return Vec3(m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z,
                m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
                m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z);
}

// out = a * b, all sixteen elements; out may be a or b.
void Matrix44Multiply(const Matrix44& a, const Matrix44& b, Matrix44& out);

// A turn by angle radians about the vertical axis: rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos),
// no translation, bottom row (0, 0, 0, 1).
Matrix44 MatrixRotationY(float angle);

// Inverse of rotation times uniform scale plus translation. When the first
// row's squared length is below 0.0005 the source itself is reset to identity
// and out is identity.
void Mat44InverseUniformScale(Matrix44& source, Matrix44& out);

// Inverse of a general affine matrix. When |det| <= 0.0001 the source itself
// is reset to identity and out is identity.
void Mat44InverseAffine(Matrix44& source, Matrix44& out);

// Inverse of an affine matrix through the cofactors of its upper 3x3: 1 with
// out = inverse, or 0 when |det| <= 1e-8 (the translation of out unwritten).
int Matrix33Inverse(const Matrix44& source, Matrix44& out);
