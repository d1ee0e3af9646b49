// The biped's stop planner: while a walking character nears its stopping
// point, it picks the foot whose last step lands closest to the idle stance,
// adjusts the walk's speed so that step lands there, moves both feet onto the
// stance shifted to the stopping point and blends the body into the idle pose.
#include "anim/biped.h"
#include "anim/biped_blend.h"
#include "render/debugdraw.h"

#include <algorithm>
#include <cmath>

namespace {

// The foot's last steps before its final plant lands at or before the stance toe d_i.
CMAnimNodeBiped::t_stop_step PlanStopStep(float cycle_phase, const CMAnimNodeBiped::t_foot_window& own,
                                          const CMAnimNodeBiped::t_foot_window& other, float x, float d, float step)
{
    CMAnimNodeBiped::t_stop_step plan;
    // Plant times are counted in steps from now. Starting five cycles back keeps the quotient
    // below positive for toes well past the goal, where truncation then rounds down.
    float g = own.plant - cycle_phase - 5.0f;
    if (g < -5.0f)
        g += 1.0f;
    // Adds whole steps. With g at -4.6, x 0, d 2 and step 1, the quotient is 7.5, k is 7 and the
    // final plant comes 2.4 steps from now.
    const float k = std::trunc((d + 0.2f * step - (x + g * step)) / step + 0.7f);
    plan.final_plant = g + k;
    // The lift that follows the plant one cycle earlier: final plant 2.4, lift 0.9 and plant 0.6
    // give 1.7.
    plan.last_leave = g + k - 1.0f + (own.lift - own.plant);
    // The added cycle puts the other foot's leave after this one: lifts of 0.4 and 0.9 turn 1.7
    // into 2.2.
    plan.other_leave = plan.last_leave + (other.lift - own.lift) + (other.lift <= own.lift ? 1.0f : 0.0f);
    // Positive when the step falls short of the goal, negative when it passes it; -0.2 in the
    // example above.
    plan.remainder = d + 0.2f * step - (x + g * step + k * step);
    return plan;
}

// The leg moved onto the stance leg shifted by the distance along the direction.
CMAnimNodeBiped::t_leg StanceLeg(const CMAnimNodeBiped::t_leg& stance, const Vec3& dir, float distance)
{
    CMAnimNodeBiped::t_leg leg = stance;
    const Vec3 shift = Vec3Scale(dir, distance);
    leg.foot_tm.SetTranslation(Vec3Add(leg.foot_tm.GetTranslation(), shift));
    leg.toe_pos = Vec3Add(leg.toe_pos, shift);
    return leg;
}

} // namespace

// Runs once per frame on the walking pose. Distances are turned into steps left to the stopping
// point, b, which counts down to zero; the blends below are timed by it.
void CMAnimNodeBiped::PlanStop(CMAnimBipedCtx& ctx, t_pose& pose)
{
    t_pose target;
    const float step = ctx.m_step_len;
    // The step length divides below, so a tiny one ends the plan, as does a missing idle target.
    if (!EvalIdleTarget(ctx, &target) || step < 0.001f) {
        ctx.ResetStopPlan();
        return;
    }
    const float distance = ctx.m_stop_dist;
    const Vec3 dir(-std::cos(ctx.m_walk_dir), 0.0f, std::sin(ctx.m_walk_dir));
    const t_walk_out& walk = ctx.m_walk_out;
    // A negative lead means no foot is chosen. Once one is, only its plan is renewed, so the
    // choice cannot flip between frames.
    if (ctx.m_stop_lead < 0) {
        float best = -1e30f;
        for (int i = 0; i < 2; ++i) {
            ctx.m_stop_steps[i] = PlanStopStep(ctx.m_cycle_phase, walk.windows[i], walk.windows[1 - i], walk.toe[i],
                                               distance + Vec3Dot(target.legs[i].toe_pos, dir), step);
            const float r = ctx.m_stop_steps[i].remainder;
            // Falling short costs 3, so a step that slightly passes the goal wins: remainders 0.1
            // and -0.2 score -2.9 and -0.2.
            const float score = r > 0.0f ? r - 3.0f : r;
            if (score > best) {
                best = score;
                ctx.m_stop_lead = i;
            }
        }
    } else {
        const int i = ctx.m_stop_lead;
        ctx.m_stop_steps[i] = PlanStopStep(ctx.m_cycle_phase, walk.windows[i], walk.windows[1 - i], walk.toe[i],
                                           distance + Vec3Dot(target.legs[i].toe_pos, dir), step);
    }
    if (ctx.m_flags & (CMAnimBipedCtx::kDrawSteps | CMAnimBipedCtx::kDebug))
        DrawStopPlan(ctx, target);

    const int lead = ctx.m_stop_lead, other = 1 - lead;
    const t_stop_step& plan = ctx.m_stop_steps[lead];
    const float b = std::max(distance / step, 0.0f);
    // Both s and a are values of b: the lead foot leaves at s and its blend ends at a, no later
    // than the other foot leaves. With b 1, last leave -0.25, final plant 0.5 and other leave
    // 0.25, s is 1.25 and a is 0.75.
    const float s = b - plan.last_leave;
    const float a = std::max({b - plan.final_plant, b - plan.other_leave, 0.2f * s});
    if (ctx.m_flags & CMAnimBipedCtx::kDebug)
        CMAnimNode::Log("LeaveTime %f, StepTime:%f LeaveTime2 %f RemTime %f \n", double(s), double(a), double(a),
                        double(b));
    ctx.m_stop_progress = s > 0.001f ? 1.0f - b / s : -1.0f;
    // The last leave is still ahead, so the foot is chosen anew next frame.
    if (!(s > b))
        ctx.m_stop_lead = -1;
    // Distance to go over distance the steps would cover: 2 with a remainder of -0.5 gives 0.8.
    // The checks prevent a division by nearly zero, and the old factor stays when they fail.
    if (distance > 0.001f && std::fabs(distance - plan.remainder) > 0.001f)
        ctx.m_stop_factor = std::clamp(distance / (distance - plan.remainder), 0.5f, 1.5f);
    // Up to the last leave the walking pose is left as it is.
    if (!(s > b))
        return;

    // The weight of a blend that began at start and ends when b reaches end, brought into [0, 1].
    const auto weight = [this, &ctx](float x) {
        // Written as a negation so that NaN is caught too; it ends up as 1, the full idle pose.
        // Each case is counted, but only the first is logged.
        if (!(x >= 0.0f && x <= 1.0f)) {
            ++ctx.m_stop_clamps;
            if (!ctx.m_stop_clamp_warned) {
                ctx.m_stop_clamp_warned = 1;
                CMAnimNode::Log("CMAnimNodeBiped:: Warning: stop blend weight %f brought into [0, 1]", double(x));
            }
            x = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 1.0f;
        }
        return BipedSmoothstep(x);
    };
    float& lead_start = ctx.m_step_start[lead];
    // Holds b at the blend's start. A negative value means not started, and a b that has grown
    // restarts the blend.
    if (lead_start < 0.0f || b > lead_start)
        lead_start = b;
    const t_leg lead_stance = StanceLeg(target.legs[lead], dir, distance);
    if (a < b) {
        // The weight runs from 0 at lead_start to 1 at a: start 1.15, a 0.75 and b 0.95 give one
        // half. A span of almost nothing goes straight to the stance.
        const float span = lead_start - a;
        pose.legs[lead] = BlendFootTarget(pose.legs[lead], lead_stance,
                                          span > 0.0001f ? BipedSmoothstep(std::clamp(1.0f - (b - a) / span, 0.0f, 1.0f))
                                                         : 1.0f);
    } else {
        pose.legs[lead] = lead_stance;
    }
    // The other foot moves only after the lead foot has reached its stance, and arrives when b is
    // zero.
    if (b < a) {
        float& other_start = ctx.m_step_start[other];
        if (other_start < 0.0f || b > other_start)
            other_start = b + 0.001f;
        pose.legs[other] = BlendFootTarget(pose.legs[other], StanceLeg(target.legs[other], dir, distance),
                                           weight(1.0f - b / other_start));
    }
    // The body blends over the whole stretch from the lead foot's leave to the stop, across both
    // foot blends.
    const float w = weight(1.0f - b / (lead_start + 0.001f));
    BlendFrames(nullptr, *pose.frame, *target.frame, w);
    for (int k = 0; k < 3; ++k) {
        // Root offsets and angles take the body's weight, because PostProcess applies them on top
        // of the frame's keys.
        pose.root_offset[k] += (target.root_offset[k] - pose.root_offset[k]) * w;
        pose.root_rot[k] += (target.root_rot[k] - pose.root_rot[k]) * w;
    }
}

// Marks ten coming plants per foot, the planned final plant with a larger cross, the shifted
// stance toes and the stopping point, all carried from model space into the world.
void CMAnimNodeBiped::DrawStopPlan(const CMAnimBipedCtx& ctx, const t_pose& target)
{
    const float step = ctx.m_step_len;
    const Vec3 dir(-std::cos(ctx.m_walk_dir), 0.0f, std::sin(ctx.m_walk_dir));
    const Matrix44& world = ctx.m_world_tm;
    GuiDrawBeginLineBatch();
    for (int i = 0; i < 2; ++i) {
        const t_foot_window& window = ctx.m_walk_out.windows[i];
        const float next = BipedFrac(window.plant - ctx.m_cycle_phase);
        const Vec3 side(target.legs[i].toe_pos.x, 0.0f, 0.0f);
        for (int j = 0; j < 10; ++j) {
            const Vec3 at = Vec3Add(side, Vec3Scale(dir, ctx.m_walk_out.toe[i] + (next + float(j)) * step));
            GuiDrawCross(nullptr, i == 0 ? 0xff0000ffu : 0xff00ff00u, world.TransformPoint(at), 0.1f);
        }
        // Once a lead foot is chosen, the other foot's entry is the one from the last frame that
        // planned both.
        const t_stop_step& plan = ctx.m_stop_steps[i];
        const Vec3 last = Vec3Add(side, Vec3Scale(dir, ctx.m_walk_out.toe[i] + plan.final_plant * step));
        GuiDrawCross(nullptr, 0xffff0000u, world.TransformPoint(last), 0.22f);
        GuiDrawCross(nullptr, 0xff2000u,
                     world.TransformPoint(Vec3Add(target.legs[i].toe_pos, Vec3Scale(dir, ctx.m_stop_dist))), 0.1f);
    }
    GuiDrawCross(nullptr, 0xffa000u, world.TransformPoint(Vec3Scale(dir, ctx.m_stop_dist)), 0.15f);
    GuiDrawEndLineBatch();
}
