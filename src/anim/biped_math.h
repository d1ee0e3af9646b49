// Matrix and key helpers shared by the biped's post-processing, leg solve and
// hit reactions. A key's local matrix is its rotation (QuatToMatrix, as the
// sequencer builds bone matrices) with its position. An angle about an axis
// turns as a key rotation of that angle does: the matrix of the axis-angle
// quaternion, which is the right-handed turn by the negated angle.
#pragma once

#include "anim/manim_buffer.h"
#include "foundation/math/look_at.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"

#include <numbers>

// The angles the biped's files turn by, and the mark of a time or angle not yet set.
constexpr float kBipedPi = std::numbers::pi_v<float>;
constexpr float kBipedHalfPi = kBipedPi / 2.0f;
constexpr float kBipedTwoPi = kBipedPi * 2.0f;
constexpr float kBipedUnset = -1e9f;

// The rotation by angle (radians) about the unit axis in the keys' sense, no translation.
inline Matrix44 BipedRotation(const Vec3& axis, float angle)
{
    Matrix44 out;
    AxisAngleMatrix(axis, angle, 0.0f, out);
    return out;
}

// The key's local matrix (scale ignored); the identity for a key that holds no value.
inline Matrix44 BipedKeyMatrix(const CMAnimBonePose& pose)
{
    Matrix44 out;
    if (!(pose.flags & CMAnimBonePose::kValid)) {
        out.SetIdentity();
        return out;
    }
    QuatToMatrix(pose.rotation, out);
    out.SetTranslation(pose.position);
    return out;
}

// The inverse of a rotation-and-translation matrix.
inline Matrix44 BipedRigidInverse(Matrix44 m)
{
    Matrix44 out;
    Mat44InverseUniformScale(m, out);
    return out;
}

// The direction v of model space in the frame of the matrix (its rotation inverted).
inline Vec3 BipedToFrame(const Matrix44& frame, const Vec3& v)
{
    return Vec3(frame.m[0] * v.x + frame.m[4] * v.y + frame.m[8] * v.z,
                frame.m[1] * v.x + frame.m[5] * v.y + frame.m[9] * v.z,
                frame.m[2] * v.x + frame.m[6] * v.y + frame.m[10] * v.z);
}

// The key's rotation set to the rotation part of the local matrix.
inline void BipedSetKeyRotation(CMAnimBonePose& pose, const Matrix44& local)
{
    pose.rotation = QuatFromMatrix(local);
}

// Turns the key about an axis given in its parent's frame (the rotation applied after the key's).
inline void BipedTurnKeyInParent(CMAnimBonePose& pose, const Vec3& axis, float angle)
{
    BipedSetKeyRotation(pose, BipedRotation(axis, angle).Multiply(BipedKeyMatrix(pose)));
}
