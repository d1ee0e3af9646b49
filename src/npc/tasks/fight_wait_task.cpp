// The fight wait: a post to wait at, the checks while waiting, the follow.
#include "npc/tasks/fight_wait_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"

namespace {

// Keeps an NPC waiting through a state machine that takes one step per update. ChoosePost and
// Follow store a place as the agent's held location and start a move, which later updates poll
// before the waiting goes on. Both set the state to fall back on first, so an early return leaves
// a valid next step. Endings go through Interrupt with the parent metatask as successor.
constexpr int32_t kWaitPosts = 1;
constexpr int32_t kWaitPostMode = 5;
constexpr int32_t kWaitStanding = 1;
constexpr int32_t kWaitCrouched = 2;
constexpr int32_t kWaitStanceComment = 43;

}  // namespace

bool CCA_AI_Task_FightWaitImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                        int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_FightWaitImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    Finish(now, success);
}

void CCA_AI_Task_FightWaitImpl::FSM_Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Task_FightWaitImpl_FSM_Update", "AI");
    switch (m_state) {
    case 1:
        ChoosePost(now);
        break;
    case 2:
        if (!m_agent->IsAtHeldLocation(kAtPost))
            m_agent->AimToFightTarget(now);
        // The three timers are set here and not in Prepare, so the time spent walking to a post
        // does not count towards the wait.
        m_opponent_check = now + m_agent->Uniform(kOpponentCheckMin, kOpponentCheckMax);
        m_leader_check = now + m_agent->Uniform(kLeaderCheckMin, kLeaderCheckMax);
        m_wait_end = now + m_agent->Uniform(kWaitMin, kWaitMax);
        m_state = 3;
        break;
    case 3:
        Wait(now);
        break;
    case 4:
        Follow(now);
        break;
    case 5:
        // The result of a follow move is not asked for, so a failed one also leads back to
        // waiting, on timers that ran on meanwhile.
        if (IsMoveOver())
            m_state = 3;
        break;
    case 6:
        if (!IsMoveOver())
            break;
        if (HasMoveSucceeded()) {
            m_state = 2;
            break;
        }
        // Without this the agent would go on holding a post that it failed to reach.
        m_agent->ReleaseHeldLocation();
        Interrupt(now, false, GetParentMetatask(), false);
        break;
    default:
        break;
    }
}

// Without the crouch flag the answer is standing, even when use is 0. With a preference of 0.3, a
// draw of 0.2 gives crouched at once; a draw of 0.6 gives crouched at a post without the stand
// flag, else an even toss. A post with both flags is thus used crouched in about 0.3 + 0.7 × 0.5 =
// 0.65 of cases.
int32_t CCA_AI_Task_FightWaitImpl::PostStance(uint32_t use)
{
    if (!(use & CCustomFightManagerIface::kPostCrouch))
        return kWaitStanding;
    const float prefer = m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_CROUCH_PROBABILITY).AsFloat();
    if (prefer >= m_agent->Uniform(0.0f, 1.0f) || !(use & CCustomFightManagerIface::kPostStand))
        return kWaitCrouched;
    return m_agent->Uniform(0.0f, 1.0f) < 0.5f ? kWaitStanding : kWaitCrouched;
}

void CCA_AI_Task_FightWaitImpl::ChoosePost(float now)
{
    m_state = 2;
    // An agent bound to sectors searches whatever its preference; a free one needs a preference of
    // 0.5 or more, and otherwise waits where it stands.
    if (!m_agent->HasSectorRestriction() &&
        m_agent->Tuning(CCustomAgent::T_PALPOST_PREFERENTION).AsFloat() < kPostPreference)
        return;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    const t_fm_location_dscr* found = m_agent->GetBestPosition(
        &own, kWaitPosts, kWaitPostMode, m_agent->Tuning(CCustomAgent::T_MAX_SEARCH_WAYPOINT_RADIUS).AsFloat(), true);
    CGameObject* post = found ? found->palpost.Get() : nullptr;
    if (!post)
        return;
    if (post == m_agent->GetHeldPost() && m_agent->IsAtHeldLocation(kAtPost))
        return;
    m_agent->HoldLocation(found);
    auto* iface = QueryCoreIface<CCustomPalpostIface>(post);
    m_post_stance = PostStance(iface ? iface->GetUseFlags() : 0);
    const Matrix44& tm = post->GetWorldMatrix();
    CCA_AI_Task_Move::t_task_data move;
    move.target_pos_0 = tm.GetTranslation().x;
    move.target_pos_1 = tm.GetTranslation().y;
    move.target_pos_2 = tm.GetTranslation().z;
    move.target_dir_0 = tm.GetAxisZ().x;
    move.target_dir_1 = tm.GetAxisZ().y;
    move.target_dir_2 = tm.GetAxisZ().z;
    move.target_stance = m_post_stance;
    move.flag_run = 1;
    move.flag_manoeuvre_forbidden = 1;
    move.flag_target_dir = 1;
    move.flag_move_and_fire = 1;
    // If the move does not start, state 2 stands and the wait begins on the spot, with the post
    // still held.
    if (StartMove(now, &move))
        m_state = 6;
}

bool CCA_AI_Task_FightWaitImpl::HasLivingOpponent() const
{
    return m_agent->m_opponent.IsValid() && OpponentObject() && m_agent->m_opponent.IsAlive();
}

void CCA_AI_Task_FightWaitImpl::Wait(float now)
{
    if (now >= m_opponent_check) {
        CGameObject* opponent = m_agent->m_opponent.GetAgent();
        const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
        // Sight is tested from the agent's own position, and one of the two stances is enough.
        // HasLivingOpponent comes first because opponent may be null.
        if (HasLivingOpponent() && (m_agent->CanSeeFrom(own, kWaitCrouched, opponent) ||
                                    m_agent->CanSeeFrom(own, kWaitStanding, opponent))) {
            Interrupt(now, true, GetParentMetatask(), false);
            return;
        }
        if (m_agent->SelectNewOpponent(true)) {
            Interrupt(now, true, GetParentMetatask(), false);
            return;
        }
        m_opponent_check = now + m_agent->Uniform(kOpponentCheckMin, kOpponentCheckMax);
    }
    CGameObject* leader = m_agent->IsFollowing() ? m_agent->m_leader.Get() : nullptr;
    if (now >= m_leader_check) {
        m_leader_check = now + m_agent->Uniform(kLeaderCheckMin, kLeaderCheckMax);
        const bool kept_in_sector = m_agent->HasSectorRestriction() && m_agent->IsCurrentSectorAllowed();
        if (leader && !kept_in_sector) {
            const float d = m_agent->GetCustomObject()->GetDistanceToPoint(leader->GetWorldMatrix().GetTranslation());
            // Both edges count as outside the band: with limits of 3 and 10, distances of 3.0 and
            // 10.0 start a follow and 5.0 does not.
            if (d <= m_agent->Tuning(CCustomAgent::T_FOLLOWER_MIN_DIST).AsFloat() ||
                d >= m_agent->Tuning(CCustomAgent::T_FOLLOWER_MAX_DIST).AsFloat()) {
                m_state = 4;
                return;
            }
        }
    }
    if (now < m_wait_end)
        return;
    if (m_agent->SelectNewOpponent(false) || HasLivingOpponent()) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    // State 2 draws new timers but keeps the place, as posts are chosen in state 1. A leader, or
    // an opponent that is dead but still valid, ends the task instead.
    if (!m_agent->m_opponent.IsValid() && !leader) {
        m_state = 2;
        return;
    }
    Interrupt(now, true, GetParentMetatask(), false);
}

void CCA_AI_Task_FightWaitImpl::Follow(float now)
{
    m_state = 3;
    CGameObject* leader = m_agent->IsFollowing() ? m_agent->m_leader.Get() : nullptr;
    const t_fm_location_dscr* place = leader ? m_agent->FindFollowPosition() : nullptr;
    if (!place || place->w_idx == -1)
        return;
    m_agent->HoldLocation(place);
    // The target is read back from the held location, so HoldLocation has to run before this.
    const Vec3 point = m_agent->m_holded_location.w_pos;
    if (m_agent->Tuning(CCustomAgent::T_FOLLOWER_COPY_POSE).IsNonZero()) {
        m_agent->Comment(now, kWaitStanceComment, "FIGHT wait 2");
        m_agent->ScheduleStance(now, m_agent->GetLeaderStance(true), kStanceBlend, false);
    }
    CCA_AI_Task_Move::t_task_data move;
    move.target_pos_0 = point.x;
    move.target_pos_1 = point.y;
    move.target_pos_2 = point.z;
    const bool run = m_agent->RunsToLeader();
    move.flag_run = run ? 1 : 0;
    move.flag_walk = run ? 0 : 1;
    if (StartMove(now, &move)) {
        m_agent->ReleaseLookAt();
        m_state = 5;
    }
}
