// The biped's post-processing: the locomotion pose record finished into the
// character's pose (root smoothing, aiming and look-at offsets, spine bending
// and twist, the root shift, the head, hits and recoil, the arms and the
// two-bone leg solve).
#include "anim/biped.h"
#include "anim/biped_math.h"

#include "foundation/math/approach.h"
#include "foundation/math/heading.h"
#include "foundation/perf/perf_monitor.h"

#include <algorithm>
#include <cmath>

namespace {

const Vec3 kUp(0.0f, 1.0f, 0.0f);

// The fixed share of m_spine_yaw of roles 0 to 8.
constexpr float kSpineYawWeights[9] = {0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.05f, 0.05f, 0.4f, 0.4f};

} // namespace

// Gives null when the role has no bone, the frame is too short or the key holds no value, so
// callers skip such roles. The pointer leads into the frame itself: a write through it shows in
// the next accumulated matrix.
CMAnimBonePose* CMAnimNodeBiped::KeyOf(CManimBuffer::t_frame& frame, int role) const
{
    const int bone = RoleBone(role);
    if (bone < 0 || bone >= frame.count || !(frame.poses[bone].flags & CMAnimBonePose::kValid))
        return nullptr;
    return &frame.poses[bone];
}

// Order matters here: bend and twist come before AlignRoot, which measures the finished spine's
// lean, and PlaceFeet comes last because the legs must be solved against the root's final place.
void CMAnimNodeBiped::PostProcess(float, CMAnimBipedCtx& ctx, t_pose& pose, int standing, int skip_arms,
                                  float walk_weight)
{
    CV_PERF_MONITOR("CMAnimNodeBiped_PostProcess", "Animation");
    CManimBuffer::t_frame& frame = *pose.frame;
    const float dt = std::fabs(ctx.m_dt);
    // Without the player flag, the root offset and bend approach the new pose from the last
    // frame's values. kBipedUnset marks a first frame, which takes the pose as it is.
    if (!(ctx.m_flags & CMAnimBipedCtx::kPlayer)) {
        Vec3& previous = ctx.m_prev_root_delta;
        if (previous.x != kBipedUnset)
            for (int i = 0; i < 3; ++i)
                pose.root_offset[i] = Approach(Vec3Get(previous, i), pose.root_offset[i], 20.0f, dt);
        if (ctx.m_prev_root_bend != kBipedUnset)
            pose.root_rot[1] = Approach(ctx.m_prev_root_bend, pose.root_rot[1], kBipedTwoPi, dt);
        // Stored before the 0.7 scaling and the aiming angles below, so neither feeds back into
        // the next frame's smoothing.
        previous = Vec3(pose.root_offset[0], pose.root_offset[1], pose.root_offset[2]);
        ctx.m_prev_root_bend = pose.root_rot[1];
    }

    float angles[3] = {}, look_angles[3] = {}, head_share = 0.0f, look_share = 0.0f, look_weight = 0.0f;
    Vec3 look, look_at;
    if (!standing) {
        pose.root_rot[1] *= 0.7f;
        UpdateWeaponAim(ctx, frame, angles, &look, &head_share);
        pose.root_rot[0] += angles[0];
        pose.root_rot[1] += angles[1];
        if (UpdateLookAt(ctx, frame, look_angles, &look_at, &look_share, &look_weight)) {
            // Look point and head share move from the weapon's aim to the look-at by the same
            // weight: shares 0.4 and 0.8 at weight 0.5 give 0.6.
            look = Vec3Add(look, Vec3Scale(Vec3Sub(look_at, look), look_weight));
            head_share += (look_share - head_share) * look_weight;
        }
        // Aiming and look-at add up, so their sum is held between -20 and 80 degrees (in radians)
        // before the spine takes it.
        pose.root_rot[1] = std::clamp(pose.root_rot[1], -0.34906587f, 1.3962635f);
    } else {
        UpdateLookAt(ctx, frame, look_angles, &look, &head_share, &look_weight);
        for (int i = 0; i < 3; ++i)
            pose.root_rot[i] += look_angles[i];
    }

    // The rate is the inverse of the blend time, 0.25 giving 4; times up to 0.001 take a fixed
    // rate instead of a division by nearly zero.
    const float rate = ctx.m_blend_time > 0.001f ? 1.0f / ctx.m_blend_time : 0.35f;
    const float goal = (ctx.m_flags & CMAnimBipedCtx::kWeightFalls) && walk_weight == 0.0f ? 0.0f : 1.0f;
    // A negative time step counts as zero here, whereas the root smoothing above uses its
    // magnitude.
    ctx.m_weight = std::clamp(Approach(ctx.m_weight, goal, rate, std::max(ctx.m_dt, 0.0f)), 0.0f, 1.0f);

    BendSpine(ctx, pose, walk_weight, ctx.m_weight);
    TwistSpine(ctx, pose, walk_weight, ctx.m_weight);
    AlignRoot(ctx, pose);
    if (head_share > 0.0f)
        TurnHead(ctx, pose, look, head_share);

    ApplyImpacts(ctx, frame, 1);
    if (!skip_arms)
        SolveArms(!standing, ctx, frame, walk_weight);
    ApplyImpacts(ctx, frame, 0);
    PlaceFeet(ctx, pose);
}

// Spreads a forward bend over the spine-to-head roles by a weight table. Bends below 0.0001,
// including negative ones, leave the keys untouched.
void CMAnimNodeBiped::BendSpine(CMAnimBipedCtx& ctx, t_pose& pose, float walk_weight, float weight)
{
    CManimBuffer::t_frame& frame = *pose.frame;
    const float bend = pose.root_rot[1] * weight;
    if (bend < 0.0001f)
        return;
    // The model's x axis, turned about the vertical by the body twist; TwistSpine hands the same
    // product to the head as its counterpart.
    const Vec3 axis = Mat34RotateVector(BipedRotation(kUp, -ctx.m_body_twist * walk_weight), Vec3(1.0f, 0.0f, 0.0f));
    const float* table = (ctx.m_flags & CMAnimBipedCtx::kPlayer) ? m_bend_y_player : m_bend_y;
    for (int role = BIPED_SPINE; role <= BIPED_HEAD; ++role) {
        CMAnimBonePose* key = KeyOf(frame, role);
        if (!key)
            continue;
        Matrix44 m, parent;
        // Accumulated afresh for each role because the turns below have already moved this parent.
        // The axis stays fixed in model space, so the shares add up along the chain.
        GetAccumulatedNode(role, frame, &m, &parent);
        BipedTurnKeyInParent(*key, Vec3GetNormalized(BipedToFrame(parent, axis)), -(table[role - BIPED_SPINE] * bend));
    }
    // Shares of the bend about axes in the parent's frame. A bend of 0.4 turns the left upper arm
    // by -0.2, the right by 0.2 and both forearms by -0.12.
    const struct {
        int role;
        Vec3 axis;
        float share;
    } kArms[] = {
        {BIPED_L_UPPERARM, Vec3(1.0f, 0.0f, 0.0f), -0.5f},
        {BIPED_L_FOREARM, Vec3(0.0f, 1.0f, 0.0f), -0.3f},
        {BIPED_R_UPPERARM, Vec3(1.0f, 0.0f, 0.0f), 0.5f},
        {BIPED_R_FOREARM, Vec3(0.0f, 1.0f, 0.0f), -0.3f},
    };
    for (const auto& arm : kArms)
        if (CMAnimBonePose* key = KeyOf(frame, arm.role))
            BipedTurnKeyInParent(*key, arm.axis, arm.share * bend);
}

// Shared by TwistSpine and TwistForTurn. x is spread by m_bend_xz and spine_yaw by the fixed
// weights, from the root up to last_role, and then the legs' targets follow x alone.
void CMAnimNodeBiped::Twist(t_pose& pose, float x, float spine_yaw, float weight, int last_role, float head_turn)
{
    CManimBuffer::t_frame& frame = *pose.frame;
    if (CMAnimBonePose* key = KeyOf(frame, BIPED_ROOT)) {
        Matrix44 m, parent;
        GetAccumulatedNode(BIPED_ROOT, frame, &m, &parent);
        const Matrix44 turned = BipedRotation(Vec3GetNormalized(m.GetAxisY()), m_bend_xz[0] * x + 0.02f * spine_yaw);
        // The turn is made in model space about the root's own y axis, then brought back under its
        // parent. Only the rotation is written, so the root stays where it was.
        BipedSetKeyRotation(*key, BipedRigidInverse(parent).Multiply(turned.Multiply(m)));
    }
    for (int role = BIPED_PELVIS; role <= last_role; ++role) {
        CMAnimBonePose* key = KeyOf(frame, role);
        if (!key)
            continue;
        const float angle = (kSpineYawWeights[role] * spine_yaw + m_bend_xz[role] * x) * weight;
        Matrix44 m, parent;
        GetAccumulatedNode(role, frame, &m, &parent);
        if (role <= BIPED_SPINE) {
            // Turned about the model's vertical through the model origin: rotation and position.
            const Matrix44 local = BipedRigidInverse(parent).Multiply(BipedRotation(kUp, angle).Multiply(m));
            BipedSetKeyRotation(*key, local);
            key->position = local.GetTranslation();
        } else {
            // Above the spine role a bone turns about its own origin: the vertical is brought into
            // the parent's frame and the key's position is kept.
            BipedTurnKeyInParent(*key, Vec3GetNormalized(BipedToFrame(parent, kUp)), angle);
        }
    }
    if (head_turn != 0.0f)
        if (CMAnimBonePose* key = KeyOf(frame, BIPED_HEAD))
            BipedSetKeyRotation(*key, BipedKeyMatrix(*key).Multiply(BipedRotation(Vec3(-1.0f, 0.0f, 0.0f), head_turn)));

    // The legs' share: the leading side turns more.
    const float g = weight;
    // Index 0 is the left leg. With x at 0.4 and weight 1 the left knee direction turns by 0.2 and
    // the right by 0.06; a negative x swaps the shares.
    const float knee[2] = {x > 0.0f ? 0.5f : 0.15f, x > 0.0f ? 0.15f : 0.5f};
    const float foot[2] = {x > 0.0f ? -0.3f : -0.15f, x > 0.0f ? -0.15f : -0.3f};
    for (int side = 0; side < 2; ++side) {
        t_leg& leg = pose.legs[side];
        leg.knee_dir = Mat34RotateVector(BipedRotation(kUp, knee[side] * x * g), leg.knee_dir);
        const Vec3 at = leg.foot_tm.GetTranslation();
        // The foot pitches about its own x axis, against the sign of x, while its position stays.
        leg.foot_tm = leg.foot_tm.Multiply(BipedRotation(Vec3(1.0f, 0.0f, 0.0f), foot[side] * x * g));
        leg.foot_tm.SetTranslation(at);
    }
}

void CMAnimNodeBiped::TwistSpine(CMAnimBipedCtx& ctx, t_pose& pose, float walk_weight, float weight)
{
    Twist(pose, pose.root_rot[0], ctx.m_spine_yaw, weight, BIPED_HEAD, ctx.m_body_twist * walk_weight);
}

// A turn in place uses full weight and no spine yaw, and stops at BIPED_NECK1 without a separate
// head turn.
void CMAnimNodeBiped::TwistForTurn(float angle, t_pose& pose) { Twist(pose, angle, 0.0f, 1.0f, BIPED_NECK1, 0.0f); }

// Shifts the root according to how far the spine leans, then records the heading the root ends up
// with.
void CMAnimNodeBiped::AlignRoot(CMAnimBipedCtx& ctx, t_pose& pose)
{
    CManimBuffer::t_frame& frame = *pose.frame;
    t_path_entry path[kPathCapacity];
    const int n = AccumulatePath(BIPED_NECK, frame, path, kPathCapacity);
    CMAnimBonePose* key = KeyOf(frame, BIPED_ROOT);
    // A path of one entry would make the division by n - 1 below a division by zero.
    if (n <= 1 || !key)
        return;
    float x = 0.0f, z = 0.0f;
    for (int i = 1; i < n; ++i) {
        x += path[i].tm.m[3];
        z += path[i].tm.m[11];
    }
    // The mean horizontal position of the path without its first bone, measured from the second.
    // With x at 0, 0.1 and 0.2 the lean is 0.1. An upright spine gives zero, and then offsets 0
    // and 2 move nothing.
    Vec3 h(x / float(n - 1) - path[1].tm.m[3], 0.0f, z / float(n - 1) - path[1].tm.m[11]);
    Vec3ClampLength(h, 1.0f);
    Matrix44 m, parent;
    GetAccumulatedNode(BIPED_ROOT, frame, &m, &parent);
    // Offset 0 acts at right angles to the lean and offset 2 along it; offset 1 and the forward
    // offset follow the parent's y axis. The sum is in model space, hence BipedToFrame before it
    // is added to the key.
    Vec3 shift = Vec3Scale(Vec3(h.z, 0.0f, -h.x), pose.root_offset[0]);
    shift = Vec3Add(shift, Vec3Scale(parent.GetAxisY(), ctx.m_forward_offset + pose.root_offset[1]));
    shift = Vec3Add(shift, Vec3Scale(h, pose.root_offset[2]));
    key->position = Vec3Add(key->position, BipedToFrame(parent, shift));

    GetAccumulatedNode(BIPED_ROOT, frame, &m);
    const float length = std::sqrt(m.m[2] * m.m[2] + m.m[10] * m.m[10]);
    // A third axis standing vertical has no heading, so m_facing keeps its last value.
    if (length <= 0.0f)
        return;
    float facing = -SignedAcos(m.m[10] / length, m.m[2] / length);
    // Brings the heading into zero to two pi: minus a quarter turn becomes three quarters.
    if (facing < 0.0f)
        facing += kBipedTwoPi;
    ctx.m_facing = facing;
}

// Adjusts the leg targets for crouch and tilt, moves the root to suit and then solves both legs.
// The root must be placed first, since moving it afterwards would carry the solved feet off their
// targets.
void CMAnimNodeBiped::PlaceFeet(CMAnimBipedCtx& ctx, t_pose& pose)
{
    CManimBuffer::t_frame& frame = *pose.frame;
    for (t_leg& leg : pose.legs) {
        // Both drops scale with the toe's height, so a toe at zero stays there. The tilt's share
        // uses the already lowered toe: height 0.2 at crouch 1 falls to 0.1, and a tilt of 0.5
        // takes another 0.035.
        const float crouch_drop = leg.toe_pos.y * ctx.m_crouch * 0.5f;
        leg.foot_tm.m[7] -= crouch_drop;
        leg.toe_pos.y -= crouch_drop;
        const float tilt_drop = std::fabs(ctx.m_tilt) * leg.toe_pos.y * 0.7f;
        leg.foot_tm.m[7] -= tilt_drop;
        leg.toe_pos.y -= tilt_drop;
    }
    // Horizontal and at right angles to (-cos, 0, sin) of the same angle, the form in which
    // PlanStop builds its walking direction.
    const Vec3 across(std::sin(ctx.m_move_dir), 0.0f, std::cos(ctx.m_move_dir));
    const Matrix44 tilt = BipedRotation(across, ctx.m_tilt);
    float rise[2];
    for (int side = 0; side < 2; ++side) {
        t_leg& leg = pose.legs[side];
        const float before = leg.foot_tm.m[7];
        leg.foot_tm = tilt.Multiply(leg.foot_tm);
        leg.toe_pos = Mat34RotateVector(tilt, leg.toe_pos);
        // Height gained or lost through the tilt alone; the drops above are not counted.
        rise[side] = leg.foot_tm.m[7] - before;
    }
    if (CMAnimBonePose* key = KeyOf(frame, BIPED_ROOT)) {
        Matrix44 m, parent;
        GetAccumulatedNode(BIPED_ROOT, frame, &m, &parent);
        Vec3 position = Mat34RotateVector(BipedRotation(across, (1.0f - ctx.m_crouch) * ctx.m_tilt * 0.2f),
                                          m.GetTranslation());
        // The root is never raised by this: rises of 0.05 and -0.1 lower it by 0.1, two positive
        // ones give zero. Crouching fades the effect, down to nothing at 1.
        const float lift = rise[0] > 0.0f && rise[1] > 0.0f ? 0.0f : std::min(rise[0], rise[1]);
        position.y += (1.0f - ctx.m_crouch) * lift;
        key->position = BipedRigidInverse(parent).TransformPoint(position);
    }
    SolveLeg(frame, BIPED_L_FOOT, BIPED_L_CALF, BIPED_L_THIGH, pose.legs[0].foot_tm, pose.legs[0].knee_dir, 1,
             BIPED_L_TOE, 80.0f);
    SolveLeg(frame, BIPED_R_FOOT, BIPED_R_CALF, BIPED_R_THIGH, pose.legs[1].foot_tm, pose.legs[1].knee_dir, 1,
             BIPED_R_TOE, 80.0f);
}
