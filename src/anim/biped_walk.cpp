// The biped's walk/idle state machine and its walking frame: the cycle run by
// the distance travelled, the directional walk clips blended by direction,
// side and gait, the walk sets measured on the first frame, and foot locking.
#include "anim/biped.h"
#include "anim/biped_blend.h"
#include "anim/biped_math.h"
#include "foundation/math/approach.h"
#include "render/debugdraw.h"

#include <algorithm>
#include <cmath>

namespace {

// The state is stored as a plain integer; UpdateWalkIdle turns a number outside this list into
// WALK_IDLE. The two TO states measure their progress in cycle phase between m_trans_start and
// m_trans_end, not in seconds.
enum : int32_t { WALK_START = 0, WALK_WALKING = 1, WALK_IDLE = 2, WALK_TO_WALK = 6, WALK_TO_IDLE = 7 };

// The ground direction of a walk source (forward, backward, towards +x, towards -x) in model x, z.
Vec3 SourceGround(int source)
{
    static const float g[4][2] = {{0.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}};
    return Vec3(g[source][0], 0.0f, g[source][1]);
}

// The clip's own travel at the normalised time, along its ground direction.
float SourceTravel(const CMAnimNodeBiped::t_walk_source& src, float fraction)
{
    // An unset start_offset marks a clip whose root hardly travels, so nothing is taken off. A
    // start of 0.02 and a cycle of 1.5 give 0.77 half way through the clip.
    return src.start_offset == kBipedUnset ? 0.0f : src.start_offset + fraction * src.cycle_dist;
}

// The roles pulled towards the stored walk rotations, and where each is stored.
const int kUpperRoles[12] = {BIPED_SPINE1, BIPED_SPINE2, BIPED_SPINE3, BIPED_NECK, BIPED_L_CLAVICLE,
                             BIPED_L_UPPERARM, BIPED_L_FOREARM, BIPED_L_HAND, BIPED_R_CLAVICLE, BIPED_R_UPPERARM,
                             BIPED_R_FOREARM, BIPED_R_HAND};

void BlendWindow(CMAnimNodeBiped::t_foot_window& a, const CMAnimNodeBiped::t_foot_window& b, float t)
{
    a.plant += (b.plant - a.plant) * t;
    a.lift += (b.lift - a.lift) * t;
    a.release += (b.release - a.release) * t;
}

void BlendWalkOut(CMAnimNodeBiped::t_walk_out& a, const CMAnimNodeBiped::t_walk_out& b, float t)
{
    a.cycle_dist += (b.cycle_dist - a.cycle_dist) * t;
    for (int i = 0; i < 2; ++i) {
        BlendWindow(a.windows[i], b.windows[i], t);
        a.toe[i] += (b.toe[i] - a.toe[i]) * t;
    }
}

void BlendRoot(CMAnimNodeBiped::t_pose& a, const CMAnimNodeBiped::t_pose& b, float t)
{
    for (int k = 0; k < 3; ++k) {
        a.root_offset[k] += (b.root_offset[k] - a.root_offset[k]) * t;
        a.root_rot[k] += (b.root_rot[k] - a.root_rot[k]) * t;
    }
}

// The mirrored timing's window of a foot.
CMAnimNodeBiped::t_foot_window MirrorWindow(const CMAnimNodeBiped::t_foot_window& w)
{
    // The contact is reflected in time while its contact and release durations stay: plant 0.1,
    // lift 0.6, release 0.8 becomes 0.4, 0.9, 1.1. Values past 1 are expected, and LockFoot
    // unwraps its phase to match.
    CMAnimNodeBiped::t_foot_window m;
    const float lift = w.lift - std::floor(w.lift);
    m.plant = 1.0f - lift;
    m.lift = m.plant + (w.lift - w.plant);
    m.release = m.lift + (w.release - w.lift);
    return m;
}

} // namespace

// ---- the state machine ----

float CMAnimNodeBiped::GetStepsToStop(const CMAnimBipedCtx& ctx)
{
    // The result is in cycles: 0.3 left at a step length of 1.5 gives 0.2. The fallback 1e9
    // doubles as the "no stop" mark that UpdateWalkIdle compares for exactly.
    if (ctx.m_stop_dist != kBipedUnset && ctx.m_step_len >= 0.001f)
        return ctx.m_stop_dist / ctx.m_step_len;
    return 1e9f;
}

void CMAnimNodeBiped::StartWalkCycle(CMAnimBipedCtx& ctx)
{
    // Directions within 0.4 pi of angle 0 start half way through the cycle, the others at its
    // beginning.
    const float phase = (ctx.m_move_dir >= -1.2566371f && ctx.m_move_dir < 1.2566371f) ? 0.5f : 0.0f;
    ctx.m_phase = phase;
    ctx.m_cycle_phase = phase;
    ctx.m_half_phase = BipedFrac(phase + 0.25f);
    // With a zero step length the next EvalWalkCycle leaves the phase still, then stores the
    // length of the clips it evaluated.
    ctx.m_step_len = 0.0f;
    ctx.m_walk_dir = ctx.m_move_dir;
    // Both side bits agree and bit 2 stays clear, so the walk begins wholly on one side without a
    // cross-blend.
    ctx.m_side_bits = (ctx.m_move_dir < 0.0f || ctx.m_move_dir > kBipedPi) ? 3 : 0;
    for (CMAnimBipedCtx::t_foot_lock& lock : ctx.m_locks) {
        lock = CMAnimBipedCtx::t_foot_lock();
        lock.restart = 1;
    }
}

// The state is chosen first, from the phase and step length the previous walk frame left;
// evaluating the pose then moves the phase on. In a transition, idle fills the caller's frame and
// the walk a pushed one, mixed by c, the walk's share. A failed evaluation or push returns 0.
int CMAnimNodeBiped::UpdateWalkIdle(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, float* walk_weight)
{
    PrepareWalkSets(eval, *pose.frame);
    const float v = ctx.m_speed;
    const float n = GetStepsToStop(ctx);
    const uint32_t kRestart = 0x1;
    auto start_transition = [&ctx]() {
        StartWalkCycle(ctx);
        // The window is a quarter cycle from the phase StartWalkCycle has just set, so that call
        // has to come first.
        ctx.m_trans_start = ctx.m_phase;
        ctx.m_trans_end = ctx.m_phase + 0.25f;
        ctx.m_walk_state = WALK_TO_WALK;
    };
    float& start = ctx.m_trans_start;
    float& end = ctx.m_trans_end;
    const float phi = ctx.m_phase;
    switch (ctx.m_walk_state) {
    case WALK_START:
        ctx.m_walk_state = v > 0.001f ? WALK_WALKING : WALK_IDLE;
        ctx.m_restart_start = kBipedUnset;
        ctx.m_idle_flags &= ~kRestart;
        ReadCrouchSettings(ctx.m_idle_instance, ctx.m_idle_crouch);
        break;
    case WALK_WALKING:
        if (v < 0.001f) {
            ctx.m_idle_flags |= kRestart;
            ctx.m_walk_state = WALK_IDLE;
        } else if ((ctx.m_flags & CMAnimBipedCtx::kStopMode) && n < 0.25f) {
            // With phase 3.2 and 0.2 cycles left, the blend to idle runs from 3.2 to 3.41. At 0.01
            // or less there is no room for a blend and idle starts at once.
            if (n > 0.01f) {
                ctx.m_walk_state = WALK_TO_IDLE;
                start = phi;
                end = n + phi + 0.01f;
            } else {
                ctx.m_idle_flags |= kRestart;
                ctx.m_walk_state = WALK_IDLE;
            }
        } else if (ctx.m_restart_walk) {
            ctx.m_idle_flags |= kRestart;
            start_transition();
        }
        break;
    case WALK_IDLE:
        if (v > 0.001f)
            start_transition();
        break;
    case WALK_TO_WALK:
        if (start > phi) {
            ctx.m_walk_state = WALK_IDLE;
        } else if (phi > end) {
            ctx.m_walk_state = WALK_WALKING;
        } else if (n < phi - start) {
            // The stop is nearer than the blend has already run, so it turns round with the walk's
            // share e kept. Start 0.5, end 0.75 and phase 0.7 give e = 0.8; with n = 0.1 the new
            // end is 0.8 and the start 0.675, where the falling share is 0.8 again. A tiny e is
            // handled apart because the formula divides by it.
            const float e = (phi - start) / (end - start);
            if (e < 0.001f) {
                start = phi;
                end = n + phi;
            } else {
                end = n + phi;
                start = (phi - end * (1.0f - e)) / e;
            }
            // Starting a little before the current phase leaves a usable span even when n is close
            // to zero.
            start -= 0.01f;
            ctx.m_walk_state = WALK_TO_IDLE;
        }
        break;
    case WALK_TO_IDLE:
        if (start > phi) {
            ctx.m_walk_state = WALK_WALKING;
        } else if (end < phi) {
            ctx.m_walk_state = WALK_IDLE;
        } else if (n == 1e9f) {
            // There is no stop distance to aim for now, so the blend turns back at the same share.
            // If c = 0.4 has gone to idle at phase 2.0, the window becomes 1.85 to 2.1 and the
            // walk's share stays 0.6.
            const float c = (phi - start) / (end - start);
            start = phi - 0.25f * (1.0f - c);
            end = phi + 0.25f * c;
            ctx.m_walk_state = WALK_TO_WALK;
        } else if (end < phi + n) {
            end = phi + n;
        }
        break;
    default:
        ctx.m_walk_state = WALK_IDLE;
        break;
    }
    if (ctx.m_walk_state == WALK_WALKING) {
        ctx.m_restart_start = kBipedUnset;
        ctx.m_turn_start = kBipedUnset;
        ctx.m_turn_target = kBipedUnset;
        ctx.m_turn_ref = kBipedUnset;
    } else if (ctx.m_walk_state == WALK_IDLE) {
        ctx.ResetStopPlan();
    }

    int ok = 1;
    float weight = 0.0f;
    CManimBuffer::t_frame& out = *pose.frame;
    auto keep_snapshot = [&ctx](const t_pose& from) {
        ctx.m_snapshot_poses.CopyFrom(*from.frame);
        // The struct assignment below would also take over the caller's frame pointer, so the
        // snapshot's own pointer is saved and put back.
        CManimBuffer::t_frame* frame = ctx.m_snapshot.frame;
        ctx.m_snapshot = from;
        ctx.m_snapshot.frame = frame;
        ctx.m_snapshot_valid = 1;
    };
    if (ctx.m_walk_state == WALK_WALKING) {
        ok = EvalWalk(eval, ctx, pose, !(ctx.m_flags & CMAnimBipedCtx::kStopMode));
        // Kept for a transition that finds the speed at zero and needs a speed for its last walk
        // frame.
        ctx.m_last_speed = v;
        ctx.m_last_stop_dist = ctx.m_stop_dist;
        keep_snapshot(pose);
        weight = ctx.m_stop_progress >= 0.0f ? 1.0f - ctx.m_stop_progress : 1.0f;
    } else if (ctx.m_walk_state == WALK_IDLE) {
        ok = EvalIdle(eval, ctx, pose, ctx.m_snapshot, ctx.m_snapshot_valid);
        keep_snapshot(pose);
    } else {
        // The speed ran out in mid-blend. This frame is still blended, at the last walking speed;
        // the result becomes the snapshot idle starts from, and the state drops to idle with the
        // speed back at zero.
        const int spent = v <= 0.001f;
        if (spent)
            ctx.m_speed = ctx.m_last_speed;
        // The end is measured anew on each such frame, so it follows the stop point whether that
        // comes nearer or moves away.
        if (ctx.m_walk_state == WALK_TO_IDLE)
            end = ctx.m_phase + n;
        const float span = end - start;
        float c = 1.0f;
        if (span > 0.001f)
            c = ctx.m_walk_state == WALK_TO_WALK ? (ctx.m_phase - start) / span : 1.0f - (ctx.m_phase - start) / span;
        c = std::clamp(c, 0.0f, 1.0f);
        ok = EvalIdle(eval, ctx, pose, ctx.m_snapshot, ctx.m_snapshot_valid);
        // Taken before the walk is mixed in, so the next EvalIdle is handed the idle pose and not
        // the blend.
        if (!spent)
            keep_snapshot(pose);
        t_pose walk;
        CManimBuffer::t_frame pushed;
        if (ok && out.PushFrame(&pushed, 0)) {
            walk.frame = &pushed;
            ok = EvalWalk(eval, ctx, walk, 0);
            // Bones and root use the smoothed share, while the legs are blended by the linear c.
            const float s = BipedSmoothstep(c);
            BlendFrames(eval, out, pushed, s);
            BlendRoot(pose, walk, s);
            BlendLegPair(pose.legs, walk.legs, c, pose.legs);
            // The pop is needed whether or not EvalWalk succeeded, or the pushed frame would stay
            // on the buffer.
            pushed.buffer->PopFrame(pushed);
        } else {
            ok = 0;
        }
        weight = c;
        if (spent) {
            keep_snapshot(pose);
            ctx.m_idle_flags |= kRestart;
            ctx.m_speed = 0.0f;
            ctx.m_walk_state = WALK_IDLE;
        }
    }
    // The reported weight eases from its previous value; the first one, with nothing stored yet,
    // is taken as it is.
    if (ctx.m_walk_weight != kBipedUnset)
        weight = Approach(ctx.m_walk_weight, weight, 4.0f, std::max(ctx.m_dt, 0.0f));
    ctx.m_walk_weight = weight;
    // A restart request lasts for one call, even if the current state did not act on it.
    ctx.m_restart_walk = 0;
    if (walk_weight)
        *walk_weight = weight;
    return ok;
}

// ---- walking ----

int CMAnimNodeBiped::EvalWalk(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, int plan_stop)
{
    // The floor of 0.1 keeps the cycle turning at very low speed. The stop factor scales the
    // stride below, so the cycle runs faster by the same ratio: speed 1.2 with factor 0.8 gives
    // 1.5.
    float r = std::max(ctx.m_speed, 0.1f);
    if (ctx.m_stop_factor >= 0.0f)
        r /= ctx.m_stop_factor;
    if (!EvalWalkCycle(eval, ctx, pose, ctx.m_speed_scale * r))
        return 0;
    ExtractLegs(*pose.frame, pose.legs);
    GetWalkCrouchOffset(ctx.m_crouch, (ctx.m_flags & CMAnimBipedCtx::kPlayer) ? 30.0f : r, pose);

    // Angle 0 points to -x, pi/2 to +z (forward) and pi to +x, the same convention as the source
    // table in EvalWalkDirection.
    const Vec3 dir(-std::cos(ctx.m_walk_dir), 0.0f, std::sin(ctx.m_walk_dir));
    if (ctx.m_stop_factor > 0.0f) {
        ctx.m_stop_factor_smooth = Approach(ctx.m_stop_factor_smooth, ctx.m_stop_factor, 2.0f, std::max(ctx.m_dt, 0.0f));
        for (t_leg& leg : pose.legs) {
            const Vec3 foot = leg.foot_tm.GetTranslation();
            // Just the part along the walking direction is scaled: at 0.8 a foot 0.5 ahead moves
            // to 0.4, while its height and sideways place stay. Toe and knee take the same shift
            // to keep the leg together.
            const Vec3 shift = Vec3Scale(dir, Vec3Dot(foot, dir) * (ctx.m_stop_factor_smooth - 1.0f));
            leg.foot_tm.SetTranslation(Vec3Add(foot, shift));
            leg.toe_pos = Vec3Add(leg.toe_pos, shift);
            leg.knee_dir = Vec3Add(leg.knee_dir, shift);
        }
    }
    // Locking follows the stride scaling, so the recorded toe point is the scaled one. It also
    // needs the windows that EvalWalkCycle has just stored.
    if (!(ctx.m_flags & CMAnimBipedCtx::kNoFootLock)) {
        LockFoot(ctx, pose.legs[0], 0, ctx.m_phase, ctx.m_walk_out.windows[0]);
        LockFoot(ctx, pose.legs[1], 1, ctx.m_phase, ctx.m_walk_out.windows[1]);
    }
    const float f = BipedFrac(ctx.m_phase);
    ctx.m_step_side = (f > 0.25f && f < 0.75f) ? 2 : 1;
    if (ctx.m_flags & CMAnimBipedCtx::kDebug)
        CMAnimNode::Log(" Normalized time %f, Stopping Distance %f, Step Length %f", double(f),
                        double(ctx.m_stop_dist), double(ctx.m_step_len));
    // A stop is planned once it lies within ten step lengths; otherwise an earlier plan is
    // dropped.
    if (plan_stop && ctx.m_stop_dist != kBipedUnset && 10.0f * ctx.m_step_len >= ctx.m_stop_dist)
        PlanStop(ctx, pose);
    else
        ctx.ResetStopPlan();
    return 1;
}

int CMAnimNodeBiped::EvalWalkCycle(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, float rate)
{
    // The length is the one stored by the previous frame: rate 1.2 over 1.6 for 0.02 s adds 0.015.
    // m_phase is left unwrapped because the transitions and foot locks work with differences of
    // it.
    if (ctx.m_step_len > 0.001f) {
        ctx.m_phase += rate / ctx.m_step_len * ctx.m_dt;
        ctx.m_cycle_phase = BipedFrac(ctx.m_phase);
    }
    const float target = BipedWrapPi(ctx.m_move_dir + ctx.m_body_twist);
    if (ctx.m_dt > 0.0001f) {
        const float limit = ctx.m_max_turn_rate * ctx.m_dt;
        const float turn = std::clamp(BipedWrapPi(target - ctx.m_walk_dir), -limit, limit);
        float dir = std::fmod(ctx.m_walk_dir + turn, kBipedTwoPi);
        if (dir < 0.0f)
            dir += kBipedTwoPi;
        // Adding two pi to a tiny negative angle can round to two pi itself; this keeps the
        // direction below it.
        ctx.m_walk_dir = dir >= kBipedTwoPi ? 0.0f : dir;
    }
    const float h = BipedFrac(ctx.m_phase + 0.25f);
    // The side is chosen anew when h crosses 0.5, which is phase 0.25. A step from 0.49 to 0.51
    // counts; the wrap from 0.98 to 0.02 differs by 0.96 and does not.
    if (ctx.m_half_phase != kBipedUnset && (ctx.m_half_phase < 0.5f) != (h < 0.5f) &&
        std::fabs(h - ctx.m_half_phase) < 0.5f) {
        const int old = ctx.m_side_bits;
        const int side = ctx.m_walk_dir > kBipedPi ? 1 : 0;
        // Bit 0 takes the former side, bit 1 the new one, and bit 2 says they differ. From 0, a
        // change to side 1 gives 6; if the side then holds, the next crossing gives 3.
        ctx.m_side_bits = ((old >> 1) & 1) | (side << 1) | ((((old >> 1) & 1) != side) << 2);
        ctx.m_side_dirs[1] = ctx.m_side_dirs[0];
        ctx.m_side_dirs[0] = ctx.m_walk_dir;
    }
    ctx.m_half_phase = h;
    const float bit0 = float(ctx.m_side_bits & 1), bit1 = float((ctx.m_side_bits >> 1) & 1);
    float w = bit0;
    if (ctx.m_side_bits & 4) {
        const float t = 2.0f * std::fmod(h, 0.5f);
        w = bit0 * (1.0f - t) + bit1 * t;
    }
    t_walk_out out;
    if (w <= 0.0f || w >= 1.0f) {
        if (!EvalWalkGait(eval, ctx, pose, w >= 1.0f ? 1 : 0, &out))
            return 0;
    } else {
        if (!EvalWalkGait(eval, ctx, pose, 0, &out) ||
            !BlendSecondWalk(eval, pose, &out, w, [&](t_pose& second, t_walk_out* other) {
                return EvalWalkGait(eval, ctx, second, 1, other);
            }))
            return 0;
    }
    if (ctx.m_body_twist != 0.0f)
        TurnRoot(*pose.frame, ctx.m_body_twist);
    ctx.m_walk_out = out;
    // The blended cycle length feeds the next frame's phase step and GetStepsToStop.
    ctx.m_step_len = out.cycle_dist;
    return 1;
}

const CMAnimNodeBiped::t_walk* CMAnimNodeBiped::SelectWalkSet(const CMAnimBipedCtx& ctx, const t_walk** next) const
{
    const int style = ctx.m_weapon_style;
    const float gait = std::isfinite(ctx.m_gait) ? std::clamp(ctx.m_gait, 0.0f, 2.0f) : 0.0f;
    // Sets lie in pairs per whole gait, the odd one for styles 1, 2 and 6. Gait 1.4 with style 2
    // gives index 3, and next is 5, the same style one gait up. A gait that is not finite counts
    // as 0.
    const size_t index = size_t((style == 1 || style == 2 || style == 6) ? 1 : 0) + 2 * size_t(gait);
    if (next)
        *next = index + 2 < m_walks.size() ? &m_walks[index + 2] : nullptr;
    return index < m_walks.size() ? &m_walks[index] : nullptr;
}

int CMAnimNodeBiped::EvalWalkGait(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, int side, t_walk_out* out)
{
    const t_walk* next = nullptr;
    const t_walk* current = SelectWalkSet(ctx, &next);
    if (!current)
        return 0;
    // The fraction of the gait is the share of the next set: 1.4 mixes in 0.4 of it. Near either
    // end one set is evaluated alone, which saves a pushed frame.
    const float g = ctx.m_gait >= 3.0f ? 1.0f : BipedFrac(ctx.m_gait);
    if (g < 0.0001f)
        return EvalWalkTurned(eval, ctx, *current, ctx.m_walk_dir, side, pose, out);
    if (g > 0.9998f || !next)
        return EvalWalkTurned(eval, ctx, next ? *next : *current, ctx.m_walk_dir, side, pose, out);
    return EvalWalkTurned(eval, ctx, *current, ctx.m_walk_dir, side, pose, out) &&
           BlendSecondWalk(eval, pose, out, g, [&](t_pose& second, t_walk_out* other) {
               return EvalWalkTurned(eval, ctx, *next, ctx.m_walk_dir, side, second, other);
           });
}

int CMAnimNodeBiped::BlendSecondWalk(CMAnimEvalCtx* eval, t_pose& pose, t_walk_out* out, float w,
                                     const std::function<int(t_pose&, t_walk_out*)>& second_walk)
{
    // The copy starts from the first walk, which must already be in pose, so whatever second_walk
    // leaves unwritten blends with itself. w is the second walk's share.
    t_pose second = pose;
    CManimBuffer::t_frame pushed;
    if (!pose.frame->PushFrame(&pushed, 0))
        return 0;
    second.frame = &pushed;
    t_walk_out other;
    const int ok = second_walk(second, &other);
    if (ok) {
        BlendFrames(eval, *pose.frame, pushed, w);
        BlendRoot(pose, second, w);
        BlendLegPair(pose.legs, second.legs, w, pose.legs);
        BlendWalkOut(*out, other, w);
    }
    pushed.buffer->PopFrame(pushed);
    return ok;
}

int CMAnimNodeBiped::EvalWalkTurned(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, const t_walk& set, float dir, int side,
                                    t_pose& pose, t_walk_out* out)
{
    // Side 1 blends the directional clips themselves. Side 0 plays the forward clip (pi/2 selects
    // it alone) and turns the whole body to the direction instead.
    if (side)
        return EvalWalkDirection(eval, ctx, set, dir, 1, *pose.frame, out);
    if (!EvalWalkDirection(eval, ctx, set, kBipedHalfPi, 0, *pose.frame, out))
        return 0;
    float angle = BipedWrapPi(-(dir - kBipedHalfPi));
    const float previous = ctx.m_side_dirs[0];
    // Taking off a full turn leaves the root's rotation unchanged but reverses the sign of the
    // share given to TwistForTurn, so the twist goes the other way round.
    if ((previous < kBipedHalfPi || previous > 4.712389f) && angle > 2.8274333f)
        angle -= kBipedTwoPi;
    TurnRoot(*pose.frame, angle);
    // The legs are read after the turn, so the twist and foot placement work on the turned pose.
    ExtractLegs(*pose.frame, pose.legs);
    TwistForTurn(0.75f * angle, pose);
    PlaceFeet(ctx, pose);
    return 1;
}

int CMAnimNodeBiped::EvalWalkDirection(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, const t_walk& set, float dir,
                                       int side, CManimBuffer::t_frame& frame, t_walk_out* out)
{
    dir = std::isfinite(dir) ? std::clamp(dir, 0.0f, kBipedTwoPi) : kBipedHalfPi;
    // The cap matters at exactly two pi, where the division gives 4: quadrant 3 with q = 1 picks
    // the same clip as angle 0. Direction 2.0 gives quadrant 1 and q = 0.27, so 0.73 forward and
    // 0.27 sideways.
    const int quadrant = std::min(int(dir / kBipedHalfPi), 3);
    const float q = std::clamp((dir - float(quadrant) * kBipedHalfPi) / kBipedHalfPi, 0.0f, 1.0f);
    // first source, second source, which of them runs the mirrored timing (0 first, 1 second)
    const int table[4][3] = {{side ? 2 : 3, 0, 0}, {0, side ? 3 : 2, 1}, {side ? 3 : 2, 1, 0}, {1, side ? 2 : 3, 1}};
    const int* row = table[quadrant];
    t_walk_out results[2];
    CManimBuffer::t_frame pushed;
    int pushed_ok = 0;
    for (int j = 0; j < 2; ++j) {
        const float share = j == 0 ? 1.0f - q : q;
        if (share < 0.0001f)
            continue;
        const t_walk_source& src = set.src[row[j]];
        if (!src.source)
            continue;
        CManimBuffer::t_frame* target = &frame;
        // The second clip needs a pushed frame when the first already occupies the output; alone,
        // it is written straight there.
        if (j == 1 && q < 0.9999f) {
            if (!frame.PushFrame(&pushed, 0))
                return 0;
            pushed_ok = 1;
            target = &pushed;
        }
        const int mirrored = side && row[2] == j;
        const float fraction = BipedFrac(WalkPhaseToClipTime(ctx.m_cycle_phase, src, mirrored));
        EvalSourceAt(eval, src.source, fraction * src.source->GetDuration(), *target);
        for (int k = 0; k < 11; ++k)
            if (CMAnimBonePose* key = KeyOf(*target, kUpperRoles[k]))
                key->rotation = QuatSlerpShortest(key->rotation, src.upper_rot[k], ctx.m_crouch * 0.5f);
        // The clip's own travel comes off the root, so the pose stays in place while the distance
        // travelled drives the cycle.
        if (CMAnimBonePose* root = KeyOf(*target, BIPED_ROOT); root && src.start_offset != kBipedUnset)
            root->position = Vec3Sub(root->position, Vec3Scale(SourceGround(row[j]), SourceTravel(src, fraction)));
        t_walk_out& r = results[j];
        r.cycle_dist = src.cycle_dist;
        r.windows[0] = side ? src.left_mirror : src.left_foot;
        r.windows[1] = side ? src.right_mirror : src.right_foot;
        r.toe[0] = src.toe_sample[side ? 1 : 0];
        r.toe[1] = src.toe_sample[side ? 3 : 2];
    }
    if (q < 0.0001f) {
        *out = results[0];
    } else if (q > 0.9999f) {
        *out = results[1];
    } else {
        *out = results[0];
        BlendWalkOut(*out, results[1], q);
    }
    if (pushed_ok) {
        BlendFrames(eval, frame, pushed, q);
        pushed.buffer->PopFrame(pushed);
    }
    return 1;
}

void CMAnimNodeBiped::TurnRoot(CManimBuffer::t_frame& frame, float angle) const
{
    CMAnimBonePose* root = KeyOf(frame, BIPED_ROOT);
    if (!root)
        return;
    const Vec3 up(0.0f, 1.0f, 0.0f);
    BipedTurnKeyInParent(*root, up, angle);
    // The position is turned about the model origin as well, or the body would face the new way
    // with its offset still lying along the old one.
    root->position = Mat34RotateVector(BipedRotation(up, angle), root->position);
}

void CMAnimNodeBiped::ExtractLegs(const CManimBuffer::t_frame& frame, t_leg* legs) const
{
    ExtractLeg(BIPED_L_THIGH, frame, &legs[0]);
    ExtractLeg(BIPED_R_THIGH, frame, &legs[1]);
}

// ---- the walk sets' measures ----

void CMAnimNodeBiped::PrepareWalkSets(CMAnimEvalCtx* eval, const CManimBuffer::t_frame& like)
{
    CManimBuffer::t_frame frame;
    // PushFrame is tested last so that an early return leaves nothing to pop. m_prepared is set
    // after it succeeds, so a failed push is tried again on the next call.
    if (m_prepared || !m_cur_ctx || !like.PushFrame(&frame, 0))
        return;
    m_prepared = 1;
    auto sample = [&](CMAnimNode* node, float time) {
        // The scratch frame is reset before sampling, so a bone the clip does not write cannot
        // keep a pose from the previous sample.
        std::fill(frame.poses, frame.poses + frame.count, CMAnimBonePose());
        EvalSourceAt(eval, node, time, frame);
    };
    auto role_pos = [&](int role) {
        Matrix44 m;
        GetAccumulatedNode(role, frame, &m);
        return m.GetTranslation();
    };
    for (t_walk& set : m_walks)
        for (int s = 0; s < 4; ++s) {
            t_walk_source& src = set.src[s];
            if (!src.source)
                continue;
            src.left_mirror = MirrorWindow(src.left_foot);
            src.right_mirror = MirrorWindow(src.right_foot);
            const float duration = src.source->GetDuration();
            const Vec3 g = SourceGround(s);
            sample(src.source, 0.0f);
            const float first = Vec3Dot(role_pos(BIPED_ROOT), g);
            // Just short of the end: a looping clip is back at its start at the full duration.
            sample(src.source, duration * 0.9999f);
            const float last = Vec3Dot(role_pos(BIPED_ROOT), g);
            src.start_offset = kBipedUnset;
            // Travel above 0.1 replaces the set's cycle_dist: a root going from 0.02 to 1.52 gives
            // offset 0.02 and length 1.5. Otherwise the existing cycle_dist stays. This precedes
            // the toe samples because SourceTravel reads both values.
            if (last - first > 0.1f) {
                src.start_offset = first;
                src.cycle_dist = last - first;
            }
            // The order is left, left mirrored, right, right mirrored; EvalWalkDirection picks
            // from toe_sample by the same indices.
            const struct {
                int toe;
                float phase;
                int mirrored;
            } toes[4] = {{BIPED_L_TOE, src.left_foot.plant, 0},
                         {BIPED_L_TOE, src.left_mirror.plant, 1},
                         {BIPED_R_TOE, src.right_foot.plant, 0},
                         {BIPED_R_TOE, src.right_mirror.plant, 1}};
            for (int k = 0; k < 4; ++k) {
                const float fraction = BipedFrac(WalkPhaseToClipTime(toes[k].phase, src, toes[k].mirrored));
                sample(src.source, fraction * duration);
                const float along = Vec3Dot(role_pos(toes[k].toe), g) - SourceTravel(src, fraction);
                src.toe_sample[k] = toes[k].mirrored ? -along : along;
            }
            sample(src.source, BipedFrac(WalkPhaseToClipTime(0.25f, src, 0)) * duration);
            for (int k = 0; k < 12; ++k)
                if (CMAnimBonePose* key = KeyOf(frame, kUpperRoles[k]))
                    src.upper_rot[k] = key->rotation;
        }
    frame.buffer->PopFrame(frame);
}

// ---- foot locking ----

void CMAnimNodeBiped::LockFoot(CMAnimBipedCtx& ctx, t_leg& leg, int foot, float phase, const t_foot_window& window)
{
    // State 0 is free, 1 holds the toe at a world point, and 2 fades the last correction out
    // between lift and release.
    CMAnimBipedCtx::t_foot_lock& lock = ctx.m_locks[foot];
    if (ctx.m_dt < 0.0f)
        return;
    // One call is passed over after StartWalkCycle, so the first pose of a new walk sets no lock.
    if (lock.restart) {
        lock.restart = 0;
        return;
    }
    const float p = window.plant, l = window.lift, r = window.release;
    const auto unlocked = [&]() {
        const float f = BipedFrac(phase);
        // This puts the phase on the window's scale, from plant up to plant + 1: with plant 0.8,
        // phase 3.1 becomes 1.1.
        return p > f ? f + 1.0f : f;
    };
    // While locked, progress counts from the stored start and plant, so a plant time shifted by
    // blending cannot make it jump.
    float o = lock.state ? (phase - lock.start) + lock.plant : unlocked();
    if (r < o) {
        lock.state = 0;
        lock.x = kBipedUnset;
        o = unlocked();
    }
    if (!lock.state && p <= o && o <= l) {
        const Vec3 world = ctx.m_world_tm.TransformPoint(leg.toe_pos);
        lock.x = world.x;
        lock.z = world.z;
        lock.state = 1;
        // The start is dated back to the plant, even when the foot is first seen in mid-contact.
        lock.start = phase - (o - p);
        lock.plant = p;
    }
    if (!lock.state)
        return;
    float dx = lock.dx, dz = lock.dz;
    if (lock.state == 1) {
        // The locked point back in model space; it keeps the toe's sampled height.
        const Vec3 toe_world = ctx.m_world_tm.TransformPoint(leg.toe_pos);
        const Vec3 local = BipedRigidInverse(ctx.m_world_tm).TransformPoint(Vec3(lock.x, toe_world.y, lock.z));
        dx = local.x - leg.toe_pos.x;
        dz = local.z - leg.toe_pos.z;
        if (ctx.m_flags & CMAnimBipedCtx::kDebug)
            GuiDrawCross(nullptr, 0xffff0000u, Vec3(lock.x, toe_world.y, lock.z), 0.1f);
        if (o > l) {
            lock.dx = dx;
            lock.dz = dz;
            lock.state = 2;
        }
    }
    // With lift 0.6, release 0.8 and o = 0.65 the correction keeps 0.75 of its size. The small
    // minimum avoids dividing by zero when lift and release coincide.
    const float weight = lock.state == 2 ? std::clamp((r - o) / std::max(r - l, 1e-6f), 0.0f, 1.0f) : 1.0f;
    // Elements 3 and 11 are the x and z translation. The toe takes the same shift, and the height
    // stays as animated.
    leg.foot_tm.m[3] += dx * weight;
    leg.foot_tm.m[11] += dz * weight;
    leg.toe_pos.x += dx * weight;
    leg.toe_pos.z += dz * weight;
}
