/*
 * Tests, splits, blends and inverts matrices, and builds special ones for cube faces, oblique
 * clipping, Euler angles and screen projection. Decomposition and interpolation go through
 * MatrixToQuatScale, which turns the columns into a proper rotation and leaves sign and size to
 * the scale. The clip projection switches to row-vector matrices internally and transposes its
 * result back. Failure is handled per function: some fall back to identity or to their input,
 * others return 0 or assert and leave the output unwritten.
 */
#include "foundation/math/matrix_utils.h"

#include "foundation/kernel/assert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

int FloatsInRange(const float* values, int count, float lo, float hi)
{
    for (int i = 0; i < count; ++i) {
        // NaN needs its own test because both comparisons with it are false. A count of 0 passes.
        if (std::isnan(values[i]) || values[i] < lo || values[i] > hi)
            return 0;
    }
    return 1;
}

int MatrixIsValid(const Matrix44& m, float lo, float hi)
{
    return FloatsInRange(m.m, 16, lo, hi);
}

int MatrixIsIdentity(const Matrix44& m)
{
    for (int i = 0; i < 16; ++i) {
        // In row-major order the diagonal is at 0, 5, 10 and 15, the multiples of 5.
        bool diagonal = i % 5 == 0;
        float v = m.m[i];
        if (diagonal ? (v < 0.999f || v > 1.001f) : std::fabs(v) > 0.001f)
            return 0;
    }
    return 1;
}

int MatrixHasScale(const Matrix44& m, float tolerance)
{
    // Only column lengths count, so a mirrored matrix with unit columns reports no scale;
    // MatrixIsMirrored finds that case.
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(Vec3Length(m.GetColumn(c)) - 1.0f) > tolerance)
            return 1;
    }
    return 0;
}

int MatrixIsMirrored(const Matrix44& m)
{
    Vec3 x = m.GetAxisX(), y = m.GetAxisY(), z = m.GetAxisZ();
    Vec3Normalize(x);
    Vec3Normalize(y);
    Vec3Normalize(z);
    // The triple product has the sign of the determinant; normalising first takes the size of the
    // scales out of it without changing that sign.
    return Vec3Dot(Vec3Cross(x, y), z) < 0.0f ? 1 : 0;
}

void MatrixToQuatScale(const Matrix44& m, Quat& rotation, Vec3& scale)
{
    Vec3 x = m.GetAxisX(), y = m.GetAxisY(), z = m.GetAxisZ();
    float det = Vec3Dot(Vec3Cross(x, y), z);
    Vec3 ox = x, oy = y, oz = z;
    if (std::fabs(det - 1.0f) > 0.005f) {
        Vec3NormalizeUnchecked(ox);
        // Gram-Schmidt: y loses its part along ox, then z loses its parts along ox and oy. The X
        // column thus keeps its direction, and any shear is taken out of the later columns.
        oy = Vec3Sub(y, Vec3Scale(ox, Vec3Dot(y, ox)));
        Vec3NormalizeUnchecked(oy);
        oz = Vec3Sub(Vec3Sub(z, Vec3Scale(ox, Vec3Dot(z, ox))), Vec3Scale(oy, Vec3Dot(z, oy)));
        Vec3NormalizeUnchecked(oz);
    }
    // A quaternion cannot hold a reflection. Negating three axes flips the sign of the
    // determinant, so the axes become a proper rotation and the scales below turn negative
    // together: diag(-2, 3, 4) gives scale (-2, -3, -4) and a half turn about X.
    if (det < 0.0f) {
        ox = Vec3Negate(ox);
        oy = Vec3Negate(oy);
        oz = Vec3Negate(oz);
    }
    // Each scale is the original column projected on its final axis, which is where the sign from
    // the negation enters.
    scale = Vec3(Vec3Dot(ox, x), Vec3Dot(oy, y), Vec3Dot(oz, z));
    Matrix44 rot;
    rot.SetIdentity();
    rot.SetColumn(0, ox);
    rot.SetColumn(1, oy);
    rot.SetColumn(2, oz);
    rotation = QuatFromMatrix(rot);
}

void MatrixDecompose(const Matrix44& m, Quat& rotation, Vec3& scale, Vec3& translation)
{
    MatrixToQuatScale(m, rotation, scale);
    translation = m.GetTranslation();
}

void MatrixInterpolate(const Matrix44& a, const Matrix44& b, float t, Matrix44& out)
{
    Quat qa, qb, q;
    Vec3 sa, sb;
    MatrixToQuatScale(a, qa, sa);
    MatrixToQuatScale(b, qb, sb);
    Vec3 ta = a.GetTranslation();
    // Computed before out is written, so out may be a or b. t is not clamped, and values outside 0
    // to 1 extrapolate.
    Vec3 translation = Vec3Add(ta, Vec3Scale(Vec3Sub(b.GetTranslation(), ta), t));
    QuatSlerp(qa, qb, q, t);
    QuatToMatrix(q, out);
    // QuatToMatrix zeroes the translation, so it has to be set afterwards.
    out.SetTranslation(translation);
}

// Solves a * out = b, which expresses b in the frame of a.
void MatrixRelative(const Matrix44& a, const Matrix44& b, Matrix44& out)
{
    Matrix44 inverse;
    if (!Matrix33Inverse(a, inverse)) {
        out.SetIdentity();
        return;
    }
    Matrix44Multiply(inverse, b, out);
}

void MatrixPermuteAxes(const Matrix44& source, int axis0, int axis1, int axis2, Matrix44& out)
{
    // Building in a local lets out be the source and leaves out unwritten when an axis index is
    // rejected.
    Matrix44 result;
    const int axes[3] = {axis0, axis1, axis2};
    for (int c = 0; c < 3; ++c) {
        // Axes (2, -1, 0) give the columns Z, -Y, X. Since -0 equals 0 for an int, column 0 can be
        // chosen but not negated.
        int from = axes[c] < 0 ? -axes[c] : axes[c];
        float sign = axes[c] < 0 ? -1.0f : 1.0f;
        if (from > 2) {
            AssertFailed(__FILE__, __LINE__);
            return;
        }
        for (int r = 0; r < 3; ++r)
            result.m[4 * r + c] = sign * source.m[4 * r + from];
    }
    result.SetTranslation(source.GetTranslation());
    result.m[15] = 1.0f;
    out = result;
}

void CubeFaceMatrix(int face, Matrix44& out)
{
    // Row i is the image of world axis i for row vectors: in face 0 the first row (0, 0, 1) sends
    // +X to the view's +Z. Multiplying column vectors by these matrices would apply the opposite
    // rotation.
    static const float kRows[6][9] = {
        {0, 0, 1, 0, 1, 0, -1, 0, 0},  {0, 0, -1, 0, 1, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0},
        {1, 0, 0, 0, 0, -1, 0, 1, 0},  {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 1, 0, 0, 0, -1},
    };
    if (face < 0 || face > 5) {
        AssertFailed(__FILE__, __LINE__);
        return;
    }
    out.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[4 * r + c] = kRows[face][3 * r + c];
}

namespace {

Matrix44 Transpose(const Matrix44& a)
{
    Matrix44 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[4 * c + r] = a.m[4 * r + c];
    return out;
}

// General 4x4 inverse by Gauss-Jordan elimination in double precision; 0
// when the matrix is singular.
int Inverse44(const Matrix44& a, Matrix44& out)
{
    // Each row holds the matrix on the left and the identity on the right; reducing the left half
    // to the identity turns the right half into the inverse.
    double w[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            w[r][c] = a.m[4 * r + c];
            w[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest remaining element as pivot limits rounding error and steps past a
        // zero on the diagonal when a lower row can replace it.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(w[r][col]) > std::fabs(w[pivot][col]))
                pivot = r;
        if (std::fabs(w[pivot][col]) < 1e-12)
            return 0;
        for (int c = 0; c < 8; ++c)
            std::swap(w[col][c], w[pivot][c]);
        double inv = 1.0 / w[col][col];
        for (int c = 0; c < 8; ++c)
            w[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            // Saved first because the loop sets w[r][col] to zero while later columns still need
            // the factor.
            double f = w[r][col];
            for (int c = 0; c < 8; ++c)
                w[r][c] -= f * w[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[4 * r + c] = static_cast<float>(w[r][c + 4]);
    return 1;
}

}  // namespace

void ObliqueClipProjection(const Matrix44& view, const Matrix44& projection, const float plane[4],
                           Matrix44& out)
{
    // The render device works with row vectors: V and P are the transposes.
    Matrix44 p_row = Transpose(projection);
    // For row vectors the product V * P applies the view first and takes world space to clip
    // space.
    Matrix44 c = Transpose(view).Multiply(p_row);
    Matrix44 c_inverse;
    float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // A plane without a normal or a singular view-projection leaves the ordinary projection in
    // place.
    if (length <= 0.0f || !Inverse44(c, c_inverse)) {
        out = projection;
        return;
    }
    float n[4] = {plane[0] / length, plane[1] / length, plane[2] / length, plane[3] / length};
    // plane * (C^-1)^T: component j is the plane dotted with row j of C^-1.
    float p[4];
    // With clip = world * C, the plane value n . world equals p . clip, so p is the same plane in
    // clip coordinates.
    for (int j = 0; j < 4; ++j)
        p[j] = n[0] * c_inverse.m[4 * j] + n[1] * c_inverse.m[4 * j + 1] + n[2] * c_inverse.m[4 * j + 2] +
               n[3] * c_inverse.m[4 * j + 3];
    if (p[3] == 0.0f) {
        out = projection;
        return;
    }
    float p_length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
    for (float& v : p)
        v /= p_length;
    // The depth becomes w - p . clip here, so after the division by w the plane lies at depth 1.
    // With a negative p[3] the depth is p . clip itself and the plane lies at depth 0.
    if (p[3] > 0.0f) {
        p[0] = -p[0];
        p[1] = -p[1];
        p[2] = -p[2];
        p[3] = 1.0f - p[3];
    }
    Matrix44 k;
    k.SetIdentity();
    // Replacing only column 2 makes the new z equal to clip . p while x, y and w pass through, so
    // the screen position of a point does not change.
    for (int r = 0; r < 4; ++r)
        k.m[4 * r + 2] = p[r];
    out = Transpose(p_row.Multiply(k));
}

int Matrix44Inverse(const Matrix44& source, Matrix44& out)
{
    const float* m = source.m;
    // Cofactors stored already transposed. The local array keeps source readable to the end, so
    // out may be the same matrix.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero or a non-finite value is refused: a uniform scale of 0.001 has
    // determinant 1e-9, which Matrix33Inverse rejects and this function inverts.
    if (det == 0.0f || !std::isfinite(det))
        return 0;
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] * scale;
    return 1;
}

void Vec3ProjectArray(void* out, int out_stride, const void* in, int in_stride, int count, const float viewport[6],
                      const Matrix44& transform)
{
    const float* t = transform.m;
    for (int i = 0; i < count; ++i) {
        // The index is widened before the multiplication so that large byte offsets do not
        // overflow int.
        const auto* p = reinterpret_cast<const float*>(static_cast<const char*>(in) + std::ptrdiff_t(i) * in_stride);
        // The whole point is read before its result is written, which makes projection in place
        // work with equal strides.
        const float x = p[0], y = p[1], z = p[2];
        const float cx = t[0] * x + t[1] * y + t[2] * z + t[3];
        const float cy = t[4] * x + t[5] * y + t[6] * z + t[7];
        const float cz = t[8] * x + t[9] * y + t[10] * z + t[11];
        const float cw = t[12] * x + t[13] * y + t[14] * z + t[15];
        auto* q = reinterpret_cast<float*>(static_cast<char*>(out) + std::ptrdiff_t(i) * out_stride);
        // Maps -1..1 to the viewport, with y flipped: for a viewport 640 by 480 at (0, 0),
        // projected (0.5, 0.5) lands at x = 1.5 * 640 * 0.5 = 480 and y = 0.5 * 480 * 0.5 = 120.
        q[0] = viewport[0] + (1.0f + cx / cw) * viewport[2] * 0.5f;
        q[1] = viewport[1] + (1.0f - cy / cw) * viewport[3] * 0.5f;
        q[2] = viewport[4] + cz / cw * (viewport[5] - viewport[4]);
    }
}

// Equals Ry(b) * Rx(a) * Rz(c) in the sense of AxisAngleMatrix, so a column vector turns about Z
// first, then X, then Y.
void MatrixFromEuler(Matrix44& out, float a, float b, float c)
{
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    out.SetIdentity();
    out.m[0] = cb * cc - sb * sa * sc;
    out.m[1] = cb * sc + sb * sa * cc;
    out.m[2] = -sb * ca;
    out.m[4] = -sc * ca;
    out.m[5] = cc * ca;
    out.m[6] = sa;
    out.m[8] = sb * cc + cb * sa * sc;
    out.m[9] = sb * sc - cb * sa * cc;
    out.m[10] = cb * ca;
}

void MatrixToEuler(const Matrix44& m, float* b, float* a, float* c)
{
    const float y = -m.m[6];
    // This is |cos a|. The clamp keeps the root real when rounding pushes m[6] slightly past 1.
    const float x = std::sqrt(std::max(0.0f, 1.0f - y * y));
    float heading = 0.0f;
    const float pitch = -std::atan2(y, x);
    float roll;
    if (x > 0.0001f) {
        heading = -std::atan2(m.m[2] / x, m.m[10] / x);
        roll = -std::atan2(m.m[4] / x, m.m[5] / x);
    } else {
        // Here only the sum or difference of b and c can be recovered: with a = 90 degrees, b = 30
        // and c = 20 the result is c = 50, and with a = -90 it is c = -10.
        roll = -std::atan2(-m.m[1], m.m[0]);
    }
    if (b)
        *b = heading;
    if (a)
        *a = pitch;
    if (c)
        *c = roll;
}

void Mat44Orthonormalize(Matrix44& m)
{
    Vec3 z = m.GetAxisZ();
    // The old X column is never read, so X x Y always points along Z and a mirrored matrix comes
    // out unmirrored. Y gives way to Z where the two are not perpendicular.
    Vec3 x = Vec3Cross(m.GetAxisY(), z);
    Vec3 y = Vec3Cross(z, x);
    Vec3Normalize(x);
    Vec3Normalize(y);
    Vec3Normalize(z);
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
}
