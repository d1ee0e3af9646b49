// Step out from cover, fire and step back.
#include "npc/tasks/step_out_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/tasks/fight_task_rules.h"
#include "scene/object/scene_object.h"

namespace {

// Takes an agent from a hidden spot to a point that sees the opponent, lets it fire there for a
// drawn time and brings it back if the cover still holds. GetTaskPriority puts the chosen pair of
// places into m_candidate, w for the cover and v for the fire point, and KeepPosition compares
// that pair with the location the agent holds. ChooseStep measures the way in either direction and
// leaves m_step_dir, m_free_distance and m_returning to the state that carries out the step, so it
// has to run before StartStraight, StartWalk and StartManoeuvre.
constexpr int32_t kStepCommentFound = 10;
constexpr int32_t kStepCommentInCover = 11;
constexpr int32_t kStepCommentNone = 12;
constexpr int32_t kStepCommentSeen = 13;
constexpr int32_t kStepCommentNoSight = 14;
constexpr int32_t kStepCommentNear = 15;
constexpr int32_t kStepWaypointsOnly = 0;
constexpr int32_t kStepHiddenMode = 2;
constexpr int32_t kStepSeenMode = 3;
// A cover at exactly 0.35 still counts as hidden. A fire point has to keep at least 0.5 while the
// agent makes a straight step towards it.
constexpr float kStepHidden = 0.35f;
constexpr float kStepSeen = 0.5f;
constexpr float kStepNearOpponent = 40.0f;
constexpr float kStepLocalRadius = 50.0f;
constexpr float kStepWidth = 30.0f;
constexpr float kStepReach = 23.0f;
constexpr float kStepRearRange = 30.0f;
constexpr int32_t kStepFollowerPlaces = 8;

}  // namespace

// Both limits are inclusive: a motion for 20 to 40 units fits steps of exactly 20 and 40, but not
// one of 41.
bool CCA_AI_Task_StepOutFromCoverImpl::MotionFits(const CAgent::ManoeuvreStats& stats, float distance)
{
    return distance >= stats.min_distance && distance <= stats.max_distance;
}

// A fitting motion is decided first, without a look at path_clear; ChooseStep reports a fit only
// on a clear path, so a blocked one never gets the linear step from there. A uniform draw from 0
// to 1 gives the manoeuvre three times in four: 0.75 still takes it, 0.76 steps straight.
CCA_AI_Task_StepOutFromCoverImpl::EStepKind CCA_AI_Task_StepOutFromCoverImpl::StepKind(bool path_clear,
                                                                                      bool motion_fits, float draw)
{
    if (motion_fits)
        return draw <= 0.75f ? E_STEP_MANOEUVRE : E_STEP_LINEAR;
    return path_clear ? E_STEP_LINEAR : E_STEP_WALK;
}

float CCA_AI_Task_StepOutFromCoverImpl::GetTaskPriority(float now)
{
    CV_PERF_MONITOR("CCA_AI_Task_StepOutFromCoverImpl_GetTaskPriority", "AI");
    // Cleared before the checks, so that a return of 0 leaves no place from an earlier evaluation
    // behind.
    m_candidate.Clear();
    Vec3 opponent;
    if (!OpponentPosition(&opponent) || m_agent->Tuning(CCustomAgent::T_REAR_STATIC).AsInt() != 0 || !HasWeapon())
        return 0.0f;
    Vec3 centre;
    float radius = 0.0f, rear_distance = 0.0f;
    SearchArea(&centre, &radius, &rear_distance);
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    bool found = false;
    // The first choice is to stay and use the present spot as cover, which needs just a fire
    // point. It is tried while the agent is close enough to its rear and its leader and the spot
    // itself is hidden from the opponent.
    if (manager && rear_distance <= kStepRearRange && IsFollowerInRange() &&
        manager->GetLocationFitness(&own, m_agent, &opponent, kStepHiddenMode) >= kStepHidden) {
        t_position_query query(manager, m_agent);
        Vec3 leader_position, own_position;
        m_agent->FillPositionQuery(&query, &centre, kStepWaypointsOnly, kStepSeenMode, kStepLocalRadius,
                                   &leader_position, &own_position, kStepFollowerPlaces);
        query.target_object = OpponentObject();
        query.target_point = &opponent;
        int32_t own_waypoints[CCustomAgent::kMaxOwnWaypoints];
        int32_t count = 0;
        m_agent->CollectOwnWaypoints(own_waypoints, &count);
        int32_t waypoint = -1;
        Vec3 point;
        if (manager->GetPlaceForStepOutFromCover(&query, opponent, -1, own, kStepWidth, kStepReach, own_waypoints,
                                                 count, &waypoint, &point)) {
            // The agent's own spot is the cover.
            m_candidate.w_idx = -1;
            m_candidate.w_pos = own;
            // A cover index of -1 beside a real fire waypoint is how Choose, AtCover and
            // IsCoverHidden recognise this case; -1 in both means there is no place at all.
            m_candidate.v_idx = waypoint;
            m_candidate.v_pos = point;
            found = true;
        }
    }
    if (!found) {
        // The second choice is a cover from the whole search area, to which the agent may have to
        // run first.
        const t_fm_location_dscr* place =
            m_agent->GetBestPosition(&centre, kStepWaypointsOnly, kStepHiddenMode, radius, false);
        if (!place)
            return 0.0f;
        m_candidate = *place;
    }
    return WaypointPriority(now);
}

// The held location goes before the candidate, which answers when nothing is held. FirePoint does
// the same for the other half of the pair.
Vec3 CCA_AI_Task_StepOutFromCoverImpl::CoverPoint() const
{
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    return held ? held->w_pos : m_candidate.w_pos;
}

Vec3 CCA_AI_Task_StepOutFromCoverImpl::FirePoint() const
{
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    return held ? held->v_pos : m_candidate.v_pos;
}

// Ends the task itself when the held pair is no longer the chosen one, so callers have to return
// at once on false.
bool CCA_AI_Task_StepOutFromCoverImpl::KeepPosition(float now)
{
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    if (held && held->v_idx != -1 && held->w_idx == m_candidate.w_idx && held->v_idx == m_candidate.v_idx)
        return true;
    // From state 6 on, when the step out is due, losing the place counts as success; in state 5 or
    // earlier it counts as failure.
    Interrupt(now, m_state >= 6, GetParentMetatask(), false);
    return false;
}

bool CCA_AI_Task_StepOutFromCoverImpl::IsCoverHidden()
{
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    Vec3 opponent;
    // Missing data counts as not hidden, which makes the callers give the cover up.
    if (!manager || !held || !OpponentPosition(&opponent))
        return false;
    const Vec3 cover = held->w_pos;
    // The agent's own spot has no waypoint index, so it is rated by its position instead.
    const float fitness = held->w_idx == -1 ? manager->GetLocationFitness(&cover, m_agent, &opponent, kStepHiddenMode)
                                            : manager->GetWaypointFitness(held->w_idx, &opponent, kStepHiddenMode);
    return fitness >= kStepHidden;
}

void CCA_AI_Task_StepOutFromCoverImpl::Choose(float now)
{
    if (m_candidate.w_idx == -1 && m_candidate.v_idx == -1) {
        m_agent->Comment(now, kStepCommentNone, nullptr);
        Interrupt(now, false, GetParentMetatask(), false);
    } else if (m_candidate.w_idx == -1) {
        m_agent->Comment(now, kStepCommentInCover, nullptr);
        // The agent already stands in its cover, so the run of states 2 and 3 is skipped.
        m_state = 4;
    } else {
        m_agent->Comment(now, kStepCommentFound, nullptr);
        m_state = m_agent->IsAtHeldLocation(kAtWaypoint) ? 4 : 2;
    }
}

void CCA_AI_Task_StepOutFromCoverImpl::AtCover(float now)
{
    if (!KeepPosition(now))
        return;
    // An own spot has no waypoint to arrive at, so the check applies to a real cover waypoint.
    if (m_candidate.w_idx != -1 && !m_agent->IsAtHeldLocation(kAtWaypoint)) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    // With little ammunition the agent does not leave its cover, and the task still ends as a
    // success.
    if (fight_task_rules::IsAmmoLow(m_agent)) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    m_wait_end = now + m_agent->Uniform(0.3f, 0.6f);
    m_state = 5;
}

void CCA_AI_Task_StepOutFromCoverImpl::ChooseStep(float now, bool back)
{
    if (!KeepPosition(now))
        return;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    m_step_dir = Vec3Sub(back ? CoverPoint() : FirePoint(), own);
    // Vec3Normalize turns m_step_dir into a unit vector in place and returns its former length,
    // the distance to go.
    const float distance = Vec3Normalize(m_step_dir);
    Vec3 end;
    m_free_distance = m_agent->SweepAgentShape(m_step_dir, distance, &end);
    m_returning = back;
    const bool clear = m_free_distance >= distance;
    // The way back never uses a manoeuvre. A blocked line leads to the walk of state 10, which
    // gets a destination instead of a direction; a clear one leads to the straight step.
    if (back) {
        if (!clear) {
            m_state = 10;
            return;
        }
        // The step back is cut to the distance to the cover: with 30 units to go and 45 free it
        // covers 30.
        m_free_distance = distance;
        m_state = 8;
        return;
    }
    bool fits = false;
    if (clear && m_agent->CanOpposePlayer(true)) {
        // The motion is drawn before its stats are read, since the fit depends on it. It is used
        // only if StepKind then picks the manoeuvre.
        m_motion = m_agent->Uniform(0.0f, 1.0f) < 0.5f ? kMotionQuiet : kMotionFiring;
        m_motion_fires = m_motion == kMotionFiring;
        CAgent::ManoeuvreStats stats;
        fits = m_agent->GetManoeuvreStats(m_motion, &stats) && MotionFits(stats, distance);
    }
    // StepKind ignores the draw when nothing fits, so 1.0 is just a filler.
    m_step_kind = StepKind(clear, fits, fits ? m_agent->Uniform(0.0f, 1.0f) : 1.0f);
    m_state = m_step_kind == E_STEP_MANOEUVRE ? 12 : m_step_kind == E_STEP_LINEAR ? 8 : 10;
}

void CCA_AI_Task_StepOutFromCoverImpl::StartStraight(float now)
{
    StartFire(now);
    m_agent->AimToFightTarget(now);
    CCA_AI_Task_Move::t_task_data step;
    step.linearmove_dir_0 = m_step_dir.x, step.linearmove_dir_1 = m_step_dir.y, step.linearmove_dir_2 = m_step_dir.z;
    step.linearmove_dist = m_free_distance;
    step.flag_linearmove = 1;
    step.flag_move_and_fire = 1;
    if (!StartMove(now, &step)) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    // Puts the first check in WatchStep one kWatchInterval after the start of the step.
    m_move_check = now;
    m_state = 9;
}

void CCA_AI_Task_StepOutFromCoverImpl::WatchStep(float now)
{
    if (IsMoveOver()) {
        if (m_returning) {
            // State 0 matches no case in FSM_Update, so the finished step is not watched again.
            m_state = 0;
            Interrupt(now, true, GetParentMetatask(), false);
        } else {
            m_state = 14;
        }
        return;
    }
    if (now < m_move_check + kWatchInterval)
        return;
    m_move_check = now;
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    Vec3 opponent;
    if (!held) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    if (!manager || !OpponentPosition(&opponent))
        return;
    // Held location, manager and opponent are known here, so a false from IsCoverHidden means a
    // fitness below 0.35. The way back is judged by the cover and the way out by the fire point;
    // either one failing ends the task in mid-step, as a success.
    if (m_returning && !IsCoverHidden()) {
        m_agent->Comment(now, kStepCommentSeen, nullptr);
        Interrupt(now, true, GetParentMetatask(), false);
    } else if (!m_returning && manager->GetWaypointFitness(held->v_idx, &opponent, kStepSeenMode) < kStepSeen) {
        m_agent->Comment(now, kStepCommentNoSight, nullptr);
        Interrupt(now, true, GetParentMetatask(), false);
    }
}

void CCA_AI_Task_StepOutFromCoverImpl::StartWalk(float now)
{
    if (!KeepPosition(now))
        return;
    StartFire(now);
    m_agent->AimToFightTarget(now);
    // Serves both directions: m_returning, set by ChooseStep, selects the end of the walk.
    CCA_AI_Task_Move::t_task_data walk = MoveFacingOpponent(m_returning ? CoverPoint() : FirePoint());
    walk.flag_walk = 1;
    if (!StartMove(now, &walk)) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    m_state = 11;
}

void CCA_AI_Task_StepOutFromCoverImpl::StartManoeuvre(float now)
{
    // A motion without fire needs any running fire held before it starts.
    if (!m_motion_fires)
        m_agent->HoldFire(true);
    if (CGameObject* opponent = m_agent->m_opponent.GetAgent())
        m_agent->FaceToObject(opponent, kFaceBlend, true);
    if (!StartManoeuvreMove(now, m_motion, m_free_distance, m_step_dir, m_motion_fires)) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    // State 13 just waits for the end of the motion; WatchStep does not run, so a fire point that
    // turns poor does not stop it.
    m_state = 13;
}

void CCA_AI_Task_StepOutFromCoverImpl::StartFiring(float now)
{
    StartFire(now);
    m_agent->AimToFightTarget(now);
    m_fire_end = now + fight_task_rules::DrawFireTime(m_agent);
    m_next_reaim = now + m_agent->Uniform(0.8f, 1.2f);
    m_state = 15;
}

void CCA_AI_Task_StepOutFromCoverImpl::Firing(float now)
{
    // m_fire_end has been running since StartFiring, so the time the stance takes to settle is
    // lost: of 2 seconds, 0.5 spent settling leave 1.5.
    if (!m_agent->IsStanceSettled(now))
        return;
    if (now < m_fire_end) {
        if (now < m_next_reaim)
            return;
        m_next_reaim = now + m_agent->Uniform(0.8f, 1.2f);
        // When the re-aim fails the task ends where the agent stands, without the step back.
        if (!fight_task_rules::ReaimWhileFiring(m_agent, now))
            Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    if (!KeepPosition(now))
        return;
    // The fire time is over. The agent returns only to a cover that still hides it, and only while
    // it sees the opponent from here; otherwise the task ends on the spot, as a success.
    if (!IsCoverHidden()) {
        m_agent->Comment(now, kStepCommentSeen, nullptr);
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    if (m_agent->CanSeeFrom(m_agent->GetWorldMatrix().GetTranslation(), 1, m_agent->m_opponent.GetAgent()))
        m_state = 7;
    else
        Interrupt(now, true, GetParentMetatask(), false);
}

void CCA_AI_Task_StepOutFromCoverImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_StepOutFromCoverImpl_FSM_Update", "AI");
    if (!IsUpdateDue(now))
        return;
    // These states last over several updates. The states that act once and move on are left out,
    // and so is the manoeuvre of state 13.
    const bool watched = m_state == 3 || m_state == 4 || m_state == 5 || m_state == 9 || m_state == 11 || m_state == 15;
    if (!CheckRange(now, watched, kStepNearOpponent, kStepCommentNear))
        return;
    switch (m_state) {
    case 1: Choose(now); break;
    case 2:
        if (!KeepPosition(now))
            break;
        if (m_candidate.w_idx != -1 && RunToWaypoint(now, false))
            m_state = 3;
        else
            Interrupt(now, false, GetParentMetatask(), false);
        break;
    case 3:
        if (!IsMoveOver())
            break;
        // An agent that arrives firing has its fire held before it takes cover. If KeepPosition
        // ended the task, ArriveOrGiveUp must not run any more.
        if (m_agent->IsFiring()) {
            if (!KeepPosition(now))
                break;
            m_agent->HoldFire(true);
        }
        ArriveOrGiveUp(now, 4);
        break;
    case 4: AtCover(now); break;
    case 5:
        if (now >= m_wait_end)
            m_state = 6;
        break;
    case 6: ChooseStep(now, false); break;
    case 7: ChooseStep(now, true); break;
    case 8: StartStraight(now); break;
    case 9: WatchStep(now); break;
    case 10: StartWalk(now); break;
    case 11:
        if (!IsMoveOver())
            break;
        // Same outcome as the end of a straight step: back in cover is success, outside the firing
        // begins.
        if (m_returning)
            Interrupt(now, true, GetParentMetatask(), false);
        else
            m_state = 14;
        break;
    case 12: StartManoeuvre(now); break;
    case 13:
        if (IsMoveOver())
            m_state = 14;
        break;
    case 14: StartFiring(now); break;
    case 15: Firing(now); break;
    default: break;
    }
}
