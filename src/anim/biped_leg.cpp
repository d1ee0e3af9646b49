// The two-bone solve of the biped's leg and arm chains: the knee from the
// segment lengths and the knee direction, an optional pivot of the foot about
// the toe, and the bone frames written back as local key rotations.
#include "anim/biped.h"
#include "anim/biped_math.h"

#include "foundation/math/heading.h"

#include <algorithm>
#include <cmath>

namespace {

// The unit vector along v, or the fallback for a vector too short to have a direction.
Vec3 UnitOr(const Vec3& v, const Vec3& fallback)
{
    const float length = Vec3Length(v);
    return length > 1e-12f ? Vec3DivScalar(v, length) : fallback;
}

// The unit part of n across the unit axis; any unit vector across it when n runs along it.
Vec3 KneeAcross(const Vec3& axis, const Vec3& n)
{
    const Vec3 other = std::fabs(axis.x) < 0.9f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    return UnitOr(Vec3Cross(Vec3Cross(axis, n), axis), UnitOr(Vec3Cross(axis, other), other));
}

// The rotation whose columns are x, y and x × y.
Matrix44 FrameFromAxes(const Vec3& x, const Vec3& y)
{
    const Vec3 z = Vec3Cross(x, y);
    Matrix44 m;
    m.SetIdentity();
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
    return m;
}

// Below this share of the lengths multiplied a cross product is rounding noise, not a plane.
constexpr float kPlaneTolerance = 1e-4f;

// The right-handed rotation by the smallest angle that turns the direction from onto the direction
// to (about any axis across them when they are opposite); no translation.
Matrix44 SwingOnto(const Vec3& from, const Vec3& to)
{
    const Vec3 u = UnitOr(from, to), v = UnitOr(to, u);
    const float c = std::clamp(Vec3Dot(u, v), -1.0f, 1.0f);
    const Vec3 k = KneeAcross(u, Vec3Cross(u, v));
    const Vec3 axis = UnitOr(Vec3Cross(u, v), Vec3Cross(k, u));
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    const float t = 1.0f - c;
    Matrix44 m;
    m.SetIdentity();
    const float x = axis.x, y = axis.y, z = axis.z;
    m.m[0] = c + t * x * x, m.m[1] = t * x * y - s * z, m.m[2] = t * x * z + s * y;
    m.m[4] = t * x * y + s * z, m.m[5] = c + t * y * y, m.m[6] = t * y * z - s * x;
    m.m[8] = t * x * z - s * y, m.m[9] = t * y * z + s * x, m.m[10] = c + t * z * z;
    return m;
}

} // namespace

Vec3 SolveKneePosition(const Vec3& hip, const Vec3& target, const Vec3& knee_dir, float thigh_len, float shin_len)
{
    const Vec3 d = Vec3Sub(target, hip);
    const float dist = Vec3Length(d);
    // A target on the hip leaves no direction to bend in: the midpoint, like an unreachable one.
    const float e = dist > 0.0f ? (thigh_len * thigh_len + dist * dist - shin_len * shin_len) / (2.0f * dist) : 0.0f;
    if (dist <= 0.0f || thigh_len < e)
        return Vec3Scale(Vec3Add(hip, target), 0.5f);
    // The part of the knee direction across the hip-target line: the knee bends towards it. A knee
    // direction along the line (or none) gives no plane: any direction across the line keeps the
    // segment lengths all the same.
    const Vec3 n = KneeAcross(Vec3DivScalar(d, dist), Vec3Cross(Vec3Cross(d, knee_dir), d));
    const float h = e < -thigh_len ? 0.0f : std::sqrt(thigh_len * thigh_len - e * e);
    return Vec3Add(Vec3Add(hip, Vec3Scale(d, e / dist)), Vec3Scale(n, h));
}

int CMAnimNodeBiped::SolveLeg(CManimBuffer::t_frame& frame, int foot, int calf, int thigh, Matrix44 target,
                              const Vec3& knee_dir, int orient_foot, int toe_role, float toe_limit_degrees)
{
    t_path_entry path[kPathCapacity];
    const int n = AccumulatePath(toe_role >= 0 ? toe_role : foot, frame, path, kPathCapacity);
    if (n <= 0)
        return 0;
    const int thigh_bone = RoleBone(thigh), calf_bone = RoleBone(calf), foot_bone = RoleBone(foot);
    const int toe_bone = toe_role >= 0 ? RoleBone(toe_role) : -1;
    int t = -1;
    for (int i = 0; i < n; ++i)
        if (path[i].bone == thigh_bone)
            t = i;
    // The chain must run thigh, calf, foot (, toe) on the path, as the role table's parents say.
    const int last = t + (toe_bone >= 0 ? 3 : 2);
    if (t < 0 || last != n - 1 || path[t + 1].bone != calf_bone || path[t + 2].bone != foot_bone)
        return 0;
    const Vec3 hip = path[t].tm.GetTranslation();
    const float l1 = Vec3Length(Vec3Sub(path[t + 1].tm.GetTranslation(), hip));
    const float l2 = Vec3Length(Vec3Sub(path[t + 2].tm.GetTranslation(), path[t + 1].tm.GetTranslation()));
    Vec3 knee = SolveKneePosition(hip, target.GetTranslation(), knee_dir, l1, l2);

    if (toe_bone >= 0) {
        CMAnimBonePose& toe = frame.poses[toe_bone];
        // An unanimated toe takes its bind pose as its key, so that a pivot written into it counts.
        if (!(toe.flags & CMAnimBonePose::kValid)) {
            const Matrix44 bind = LocalOf(toe_bone, toe);
            toe.position = bind.GetTranslation();
            toe.rotation = QuatFromMatrix(bind);
            toe.scale = Vec3(1.0f, 1.0f, 1.0f);
            toe.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
        }
        const Matrix44 toe_local = BipedKeyMatrix(toe);
        const Matrix44 toe_tm = target.Multiply(toe_local);
        const Vec3 a = Vec3Sub(toe_tm.GetTranslation(), target.GetTranslation());
        const Vec3 to_knee = Vec3Sub(knee, target.GetTranslation());
        const float lengths = Vec3Length(a) * Vec3Length(to_knee);
        const float theta = lengths > 0.0f ? std::acos(std::clamp(Vec3Dot(a, to_knee) / lengths, -1.0f, 1.0f)) : 0.0f;
        const float limit = toe_limit_degrees * 0.017453292f;
        if (lengths > 0.0f && theta < limit) {
            const Vec3 axis = UnitOr(Mat34RotateVector(target, toe_local.GetAxisY()), Vec3(1.0f, 0.0f, 0.0f));
            const Matrix44 turn = BipedRotation(axis, theta - limit);
            const Vec3 moved = Vec3Sub(Vec3Add(target.GetTranslation(), a), Mat34RotateVector(turn, a));
            target = turn.Multiply(target);
            target.SetTranslation(moved);
            BipedSetKeyRotation(toe, BipedRigidInverse(target).Multiply(toe_tm));
            knee = SolveKneePosition(hip, target.GetTranslation(), knee_dir, l1, l2);
        }
    }

    const Vec3 upper = Vec3Sub(knee, hip);
    const Vec3 lower = Vec3Sub(target.GetTranslation(), knee);
    const Vec3 along_upper = UnitOr(upper, Vec3(0.0f, -1.0f, 0.0f));
    const Vec3 along_lower = UnitOr(lower, along_upper);
    const Vec3 bend = Vec3Cross(upper, lower);
    // An almost straight pair takes its bend normal from the knee direction. Each bone's second axis
    // is the normal's part across the bone, so that the frames stay orthonormal.
    const float lengths = Vec3Length(upper) * Vec3Length(lower);
    Vec3 normal = Vec3LengthSq(bend) < 0.01f ? Vec3Cross(knee_dir, upper) : bend;
    if (!(Vec3Length(normal) > kPlaneTolerance * Vec3Length(upper) * Vec3Length(knee_dir)))
        normal = bend;
    Matrix44 thigh_tm, calf_tm;
    if (Vec3Length(normal) > kPlaneTolerance * lengths) {
        const Vec3 normal_upper = KneeAcross(along_upper, normal);
        thigh_tm = FrameFromAxes(along_upper, normal_upper);
        calf_tm = FrameFromAxes(along_lower, KneeAcross(along_lower, normal_upper));
    } else {
        // A straight chain with no usable knee direction has no bend plane: rather than a plane made
        // of rounding noise, each bone keeps the twist it came with, swung onto its new direction.
        const Vec3 hip_in = path[t].tm.GetTranslation(), knee_in = path[t + 1].tm.GetTranslation();
        thigh_tm = SwingOnto(Vec3Sub(knee_in, hip_in), along_upper).Multiply(path[t].tm);
        calf_tm = SwingOnto(Vec3Sub(path[t + 2].tm.GetTranslation(), knee_in), along_lower).Multiply(path[t + 1].tm);
        thigh_tm.SetTranslation(Vec3());
        calf_tm.SetTranslation(Vec3());
    }
    Matrix44 parent;
    if (t > 0)
        parent = path[t - 1].tm;
    else
        parent.SetIdentity();
    BipedSetKeyRotation(frame.poses[thigh_bone], BipedRigidInverse(parent).Multiply(thigh_tm));
    BipedSetKeyRotation(frame.poses[calf_bone], BipedRigidInverse(thigh_tm).Multiply(calf_tm));
    if (orient_foot)
        BipedSetKeyRotation(frame.poses[foot_bone], BipedRigidInverse(calf_tm).Multiply(target));
    return 1;
}
