// The two-bone knee solve of the biped's leg and arm chains.
#include "anim/biped.h"

#include "foundation/math/heading.h"

#include <cmath>

Vec3 SolveKneePosition(const Vec3& hip, const Vec3& target, const Vec3& knee_dir, float thigh_len, float shin_len)
{
    const Vec3 d = Vec3Sub(target, hip);
    const float dist = Vec3Length(d);
    // A target on the hip leaves no direction to bend in: the midpoint, like an unreachable one.
    const float e = dist > 0.0f ? (thigh_len * thigh_len + dist * dist - shin_len * shin_len) / (2.0f * dist) : 0.0f;
    if (dist <= 0.0f || thigh_len < e)
        return Vec3Scale(Vec3Add(hip, target), 0.5f);
    Vec3 n = Vec3Cross(d, Vec3Cross(d, knee_dir));
    // A knee direction along the hip-target line gives no bend plane: the knee stays on the line.
    const float n_len = Vec3Length(n);
    n = n_len > 0.0f ? Vec3DivScalar(n, n_len) : Vec3();
    const float h = e < -thigh_len ? 0.0f : std::sqrt(thigh_len * thigh_len - e * e);
    return Vec3Add(Vec3Add(hip, Vec3Scale(d, e / dist)), Vec3Scale(n, h));
}
