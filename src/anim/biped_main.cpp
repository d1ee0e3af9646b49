// The biped's frame: the instance's context and clock, continuity after a gap
// in the frames, a death that replaces everything else, and otherwise the
// dodge state machine, which cross-fades between the locomotion chain and a
// directional dodge, followed by the sample points given back to the owner.
#include "anim/biped.h"
#include "anim/biped_blend.h"
#include "anim/biped_math.h"
#include "anim/meta_sequencer.h"
#include "core/stats/engine_stats.h"
#include "foundation/perf/perf_monitor.h"
#include "render/debugdraw.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs one frame of the biped and writes its pose into the caller's frame. Main finds the
// instance's context, moves its clock and hands over either to PlayDeath, which ends the frame, or
// to Evaluate, which picks locomotion, a dodge or a blend of both. Locomotion comes from
// UpdateAim, which runs the walk and idle, then the post-processing for the aim state and last the
// action. Timers and states live in the context, and the methods rely on Main having set m_time
// and m_dt first.
enum : int32_t { DODGE_IDLE = 16, DODGE_RUNNING = 17 };

// The nearest of 0, π/2, π, 3π/2 and 2π to a direction in [0, 2π].
float SnapDodgeAxis(float d)
{
    if (d < 0.7853982f)
        return 0.0f;
    if (d < 2.3561945f)
        return kBipedHalfPi;
    if (d < 3.926991f)
        return kBipedPi;
    if (d < 5.4977875f)
        return 3.0f * kBipedHalfPi;
    // A full circle and not 0, so that the axis stays beside the direction: 6.0 snaps to 6.283, a
    // turn of just 0.283.
    return kBipedTwoPi;
}

// A dodge's two sources around the direction: their indices and ground vectors (x, z).
struct t_dodge_quadrant {
    int first;
    float fx, fz;
    int second;
    float sx, sz;
};
// Each entry's second source is the first of the next entry, so the blend stays continuous when
// the direction crosses into another quadrant.
constexpr t_dodge_quadrant kQuadrants[4] = {
    {0, 1.0f, 0.0f, 1, 0.0f, -1.0f},
    {1, 0.0f, -1.0f, 3, -1.0f, 0.0f},
    {3, -1.0f, 0.0f, 4, 0.0f, 1.0f},
    {4, 0.0f, 1.0f, 0, 1.0f, 0.0f},
};

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace

int CMAnimNodeBiped::Main(CMAnimEvalCtx* eval, CManimBuffer::t_frame* out)
{
    static CPerfMonitor s_main("CMAnimNodeBiped_Main", "Animation");
    CPerfSample sample(s_main);
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(eval->m_sequencer);
    auto* ctx = sequencer ? dynamic_cast<CMAnimBipedCtx*>(sequencer->FindRuntimeContext(eval, m_index)) : nullptr;
    if (!ctx)
        return 0;
    if (!ctx->m_enabled)
        return 1;
    if (!SetCurrent(sequencer, ctx))
        return 0;
    if (!ctx->m_idle_instance)
        return 0;
    if (!m_prepared) {
        PrepareWalkSets(eval, *out);
        PrepareActions(eval, *out);
        m_prepared = 1;
    }

    const float t = ctx->m_time_in != kBipedUnset ? ctx->m_time_in : eval->m_time;
    // A negative m_time means that there was no earlier frame to measure a step from.
    ctx->m_dt = ctx->m_time < 0.0f ? 0.0f : t - ctx->m_time;
    ctx->m_time = t;

    const int64_t counter = int64_t(g_GameFrameCounter);
    // After a run at frame 10, frame 13 still continues and frame 14 starts afresh, with the
    // planted heading and the foot locks dropped as stale.
    if (ctx->m_frame_no + 3 < counter) {
        ResetContinuity(*ctx);
        for (CMAnimBipedCtx::t_foot_lock& lock : ctx->m_locks) {
            lock = CMAnimBipedCtx::t_foot_lock();
            lock.restart = 1;
        }
    }
    ctx->m_frame_no = counter;

    if (ctx->m_death >= 0.0f) {
        // The whole part selects the death record and the remainder is the progress through it:
        // 2.25 is record 2 at a quarter.
        const float whole = std::floor(ctx->m_death);
        return PlayDeath(eval, *ctx, int(whole), ctx->m_death - whole, *out);
    }
    t_pose pose;
    pose.frame = out;
    if (!Evaluate(eval, *ctx, pose))
        return 0;
    UpdateSamplePoints(*ctx, *out);
    ctx->m_prev_world_tm = ctx->m_world_tm;
    return 1;
}

// Forgets the turn and the planted heading, so that EvalIdle plants the feet at the heading it
// finds next. Bit 0x2 leaves them untouched.
void CMAnimNodeBiped::ResetContinuity(CMAnimBipedCtx& ctx)
{
    if (ctx.m_idle_flags & 0x2)
        return;
    ctx.m_turn_start = kBipedUnset;
    ctx.m_turn_target = kBipedUnset;
    ctx.m_turn_ref = kBipedUnset;
}

// The mode follows from the dodge time of the frame before, as PlayDodge advances it later. A
// request waits while a dodge runs, and the frame that takes it still shows pure locomotion.
int CMAnimNodeBiped::Evaluate(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose)
{
    int mode = DODGE_LOCOMOTION;
    float weight = 0.0f;
    if (ctx.m_dodge_state == DODGE_RUNNING) {
        mode = ctx.m_dodge ? DodgeMix(*ctx.m_dodge, ctx.m_dodge_time, &weight) : DODGE_LOCOMOTION;
        if (mode == DODGE_LOCOMOTION) {
            ctx.m_dodge_state = DODGE_IDLE;
            ctx.m_dodge = nullptr;
            ctx.m_action_done = 1;  // the action timer's owner (a motion tracker) hears the end
        }
    } else if (ctx.m_dodge_request) {
        ctx.m_dodge_time = 0.0f;
        // PlayDodge works out the rate at its end, so the first dodge frame stays at time 0. An
        // axis of -1 means not yet snapped.
        ctx.m_dodge_rate = 0.0f;
        ctx.m_dodge_axis = -1.0f;
        ctx.m_dodge_kind = ctx.m_dodge_request;
        ctx.m_dodge = FindActionByFlags(ctx, ctx.m_dodge_request);
        ctx.m_dodge_request = 0;
        // A new action restarts the action timer; one that cannot run is done at once.
        ctx.m_action_done = ctx.m_dodge ? 0 : 1;
        if (ctx.m_dodge)
            ctx.m_dodge_state = DODGE_RUNNING;
        else
            CMAnimNode::Log("CMAnimNodeBiped:: Warning: no dodge of kind %d for weapon style %d", ctx.m_dodge_kind,
                            ctx.m_weapon_style);
    }
    if (mode == DODGE_LOCOMOTION)
        return UpdateAim(eval, ctx, pose);
    if (mode == DODGE_ONLY) {
        // Locomotion is not evaluated in this mode, so its planted heading would be out of date on
        // return.
        ResetContinuity(ctx);
        ctx.m_aim_side = 0;
        return EvalDodge(eval, ctx, *pose.frame);
    }
    CManimBuffer::t_frame dodge;
    if (!pose.frame->PushFrame(&dodge, 0))
        return 0;
    // The dodge moves on even when the locomotion under it fails a frame: a dodge that stopped in
    // its blend held the character in it for good.
    const int walked = UpdateAim(eval, ctx, pose);
    const int dodged = EvalDodge(eval, ctx, dodge);
    int ok = walked && dodged;
    if (ok)
        BlendFrames(eval, *pose.frame, dodge, weight);
    dodge.buffer->PopFrame(dodge);
    return ok;
}

// t and the phases are shares of the whole dodge, and phase[0] is the length of both fades. With
// 0.2 the weight is 0.5 at t = 0.1 and at t = 0.9, and 1 in between from 0.2 to 0.8. A phase[0] of
// 0 means no fade, and neither division is reached.
int CMAnimNodeBiped::DodgeMix(const t_dodge& dodge, float t, float* weight)
{
    const float p = dodge.phase[0];
    *weight = 1.0f;
    if (1.0f - t <= 0.0f || t < 0.0f)
        return DODGE_LOCOMOTION;
    if (t < p)
        *weight = t / p;
    else if (1.0f - t < p)
        *weight = (1.0f - t) / p;
    return *weight >= 0.0f && *weight < 1.0f ? DODGE_BLEND : DODGE_ONLY;
}

int CMAnimNodeBiped::EvalDodge(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame)
{
    if (ctx.m_dodge_kind < 1 || ctx.m_dodge_kind > 4 || !ctx.m_dodge)
        return 1;
    return PlayDodge(eval, ctx, *ctx.m_dodge, frame);
}

// Mixes the two sources on either side of the direction. Between phase[0] and phase[1] the
// direction slides onto the nearest axis while the body yaws by the same angle; from phase[2] on
// the yaw fades to 0 at t = 1.
int CMAnimNodeBiped::PlayDodge(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, const t_dodge& dodge,
                               CManimBuffer::t_frame& frame)
{
    ctx.m_dodge_time += ctx.m_dt * ctx.m_dodge_rate;
    const float t = ctx.m_dodge_time;
    float d = ctx.m_dodge_dir;
    if (d < 0.0f)
        d += kBipedTwoPi;
    d = std::clamp(d, 0.0f, kBipedTwoPi);
    // Snapped once and then held, so a later change of m_dodge_dir cannot switch the axis during
    // the dodge.
    if (t > dodge.phase[0] && ctx.m_dodge_axis < 0.0f)
        ctx.m_dodge_axis = SnapDodgeAxis(d);

    const float axis = ctx.m_dodge_axis;
    float yaw = 0.0f, dir = d;
    if (t > dodge.phase[0] && t < dodge.phase[1]) {
        const float f = (t - dodge.phase[0]) / (dodge.phase[1] - dodge.phase[0]);
        // For d = 1.2 the axis is 1.571; halfway between the phases yaw is 0.185 and dir 1.385.
        yaw = BipedWrapPi(axis - d) * f;
        dir = d + yaw;
    } else if (t >= dodge.phase[1]) {
        dir = axis;
        yaw = axis - d;
        if (t >= dodge.phase[2] && dodge.phase[2] < 1.0f)
            yaw *= 1.0f - (t - dodge.phase[2]) / (1.0f - dodge.phase[2]);
    }

    const int quadrant = dir < kBipedHalfPi ? 0 : dir < kBipedPi ? 1 : dir < 3.0f * kBipedHalfPi ? 2 : 3;
    const t_dodge_quadrant& src = kQuadrants[quadrant];
    // The position within the quarter circle: 135 degrees lies in quadrant 1 with q = 0.5, an even
    // mix of sources 1 and 3.
    const float q = std::clamp((dir - float(quadrant) * kBipedHalfPi) * (2.0f / kBipedPi), 0.0f, 1.0f);
    const int a = src.first, b = src.second;
    if (!dodge.source[a] || !dodge.source[b])
        return 0;
    // Both clips play at the same share of their own length, which keeps them in step.
    if (!EvalSourceAt(eval, dodge.source[a], t * dodge.duration[a], frame))
        return 0;
    CManimBuffer::t_frame second;
    if (!frame.PushFrame(&second, 0))
        return 0;
    const int ok = EvalSourceAt(eval, dodge.source[b], t * dodge.duration[b], second);
    if (ok)
        BlendFrames(eval, frame, second, q);
    second.buffer->PopFrame(second);
    if (!ok)
        return 0;

    if (CMAnimBonePose* root = KeyOf(frame, BIPED_ROOT)) {
        root->position.x += t * Lerp(dodge.dist[a] * src.fx, dodge.dist[b] * src.sx, q);
        root->position.z += t * Lerp(dodge.dist[a] * src.fz, dodge.dist[b] * src.sz, q);
    }
    TurnRoot(frame, yaw);

    // A clip without length or travel plays at its own pace instead of dividing by zero.
    const float speed_a = dodge.duration[a] > 0.0f ? dodge.dist[a] / dodge.duration[a] : 0.0f;
    const float speed_b = dodge.duration[b] > 0.0f ? dodge.dist[b] / dodge.duration[b] : 0.0f;
    const float span = Lerp(speed_a, speed_b, q) * Lerp(dodge.duration[a], dodge.duration[b], q);
    const float duration = Lerp(dodge.duration[a], dodge.duration[b], q);
    // The rate is in dodges per second and takes effect in the next frame. Two clips of length 2
    // and distance 4 give speed 2 and span 4, so an m_dodge_speed of 8 makes the rate 2 and the
    // dodge last half a second.
    ctx.m_dodge_rate = span > 1e-6f ? ctx.m_dodge_speed / span : duration > 1e-6f ? 1.0f / duration : 1.0f;
    return 1;
}

// The record is chosen once, so n has no effect while m_death_record is set. Kind 1 plays at the
// given fraction of the clip, kind 2 at m_death_time; other kinds return 0.
int CMAnimNodeBiped::PlayDeath(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, int n, float fraction,
                               CManimBuffer::t_frame& frame)
{
    if (!ctx.m_death_record) {
        if (n < 0 || n >= int(m_deaths.size()) || !m_deaths[n].stream)
            return 0;
        ctx.m_death_record = &m_deaths[n];
    }
    const t_death& death = *ctx.m_death_record;
    float time;
    if (death.kind == 1)
        time = death.stream->GetDuration() * fraction;
    else if (death.kind == 2)
        time = ctx.m_death_time;
    else
        return 0;
    if (!EvalSourceAt(eval, death.stream, time, frame))
        return 0;
    ctx.m_death_passed = death.pass_time < ctx.m_death_time ? 1 : 0;
    return 1;
}

// The nine floats are three points, cleared first so that a frame without either flag reports
// zeros. The A flag wins when both are set; the B flag gives just the head's x and z.
void CMAnimNodeBiped::UpdateSamplePoints(CMAnimBipedCtx& ctx, const CManimBuffer::t_frame& frame)
{
    float* points = ctx.m_sample_points;
    std::fill(points, points + 9, 0.0f);
    if (ctx.m_flags & CMAnimBipedCtx::kSamplePointsA) {
        Matrix44 head, root, left, right;
        GetAccumulatedNode(BIPED_HEAD, frame, &head);
        GetAccumulatedNode(BIPED_ROOT, frame, &root);
        GetAccumulatedNode(BIPED_L_FOOT, frame, &left);
        GetAccumulatedNode(BIPED_R_FOOT, frame, &right);
        const Vec3 at[3] = {head.GetTranslation(), root.GetTranslation(),
                            Vec3Scale(Vec3Add(left.GetTranslation(), right.GetTranslation()), 0.5f)};
        float h = 0.0f;
        if (ctx.m_dodge_state == DODGE_RUNNING && ctx.m_dodge) {
            const float t = ctx.m_dodge_time, *phase = ctx.m_dodge->phase;
            // Rises to 1 at phase[0], holds until phase[1] and falls to 0 at t = 1; with phases
            // 0.2 and 0.6 it is 0.5 at t = 0.1 and at t = 0.8. Outside a dodge h is 0, and so are
            // the points.
            h = t < phase[0] ? t / phase[0] : t < phase[1] ? 1.0f : (1.0f - t) / (1.0f - phase[1]);
        }
        for (int i = 0; i < 3; ++i) {
            points[3 * i] = at[i].x * h;
            points[3 * i + 1] = (at[i].y - 3.0f) * h;
            points[3 * i + 2] = at[i].z * h;
            if (ctx.m_flags & CMAnimBipedCtx::kDebug)
                GuiDrawCross(nullptr, i == 0 ? 0xffff00u : 0xff0000u,
                             Vec3(points[3 * i], points[3 * i + 1], points[3 * i + 2]), 2.0f);
        }
    } else if (ctx.m_flags & CMAnimBipedCtx::kSamplePointsB) {
        Matrix44 head;
        GetAccumulatedNode(BIPED_HEAD, frame, &head);
        points[0] = head.m[3];
        points[2] = head.m[11];
    }
}

// Walk and idle must come first, as the post-processing works on their pose. During an aim fade
// that pose is processed once for each side and the two frames are blended.
int CMAnimNodeBiped::UpdateAim(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose)
{
    float walk_weight = 0.0f;
    if (!UpdateWalkIdle(eval, ctx, pose, &walk_weight))
        return 0;

    enum : int32_t { AIM_START = 0, AIM_OFF = 8, AIM_ON = 9, AIM_LEAVING = 10, AIM_ENTERING = 11 };
    const float t = ctx.m_time, blend = ctx.m_aim_blend;
    // Reverses a fade without a jump by swapping the time passed and the time left. A fade from 0
    // to 1 reversed at 0.3 then runs from -0.4 to 0.6; it stands at 0.7 on the way back, which is
    // the same aim weight of 0.3.
    const auto mirror = [&ctx, t] {
        const float s = ctx.m_aim_start, e = ctx.m_aim_end;
        ctx.m_aim_start = t - (e - t);
        ctx.m_aim_end = t + (t - s);
    };
    const auto open = [&ctx, t, blend](int32_t state) {
        ctx.m_aim_state = state;
        ctx.m_aim_start = t;
        ctx.m_aim_end = t + blend;
    };
    switch (ctx.m_aim_state) {
    case AIM_OFF:
        ctx.m_aim_side = 0;
        if (ctx.m_aim_on) {
            if (blend < 0.001f)
                ctx.m_aim_state = AIM_ON;
            else
                open(AIM_ENTERING);
        }
        break;
    case AIM_ON:
        if (!ctx.m_aim_on) {
            if (blend < 0.001f)
                ctx.m_aim_state = AIM_OFF;
            else
                open(AIM_LEAVING);
        }
        break;
    case AIM_LEAVING:
        if (t > ctx.m_aim_end) {
            ctx.m_aim_state = AIM_OFF;
        } else if (t < ctx.m_aim_start) {
            // The time has gone back to before the fade, so the state that preceded it returns.
            ctx.m_aim_state = AIM_ON;
        } else if (ctx.m_aim_on) {
            mirror();
            ctx.m_aim_state = AIM_ENTERING;
        }
        break;
    case AIM_ENTERING:
        if (t > ctx.m_aim_end) {
            ctx.m_aim_state = AIM_ON;
        } else if (t < ctx.m_aim_start) {
            ctx.m_aim_state = AIM_OFF;
        } else if (!ctx.m_aim_on) {
            mirror();
            ctx.m_aim_state = AIM_LEAVING;
        }
        break;
    default:
        // The start value takes the wanted state at once, with no fade.
        ctx.m_aim_state = ctx.m_aim_on ? AIM_ON : AIM_OFF;
        break;
    }

    ctx.m_aim_yaw_new = kBipedUnset;
    ctx.m_look_yaw_new = kBipedUnset;
    int ok = 1;
    if (ctx.m_aim_state == AIM_OFF) {
        PostProcess(ctx.m_speed, ctx, pose, 1, 0, walk_weight);
    } else if (ctx.m_aim_state == AIM_ON) {
        PostProcess(ctx.m_speed, ctx, pose, 0, 0, walk_weight);
    } else {
        // The aiming pose starts from the locomotion pose with its bones' flags: a copy whose keys
        // counted as not valid would be post-processed on identities and lose every blend.
        CManimBuffer::t_frame copy;
        ok = PushPoseCopy(*pose.frame, &copy);
        if (ok) {
            t_pose aiming = pose;
            aiming.frame = &copy;
            PostProcess(ctx.m_speed, ctx, pose, 1, 0, walk_weight);
            PostProcess(ctx.m_speed, ctx, aiming, 0, 0, walk_weight);
            const float span = ctx.m_aim_end - ctx.m_aim_start;
            const float f = span > 0.0f ? std::clamp((t - ctx.m_aim_start) / span, 0.0f, 1.0f) : 1.0f;
            BlendFrames(eval, *pose.frame, copy, BipedSmoothstep(ctx.m_aim_state == AIM_ENTERING ? f : 1.0f - f));
            copy.buffer->PopFrame(copy);
        }
    }
    // Replaced only after both passes, so that the two sides of a fade work from the same previous
    // yaws.
    ctx.m_aim_yaw_prev = ctx.m_aim_yaw_new;
    ctx.m_look_yaw_prev = ctx.m_look_yaw_new;
    Matrix44 head;
    GetAccumulatedNode(BIPED_HEAD, *pose.frame, &head);
    // Taken after the aim blend but before the action, whose movement is therefore not in it.
    ctx.m_head_pos = head.GetTranslation();
    if (ok)
        EvalAction(eval, ctx, pose);
    return ok;
}
