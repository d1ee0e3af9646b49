/*
 * Pins the conventions, results and edge cases of the vector, quaternion, matrix and scalar
 * helpers. Matrices hold rows of four floats with the translation in elements 3, 7 and 11, and
 * they multiply column vectors. Compose builds test matrices from the rotations in kQuats, and
 * ExpectVec and ExpectMatrixNear compare results. The inputs are fixed, and some expected values
 * are exact bit patterns, so even a change in rounding shows up.
 */
#include "foundation/math/approach.h"
#include "foundation/math/fast_exp.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/math/smooth_cd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// memcpy reads the representation without breaking the aliasing rules, and comparing bits also
// tells 0.0 from -0.0.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// An absolute tolerance. Tests pass 0 instead where values must be copied through unchanged.
const float kTol = 1e-4f;

void ExpectVec(const Vec3& v, float x, float y, float z, float tol = kTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void ExpectMatrixNear(const Matrix44& a, const Matrix44& b, float tol = kTol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

Matrix44 Identity()
{
    Matrix44 m;
    m.SetIdentity();
    return m;
}

// Rotation of q with scaled columns and a translation.
Matrix44 Compose(const Quat& q, const Vec3& scale, const Vec3& translation)
{
    Matrix44 m;
    QuatToMatrix(q, m);
    const float s[3] = {scale.x, scale.y, scale.z};
    // Column c is multiplied by s[c], so a point is scaled along its own axes first and rotated
    // afterwards. The loop leaves the fourth row and column alone.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[4 * r + c] *= s[c];
    m.SetTranslation(translation);
    return m;
}

Quat Normalized(Quat q)
{
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat(q.x / n, q.y / n, q.z / n, q.w / n);
}

// Tests pick entries by index: 0 is the identity, 1 a quarter turn about z, 5 and 6 general turns.
// Reordering the list changes what those tests cover.
const Quat kQuats[] = {
    Quat(0, 0, 0, 1),
    Quat(0, 0, 0.70710678f, 0.70710678f),
    Quat(1, 0, 0, 0),  // 180 degrees about each axis: the three non-trace branches
    Quat(0, 1, 0, 0),
    Quat(0, 0, 1, 0),
    Normalized(Quat(0.3f, -0.5f, 0.2f, 0.4f)),
    Normalized(Quat(-0.7f, 0.1f, 0.6f, -0.2f)),
};

}  // namespace

// Fixes the sign convention: a quarter turn about z takes (1, 0, 0) to (0, 1, 0) through
// QuatRotateVector, but to (0, -1, 0) through the matrix of the same quaternion. Code that mixes
// the two has to conjugate or transpose one of them.
TEST(MathConventions, QuatRotateVectorAndQuatToMatrixAreTransposes)
{
    Quat q(0, 0, 0.7071f, 0.7071f);
    ExpectVec(QuatRotateVector(q, Vec3(1, 0, 0)), 0, 1, 0, 1e-3f);
    Matrix44 m;
    QuatToMatrix(q, m);
    ExpectVec(m.TransformPoint(Vec3(1, 0, 0)), 0, -1, 0, 1e-3f);

    for (const Quat& r : kQuats) {
        Matrix44 rm;
        QuatToMatrix(r, rm);
        Vec3 v(0.3f, -1.2f, 2.0f);
        Vec3 hamilton = QuatRotateVector(r, v);
        // Dots v with the columns (elements 0, 4, 8 and so on), which is the transposed matrix
        // times v.
        Vec3 transposed(rm.m[0] * v.x + rm.m[4] * v.y + rm.m[8] * v.z, rm.m[1] * v.x + rm.m[5] * v.y + rm.m[9] * v.z,
                        rm.m[2] * v.x + rm.m[6] * v.y + rm.m[10] * v.z);
        ExpectVec(hamilton, transposed.x, transposed.y, transposed.z);
    }
}

TEST(MathConventions, QuatFromMatrixInvertsQuatToMatrix)
{
    for (const Quat& q : kQuats) {
        Matrix44 m;
        QuatToMatrix(q, m);
        Quat back = QuatFromMatrix(m);
        // q and -q are the same rotation, so the result may come back negated. The sign of the dot
        // product lines the two up before comparing.
        float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, kTol);
        EXPECT_NEAR(back.y * sign, q.y, kTol);
        EXPECT_NEAR(back.z * sign, q.z, kTol);
        EXPECT_NEAR(back.w * sign, q.w, kTol);
    }
}

TEST(MathConventions, ProductAppliesRightFactorFirst)
{
    Matrix44 t, r;
    t.SetTranslationMatrix(Vec3(10, 0, 0));
    QuatToMatrix(Quat(0, 0, 0.70710678f, 0.70710678f), r);
    Matrix44 tr = t.Multiply(r);
    // The rotation gives (0, -1, 0) and the translation then adds 10 to x. The other order would
    // give (0, -11, 0).
    ExpectVec(tr.TransformPoint(Vec3(1, 0, 0)), 10, -1, 0);
    ExpectVec(tr.TransformPoint(Vec3(0, 0, 0)), 10, 0, 0);
    // The output may be one of the inputs, so the product must not overwrite elements it still has
    // to read.
    Matrix44 aliased = t;
    Matrix44Multiply(aliased, r, aliased);
    ExpectMatrixNear(aliased, tr, 0);
}

TEST(MathInverse, AffineInversesUndoTheirMatrix)
{
    struct {
        Quat rotation;
        Vec3 scale, translation;
    } cases[] = {
        {kQuats[5], Vec3(1, 1, 1), Vec3(3, -4, 5)},
        {kQuats[6], Vec3(2, 0.5f, 3), Vec3(-1, 2, 0.25f)},
        {kQuats[1], Vec3(-1, 1, 1), Vec3(0, 7, 0)},
    };
    for (const auto& c : cases) {
        Matrix44 m = Compose(c.rotation, c.scale, c.translation);
        // Inverts a copy because Mat44InverseAffine can write to its source; for an invertible
        // matrix the source must stay as it was.
        Matrix44 source = m, inverse, inverse33;
        Mat44InverseAffine(source, inverse);
        ExpectMatrixNear(source, m, 0);
        ExpectMatrixNear(inverse.Multiply(m), Identity());
        ASSERT_EQ(Matrix33Inverse(m, inverse33), 1);
        // Both routines must agree in all 16 elements, translation included.
        ExpectMatrixNear(inverse33, inverse);
        Matrix44 relative;
        MatrixRelative(m, m, relative);
        ExpectMatrixNear(relative, Identity());
    }
    Matrix44 uniform = Compose(kQuats[6], Vec3(2, 2, 2), Vec3(1, 2, 3)), inverse;
    Mat44InverseUniformScale(uniform, inverse);
    ExpectMatrixNear(inverse.Multiply(uniform), Identity());
}

TEST(MathInverse, SingularMatricesFallBack)
{
    Matrix44 flat = Compose(kQuats[5], Vec3(1, 1, 1), Vec3(1, 2, 3));
    flat.m[4] = flat.m[5] = flat.m[6] = 0.0f;  // zero row in the upper 3x3
    Matrix44 source = flat, out;
    Mat44InverseAffine(source, out);
    ExpectMatrixNear(out, Identity(), 0);
    // On failure the source is reset to the identity along with the output, so a caller that still
    // needs its matrix must keep a copy.
    ExpectMatrixNear(source, Identity(), 0);

    Matrix44 sentinel;
    // Marks the translation elements to show that a refused Matrix33Inverse leaves them alone and
    // reports failure only by returning 0.
    sentinel.m[3] = sentinel.m[7] = sentinel.m[11] = 42.0f;
    EXPECT_EQ(Matrix33Inverse(flat, sentinel), 0);
    EXPECT_EQ(sentinel.m[3], 42.0f);
    EXPECT_EQ(sentinel.m[11], 42.0f);

    Matrix44 tiny = Identity(), tiny_out;
    // The determinant here is 0.01, not 0, yet the uniform-scale version still falls back and
    // resets both matrices. Its fallback therefore covers more than strictly singular input.
    tiny.m[0] = tiny.m[1] = tiny.m[2] = 0.01f;
    Mat44InverseUniformScale(tiny, tiny_out);
    ExpectMatrixNear(tiny, Identity(), 0);
    ExpectMatrixNear(tiny_out, Identity(), 0);

    Matrix44 relative;
    MatrixRelative(flat, Identity(), relative);
    ExpectMatrixNear(relative, Identity(), 0);
}

TEST(MathInverse, GeneralInverseUndoesAProjectiveMatrixAndRefusesASingularOne)
{
    Matrix44 m = Compose(kQuats[6], Vec3(2, 0.5f, 3), Vec3(-1, 2, 0.25f));
    m.m[12] = 0.1f;  // a perspective row
    m.m[14] = 0.5f;
    Matrix44 inverse;
    ASSERT_EQ(Matrix44Inverse(m, inverse), 1);
    ExpectMatrixNear(inverse.Multiply(m), Identity());

    Matrix44 flat = m, sentinel;
    // Clearing the whole second row, translation element included, makes the 4x4 determinant
    // exactly 0. The refusal must leave the output as it was.
    flat.m[4] = flat.m[5] = flat.m[6] = flat.m[7] = 0.0f;
    sentinel.m[0] = 42.0f;
    EXPECT_EQ(Matrix44Inverse(flat, sentinel), 0);
    EXPECT_EQ(sentinel.m[0], 42.0f);
}

TEST(MathProject, PointsLandInTheViewportAfterTheDivide)
{
    // x and y scaled by 2 and w = z: (1, -1, 2) lands at ndc (1, -1) and depth 2 * 0.5 - 0.5 over 2.
    Matrix44 transform;
    // The expected values rely on a new Matrix44 holding 0 in the elements not set here; element
    // 15, for one, would otherwise add to w.
    transform.m[0] = 2.0f;
    transform.m[5] = 2.0f;
    transform.m[10] = 0.5f;
    transform.m[11] = -0.5f;
    transform.m[14] = 1.0f;
    const float viewport[6] = {10.0f, 20.0f, 100.0f, 50.0f, 0.0f, 1.0f};
    // The fourth float is padding that the stride steps over; reading it as w would spoil the
    // results.
    const float in[2][4] = {{1.0f, -1.0f, 2.0f, 99.0f}, {0.0f, 0.0f, 1.0f, 99.0f}};
    Vec3 out[2];
    Vec3ProjectArray(out, sizeof(Vec3), in, sizeof in[0], 2, viewport, transform);
    // x = 10 + (1 + 1) / 2 * 100 = 110. y runs downwards: 20 + (1 - (-1)) / 2 * 50 = 70.
    ExpectVec(out[0], 110.0f, 70.0f, 0.25f);
    ExpectVec(out[1], 60.0f, 45.0f, 0.0f);
}

TEST(MathDecompose, RotationAndScaleRebuildTheMatrix)
{
    struct {
        Quat rotation;
        Vec3 scale;
        int mirrored;
    } cases[] = {
        {kQuats[0], Vec3(2, 2, 2), 0},  {kQuats[5], Vec3(2, 3, 4), 0},  {kQuats[0], Vec3(-1, 1, 1), 1},
        {kQuats[6], Vec3(1, 1, -2), 1}, {kQuats[1], Vec3(1, 1, 1), 0},
    };
    for (const auto& c : cases) {
        Matrix44 m = Compose(c.rotation, c.scale, Vec3(4, 5, 6));
        EXPECT_EQ(MatrixIsMirrored(m), c.mirrored);
        Quat q;
        Vec3 scale, translation;
        MatrixDecompose(m, q, scale, translation);
        ExpectVec(translation, 4, 5, 6);
        // Which axis carries the minus sign is left open: a mirror in x equals a mirror in z
        // followed by a half turn about y. Only the sign's presence and the rebuilt matrix are
        // checked.
        if (c.mirrored) {
            EXPECT_TRUE(scale.x < 0 || scale.y < 0 || scale.z < 0);
        }
        Matrix44 rebuilt = Compose(q, scale, translation);
        ExpectMatrixNear(rebuilt, m, 1e-3f);
    }
    Quat q;
    Vec3 scale;
    MatrixToQuatScale(Compose(kQuats[0], Vec3(2, 2, 2), Vec3()), q, scale);
    ExpectVec(scale, 2, 2, 2);
    EXPECT_NEAR(q.w, 1.0f, kTol);
}

TEST(MathQuat, SlerpEndsAndNearlyEqualBlend)
{
    Quat a = kQuats[5], b = kQuats[6], out;
    QuatSlerp(a, b, out, 0.0f);
    EXPECT_NEAR(out.x, a.x, kTol);
    EXPECT_NEAR(out.w, a.w, kTol);
    QuatSlerp(a, b, out, 1.0f);
    // The dot product of these two is negative (-0.22 before normalising), so the blend takes the
    // shorter way and ends at -b, the same rotation as b.
    float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(out.x, sign * b.x, kTol);
    EXPECT_NEAR(out.y, sign * b.y, kTol);
    EXPECT_NEAR(out.w, sign * b.w, kTol);

    Quat near(0, 0, 0.01f, 1.0f);
    // The dot product is 1 here, where spherical weights would divide by the sine of a zero angle.
    QuatSlerp(Quat(), near, out, 0.5f);
    EXPECT_FLOAT_EQ(out.z, 0.005f);  // linear weights, no renormalisation
    EXPECT_FLOAT_EQ(out.w, 1.0f);

    // A zero quaternion has no inverse; the identity comes back instead of a division by zero.
    Quat zero_inverse = QuatInverse(Quat(0, 0, 0, 0));
    EXPECT_EQ(zero_inverse.w, 1.0f);
    EXPECT_EQ(zero_inverse.x, 0.0f);
    Quat product = QuatMultiply(a, QuatInverse(a));
    EXPECT_NEAR(product.w, 1.0f, kTol);
}

TEST(MathMatrix, ValidityTestsAndInterpolation)
{
    Matrix44 m = Identity();
    m.m[0] = 1.0009f;
    EXPECT_EQ(MatrixIsIdentity(m), 1);
    m.m[0] = 1.002f;
    EXPECT_EQ(MatrixIsIdentity(m), 0);
    Matrix44 s = Compose(kQuats[5], Vec3(1.005f, 1, 1), Vec3());
    // The axis length is off by 0.005, between the two tolerances. Its square is off by 0.010025,
    // which would already exceed 0.01, so the tolerance applies to the length.
    EXPECT_EQ(MatrixHasScale(s, 0.01f), 0);
    EXPECT_EQ(MatrixHasScale(s, 0.001f), 1);
    EXPECT_EQ(MatrixIsValid(Identity(), -1, 1), 1);
    m = Identity();
    // Comparisons with NaN are false, so a range test written as "below min or above max" would
    // let it pass.
    m.m[7] = NAN;
    EXPECT_EQ(MatrixIsValid(m, -1e9f, 1e9f), 0);
    m.m[7] = 2.0f;
    EXPECT_EQ(MatrixIsValid(m, -1, 1), 0);

    Matrix44 a = Compose(kQuats[0], Vec3(2, 2, 2), Vec3(0, 0, 0));
    Matrix44 b = Compose(kQuats[1], Vec3(1, 1, 1), Vec3(10, 20, 30));
    Matrix44 out;
    MatrixInterpolate(a, b, 0.0f, out);
    ExpectMatrixNear(out, Identity());  // scale dropped
    MatrixInterpolate(a, b, 0.5f, out);
    ExpectVec(out.GetTranslation(), 5, 10, 15);
    EXPECT_EQ(MatrixHasScale(out, 1e-3f), 0);
}

TEST(MathMatrix, EulerAnglesRoundTripAndTheGimbalCaseGivesTheWholeTurnToTheThirdAngle)
{
    Matrix44 m;
    MatrixFromEuler(m, 0.3f, -0.7f, 1.2f);
    // The second row is (-sin c cos a, cos c cos a, sin a); the translation stays 0.
    EXPECT_NEAR(m.m[4], -std::sin(1.2f) * std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(m.m[5], std::cos(1.2f) * std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(m.m[6], std::sin(0.3f), 1e-6f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    // It is a rotation: its transpose undoes it.
    Matrix44 transpose = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            transpose.m[4 * r + c] = m.m[4 * c + r];
    Matrix44 identity;
    identity.SetIdentity();
    ExpectMatrixNear(m.Multiply(transpose), identity, 1e-5f);

    struct {
        // Angles come back unchanged only while a stays within 90 degrees of 0 and b and c within
        // 180, as these do.
        float a, b, c;
    } const kAngles[] = {{0.3f, -0.7f, 1.2f}, {-1.4f, 2.9f, -3.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, -2.5f}};
    for (const auto& angles : kAngles) {
        MatrixFromEuler(m, angles.a, angles.b, angles.c);
        // 9 lies outside the range of the angles, so an output that was never written fails the
        // checks.
        float a = 9.0f, b = 9.0f, c = 9.0f;
        // The outputs are ordered b, a, c, unlike the a, b, c of MatrixFromEuler.
        MatrixToEuler(m, &b, &a, &c);
        EXPECT_NEAR(a, angles.a, 1e-5f);
        EXPECT_NEAR(b, angles.b, 1e-5f);
        EXPECT_NEAR(c, angles.c, 1e-5f);
    }

    // At a = 90 degrees b and c turn about the same axis: b comes back 0, c as their sum.
    MatrixFromEuler(m, 1.5707964f, 0.25f, 0.5f);
    float a = 0.0f, b = 9.0f, c = 0.0f;
    // Each output pointer may be null; the two calls together leave out every one of them once.
    MatrixToEuler(m, nullptr, &a, nullptr);
    MatrixToEuler(m, &b, nullptr, &c);
    // The sine is flat near 90 degrees: a rounding of 6e-8 in sin a moves the angle by about
    // 3.5e-4, hence the wider tolerance.
    EXPECT_NEAR(a, 1.5707964f, 1e-3f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_NEAR(c, 0.75f, 1e-5f);
}

TEST(MathMatrix, PermuteAxesAndCubeFaces)
{
    Matrix44 source = Compose(kQuats[5], Vec3(1, 2, 3), Vec3(7, 8, 9)), out;
    // The numbers name source columns and a minus sign flips one: 2, 0, -1 gives z, x, -y. Column
    // lengths are kept, so the scale moves with its axis.
    MatrixPermuteAxes(source, 2, 0, -1, out);
    Vec3 z = source.GetAxisZ(), x = source.GetAxisX(), y = source.GetAxisY();
    ExpectVec(out.GetAxisX(), z.x, z.y, z.z, 0);
    ExpectVec(out.GetAxisY(), x.x, x.y, x.z, 0);
    ExpectVec(out.GetAxisZ(), -y.x, -y.y, -y.z, 0);
    ExpectVec(out.GetTranslation(), 7, 8, 9, 0);
    EXPECT_EQ(out.m[15], 1.0f);

    Matrix44 face;
    CubeFaceMatrix(4, face);
    ExpectMatrixNear(face, Identity(), 0);
    CubeFaceMatrix(0, face);
    ExpectVec(Vec3(face.m[8], face.m[9], face.m[10]), -1, 0, 0, 0);
    // Faces run from 0 to 5, and 6 must end the process. The empty pattern accepts any message.
    EXPECT_DEATH(CubeFaceMatrix(6, face), "");
}

TEST(MathMatrix, ObliqueClipPutsThePlaneAtDepthZero)
{
    Matrix44 view, projection = Identity(), out;
    view.SetTranslationMatrix(Vec3(0, 0, -5));
    // At z = 6 the plane equation gives 2 * 6 - 12 = 0, and at z = 5 it gives -2, so the last
    // point must land at a negative depth. The plane is in world space while the projection takes
    // view space, which is why the view matrix is passed too.
    const float plane[4] = {0, 0, 2, -12};  // z = 6 in world space, not normalised
    ObliqueClipProjection(view, projection, plane, out);
    for (Vec3 p : {Vec3(0, 0, 6), Vec3(3, -2, 6), Vec3(-9, 4, 6)})
        EXPECT_NEAR(out.TransformPoint(view.TransformPoint(p)).z, 0.0f, kTol);
    EXPECT_LT(out.TransformPoint(view.TransformPoint(Vec3(0, 0, 5))).z, 0.0f);
}

TEST(MathVector, FastInverseSquareRootIsTheBitPatternEstimateWithOneNewtonStep)
{
    // Bit patterns of the estimate, and of Vec3NormalizeFast's length and vector, which go through it.
    struct {
        float x;
        uint32_t bits;
    } roots[] = {{1.0f, 0x3F7F910Fu},   {4.0f, 0x3EFF910Fu},      {0.01f, 0x411FB869u}, {2.0f, 0x3F34F95Eu},
                 {1e-10f, 0x47C30663u}, {123456.0f, 0x3B3A5F23u}, {25.0f, 0x3E4C7B79u}};
    // For 1.0 the pattern 0x3F7F910F is about 0.9983, or 0.17% low, inside the 2e-3 bound. The bit
    // check also fails if the float operations are merely reordered.
    for (const auto& r : roots) {
        EXPECT_EQ(FloatBits(FastInvSqrt(r.x)), r.bits) << r.x;
        EXPECT_NEAR(FastInvSqrt(r.x) * std::sqrt(r.x), 1.0f, 2e-3f) << r.x;
    }
    struct {
        Vec3 v;
        uint32_t length, x, y, z;
    } vectors[] = {{Vec3(3, 4, 0), 0x40A03FA3u, 0x3F195C9Bu, 0x3F4C7B79u, 0x00000000u},
                   {Vec3(1, 2, 3), 0x406F8222u, 0x3E88D049u, 0x3F08D049u, 0x3F4D386Eu},
                   {Vec3(-0.25f, 10, 0.5f), 0x41208004u, 0xBCCC2973u, 0x3F7F33D0u, 0x3D4C2973u},
                   {Vec3(0.001f, -0.002f, 0.0005f), 0x3B16489Du, 0x3EDF4626u, 0xBF5F4626u, 0x3E5F4626u}};
    // The length is the reciprocal of the estimate, so it errs the opposite way from the vector:
    // (3, 4, 0) gives about 5.0078 and an x of about 0.5991 instead of 0.6.
    for (const auto& c : vectors) {
        Vec3 v = c.v;
        EXPECT_EQ(FloatBits(Vec3NormalizeFast(v)), c.length);
        EXPECT_EQ(FloatBits(v.x), c.x);
        EXPECT_EQ(FloatBits(v.y), c.y);
        EXPECT_EQ(FloatBits(v.z), c.z);
    }
}

TEST(MathVector, NormalisationGuards)
{
    struct {
        Vec3 v;
        float length;
    } cases[] = {{Vec3(3, 4, 0), 5}, {Vec3(0, 0, 0), 0}, {Vec3(0, 0.000001f, 0), 0}, {Vec3(-2, 0, 0), 2}};
    for (const auto& c : cases) {
        Vec3 exact = c.v, fast = c.v;
        float length = Vec3Normalize(exact);
        float fast_length = Vec3NormalizeFast(fast);
        EXPECT_NEAR(length, c.length, 1e-6f);
        // The error of the fast length grows with the length, so the tolerance is relative, with a
        // small absolute part for the zero cases.
        EXPECT_NEAR(fast_length, c.length, c.length * 2e-3f + 1e-6f);
        // Too short a vector, here 0.000001, reports length 0 and stays unchanged, so callers must
        // check the length before treating the result as a unit vector.
        if (c.length == 0) {
            ExpectVec(exact, c.v.x, c.v.y, c.v.z, 0);
            ExpectVec(fast, c.v.x, c.v.y, c.v.z, 0);
        } else {
            EXPECT_NEAR(Vec3Length(exact), 1.0f, 1e-6f);
            EXPECT_NEAR(Vec3Length(fast), 1.0f, 2e-3f);
        }
    }
    Vec3 long_vector(30, 40, 0);
    // Length 50 cut to 5 scales by 0.1. The second call has a limit above the length and must not
    // stretch the vector.
    Vec3ClampLength(long_vector, 5);
    ExpectVec(long_vector, 3, 4, 0);
    Vec3ClampLength(long_vector, 10);
    ExpectVec(long_vector, 3, 4, 0);
    ExpectVec(Vec3Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 1, 0);
    EXPECT_EQ(Clamp(5, 0, 1), 1);
    EXPECT_EQ(Clamp(-5, 0, 1), 0);
}

TEST(MathScalar, FastExponentialIsTheBitPatternEstimateAndSaturates)
{
    // The upper word round(x * 2^20 / ln 2 + 1072632447), the lower word 0.
    struct {
        double x;
        uint32_t upper;
    } cases[] = {{0.0, 1072632447u}, {1.0, 1074145222u}, {-1.0, 1071119672u}, {10.0, 1087760201u}};
    // The estimate is not exact even at 0: an upper word of 1072632447 lies 60801 below that of
    // 1.0, which gives about 0.971. The 0.062 bound allows for that.
    for (const auto& c : cases) {
        const double value = FastExp(c.x);
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        EXPECT_EQ(bits, uint64_t(c.upper) << 32) << c.x;
        EXPECT_NEAR(value / std::exp(c.x), 1.0, 0.062) << c.x;
    }
    // Beyond the clamp the answer stays large (or small) and positive; it never wraps.
    EXPECT_EQ(FastExp(1e6), FastExp(700.0));
    EXPECT_GT(FastExp(1e6), 1e300);
    EXPECT_GT(FastExp(-1e6), 0.0);
    EXPECT_LT(FastExp(-1e6), 1e-300);
}

TEST(MathScalar, ApproachMovesAtMostSpeedTimesTimeAndNeverPastTheGoal)
{
    EXPECT_FLOAT_EQ(Approach(0.0f, 1.0f, 2.5f, 0.1f), 0.25f);
    EXPECT_FLOAT_EQ(Approach(1.0f, 0.0f, 2.5f, 0.1f), 0.75f);
    // The step could be 0.25 but only 0.1 is left, so the result is exactly the goal and callers
    // can test for arrival with ==.
    EXPECT_EQ(Approach(0.9f, 1.0f, 2.5f, 0.1f), 1.0f);
    EXPECT_EQ(Approach(0.1f, 0.0f, 2.5f, 1.0f), 0.0f);
    EXPECT_EQ(Approach(0.5f, 0.5f, 2.5f, 1.0f), 0.5f);
}

TEST(MathSmooth, SmoothCDFollowsTheFormulaAndSettlesOnTheTarget)
{
    // One step worked by hand: omega 2, x 0.2, k = 1 / 1.21388, c 1, t 0.2.
    float velocity = 0.0f;
    const float first = SmoothCD(1.0f, 0.0f, velocity, 1.0f, 0.1f);
    const float k = 1.0f / (1.0f + 0.2f + 0.48f * 0.04f + 0.235f * 0.008f);
    // t = (0 + 2 * 1) * 0.1 = 0.2, so the value is 0 + (1 + 0.2) * k and the velocity (0 - 2 *
    // 0.2) * k.
    EXPECT_FLOAT_EQ(first, 1.2f * k);
    EXPECT_FLOAT_EQ(velocity, -0.4f * k);

    // Many small steps reach the target without overshooting it.
    float value = 10.0f;
    velocity = 0.0f;
    // 600 steps of 1/60 cover 10 seconds, twenty times the smoothing time. The value comes down
    // from 10, so dropping below 2 would be an overshoot.
    for (int i = 0; i < 600; ++i) {
        value = SmoothCD(value, 2.0f, velocity, 0.5f, 1.0f / 60.0f);
        EXPECT_GE(value, 2.0f - 1e-4f);
    }
    EXPECT_NEAR(value, 2.0f, 1e-3f);
    // A step of 0 changes nothing, to the bit, even where target + (current - target) rounds.
    velocity = 0.0f;
    EXPECT_FLOAT_EQ(SmoothCD(3.0f, 1.0f, velocity, 0.5f, 0.0f), 3.0f);
    velocity = 3.0f;
    // Floats near 1000 are about 6e-5 apart, so 0.1 - 1000 loses low digits that adding 1000 back
    // cannot restore.
    EXPECT_EQ(SmoothCD(0.1f, 1000.0f, velocity, 0.15f, 0.0f), 0.1f);
    EXPECT_EQ(velocity, 3.0f);
}

TEST(MathMatrix, OrthonormalizeKeepsTheThirdColumnsDirectionAndTheTranslation)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetColumn(0, Vec3(2.0f, 0.1f, 0.05f));   // scaled and leaning towards y and z
    m.SetColumn(1, Vec3(0.2f, 3.0f, -0.1f));
    m.SetColumn(2, Vec3(0.0f, 0.3f, 0.5f));    // not along z: its direction must stay
    m.SetTranslation(Vec3(5.0f, 6.0f, 7.0f));
    const Vec3 z_before = m.GetAxisZ();
    Mat44Orthonormalize(m);
    const Vec3 axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Vec3Length(axes[i]), 1.0f, 1e-5f) << i;
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(Vec3Dot(axes[i], axes[j]), 0.0f, 1e-5f) << i << j;
    }
    EXPECT_NEAR(Vec3Dot(axes[2], z_before) / Vec3Length(z_before), 1.0f, 1e-6f);
    // Unit length and right angles alone would also accept a mirrored set of axes; the triple
    // product rules that out.
    EXPECT_GT(Vec3Dot(Vec3Cross(axes[0], axes[1]), axes[2]), 0.0f);  // still right-handed
    EXPECT_GT(axes[0].x, 0.9f);                                      // x stays near its old direction
    // Exact comparison: the translation must not pass through any arithmetic.
    EXPECT_EQ(m.GetTranslation().x, 5.0f);
    EXPECT_EQ(m.GetTranslation().y, 6.0f);
    EXPECT_EQ(m.GetTranslation().z, 7.0f);
}

TEST(MathVec3, MaxAndMinInPlaceGrowABox)
{
    // Both corners start at the first point, so the box needs no special empty value. Components
    // are taken separately: lo ends with x and z from (-2, 6, -3) but y from (3, 4, -1).
    Vec3 lo(1, 5, -2), hi(1, 5, -2);
    for (const Vec3& p : {Vec3(3, 4, -1), Vec3(-2, 6, -3)}) {
        Vec3MinInPlace(lo, p);
        Vec3MaxInPlace(hi, p);
    }
    EXPECT_EQ(lo.x, -2.0f);
    EXPECT_EQ(lo.y, 4.0f);
    EXPECT_EQ(lo.z, -3.0f);
    EXPECT_EQ(hi.x, 3.0f);
    EXPECT_EQ(hi.y, 6.0f);
    EXPECT_EQ(hi.z, -1.0f);
}
