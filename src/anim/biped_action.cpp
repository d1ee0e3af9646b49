// The biped's upper-body actions: one-shot clips laid over the running
// locomotion for a window the owner chooses, keeping the locomotion's root
// placement plus the clip's own root motion, and the grenade actions' hand
// positions at their throw time, measured once standing and crouched.
#include "anim/biped.h"
#include "anim/biped_aim.h"
#include "anim/biped_blend.h"
#include "anim/biped_math.h"
#include "render/debugdraw.h"

#include <algorithm>
#include <cmath>

namespace {

// The root role's key of the frame, or the identity key.
CMAnimBonePose KeyOrIdentity(const CMAnimBonePose* key)
{
    if (key)
        return *key;
    CMAnimBonePose identity;
    identity.rotation = Quat(0.0f, 0.0f, 0.0f, 1.0f);
    identity.scale = Vec3(1.0f, 1.0f, 1.0f);
    identity.flags = CMAnimBonePose::kValid;
    return identity;
}

// The key that takes b to a: position difference, rotation a times the inverse of b's.
CMAnimBonePose BoneKeyDelta(const CMAnimBonePose& a, const CMAnimBonePose& b)
{
    // The copy keeps a's scale and flags; the position difference stays in the parent's axes and
    // is not turned by either rotation.
    CMAnimBonePose out = a;
    out.position = Vec3Sub(a.position, b.position);
    out.rotation = QuatMultiply(a.rotation, QuatInverse(b.rotation));
    return out;
}

// a followed by the delta: positions added, rotations multiplied, scale 1.
CMAnimBonePose ComposeBoneKey(const CMAnimBonePose& a, const CMAnimBonePose& delta)
{
    CMAnimBonePose out = a;
    out.position = Vec3Add(a.position, delta.position);
    // The delta goes on the left to match BoneKeyDelta: composed onto b itself, a times b's
    // inverse times b gives a back.
    out.rotation = QuatMultiply(delta.rotation, a.rotation);
    out.scale = Vec3(1.0f, 1.0f, 1.0f);
    return out;
}

// The rotation's angle (2 acos w, wrapped into [-π, π]) times the vertical component of its axis.
float YawOf(const Quat& q)
{
    // The clamp keeps a w that rounding pushed past 1 out of acos, which would return NaN. A w of
    // -0.7071 gives 3π/2, which the wrap turns into -π/2, the same rotation the short way round.
    float angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    if (angle > kBipedPi)
        angle -= 2.0f * kBipedPi;
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    return s > 1e-6f ? angle * q.y / s : 0.0f;
}

} // namespace

// d is the elapsed fraction of the window, from 0 to 1; EvalAction guarantees that range. With
// t_in 0.2 and t_out 0.8 the weight is 0.5 at d 0.1, 1 between the two, and 0.5 again at d 0.9. A
// t_in of 0 or a t_out of 1 never reaches its division.
float CMAnimNodeBiped::ActionWeight(const t_action& action, float d)
{
    if (d < action.t_in)
        return d / action.t_in;
    if (d > action.t_out)
        return 1.0f - (d - action.t_out) / (1.0f - action.t_out);
    return 1.0f;
}

// Linear between the two hand positions PrepareActions measured: crouch 0 gives the standing one,
// 1 the crouched one. The factor is not clamped.
Vec3 CMAnimNodeBiped::GetReleasePoint(const t_action& action, float crouch)
{
    return Vec3Add(action.hand_pos_stand, Vec3Scale(Vec3Sub(action.hand_pos_crouch, action.hand_pos_stand), crouch));
}

// An action is taken up from the request once and then runs until the time leaves its window. A
// request made meanwhile stays in m_action_request until a later call finds no action running.
int CMAnimNodeBiped::EvalAction(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose)
{
    if (!ctx.m_action) {
        if (ctx.m_action_request == -1)
            return 0;
        ctx.m_action = GetAction(ctx.m_action_request);
        // Cleared before the lookup result is tested, so a request that finds no action is not
        // tried again on each call.
        ctx.m_action_request = -1;
        if (!ctx.m_action)
            return 0;
        // The stream is chosen once, at the start; a weapon change during the action does not
        // switch clips.
        ctx.m_action_stream = ctx.m_action->stream[1] && IsRifleStyle(ctx.m_weapon_style) ? 1 : 0;
    }
    const float t = ctx.m_time, start = ctx.m_action_start, end = ctx.m_action_end;
    // A time before the start ends the action too, and its request is already used up, so the
    // window has to contain the current time when the request is taken. The last test also keeps
    // the division below from a zero span.
    if (t < start || t > end || end <= start) {
        ctx.m_action = nullptr;
        return 0;
    }
    const t_action& action = *ctx.m_action;
    // The weight follows the fraction of the window, but the clip plays at its own speed: with a
    // window from 10 to 12 and a time of 10.5, d is 0.25 and the clip is read at 0.5.
    const float f = ActionWeight(action, (t - start) / (end - start));
    const int ok = ApplyActionPose(eval, ctx, pose, f, t - start, action, ctx.m_action_stream);
    if (ctx.m_flags & CMAnimBipedCtx::kDebug) {
        Matrix44 pelvis, left, right;
        GetAccumulatedNode(BIPED_PELVIS, *pose.frame, &pelvis);
        GetAccumulatedNode(BIPED_L_HAND, *pose.frame, &left);
        GetAccumulatedNode(BIPED_R_HAND, *pose.frame, &right);
        GuiDrawCross(nullptr, 0xff0000u, Vec3Sub(left.GetTranslation(), pelvis.GetTranslation()), 3.0f);
        GuiDrawCross(nullptr, 0xff0000u, Vec3Sub(right.GetTranslation(), pelvis.GetTranslation()), 3.0f);
        CMAnimNode::Log(" Animation Time: %f, Pos: %f %f %f ", double(t - start), double(right.m[3]),
                        double(right.m[7]), double(right.m[11]));
        if (action.flags & (kGrenadeLeft | kGrenadeRight))
            GuiDrawCross(nullptr, 0xff0000u, GetReleasePoint(action, ctx.m_crouch), 3.0f);
    }
    return ok;
}

int CMAnimNodeBiped::ApplyActionPose(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, float weight,
                                     float time, const t_action& action, int stream)
{
    CManimBuffer::t_frame& out = *pose.frame;
    if (CMAnimBonePose* root = KeyOf(out, BIPED_ROOT)) {
        Matrix44 m;
        GetAccumulatedNode(BIPED_ROOT, out, &m);
        // The cross product's length is the sine of the root's tilt from the vertical. A length of
        // 0.5 is 30 degrees, so at weight 0.5 the turn is 15 degrees; at length 0 there is no axis
        // and the root stays.
        const Vec3 axis = Vec3Cross(m.GetAxisY(), Vec3(0.0f, 1.0f, 0.0f));
        const float length = Vec3Length(axis);
        if (length > 0.0f)
            BipedSetKeyRotation(*root, BipedKeyMatrix(*root).Multiply(BipedRotation(
                                           Vec3Scale(axis, 1.0f / length), -weight * std::asin(std::min(length, 1.0f)))));
    }
    // Saved now because the clip or the blend overwrites the root key; the final root is built
    // from this copy.
    const CMAnimBonePose locomotion_root = KeyOrIdentity(KeyOf(out, BIPED_ROOT));

    CManimBuffer::t_frame pushed;
    // At full weight the clip is evaluated straight into the output frame. Below that it needs a
    // frame of its own, which each later exit has to pop.
    const bool blend = weight < 1.0f;
    if (blend && !out.PushFrame(&pushed, 0))
        return 0;
    CManimBuffer::t_frame& frame = blend ? pushed : out;
    const auto pop = [&] {
        if (blend)
            pushed.buffer->PopFrame(pushed);
    };
    if (!action.stream[stream] || !EvalSourceAt(eval, action.stream[stream], time, frame)) {
        pop();
        return 0;
    }
    t_pose action_pose = pose;
    action_pose.frame = &frame;
    BendSpine(ctx, action_pose, 0.0f, 1.0f);

    // The clip's root motion since its first frame, using the key PrepareActions stored, which
    // must therefore have run. It is taken before the blend, while the frame still holds the clip
    // alone.
    const CMAnimBonePose delta = BoneKeyDelta(KeyOrIdentity(KeyOf(frame, BIPED_ROOT)), action.root_key[stream]);
    const float yaw = YawOf(QuatMultiply(locomotion_root.rotation, QuatInverse(action.root_key[stream].rotation)));
    // Has to happen before the pop, since the legs are read from the clip's frame.
    if (action.flags & kNoFeet)
        ExtractLegs(frame, pose.legs);
    if (blend) {
        BlendFrames(eval, out, frame, weight);
        pop();
    }

    // Replaces whatever root the clip or blend left: a clip root that moved from 2 to 5 puts a
    // locomotion root at 10 to 13.
    if (CMAnimBonePose* root = KeyOf(out, BIPED_ROOT))
        *root = ComposeBoneKey(locomotion_root, delta);
    Matrix44 undo;
    QuatToMatrix(QuatInverse(delta.rotation), undo);
    for (t_leg& leg : pose.legs)
        leg.knee_dir = Mat34RotateVector(undo, leg.knee_dir);

    pose.root_rot[0] = -yaw * weight;
    // The instance's spine yaw is zeroed for this one TwistSpine call and then put back, so later
    // users of the context find it unchanged.
    const float spine_yaw = ctx.m_spine_yaw;
    ctx.m_spine_yaw = 0.0f;
    TwistSpine(ctx, pose, 0.0f, 1.0f);
    ctx.m_spine_yaw = spine_yaw;
    PlaceFeet(ctx, pose);
    return 1;
}

// Measures what ApplyActionPose and GetReleasePoint read: each clip's root at time 0, then the
// grenade hand positions. The roots come first because ApplyActionPose subtracts them while the
// hands are measured.
void CMAnimNodeBiped::PrepareActions(CMAnimEvalCtx* eval, const CManimBuffer::t_frame& like)
{
    if (!m_cur_ctx)
        return;
    CMAnimBipedCtx& live = *m_cur_ctx;
    // The idles are measured on a scratch context with the instance's roles, idle and settings, so
    // that the instance's own restart, turn and smoothing state stays untouched.
    CMAnimBipedCtx ctx(live.GetCore());
    std::copy(live.m_roles, live.m_roles + BIPED_ROLE_COUNT, ctx.m_roles);
    ctx.m_roles_built = live.m_roles_built;
    ctx.m_idle_instance = live.m_idle_instance;
    ctx.m_idle_time = live.m_idle_time;
    ctx.m_idle_clock = live.m_idle_clock;
    ctx.m_time = live.m_time;
    ctx.m_flags = live.m_flags & CMAnimBipedCtx::kPlayer;
    ctx.m_weapon_style = live.m_weapon_style;
    // The scratch context is current while measuring; each return below has to make the live one
    // current again.
    SetCurrent(m_cur_seq, &ctx);
    CManimBuffer::t_frame frame;
    if (!like.PushFrame(&frame, 0)) {
        SetCurrent(m_cur_seq, &live);
        return;
    }
    for (t_action& action : m_actions)
        for (int s = 0; s < 2; ++s) {
            action.root_key[s] = KeyOrIdentity(nullptr);
            if (!action.stream[s])
                continue;
            // The frame is shared by all clips, so it is cleared to keep a bone one clip leaves
            // out from showing the previous clip's key.
            std::fill(frame.poses, frame.poses + frame.count, CMAnimBonePose());
            if (EvalSourceAt(eval, action.stream[s], 0.0f, frame))
                action.root_key[s] = KeyOrIdentity(KeyOf(frame, BIPED_ROOT));
        }
    frame.buffer->PopFrame(frame);

    // The idle standing and crouched, each restarted and post-processed.
    CManimBuffer::t_frame idles[2];
    t_pose poses[2];
    int ready = 0, pushed = 0;
    ReadCrouchSettings(ctx.m_idle_instance, ctx.m_idle_crouch);
    // ready counts finished idles and pushed counts frames to pop. If the crouched EvalIdle fails,
    // ready is 1 and pushed is 2.
    for (; ready < 2; ++ready) {
        if (!(ready == 0 ? like.PushFrame(&idles[0], 0) : idles[0].PushFrame(&idles[1], 0)))
            break;
        ++pushed;
        poses[ready].frame = &idles[ready];
        ctx.m_crouch = float(ready);
        ctx.m_idle_flags |= 0x1;
        ctx.m_prev_root_delta.x = kBipedUnset;  // each idle takes its offsets unsmoothed
        ctx.m_prev_root_bend = kBipedUnset;
        if (!EvalIdle(eval, ctx, poses[ready], ctx.m_snapshot, 0))
            break;
        PostProcess(0.0f, ctx, poses[ready], 1, 0, 0.0f);
    }

    // Without both idles the stored hand positions are left as they were.
    if (ready == 2)
        for (t_action& action : m_actions) {
            if (!(action.flags & (kGrenadeLeft | kGrenadeRight)))
                continue;
            // The left hand wins if an action carries both grenade flags.
            const int hand = (action.flags & kGrenadeLeft) ? BIPED_L_HAND : BIPED_R_HAND;
            for (int i = 0; i < 2; ++i) {
                CManimBuffer::t_frame copy;
                if (!PushPoseCopy(idles[i], &copy))
                    continue;
                t_pose applied = poses[i];
                applied.frame = &copy;
                ctx.m_crouch = float(i);
                // Weight 1 lets the clip be evaluated directly in the copy, which leaves the idle
                // intact for the next action.
                ApplyActionPose(eval, ctx, applied, 1.0f, action.throw_time, action, 0);
                Matrix44 m;
                GetAccumulatedNode(hand, copy, &m);
                (i == 0 ? action.hand_pos_stand : action.hand_pos_crouch) = m.GetTranslation();
                copy.buffer->PopFrame(copy);
            }
        }
    // Popped in reverse order, since the crouched frame was pushed on top of the standing one.
    while (pushed > 0) {
        --pushed;
        idles[pushed].buffer->PopFrame(idles[pushed]);
    }
    SetCurrent(m_cur_seq, &live);
}
