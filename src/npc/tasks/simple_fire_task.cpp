// Simple fire: the choice of place, the run or sidestep to it, the firing
// with its re-aim, and the guard when nothing is found.
#include "npc/tasks/simple_fire_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/fight_scoring.h"
#include "npc/tasks/fight_task_rules.h"
#include "scene/object/scene_object.h"

#include <numbers>

namespace {

// Finds a place to fire from, gets there by a run or a sidestep, fires while re-aiming, and guards
// for a moment when there is nothing to shoot at. GetTaskPriority does the planning: Weigh leaves
// either a sidestep in m_motion and the m_dodge fields, a waypoint in m_candidate, or neither,
// meaning fire from here. Start reads that plan in state 1, so the priority has to be asked before
// the task begins. Later states fall back in steps: a lost place leads to the view test of state
// 6, and a failed view test to the guard. Ends go through Interrupt, after which updates merely
// wait for the move to stop.
constexpr float kSfPi = std::numbers::pi_v<float>;
constexpr int32_t kSfWaypoints = 0;
constexpr int32_t kSfSeesMode = 3;
constexpr float kSfNearRange = 250.0f;
constexpr float kSfTargetRange = 500.0f;
constexpr float kSfNoWeight = 0.0001f;
constexpr float kSfSectorWeight = 0.01f;
constexpr float kSfStanceMin = 4.5f;
constexpr float kSfStanceMax = 5.5f;
constexpr float kSfFirstMoveCheck = 1.5f;
constexpr float kSfMoveCheck = 0.75f;
constexpr float kSfPoorPlace = 0.5f;
constexpr float kSfReaimMin = 0.8f;
constexpr float kSfReaimMax = 1.2f;
constexpr float kSfGuardMin = 0.75f;
constexpr float kSfGuardMax = 1.25f;
constexpr float kSfFirstGuardCheck = 1.0f;
constexpr float kSfGuardCheck = 0.25f;
constexpr int32_t kSfStanding = 1;
constexpr int32_t kSfCrouched = 2;
constexpr int32_t kSfStanceComment = 43;
constexpr int32_t kSfCommentPlace = 20;
constexpr int32_t kSfCommentNoSight = 21;
constexpr int32_t kSfCommentRefused = 22;
constexpr int32_t kSfCommentNewPlace = 23;
constexpr int32_t kSfCommentNoPlace = 24;
constexpr int32_t kSfCommentNoWeapon = 28;

}  // namespace

bool CCA_AI_Task_SimpleFireImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                         int32_t flag)
{
    return StartAtCandidate(now, parent_metatask, parent_task, data, flag);
}

void CCA_AI_Task_SimpleFireImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    fight_task_rules::InterruptSubTasks(this, now, success, next, dying, fight_task_rules::ECascadeFire::when_dying,
                                        true);
    fight_task_rules::FinishInterrupted(this, now, success, dying);
}

bool CCA_AI_Task_SimpleFireImpl::CanSwitch(float, int32_t reason)
{
    // The states of running, firing and guarding; the sidestep of state 5 cannot be broken off for
    // it.
    return reason == 4 && (m_state == 3 || m_state == 8 || m_state == 10);
}

// ---- the priority ----

float CCA_AI_Task_SimpleFireImpl::GetTaskPriority(float now)
{
    CV_PERF_MONITOR("CCA_AI_Task_SimpleFireImpl_GetTaskPriority", "AI");
    m_candidate.Clear();
    // Start tests m_motion first, so a sidestep left from an earlier query would override the new
    // plan.
    m_motion = 0;
    Vec3 place;
    const float weight = Weigh(&place);
    // The cut-off lies below the sector weight, so a place weighted 0.01 still counts while 0 does
    // not.
    if (weight <= kSfNoWeight)
        return 0.0f;
    const float preference = 1.0f - m_agent->Tuning(CCustomAgent::T_PALPOST_PREFERENTION).AsFloat();
    return CalcTaskPriority(now, place, weight, preference, kSfNearRange, kSfTargetRange, kRetryTime);
}

bool CCA_AI_Task_SimpleFireImpl::SeesFromOwnEye()
{
    const float eye = m_agent->GetStance(true) == kSfCrouched ? kCrouchedEye : kStandingEye;
    // The eye height of the present stance is added to the agent's origin along y, so a crouched
    // agent may fail a test that it would pass standing.
    const Vec3 from = Vec3Add(m_agent->GetWorldMatrix().GetTranslation(), Vec3(0.0f, eye, 0.0f));
    int32_t index = -1;
    CSceneObject* target = OpponentObject();
    return target &&
           m_agent->GetCustomObject()->TestLineOfSight_C(0, m_agent->GetSceneObj(), from, target, true, &index);
}

float CCA_AI_Task_SimpleFireImpl::Weigh(Vec3* place)
{
    CCustomOpponent& opponent = m_agent->m_opponent;
    // Without a valid opponent only a follower goes on, since it may still have to catch up with
    // its leader. A valid but dead opponent gives 0 even to a follower.
    if (!HasWeapon() || (!opponent.IsValid() && !m_agent->IsFollowing()) ||
        (opponent.IsValid() && !opponent.IsAlive()))
        return 0.0f;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    *place = own;
    // A static agent looks for no other place: it fires from where it is or not at all.
    if (m_agent->Tuning(CCustomAgent::T_REAR_STATIC).IsNonZero())
        return SeesFromOwnEye() ? 1.0f : 0.0f;
    // After a sidestep the next one is rarer: a draw above 0.5 happens half the time, one above
    // 0.75 a quarter. A draw of 0.6 tries a sidestep normally, but not right after one.
    const float threshold = m_dodged ? 0.75f : 0.5f;
    if (!m_agent->IsFollowing() && m_agent->CanOpposePlayer(true) && m_agent->Uniform(0.0f, 1.0f) > threshold) {
        if (ChooseSidestep(own, place))
            return 1.0f;
        // ChooseSidestep sets the motion before its own tests, so a refused sidestep must be
        // withdrawn here or Start would carry it out.
        m_motion = 0;
    }
    if (!m_agent->HasSectorRestriction() && SeesFromOwnEye())
        return 1.0f;
    return SearchPlace(own, place);
}

bool CCA_AI_Task_SimpleFireImpl::ChooseSidestep(const Vec3& own, Vec3* end)
{
    // The angles leave the line to the opponent sideways: 0.3 to 0.7 pi is 54 to 126 degrees, 1.3
    // to 1.7 pi is 234 to 306 degrees on the other side. Each side is drawn half the time.
    const float angle = m_agent->Uniform(0.0f, 1.0f) < 0.5f ? m_agent->Uniform(0.3f * kSfPi, 0.7f * kSfPi)
                                                             : m_agent->Uniform(1.3f * kSfPi, 1.7f * kSfPi);
    if (CSceneObject* target = OpponentObject()) {
        Vec3 way = Vec3Sub(target->GetWorldTM().GetTranslation(), own);
        Vec3Normalize(way);
        m_dodge_dir = fight_task_rules::TurnAboutY(way, angle);
    } else {
        // With no opponent object to step around, a random level direction serves.
        const float x = m_agent->Uniform(-1.0f, 1.0f);
        const float z = m_agent->Uniform(-1.0f, 1.0f);
        m_dodge_dir = Vec3(x, 0.0f, z);
        Vec3Normalize(m_dodge_dir);
    }
    m_motion = kSidestepMotion;
    m_motion_fires = true;
    float longest = 0.0f;
    if (!MotionLength(m_motion, &longest))
        return false;
    const float length = kSidestepShare * longest;
    Vec3 swept;
    m_dodge_length = SweepFree(m_dodge_dir, length, &swept);
    // The whole step must be free; it is not shortened. With a length of 100 and 80 free, the
    // sidestep is refused.
    if (m_dodge_length < length)
        return false;
    *end = Vec3Add(own, Vec3Scale(m_dodge_dir, length));
    // Sight is tested from the end point in the present stance, so the step does not lead behind
    // cover.
    if (!m_agent->CanSeeFrom(*end, m_agent->GetStance(true), m_agent->m_opponent.GetAgent()))
        return false;
    return !m_agent->HasSectorRestriction() || IsPositionInAgentSector(*end, m_agent);
}

float CCA_AI_Task_SimpleFireImpl::SearchPlace(const Vec3& own, Vec3* place)
{
    const t_fm_location_dscr* found = nullptr;
    CGameObject* leader = m_agent->IsFollowing() ? m_agent->m_leader.Get() : nullptr;
    if (leader && !m_agent->m_opponent.IsValid()) {
        // A follower with no opponent and already in range has no reason to move, so the task
        // offers nothing. With a valid opponent it searches like other agents.
        if (IsFollowerInRange())
            return 0.0f;
        found = m_agent->FindFollowPosition();
    } else {
        found = m_agent->GetBestPosition(&own, kSfWaypoints, kSfSeesMode,
                                         m_agent->Tuning(CCustomAgent::T_MAX_SEARCH_WAYPOINT_RADIUS).AsFloat(), false);
    }
    if (found) {
        if (found->w_idx == -1)
            return 0.0f;
        m_candidate = *found;
        *place = m_candidate.w_pos;
        return 1.0f;
    }
    // No better place was found, but this one will do: m_candidate stays cleared and Start goes
    // straight to the view test.
    if (m_agent->IsCurrentSectorAllowed() &&
        m_agent->CanSeeFrom(own, m_agent->GetStance(true), m_agent->m_opponent.GetAgent()))
        return 1.0f;
    Vec3 point;
    int32_t waypoint = -1;
    // Only a sector-bound agent outside its allowed sectors gets past this test. It is sent to a
    // random waypoint with a weight of 0.01, a hundredth of the usual 1.
    if (!m_agent->HasSectorRestriction() || m_agent->IsCurrentSectorAllowed() ||
        !m_agent->GetRandomWaypointFromAISector(&point, &waypoint))
        return 0.0f;
    m_candidate.w_idx = waypoint;
    m_candidate.w_pos = point;
    *place = point;
    return kSfSectorWeight;
}

// ---- the update ----

void CCA_AI_Task_SimpleFireImpl::FSM_Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Task_SimpleFireImpl_FSM_Update", "AI");
    if (m_task_interrupted) {
        fight_task_rules::FinishWhenMoveStopped(this, now);
        return;
    }
    if (!HasWeapon()) {
        // A weapon lost after the start ends the task. One missing in state 1 leads to the guard
        // instead, and the switch below runs it in this same update.
        if (m_state != 1) {
            Interrupt(now, false, GetParentMetatask(), false);
            return;
        }
        m_agent->Comment(now, kSfCommentNoWeapon, nullptr);
        m_state = 9;
    }
    UpdateStance(now);
    switch (m_state) {
    case 1: Start(now); break;
    case 2: RunToPlace(now); break;
    case 3: Running(now); break;
    case 4:
        // The flag tests keep the move from being interrupted again in each update while it comes
        // to a stop.
        if (CAI_Task* move = GetTask(kTaskMove); move && move->m_task_enabled && !move->m_task_interrupted)
            move->Interrupt(now, false, GetParentMetatask(), false);
        if (IsMoveOver())
            m_state = 6;
        break;
    case 5:
        if (!IsMoveOver())
            break;
        if (HasMoveSucceeded()) {
            Fire(now);
            break;
        }
        m_agent->ReleaseHeldLocation();
        m_state = 6;
        break;
    case 6:
        if (m_agent->GetCustomObject()->TestTargetInFov(OpponentObject(), false)) {
            Fire(now);
            break;
        }
        m_agent->Comment(now, kSfCommentNoSight, nullptr);
        m_state = 9;
        break;
    case 7: Fire(now); break;
    case 8:
        if (now < m_reaim_time)
            break;
        m_reaim_time = now + m_agent->Uniform(kSfReaimMin, kSfReaimMax);
        // Losing the aim or failing to re-aim is the usual way out of firing and counts as
        // success.
        if (!m_agent->IsAiming() || !fight_task_rules::ReaimWhileFiring(m_agent, now))
            Interrupt(now, true, GetParentMetatask(), false);
        break;
    case 9: Guard(now); break;
    case 10: Guarding(now); break;
    default: break;
    }
}

void CCA_AI_Task_SimpleFireImpl::UpdateStance(float now)
{
    // A stance change in progress is left to settle before a new one is considered.
    if (!m_agent->IsStanceSettled(now))
        return;
    if (now >= m_stance_time) {
        const float prefer = m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_CROUCH_PROBABILITY).AsFloat();
        // A tuning value of 0.3 prefers crouching in about 30 percent of the draws. The choice
        // then holds for 4.5 to 5.5 seconds, which keeps the agent from bobbing up and down.
        m_prefer_crouch = prefer >= m_agent->Uniform(0.0f, 1.0f);
        m_stance_time = now + m_agent->Uniform(kSfStanceMin, kSfStanceMax);
    }
    CSceneObject* target = OpponentObject();
    // Without an opponent object this is false, so the agent stands even when it prefers to
    // crouch.
    const bool far = target && Vec3Length(Vec3Sub(target->GetWorldTM().GetTranslation(),
                                                  m_agent->GetWorldMatrix().GetTranslation())) >= kCrouchRange;
    if (m_prefer_crouch && far) {
        if (m_agent->GetStance(true) != kSfCrouched) {
            m_agent->Comment(now, kSfStanceComment, "SIMPLE FIRE");
            m_agent->ScheduleStance(now, kSfCrouched, kStanceBlend, false);
        }
    } else if (m_agent->GetStance(true) != kSfStanding) {
        m_agent->Comment(now, kSfStanceComment, "SIMPLE FIRE 3");
        m_agent->ScheduleStance(now, kSfStanding, kStanceBlend, false);
    }
}

void CCA_AI_Task_SimpleFireImpl::Start(float now)
{
    if (m_motion) {
        if (!m_motion_fires)
            m_agent->HoldFire(true);
        if (CGameObject* opponent = m_agent->m_opponent.GetAgent())
            m_agent->FaceToObject(opponent, kFaceBlend, true);
        m_agent->Comment(now, kSfStanceComment, "SIMPLE FIRE 2");
        m_agent->ScheduleStance(now, m_prefer_crouch ? kSfCrouched : kSfStanding, kStanceBlend, true);
        if (!StartManoeuvreMove(now, m_motion, m_dodge_length, m_dodge_dir, m_motion_fires)) {
            Interrupt(now, false, GetParentMetatask(), false);
            return;
        }
        // Remembered for the next priority query, where it raises the threshold; a start without a
        // sidestep clears it.
        m_dodged = true;
        m_state = 5;
        return;
    }
    m_dodged = false;
    if (m_candidate.w_idx == -1) {
        m_state = 6;
        return;
    }
    m_agent->Comment(now, kSfCommentPlace, nullptr);
    // An agent already at the waypoint fires in this same update, without a run.
    if (m_agent->IsAtHeldLocation(kAtWaypoint))
        Fire(now);
    else
        m_state = 2;
}

void CCA_AI_Task_SimpleFireImpl::RunToPlace(float now)
{
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    if (!held || held->w_idx == -1) {
        m_agent->ReleaseHeldLocation();
        m_state = 6;
        return;
    }
    CCA_AI_Task_Move::t_task_data run;
    run.target_pos_0 = held->w_pos.x;
    run.target_pos_1 = held->w_pos.y;
    run.target_pos_2 = held->w_pos.z;
    run.flag_move_and_fire = 1;
    if (!StartMove(now, &run)) {
        m_agent->Comment(now, kSfCommentRefused, nullptr);
        m_agent->ReleaseHeldLocation();
        // A refused run goes to the guard directly, skipping the view test.
        m_state = 9;
        return;
    }
    // The first look at the place comes later than the others, as Running adds another 0.75: a run
    // begun at 10 stores 11.5 and is looked at after 12.25, then about every 0.75 seconds.
    m_move_check = now + kSfFirstMoveCheck;
    m_state = 3;
}

void CCA_AI_Task_SimpleFireImpl::Running(float now)
{
    if (IsMoveOver()) {
        if (HasMoveSucceeded()) {
            Fire(now);
            return;
        }
        m_agent->ReleaseHeldLocation();
        m_state = 6;
        return;
    }
    // A follower runs to the end without having its place judged again.
    if (m_agent->IsFollowing() || now <= m_move_check + kSfMoveCheck)
        return;
    m_move_check = now;
    const t_fm_location_dscr* held = m_agent->GetHeldLocation();
    Vec3 opponent;
    if (!held || held->w_idx == -1) {
        m_agent->ReleaseHeldLocation();
        m_state = 6;
        return;
    }
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    if (!OpponentPosition(&opponent) || !manager ||
        manager->GetWaypointFitness(held->w_idx, &opponent, kSfSeesMode) >= kSfPoorPlace)
        return;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    const t_fm_location_dscr* found = m_agent->GetBestPosition(
        &own, kSfWaypoints, kSfSeesMode, m_agent->Tuning(CCustomAgent::T_MAX_SEARCH_WAYPOINT_RADIUS).AsFloat(), false);
    if (found) {
        m_candidate = *found;
        // The task's own copy is passed, not the pointer returned by the search.
        m_agent->HoldLocation(&m_candidate);
        m_agent->Comment(now, kSfCommentNewPlace, nullptr);
        m_state = 2;
    } else if (!m_agent->HasSectorRestriction()) {
        m_agent->Comment(now, kSfCommentNoPlace, nullptr);
        m_state = 4;
    }
}

void CCA_AI_Task_SimpleFireImpl::Fire(float now)
{
    CGameObject* opponent = m_agent->m_opponent.GetAgent();
    // Both tests are needed, as the agent pointer is used below. Without an opponent the guard
    // takes over.
    if (!m_agent->m_opponent.IsValid() || !opponent) {
        m_state = 9;
        return;
    }
    m_agent->FaceToObject(opponent, kFaceBlend, true);
    m_agent->AimToFightTarget(now);
    m_agent->ScheduleStance(now, m_agent->GetStance(true), kStanceBlend, true);
    StartFire(now);
    m_reaim_time = now + m_agent->Uniform(kSfReaimMin, kSfReaimMax);
    m_state = 8;
}

void CCA_AI_Task_SimpleFireImpl::Guard(float now)
{
    m_agent->AimToFightTarget(now);
    CCA_AI_Task_Guard::t_task_data guard;
    guard.internal_flags = kGuardFlags;
    guard.timeout = m_agent->Uniform(kSfGuardMin, kSfGuardMax);
    CAI_Task* task = GetTask(kTaskGuard);
    // A refused guard leaves state 9 in place, so the next update tries again.
    if (!task || !task->Prepare(now, m_parent_metatask_code, m_code, &guard, 0))
        return;
    // Together with the 0.25 added in Guarding, the first look comes 1.25 seconds after the start:
    // begun at 20, at 21.25.
    m_guard_check = now + kSfFirstGuardCheck;
    m_state = 10;
}

void CCA_AI_Task_SimpleFireImpl::Guarding(float now)
{
    CAI_Task* guard = GetTask(kTaskGuard);
    // A guard that has ended, by itself or through the interruption below, ends this task without
    // success.
    if (!guard || !guard->m_task_enabled) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    if (now < m_guard_check + kSfGuardCheck)
        return;
    m_guard_check = now;
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    // Being seen by the opponent cuts the guard short; the task itself ends on a later update,
    // once the guard is no longer enabled.
    if (manager && manager->TestIfOpponentSeesAgent(m_agent, &m_agent->m_opponent) && !guard->m_task_interrupted)
        guard->Interrupt(now, true, GetParentMetatask(), false);
}
