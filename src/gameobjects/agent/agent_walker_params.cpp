// CAgentWalkerDummy: the crouch blend and the accessors of the running
// biped's values (setters do nothing and getters answer their defaults
// without a running biped).
#include "gameobjects/agent/agent_walker.h"

#include <algorithm>
#include <cmath>

// Evaluates the crouch as a timed blend on m_walker_time and passes requests and queries to the
// running biped's context, which GetBipedCtx fetches anew on each call. SetCrouch drops a blend,
// and BlendCrouch starts one from the value GetCrouch gives at that moment. Biped actions and
// action windows are recorded in the context as requests, and a new one is refused while an
// earlier one is still under way. The speed queries compare the context's speed with
// m_speed_thresholds, which can be null on its own and is tested separately.
void CAgentWalkerDummy::SetCrouch(float crouch)
{
    m_walker_flags &= ~kCrouchBlend;
    m_crouch = crouch;
}

float CAgentWalkerDummy::GetCrouch()
{
    // m_crouch holds the target from the moment a blend starts, so without a blend it is the
    // answer itself.
    if (!(m_walker_flags & kCrouchBlend))
        return m_crouch;
    const float start = m_crouch_blend[0], end = m_crouch_blend[1];
    if (m_walker_time >= end || m_walker_time <= start) {
        m_walker_flags &= ~kCrouchBlend;
        return m_crouch;
    }
    // Both ends of the window were ruled out above, so the divisor is positive and t lies strictly
    // between 0 and 1.
    const float t = (m_walker_time - start) / (end - start);
    // The blend eases at both ends: from 0 to 1, a quarter of the time gives 0.15625 and half of
    // it gives 0.5.
    return m_crouch_from + (m_crouch - m_crouch_from) * (t * t * (3.0f - 2.0f * t));
}

void CAgentWalkerDummy::BlendCrouch(float to, float time)
{
    // This must come first, since GetCrouch still reads the old window and target. A blend from 0
    // to 1 turned back at half time then starts from 0.5 instead of jumping.
    m_crouch_from = GetCrouch();
    m_crouch_blend[0] = m_walker_time;
    m_crouch_blend[1] = m_walker_time + time;
    m_walker_flags |= kCrouchBlend;
    m_crouch = to;
}

void CAgentWalkerDummy::SetBipedClock(float time)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_time_in = time;
}

void CAgentWalkerDummy::SetYawChangeSpeed(float speed)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_max_turn_rate = speed;
}

void CAgentWalkerDummy::SetTurnDelta(float delta)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_turn_angle = delta;
}

void CAgentWalkerDummy::SetTurnAmount(float amount)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_pose_yaw = amount;
}

float CAgentWalkerDummy::GetMoveAngle()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    return ctx ? ctx->m_move_dir : 0.0f;
}

void CAgentWalkerDummy::SetLean(float lean)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_body_twist = lean;
}

float CAgentWalkerDummy::GetLean()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    return ctx ? ctx->m_body_twist : 0.0f;
}

void CAgentWalkerDummy::SetActionDirAngle(float angle)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_dodge_dir = angle;
}

float CAgentWalkerDummy::GetActionDirAngle()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    return ctx ? ctx->m_dodge_dir : 0.0f;
}

void CAgentWalkerDummy::SetActionDirSpeed(float speed)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_dodge_speed = speed;
}

void CAgentWalkerDummy::SetActionFlag1(int value)
{
    // The sense is inverted: a nonzero value clears the bit and zero sets it.
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_idle_flags = value ? ctx->m_idle_flags & ~2u : ctx->m_idle_flags | 2u;
}

int32_t CAgentWalkerDummy::GetBipedFlags()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    return ctx ? int32_t(ctx->m_flags) : 0;
}

void CAgentWalkerDummy::SetBipedFlags(int32_t flags)
{
    // The whole word is replaced, so a caller changing one bit must start from GetBipedFlags.
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_flags = uint32_t(flags);
}

int CAgentWalkerDummy::GetTargetPoints(float out[9])
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx)
        return 0;
    // The nine floats are copied even when the result is 0; the first one tells whether the points
    // are set. Without a context out stays untouched.
    std::copy(ctx->m_sample_points, ctx->m_sample_points + 9, out);
    return out[0] != kUnset ? 1 : 0;
}

void CAgentWalkerDummy::GetFootContacts(int32_t* left, int32_t* right)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    *left = ctx && ctx->m_locks[0].state != 0 ? 1 : 0;
    *right = ctx && ctx->m_locks[1].state != 0 ? 1 : 0;
}

float CAgentWalkerDummy::GetPhaseValue()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    // The default of -1 lies below zero, where SetRemainingDistance sees no stop plan under way.
    return ctx ? ctx->m_stop_progress : -1.0f;
}

int CAgentWalkerDummy::IsBipedActionRunning()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    // A request counts as running before the biped has taken it up, which keeps RequestBipedAction
    // from overwriting it.
    return ctx && (ctx->m_dodge_request != 0 || ctx->m_dodge_state != kNoAction) ? 1 : 0;
}

int CAgentWalkerDummy::RequestBipedAction(int32_t id)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx || IsBipedActionRunning())
        return 0;
    ctx->m_dodge_request = id;
    return 1;
}

const CMAnimNodeBiped::t_dodge* CAgentWalkerDummy::GetBipedActionRecord(int32_t id)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    return ctx && m_biped_node ? m_biped_node->FindActionByFlags(*ctx, id) : nullptr;
}

int CAgentWalkerDummy::IsAboveTopBand()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    // The comparison is strict: at exactly the last threshold this gives 0 although GetSpeedBand
    // already gives 4.
    return ctx && m_speed_thresholds && ctx->m_speed > m_speed_thresholds[3] ? 1 : 0;
}

int CAgentWalkerDummy::GetSpeedBand()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx || !m_speed_thresholds)
        return -1;
    // The first threshold above the speed names the band, so the thresholds must ascend. With 0.1,
    // 0.3, 0.6 and 0.9 a speed of 0.3 falls in band 2.
    for (int band = 0; band < 4; ++band)
        if (ctx->m_speed < m_speed_thresholds[band])
            return band;
    return 4;
}

float CAgentWalkerDummy::GetRunFraction()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx || !m_speed_thresholds || m_speed_thresholds[2] <= 0.0f)
        return 0.0f;
    // With a third threshold of 0.6 a speed of 0.3 gives 0.5, and from 0.6 on the result stays 1.
    return std::min(ctx->m_speed / m_speed_thresholds[2], 1.0f);
}

float CAgentWalkerDummy::GetSpeedBlendFactor()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx || !m_speed_thresholds)
        return 1.0f;
    // The factor falls from 1 at rest to 0 at t0, stays 0 up to t2 and climbs back to 1 at speed
    // 1. With t0 0.2 and t2 0.6, speed 0.05 gives 0.75 and 0.8 gives 0.5. It is not capped above
    // speed 1.
    const float speed = ctx->m_speed, t0 = m_speed_thresholds[0], t2 = m_speed_thresholds[2];
    if (speed < t0)
        return 1.0f - speed / t0;
    if (speed < t2)
        return 0.0f;
    return (speed - t2) / (1.0f - t2);
}

void CAgentWalkerDummy::SetRemainingDistance(float distance)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx)
        return;
    // kUnset means no stopping distance, so a plan made for the old one goes with it.
    if (distance == kUnset) {
        ctx->ResetStopPlan();
        ctx->m_stop_dist = kUnset;
        return;
    }
    if (ctx->m_stop_dist == kUnset) {
        ctx->m_stop_dist = distance;
        return;
    }
    // A distance grown by more than 0.5 makes a plan under way obsolete: from 2.0, a new 2.3 keeps
    // it and 2.6 resets it. The test needs the old distance, so it precedes the store.
    if (distance > ctx->m_stop_dist + 0.5f && ctx->m_stop_progress >= 0.0f)
        ctx->ResetStopPlan();
    ctx->m_stop_dist = std::clamp(distance, 0.0f, 1e9f);
}

bool CAgentWalkerDummy::IsActionWindowOpenAt(CMAnimBipedCtx& ctx, float time)
{
    if (ctx.m_action_request < 0)
        return false;
    if (time >= ctx.m_action_start && time <= ctx.m_action_end)
        return true;
    // Asking outside the window also withdraws the request, so this query changes the context.
    // Both ends of the window still count as open.
    ctx.m_action_request = -1;
    return false;
}

int CAgentWalkerDummy::IsActionWindowClosed()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    return !ctx || !IsActionWindowOpenAt(*ctx, m_walker_time) ? 1 : 0;
}

int CAgentWalkerDummy::OpenActionWindow(int32_t action)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx || !m_biped_node)
        return 0;
    const float duration = m_biped_node->GetActionDuration(action, *ctx);
    // A negative duration marks an action that cannot be played. The window test also clears a
    // lapsed request, making room for the new one.
    if (duration < 0.0f || IsActionWindowOpenAt(*ctx, m_walker_time))
        return 0;
    ctx->m_action_request = action;
    ctx->m_action_start = m_walker_time;
    // Opened at time 10 with duration 1.5, the window refuses another action up to and including
    // 11.5.
    ctx->m_action_end = m_walker_time + duration;
    return 1;
}

int CAgentWalkerDummy::GetActionPose(int32_t action, float x, float out[4])
{
    const CMAnimNodeBiped::t_action* record = m_biped_node && GetBipedCtx() ? m_biped_node->GetAction(action) : nullptr;
    // Only actions flagged for a grenade hand give a pose; for others out is left as it was.
    if (!record || !(record->flags & (CMAnimNodeBiped::kGrenadeLeft | CMAnimNodeBiped::kGrenadeRight)))
        return 0;
    // x of 0 gives the standing hand position and 1 the crouched one: heights 1.4 and 0.8 at x 0.5
    // give 1.1. The angle is not blended, and x is not clamped.
    const Vec3 a = record->hand_pos_stand, b = record->hand_pos_crouch;
    out[0] = record->angle;
    out[1] = (1.0f - x) * a.x + x * b.x;
    out[2] = (1.0f - x) * a.y + x * b.y;
    out[3] = (1.0f - x) * a.z + x * b.z;
    return 1;
}

int CAgentWalkerDummy::ResyncAnimObject()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    CAnimSequencer* sequencer = m_anim_obj ? m_anim_obj->GetSequencer() : nullptr;
    if (!ctx || !sequencer)
        return 0;
    // A drift of up to 0.1 is tolerated, except for a biped with the player flag, which is set to
    // the walker's time on each call.
    if (std::fabs(sequencer->GetTime() - m_walker_time) > 0.1f || (ctx->m_flags & kBipedPlayer)) {
        sequencer->SetTime(m_walker_time);
        sequencer->AccessMatrixCache(1);
    }
    return 1;
}

void CAgentWalkerDummy::SetSupportVector(const Vec3& vector)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_support_vec = vector;
}

void CAgentWalkerDummy::SetActionPhase(int32_t whole, float fraction)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx)
        return;
    // A whole of 2 and a fraction of 0.25 give phase 2.25. Elapsed time and the done mark start
    // over with it, so SetActionElapsed has to follow this call, not precede it.
    ctx->m_action_phase = float(whole) + fraction;
    ctx->m_action_elapsed = 0.0f;
    ctx->m_action_done = 0;
}

void CAgentWalkerDummy::SetActionElapsed(float elapsed)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->m_action_elapsed = elapsed;
}

int CAgentWalkerDummy::IsActionDone()
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    // No running biped counts as done, so a caller waiting for the end is not held up.
    return !ctx || ctx->m_action_done ? 1 : 0;
}

int CAgentWalkerDummy::ApplyToBoneChain(const char* bone, const Vec3& point, const Vec3& dir, int32_t row)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx)
        return 0;
    CAnimSequencer::t_bone* const bones = m_biped_seq->GetBones();
    // Climbs from the named bone through its parents until AddImpact accepts one. The pointer
    // difference is the bone's index in the sequencer's array, and a null from FindBone ends the
    // loop at once with 0.
    for (CAnimSequencer::t_bone* b = m_biped_seq->FindBone(bone); b; b = b->parent)
        if (ctx->AddImpact(int32_t(b - bones), point, dir, row))
            return 1;
    return 0;
}

void CAgentWalkerDummy::ForwardToBiped(int32_t row, int32_t part)
{
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->AddRecoil(row, part);
}
