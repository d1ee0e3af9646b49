// Stand up over cover to fire, then duck again.
#include "npc/tasks/shot_over_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/tasks/fight_task_rules.h"

namespace {

// Brings the agent to a waypoint, ducks there, stands up to fire bursts and ducks again, as a
// chain of numbered states. GetTaskPriority comes first, because it picks the waypoint into
// m_candidate, against which KeepPosition later compares the held location. FSM_Update handles
// interruption, a lost opponent or weapon and a near opponent before it looks at the state. Normal
// and failed ends alike go through Interrupt, after which updates do nothing but wait for the move
// to stop. The deadlines are absolute times compared with now.
constexpr int32_t kOverCommentFound = 32;
constexpr int32_t kOverCommentNone = 33;
constexpr int32_t kOverCommentUnsafe = 34;
constexpr int32_t kOverCommentNear = 35;
constexpr int32_t kOverCommentAway = 36;
constexpr int32_t kOverCommentStance = 43;
constexpr int32_t kOverWaypointsOnly = 0;
constexpr int32_t kOverStandingMode = 1;
constexpr float kOverSeen = 0.5f;
constexpr float kOverNearOpponent = 50.0f;
constexpr float kOverNearDistance = 250.0f;
constexpr float kOverTargetDistance = 500.0f;
constexpr float kOverWatch = 0.75f;
constexpr float kOverLookBlend = 0.5f;
constexpr float kOverLookWeight = 0.333f;
constexpr int32_t kOverCrouched = 2;
constexpr int32_t kOverStandingUp = 3;
constexpr float kOverDelay = 0.35f;

}  // namespace

bool CCA_AI_Task_ShotOverCoverImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task,
                                            CBaseObject* data, int32_t flag)
{
    // The first test for a near opponent falls 1.5 to 2 seconds after the start: prepared at 10,
    // between 11.5 and 12.
    m_range_check = now + m_agent->Uniform(1.5f, 2.0f);
    return StartAtCandidate(now, parent_metatask, parent_task, data, flag);
}

void CCA_AI_Task_ShotOverCoverImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    fight_task_rules::InterruptSubTasks(this, now, success, next, dying, fight_task_rules::ECascadeFire::when_dying,
                                        true);
    fight_task_rules::FinishInterrupted(this, now, success, dying);
}

bool CCA_AI_Task_ShotOverCoverImpl::CanSwitch(float /*now*/, int32_t reason)
{
    return reason == 4 && m_state == 3;
}

float CCA_AI_Task_ShotOverCoverImpl::GetTaskPriority(float now)
{
    CV_PERF_MONITOR("CCA_AI_Task_ShotOverCoverImpl_GetTaskPriority", "AI");
    // Cleared before the early returns, so a priority of 0 does not leave the waypoint of an
    // earlier query behind.
    m_candidate.Clear();
    if (!m_agent->m_opponent.IsValid() || !HasWeapon())
        return 0.0f;
    Vec3 centre;
    float radius = 0.0f, rear_distance = 0.0f;
    SearchArea(&centre, &radius, &rear_distance);
    const t_fm_location_dscr* place =
        m_agent->GetBestPosition(&centre, kOverWaypointsOnly, kOverStandingMode, radius, false);
    if (!place)
        return 0.0f;
    // The descriptor is copied before the held location is released, so the pointer is not read
    // afterwards. Asking for the priority thus has a side effect: a held location is given up as
    // soon as a place is found.
    m_candidate = *place;
    m_agent->ReleaseHeldLocation();
    return CalcTaskPriority(now, m_candidate.w_pos, 1.0f,
                            1.0f - m_agent->Tuning(CCustomAgent::T_PALPOST_PREFERENTION).AsFloat(), kOverNearDistance,
                            kOverTargetDistance, kRetryTime);
}

bool CCA_AI_Task_ShotOverCoverImpl::KeepPosition(float now, bool near, int32_t comment)
{
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    // The test against -1 keeps a held location without a waypoint from matching a candidate that
    // has none either.
    const bool kept = held && held->w_idx != -1 && held->v_idx == -1 && held->w_idx == m_candidate.w_idx;
    if (kept && (!near || m_agent->IsAtHeldLocation(kAtWaypoint)))
        return true;
    // The comment is for an agent that still holds the place but stands away from it; a lost place
    // is passed over in silence.
    if (kept && comment)
        m_agent->Comment(now, comment, nullptr);
    // A false result means the task is already interrupted, so callers return at once and leave
    // the state alone.
    Interrupt(now, false, GetParentMetatask(), false);
    return false;
}

bool CCA_AI_Task_ShotOverCoverImpl::SeesOpponent()
{
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    Vec3 opponent;
    // The order matters: OpponentPosition fills the vector that the fitness call reads. A missing
    // manager, held location or position counts as not seeing; a fitness of exactly 0.5 counts as
    // seeing.
    return manager && held && OpponentPosition(&opponent) &&
           manager->GetWaypointFitness(held->w_idx, &opponent, kOverStandingMode) >= kOverSeen;
}

void CCA_AI_Task_ShotOverCoverImpl::Running(float now)
{
    if (IsMoveOver()) {
        if (HasMoveSucceeded()) {
            m_state = 4;
        } else {
            m_agent->ReleaseHeldLocation();
            Interrupt(now, false, GetParentMetatask(), false);
        }
        return;
    }
    // m_move_check holds the time of the last look. For a run begun at 10 the first look comes at
    // 10.75, and later ones at least 0.75 seconds apart.
    if (now < m_move_check + kOverWatch)
        return;
    m_move_check = now;
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    if (!held || held->w_idx == -1) {
        Interrupt(now, true, GetParentMetatask(), false);
    } else if (!SeesOpponent()) {
        m_agent->Comment(now, kOverCommentUnsafe, nullptr);
        Interrupt(now, true, GetParentMetatask(), false);
    }
}

void CCA_AI_Task_ShotOverCoverImpl::Crouch(float now)
{
    if (!KeepPosition(now, true, kOverCommentAway))
        return;
    // The run was allowed to fire on the move, so shooting may still be going on when the agent
    // arrives.
    if (m_agent->IsFiring())
        m_agent->HoldFire(true);
    // An agent that is already crouched skips the wait of state 5.
    if (m_agent->GetStance(true) == kOverCrouched) {
        m_state = 6;
        return;
    }
    Stance(now, kOverCrouched, "SHOT OVER COVER", false, 5);
}

void CCA_AI_Task_ShotOverCoverImpl::Check(float now)
{
    if (!KeepPosition(now, true, 0))
        return;
    if (m_agent->IsFiring())
        m_agent->HoldFire(true);
    // The last test before the agent exposes itself: with little ammunition, or no sight from
    // standing, it ends here still crouched.
    if (fight_task_rules::IsAmmoLow(m_agent) || !SeesOpponent()) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    m_state = 7;
}

void CCA_AI_Task_ShotOverCoverImpl::Stance(float now, int32_t stance, const char* label, bool force, int32_t next)
{
    m_agent->Comment(now, kOverCommentStance, label);
    m_agent->ScheduleStance(now, stance, kStanceBlend, force);
    // States 8 and 14 wait for this time; state 5 ignores it and waits for the stance to settle.
    m_delay_end = now + kOverDelay;
    m_state = next;
}

void CCA_AI_Task_ShotOverCoverImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_ShotOverCoverImpl_FSM_Update", "AI");
    if (m_task_interrupted) {
        fight_task_rules::FinishWhenMoveStopped(this, now);
        return;
    }
    if (!m_agent->m_opponent.IsValid() || !HasWeapon()) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    // The deadline is redrawn only when the test really runs. One that falls due in another state
    // stays due and is handled on the first update in state 3 or 11.
    if (now >= m_range_check && !m_agent->HasSectorRestriction() && (m_state == 3 || m_state == 11)) {
        if (IsOpponentNearAndSeen(kOverNearOpponent)) {
            m_agent->Comment(now, kOverCommentNear, nullptr);
            Interrupt(now, true, GetParentMetatask(), false);
            return;
        }
        m_range_check = now + m_agent->Uniform(1.5f, 2.0f);
    }
    Vec3 aimed;
    if (!m_agent->IsFiring() && m_agent->IsLookAtActive() && m_agent->GetAimTargetWorldCoords(&aimed))
        m_agent->LookAtPosition(aimed, Vec3(kOverLookWeight, kOverLookWeight, kOverLookWeight), kOverLookBlend);
    switch (m_state) {
    case 1:
        if (m_candidate.w_idx == -1) {
            m_agent->Comment(now, kOverCommentNone, nullptr);
            Interrupt(now, false, GetParentMetatask(), false);
            break;
        }
        m_agent->Comment(now, kOverCommentFound, nullptr);
        m_state = m_agent->IsAtHeldLocation(kAtWaypoint) ? 4 : 2;
        break;
    case 2: {
        // Asked without nearness, since the agent has yet to run there. Success also guarantees
        // the non-null held location that the next line reads.
        if (!KeepPosition(now, false, 0))
            break;
        const Vec3 point = m_agent->GetHeldLocation()->w_pos;
        const Vec3 facing = DirectionToOpponent(point);
        CCA_AI_Task_Move::t_task_data run;
        run.target_pos_0 = point.x, run.target_pos_1 = point.y, run.target_pos_2 = point.z;
        run.target_dir_0 = facing.x, run.target_dir_1 = facing.y, run.target_dir_2 = facing.z;
        run.flag_manoeuvre_forbidden = 1;
        run.flag_target_dir = 1;
        run.flag_move_and_fire = 1;
        if (!StartMove(now, &run)) {
            Interrupt(now, false, GetParentMetatask(), false);
            break;
        }
        CCustomAgent* helper = nullptr;
        m_agent->AskFriendsForHelp(now, &helper);
        m_move_check = now;
        m_state = 3;
        break;
    }
    case 3: Running(now); break;
    case 4: Crouch(now); break;
    case 5:
        if (m_agent->IsStanceSettled(now))
            m_state = 6;
        break;
    case 6: Check(now); break;
    case 7: Stance(now, kOverStandingUp, "SHOT OVER COVER 2", false, 8); break;
    case 8:
        if (now >= m_delay_end) {
            // The end of the fire phase is drawn once, when the agent is up, and covers all the
            // bursts that follow.
            m_fire_end = now + fight_task_rules::DrawFireTime(m_agent);
            m_state = 9;
        }
        break;
    case 9:
        if (HasAmmoLeft())
            m_state = 11;
        else
            Interrupt(now, true, GetParentMetatask(), false);
        break;
    // Ammunition that runs out between bursts leads through the crouch of state 13, whereas in
    // state 9 it ends the task directly.
    case 10: m_state = HasAmmoLeft() ? 11 : 13; break;
    case 11:
        m_next_shot = fight_task_rules::FireBurst(m_agent, now);
        m_state = 12;
        break;
    case 12:
        if (now >= m_next_shot) {
            int32_t bone = -1;
            // The condition covers both tests: no possible shot, or the phase over, leads to 13.
            // The phase end is looked at once the burst is due to be over, so with an end at 12.0
            // and m_next_shot at 12.3 the agent ducks at 12.3.
            m_state = !m_agent->IsFireToAimedObjPossible(now, &bone) || now >= m_fire_end ? 13 : 10;
        }
        break;
    case 13: Stance(now, kOverCrouched, "SHOT OVER COVER 3", true, 14); break;
    case 14:
        if (now >= m_delay_end) {
            m_pause_end = now + fight_task_rules::DrawFirePause(m_agent);
            m_state = 15;
        }
        break;
    case 15:
        // The regular end of the task, reported as success.
        if (now >= m_pause_end)
            Interrupt(now, true, GetParentMetatask(), false);
        break;
    default: break;
    }
}
