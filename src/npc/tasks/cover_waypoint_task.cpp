// What the two cover-waypoint tasks share.
#include "npc/tasks/cover_waypoint_task.h"

#include "npc/agent/custom_agent.h"
#include "npc/tasks/fight_task_rules.h"

namespace {

constexpr float kWaypointNearDistance = 250.0f;
constexpr float kWaypointTargetDistance = 500.0f;

}  // namespace

bool CCA_AI_WaypointCoverTask::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                       int32_t flag)
{
    // Started at 10 s, the first check falls between 11.5 and 12 s. The random delay spreads the
    // checks of agents that start together.
    m_range_check = now + m_agent->Uniform(1.5f, 2.0f);
    return StartAtCandidate(now, parent_metatask, parent_task, data, flag);
}

void CCA_AI_WaypointCoverTask::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    // The sub-tasks are stopped before FinishInterrupted looks at the move. If the move still runs
    // then, this task stays open and IsUpdateDue ends it on a later update.
    fight_task_rules::InterruptSubTasks(this, now, success, next, dying, fight_task_rules::ECascadeFire::when_dying,
                                        m_stops_guard);
    fight_task_rules::FinishInterrupted(this, now, success, dying);
}

bool CCA_AI_WaypointCoverTask::CanSwitch(float /*now*/, int32_t reason)
{
    return reason == 4 && m_state == 3;
}

bool CCA_AI_WaypointCoverTask::IsUpdateDue(float now)
{
    if (m_task_interrupted) {
        fight_task_rules::FinishWhenMoveStopped(this, now);
        return false;
    }
    // Either can be lost between two updates, so both are tested anew before the states run.
    if (!m_agent->m_opponent.IsValid() || !HasWeapon()) {
        Interrupt(now, false, GetParentMetatask(), false);
        return false;
    }
    return true;
}

float CCA_AI_WaypointCoverTask::WaypointPriority(float now)
{
    // A tuning value of 0.7 leaves a weight of 0.3. The candidate must be filled before this call,
    // as its position is what gets rated.
    return CalcTaskPriority(now, m_candidate.w_pos, 1.0f,
                            1.0f - m_agent->Tuning(CCustomAgent::T_PALPOST_PREFERENTION).AsFloat(),
                            kWaypointNearDistance, kWaypointTargetDistance, kRetryTime);
}

bool CCA_AI_WaypointCoverTask::CheckRange(float now, bool watched, float range, int32_t comment)
{
    // Leaving here does not move m_range_check, so a check that fell due in an unwatched state is
    // made at the first watched update.
    if (now < m_range_check || !watched || m_agent->HasSectorRestriction())
        return true;
    if (IsOpponentNearAndSeen(range)) {
        m_agent->Comment(now, comment, nullptr);
        Interrupt(now, true, GetParentMetatask(), false);
        // The task has been interrupted and may already be finished, so on false the caller must
        // leave its update.
        return false;
    }
    m_range_check = now + m_agent->Uniform(1.5f, 2.0f);
    return true;
}

bool CCA_AI_WaypointCoverTask::RunToWaypoint(float now, bool no_manoeuvre)
{
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    if (!held)
        return false;
    CCA_AI_Task_Move::t_task_data run = MoveFacingOpponent(held->w_pos);
    run.flag_manoeuvre_forbidden = no_manoeuvre ? 1 : 0;
    if (!StartMove(now, &run))
        return false;
    CCustomAgent* helper = nullptr;
    // Asked only once the move is accepted, so a refused run calls no friends. The helper handed
    // back is not needed here.
    m_agent->AskFriendsForHelp(now, &helper);
    m_move_check = now;
    return true;
}
