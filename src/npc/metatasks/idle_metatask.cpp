// The idle metatask's look, watch, plan and follow around the leader.
#include "npc/metatasks/idle_metatask.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_task_data.h"
#include "npc/metatasks/metatask_tasks.h"

namespace {

constexpr int32_t kIdleTaskMove = 1;
constexpr int32_t kIdleMode = 0;
// Bounds of the random pause that serves both as the wait after a failed plan and as the gap
// between the leader checks of a running move.
constexpr float kIdleRetryMin = 0.75f;
constexpr float kIdleRetryMax = 1.25f;
constexpr float kIdleLookWeight = 0.333f;
constexpr float kIdleLookBlend = 0.5f;
constexpr float kIdleStanceBlend = 0.35f;
constexpr int32_t kIdleStanceComment = 43;
constexpr int32_t kIdleCrouched = 2;
constexpr int32_t kIdleStanding = 1;
constexpr int32_t kIdleFollowGait = 3;

}  // namespace

bool CCA_AI_Metatask_IdleImpl::TryActivate(float, float, CAI_Metatask*, int32_t* drop)
{
    *drop = 0;
    if (m_agent)
        m_agent->SetBehaviourMode(kIdleMode);
    m_state = IS_START;
    return true;
}

void CCA_AI_Metatask_IdleImpl::Deactivate(float now, CAI_Metatask* next, int32_t* result)
{
    *result = StopMetataskTask(GetTask(kIdleTaskMove), now, next) ? E_DEACT_LATER : E_DEACT_STOPPED;
}

CGameObject* CCA_AI_Metatask_IdleImpl::Leader() const
{
    // Null stands both for an agent that follows no one and for a leader that is gone, so callers
    // need just one test.
    return m_agent && m_agent->IsFollowing() ? m_agent->m_leader.Get() : nullptr;
}

float CCA_AI_Metatask_IdleImpl::LeaderDistance(CGameObject* leader) const
{
    // The caller must have an agent and a leader that is not null; neither is checked here.
    return m_agent->GetCustomObject()->GetDistanceToPoint(leader->GetWorldMatrix().GetTranslation());
}

void CCA_AI_Metatask_IdleImpl::OnMoveNearTarget(float)
{
    CGameObject* leader = Leader();
    if (m_state != IS_FOLLOW || !leader)
        return;
    const float d = LeaderDistance(leader);
    const float min = m_agent->Tuning(CCustomAgent::T_FOLLOWER_MIN_DIST).AsFloat();
    const float max = m_agent->Tuning(CCustomAgent::T_FOLLOWER_MAX_DIST).AsFloat();
    // The band is widened by 10 at both ends. With a band of 50 to 200, a leader at 45 or 205 lets
    // the move go on, while one at 39 or 211 calls for a new plan.
    if (min > d + kReplanMargin || max < d - kReplanMargin) {
        m_leader_position = leader->GetWorldMatrix().GetTranslation();
        m_state = IS_PLAN;
    }
}

// Runs one state per update, with IS_WATCH as the resting state. A leader outside the band leads
// to IS_PLAN; a plan that starts a move goes on to IS_FOLLOW, one that fails waits, and both ways
// come back through IS_LOOK.
void CCA_AI_Metatask_IdleImpl::Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_IdleImpl_Update", "AI");
    if (!m_agent)
        return;
    CGameObject* leader = Leader();
    switch (m_state) {
    case IS_START:
        m_state = IS_LOOK;
        break;
    case IS_WAIT:
        if (now > m_timer)
            m_state = IS_LOOK;
        break;
    case IS_LOOK:
        if (leader) {
            m_agent->LookAtObject(leader, Vec3(kIdleLookWeight, kIdleLookWeight, kIdleLookWeight), kIdleLookBlend);
            m_leader_position = leader->GetWorldMatrix().GetTranslation();
        }
        m_state = IS_WATCH;
        break;
    case IS_WATCH: {
        // Without a leader the state stays here and is tested again on each update.
        if (!leader)
            break;
        const float d = LeaderDistance(leader);
        if (m_agent->m_ai_sector_changed || m_agent->Tuning(CCustomAgent::T_FOLLOWER_MIN_DIST).AsFloat() > d ||
            m_agent->Tuning(CCustomAgent::T_FOLLOWER_MAX_DIST).AsFloat() < d) {
            // Follow measures from this point how far the leader has gone since the plan.
            m_leader_position = leader->GetWorldMatrix().GetTranslation();
            m_state = IS_PLAN;
        }
        break;
    }
    case IS_PLAN:
        Plan(now);
        break;
    case IS_FOLLOW:
        Follow(now);
        break;
    default:
        break;
    }
}

void CCA_AI_Metatask_IdleImpl::Plan(float now)
{
    // The timer and IS_WAIT are set first, so each early return below is a retry: a plan failing
    // at 30.0 looks again after 30.75 to 31.25. After a success the same timer delays the first
    // check in Follow.
    m_timer = now + m_agent->Uniform(kIdleRetryMin, kIdleRetryMax);
    m_state = IS_WAIT;
    CGameObject* leader = Leader();
    const t_fm_location_dscr* place = leader ? m_agent->FindFollowPosition() : nullptr;
    if (!place || place->w_idx == -1)
        return;
    // Held before the position is read, since the move goes to m_holded_location and not to the
    // place itself.
    m_agent->HoldLocation(place);
    const Vec3 point = m_agent->m_holded_location.w_pos;
    if (m_agent->Tuning(CCustomAgent::T_FOLLOWER_COPY_POSE).IsNonZero()) {
        const int32_t stance = m_agent->GetLeaderStance(true);
        m_agent->Comment(now, kIdleStanceComment, "IDLE");
        m_agent->ScheduleStance(now, stance, kIdleStanceBlend, false);
    }
    CCA_AI_Task_Move::t_task_data move;
    move.target_pos_0 = point.x;
    move.target_pos_1 = point.y;
    move.target_pos_2 = point.z;
    const bool run = m_agent->RunsToLeader();
    move.flag_run = run ? 1 : 0;
    move.flag_walk = run ? 0 : 1;
    CAI_Task* task = GetTask(kIdleTaskMove);
    if (task && task->Prepare(now, m_code, 0, &move, 0)) {
        // Released only once the move has been accepted; IS_LOOK sets the look-at again when the
        // move is over.
        m_agent->ReleaseLookAt();
        m_state = IS_FOLLOW;
    }
}

void CCA_AI_Metatask_IdleImpl::Follow(float now)
{
    CGameObject* leader = Leader();
    if (leader && now > m_timer) {
        m_timer = now + m_agent->Uniform(kIdleRetryMin, kIdleRetryMax);
        const Vec3 at = leader->GetWorldMatrix().GetTranslation();
        // Compares the leader with its own stored position, not with the agent. If the minimum
        // distance is 50, a leader that has gone 51 since the plan causes a new one while the move
        // still runs.
        if (Vec3Length(Vec3Sub(at, m_leader_position)) > m_agent->Tuning(CCustomAgent::T_FOLLOWER_MIN_DIST).AsFloat()) {
            m_leader_position = at;
            m_state = IS_PLAN;
            // Leaves before the test at the end, which could otherwise replace IS_PLAN with
            // IS_LOOK.
            return;
        }
        const int32_t leader_stance = m_agent->GetLeaderStance(true);
        if (leader_stance != m_agent->GetStance(true)) {
            m_agent->Comment(now, kIdleStanceComment, "IDLE 2");
            // Any stance of the leader other than crouched is copied as standing.
            m_agent->ScheduleStance(now, leader_stance == kIdleCrouched ? kIdleCrouched : kIdleStanding,
                                    kIdleStanceBlend, false);
            m_agent->SetMovementMode(kIdleFollowGait);
        }
    }
    if (IsMetataskTaskDone(GetTask(kIdleTaskMove)))
        m_state = IS_LOOK;
}
