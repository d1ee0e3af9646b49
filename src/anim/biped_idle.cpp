// The biped's idle: the idle graph instance sampled on the context's clock, the
// cross-fade from the last output when it restarts, turns on the spot that
// step the feet to a new heading, and the crouch offsets of idling and walking.
#include "anim/biped.h"
#include "anim/biped_blend.h"
#include "anim/biped_math.h"
#include "anim/meta_sequencer.h"
#include "foundation/math/heading.h"
#include "foundation/values/value_pair.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the standing pose and keeps the feet planted in the world while the body turns over them.
// EvalIdle samples the idle instance, sets the crouch offset, fades from the caller's snapshot
// after a restart and then places the legs; EvalIdleTarget hands out an idle pose kept in the
// context. They meet in m_idle_flags, where bit 0x1 asks for a restart and bit 0x2 switches the
// stepping turns off. A time or heading equal to kBipedUnset means that no fade, turn or planted
// heading is active.
constexpr float kDegToRad = 0.0174532925199433f;

// Turns both legs about the vertical axis by the angle (the keys' sense).
void TurnLegs(CMAnimNodeBiped::t_leg* legs, float angle)
{
    const Matrix44 turn = BipedRotation(Vec3(0.0f, 1.0f, 0.0f), angle);
    for (int i = 0; i < 2; ++i)
        CMAnimNodeBiped::TransformLeg(legs[i], turn);
}

// The heading of the world matrix in the keys' sense: turning model-space legs by (a - b) keeps
// them in place in the world when the world turns from heading a to heading b.
float WorldHeading(const Matrix44& world)
{
    const float x = world.m[2], z = world.m[10];
    const float length = std::sqrt(x * x + z * z);
    // A Z axis pointing straight up or down has no part on the ground and so no heading; it counts
    // as 0.
    return length > 1e-6f ? SignedAcos(z / length, -x) : 0.0f;
}

} // namespace

int CMAnimNodeBiped::EvalSourceAt(CMAnimEvalCtx* eval, CMAnimNode* source, float time, CManimBuffer::t_frame& frame)
{
    // The context is used again after this call, so its time and step are put back even when the
    // source fails.
    const float saved_time = eval->m_time, saved_step = eval->m_time_step;
    eval->m_time = time;
    eval->m_time_step = 0.0f;
    const int ok = source->Main(eval, &frame);
    eval->m_time = saved_time;
    eval->m_time_step = saved_step;
    return ok;
}

// Blends b into out in place with the weight x on b's side, over the bones of the binding's map
// when there is one.
void CMAnimNodeBiped::BlendFrames(CMAnimEvalCtx* eval, CManimBuffer::t_frame& out, const CManimBuffer::t_frame& b,
                                  float x) const
{
    const CMAnimNodeBinding* binding = eval ? eval->GetBinding(*this) : nullptr;
    if (binding && !binding->m_bone_map.empty()) {
        BlendPoses(out, out, b, int32_t(binding->m_bone_map.size()), binding->m_bone_map.data(), x);
        return;
    }
    // Without a binding every bone of the frame takes part.
    static int16_t all[CManimBuffer::kSharedCapacity];
    static const bool filled = [] {
        for (int i = 0; i < CManimBuffer::kSharedCapacity; ++i)
            all[i] = int16_t(i);
        return true;
    }();
    (void)filled;
    BlendPoses(out, out, b, std::min(out.count, b.count), all, x);
}

// Returns 0 and leaves frame alone without a sequencer, an instance or a pose. The sampled pose
// sits in a temporary frame, so it is copied before that frame is popped.
int CMAnimNodeBiped::EvalIdleInstance(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame)
{
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(m_cur_seq);
    auto* instance = static_cast<CMetaAnimSequencer::t_instance_handle>(ctx.m_idle_instance);
    if (!sequencer || !instance)
        return 0;
    // An m_idle_time of zero or more overrides the running clock.
    sequencer->SetInstanceTime(instance, ctx.m_idle_time >= 0.0f ? ctx.m_idle_time : ctx.m_idle_clock);
    CManimBuffer::t_frame idle;
    if (!sequencer->EvaluateInstancePose(instance, &idle))
        return 0;
    std::copy(idle.poses, idle.poses + std::min(idle.count, frame.count), frame.poses);
    idle.buffer->PopFrame(idle);
    return 1;
}

// Entries 0 to 3 are the high set and 4 to 7 the low set, paired as k and k + 4 in
// GetCrouchOffset. The defaults go in first and an annotation replaces just the entry it names, so
// out is complete in every case.
void CMAnimNodeBiped::ReadCrouchSettings(void* instance, float* out) const
{
    static const char* const kNames[8] = {"crouch_high_x", "crouch_high_y", "crouch_high_z", "crouch_high_bend",
                                          "crouch_low_x",  "crouch_low_y",  "crouch_low_z",  "crouch_low_bend"};
    static const float kDefaults[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.65f, 0.1f, 50.0f};
    std::copy(kDefaults, kDefaults + 8, out);
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(m_cur_seq);
    CMAnimNode* root =
        sequencer && instance ? sequencer->GetInstanceRoot(static_cast<CMetaAnimSequencer::t_instance_handle>(instance))
                              : nullptr;
    CCIDValuePair* annotations = root ? root->GetAnnotations() : nullptr;
    if (!annotations)
        return;
    for (int i = 0; i < 8; ++i) {
        float value;
        if (annotations->GetFloat(kNames[i], &value))
            out[i] = value;
    }
}

void CMAnimNodeBiped::GetCrouchOffset(const CMAnimBipedCtx& ctx, const float* settings, t_pose& pose) const
{
    const float a = ctx.m_crouch;
    Matrix44 pelvis;
    GetAccumulatedNode(BIPED_PELVIS, *pose.frame, &pelvis);
    const float h = pelvis.m[7];
    const auto lerp = [a, settings](int k) { return settings[k] + (settings[k + 4] - settings[k]) * a; };
    for (int k = 0; k < 3; ++k)
        pose.root_offset[k] = -h * lerp(k);
    pose.root_rot[0] = 0.0f;
    pose.root_rot[1] = lerp(3) * kDegToRad;
    pose.root_rot[2] = 0.0f;
}

// Each row holds a speed, the Y and Z shares of the pelvis height and an angle in degrees; the
// rows must rise in speed. Between rows at 2 and 4 a speed of 3 takes the mean of both; from the
// last row's speed upwards that row holds.
void CMAnimNodeBiped::GetWalkCrouchOffset(float amount, float speed, t_pose& pose) const
{
    const int rows = std::min(m_walk_crouch_rows, int(kUsedCrouchRows));
    if (rows <= 0)
        return;
    float col[3];
    int r = 0;
    while (r + 1 < rows && !(m_walk_crouch[r + 1][0] > speed))
        ++r;
    if (r + 1 >= rows) {
        for (int k = 0; k < 3; ++k)
            col[k] = m_walk_crouch[rows - 1][k + 1];
    } else {
        const float span = m_walk_crouch[r + 1][0] - m_walk_crouch[r][0];
        const float t = span != 0.0f ? (speed - m_walk_crouch[r][0]) / span : 0.0f;
        for (int k = 0; k < 3; ++k)
            col[k] = m_walk_crouch[r][k + 1] + (m_walk_crouch[r + 1][k + 1] - m_walk_crouch[r][k + 1]) * t;
    }
    Matrix44 pelvis;
    GetAccumulatedNode(BIPED_PELVIS, *pose.frame, &pelvis);
    const float h = pelvis.m[7];
    pose.root_offset[1] -= amount * h * col[0];
    pose.root_offset[2] -= amount * h * col[1];
    pose.root_rot[1] += amount * col[2] * kDegToRad;
}

// snapshot is read only when valid is set; it is the pose that fades and steps start from.
int CMAnimNodeBiped::EvalIdle(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, const t_pose& snapshot,
                              int valid)
{
    const float now = ctx.m_time;
    const float heading = WorldHeading(ctx.m_world_tm);
    if (!EvalIdleInstance(ctx, *pose.frame))
        return 0;
    // The clock moves after the sampling, so a clock at zero shows time zero first; a negative
    // step cannot take it below zero.
    ctx.m_idle_clock = std::max(ctx.m_idle_clock + ctx.m_dt, 0.0f);
    GetCrouchOffset(ctx, ctx.m_idle_crouch, pose);
    ExtractLegs(*pose.frame, pose.legs);
    const int turning_off = (ctx.m_idle_flags & 0x2) != 0;

    if (ctx.m_idle_flags & 0x1) {
        ReadCrouchSettings(ctx.m_idle_instance, ctx.m_idle_crouch);
        if (valid) {
            ctx.m_restart_start = ctx.m_turn_start = now;
            ctx.m_restart_end = ctx.m_turn_end = now + ctx.m_blend_time + 0.0001f;
            ctx.m_restart_reached = 0.0f;
            ctx.m_turn_lead = -1;
            // A target left by an earlier turn is kept, so the feet go back to that heading and
            // not to the current one.
            if (ctx.m_turn_target == kBipedUnset)
                ctx.m_turn_target = heading;
            ctx.m_turn_legs[0] = snapshot.legs[0];
            ctx.m_turn_legs[1] = snapshot.legs[1];
            // Start legs held in world space stay put while the body moves; with turning off, the
            // plain blend below works in model space.
            if (!turning_off)
                for (t_leg& leg : ctx.m_turn_legs)
                    TransformLeg(leg, ctx.m_world_tm);
        } else {
            ctx.m_restart_start = kBipedUnset;
        }
        ctx.m_idle_flags &= ~0x1u;
    }

    if (ctx.m_restart_start != kBipedUnset) {
        if (now < ctx.m_restart_start || now > ctx.m_restart_end || !valid) {
            ctx.m_restart_start = kBipedUnset;
        } else {
            const float u = (now - ctx.m_restart_start) / (ctx.m_restart_end - ctx.m_restart_start);
            const float g = BipedSmoothstep(std::clamp(u, 0.0f, 1.0f));
            const float rest = 1.0f - ctx.m_restart_reached;
            // The snapshot already holds the share reached so far, so just the rest is blended.
            // Going from 0.5 to 0.75 gives w = 0.25 / 0.5 = 0.5, which halves the old pose's share
            // from 0.5 to 0.25, as 1 - 0.75 demands.
            const float w = rest <= 0.0001f ? 1.0f : (g - ctx.m_restart_reached) / rest;
            // The new pose blended over the snapshot: the snapshot's side weighs 1 - w.
            CManimBuffer::t_frame fresh;
            if (w >= 0.01f && pose.frame->PushFrame(&fresh, 0)) {
                std::copy(pose.frame->poses, pose.frame->poses + pose.frame->count, fresh.poses);
                std::copy(snapshot.frame->poses, snapshot.frame->poses + std::min(snapshot.frame->count, pose.frame->count),
                          pose.frame->poses);
                BlendFrames(eval, *pose.frame, fresh, w);
                fresh.buffer->PopFrame(fresh);
                for (int k = 0; k < 3; ++k) {
                    pose.root_offset[k] = snapshot.root_offset[k] + (pose.root_offset[k] - snapshot.root_offset[k]) * w;
                    pose.root_rot[k] = snapshot.root_rot[k] + (pose.root_rot[k] - snapshot.root_rot[k]) * w;
                }
                ctx.m_restart_reached = g;
            } else if (w < 0.01f) {
                // A step this small repeats the snapshot and leaves m_restart_reached alone, so
                // small steps add up until one is worth blending.
                std::copy(snapshot.frame->poses, snapshot.frame->poses + std::min(snapshot.frame->count, pose.frame->count),
                          pose.frame->poses);
                std::copy(snapshot.root_offset, snapshot.root_offset + 3, pose.root_offset);
                std::copy(snapshot.root_rot, snapshot.root_rot + 3, pose.root_rot);
            }
        }
    }

    if (valid && !turning_off) {
        if (ctx.m_turn_ref == kBipedUnset)
            ctx.m_turn_ref = BipedWrapPi(heading);
        // A turn begins when the wanted heading is more than 30 degrees (0.5235988) from the
        // planted one; below that the feet stay where they are.
        if (ctx.m_turn_start == kBipedUnset &&
            std::fabs(BipedWrapPi(heading + ctx.m_turn_angle - ctx.m_turn_ref)) > 0.5235988f) {
            float angle = BipedWrapPi(ctx.m_turn_angle);
            float duration = std::max(ctx.m_turn_time, 0.4f);
            // One turn covers at most a quarter circle and its time shrinks in proportion: 180
            // degrees in 1 second becomes 90 degrees in 0.5.
            if (std::fabs(angle) > kBipedHalfPi) {
                duration *= kBipedHalfPi / std::fabs(angle);
                angle = angle > 0.0f ? kBipedHalfPi : -kBipedHalfPi;
            }
            ctx.m_turn_start = now;
            ctx.m_turn_end = now + duration;
            ctx.m_turn_target = heading + angle;
            ctx.m_turn_lead = -1;
            for (int i = 0; i < 2; ++i) {
                ctx.m_turn_legs[i] = snapshot.legs[i];
                TransformLeg(ctx.m_turn_legs[i], ctx.m_world_tm);
            }
        }
    }
    if (ctx.m_turn_start != kBipedUnset) {
        if (now < ctx.m_turn_start || now > ctx.m_turn_end) {
            ctx.m_turn_start = kBipedUnset;
            ctx.m_turn_ref = BipedWrapPi(ctx.m_turn_target);
        } else {
            const float span = ctx.m_turn_end - ctx.m_turn_start;
            const float u = span > 0.0f ? std::clamp((now - ctx.m_turn_start) / span, 0.0f, 1.0f) : 1.0f;
            if (turning_off) {
                BlendLegPair(ctx.m_turn_legs, pose.legs, BipedSmoothstep(u), pose.legs);
            } else {
                t_leg start[2] = {ctx.m_turn_legs[0], ctx.m_turn_legs[1]};
                const Matrix44 to_model = BipedRigidInverse(ctx.m_world_tm);
                for (t_leg& leg : start)
                    TransformLeg(leg, to_model);
                // The idle's stance, turned to face the target however far the body has come, is
                // the goal of the steps.
                TurnLegs(pose.legs, BipedWrapPi(ctx.m_turn_target - heading));
                BlendTurnStep(ctx, start, pose.legs, u);
            }
        }
    }
    // Between turns, and in the frame that ends one, the legs are turned against the body's
    // rotation so that the feet do not slide.
    if (ctx.m_turn_start == kBipedUnset && ctx.m_turn_ref != kBipedUnset)
        TurnLegs(pose.legs, BipedWrapPi(ctx.m_turn_ref - heading));
    return 1;
}

// Moves one foot after the other from start to the targets in legs, which also receive the result.
// The leading foot gets the share f of the time. Moves of 3 and 1 give 0.75, clamped to 0.7: the
// second foot waits until t = 0.7 and is halfway at t = 0.85.
void CMAnimNodeBiped::BlendTurnStep(CMAnimBipedCtx& ctx, const t_leg* start, t_leg* legs, float t)
{
    const Vec3 move[2] = {Vec3Sub(legs[0].toe_pos, start[0].toe_pos), Vec3Sub(legs[1].toe_pos, start[1].toe_pos)};
    const float length[2] = {Vec3Length(move[0]), Vec3Length(move[1])};
    const float total = length[0] + length[1];
    if (total < 0.0001f)
        return;  // the feet take their targets at once
    // Chosen once per turn; a new choice each frame could swap the feet in mid-step.
    if (ctx.m_turn_lead < 0) {
        if (Vec3Dot(move[0], move[1]) < 0.0f) {
            ctx.m_turn_lead = length[0] >= length[1] ? 0 : 1;
        } else {
            const Vec3 sum = Vec3Add(move[0], move[1]);
            ctx.m_turn_lead = Vec3Dot(legs[0].toe_pos, sum) >= Vec3Dot(legs[1].toe_pos, sum) ? 0 : 1;
        }
    }
    const int first = ctx.m_turn_lead, second = 1 - first;
    const float f = std::clamp(length[first] / total, 0.3f, 0.7f);
    const auto ease = [](float u) {
        u = std::clamp(u, 0.0f, 1.0f);
        // This multiplies out to 3u² - 2u³, which starts and ends at rest. The clamp holds a foot
        // that is still waiting or has landed.
        return u * u * (1.0f - u) - u * ((u - 1.0f) * (u - 1.0f) - 1.0f);
    };
    legs[first] = BlendFootTarget(start[first], legs[first], ease(t / f));
    legs[second] = BlendFootTarget(start[second], legs[second], ease((t - f) / (1.0f - f)));
}

// The pose lives in the context, so target->frame outlasts the scratch frame. During a stop a
// valid pose is reused and a restart is requested; otherwise it is sampled when missing or when a
// restart is pending.
int CMAnimNodeBiped::EvalIdleTarget(CMAnimBipedCtx& ctx, t_pose* target)
{
    if (ctx.m_stop_progress >= 0.0f && ctx.m_target_valid) {
        ctx.m_idle_flags |= 0x1;
    } else if (!ctx.m_target_valid || (ctx.m_idle_flags & 0x1)) {
        CManimBuffer* buffer = CManimBuffer::GetShared();
        const auto* sequencer = dynamic_cast<const CAnimSequencer*>(m_cur_seq);
        CManimBuffer::t_frame frame;
        if (!buffer || !sequencer || !buffer->AllocFrame(&frame, sequencer->GetBoneCount()))
            return 0;
        const int ok = EvalIdleInstance(ctx, frame) && ctx.m_target_poses.CopyFrom(frame);
        buffer->PopFrame(frame);
        if (!ok)
            return 0;
        ctx.m_idle_clock = 0.0f;
        ReadCrouchSettings(ctx.m_idle_instance, ctx.m_target_crouch);
        ExtractLegs(ctx.m_target_poses, ctx.m_target_legs);
        ctx.m_target_valid = 1;
    }
    target->frame = &ctx.m_target_poses;
    target->legs[0] = ctx.m_target_legs[0];
    target->legs[1] = ctx.m_target_legs[1];
    // Only the copies are turned; the stored legs stay as they are, so the yaw does not add up
    // over calls.
    TurnLegs(target->legs, ctx.m_pose_yaw);
    GetCrouchOffset(ctx, ctx.m_target_crouch, *target);
    return 1;
}
