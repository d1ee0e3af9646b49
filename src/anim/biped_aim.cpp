// The biped's upper body: the weapon aim and the look-at as angles for the
// spine with a look vector for the head, the head turned towards it, and both
// arms holding the weapon of the instance's style (with its recoil).
#include "anim/biped_aim.h"
#include "anim/biped.h"
#include "anim/biped_blend.h"
#include "anim/biped_math.h"

#include "foundation/math/heading.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kQuarterPi = 0.78539816f;
// 3π, or 540 degrees, per unit of m_dt: an m_dt of 0.02 allows a step of about 0.19 radians. Both
// the weapon aim and the look-at use it.
constexpr float kMaxYawRate = 9.424778f;
const Vec3 kUp(0.0f, 1.0f, 0.0f);

// LOOK_START has no case in UpdateLookAt; the default branch turns it straight into LOOK_ON or
// LOOK_OFF without a fade.
enum : int32_t { LOOK_START = 0, LOOK_ON = 12, LOOK_OFF = 13, LOOK_STOPPING = 14, LOOK_STARTING = 15 };

// A grip transform from its first three rows.
Matrix44 Grip(const float (&rows)[12])
{
    Matrix44 m;
    std::copy(rows, rows + 12, m.m);
    m.m[15] = 1.0f;
    return m;
}

// Weapon grips: the weapon in the right hand, in the left hand (style 4), and the left hand on the
// weapon for styles 1 (aiming, not aiming), 2, 5 and 6.
const Matrix44 G_R = Grip({-0.05176018f, -0.08433f, 0.9950948f, 1.45038f, -0.02862921f, 0.99614f, 0.08292531f,
                           0.73571f, -0.9982536f, -0.0242f, -0.05396852f, 0.33357f});
// Like G_R, this takes a hand to its weapon, so SolveArms applies its inverse to get the left hand
// from the second weapon.
const Matrix44 G_R4 = Grip({-0.00868f, -0.08319f, 0.9965f, 1.46747f, 0.0126f, -0.99646f, -0.08307f, -0.24918f,
                            0.99988f, 0.01184f, 0.0097f, 0.27907f});
// The G_L grips run the other way from G_R: weapon times grip gives the left hand directly, with
// no inverse.
const Matrix44 G_L1a = Grip({0.791055f, 0.591188f, -0.157174f, -0.411982f, 0.270823f, -0.108076f, 0.956534f,
                             -0.576735f, 0.54851f, -0.799241f, -0.245595f, 1.831521f});
const Matrix44 G_L1b = Grip({0.737708f, 0.591428f, 0.325561f, -0.805389f, -0.328968f, -0.106193f, 0.938348f,
                             0.047993f, 0.58954f, -0.799331f, 0.116218f, 1.320123f});
const Matrix44 G_L2 = Grip({0.727302f, 0.615095f, 0.304424f, -0.643784f, -0.315729f, -0.093967f, 0.944171f,
                            -0.192788f, 0.609371f, -0.782818f, 0.125869f, 2.689724f});
const Matrix44 G_L5 = Grip({0.675713f, 0.699837f, 0.231397f, -0.522215f, 0.077771f, -0.379885f, 0.921739f,
                            -1.206655f, 0.732989f, -0.604833f, -0.311122f, -1.066396f});
const Matrix44 G_L6 = Grip({0.419296f, -0.897191f, 0.135477f, 0.19089f, 0.217471f, -0.045611f, -0.974679f,
                            2.079756f, 0.881308f, 0.438281f, 0.175722f, 3.76433f});

// The heading of a point: SignedAcos of its normalised (z, -x); 0 within min_length of the axis.
float Heading(const Vec3& p, float min_length)
{
    // Heading 0 lies along +z. The length test also prevents a division by zero for a point on the
    // vertical axis, even when min_length is 0.
    const float length = std::sqrt(p.x * p.x + p.z * p.z);
    return length > min_length ? SignedAcos(p.z / length, -p.x / length) : 0.0f;
}

// The point turned about the vertical axis so that its heading falls by the angle.
Vec3 TurnHeadingBack(const Vec3& p, float angle)
{
    // Height and horizontal distance stay the same. Turning (0, y, 1) by π/2 gives (1, y, 0),
    // whose heading is -π/2.
    const float c = std::cos(angle), s = std::sin(angle);
    return Vec3(p.x * c + p.z * s, p.y, p.z * c - p.x * s);
}

// The pitch of the target seen from the point.
float Pitch(const Vec3& target, const Vec3& from)
{
    // Positive when the target is higher: 3 units up at a distance of 6 gives 30 degrees.
    // Coinciding points give 0.
    const float distance = Vec3Length(Vec3Sub(target, from));
    return distance > 1e-6f ? std::asin(std::clamp((target.y - from.y) / distance, -1.0f, 1.0f)) : 0.0f;
}

Vec3 NormalizedOr(const Vec3& v, const Vec3& fallback)
{
    const float length = Vec3Length(v);
    return length > 1e-6f ? Vec3Scale(v, 1.0f / length) : fallback;
}

Matrix44 Inverse(Matrix44 m)
{
    Matrix44 out;
    Mat44InverseAffine(m, out);
    return out;
}

} // namespace

// Limits for the target's yaw relative to the shoulders, in radians: -90 to 150 degrees for rifle
// styles, 162 either way for the other styles from 3 to 5, and a half turn either way for the
// rest. The rifle test comes first and so takes precedence.
void GetAimYawLimits(int style, float* low, float* high)
{
    if (IsRifleStyle(style)) {
        *low = -kBipedPi / 2;
        *high = 2.618f;
    } else if (style >= 3 && style <= 5) {
        *low = -2.827433f;
        *high = 2.827433f;
    } else {
        *low = -kBipedPi;
        *high = kBipedPi;
    }
}

// Shortens an arm's reach when it aims across the body. SolveArms passes the arm's own shoulder,
// the other shoulder and the aim direction. Aiming outwards or square to the shoulder line gives
// 1; a cosine of -0.5 gives 0.95 and -1 gives 0.9, so there is no jump at 0.
float BackAimFactor(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 d = Vec3Sub(a, b);
    const float ld = Vec3Length(d), lc = Vec3Length(c);
    if (ld < 1e-6f || lc < 1e-6f)
        return 1.0f;
    const float cosine = Vec3Dot(d, c) / (ld * lc);
    return cosine >= 0.0f ? 1.0f : 0.9f + 0.100000024f * (cosine + 1.0f);
}

// Builds a rotation whose z is exactly f and whose y is as near u as that allows; the translation
// is 0. Zero-length inputs fall back to +z and to the vertical.
Matrix44 MatrixFromDirection(const Vec3& f, const Vec3& u)
{
    const Vec3 z = NormalizedOr(f, Vec3(0.0f, 0.0f, 1.0f));
    Vec3 y = NormalizedOr(u, kUp);
    // With z along y the cross product below would vanish, so a horizontal axis z does not mainly
    // follow stands in. A straight-up f with a vertical u uses +x.
    if (std::fabs(Vec3Dot(z, y)) >= 0.9999f)
        y = std::fabs(z.x) > std::fabs(z.z) ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 x = Vec3GetNormalized(Vec3Cross(y, z));
    y = Vec3Cross(z, x);
    Matrix44 m;
    m.SetIdentity();
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
    return m;
}

// v is a direction from the matrix's origin, not a point. Its yaw and pitch are measured in the
// matrix's own axes, so the turns multiply on the right; the translation is put back afterwards.
void AimMatrixAt(Matrix44& m, const Vec3& v)
{
    const Vec3 local = BipedToFrame(m, v);
    const float yaw = std::atan2(local.x, local.z);
    // The y is negated because a right-handed turn about x takes z towards -y.
    const float pitch = std::atan2(-local.y, std::sqrt(local.x * local.x + local.z * local.z));
    const Vec3 at = m.GetTranslation();
    // Right-handed turns: the yaw about the local y, then the pitch about the turned x.
    m = m.Multiply(BipedRotation(kUp, -yaw)).Multiply(BipedRotation(Vec3(1.0f, 0.0f, 0.0f), -pitch));
    m.SetTranslation(at);
}

// Only the direction of x is kept. y loses its part along x, and z is rebuilt from both; the
// translation is untouched.
void Mat44OrthonormalizeKeepX(Matrix44& m)
{
    const Vec3 x = NormalizedOr(m.GetAxisX(), Vec3(1.0f, 0.0f, 0.0f));
    Vec3 y = m.GetAxisY();
    y = NormalizedOr(Vec3Sub(y, Vec3Scale(x, Vec3Dot(x, y))), kUp);
    const Vec3 z = Vec3Cross(x, y);
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
}

// Splits the aim between spine and arms: angles receives the spine's yaw and pitch, and SolveArms
// later points the weapon at m_aim_target, which this method may turn. Returns 1 if the spine
// angles apply. Style 0 returns 0 but still fills the look vector.
int CMAnimNodeBiped::UpdateWeaponAim(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, float* angles, Vec3* look,
                                     float* head_share)
{
    angles[0] = angles[1] = angles[2] = 0.0f;
    *look = Vec3();
    *head_share = 0.0f;
    const int style = ctx.m_weapon_style;
    const Vec3 target = ctx.m_aim_target;
    const float g = Heading(target, 0.0f);
    Matrix44 left, right, head;
    GetAccumulatedNode(BIPED_L_UPPERARM, frame, &left);
    GetAccumulatedNode(BIPED_R_UPPERARM, frame, &right);
    const float sx = right.m[3] - left.m[3], sz = right.m[11] - left.m[11];
    const float shoulder_length = std::sqrt(sx * sx + sz * sz);
    // The horizontal line from left to right shoulder gives the heading the chest faces, in the
    // same measure as Heading, so the two can be subtracted.
    ctx.m_shoulder_yaw = shoulder_length > 0.0f ? SignedAcos(sx / shoulder_length, sz / shoulder_length) : 0.0f;
    // Brings the shoulder yaw within half a turn of the target's. With g 3.0 and a shoulder yaw of
    // -3.0 it becomes 3.28, and the difference is -0.28 rather than 6.
    if (g - ctx.m_shoulder_yaw > kBipedPi)
        ctx.m_shoulder_yaw += 2.0f * kBipedPi;
    else if (g - ctx.m_shoulder_yaw < -kBipedPi)
        ctx.m_shoulder_yaw -= 2.0f * kBipedPi;
    float v = g - ctx.m_shoulder_yaw;

    // Keeps the aim from flipping sides when the target is almost straight behind. If the last
    // side was negative, a v of 3.1 becomes -3.18 and is then held at the lower limit, instead of
    // swinging the body round the other way.
    if (ctx.m_aim_side == 1 && v > 2.984513f)
        v -= 2.0f * kBipedPi;
    else if (ctx.m_aim_side == 2 && v < -2.984513f)
        v += 2.0f * kBipedPi;
    ctx.m_aim_side = v < 0.0f ? 1 : 2;

    float low, high;
    GetAimYawLimits(style, &low, &high);
    const float held = std::clamp(v, low, high);
    // Collects what the limits, and below the rate limit, take off the yaw. For a rifle at 3.0 the
    // hold is 2.618; if the last yaw was 2.5 and the step 0.094, the result is 2.594 and the
    // overshoot 0.406.
    float overshoot = v - held;
    v = held;
    if (!(ctx.m_flags & CMAnimBipedCtx::kPlayer)) {
        // With no previous yaw the first one is taken at once, unlimited.
        if (ctx.m_aim_yaw_prev != kBipedUnset) {
            const float step = kMaxYawRate * std::max(ctx.m_dt, 0.0f);
            const float moved = ctx.m_aim_yaw_prev + std::clamp(v - ctx.m_aim_yaw_prev, -step, step);
            overshoot += v - moved;
            v = moved;
        }
        ctx.m_aim_yaw_new = v;
        // Turns the stored target to the yaw actually reached, so the arms aim where the spine can
        // follow. The local copy stays unturned and serves the pitch and look below.
        if (overshoot != 0.0f)
            ctx.m_aim_target = TurnHeadingBack(ctx.m_aim_target, overshoot);
    }

    // A negative y means the reference has not been measured. Once SolveArms has run it holds the
    // clavicle position from that call.
    if (ctx.m_shoulder_ref.y < 0.0f) {
        Matrix44 clavicle;
        GetAccumulatedNode(BIPED_R_CLAVICLE, frame, &clavicle);
        ctx.m_shoulder_ref = clavicle.GetTranslation();
    }
    const float p = Pitch(target, ctx.m_shoulder_ref);
    // The player's head is measured on each call; for others the stored position is kept until it
    // is reset to unset.
    if (ctx.m_head_pos.y == kBipedUnset || (ctx.m_flags & CMAnimBipedCtx::kPlayer)) {
        GetAccumulatedNode(BIPED_HEAD, frame, &head);
        ctx.m_head_pos = head.GetTranslation();
    }
    const Vec3 to_target = Vec3Sub(target, ctx.m_head_pos);
    // Each style gives the spine only part of the aim, and the arms make up the rest. For style 1
    // a target 45 degrees round from the shoulders needs no spine yaw, and the spine takes the
    // whole pitch; the other styles give it between a tenth and a half. angles[2] stays 0.
    switch (style) {
    case 0:
        *look = to_target;
        return 0;
    case 1:
        angles[0] = v - kQuarterPi;
        angles[1] = -p;
        break;
    case 2:
    case 6:
        angles[0] = v - kQuarterPi;
        angles[1] = -0.5f * p;
        break;
    case 3:
        // Even at v 0 the spine is turned by 45 degrees here, and it follows just 70 percent of
        // the yaw.
        angles[0] = 0.7f * v + kQuarterPi;
        angles[1] = -0.1f * p;
        break;
    case 4:
        angles[0] = 0.7f * v;
        angles[1] = -0.1f * p;
        break;
    case 5:
        angles[0] = v - 0.47123894f;
        angles[1] = -0.2f * p;
        break;
    default:
        return 0;
    }
    *look = to_target;
    *head_share = 1.0f;
    return 1;
}

// Runs the look-at's on/off fade, then limits the yaw's speed and shares the turn between spine
// and head. Returns 0 only when fully off; weight is the linear fade, while the angles and head
// share use a smoothed one.
int CMAnimNodeBiped::UpdateLookAt(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, float* angles, Vec3* look,
                                  float* head_share, float* weight)
{
    angles[0] = angles[1] = angles[2] = 0.0f;
    *look = Vec3();
    *head_share = 0.0f;
    *weight = 0.0f;
    const float t = ctx.m_time;
    const auto open = [&ctx, t](int32_t state) {
        ctx.m_look_state = state;
        ctx.m_look_start = t;
        ctx.m_look_end = t + ctx.m_look_blend;
    };
    // Reverses a fade midway without a jump by reflecting its window about the current time. A
    // fade from 10 to 11 reversed at 10.25 becomes 9.5 to 10.5: the stopping weight was 0.75, and
    // the starting weight is 0.75 too.
    const auto mirror = [&ctx, t](int32_t state) {
        const float s = ctx.m_look_start, e = ctx.m_look_end;
        ctx.m_look_start = t - (e - t);
        ctx.m_look_end = t + (t - s);
        ctx.m_look_state = state;
    };
    // At most one transition happens per call. In the two fading states a time before the window's
    // start, as after the clock jumps back, returns to the state the fade came from.
    switch (ctx.m_look_state) {
    case LOOK_ON:
        if (!ctx.m_look_on)
            open(LOOK_STOPPING);
        break;
    case LOOK_OFF:
        if (ctx.m_look_on)
            open(LOOK_STARTING);
        break;
    case LOOK_STOPPING:
        if (t > ctx.m_look_end)
            ctx.m_look_state = LOOK_OFF;
        else if (t < ctx.m_look_start)
            ctx.m_look_state = LOOK_ON;
        else if (ctx.m_look_on)
            mirror(LOOK_STARTING);
        break;
    case LOOK_STARTING:
        if (t > ctx.m_look_end)
            ctx.m_look_state = LOOK_ON;
        else if (t < ctx.m_look_start)
            ctx.m_look_state = LOOK_OFF;
        else if (!ctx.m_look_on)
            mirror(LOOK_STOPPING);
        break;
    default:
        ctx.m_look_state = ctx.m_look_on ? LOOK_ON : LOOK_OFF;
        break;
    }
    if (ctx.m_look_state == LOOK_OFF) {
        // Forgetting the yaw lets the next look-at begin at its target's heading instead of being
        // rate-limited from an old one.
        ctx.m_look_yaw_prev = kBipedUnset;
        return 0;
    }
    const float span = ctx.m_look_end - ctx.m_look_start;
    // A blend time of 0 gives an empty window, which counts as finished rather than dividing by
    // zero.
    const float f = span > 0.0f ? std::clamp((t - ctx.m_look_start) / span, 0.0f, 1.0f) : 1.0f;
    float w = 1.0f, h = 1.0f;
    if (ctx.m_look_state == LOOK_STOPPING) {
        w = 1.0f - f;
        h = BipedSmoothstep(1.0f - f);
    } else if (ctx.m_look_state == LOOK_STARTING) {
        w = f;
        h = BipedSmoothstep(f);
    }

    float yaw = Heading(ctx.m_look_target, 0.001f);
    if (ctx.m_dt > 0.0f && ctx.m_look_yaw_prev != kBipedUnset) {
        const float step = kMaxYawRate * ctx.m_dt;
        const float moved = ctx.m_look_yaw_prev + std::clamp(yaw - ctx.m_look_yaw_prev, -step, step);
        // The stored target is turned along with the limited yaw, so the pitch and look vector
        // below agree with it.
        ctx.m_look_target = TurnHeadingBack(ctx.m_look_target, yaw - moved);
        yaw = moved;
    }
    ctx.m_look_yaw_new = yaw;
    if (ctx.m_head_pos.y == kBipedUnset) {
        Matrix44 head;
        GetAccumulatedNode(BIPED_HEAD, frame, &head);
        ctx.m_head_pos = head.GetTranslation();
    }
    const float p = Pitch(ctx.m_look_target, ctx.m_head_pos);
    // The first weight is the spine's share; the other two settle how much of the turn the head
    // takes. Nearly zero weights count as equal.
    float a = ctx.m_look_weights[0], b = ctx.m_look_weights[1], c = ctx.m_look_weights[2];
    if (a * a + b * b + c * c < 0.001f) {
        a = b = c = 0.33f;
    } else {
        // Scales the weights to a sum of 1. Weights of 2, 1 and 1 become 0.5, 0.25 and 0.25: the
        // spine takes half the yaw, and the head share is h times 0.5. If only the first is set,
        // the share falls back to h / 2.
        const float sum = a + b + c;
        a /= sum;
        b /= sum;
        c /= sum;
    }
    angles[0] = a * yaw * h;
    angles[1] = -a * p * h;
    *look = Vec3Sub(ctx.m_look_target, ctx.m_head_pos);
    *head_share = c + b > 0.0f ? h * b / (c + b) : h / 2.0f;
    *weight = w;
    return 1;
}

// Turns the head's key towards the look direction by the given share, where 1 faces it fully. The
// angles are measured in the head's own axes after the spine's changes to the frame, so the turns
// multiply on the right.
void CMAnimNodeBiped::TurnHead(CMAnimBipedCtx&, t_pose& pose, const Vec3& look, float share)
{
    CMAnimBonePose* key = KeyOf(*pose.frame, BIPED_HEAD);
    if (!key)
        return;
    Matrix44 head;
    GetAccumulatedNode(BIPED_HEAD, *pose.frame, &head);
    const Vec3 v = BipedToFrame(head, look);
    // A direction along the head's x axis leaves the pitch undefined, so the head is left alone,
    // as it is for a zero look vector.
    const float length = Vec3Length(v), length_yz = std::sqrt(v.y * v.y + v.z * v.z);
    if (length < 1e-4f || length_yz < 1e-4f)
        return;
    // The pitch about x comes first and brings z level with v in the yz plane; the yaw then covers
    // what remains towards x. A local direction of (1, 0, 1) has pitch 0 and yaw 45 degrees, or
    // 22.5 at share 0.5.
    const float pitch = SignedAcos(v.z / length_yz, v.y / length_yz);
    const float yaw = std::asin(std::clamp(v.x / length, -1.0f, 1.0f));
    BipedSetKeyRotation(*key, BipedKeyMatrix(*key)
                                  .Multiply(BipedRotation(Vec3(1.0f, 0.0f, 0.0f), share * pitch))
                                  .Multiply(BipedRotation(Vec3(0.0f, -1.0f, 0.0f), share * yaw)));
}

// Places the weapon for the style and solves the arms to hold it. When aiming, the weapon is built
// first, usually from the target, and the hands follow from the grips. When not aiming, styles 1,
// 2 and 6 only bring the left hand to the weapon the animated right hand carries; the remaining
// styles change neither arm.
void CMAnimNodeBiped::SolveArms(int aiming, CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, float walk_weight)
{
    // Filled just for the roles listed below, before the frame is changed; other entries must not
    // be read, and the values are not refreshed after a solve.
    Matrix44 m[BIPED_ROLE_COUNT];
    for (int role : {BIPED_PELVIS, BIPED_SPINE, BIPED_SPINE2, BIPED_HEAD, BIPED_L_UPPERARM, BIPED_L_FOREARM,
                     BIPED_L_HAND, BIPED_R_CLAVICLE, BIPED_R_UPPERARM, BIPED_R_FOREARM, BIPED_R_HAND})
        GetAccumulatedNode(role, frame, &m[role]);
    const auto P = [&m](int role) { return m[role].GetTranslation(); };
    // The leg solver serves the arms too: hand, forearm and upper arm take the places of the leg's
    // joints, and the hint says which way the elbow bends.
    const auto solve_right = [&](const Matrix44& target, const Vec3& hint) {
        SolveLeg(frame, BIPED_R_HAND, BIPED_R_FOREARM, BIPED_R_UPPERARM, target, hint, 1, -1, 0.0f);
    };
    const auto solve_left = [&](const Matrix44& target, const Vec3& hint) {
        SolveLeg(frame, BIPED_L_HAND, BIPED_L_FOREARM, BIPED_L_UPPERARM, target, hint, 1, -1, 0.0f);
    };
    const Vec3 A = ctx.m_aim_target, O = ctx.m_aim_offset;
    const int style = ctx.m_weapon_style;
    const bool player = (ctx.m_flags & CMAnimBipedCtx::kPlayer) != 0;

    // Kept for UpdateWeaponAim, which measures its pitch from here.
    ctx.m_shoulder_ref = P(BIPED_R_CLAVICLE);
    t_path_entry path[kPathCapacity];
    Vec3 n(0.0f, 0.0f, 1.0f);
    if (AccumulatePath(BIPED_L_HAND, frame, path, kPathCapacity) > 0) {
        const Vec3 a = Vec3Sub(P(BIPED_L_UPPERARM), P(BIPED_L_FOREARM));
        const Vec3 b = Vec3Sub(P(BIPED_L_UPPERARM), P(BIPED_L_HAND));
        // The double cross product is square to the line from shoulder to hand and points to the
        // side the elbow is on, so the left arm keeps its present bend when the right hand's
        // animation leads.
        n = Vec3Cross(b, Vec3Cross(b, a));
        // A straight arm has no elbow side: rounding noise is no direction to bend the elbow to.
        if (!(Vec3Length(n) > 1e-4f * Vec3LengthSq(b) * Vec3Length(a)))
            n = Vec3();
    }
    // u is the weapon's up direction and also the way recoil lifts the muzzle. For style 3 it
    // tilts from vertical towards (-1, 1, 0) with the mean of crouch and walk weight, so full
    // crouch at full walk tilts it completely.
    Vec3 u = m[BIPED_SPINE2].GetAxisX();
    if (style == 1)
        u = m[BIPED_PELVIS].GetAxisX();
    else if (style == 2 || style == 6)
        u = m[BIPED_SPINE].GetAxisX();
    else if (style == 3)
        u = Vec3SlerpWithLength(kUp, Vec3(-1.0f, 1.0f, 0.0f), (ctx.m_crouch + walk_weight) / 2.0f);
    else if (style == 4)
        u = Vec3SlerpWithLength(kUp, m[BIPED_PELVIS].GetAxisX(), walk_weight);

    float recoil[3];
    CollectRecoil(ctx, frame, recoil);
    // Style 4 uses the first value for the right weapon and the second for the left; the other
    // aiming branches use the third.
    const float R0 = recoil[0], R1 = recoil[1], Rb = recoil[2];
    // G_R takes the right hand to the weapon, so a wanted weapon transform times this inverse is
    // the hand transform to solve for.
    const Matrix44 G_R_inv = Inverse(G_R);
    // Keeps the weapon's origin at least half a unit in front of the head along the weapon's x.
    const auto clear_head = [&](const Matrix44& w, Vec3& o) {
        const float h = Vec3Dot(Vec3Sub(o, P(BIPED_HEAD)), w.GetAxisX());
        if (h < 0.5f)
            o = Vec3Add(o, Vec3Scale(w.GetAxisX(), 0.5f - h));
    };
    const auto neg = [](const Vec3& v) { return Vec3Scale(v, -1.0f); };
    const auto arm_length = [&](int upper, int fore, int hand) {
        return Vec3Length(Vec3Sub(P(upper), P(fore))) + Vec3Length(Vec3Sub(P(fore), P(hand)));
    };

    if (style == 1 && aiming) {
        // The weapon hangs from a point fixed to the right clavicle, so it moves with the
        // shoulder. Recoil lifts its direction along u and shortens the 4 units it stands out.
        const Vec3 at = m[BIPED_R_CLAVICLE].TransformPoint(Vec3(1.8f, 0.0f, -0.3f));
        const Vec3 d = Vec3Sub(A, at);
        Vec3 f = Vec3Length(d) < 0.0001f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3GetNormalized(d);
        f = Vec3Add(f, Vec3Scale(u, 0.1f * Rb));
        Matrix44 w = MatrixFromDirection(f, u);
        Vec3 o = Vec3Add(Vec3Add(at, Vec3Scale(w.GetAxisZ(), 4.0f - Rb)), Vec3Scale(w.GetAxisY(), 0.5f));
        o = Vec3Add(o, O);
        clear_head(w, o);
        w.SetTranslation(o);
        solve_right(w.Multiply(G_R_inv), Vec3Sub(w.GetAxisX(), w.GetAxisY()));
        solve_left(w.Multiply(G_L1a), neg(Vec3Add(w.GetAxisX(), w.GetAxisY())));
    } else if (style == 1) {
        solve_left(m[BIPED_R_HAND].Multiply(G_R).Multiply(G_L1b), n);
    } else if (style == 2 || style == 6) {
        const Matrix44& grip = style == 2 ? G_L2 : G_L6;
        if (aiming && !(ctx.m_flags & CMAnimBipedCtx::kAimRightHand)) {
            // The anchor lies half a shoulder width from the upper chest towards the right, and a
            // quarter width out, square to the shoulder line.
            const Vec3 d = Vec3Sub(P(BIPED_R_UPPERARM), P(BIPED_L_UPPERARM));
            const Vec3 anchor =
                Vec3Add(Vec3Add(P(BIPED_SPINE2), Vec3Scale(d, 0.5f)), Vec3Scale(Vec3Cross(d, kUp), 0.25f));
            Matrix44 w = MatrixFromDirection(Vec3Sub(A, anchor), u);
            // The weapon stands 4 units out, 2 for the player, and recoil takes off twice its
            // value. Crouching moves it further out and down.
            Vec3 o = Vec3Add(anchor, Vec3Scale(w.GetAxisZ(), 4.0f - 2.0f * Rb - (player ? 2.0f : 0.0f)));
            o = Vec3Add(o, Vec3Sub(Vec3Scale(w.GetAxisZ(), 0.5f * ctx.m_crouch),
                                   Vec3Scale(w.GetAxisY(), 0.9f * ctx.m_crouch)));
            // The recoil turn is about the weapon's own x, so the x axis clear_head pushes along
            // is unaffected.
            w = w.Multiply(BipedRotation(Vec3(-1.0f, 0.0f, 0.0f), Rb / 2.0f));
            clear_head(w, o);
            o = Vec3Add(o, O);
            w.SetTranslation(o);
            solve_right(w.Multiply(G_R_inv), neg(w.GetAxisZ()));
            solve_left(w.Multiply(grip), neg(Vec3Add(w.GetAxisX(), w.GetAxisY())));
        } else {
            Matrix44 w = m[BIPED_R_HAND].Multiply(G_R);
            // Only the kAimRightHand case of aiming reaches this with a key; otherwise the right
            // hand stays as animated.
            CMAnimBonePose* hand = aiming ? KeyOf(frame, BIPED_R_HAND) : nullptr;
            if (hand) {
                AimMatrixAt(w, Vec3Sub(A, P(BIPED_R_HAND)));
                Matrix44 h = w.Multiply(G_R_inv);
                // Turning the weapon about its own origin would carry the hand away, so the hand
                // is put back at its old position and only its rotation changes. The weapon is
                // then rebuilt from the hand.
                h.SetTranslation(P(BIPED_R_HAND));
                Matrix44 hand_tm, parent;
                GetAccumulatedNode(BIPED_R_HAND, frame, &hand_tm, &parent);
                // The key is relative to the parent bone, so the parent's transform is divided out
                // of the wanted one.
                BipedSetKeyRotation(*hand, BipedRigidInverse(parent).Multiply(h));
                w = h.Multiply(G_R);
            }
            solve_left(w.Multiply(grip), n);
        }
    } else if (style == 3 && aiming) {
        Vec3 q0 = P(BIPED_HEAD);
        if (player)
            q0 = Vec3Sub(Vec3Sub(q0, m[BIPED_HEAD].GetAxisY()), m[BIPED_HEAD].GetAxisX());
        // Style 3 sights along the line from the target through the head. D points back from the
        // target, and Q lies 100 units from the head towards it, as the start of the ray searched
        // below.
        const Vec3 D = NormalizedOr(Vec3Sub(q0, A), Vec3(0.0f, 0.0f, -1.0f));
        const Vec3 Q = Vec3Sub(q0, Vec3Scale(D, 100.0f));
        if (player)
            if (CMAnimBonePose* clavicle = KeyOf(frame, BIPED_R_CLAVICLE))
                BipedSetKeyRotation(*clavicle,
                                    BipedRotation(Vec3(0.0f, 0.0f, 1.0f), (1.0f - D.y) * 0.17453294f)
                                        .Multiply(BipedKeyMatrix(*clavicle)));
        const float L = arm_length(BIPED_R_UPPERARM, BIPED_R_FOREARM, BIPED_R_HAND) + Vec3Length(G_R.GetTranslation());
        const float c = player ? 1.0f : BackAimFactor(P(BIPED_R_UPPERARM), P(BIPED_L_UPPERARM), neg(D));
        // The reach is kept slightly under the straight arm plus grip, so the elbow retains some
        // bend.
        const float rho = player ? 0.97f * L : 0.98f * L * c;
        const Vec3 rel = Vec3Sub(Q, P(BIPED_R_UPPERARM));
        // Finds where the sight line Q + kD meets a sphere of radius rho around the right
        // shoulder, as a quadratic in k. If the shoulder lay on the line at the head and rho were
        // 5, b would be -100, s 25 and k 95: the weapon sits 5 units in front.
        const float e = Vec3Dot(D, D), b = Vec3Dot(D, rel), g = Vec3Dot(rel, rel) - rho * rho;
        const float s = b * b - g * e;
        // Stays negative if the line misses the sphere. The nearer root is preferred as the point
        // furthest out towards the target; the other serves only if that one lies behind Q.
        float k = -1.0f;
        if (e > 0.00001f && s >= -0.00001f) {
            if (s < 0.00001f) {
                k = -b / e;
            } else {
                k = (-b - std::sqrt(s)) / e;
                if (k < 0.0f)
                    k = (std::sqrt(s) - b) / e;
            }
        }
        Vec3 f, o;
        if (k >= 0.0f) {
            // The barrel follows the sight line, lifted by recoil, and the weapon is pushed back
            // along it by the same recoil value.
            f = NormalizedOr(Vec3Add(neg(D), Vec3Scale(u, 0.3f * Rb)), neg(D));
            o = Vec3Sub(Vec3Add(Q, Vec3Scale(D, k)), Vec3Scale(f, Rb));
        } else {
            // With no meeting point the weapon points from the shoulder to the target and is
            // placed along the hand's present z axis.
            f = NormalizedOr(Vec3Add(Vec3Sub(A, P(BIPED_R_UPPERARM)), Vec3Scale(u, 0.3f * Rb)), neg(D));
            o = Vec3Add(P(BIPED_R_UPPERARM), Vec3Scale(m[BIPED_R_HAND].GetAxisZ(), L + 1.0f));
        }
        Matrix44 w = MatrixFromDirection(f, u);
        // Aiming across the body shifts the weapon sideways and down by up to 0.1; for the player
        // c is 1 and nothing moves.
        o = Vec3Add(Vec3Add(o, O), Vec3Scale(Vec3Sub(w.GetAxisX(), w.GetAxisY()), 1.0f - c));
        w.SetTranslation(o);
        solve_right(w.Multiply(G_R_inv), Vec3Sub(w.GetAxisX(), w.GetAxisY()));
    } else if (style == 4 && aiming) {
        // Style 4 holds one weapon in each hand. Each is aimed from its own shoulder, with its own
        // recoil and reach, so the two directions converge on the target.
        const Vec3 e = NormalizedOr(Vec3Sub(A, P(BIPED_R_UPPERARM)), Vec3(0.0f, 0.0f, 1.0f));
        const float rho = 0.95f *
                          (arm_length(BIPED_R_UPPERARM, BIPED_R_FOREARM, BIPED_R_HAND) +
                           Vec3Length(G_R.GetTranslation())) *
                          BackAimFactor(P(BIPED_R_UPPERARM), P(BIPED_L_UPPERARM), e);
        Matrix44 w = MatrixFromDirection(Vec3Add(e, Vec3Scale(u, 0.15f * R0)), u);
        w.SetTranslation(Vec3Add(Vec3Add(P(BIPED_R_UPPERARM), Vec3Scale(w.GetAxisZ(), rho)), O));
        solve_right(w.Multiply(G_R_inv), Vec3Sub(w.GetAxisX(), w.GetAxisY()));

        const Vec3 e2 = NormalizedOr(Vec3Sub(A, P(BIPED_L_UPPERARM)), Vec3(0.0f, 0.0f, 1.0f));
        // The shoulders are swapped against the right arm's call, so crossing the body shortens
        // this arm for targets on the opposite side.
        const float rho2 = (arm_length(BIPED_L_UPPERARM, BIPED_L_FOREARM, BIPED_L_HAND) +
                            0.95f * Vec3Length(G_R4.GetTranslation())) *
                           BackAimFactor(P(BIPED_L_UPPERARM), P(BIPED_R_UPPERARM), e2);
        Matrix44 w2 = MatrixFromDirection(Vec3Add(e2, Vec3Scale(u, 0.15f * R1)), u);
        w2.SetTranslation(Vec3Add(Vec3Add(P(BIPED_L_UPPERARM), Vec3Scale(w2.GetAxisZ(), rho2)), O));
        Matrix44 grip = G_R4;
        // The rounded grip constants are made orthonormal before the inverse is taken.
        Mat44OrthonormalizeKeepX(grip);
        solve_left(w2.Multiply(Inverse(grip)), neg(Vec3Add(w2.GetAxisX(), w2.GetAxisY())));
    } else if (style == 5 && aiming) {
        // Style 5 is carried from the right shoulder, one unit beyond the arm's length along the
        // barrel and one unit against its x axis; the left hand then takes its grip on the same
        // weapon.
        const float L = arm_length(BIPED_R_UPPERARM, BIPED_R_FOREARM, BIPED_R_HAND);
        Matrix44 w = MatrixFromDirection(
            Vec3Add(NormalizedOr(Vec3Sub(A, P(BIPED_R_UPPERARM)), Vec3(0.0f, 0.0f, 1.0f)), Vec3Scale(u, 0.3f * Rb)), u);
        w.SetTranslation(Vec3Add(
            Vec3Sub(Vec3Add(P(BIPED_R_UPPERARM), Vec3Scale(w.GetAxisZ(), L + 1.0f)), w.GetAxisX()), O));
        solve_right(w.Multiply(G_R_inv), Vec3Sub(w.GetAxisX(), w.GetAxisY()));
        solve_left(w.Multiply(G_L5), neg(Vec3Add(w.GetAxisX(), w.GetAxisY())));
    }
}
