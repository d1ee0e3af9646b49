/*
 * Computes in-between leg targets, directions and rotations, and converts walk phases to clip
 * times. BlendLegPair hands each leg to BlendFootTarget, which treats rotation, knee direction and
 * positions apart because each needs its own kind of interpolation. The angle helpers and the
 * phase map stand outside that path. Nothing here keeps state between calls, and PushPoseCopy
 * alone touches a frame buffer.
 */
#include "anim/biped_blend.h"
#include "anim/biped_math.h"

#include <algorithm>
#include <cmath>

float BipedFrac(float x)
{
    const float f = x - std::floor(x);
    // For a tiny negative x such as -1e-9 the subtraction rounds to exactly 1, which would break
    // the half-open range.
    return f >= 1.0f ? 0.0f : f;
}

float BipedWrapPi(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    // fmod keeps the sign of its first argument, hence the turn added below: -3π/2 gives -π/2,
    // then 3π/2, and returns π/2.
    a = std::fmod(a + kBipedPi, 2.0f * kBipedPi);
    if (a < 0.0f)
        a += 2.0f * kBipedPi;
    return a - kBipedPi;
}

Vec3 Vec3SlerpWithLength(const Vec3& a, const Vec3& b, float t)
{
    const float la = Vec3Length(a), lb = Vec3Length(b);
    if (la < 1e-12f || lb < 1e-12f)
        return a;
    const Vec3 ua = Vec3Scale(a, 1.0f / la), ub = Vec3Scale(b, 1.0f / lb);
    const float s = std::min(Vec3Length(Vec3Cross(ua, ub)), 1.0f);
    if (s < 0.001f)
        return a;
    const float theta = std::asin(s);
    const Vec3 dir = Vec3Add(Vec3Scale(ua, std::sin((1.0f - t) * theta) / s), Vec3Scale(ub, std::sin(t * theta) / s));
    return Vec3Scale(dir, (1.0f - t) * la + t * lb);
}

Quat QuatSlerpShortest(const Quat& a, const Quat& b, float t)
{
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quat c = b;
    // A quaternion and its negative are the same rotation, so flipping b selects the shorter arc.
    if (dot < 0.0f) {
        dot = -dot;
        c = Quat(-b.x, -b.y, -b.z, -b.w);
    }
    const float theta = std::acos(std::min(dot, 1.0f));
    float wa = 1.0f - t, wb = t;
    if (theta != 0.0f) {
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quat(wa * a.x + wb * c.x, wa * a.y + wb * c.y, wa * a.z + wb * c.z, wa * a.w + wb * c.w);
}

Matrix44 BlendLegTargets(const Matrix44& a, const Matrix44& b, float t)
{
    Matrix44 out;
    QuatToMatrix(QuatSlerpShortest(QuatFromMatrix(a), QuatFromMatrix(b), t), out);
    const Vec3 pa = a.GetTranslation(), pb = b.GetTranslation();
    out.SetTranslation(Vec3Add(Vec3Scale(pa, 1.0f - t), Vec3Scale(pb, t)));
    return out;
}

CMAnimNodeBiped::t_leg BlendFootTarget(const CMAnimNodeBiped::t_leg& a, const CMAnimNodeBiped::t_leg& b, float t)
{
    // Fields of the leg that are not blended below keep a's values.
    CMAnimNodeBiped::t_leg out = a;
    out.foot_tm = BlendLegTargets(a.foot_tm, b.foot_tm, t);
    out.knee_dir = Vec3SlerpWithLength(a.knee_dir, b.knee_dir, t);
    out.toe_pos = Vec3Add(Vec3Scale(a.toe_pos, 1.0f - t), Vec3Scale(b.toe_pos, t));
    return out;
}

void BlendLegPair(const CMAnimNodeBiped::t_leg* a, const CMAnimNodeBiped::t_leg* b, float t,
                  CMAnimNodeBiped::t_leg* out)
{
    for (int i = 0; i < 2; ++i)
        out[i] = BlendFootTarget(a[i], b[i], t);
}

// Phases from 0.25 up to 0.75 run from phase_q1 to phase_q3, the others from phase_q3 on to
// phase_q1. With phase_q1 0.2 and phase_q3 0.7, x = 0.1 gives a = 0.85, f = 0.7, end = 1.2 and a
// result of 1.05.
float WalkPhaseToClipTime(float x, const CMAnimNodeBiped::t_walk_source& source, int mirrored)
{
    float a = (mirrored ? 1.0f - x : x) - 0.25f;
    float start, end, f;
    if (a >= 0.0f && a < 0.5f) {
        start = source.phase_q1;
        end = source.phase_q3;
        f = 2.0f * a;
    } else {
        if (a < 0.0f)
            a += 1.0f;
        start = source.phase_q3;
        end = source.phase_q1;
        f = 2.0f * (a - 0.5f);
    }
    if (end <= start)
        end += 1.0f;
    return start + f * (end - start);
}

int PushPoseCopy(const CManimBuffer::t_frame& source, CManimBuffer::t_frame* out)
{
    if (!source.PushFrame(out, 0))
        return 0;
    std::copy(source.poses, source.poses + source.count, out->poses);
    return 1;
}
